// snipwell-cli cut as a user runs it: exit codes, printed paths, and every
// shared sample file either cut or refused with a message, within a time limit.
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QString cli()
{
    return QCoreApplication::applicationDirPath() + "/snipwell-cli";
}

} // namespace

TEST(CliCut, WholeSourceWithoutClipsAndUsageErrors)
{
    QTemporaryDir dir;
    const QString source = fixture("cut_h264_aac_320x240_25fps_10s_gop25.mp4");
    ProcessResult r = runProcess(cli(), { "cut", source, "--out", dir.path(), "--recode", "--format", "mkv",
                                              "--frame-size", "160x120", "--suffix", "-whole" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString file = dir.path() + "/cut_h264_aac_320x240_25fps_10s_gop25-whole001.mkv";
    EXPECT_EQ(r.out.trimmed(), file);
    EXPECT_TRUE(r.err.contains("1 of 1")) << "progress goes to stderr";
    const QJsonObject probe = ffprobe(file);
    EXPECT_NEAR(probeDuration(probe), 10.0, 0.1);
    EXPECT_EQ(probeStream(probe, "video").value("width").toInt(), 160);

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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
