// snipwell-cli cut as a user runs it: exit codes, printed paths, and every
// shared sample file either cut or refused with a message, within a time limit.
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The command-line tool is expected next to the test binary.
QString cli()
{
    return QCoreApplication::applicationDirPath() + "/snipwell-cli";
}

} // namespace

TEST(CliCut, WholeSourceWithoutClipsAndUsageErrors)
{
    QTemporaryDir dir;
    const QString source = fixture("cut_h264_aac_320x240_25fps_10s_gop25.mp4");
    // No --clip, so the whole 10 s source becomes one file. The name is the source stem plus the
    // suffix, a three-digit counter starting at 001 and the chosen format's extension.
    ProcessResult r = runProcess(cli(), { "cut", source, "--out", dir.path(), "--recode", "--format", "mkv",
                                              "--frame-size", "160x120", "--suffix", "-whole" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString file = dir.path() + "/cut_h264_aac_320x240_25fps_10s_gop25-whole001.mkv";
    // Stdout carries only the written path; the progress text is on stderr.
    EXPECT_EQ(r.out.trimmed(), file);
    EXPECT_TRUE(r.err.contains("1 of 1")) << "progress goes to stderr";
    const QJsonObject probe = ffprobe(file);
    EXPECT_NEAR(probeDuration(probe), 10.0, 0.1);
    EXPECT_EQ(probeStream(probe, "video").value("width").toInt(), 160);

    // Each setup or usage error exits with 2: a missing output folder, a missing --out, and a
    // codec the format refuses. The last error lists the codecs the format does take.
    r = runProcess(cli(), { "cut", source, "--out", dir.path() + "/nope" });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("Output folder does not exist.")) << r.err.toStdString();
    r = runProcess(cli(), { "cut", source });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("usage: snipwell-cli cut")) << r.err.toStdString();
    r = runProcess(cli(), { "cut", source, "--out", dir.path(), "--recode", "--format", "wmv", "--video-codec", "H.264" });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("Media Video 7, Media Video 8")) << r.err.toStdString();

    // A stream without a duration is cut by bytes in the editor; the job refuses it.
    r = runProcess(cli(), { "cut", fixture("h264_raw_320x240_25fps_2s.h264"), "--out", dir.path() });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("does not report its duration")) << r.err.toStdString();
    // The one file from the first run is all the folder holds, so the refused raw stream wrote
    // nothing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A browser recording states no duration and a fragmented MP4 an all-ones
// one; both carry time stamps, so both are cut: whole by stream copy, and one
// clip re-encoded.
TEST(CliCut, SourcesWithoutATrueDurationAreCut)
{
    struct Case {
        const char* name;
        double seconds;
    };
    // Each source is cut twice into the same folder, with distinct suffixes: once whole by stream
    // copy, and once as a re-encoded second half.
    for (const Case& c : {Case{"noduration_vp8_opus_3s.webm", 3.0}, Case{"fragmented_allones_duration_1s.mp4", 1.0}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString source = fixture(c.name);
        ProcessResult r = runProcess(cli(), {"cut", source, "--out", dir.path(), "--suffix", "_fast"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // One line per written file on stdout.
        QStringList outputs = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(outputs.size(), 1) << r.out.toStdString();
        EXPECT_NEAR(probeDuration(ffprobe(outputs[0])), c.seconds, 0.15);

        // The clip runs from half the length to the end, e.g. "1.5-3" for the 3 s case, so 1.5 s
        // is expected.
        r = runProcess(cli(), {"cut", source, "--out", dir.path(), "--suffix", "_re", "--recode", "--clip",
                                  QString::number(c.seconds / 2) + "-" + QString::number(c.seconds)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        outputs = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(outputs.size(), 1) << r.out.toStdString();
        EXPECT_NEAR(probeDuration(ffprobe(outputs[0])), c.seconds / 2, 0.1);
    }
}

TEST(CliCut, ClipWithoutLengthIsRefusedBeforeAnyFileIsMade)
{
    QTemporaryDir dir;
    const QString source = fixture("cut_h264_aac_320x240_25fps_10s_gop25.mp4");
    const ProcessResult r
        = runProcess(cli(), { "cut", source, "--out", dir.path(), "--clip", "0-1", "--clip", "00:00:02.5-2.5" });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("Clip 2 starts where it ends")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// Names of 250 bytes and more, ASCII and Chinese, as file systems allow at
// most 255 bytes per name.
TEST(CliCut, LongSourceNamesAreCut)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("out");
    const QString out = dir.path() + "/out";
    // Both stems make 250-byte names: 246 'a' plus ".mp4" is 250. Each of the three Chinese
    // characters is 3 UTF-8 bytes, so 27 repeats give 243, plus "abc" is 246, plus ".mp4" is 250.
    const QStringList stems = { QString(246, QLatin1Char('a')), QString::fromUtf8("长视频").repeated(27) + "abc" };
    for (const QString& stem : stems) {
        const QString source = dir.path() + "/" + stem + ".mp4";
        ASSERT_EQ(QFileInfo(source).fileName().toUtf8().size(), 250);
        ASSERT_TRUE(QFile::copy(fixture("cut_h264_aac_320x240_25fps_10s_gop25.mp4"), source));
        // Two modes per source: a fast cut, and a re-encode to mkv.
        for (const QStringList& mode : { QStringList {}, QStringList { "--recode", "--format", "mkv" } }) {
            const ProcessResult r = runProcess(cli(), QStringList { "cut", source, "--out", out, "--clip", "0-1" } + mode);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QString written = r.out.trimmed();
            const QString name = QFileInfo(written).fileName();
            // Appending the clip suffix and counter would pass 255 bytes. The output name must
            // stay within that limit, while the part before "_clip" is still a prefix of the
            // source stem.
            EXPECT_LE(name.toUtf8().size(), 255);
            EXPECT_TRUE(stem.startsWith(name.left(name.indexOf("_clip")))) << name.toStdString();
            EXPECT_GT(probeDuration(ffprobe(written)), 0.5) << name.toStdString();
        }
    }
}

// A fast cut keeps the source's extension when a muxer of its kind exists
// (.tp is MPEG-TS); when none can take its streams the clip goes to
// Matroska under ".mkv", with its own free counter, and says so.
TEST(CliCut, FastCutPicksTheContainerOfTheSourcesKind)
{
    QTemporaryDir dir;
    ProcessResult r = runProcess(cli(), { "cut", fixture("rmx.tp"), "--out", dir.path(), "--clip", "0.5-1.5" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The .tp source keeps its extension, and ffprobe must read the output as MPEG-TS.
    EXPECT_EQ(r.out.trimmed(), dir.path() + "/rmx_clip001.tp");
    EXPECT_EQ(ffprobe(r.out.trimmed()).value("format").toObject().value("format_name").toString(), "mpegts");

    // clip001.mkv is created in advance. The Matroska fallback must then skip to 002, showing that
    // its counter is checked against .mkv names.
    QFile taken(dir.path() + "/rmx_h264_clip001.mkv");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    r = runProcess(cli(), { "cut", fixture("rmx_h264.webm"), "--out", dir.path(), "--clip", "0.5-1.5" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString written = dir.path() + "/rmx_h264_clip002.mkv";
    EXPECT_EQ(r.out.trimmed(), written);
    EXPECT_TRUE(r.err.contains("written as Matroska") && r.err.contains("h264")) << r.err.toStdString();
    EXPECT_EQ(probeStream(ffprobe(written), "video").value("codec_name").toString(), "h264");
    // No .webm file is written for the refused container.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/rmx_h264_clip001.webm"));
}

// One test instance per file name in the shared media folder.
class CliCutSample : public ::testing::TestWithParam<QString> { };

// Fast over the whole file, and one re-encoded second to MP4.
TEST_P(CliCutSample, CutsOrFailsClearly)
{
    const QDir media(sharedMediaDir());
    const QString name = GetParam();
    // Skips when the file is absent, which covers the "none" placeholder.
    if (!QFileInfo::exists(media.filePath(name)))
        GTEST_SKIP() << "no shared media";
    QTemporaryDir dir;
    const QList<QStringList> runs = {
        { "cut", media.filePath(name), "--out", dir.path(), "--suffix", "_fast" },
        { "cut", media.filePath(name), "--out", dir.path(), "--suffix", "_re", "--clip", "0-1", "--recode" },
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // A 120 s limit. runProcess gives a negative exit code for a crash or a time-out.
        const ProcessResult r = runProcess(cli(), args, 120000);
        ASSERT_GE(r.exitCode, 0) << "crashed or timed out: " << r.err.toStdString();
        if (r.exitCode == 0) {
            const QStringList outputs = r.out.split('\n', Qt::SkipEmptyParts);
            ASSERT_EQ(outputs.size(), 1) << r.out.toStdString();
            EXPECT_GT(QFileInfo(outputs[0]).size(), 0);
            EXPECT_FALSE(ffprobe(outputs[0]).isEmpty()) << "unreadable output " << outputs[0].toStdString();
            // Its first seconds decode without an error.
            const ProcessResult d = runProcess("ffmpeg",
                { "-v", "error", "-nostdin", "-t", "2", "-i", outputs[0], "-map", "0:v?", "-map", "0:a?", "-f", "null", "-" });
            EXPECT_EQ(d.exitCode, 0) << d.err.toStdString();
            // A re-encode with no --format is expected to produce MP4.
            if (args.contains("--recode"))
                EXPECT_TRUE(outputs[0].endsWith(".mp4"));
        } else {
            // A failure says why: the encoder's or the job's own text.
            EXPECT_TRUE(r.err.contains("failed:") || r.err.contains("Error") || r.err.contains("--recode"))
                << r.err.toStdString();
        }
    }
}

namespace {

// README.md is dropped. The placeholder keeps the parameter list non-empty, so the suite always
// has an instance, and that instance skips.
QStringList sharedSamples()
{
    QStringList names = QDir(sharedMediaDir()).entryList(QDir::Files);
    names.removeAll("README.md");
    if (names.isEmpty())
        names << "none";
    return names;
}

// Test names may hold only letters, digits and underscores, so every other character becomes "_",
// e.g. "a-b.mp4" gives "a_b_mp4".
std::string sampleName(const ::testing::TestParamInfo<QString>& info)
{
    QString n = info.param;
    return n.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Shared, CliCutSample, ::testing::ValuesIn(sharedSamples()), sampleName);

TEST(CliCut, SmartCutFromTheCommandLine)
{
    QTemporaryDir dir;
    const QString source = fixture("smart_h264_count_25fps_24s_gop10s.mkv");
    // Clip 12.36-14 is 1.64 s long, and 1.64 is the expected duration. With the H.264 source,
    // stderr must not report a re-encode.
    ProcessResult r = runProcess(cli(), { "cut", source, "--out", dir.path(), "--clip", "12.36-14", "--smart" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString file = dir.path() + "/smart_h264_count_25fps_24s_gop10s_clip001.mkv";
    EXPECT_EQ(r.out.trimmed(), file);
    const QJsonObject probe = ffprobe(file);
    EXPECT_NEAR(probeDuration(probe), 1.64, 0.05);
    EXPECT_FALSE(r.err.contains("re-encoded")) << r.err.toStdString();

    // The same through one encoder task; another codec says it was re-encoded.
    const QString out = dir.filePath("task.mkv");
    // The same smart mode through one encoder task: -ss 12.36 before the input and "-c smart -t 1"
    // after it. The MPEG-2 source is reported as wholly re-encoded, and the output lasts 1 s.
    r = runProcess(cli(), { "task", fixture("smart_mpeg2_count_25fps_24s_gop10s.mkv"), out, "--input-options",
                              " -ss 12.36", "--output-options", " -c smart -t 1" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the whole clip was re-encoded")) << r.err.toStdString();
    EXPECT_NEAR(probeDuration(ffprobe(out)), 1.0, 0.05);

    // --smart and --recode exclude each other; this is a usage error, exit 2.
    r = runProcess(cli(), { "cut", source, "--out", dir.path(), "--smart", "--recode" });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("Choose one of --recode and --smart.")) << r.err.toStdString();
}
