// Where stream copy and re-encoding start and end, and whether audio stays
// aligned with the picture, checked by decoding what was written.
#include "EncoderTestKit.h"

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace enctest;
using testsupport::fixture;
using testsupport::ffprobe;
using testsupport::probeStream;

namespace {

const char* kCount = "enc_count_64x48_25fps_4s_beep2s.mp4";  // frame n has luma 16+2n; beep at 2.0 s (frame 50)

struct Clip {
    std::vector<Frame> Frames;
    double Beep = -1;
};

Clip cut(const QString& input, const QString& inputOptions, const QString& output, const QString& outputOptions)
{
    media::TFFEncoder encoder;
    encoder.SetProgressInterval(0);
    const QString error = addTask(encoder, input, inputOptions, output, outputOptions);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const RunLog run = runToEnd(encoder);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_TRUE(run.Terminates.size() == 2 && run.Terminates[0].Completed)
        << (run.Terminates.empty() ? "" : run.Terminates[0].ErrorMessage.toStdString());
    return Clip{videoFrames(output), firstSound(output)};
}

// Time of the first frame showing the given source frame.
double timeOfFrame(const std::vector<Frame>& frames, int n)
{
    for (const Frame& f : frames)
        if (countFrameOf(f.Luma) == n)
            return f.Time;
    return -1;
}

struct CopyCase {
    const char* Name;
    const char* Source;
    const char* Extension;
    const char* InputOptions;
    const char* OutputOptions;
    int FirstFrame;      // the keyframe at or before -ss
    int LastFrameMin;    // -ss + -t on the source's time line
};

class CopyCut : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyCut, StartsAtKeyframeEndsAtLimitKeepsAudioAligned)
{
    const CopyCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = fixture(c.Source);
    const QString out = dir.filePath(QStringLiteral("clip") + c.Extension);
    const Clip clip = cut(source, c.InputOptions, out, c.OutputOptions);
    ASSERT_FALSE(clip.Frames.empty());
    EXPECT_EQ(countFrameOf(clip.Frames.front().Luma), c.FirstFrame);
    EXPECT_NEAR(clip.Frames.front().Time, 0.0, 0.001);
    const int last = countFrameOf(clip.Frames.back().Luma);
    // Frames decoded after the limit in decoding order may trail it by the reorder depth.
    EXPECT_GE(last, c.LastFrameMin);
    EXPECT_LE(last, c.LastFrameMin + 3);
    // The beep sounds with frame 50 in the source; it must still do so.
    const double frame50 = timeOfFrame(clip.Frames, 50);
    ASSERT_GE(frame50, 0);
    ASSERT_GE(clip.Beep, 0);
    EXPECT_NEAR(clip.Beep, frame50, 0.045);
    EXPECT_TRUE(decodesCleanly(out));
}

INSTANTIATE_TEST_SUITE_P(Encoder, CopyCut, ::testing::Values(
    CopyCase{"mp4_between_keyframes", kCount, ".mp4", " -ss 1.5", " -c copy -t 1.5", 25, 74},
    CopyCase{"mkv_between_keyframes", "enc_count_64x48_25fps_4s_beep2s.mkv", ".mkv", " -ss 1.5", " -c copy -t 1.5", 25, 74},
    CopyCase{"mkv_upper_case_extension", "enc_count_64x48_25fps_4s_beep2s.mkv", ".MKV", " -ss 1.5", " -c copy -t 1.5", 25, 74},
    CopyCase{"mp4_on_keyframe", kCount, ".mp4", " -ss 1", " -c copy -t 2", 25, 74},
    CopyCase{"mp4_from_zero", kCount, ".mp4", " -ss 0", " -c copy -t 2.5", 0, 62}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(EncoderReencodeCut, FirstFrameIsTheClipStartAndDurationIsTheLimit)
{
    // As the cut job writes it: input seek to the keyframe, output -ss to the exact start.
    QTemporaryDir dir;
    const QString out = dir.filePath("clip.mp4");
    const Clip clip = cut(fixture(kCount), " -ss 1", out,
        " -c:v libx264 -b:v 200k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -threads 2 -pix_fmt yuv420p"
        " -ss 0.48 -t 1.2");
    ASSERT_EQ(clip.Frames.size(), 30u);  // 1.2 s at 25 frames/s
    EXPECT_EQ(countFrameOf(clip.Frames.front().Luma), 37);  // 1.48 s
    EXPECT_EQ(countFrameOf(clip.Frames.back().Luma), 66);
    EXPECT_NEAR(clip.Frames.front().Time, 0.0, 0.001);
    EXPECT_NEAR(clip.Beep, 0.52, 0.045);
    EXPECT_NEAR(timeOfFrame(clip.Frames, 50), 0.52, 0.001);
    const QJsonObject probe = ffprobe(out);
    EXPECT_NEAR(testsupport::probeDuration(probe), 1.2, 0.04 + 0.03);  // one frame, plus MP3 frame padding
}

TEST(EncoderReencodeCut, FrameRateChangeKeepsStartAndLength)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("clip.mp4");
    const Clip clip = cut(fixture(kCount), " -ss 2", out, " -c:v mpeg4 -r 10 -c:a libmp3lame -ss 0.2 -t 1");
    ASSERT_EQ(clip.Frames.size(), 10u);
    EXPECT_EQ(countFrameOf(clip.Frames.front().Luma), 55);  // 2.2 s
    EXPECT_NEAR(clip.Frames[5].Time, 0.5, 0.001);
    EXPECT_NEAR(countFrameOf(clip.Frames[5].Luma), 67.5, 1.0);  // 2.7 s, nearest frame either side
}

TEST(EncoderReencodeCut, WithoutSeekStartsAtTheBeginning)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("clip.mkv");
    const Clip clip = cut(fixture(kCount), "", out, " -c:v libx264 -c:a libmp3lame -t 0.4");
    ASSERT_EQ(clip.Frames.size(), 10u);
    EXPECT_EQ(countFrameOf(clip.Frames.front().Luma), 0);
}

TEST(EncoderRotation, ReencodeWritesUprightFramesOfTheDisplayedSize)
{
    QTemporaryDir dir;
    const QString source = fixture("enc_rot90_64x32_24fps_2s.mp4");
    const QString ours = dir.filePath("ours.mp4");
    cut(source, "", ours, " -c:v libx264 -t 1");
    const QJsonObject v = probeStream(ffprobe(ours), "video");
    EXPECT_EQ(v.value("width").toInt(), 32);
    EXPECT_EQ(v.value("height").toInt(), 64);
    EXPECT_FALSE(v.contains("side_data_list"));  // upright: no rotation left to apply
    // The command line turns the picture the same way.
    const QString theirs = dir.filePath("theirs.mp4");
    testsupport::runProcess("ffmpeg", {"-v", "error", "-i", source, "-t", "1", theirs});
    const QByteArray a = firstFrameGrey(ours), b = firstFrameGrey(theirs);
    ASSERT_EQ(a.size(), 32 * 64);
    ASSERT_EQ(a.size(), b.size());
    double diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff += std::abs(uint8_t(a[i]) - uint8_t(b[i]));
    EXPECT_LT(diff / a.size(), 6.0);
}

TEST(EncoderRotation, StreamCopyKeepsTheRotation)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("copy.mp4");
    cut(fixture("enc_rot90_64x32_24fps_2s.mp4"), " -ss 0.5", out, " -c copy -t 1");
    const QJsonObject v = probeStream(ffprobe(out), "video");
    EXPECT_EQ(v.value("width").toInt(), 64);
    const QJsonArray sd = v.value("side_data_list").toArray();
    ASSERT_FALSE(sd.isEmpty());
    EXPECT_EQ(sd.first().toObject().value("rotation").toInt(), 90);
}

} // namespace
