// snipwell-cli task: exit codes, what it prints, and a sweep over the shared
// real-world samples (none may crash or hang).
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using testsupport::fixture;
using testsupport::runProcess;

namespace {

// The command-line tool is expected next to the test binary.
QString cli() { return QCoreApplication::applicationDirPath() + QStringLiteral("/snipwell-cli"); }

// Decodes the whole file to the null muxer with only errors printed. An exit code of 0 counts as
// playable.
bool plays(const QString& file)
{
    const auto r = runProcess("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"});
    return r.exitCode == 0;
}

// Counts stream kinds, not streams: 1 each for video and audio if present, so the result is 0 to
// 2.
int videoOrAudioStreams(const QString& file)
{
    const QJsonObject probe = testsupport::ffprobe(file);
    return (testsupport::probeStream(probe, "video").isEmpty() ? 0 : 1)
        + (testsupport::probeStream(probe, "audio").isEmpty() ? 0 : 1);
}

TEST(CliTask, RunsATaskAndPrintsTheOutputPath)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("clip.mp4");
    // Each option string is passed as one argument and begins with a space. This takes 1 s from
    // second 1 by stream copy.
    const auto r = runProcess(cli(), {"task", fixture("enc_count_64x48_25fps_4s_beep2s.mp4"), out,
                                      "--input-options", " -ss 1", "--output-options", " -c copy -t 1"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), out);
    EXPECT_TRUE(plays(out));
}

// An odd source size with the frame size left on Auto: scaled to the even
// size below, and said so.
TEST(CliTask, AnOddFrameSizeIsRoundedAndNoted)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("odd.mp4");
    // 641x361 must come out as 640x360: each odd side drops by one to the even size below. The
    // note on stderr must name both sizes.
    const auto r = runProcess(cli(), {"task", fixture("enc_odd_641x361_25fps_1s.mkv"), out, "--input-options", " -ss 0",
                                      "--output-options", " -c:v libx264 -b:v 800k -c:a libmp3lame -pix_fmt yuv420p"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("note:") && r.err.contains("641x361") && r.err.contains("640x360"))
        << r.err.toStdString();
    const QJsonObject v = testsupport::probeStream(testsupport::ffprobe(out), "video");
    EXPECT_EQ(v.value("width").toInt(), 640);
    EXPECT_EQ(v.value("height").toInt(), 360);
    EXPECT_TRUE(plays(out));
}

TEST(CliTask, UsageAndSetUpErrorsExitWithTwo)
{
    QTemporaryDir dir;
    const QString input = fixture("enc_count_64x48_25fps_4s_beep2s.mp4");
    const QString existing = dir.filePath("existing.mp4");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    struct Case {
        QStringList Args;
        const char* Says;  // part of the message on stderr
    };
    // Each Says fragment names the rejected argument, value or file, or the kind of error.
    const Case cases[] = {
        {{}, "usage"},
        {{"frobnicate"}, "unknown command"},
        {{"task", input}, "usage"},
        {{"task", input, dir.filePath("a.mp4"), "--speed", "9"}, "--speed"},
        {{"task", input, dir.filePath("b.mp4"), "--output-options"}, "--output-options"},
        {{"task", dir.filePath("missing.mp4"), dir.filePath("c.mp4")}, "missing.mp4"},
        {{"task", input, existing}, "already exists"},
        {{"task", input, dir.filePath("d.mp4"), "--output-options", " -c:v nosuch"}, "nosuch"},
        {{"task", input, dir.filePath("e.mp4"), "--input-options", " -ss soon"}, "soon"},
    };
    for (const Case& c : cases) {
        const auto r = runProcess(cli(), c.Args);
        EXPECT_EQ(r.exitCode, 2) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.Says)) << c.Args.join(' ').toStdString() << " -> " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // The existing one-byte file is left untouched, and the bad-codec run creates no output.
    EXPECT_EQ(QFileInfo(existing).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("d.mp4")));
}

TEST(CliTask, AFailedTaskExitsWithOneAndSaysWhy)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("big.avi");
    // A file size limit stands in for a full disk.
    const QString script = QStringLiteral("ulimit -f 200; trap '' XFSZ; exec \"$0\" \"$@\"");
    const auto r = runProcess("bash", {"-c", script, cli(), "task", fixture("enc_long_640x360_25fps_8s.mp4"), out,
                                       "--output-options", " -c:v mpeg4 -b:v 3000k -c:a libmp3lame"});
    // A failure while running exits with 1, distinct from the 2 of setup errors, and the message
    // names the output file.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("big.avi")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(CliTask, InterruptStopsAndLeavesAPlayableFile)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("stopped.mp4");
    QProcess p;
    p.start(cli(), {"task", fixture("enc_long_640x360_25fps_8s.mp4"), out, "--output-options",
                    " -c:v libx264 -c:a libmp3lame"});
    ASSERT_TRUE(p.waitForStarted());
    // Wait for the first progress line, then interrupt as Ctrl+C would.
    QByteArray err;
    // Reads stderr until the first progress line appears or the process ends.
    while (!err.contains("task 1/1") && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        err += p.readAllStandardError();
    }
    ASSERT_EQ(p.state(), QProcess::Running) << "finished before it could be interrupted";
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(err.contains("stopped")) << err.toStdString();
    EXPECT_TRUE(plays(out));
}

// Every shared sample: re-encode two seconds to MP4, and fast-cut one second
// into its own container. Either works or fails with a message; never a
// crash (exit code -1 from runProcess) or a hang (time limit).
TEST(CliTask, EverySharedSampleReencodesOrCutsOrSaysWhy)
{
    const QDir media(testsupport::sharedMediaDir());
    const QStringList files = media.entryList(QDir::Files | QDir::NoDotAndDotDot);
    if (files.isEmpty())
        GTEST_SKIP() << "no shared media";
    QTemporaryDir dir;
    int n = 0;
    for (const QString& name : files) {
        // README-style notes in the media folder are skipped.
        if (name.endsWith(".md"))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QString input = media.filePath(name);
        // Outputs are numbered by a running index, so samples that share a stem do not overwrite
        // each other.
        const QString mp4 = dir.filePath(QStringLiteral("re%1.mp4").arg(n));
        // A re-encode with fixed settings to 2 s of MP4 within 90 s must succeed for every sample
        // and leave a playable file with video or audio.
        auto r = runProcess(cli(), {"task", input, mp4, "--input-options", " -ss 0", "--output-options",
            " -c:v libx264 -b:v 800k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -pix_fmt yuv420p -t 2"}, 90000);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        if (r.exitCode == 0) {
            EXPECT_GT(videoOrAudioStreams(mp4), 0);
            EXPECT_TRUE(plays(mp4));
        }

        // The fast copy keeps the sample's own extension. It may be refused, but only with exit
        // code 1 or 2 and some text on stderr.
        const QString copy = dir.filePath(QStringLiteral("cp%1.%2").arg(n).arg(QFileInfo(name).suffix()));
        r = runProcess(cli(), {"task", input, copy, "--input-options", " -ss 0.5", "--output-options", " -c copy -t 1"},
                       90000);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 2) << "crashed or hung: " << r.err.toStdString();
        if (r.exitCode == 0)
            EXPECT_TRUE(QFileInfo(copy).size() > 0);
        else
            EXPECT_FALSE(r.err.trimmed().isEmpty());
        ++n;
    }
}

} // namespace
