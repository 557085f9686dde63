/*
 * Checks the encoding record the settings dialog starts from. DefaultEncodingSettings leaves frame
 * rate, frame size and video bitrate empty. AdaptToSource fills them from the source's size and
 * rate, using the record's own codec for the automatic bitrate. VideoSummary and AudioSummary join
 * the fields into one display line, dropping the encoder part of each codec choice.
 */
#include "core/EncodingSettings.h"

#include <gtest/gtest.h>

using namespace core;

TEST(EncodingSettings, NewRecordForA640x480Source)
{
    EncodingSettings settings = DefaultEncodingSettings();
    EXPECT_EQ(settings.Format, "MP4 - MP4 Video");
    EXPECT_EQ(settings.Extension, ".mp4");
    EXPECT_EQ(settings.VideoCodec, "H.264|libx264");
    EXPECT_EQ(settings.AudioCodec, "MP3|libmp3lame");
    EXPECT_EQ(settings.AudioBitrate, "64");
    EXPECT_EQ(settings.SampleRate, "44100");
    EXPECT_EQ(settings.Channels, "2");
    EXPECT_TRUE(settings.FrameRate.isEmpty());
    EXPECT_TRUE(settings.FrameSize.isEmpty());
    EXPECT_TRUE(settings.VideoBitrate.isEmpty());

    AdaptToSource(settings, 640, 480, 25);
    EXPECT_EQ(settings.FrameRate, "25");
    EXPECT_EQ(settings.VideoBitrate, "947");
    EXPECT_EQ(settings.FrameSize, "640x480");
    EXPECT_EQ(VideoSummary(settings), "H.264 - 640x480 - 25fps - 947Kbps");
    EXPECT_EQ(AudioSummary(settings), "MP3 - 64Kbps - 44100Hz - Stereo");
}

TEST(EncodingSettings, AdaptToSourceUsesTheRecordsCodec)
{
    EncodingSettings settings = DefaultEncodingSettings();
    settings.VideoCodec = "XviD|libxvid";
    // At 1280x720 and 30 fps, XviD's automatic bitrate is held at the 3000 cap. A second call
    // replaces the size and bitrate from the first.
    AdaptToSource(settings, 1280, 720, 30);
    EXPECT_EQ(VideoSummary(settings), "XviD - 1280x720 - 30fps - 3000Kbps");
    AdaptToSource(settings, 320, 240, 25);
    EXPECT_EQ(settings.VideoBitrate, "332"); // 1920000 * 0.8 / 4626
    EXPECT_EQ(settings.FrameSize, "320x240");
}

TEST(EncodingSettings, AudioSummaryNamesTheChannels)
{
    const struct {
        const char* channels;
        const char* summary;
    } cases[] = {
        {"1", "AC3 - 128Kbps - 22050Hz - Mono"},
        {"2", "AC3 - 128Kbps - 22050Hz - Stereo"},
        {"0", "AC3 - 128Kbps - 22050Hz - "},
    };
    EncodingSettings settings = DefaultEncodingSettings();
    settings.AudioCodec = "AC3|ac3";
    settings.AudioBitrate = "128";
    settings.SampleRate = "22050";
    for (const auto& c : cases) {
        settings.Channels = c.channels;
        EXPECT_EQ(AudioSummary(settings), c.summary) << c.channels;
    }
}
