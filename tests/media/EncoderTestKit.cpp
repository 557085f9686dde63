/*
 * Wraps the encoder's task setup and run in one call each, and reads back outputs through ffprobe
 * and ffmpeg child processes, parsing their CSV output or stderr. runToEnd is the only part that
 * needs an event loop: it records every progress and terminate signal until the last one arrives.
 */
#include "EncoderTestKit.h"

#include "support/TestSupport.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

using testsupport::runProcess;

namespace enctest {

QString addTask(media::TFFEncoder& encoder, const QString& input, const QString& inputOptions,
                const QString& output, const QString& outputOptions)
{
    media::TInputOptions in;
    in.Options = inputOptions;
    const int index = encoder.AddTask(input, in);
    if (index < 0)
        return encoder.LastErrorMessage();
    media::TOutputOptions out;
    out.Options = outputOptions;
    if (encoder.SetOutput(index, output, out) < 0) {
        // The error text is taken before RemoveTask, so the message returned belongs to the
        // SetOutput failure; removing the task leaves no task without an output.
        const QString error = encoder.LastErrorMessage();
        encoder.RemoveTask(index);
        return error;
    }
    return {};
}

RunLog runToEnd(media::TFFEncoder& encoder, const std::function<void(const media::TProgressInfo&)>& onProgress)
{
    RunLog run;
    QEventLoop loop;
    // Both handlers are connected before StartTask, so every signal emitted after the start is
    // recorded.
    QObject::connect(&encoder, &media::TFFEncoder::OnProgress, &loop, [&](const media::TProgressInfo& p) {
        run.Progress.push_back(p);
        if (onProgress)
            onProgress(p);
    });
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, &loop, [&](const media::TTerminateInfo& t) {
        run.Terminates.push_back(t);
        // A negative task index marks the final terminate, which ends the loop; terminates for
        // single tasks only get recorded.
        if (t.TaskIndex < 0)
            loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        run.TimedOut = true;
        loop.quit();
    });
    // 240000 ms is four minutes; after that, the run is marked timed out and the encoder is
    // stopped.
    guard.start(240000);
    encoder.StartTask(1);
    loop.exec();
    if (run.TimedOut)
        encoder.Stop(true);
    // The handlers capture locals of this call by reference, so they are detached before those
    // locals go away.
    QObject::disconnect(&encoder, nullptr, &loop, nullptr);
    return run;
}

std::vector<Frame> videoFrames(const QString& file)
{
    const auto r = runProcess(QStringLiteral("ffprobe"),
        {"-v", "error", "-f", "lavfi", "-i", "movie='" + file + "',signalstats",
         "-show_entries", "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
    std::vector<Frame> frames;
    // Each csv=p=0 line is "pts_time,YAVG"; any line with fewer than two fields is skipped.
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(',');
        if (parts.size() >= 2)
            frames.push_back(Frame{parts[0].toDouble(), parts[1].toDouble()});
    }
    return frames;
}

// Luma 16 is frame 0, and each later frame adds 2. For example, luma 36 gives (36 - 16) / 2 = 10.
int countFrameOf(double luma) { return static_cast<int>(std::lround((luma - 16) / 2)); }

double firstSound(const QString& file)
{
    const auto r = runProcess(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-nostats", "-i", file, "-map", "0:a:0", "-af", "silencedetect=n=-30dB:d=0.05", "-f", "null", "-"});
    const QRegularExpression re(QStringLiteral("silence_end: ([0-9.]+)"));
    const auto m = re.match(r.err);
    // The first silence_end on stderr is taken as the start of sound; if no silence is detected at
    // all, the result is -1.
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

QByteArray firstFrameGrey(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

int countVideoFrames(const QString& file)
{
    const auto r = runProcess(QStringLiteral("ffprobe"),
        {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames",
         "-of", "csv=p=0", file});
    bool ok = false;
    // -count_frames decodes the stream, and the first CSV field is the count of frames read.
    const int n = r.out.trimmed().split(',').value(0).toInt(&ok);
    return ok ? n : -1;
}

double decodedAudioSeconds(const QString& file)
{
    const int rate = testsupport::probeStream(testsupport::ffprobe(file), "audio").value("sample_rate").toString().toInt();
    const auto r = runProcess(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "frame=nb_samples", "-of", "csv=p=0", file});
    double samples = 0;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
        samples += line.split(',').value(0).toDouble();
    // The sum of nb_samples over all frames is divided by the rate; for example, 44100 samples at
    // 44100 Hz give 1.0 s.
    return rate > 0 && samples > 0 ? samples / rate : -1;
}

bool decodesCleanly(const QString& file, QString* log)
{
    const auto r = runProcess(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-f", "null", "-"});
    if (log)
        *log = r.err;
    // With -v error, any output on stderr counts as a decode error, even when the exit code is 0.
    return r.exitCode == 0 && r.err.trimmed().isEmpty();
}

} // namespace enctest
