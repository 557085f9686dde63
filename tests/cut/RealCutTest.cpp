// Real cuts of a generated H.264/AAC source through the whole headless job:
// clip list, task building, the media engine's encoder. Outputs are checked
// with ffprobe (packet spans, decoded frame counts), never by eye.
#include "support/TestSupport.h"

#include "cli/CutCommand.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const char* const Source = "cut_h264_aac_320x240_25fps_10s_gop25.mp4";
// Seconds per frame at 25 fps, 0.04; frame counts times this give seconds, so 75 decoded frames
// read as 3.0 s.
constexpr double Frame = 1.0 / 25;

struct CutRun {
    int code = -1;
    QStringList outputs;
    QString err;
};

// Runs the cut command in-process with both streams writing into strings, flushed before reading
// since QTextStream buffers; each non-empty stdout line becomes one output path and stderr is kept
// whole for failure messages.
CutRun runCut(const QStringList& args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    CutRun r;
    r.code = cut::RunCutCommand(args, o, e);
    o.flush();
    e.flush();
    r.outputs = out.split('\n', Qt::SkipEmptyParts);
    r.err = err;
    return r;
}

// First presentation time and end (last pts + duration) of a stream's packets.
struct Span {
    double start = 0, end = 0;
    int packets = 0;
};

// Lists every packet of the selected stream as JSON; the span takes the smallest pts and the
// largest pts plus duration because packets are stored in decode order, not display order. If
// ffprobe prints nothing parseable the span stays at zeros with no packets.
Span packetSpan(const QString& file, const char* stream)
{
    const ProcessResult r = runProcess("ffprobe",
        { "-v", "error", "-select_streams", stream, "-show_entries", "packet=pts_time,duration_time", "-of", "json",
            file });
    Span span;
    const QJsonArray packets = QJsonDocument::fromJson(r.out.toUtf8()).object().value("packets").toArray();
    bool first = true;
    for (const QJsonValue& v : packets) {
        const QJsonObject p = v.toObject();
        if (!p.contains("pts_time"))
            continue;
        const double pts = p.value("pts_time").toString().toDouble();
        const double end = pts + p.value("duration_time").toString().toDouble();
        span.start = first ? pts : std::min(span.start, pts);
        span.end = first ? end : std::max(span.end, end);
        first = false;
        ++span.packets;
    }
    return span;
}

// -count_frames decodes the whole first video stream; empty or non-numeric output reads as 0
// frames.
int decodedVideoFrames(const QString& file)
{
    const ProcessResult r = runProcess("ffprobe",
        { "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
            "default=nw=1:nk=1", file });
    return r.out.trimmed().toInt();
}

struct RealCut : ::testing::Test {
    QTemporaryDir dir;
    // Initialized from dir, which is declared just above, so the temporary folder exists before
    // path() is read; each test gets a fresh empty folder.
    QString out = dir.path();
    QString source = fixture(Source);
};

} // namespace

TEST_F(RealCut, FastCutStartsAtTheKeyframeBeforeEachClip)
{
    const CutRun r = runCut({ source, "--out", out, "--clip", "2.5-5", "--clip", "6.2-8" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.outputs.size(), 2);
    EXPECT_EQ(r.outputs[0], out + "/cut_h264_aac_320x240_25fps_10s_gop25_clip001.mp4");
    EXPECT_EQ(r.outputs[1], out + "/cut_h264_aac_320x240_25fps_10s_gop25_clip002.mp4");

    // Keyframes every second: the clips run from 2 s and 6 s to their end
    // tags. Copied packets end on packet boundaries, so the end may run a few
    // frames long (B-frames are stored ahead of their display time).
    const double expected[] = { 5.0 - 2.0, 8.0 - 6.0 };
    // Accepted video length runs from one frame short to three long: for the first clip, 3.0 s,
    // that is 2.96 to 3.12 s, or 74 to 78 frames. Audio must start within 0.1 s of the video, end
    // within 0.25 s of it, and itself last within 0.1 s of the clip.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const double decoded = decodedVideoFrames(r.outputs[i]) * Frame;
        EXPECT_GE(decoded, expected[i] - Frame);
        EXPECT_LE(decoded, expected[i] + 3 * Frame);
        const Span v = packetSpan(r.outputs[i], "v:0");
        const Span a = packetSpan(r.outputs[i], "a:0");
        EXPECT_NEAR(a.start, v.start, 0.1);
        EXPECT_NEAR(a.end, v.end, 0.25);
        EXPECT_NEAR(a.end - a.start, expected[i], 0.1);
    }
}

class RealRecode : public RealCut, public ::testing::WithParamInterface<const char*> { };

TEST_P(RealRecode, TwoClipsAreExactAndInSync)
{
    const QString format = GetParam();
    // Both clips start between keyframes; with --recode they must be exact, 2.0 s and 1.48 s (37
    // frames), to within one frame. The suffix names each run's files after its format.
    const CutRun r = runCut({ source, "--out", out, "--clip", "2.48-4.48", "--clip", "7.12-8.6", "--recode", "--format",
        format, "--suffix", "_" + format });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.outputs.size(), 2);
    const double lengths[] = { 2.0, 1.48 };
    for (int i = 0; i < 2; ++i) {
        const QString file = r.outputs[i];
        SCOPED_TRACE(file.toStdString());
        const QJsonObject probe = ffprobe(file);
        ASSERT_FALSE(probe.isEmpty());
        ASSERT_FALSE(probeStream(probe, "video").isEmpty());
        ASSERT_FALSE(probeStream(probe, "audio").isEmpty());
        EXPECT_NEAR(decodedVideoFrames(file) * Frame, lengths[i], Frame + 1e-6);
        const Span v = packetSpan(file, "v:0");
        const Span a = packetSpan(file, "a:0");
        EXPECT_NEAR(v.end - v.start, lengths[i], Frame + 1e-6);
        EXPECT_NEAR(a.start, v.start, 0.1);
        EXPECT_NEAR(a.end, v.end, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RealRecode, ::testing::Values("avi", "flv", "mkv", "mov", "mp4", "mpg", "wmv"));

TEST_F(RealCut, ExistingFilesAreNeverOverwritten)
{
    // Takes the name the first clip would get, keeping the source's upper-case extension; the cut
    // must move on to clip002 and leave these 4 bytes as they are.
    QFile taken(out + "/cut_upper_ext_clip001.MKV");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep");
    taken.close();
    // The folder is given with a trailing slash, yet the expected output path below has a single
    // separator.
    const CutRun r = runCut({ fixture("cut_upper_ext.MKV"), "--out", out + "/", "--clip", "0-1" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.outputs, QStringList({ out + "/cut_upper_ext_clip002.MKV" }));
    EXPECT_EQ(QFileInfo(taken.fileName()).size(), 4);
    EXPECT_GT(QFileInfo(r.outputs[0]).size(), 1000);
}

TEST_F(RealCut, SetUpErrorsExitWithTwo)
{
    CutRun r = runCut({ source, "--out", out + "/missing" });
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("Output folder does not exist.")) << r.err.toStdString();

    QStringList eleven = { source, "--out", out };
    // Eleven half-second clips, 0-0.5 up to 5-5.5, one more than the command accepts.
    for (int i = 0; i < 11; ++i)
        eleven << "--clip" << QString("%1-%2").arg(i * 0.5).arg(i * 0.5 + 0.5);
    r = runCut(eleven);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("You can only add up to 10 items.")) << r.err.toStdString();
    EXPECT_TRUE(QDir(out).isEmpty());

    r = runCut({ fixture("not_media.mp4"), "--out", out });
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("Can not open the file.")) << r.err.toStdString();

    // A clip lying wholly past the end of the source is also a set-up error, and no file may be
    // written.
    r = runCut({ source, "--out", out, "--clip", "20-30" });
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(QDir(out).isEmpty());
}
