// Every output format of the catalogue with every codec it offers writes a
// file that plays; combinations a codec or container cannot take are refused
// with a message naming the codec and the value.
#include "EncoderTestKit.h"

#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enctest;
using testsupport::ffprobe;
using testsupport::fixture;
using testsupport::probeStream;

namespace {

// One row of the matrix: the extension and encoder names the job is given, and the names ffprobe
// should report for the container and each stream. The names need not match: libxvid reports
// codec_name mpeg4, and .wmv reports container asf.
struct MatrixCase {
    const char* Extension;
    const char* Container;   // ffprobe's format_name
    const char* VideoEncoder;
    const char* VideoCodec;  // ffprobe's codec_name
    const char* AudioEncoder;
    const char* AudioCodec;
};

// Builds the gtest name for a case, which may hold only letters, digits and underscores. Extension
// + 1 skips the leading dot, and any other character becomes '_'. For {".mkv", ..., "libxvid",
// ..., "libmp3lame", ...} the name is "mkv_libxvid_libmp3lame".
std::string caseName(const MatrixCase& c)
{
    std::string s = std::string(c.Extension + 1) + "_" + c.VideoEncoder + "_" + c.AudioEncoder;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
}

class FormatMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(FormatMatrix, WritesWhatWasAskedFor)
{
    const MatrixCase& c = GetParam();
    QTemporaryDir dir;
    // No option names a container, so the extension of this name is all that can lead to
    // c.Container being written.
    const QString out = dir.filePath(QStringLiteral("out") + c.Extension);
    // The jobs' option string for a 320x240 source at 25 frames/s, scaled down.
    QString options = QStringLiteral(" -c:v %1 -b:v 300k -r 25 -s 176x144 -ar 44100 -b:a 64k -c:a %2 -ac 1")
                          .arg(c.VideoEncoder, c.AudioEncoder);
    // libx264 gets the same extras the jobs add for it: a thread count and yuv420p as pixel
    // format.
    if (QLatin1String(c.VideoEncoder) == QLatin1String("libx264"))
        options += " -threads 2 -pix_fmt yuv420p";
    // Output-side seek and length: the first 0.2 s is dropped, then 1.2 s is kept, ending at 1.4
    // s, inside the 2 s source.
    options += " -ss 0.2 -t 1.2";
    media::TFFEncoder encoder;
    // addTask returns an empty text on success and the refusal otherwise; " -ss 0" is the
    // input-side option string.
    const QString error = addTask(encoder, fixture("enc_matrix_320x240_25fps_2s.mp4"), " -ss 0", out, options);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const RunLog run = runToEnd(encoder);
    // One terminate event for the task and the final one that ends the run.
    ASSERT_EQ(run.Terminates.size(), 2u);
    ASSERT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();

    const QJsonObject probe = ffprobe(out);
    // ffprobe reports the demuxer's whole name list, so .mov and .mp4 both read
    // "mov,mp4,m4a,3gp,3g2,mj2" and .mkv reads "matroska,webm".
    EXPECT_EQ(probe.value("format").toObject().value("format_name").toString(), c.Container);
    const QJsonObject v = probeStream(probe, "video"), a = probeStream(probe, "audio");
    EXPECT_EQ(v.value("codec_name").toString(), c.VideoCodec);
    EXPECT_EQ(v.value("width").toInt(), 176);
    EXPECT_EQ(v.value("height").toInt(), 144);
    EXPECT_EQ(a.value("codec_name").toString(), c.AudioCodec);
    // ffprobe's JSON gives sample_rate as a string but width, height and channels as numbers.
    EXPECT_EQ(a.value("sample_rate").toString(), "44100");
    EXPECT_EQ(a.value("channels").toInt(), 1);
    // 1.2 s at 25 frames/s: 30 frames, so the frame rate and the length hold.
    EXPECT_EQ(countVideoFrames(out), 30);
    // The audio decodes to as long, give or take one video frame and the
    // codec's start and last-frame padding.
    EXPECT_NEAR(decodedAudioSeconds(out), 1.2, 0.04 + 0.06);
    QString log;
    EXPECT_TRUE(decodesCleanly(out, &log)) << log.toStdString();
}

// 20 combinations: six for .avi, three each for .mov and .mp4, two each for .flv, .mkv, .mpeg and
// .wmv.
INSTANTIATE_TEST_SUITE_P(Encoder, FormatMatrix, ::testing::Values(
    MatrixCase{".avi", "avi", "libx264", "h264", "ac3", "ac3"},
    MatrixCase{".avi", "avi", "mpeg4", "mpeg4", "ac3", "ac3"},
    MatrixCase{".avi", "avi", "libxvid", "mpeg4", "ac3", "ac3"},
    MatrixCase{".avi", "avi", "libx264", "h264", "libmp3lame", "mp3"},
    MatrixCase{".avi", "avi", "mpeg4", "mpeg4", "libmp3lame", "mp3"},
    MatrixCase{".avi", "avi", "libxvid", "mpeg4", "libmp3lame", "mp3"},
    MatrixCase{".flv", "flv", "libx264", "h264", "libmp3lame", "mp3"},
    MatrixCase{".flv", "flv", "flv", "flv1", "libmp3lame", "mp3"},
    MatrixCase{".mkv", "matroska,webm", "libx264", "h264", "libmp3lame", "mp3"},
    MatrixCase{".mkv", "matroska,webm", "libxvid", "mpeg4", "libmp3lame", "mp3"},
    MatrixCase{".mov", "mov,mp4,m4a,3gp,3g2,mj2", "libx264", "h264", "libmp3lame", "mp3"},
    MatrixCase{".mov", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "mpeg4", "libmp3lame", "mp3"},
    MatrixCase{".mov", "mov,mp4,m4a,3gp,3g2,mj2", "libxvid", "mpeg4", "libmp3lame", "mp3"},
    MatrixCase{".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "libx264", "h264", "libmp3lame", "mp3"},
    MatrixCase{".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "mpeg4", "libmp3lame", "mp3"},
    MatrixCase{".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "libxvid", "mpeg4", "libmp3lame", "mp3"},
    MatrixCase{".mpeg", "mpeg", "mpeg1video", "mpeg1video", "ac3", "ac3"},
    MatrixCase{".mpeg", "mpeg", "mpeg2video", "mpeg2video", "ac3", "ac3"},
    MatrixCase{".wmv", "asf", "wmv1", "wmv1", "libmp3lame", "mp3"},
    MatrixCase{".wmv", "asf", "wmv2", "wmv2", "libmp3lame", "mp3"}),
    [](const auto& info) { return caseName(info.param); });

// Each refusal must come from addTask itself, before any run, and its text must name both the
// codec and the value it cannot take.
TEST(FormatMatrixLimits, ImpossibleCombinationsAreRefusedByName)
{
    struct Case {
        const char* Extension;
        const char* Options;
        const char* Codec;
        const char* Value;
    };
    const Case cases[] = {
        {".avi", " -c:v mpeg4 -ar 22050 -c:a ac3 -ac 2 -t 1", "ac3", "22050"},
        {".mpeg", " -c:v mpeg1video -ar 8000 -c:a ac3 -t 1", "ac3", "8000"},
        {".flv", " -c:v flv -ar 8000 -c:a libmp3lame -t 1", "flv", "8000"},
        {".mpeg", " -c:v mpeg1video -r 15 -c:a ac3 -t 1", "mpeg1video", "15"},
        {".wmv", " -c:v wmv2 -pix_fmt yuv444p -t 1", "wmv2", "yuv444p"},
    };
    QTemporaryDir dir;
    int i = 0;
    for (const Case& c : cases) {
        media::TFFEncoder encoder;
        // A distinct name per case, such as "bad0.avi" and "bad1.mpeg", so one case's file cannot
        // stand in for another's.
        const QString out = dir.filePath(QStringLiteral("bad%1%2").arg(i++).arg(c.Extension));
        const QString error = addTask(encoder, fixture("enc_matrix_320x240_25fps_2s.mp4"), "", out, c.Options);
        EXPECT_TRUE(error.contains(c.Codec) && error.contains(c.Value)) << c.Options << " -> " << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << "a refused output must leave no file: " << c.Options;
    }
}

// mpeg2video takes 15 frames/s, the rate the table above has mpeg1video refuse; 1 s at 15 frames/s
// gives 15 frames.
TEST(FormatMatrixLimits, MpegTwoTakesTheLowCatalogueRates)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    const QString out = dir.filePath("low.mpeg");
    ASSERT_EQ(addTask(encoder, fixture("enc_matrix_320x240_25fps_2s.mp4"), "", out,
                      " -c:v mpeg2video -r 15 -c:a ac3 -ar 44100 -t 1"), "");
    const RunLog run = runToEnd(encoder);
    ASSERT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();
    EXPECT_EQ(countVideoFrames(out), 15);
}

} // namespace
