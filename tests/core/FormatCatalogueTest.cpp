/*
 * Checks the fixed catalogue of seven output formats, their codec choices and the dialog's option
 * lists. Codec choices are held as Display|encoder text: ResolveVideoCodec and ResolveAudioCodec
 * produce that text, and ChoiceDisplay and ChoiceEncoder split it again. ParseFrameSize reads WxH
 * text. AutoVideoBitrate derives kbps from size, rate and the first encoder name found in the
 * choice, rounds halves to even, and caps the result.
 */
#include "core/FormatCatalogue.h"
#include "core/Messages.h"

#include <gtest/gtest.h>

using namespace core;

TEST(FormatCatalogue, FormatsInListOrderWithTheirExtensionsAndDefaults)
{
    const QStringList expected = {"AVI - AVI Movie", "FLV - Flash Video", "MKV - MKV Video",
                                  "MOV - QuickTime", "MP4 - MP4 Video", "MPG - MPEG Movie",
                                  "WMV - Windows Media Video"};
    EXPECT_EQ(FormatDescriptions(), expected);
    ASSERT_NE(FindFormat("MPG - MPEG Movie"), nullptr);
    EXPECT_EQ(FindFormat("MPG - MPEG Movie")->Name, "mpg");
    EXPECT_EQ(FindFormat("MPG - MPEG Movie")->DefaultVideoEncoder, "mpeg1video");
    EXPECT_EQ(FindFormat("MPG - MPEG Movie")->DefaultAudioEncoder, "ac3");
    EXPECT_EQ(FindFormat("WMV - Windows Media Video")->DefaultVideoEncoder, "wmv2");
    EXPECT_EQ(FindFormat("AVI - AVI Movie")->DefaultVideoEncoder, "libxvid");
    EXPECT_EQ(DefaultFormatDescription(), "MP4 - MP4 Video");
    // Descriptions match exactly and case-sensitively, so a lowercase description finds nothing.
    EXPECT_EQ(FindFormat("mp4 - mp4 video"), nullptr);
}

TEST(FormatCatalogue, ExtensionOf)
{
    const struct {
        const char* description;
        const char* extension;
    } cases[] = {
        {"AVI - AVI Movie", ".avi"},
        {"FLV - Flash Video", ".flv"},
        {"MKV - MKV Video", ".mkv"},
        {"MOV - QuickTime", ".mov"},
        {"MP4 - MP4 Video", ".mp4"},
        {"MPG - MPEG Movie", ".mpeg"},
        {"WMV - Windows Media Video", ".wmv"},
        {"MP4(ipod)", ""},
        {"mp4 - MP4 Video", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionOf(c.description), c.extension) << c.description;
}

TEST(FormatCatalogue, CodecListsPerFormat)
{
    const struct {
        const char* name;
        QStringList video;
        QStringList audio;
    } cases[] = {
        {"avi", {"H.264", "MPEG4", "XviD"}, {"AC3", "MP3"}},
        {"flv", {"H.264", "Sorenson H.263"}, {"MP3"}},
        {"mkv", {"H.264", "XviD"}, {"MP3"}},
        {"mov", {"H.264", "MPEG4", "XviD"}, {"MP3"}},
        {"mp4", {"H.264", "MPEG4", "XviD"}, {"MP3"}},
        {"mpg", {"MPEG-1 video", "MPEG-2 video"}, {"AC3"}},
        {"wmv", {"Media Video 7", "Media Video 8"}, {"MP3"}},
        {"MP4", {}, {}},
        {"ogg", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoCodecList(c.name), c.video) << c.name;
        EXPECT_EQ(AudioCodecList(c.name), c.audio) << c.name;
    }
    // Every offered codec resolves to itself for its own format.
    for (const OutputFormat& format : OutputFormats()) {
        // For each format, resolving an offered codec and taking its display part must give back
        // the same text.
        for (const QString& display : VideoCodecList(format.Name))
            EXPECT_EQ(ChoiceDisplay(ResolveVideoCodec(format.Description, display)), display);
        for (const QString& display : AudioCodecList(format.Name))
            EXPECT_EQ(ChoiceDisplay(ResolveAudioCodec(format.Description, display)), display);
    }
}

TEST(FormatCatalogue, FixedListsStartWithTheCurrentAutoOrCustomText)
{
    const QStringList bitrates = VideoBitrateList();
    // Auto comes first, then numeric values from 200 up to 3000.
    ASSERT_EQ(bitrates.size(), 30);
    EXPECT_EQ(bitrates.front(), "Auto");
    EXPECT_EQ(bitrates[1], "200");
    EXPECT_EQ(bitrates[2], "300");
    EXPECT_EQ(bitrates.back(), "3000");
    EXPECT_EQ(FrameRateList(), QStringList({"Auto", "10", "12", "15", "20", "25", "30"}));
    EXPECT_EQ(AudioBitrateList(),
              QStringList({"Auto", "16", "32", "48", "64", "96", "128", "160", "192", "320"}));
    EXPECT_EQ(SampleRateList(), QStringList({"Auto", "8000", "11025", "22050", "44100"}));
    EXPECT_EQ(ChannelList(), QStringList({"Auto", "Mono", "Stereo"}));

    const QStringList sizes = FrameSizeList();
    ASSERT_EQ(sizes.size(), 21);
    EXPECT_EQ(sizes.front(), "Custom");
    EXPECT_EQ(sizes[1], "320x240");
    EXPECT_EQ(sizes.back(), "1280x720");
    // Every size after the first entry must parse to positive dimensions and print back as the
    // same text.
    for (qsizetype i = 1; i < sizes.size(); ++i) {
        const QSize size = ParseFrameSize(sizes[i]);
        EXPECT_GT(size.width(), 0) << sizes[i].toStdString();
        EXPECT_GT(size.height(), 0) << sizes[i].toStdString();
        EXPECT_EQ(QString("%1x%2").arg(size.width()).arg(size.height()), sizes[i]);
    }

    // The first entries follow the language in effect.
    MessageTexts saved = Messages();
    Messages().MS_Auto = QString::fromUtf8("自动");
    Messages().MS_Custom = QString::fromUtf8("自定义");
    EXPECT_EQ(FrameRateList().front(), QString::fromUtf8("自动"));
    EXPECT_EQ(ChannelList().front(), QString::fromUtf8("自动"));
    EXPECT_EQ(FrameSizeList().front(), QString::fromUtf8("自定义"));
    Messages() = saved;
}

TEST(FormatCatalogue, ResolveCodecs)
{
    const struct {
        const char* description;
        const char* display;
        const char* video;
        const char* audio;
    } cases[] = {
        // Auto (any text that is no codec) gives the format's default, named.
        {"AVI - AVI Movie", "Auto", "XviD|libxvid", "MP3|libmp3lame"},
        {"MP4 - MP4 Video", "Auto", "H.264|libx264", "MP3|libmp3lame"},
        {"WMV - Windows Media Video", "Auto", "Media Video 8|wmv2", "MP3|libmp3lame"},
        {"MPG - MPEG Movie", "Auto", "MPEG-1 video|mpeg1video", "AC3|ac3"},
        {"FLV - Flash Video", "", "H.264|libx264", "MP3|libmp3lame"},
        // A codec name wins whatever the description.
        {"MP4 - MP4 Video", "MPEG4", "MPEG4|mpeg4", "MP3|libmp3lame"},
        {"MP4(ipod)", "MPEG4", "MPEG4|mpeg4", ""},
        {"", "Sorenson H.263", "Sorenson H.263|flv", ""},
        {"MP4(ipod)", "AC3", "", "AC3|ac3"},
        // Exact, case-sensitive comparison.
        {"MP4(ipod)", "mpeg4", "", ""},
        {"MP4(ipod)", "Auto", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveVideoCodec(c.description, c.display), c.video) << c.description << " / " << c.display;
        EXPECT_EQ(ResolveAudioCodec(c.description, c.display), c.audio) << c.description << " / " << c.display;
    }
}

TEST(FormatCatalogue, ChoiceParts)
{
    const struct {
        const char* choice;
        const char* display;
        const char* encoder;
    } cases[] = {
        {"Sorenson H.263|flv", "Sorenson H.263", "flv"},
        {"H.264|libx264", "H.264", "libx264"},
        {"libx264", "libx264", "libx264"},
        {"", "", ""},
        {"a|b|c", "a", "b|c"},
        {"|x", "", "x"},
        {"x|", "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChoiceDisplay(c.choice), c.display) << c.choice;
        EXPECT_EQ(ChoiceEncoder(c.choice), c.encoder) << c.choice;
    }
}

TEST(FormatCatalogue, ParseFrameSize)
{
    const struct {
        const char* text;
        int width;
        int height;
    } cases[] = {
        {"640x480", 640, 480},
        {"1280x720", 1280, 720},
        {"640X480", 0, 0},
        {"x480", 0, 480},
        {"640x", 640, 0},
        {"", 0, 0},
        {"abcx480", 0, 480},
        {"640x480x2", 640, 0},
        {"Custom", 0, 0},
    };
    for (const auto& c : cases) {
        const QSize size = ParseFrameSize(c.text);
        EXPECT_EQ(size.width(), c.width) << c.text;
        EXPECT_EQ(size.height(), c.height) << c.text;
    }
}

TEST(FormatCatalogue, AutoVideoBitrate)
{
    const struct {
        int width, height, fps;
        const char* choice;
        const char* kbps;
    } cases[] = {
        {640, 480, 25, "H.264|libx264", "947"},
        {320, 240, 25, "H.264|libx264", "237"},
        {1280, 720, 30, "XviD|libxvid", "3000"},   // 4781 capped
        {720, 576, 25, "MPEG4|mpeg4", "2308"},
        {320, 240, 30, "Sorenson H.263|flv", "631"},
        {640, 480, 25, "Media Video 7|wmv1", "1463"},
        {640, 480, 25, "MPEG-2 video|mpeg2video", "1463"},
        // The first encoder name found anywhere in the text decides.
        {640, 480, 25, "libx264 mpeg4", "947"},
        // Exact halves go to the even neighbour.
        {125, 105, 1, "Media Video 8|wmv2", "2"},           // 2.5
        {525, 375, 1, "MPEG-1 video|mpeg1video", "38"},     // 37.5
        {73, 25, 1, "Sorenson H.263|flv", "0"},             // 0.5
        {73, 25, 3, "Sorenson H.263|flv", "2"},             // 1.5
        // Caps: 1000 up to 320x240 pixels, 3000 above.
        {320, 240, 200, "H.264|libx264", "1000"},
        {321, 240, 200, "H.264|libx264", "1899"},
        {160, 120, 1000, "Sorenson H.263|flv", "1000"},
        {1920, 1080, 24, "H.264|libx264", "3000"},
        // The product is formed in 64 bits.
        {4096, 4096, 1000, "H.264|libx264", "3000"},
        {0, 0, 25, "H.264|libx264", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoVideoBitrate(c.width, c.height, c.fps, c.choice), c.kbps)
            << c.width << "x" << c.height << "@" << c.fps << " " << c.choice;
}

TEST(FormatCatalogue, AutoVideoBitrateNeverExceedsItsCap)
{
    // The catalogue's sizes plus a few outside it. Every codec is tried at every rate, and each
    // result must lie between 0 and the cap that matches its pixel count.
    for (const QString& size : FrameSizes() + QStringList{"160x120", "1920x1080", "3840x2160"}) {
        const QSize s = ParseFrameSize(size);
        const int cap = s.width() * s.height() > 76800 ? 3000 : 1000;
        for (int fps : {1, 10, 25, 30, 60, 120, 240}) {
            for (const CodecEntry& codec : VideoCodecs()) {
                const QString choice = codec.Display + "|" + codec.Encoder;
                const int kbps = AutoVideoBitrate(s.width(), s.height(), fps, choice).toInt();
                EXPECT_LE(kbps, cap) << size.toStdString() << "@" << fps << " " << choice.toStdString();
                EXPECT_GE(kbps, 0);
            }
        }
    }
}

TEST(FormatCatalogue, AutoAudioValues)
{
    // Every format's automatic audio bitrate is 64 and its automatic sample rate is 44100.
    for (const QString& description : FormatDescriptions()) {
        EXPECT_EQ(AutoAudioBitrate(description), "64");
        EXPECT_EQ(AutoSampleRate(description), "44100");
    }
}
