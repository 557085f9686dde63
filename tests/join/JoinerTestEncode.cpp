// Real joins: the joiner read by the encoder through "-f ffjoin", the result
// checked with ffprobe and by decoding it with ffmpeg.
#include "join/JoinerTestSupport.h"
#include "media/TFFEncoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

using namespace jointest;
using testsupport::ffprobe;
using testsupport::probeStream;

namespace {

struct JoinRun {
    bool finished = false;
    bool failed = false;
    QString error;
};

// Adds the joiner as a task, encodes it to out and waits for the end (or a time-out).
JoinRun runJoin(join::TCustomJoiner& joiner, const QString& out, const QString& outputOptions, int timeoutMs = 300000)
{
    JoinRun run;
    join::RegisterJoinFormat();
    media::TFFEncoder encoder;
    const int task = encoder.AddTask(joiner.Identity(), media::TInputOptions{.Options = "-f ffjoin"});
    if (task < 0) {
        run.failed = true;
        run.error = encoder.LastErrorMessage();
        return run;
    }
    if (encoder.SetOutput(task, out, media::TOutputOptions{.Options = outputOptions}) < 0) {
        run.failed = true;
        run.error = encoder.LastErrorMessage();
        return run;
    }
    QEventLoop loop;
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, &loop, [&](const media::TTerminateInfo& info) {
        if (info.TaskIndex >= 0) {
            run.failed = run.failed || info.Failed;
            if (!info.ErrorMessage.isEmpty())
                run.error = info.ErrorMessage;
        } else {
            run.finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    encoder.StartTask(1);
    loop.exec();
    if (!run.finished) {
        run.error = "timed out";
        encoder.Stop(true);
    }
    return run;
}

QByteArray decodeRaw(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-nostdin"} + args);
    p.waitForFinished(120000);
    return p.readAllStandardOutput();
}

// Luma of one output picture at time t, as gray bytes of width x height.
QByteArray grayFrameAt(const QString& file, double t)
{
    return decodeRaw({"-ss", QString::number(t), "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

// Time of the first video frame after `from` whose mean luma is above 128.
double firstBrightFrame(const QString& file, double from)
{
    const testsupport::ProcessResult r = testsupport::runProcess(
        "ffprobe", {"-v", "error", "-f", "lavfi", "-i", "movie=" + file + ",signalstats", "-show_entries",
                    "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(',');
        if (f.size() < 2)
            continue;
        const double t = f[0].toDouble();
        if (t > from && f[1].toDouble() > 128)
            return t;
    }
    return -1;
}

// Time of the first audio sample after `from` louder than a quarter of full
// scale, on the output's own time line (gaps filled as a player would).
double firstLoudSample(const QString& file, double from, double* gapPeak = nullptr, double gapFrom = 0, double gapTo = 0)
{
    const int rate = 8000;
    const QByteArray pcm = decodeRaw({"-i", file, "-vn", "-af", "aresample=async=1:first_pts=0", "-ac", "1", "-ar",
                                      QString::number(rate), "-f", "s16le", "-"});
    const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
    const int n = pcm.size() / 2;
    double found = -1;
    int peak = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        if (t >= gapFrom && t < gapTo)
            peak = std::max(peak, std::abs(int(s[i])));
        if (found < 0 && t > from && std::abs(int(s[i])) > 8000)
            found = t;
    }
    if (gapPeak)
        *gapPeak = peak / 32768.0;
    return found;
}

} // namespace

// 640x480 MP4, portrait MP4 without audio, 1280x720 MKV -> one 640x360 MP4.
TEST(JoinerEncode, ThreeSizesIntoOneFile)
{
    join::TFFJoiner joiner;
    joiner.setObjectName("FFJoinerDo");
    const QString a = Fixture("join_white_640x480_25fps_2s.mp4");
    const QString c = Fixture("join_white_portrait_360x640_25fps_2s_noaudio.mp4");
    const QString b = Fixture("join_sync_1280x720_30fps_2s.mkv");
    ASSERT_EQ(joiner.AddFile(a), 0);
    ASSERT_EQ(joiner.AddFile(c), 1);
    ASSERT_EQ(joiner.AddFile(b), 2);
    joiner.SetDesireVideoWidth(640);
    joiner.SetDesireVideoHeight(360);
    joiner.SetPadColor("black");

    QTemporaryDir dir;
    const QString out = dir.filePath("joined.mp4");
    const JoinRun run = runJoin(joiner, out,
        " -c:v libx264 -b:v 1000k -r 25 -s 640x360 -ar 44100 -b:a 96k -c:a aac -ac 2 -pix_fmt yuv420p");
    ASSERT_TRUE(run.finished) << run.error.toStdString();
    ASSERT_FALSE(run.failed) << run.error.toStdString();
    EXPECT_FALSE(joiner.Locked());  // the encoder closed its input

    const QJsonObject probe = ffprobe(out);
    const QJsonObject v = probeStream(probe, "video");
    const QJsonObject au = probeStream(probe, "audio");
    EXPECT_EQ(v.value("width").toInt(), 640);
    EXPECT_EQ(v.value("height").toInt(), 360);
    EXPECT_EQ(au.value("channels").toInt(), 2);
    // The sum of the three, within one frame per input.
    const double total = 2.0 + 2.0 + 2.021;
    EXPECT_NEAR(v.value("duration").toString().toDouble(), total, 3 * 0.04);
    EXPECT_NEAR(testsupport::probeDuration(probe), total, 3 * 0.04 + 0.03);

    // Black bars beside the white 4:3 picture, and beside the portrait one.
    for (double t : {0.5, 2.5}) {
        SCOPED_TRACE(t);
        const QByteArray y = grayFrameAt(out, t);
        ASSERT_EQ(y.size(), 640 * 360);
        auto at = [&](int x, int yy) { return int(uint8_t(y[yy * 640 + x])); };
        EXPECT_LT(at(10, 180), 40);
        EXPECT_LT(at(630, 180), 40);
        EXPECT_GT(at(320, 180), 200);
        EXPECT_GT(at(320, 5), 200);  // no bars above and below
        if (t > 2) {
            // Portrait: scaled to 202x360 at x = 218.
            EXPECT_LT(at(210, 180), 40);
            EXPECT_GT(at(226, 180), 200);
            EXPECT_GT(at(412, 180), 200);
            EXPECT_LT(at(428, 180), 40);
        } else {
            // 4:3: 480x360 at x = 80.
            EXPECT_LT(at(72, 180), 40);
            EXPECT_GT(at(88, 180), 200);
        }
    }

    // The flash and the beep of the third input come together, 1 s into it,
    // although the input before it had no audio; that input's span is silent.
    const double flash = firstBrightFrame(out, 4.0);
    double gapPeak = 1;
    const double beep = firstLoudSample(out, 4.0, &gapPeak, 2.1, 3.9);
    EXPECT_NEAR(flash, 5.02, 0.045);
    EXPECT_NEAR(beep, 5.02, 0.045);
    EXPECT_NEAR(flash, beep, 0.045);
    EXPECT_LT(gapPeak, 0.01);
}

// A joiner with DisableVideo gives the encoder an audio-only input.
TEST(JoinerEncode, DisableVideoWritesOnlyAudio)
{
    join::TFFJoiner joiner;
    ASSERT_EQ(joiner.AddFile(Fixture("join_white_640x480_25fps_2s.mp4")), 0);
    ASSERT_EQ(joiner.AddFile(Fixture("join_sync_1280x720_30fps_2s.mkv")), 1);
    joiner.SetDisableVideo(true);
    QTemporaryDir dir;
    const QString out = dir.filePath("audio.mp3");
    const JoinRun run = runJoin(joiner, out, " -c:a libmp3lame -b:a 64k -ar 44100 -ac 2");
    ASSERT_TRUE(run.finished) << run.error.toStdString();
    ASSERT_FALSE(run.failed) << run.error.toStdString();
    const QJsonObject probe = ffprobe(out);
    EXPECT_TRUE(probeStream(probe, "video").isEmpty());
    EXPECT_FALSE(probeStream(probe, "audio").isEmpty());
    EXPECT_NEAR(testsupport::probeDuration(probe), 4.02, 0.1);
    EXPECT_NEAR(firstLoudSample(out, 2.0), 3.02, 0.06);
}

// The encoder's failure to open the input carries the reader's reason.
TEST(JoinerEncode, EncoderReportsAnEmptyJoiner)
{
    join::RegisterJoinFormat();
    join::TFFJoiner joiner;
    media::TFFEncoder encoder;
    EXPECT_LT(encoder.AddTask(joiner.Identity(), media::TInputOptions{.Options = "-f ffjoin"}), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("FFJoiner is empty.")) << encoder.LastErrorMessage().toStdString();
    EXPECT_LT(encoder.AddTask("0", media::TInputOptions{.Options = "-f ffjoin"}), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("Invalid FFJoiner")) << encoder.LastErrorMessage().toStdString();
}
