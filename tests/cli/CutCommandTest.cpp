/*
 * Checks the cut command's pure helpers without running a process. ParseTimeText turns seconds or
 * clock text into whole microseconds. ParseCutCommandLine fills a CutCommandLine and returns an
 * empty string on success or an error text on refusal. ResolveCutSettings turns that line plus the
 * source's width, height and frame rate into concrete encoder settings, with the same
 * empty-or-error convention.
 */
#include "cli/CutCommand.h"

#include <gtest/gtest.h>

using cut::CutCommandLine;

TEST(CutCommand, TimesInSecondsOrClockForm)
{
    // Each pair is input text and expected microseconds; for example 01:02:03.4 is 3600 + 120 +
    // 3.4 = 3723.4 s, and the hour field may pass 99.
    const QList<std::pair<QString, std::int64_t>> good = {
        { "12.5", 12'500'000 }, { "0", 0 }, { "3", 3'000'000 }, { "0.000001", 1 },
        { "00:00:12.500", 12'500'000 }, { "01:02:03.4", 3'723'400'000 }, { "100:00:00", 360'000'000'000 },
    };
    for (const auto& [text, us] : good) {
        const auto parsed = cut::ParseTimeText(text);
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(*parsed, us) << text.toStdString();
    }
    // Refused: empty text, a sign, an exponent, a comma decimal, minutes above 59, two clock
    // fields, letters, and a seventh fractional digit, which is finer than a microsecond.
    for (const char* bad : { "", "-1", "1e3", "12,5", "00:61:00", "1:2", "abc", "0.1234567" })
        EXPECT_FALSE(cut::ParseTimeText(QString(bad)).has_value()) << bad;
}

TEST(CutCommand, ParsesClipsAndOptions)
{
    CutCommandLine line;
    // Clips are start-end pairs that may mix both time forms, and --clip may repeat. The empty
    // --suffix value must still be kept.
    ASSERT_EQ(cut::ParseCutCommandLine({ "in.mp4", "--out", "/tmp", "--clip", "12.5-42.5", "--clip",
                                           "00:01:00-00:01:30.250", "--recode", "--format", "mkv", "--video-codec",
                                           "XviD", "--channels", "1", "--suffix", "" },
                  line),
        "");
    EXPECT_EQ(line.Source, "in.mp4");
    EXPECT_EQ(line.OutDir, "/tmp");
    ASSERT_EQ(line.Clips.size(), 2);
    EXPECT_EQ(line.Clips[0], std::make_pair(std::int64_t(12'500'000), std::int64_t(42'500'000)));
    EXPECT_EQ(line.Clips[1], std::make_pair(std::int64_t(60'000'000), std::int64_t(90'250'000)));
    EXPECT_TRUE(line.Recode);
    EXPECT_EQ(line.Format, "mkv");
    EXPECT_EQ(line.VideoCodec, "XviD");
    // Suffix is optional, so an explicitly empty suffix stays distinct from no suffix at all.
    ASSERT_TRUE(line.Suffix.has_value());
    EXPECT_EQ(*line.Suffix, "");
}

TEST(CutCommand, RefusesBadCommandLines)
{
    // Each line breaks one rule: no source, no --out or no value after it, an end before its
    // start, an unreadable time, --format without --recode, an unknown format, six channels, an
    // uppercase X in the size, a negative bitrate, an unknown option, a second source, or a slash
    // in the suffix.
    const QList<QStringList> bad = {
        {},
        { "--out", "/tmp" },
        { "in.mp4" },
        { "in.mp4", "--out" },
        { "in.mp4", "--out", "/tmp", "--clip", "5-2" },
        { "in.mp4", "--out", "/tmp", "--clip", "x-2" },
        { "in.mp4", "--out", "/tmp", "--format", "mkv" },
        { "in.mp4", "--out", "/tmp", "--recode", "--format", "ogg" },
        { "in.mp4", "--out", "/tmp", "--recode", "--channels", "6" },
        { "in.mp4", "--out", "/tmp", "--recode", "--frame-size", "640X480" },
        { "in.mp4", "--out", "/tmp", "--recode", "--video-bitrate", "-3" },
        { "in.mp4", "--out", "/tmp", "--bogus" },
        { "in.mp4", "two.mp4", "--out", "/tmp" },
        { "in.mp4", "--out", "/tmp", "--suffix", "a/b" },
    };
    for (const QStringList& args : bad) {
        CutCommandLine line;
        EXPECT_NE(cut::ParseCutCommandLine(args, line), "") << args.join(' ').toStdString();
    }
}

// With only Recode set, the MP4 defaults apply, and the bitrate comes from the 640x480 source at
// 25 fps. FrameSize stays empty when none is asked for.
TEST(CutCommand, AutoValuesFollowTheSettingsDialogRules)
{
    CutCommandLine line;
    line.Recode = true;
    cut::CutOutputSettings s;
    ASSERT_EQ(cut::ResolveCutSettings(line, 640, 480, 25, s), "");
    EXPECT_EQ(s.Extension, ".mp4");
    EXPECT_EQ(s.VideoEncoder, "libx264");
    EXPECT_EQ(s.VideoBitrate, "947");
    EXPECT_EQ(s.FrameRate, "25");
    EXPECT_EQ(s.FrameSize, "");
    EXPECT_EQ(s.AudioEncoder, "libmp3lame");
    EXPECT_EQ(s.AudioBitrate, "64");
    EXPECT_EQ(s.SampleRate, "44100");
    EXPECT_EQ(s.Channels, "2");

    // The automatic bitrate uses the new size and the source's frame rate.
    line.Format = "mpg";
    line.FrameSize = "320x240";
    line.FrameRate = "10";
    ASSERT_EQ(cut::ResolveCutSettings(line, 640, 480, 25, s), "");
    EXPECT_EQ(s.Extension, ".mpeg");
    EXPECT_EQ(s.VideoEncoder, "mpeg1video");
    EXPECT_EQ(s.AudioEncoder, "ac3");
    EXPECT_EQ(s.FrameSize, "320x240");
    EXPECT_EQ(s.FrameRate, "10");
    EXPECT_EQ(s.VideoBitrate, "366"); // 320*240*25*0.8/4200 = 365.7

    // A codec outside the format's own list is refused even though it exists for other formats.
    line.VideoCodec = "H.264";
    EXPECT_NE(cut::ResolveCutSettings(line, 640, 480, 25, s), "") << "H.264 is not offered for mpg";
    // MPEG-2 video is offered for mpg, but MP3 audio is not, so this combination still fails.
    line.VideoCodec = "MPEG-2 video";
    line.AudioCodec = "MP3";
    EXPECT_NE(cut::ResolveCutSettings(line, 640, 480, 25, s), "");
    line.AudioCodec = "AC3";
    // The same settings object is reused, so a successful call must overwrite every field an
    // earlier call set.
    ASSERT_EQ(cut::ResolveCutSettings(line, 640, 480, 25, s), "");
    EXPECT_EQ(s.VideoEncoder, "mpeg2video");
}
