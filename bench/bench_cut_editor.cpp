// Cut editor responsiveness on the real window, player, job and encoder
// (offscreen or on any display).
//
//   bench_cut_editor OUT_DIR FILE     (bench/run_cut_editor_bench.sh makes a 1080p file)
//
// Prints, beside their targets:
//   - open to first frame (median of 5 opens);
//   - the longest stall of the user-interface thread while playing;
//   - the longest stall while a marker is dragged across the whole time line,
//     and the time from each mouse move to the exact frame shown (median, 95th
//     percentile; a move overtaken by the next one counts until a frame at
//     least as late as its own is shown);
//   - pressing Cut for a re-encoding job of 10 clips: the time the press holds
//     the thread (the clips' keyframes, which the rows' hints have usually
//     looked up already, and the encoder's set-up of 10 tasks), then the
//     longest stall until the job has ended.
// A stall is the longest gap between two ticks of a 1 ms timer, less the 1 ms;
// the part of it the thread waited for a processor is printed beside it, and
// the load average at the end, since a busy machine makes the figures.
#include "core/TimeText.h"
#include "cut/CutOutputSettings.h"
#include "media/TFFDecoder.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "ui/BmpButton.h"
#include "ui/PanelProcess.h"
#include "ui/TrackBar.h"
#include "ui/cut/TFrmFastCut.h"
#include "ui/media/DesktopPlayerOutputs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class PrintedBoxes : public platform::IMessageBoxes {
public:
    bool Show(QWidget*, platform::MessageKind, const QString&, const QString& text) override
    {
        fprintf(stderr, "box: %s\n", qPrintable(text));
        return true;
    }
};

class NoDialogs : public platform::IFileDialogs {
public:
    QStringList OpenFiles(QWidget*, const QString&, const QStringList&, const QString&, bool) override { return {}; }
    QString BrowseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

class NoShell : public platform::IShell {
public:
    bool OpenFolder(const QString&) override { return true; }
    bool ShowFileInFileManager(const QString&) override { return true; }
    bool OpenUrl(const QUrl&) override { return true; }
};

// The options dialog's answer: re-encode to MP4, libx264 1000k at 640x360, MP3 audio.
class FixedOptions : public cut::ICutOptionsDialog {
public:
    explicit FixedOptions(QString folder) : folder_(std::move(folder)) {}
    bool ShowCutOptions(const QString&, int, int, int frameRate, QString& folder, cut::CutOutputSettings& s) override
    {
        s.FastCut = false;
        s.OutputFolder = folder_;
        s.Extension = QStringLiteral(".mp4");
        s.VideoEncoder = QStringLiteral("libx264");
        s.VideoBitrate = QStringLiteral("1000");
        s.FrameRate = QString::number(frameRate);
        s.FrameSize = QStringLiteral("640x360");
        s.AudioEncoder = QStringLiteral("libmp3lame");
        s.AudioBitrate = QStringLiteral("128");
        s.SampleRate = QStringLiteral("44100");
        s.Channels = QStringLiteral("2");
        folder = folder_;
        return true;
    }

private:
    QString folder_;
};

// Ticks every millisecond on the user-interface thread and keeps the
// longest gap since the last Reset, with how much of it the thread spent
// runnable but waiting for a processor (Linux schedstat; -1 elsewhere).
class StallWatch {
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
        clock_.start();
    }
    void Reset()
    {
        QCoreApplication::processEvents();
        last_ = clock_.nsecsElapsed();
        lastWait_ = RunQueueWait();
        longest_ = 0;
        longestWait_ = -1;
    }
    double LongestMs() const
    {
        const qint64 sinceLast = clock_.nsecsElapsed() - last_;
        return std::max(longest_, sinceLast) / 1e6 - 1.0;
    }
    double LongestWaitMs() const { return longestWait_ < 0 ? -1 : longestWait_ / 1e6; }

private:
    static qint64 RunQueueWait()
    {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.size() >= 2 ? fields[1].trimmed().toLongLong() : -1;
    }
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 wait = RunQueueWait();
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longestWait_ = wait >= 0 && lastWait_ >= 0 ? wait - lastWait_ : -1;
        }
        last_ = now;
        lastWait_ = wait;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastWait_ = -1;
    qint64 longest_ = 0;
    qint64 longestWait_ = -1;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const double rank = p * (v.size() - 1);
    const size_t lo = size_t(rank);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - lo);
}

QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("unknown");
}

const char* Verdict(double value, double target) { return value <= target ? "meets" : "MISSES"; }

void Run(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

bool WaitFor(const std::function<bool()>& done, int guardMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void PrintStall(const char* what, const StallWatch& watch, double target)
{
    printf("%-58s %7.1f ms  (waiting for a processor %.1f ms)  target <= %.0f ms: %s\n", what, watch.LongestMs(),
        watch.LongestWaitMs(), target, Verdict(watch.LongestMs(), target));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        fprintf(stderr, "usage: bench_cut_editor OUT_DIR FILE\n");
        return 2;
    }
    const QString out = QFileInfo(args[0]).absoluteFilePath() + QLatin1Char('/');
    const QString file = QFileInfo(args[1]).absoluteFilePath();
    core::SetAppFolder(out); // Options.ini of the run goes there
    media::InstallDesktopPlayerOutputs();

    PrintedBoxes boxes;
    NoDialogs dialogs;
    NoShell shell;
    FixedOptions options(out);
    cut::TFrmFastCut::Services services { boxes, dialogs, shell };
    services.options = &options;
    services.silentPlayer = true; // a wall clock: the same on every machine
    cut::TFrmFastCut editor(services);
    editor.show();
    QCoreApplication::processEvents();
    media::TFFPlayer& player = editor.FFPlayer();
    cut::CutSegmentList& list = editor.List();

    qint64 reportAt = 0;
    std::int64_t reportPts = -1;
    QElapsedTimer clock;
    clock.start();
    std::function<void(std::int64_t)> onReport;
    QObject::connect(&player, &media::TFFPlayer::OnPosition2, &editor, [&](std::int64_t pts, std::int64_t) {
        reportAt = clock.nsecsElapsed();
        reportPts = pts;
        if (onReport)
            onReport(pts);
    });
    StallWatch watch;

    // 1. Open to first frame.
    std::vector<double> opens;
    for (int i = 0; i < 5; ++i) {
        const qint64 start = clock.nsecsElapsed();
        reportPts = -1;
        editor.OpenFile(file);
        if (!WaitFor([&] { return reportPts >= 0 && list.Count() == 1; }, 20000)) {
            fprintf(stderr, "cannot open %s\n", qPrintable(file));
            return 1;
        }
        opens.push_back((reportAt - start) / 1e6);
    }
    const double frameUs = [&] {
        const media::FrameRateFraction r = player.FrameRate();
        return r.num > 0 ? 1e6 * r.den / r.num : 40000.0;
    }();
    printf("source: %s, %dx%d, %.3f s, a frame every %.1f ms\n", qPrintable(QFileInfo(file).fileName()),
        player.FrameWidth(), player.FrameHeight(), list.SourceLength() / 1e6, frameUs / 1000);
    printf("%-58s %7.1f ms  (max %.1f ms)\n", "open to first frame, median of 5", Percentile(opens, 0.5),
        Percentile(opens, 1.0));
    Run(1000);

    // 2. Playing.
    watch.Reset();
    editor.BtnPlay->click();
    Run(8000);
    PrintStall("longest stall while playing 8 s", watch, 50);
    editor.PausePreview();
    Run(300);

    // 3. Dragging the start marker across the whole time line: a 2 px move
    //    every 16 ms, as a pointer reports it.
    editor.BtnStopClick();
    Run(500);
    struct Move {
        qint64 at;
        std::int64_t target;
        double latencyMs = -1;
    };
    std::vector<Move> moves;
    size_t settled = 0;
    onReport = [&](std::int64_t pts) {
        // The newest move whose exact frame this is; it and all before it are served.
        for (size_t j = moves.size(); j-- > settled;) {
            if (pts <= moves[j].target && moves[j].target - pts < std::int64_t(frameUs)) {
                for (size_t i = settled; i <= j; ++i)
                    moves[i].latencyMs = (clock.nsecsElapsed() - moves[i].at) / 1e6;
                settled = j + 1;
                break;
            }
        }
    };
    QLabel* marker = editor.ImageStart;
    QPoint grip(13, 8);
    Mouse(marker, QEvent::MouseButtonPress, grip);
    watch.Reset();
    const int x0 = list.X0(), x1 = list.X1();
    for (int px = x0 + 2; px <= x1; px += 2) {
        const QPoint inPanel(px, marker->y() + grip.y());
        Mouse(marker, QEvent::MouseMove, marker->mapFrom(editor.PanelTrackBar, inPanel));
        moves.push_back({ clock.nsecsElapsed(), list.ValueFromBarPosition(editor.TrackBarPos->Position()) });
        Run(16);
    }
    Run(1000);
    PrintStall("longest stall while dragging a marker across the time line", watch, 50);
    Mouse(marker, QEvent::MouseButtonRelease, marker->mapFrom(editor.PanelTrackBar, QPoint(x1, marker->y() + grip.y())));
    onReport = {};
    std::vector<double> latencies;
    int unserved = 0;
    for (const Move& m : moves) {
        if (m.latencyMs >= 0)
            latencies.push_back(m.latencyMs);
        else
            ++unserved;
    }
    const double p95 = Percentile(latencies, 0.95);
    printf("%-58s median %.1f ms, p95 %.1f ms over %zu moves (%d never shown)  target p95 <= 250 ms: %s\n",
        "marker move to the exact frame shown", Percentile(latencies, 0.5), p95, latencies.size(), unserved,
        Verdict(unserved ? 1e9 : p95, 250));
    Run(500);

    // 4. Ten clips of one second, each starting between keyframes, re-encoded.
    list.SetTag(cut::TagKind::Start, 0, true);
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            editor.BtnAddItem->click();
        const std::int64_t start = std::int64_t(i) * list.SourceLength() / 10 + 1'300'000;
        list.SetTag(cut::TagKind::End, list.SourceLength(), true);
        list.SetTag(cut::TagKind::Start, start, true);
        list.SetTag(cut::TagKind::End, start + 1'000'000, true);
    }
    Run(500);
    bool finished = false;
    QObject::connect(&editor.Job(), &cut::CutJob::JobFinished, &editor, [&] { finished = true; });
    watch.Reset();
    QElapsedTimer press;
    press.start();
    editor.BtnCut->click();
    const double pressMs = press.nsecsElapsed() / 1e6;
    if (!editor.PanelProcess->isVisible()) {
        fprintf(stderr, "the job did not start\n");
        return 1;
    }
    printf("%-58s %7.1f ms  target <= 100 ms: %s\n", "pressing Cut (keyframes of 10 clips, 10 tasks set up)", pressMs,
        Verdict(pressMs, 100));
    const double setupStall = watch.LongestMs();
    watch.Reset();
    QElapsedTimer job;
    job.start();
    if (!WaitFor([&] { return finished; }, 600000)) {
        fprintf(stderr, "the job did not end\n");
        return 1;
    }
    const double jobSeconds = job.elapsed() / 1000.0;
    PrintStall("longest stall while the 10 clips are re-encoded", watch, 50);
    printf("  (the press itself held the thread %.1f ms; the job ran %.1f s, %d failed)\n", setupStall, jobSeconds,
        editor.Job().FailedTasks);
    {
        // The lookups alone, as the job makes them (a backward seek, one frame),
        // with a probe decoder of its own.
        QElapsedTimer t;
        t.start();
        media::TFFDecoder probe;
        probe.OpenFile(file);
        for (const cut::TMyCutItem& clip : list.Items())
            if (!(probe.Seek(1, clip.StartTime) && probe.DecodeNext() && probe.FrameTime() <= clip.StartTime))
                fprintf(stderr, "lookup at %lld needs another attempt\n", (long long)clip.StartTime);
        probe.CloseFile();
        printf("  (the 10 keyframe lookups, had the rows' hints not found them before the press, about %.1f ms)\n",
            t.nsecsElapsed() / 1e6);
    }
    editor.PanelProcess->BtnTaskCancel()->click(); // Ok
    printf("load average at the end: %s\n", LoadAverage().constData());
    editor.close();
    return 0;
}
