/*
 * Runs one encoder task from the command line and supplies the loop that every encoder-driving
 * command uses. run sorts the arguments into two paths and two option strings, loads the encoder
 * libraries from LibAV beside the executable, adds one task and its output, then hands the encoder
 * to RunEncoderTasks. RunEncoderTasks ties the encoder's progress and terminate signals to a local
 * event loop and leaves it when a terminate report carries a negative task index. Signal handlers
 * only raise an atomic flag, which a 100 ms timer turns into encoder.Stop(false) on the loop's own
 * thread.
 */
#include "cli/TaskCommand.h"

#include "cli/Commands.h"
#include "media/EncoderLog.h"
#include "media/TFFEncoder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

// Written by the signal handler and read by the watch timer; it is atomic because the handler may
// run at any point of the loop.
std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted = true; }

// Microseconds as HH:MM:SS.mmm, negatives shown as zero; 3723456789 us gives 3723456 ms and
// "01:02:03.456". Hours are not wrapped, so 100 hours or more widen the first field.
QString clock(int64_t us)
{
    if (us < 0)
        us = 0;
    const int64_t ms = us / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

int run(const QStringList& arguments)
{
    QStringList positional;
    QString inputOptions, outputOptions;
    // The two value options take the next argument whatever it looks like; any other text starting
    // with "--" is refused, and everything else, single-dash texts included, counts as a path.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--input-options") || a == QLatin1String("--output-options")) {
            if (i + 1 >= arguments.size()) {
                PrintError(QStringLiteral("snipwell-cli task: %1 needs a value").arg(a));
                return ExitUsage;
            }
            (a == QLatin1String("--input-options") ? inputOptions : outputOptions) = arguments[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            PrintError(QStringLiteral("snipwell-cli task: unknown option %1").arg(a));
            return ExitUsage;
        } else {
            positional << a;
        }
    }
    // Exactly INPUT and OUTPUT; one path or three paths both end here with the usage line.
    if (positional.size() != 2) {
        PrintError(QStringLiteral("usage: snipwell-cli task INPUT OUTPUT [--input-options \"-ss 20\"] "
                                  "[--output-options \"-c:v libx264 -b:v 947k ...\"]"));
        return ExitUsage;
    }
    // The engine's own messages say what failed; FFmpeg's chatter stays off.
    if (!qEnvironmentVariableIsSet("SNIPWELL_FFMPEG_LOG"))
        media::LogLibraryErrorsOnly();
    // Setting SNIPWELL_FFMPEG_LOG to any value leaves the library's logging as it is.
    media::TFFEncoder encoder;
    if (!encoder.LoadLibraries(QCoreApplication::applicationDirPath() + QStringLiteral("/LibAV/"))) {
        PrintError(encoder.LastErrorMessage());
        return ExitUsage;
    }
    media::TInputOptions in;
    in.Options = inputOptions;
    // A negative index means the input was rejected; the encoder's last error text says why.
    const int index = encoder.AddTask(positional[0], in);
    if (index < 0) {
        PrintError(encoder.LastErrorMessage());
        return ExitUsage;
    }
    media::TOutputOptions out;
    out.Options = outputOptions;
    if (encoder.SetOutput(index, positional[1], out) < 0) {
        PrintError(encoder.LastErrorMessage());
        return ExitUsage;
    }
    // On success the name printed on stdout is the one the encoder reports for the output, not
    // positional[1] as typed.
    const int code = RunEncoderTasks(encoder);
    if (code == ExitSuccess)
        std::printf("%s\n", encoder.GetOutputOptions(index).FileName.toLocal8Bit().constData());
    return code;
}

} // namespace

int RunTaskCommand(const QStringList& arguments) { return run(arguments); }

int RunEncoderTasks(media::TFFEncoder& encoder)
{
    // Decides between a bar redrawn in place and one plain line per report, so redirected stderr
    // gets no carriage returns.
    const bool terminal = isatty(STDERR_FILENO);
    bool failed = false;
    bool barShown = false;
    QEventLoop loop;
    QObject::connect(&encoder, &media::TFFEncoder::OnProgress, &loop, [&](const media::TProgressInfo& p) {
        // Output time as a share of total time, capped at 100 and 0 while the total is unknown; 30
        // s written of 120 s gives 25.
        const int percent = p.TotalTime > 0 ? static_cast<int>(std::min<int64_t>(100, p.OutputTime * 100 / p.TotalTime)) : 0;
        const QString status = QStringLiteral("task %1/%2 %3% %4 / %5 %6 fps")
                                   .arg(p.TaskIndex + 1).arg(encoder.TaskCount()).arg(percent)
                                   .arg(clock(p.OutputTime), clock(p.TotalTime)).arg(p.FPS);
        if (terminal) {
            // 30 cells wide; 25 % gives 25*30/100 = 7 '#' and 23 spaces, and '\r' draws over the
            // previous bar.
            const int filled = percent * 30 / 100;
            std::fprintf(stderr, "\r[%s%s] %s ", QByteArray(filled, '#').constData(),
                         QByteArray(30 - filled, ' ').constData(), status.toLocal8Bit().constData());
            // Tells the terminate handler to end the bar's line before it prints notes or errors.
            barShown = true;
        } else {
            std::fprintf(stderr, "%s\n", status.toLocal8Bit().constData());
        }
        std::fflush(stderr);
    });
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, &loop, [&](const media::TTerminateInfo& t) {
        if (barShown) {
            std::fprintf(stderr, "\n");
            barShown = false;
        }
        // A negative index marks the end of the whole run; reports for single tasks print their
        // notes and messages and keep the loop going.
        if (t.TaskIndex < 0) {
            loop.quit();
            return;
        }
        for (const QString& note : t.Notes)
            std::fprintf(stderr, "note: %s\n", note.toLocal8Bit().constData());
        if (t.Failed)
            PrintError(t.ErrorMessage);
        else if (!t.Completed)
            PrintError(QStringLiteral("task %1 stopped").arg(t.TaskIndex + 1));
        // A task that was stopped without failing also counts, so a Ctrl+C run exits with
        // ExitFailed.
        failed = failed || !t.Completed;
    });

    // Cleared first so that a flag left over from an earlier run cannot stop the new one at once.
    interrupted = false;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // exchange clears the flag, so each signal received leads to one Stop call.
        if (interrupted.exchange(false))
            encoder.Stop(false);
    });
    watch.start(100);
    // A throw from StartTask returns before the loop runs, with the message on stderr and the
    // usage exit code.
    try {
        encoder.StartTask(1);
    } catch (const std::exception& e) {
        PrintError(QString::fromUtf8(e.what()));
        return ExitUsage;
    }
    loop.exec();
    // Default handling comes back once the loop has ended, so a later Ctrl+C ends the process.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return failed ? ExitFailed : ExitSuccess;
}

static const Registration registration{
    "task", "task INPUT OUTPUT [--input-options \"-ss 20\"] [--output-options \"-c copy -t 30\"]",
    &RunTaskCommand};

} // namespace cli
