// The joiner as a component: its filter strings, properties, inputs and preparation.
#include "join/JoinerTestSupport.h"
#include "media/TFFDecoderJoin.h"

#include <gtest/gtest.h>

#include <QVariant>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

using namespace jointest;

namespace {

// Each row gives the input width, height and pixel format, the output width, height and pixel
// format, the aspect flag and the expected filter string.
struct FilterCase {
    int wi, hi, pi, W, H, po;
    bool keepAspect;
    const char* expected;
};

// The pixel formats are kept as int because that is the type BuildVideoFilter takes.
constexpr int P420 = AV_PIX_FMT_YUV420P;
constexpr int P422 = AV_PIX_FMT_YUV422P;

} // namespace

TEST(JoinerFilter, EveryRowOfTheRule)
{
    // When aspect is kept and the picture grows, it is padded at input size, then scaled. For
    // 640x480 to 16:9, the pad is 480*16/9 = 852 wide, with x = (852-640)/2 = 106. When it
    // shrinks, it is scaled first and then padded: 1280x720 into 640x480 gives 640x360, with y =
    // (480-360)/2 = 60. Equal aspects, or keepAspect false, give a plain scale. A pixel format
    // difference alone gives only a format filter, and no difference at all gives an empty string.
    const FilterCase cases[] = {
        {640, 480, P420, 1280, 720, P420, true, "pad=width=852:height=480:x=106:y=0:color=black,scale=width=1280:height=720"},
        {720, 576, P420, 1280, 720, P420, true, "pad=width=1024:height=576:x=152:y=0:color=black,scale=width=1280:height=720"},
        {720, 480, P420, 720, 576, P420, true, "pad=width=720:height=576:x=0:y=48:color=black"},
        {320, 240, P420, 640, 480, P420, true, "scale=width=640:height=480"},
        {1920, 1080, P420, 1280, 720, P420, true, "scale=width=1280:height=720"},
        {1080, 1920, P420, 1280, 720, P420, true, "scale=width=404:height=720,pad=width=1280:height=720:x=438:y=0:color=black"},
        {1920, 800, P420, 1280, 720, P420, true, "scale=width=1280:height=532,pad=width=1280:height=720:x=0:y=92:color=black"},
        {1280, 720, P420, 640, 480, P420, true, "scale=width=640:height=360,pad=width=640:height=480:x=0:y=60:color=black"},
        {640, 480, P420, 1280, 720, P420, false, "scale=width=1280:height=720"},
        {1280, 720, P422, 1280, 720, P420, true, "format=pix_fmts=yuv420p"},
        {1280, 720, P420, 1280, 720, P420, true, ""},
        // Geometry and pixel format together: the format comes last.
        {640, 480, P422, 1280, 720, P420, true, "pad=width=852:height=480:x=106:y=0:color=black,scale=width=1280:height=720,format=pix_fmts=yuv420p"},
    };
    for (const FilterCase& c : cases) {
        // The trace labels each row with its sizes, so a failing row can be picked out.
        SCOPED_TRACE(testing::Message() << c.wi << "x" << c.hi << " -> " << c.W << "x" << c.H);
        EXPECT_EQ(join::BuildVideoFilter(c.wi, c.hi, c.pi, c.W, c.H, c.po, c.keepAspect, "black").toStdString(),
                  c.expected);
    }
}

// An unparseable colour becomes violet in the filter, the same value as the joiner's default pad
// colour.
TEST(JoinerFilter, RejectedColourBecomesViolet)
{
    EXPECT_EQ(join::BuildVideoFilter(720, 480, P420, 720, 576, P420, true, "notacolour").toStdString(),
              "pad=width=720:height=576:x=0:y=48:color=violet");
    // A 0xRRGGBB colour is passed into the filter unchanged.
    EXPECT_EQ(join::BuildVideoFilter(720, 480, P420, 720, 576, P420, true, "0x102030").toStdString(),
              "pad=width=720:height=576:x=0:y=48:color=0x102030");
}

TEST(JoinerProperties, DefaultsAndPadColour)
{
    join::TFFJoiner j;
    EXPECT_EQ(j.PadColor(), "violet");
    EXPECT_TRUE(j.KeepAspect());
    EXPECT_FALSE(j.DisableAudio());
    EXPECT_FALSE(j.DisableVideo());
    EXPECT_EQ(j.DesireVideoWidth(), 0);
    // CurrentInput is -1 while nothing is being read.
    EXPECT_EQ(j.CurrentInput(), -1);

    j.SetPadColor("black");
    EXPECT_EQ(j.PadColor(), "black");
    // An empty colour restores the default violet rather than being stored as empty.
    j.SetPadColor("");
    EXPECT_EQ(j.PadColor(), "violet");
    j.SetPadColor("0x00FF0080");
    // An invalid colour throws EFFJoinerError, and the previous colour stays in place.
    try {
        j.SetPadColor("nocolour");
        FAIL() << "no exception";
    } catch (const join::EFFJoinerError& e) {
        EXPECT_STREQ(e.what(), "Invalid 0xRRGGBB[AA] color string: 'nocolour'");
    }
    EXPECT_EQ(j.PadColor(), "0x00FF0080");

    // Published: a language pack or form loader can set them by name.
    EXPECT_TRUE(j.setProperty("DesireVideoWidth", 320));
    EXPECT_EQ(j.DesireVideoWidth(), 320);
    EXPECT_TRUE(j.setProperty("PadColor", "black"));
    EXPECT_EQ(j.property("PadColor").toString(), "black");
}

TEST(JoinerProperties, DisableFlagsAreIndependent)
{
    join::TFFJoiner j;
    j.SetDisableVideo(true);
    EXPECT_TRUE(j.DisableVideo());
    EXPECT_FALSE(j.DisableAudio());
    j.SetDisableVideo(false);
    EXPECT_FALSE(j.DisableVideo());
    EXPECT_FALSE(j.DisableAudio());
    j.SetDisableAudio(true);
    EXPECT_FALSE(j.DisableVideo());
}

TEST(JoinerInputs, AddFileResetAndNames)
{
    join::TFFJoiner j;
    j.setObjectName("FFJoinerDo");
    EXPECT_EQ(j.AddFile(Fixture("join_10s_64x48_5fps.mp4")), 0);
    EXPECT_EQ(j.AddFile(Fixture("join_white_portrait_360x640_25fps_2s_noaudio.mp4")), 1);
    // Each input is named after the joiner's objectName plus an underscore and its index.
    EXPECT_EQ(j.Input(0)->Name(), "FFJoinerDo_0");
    EXPECT_EQ(j.Input(1)->Name(), "FFJoinerDo_1");
    EXPECT_EQ(j.Input(1)->AudioStreamCount(), 0);
    EXPECT_EQ(j.Input(1)->VideoStreamInfo().Width, 360);

    // A file that is not media: refused with the decoder's reason, list unchanged.
    EXPECT_EQ(j.AddFile(Fixture("not_media.mp4")), -1);
    EXPECT_TRUE(j.LastError().contains("not_media.mp4")) << j.LastError().toStdString();
    EXPECT_EQ(j.AddFile("/no/such/file.mp4"), -1);
    EXPECT_EQ(j.AddFile(Fixture("join_5s_64x48_5fps.mp4"), "nosuchformat"), -1);
    EXPECT_EQ(j.InputCount(), 2);
    // A forced format that fits is accepted.
    EXPECT_EQ(j.AddFile(Fixture("join_5s_64x48_5fps.mp4"), "mp4"), 2);

    j.SetDesireVideoWidth(640);
    j.SetDesireAudioChannels(2);
    j.SetPadColor("black");
    j.SetKeepAspect(false);
    // Reset empties the inputs and the desired output figures, returns the pixel format to -1 and
    // the sample format to S16, but keeps the pad colour and the aspect flag.
    j.Reset();
    EXPECT_EQ(j.InputCount(), 0);
    EXPECT_EQ(j.DesireVideoWidth(), 0);
    EXPECT_EQ(j.DesireAudioChannels(), 0);
    EXPECT_EQ(j.OutputPixelFormat(), -1);
    EXPECT_EQ(j.OutputSampleFormat(), int(AV_SAMPLE_FMT_S16));
    // Kept by a reset.
    EXPECT_EQ(j.PadColor(), "black");
    EXPECT_FALSE(j.KeepAspect());
}

TEST(JoinerIdentity, LiveJoinersHaveDistinctIdentities)
{
    auto a = std::make_unique<join::TFFJoiner>();
    join::TFFJoiner b;
    // Each live joiner has its own identity. FFJoinSource and the encoder's "-f ffjoin" input look
    // the joiner up by this positive number written as a string.
    EXPECT_NE(a->Identity(), b.Identity());
    bool ok = false;
    EXPECT_GT(a->Identity().toLongLong(&ok), 0);
    EXPECT_TRUE(ok);
}

// Preparation through the reader's header: chosen output, filters and log lines.
TEST(JoinerPreparation, FirstVideoInputDecidesAndFiltersAreLogged)
{
    // LogCapture collects log lines with their text, level and sender. It is created before the
    // joiner so that the preparation lines are caught.
    LogCapture log;
    join::TFFJoiner j;
    j.setObjectName("FFJoinerDo");
    // An audio-only file first: it gives the audio settings but not the frame size.
    ASSERT_EQ(j.AddFile(Fixture("audio_only_2s.mp3")), 0);
    ASSERT_EQ(j.AddFile(Fixture("join_10s_64x48_5fps.mp4")), 1);
    ASSERT_EQ(j.AddFile(Fixture("join_yuv422p_64x48_5fps_2s.mp4")), 2);
    ASSERT_EQ(j.AddFile(Fixture("join_white_640x480_25fps_2s.mp4")), 3);
    j.SetPadColor("black");
    join::FFJoinSource src(j.Identity());
    // ReadHeader on a source opened by identity prepares the joiner and returns 0 on success.
    ASSERT_EQ(src.ReadHeader(), 0);
    // The output size comes from the first input that has video (index 1, 64x48), not from the
    // audio-only file at index 0.
    EXPECT_EQ(j.DesireVideoWidth(), 64);
    EXPECT_EQ(j.DesireVideoHeight(), 48);
    EXPECT_EQ(j.OutputPixelFormat(), int(AV_PIX_FMT_YUV420P));
    // The audio figures come from the first input, the mono mp3.
    EXPECT_EQ(j.DesireAudioChannels(), 1);     // the mp3's
    EXPECT_EQ(j.DesireAudioSampleRate(), 44100);
    // Input 1 set the output, so it needs no filter. Input 2 differs only in pixel format. Input 3
    // has the same 4:3 aspect, so it is only scaled down.
    EXPECT_EQ(j.Input(1)->VideoFilter(), "");
    EXPECT_EQ(j.Input(2)->VideoFilter(), "format=pix_fmts=yuv420p");
    EXPECT_EQ(j.Input(3)->VideoFilter(), "scale=width=64:height=48");

    const QString f2 = Fixture("join_yuv422p_64x48_5fps_2s.mp4");
    const QString f3 = Fixture("join_white_640x480_25fps_2s.mp4");
    std::vector<LogLine> changes;
    // Lines containing " will " are the per-input change notices; input 1 produces none.
    for (const LogLine& l : log.Lines())
        if (l.text.contains(" will "))
            changes.push_back(l);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].text, f2 + " will change frame from 64x48@yuv422p to 64x48@yuv420p");
    // The frame change notice is logged at info level and the filter line at verbose. The sender
    // is the joiner's objectName.
    EXPECT_EQ(changes[0].level, AV_LOG_INFO);
    EXPECT_EQ(changes[0].sender, "FFJoinerDo");
    EXPECT_EQ(changes[1].text, f2 + " will apply video filter: format=pix_fmts=yuv420p");
    EXPECT_EQ(changes[1].level, AV_LOG_VERBOSE);
    EXPECT_EQ(changes[2].text, f3 + " will change frame from 640x480@yuv420p to 64x48@yuv420p");
    EXPECT_EQ(changes[3].text, f3 + " will apply video filter: scale=width=64:height=48");
    EXPECT_TRUE(log.Contains("ready for reading 64x48 video frames"));
    EXPECT_TRUE(log.Contains("ready for readding audio frames"));
    src.Close();
}

TEST(JoinerPreparation, SetSizeWinsAndLockedRule)
{
    join::TFFJoiner j;
    ASSERT_EQ(j.AddFile(Fixture("join_white_640x480_25fps_2s.mp4")), 0);
    // A size set by the caller beats the first input's size. The 640x480 input is padded to
    // 852x480, then scaled, and the header's video stream reports 1280x720.
    j.SetDesireVideoWidth(1280);
    j.SetDesireVideoHeight(720);
    j.SetPadColor("black");
    join::FFJoinSource src(j.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    // The joiner stays locked from ReadHeader until the source is closed.
    EXPECT_TRUE(j.Locked());
    EXPECT_EQ(j.Input(0)->VideoFilter(), "pad=width=852:height=480:x=106:y=0:color=black,scale=width=1280:height=720");
    const auto& v = src.Header().Streams.at(src.VideoStreamIndex());
    EXPECT_EQ(v.Params->width, 1280);
    EXPECT_EQ(v.Params->height, 720);

    // Locked: inputs, sizes, audio and disable flags are frozen; the rest is not.
    EXPECT_EQ(j.AddFile(Fixture("join_5s_64x48_5fps.mp4")), -1);
    EXPECT_EQ(j.LastError(), "FFJoiner is locked.");
    using Setter = void (join::TCustomJoiner::*)(int);
    for (Setter set : {&join::TCustomJoiner::SetDesireVideoWidth, &join::TCustomJoiner::SetDesireVideoHeight,
                       &join::TCustomJoiner::SetDesireAudioChannels, &join::TCustomJoiner::SetDesireAudioSampleRate}) {
        try {
            (j.*set)(99);
            ADD_FAILURE() << "no exception";
        } catch (const join::EFFJoinerError& e) {
            EXPECT_STREQ(e.what(), "FFJoiner is locked.");
        }
    }
    // The disable flags throw too, and their values stay unchanged.
    EXPECT_THROW(j.SetDisableAudio(true), join::EFFJoinerError);
    EXPECT_THROW(j.SetDisableVideo(true), join::EFFJoinerError);
    EXPECT_FALSE(j.DisableAudio());
    EXPECT_EQ(j.DesireVideoWidth(), 1280);
    // The aspect flag and the pad colour can still be changed while locked.
    EXPECT_NO_THROW(j.SetKeepAspect(false));
    EXPECT_NO_THROW(j.SetPadColor("white"));

    // A second opening while the first holds it.
    LogCapture log;
    join::FFJoinSource second(j.Identity());
    // A second source on a locked joiner fails with AVERROR(EINVAL), and the reason is both logged
    // and stored in LastError.
    EXPECT_EQ(second.ReadHeader(), AVERROR(EINVAL));
    EXPECT_TRUE(log.Contains("FFJoiner is locked."));
    EXPECT_EQ(j.LastError(), "FFJoiner is locked.");

    src.Close();
    // Close unlocks the joiner: setters work again and the input list is kept.
    EXPECT_FALSE(j.Locked());
    EXPECT_NO_THROW(j.SetDesireVideoWidth(640));
    EXPECT_EQ(j.InputCount(), 1);
}
