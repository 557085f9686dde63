// Join editor responsiveness: how long the user-interface thread is held up
// while the editor adds files and while a join runs, on the real window,
// probe decoder, joiner and encoder (offscreen or on any display).
//
//   bench_join_editor OUT_DIR FILE...      (bench/run_join_editor_bench.sh makes 20 1080p files)
//
// Prints, against their targets:
//   - per entry: probing the file and drawing its row and thumbnail (median, max);
//   - adding all files through the editor (as Open does): the longest stall;
//   - a join of all files: the set-up on the user-interface thread, then the
//     longest stall while the job runs.
// A stall is the longest gap between two ticks of a 1 ms timer, less the 1 ms;
// how much of it the thread ran and waited for a processor is printed beside it, and
// the load average at the end, since a busy machine makes the figures.
#include "core/TimeText.h"
#include "join/IJoinOptionsQuery.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "ui/join/TFrmFastJoin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

class PrintedBoxes : public platform::IMessageBoxes {
public:
    bool Show(QWidget*, platform::MessageKind, const QString&, const QString& text) override
    {
        fprintf(stderr, "box: %s\n", qPrintable(text));
        ++shown;
        return false;
    }
    int shown = 0;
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

// The options dialog's answer: MP4, libx264 1000k at 640x360, MP3 audio.
class FixedOptions : public join::IJoinOptionsQuery {
public:
    explicit FixedOptions(QString folder) : folder_(std::move(folder)) {}
    bool ShowJoinOptions(int, int, int, QString& folder, QString& name, join::JoinOutput& out) override
    {
        out.Folder = folder_;
        out.Name = QStringLiteral("bench_join_editor.mp4");
        out.VideoEncoder = QStringLiteral("libx264");
        out.VideoBitrate = QStringLiteral("1000");
        out.FrameRate = QStringLiteral("25");
        out.FrameSize = QStringLiteral("640x360");
        out.AudioEncoder = QStringLiteral("libmp3lame");
        out.AudioBitrate = QStringLiteral("128");
        out.SampleRate = QStringLiteral("44100");
        out.Channels = QStringLiteral("2");
        folder = out.Folder;
        name = out.Name;
        return true;
    }

private:
    QString folder_;
};

// Ticks every millisecond on the user-interface thread and keeps the
// longest gap since the last Reset, with how much of it the thread ran and
// spent runnable but waiting for a processor (Linux schedstat; -1 elsewhere),
// so a busy machine is told apart from work on the thread.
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
        start_ = last_ = clock_.nsecsElapsed();
        lastSched_ = Sched();
        longest_ = 0;
        longestRun_ = longestWait_ = -1;
        at_ = 0;
    }
    double LongestMs() const
    {
        const qint64 sinceLast = clock_.nsecsElapsed() - last_;
        return std::max(longest_, sinceLast) / 1e6 - 1.0;
    }
    // Of the longest stall: time on a processor, time waiting for one, and when it ended.
    double LongestRunMs() const { return longestRun_ < 0 ? -1 : longestRun_ / 1e6; }
    double LongestWaitMs() const { return longestWait_ < 0 ? -1 : longestWait_ / 1e6; }
    double AtSeconds() const { return (at_ - start_) / 1e9; }

private:
    // Nanoseconds this thread has run, and spent runnable but not running; -1 when unknown.
    static std::pair<qint64, qint64> Sched()
    {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        if (!f.open(QIODevice::ReadOnly))
            return {-1, -1};
        const QList<QByteArray> fields = f.readAll().split(' ');
        if (fields.size() < 2)
            return {-1, -1};
        return {fields[0].trimmed().toLongLong(), fields[1].trimmed().toLongLong()};
    }
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const std::pair<qint64, qint64> sched = Sched();
        if (now - last_ > longest_) {
            longest_ = now - last_;
            const bool known = sched.first >= 0 && lastSched_.first >= 0;
            longestRun_ = known ? sched.first - lastSched_.first : -1;
            longestWait_ = known ? sched.second - lastSched_.second : -1;
            at_ = now;
        }
        last_ = now;
        lastSched_ = sched;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 start_ = 0;
    qint64 last_ = 0;
    std::pair<qint64, qint64> lastSched_{-1, -1};
    qint64 longest_ = 0;
    qint64 longestRun_ = -1;
    qint64 longestWait_ = -1;
    qint64 at_ = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("unknown");
}

const char* Verdict(double value, double target)
{
    return value <= target ? "meets" : "MISSES";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        fprintf(stderr, "usage: bench_join_editor OUT_DIR FILE FILE...\n");
        return 2;
    }
    const QString out = QFileInfo(args[0]).absoluteFilePath() + QLatin1Char('/');
    const QStringList files = args.mid(1);
    core::SetAppFolder(out); // Options.ini of the run goes there

    PrintedBoxes boxes;
    NoDialogs dialogs;
    NoShell shell;
    FixedOptions options(out);
    join::TFrmFastJoin::Services services{boxes, dialogs, shell};
    services.Query = &options;
    StallWatch watch;

    // 1. Each entry on its own: probe, first frame, row and thumbnail.
    std::vector<double> perEntry;
    {
        join::TFrmFastJoin editor(services);
        editor.show();
        QCoreApplication::processEvents();
        for (const QString& file : files) {
            QElapsedTimer t;
            t.start();
            if (editor.Items().AddVideo(file) < 0) {
                fprintf(stderr, "cannot add %s\n", qPrintable(file));
                return 1;
            }
            perEntry.push_back(t.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
        }
        editor.close();
    }

    // 2. All files through the editor, as the Open button adds them; then join them.
    join::TFrmFastJoin editor(services);
    editor.show();
    QCoreApplication::processEvents();
    watch.Reset();
    QElapsedTimer addClock;
    addClock.start();
    const QStringList failed = editor.OpenVideoFiles(files);
    const double addMs = addClock.nsecsElapsed() / 1e6;
    const double addStall = watch.LongestMs();
    const double addStallRun = watch.LongestRunMs();
    const double addStallWait = watch.LongestWaitMs();
    if (!failed.isEmpty()) {
        fprintf(stderr, "not added: %s\n", qPrintable(failed.join(' ')));
        return 1;
    }

    QEventLoop loop;
    bool finished = false;
    QObject::connect(&editor.Job(), &join::TJoinJob::JobFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    watch.Reset();
    QElapsedTimer joinClock;
    joinClock.start();
    editor.BtnJoinClick();
    const double setUpMs = joinClock.nsecsElapsed() / 1e6;
    if (!editor.Busy()) {
        fprintf(stderr, "the join did not start\n");
        return 1;
    }
    watch.Reset();
    if (!finished)
        loop.exec();
    const double runStall = watch.LongestMs();
    const double runStallAt = watch.AtSeconds();
    const double runStallRun = watch.LongestRunMs();
    const double runStallWait = watch.LongestWaitMs();
    const double runMs = joinClock.nsecsElapsed() / 1e6 - setUpMs;
    if (editor.Job().FailedTasks > 0 || boxes.shown > 0) {
        fprintf(stderr, "the join failed\n");
        return 1;
    }

    const double median = Median(perEntry);
    const double worst = *std::max_element(perEntry.begin(), perEntry.end());
    printf("files: %lld\n", static_cast<long long>(files.size()));
    printf("entry (probe + row + thumbnail): median %.1f ms, max %.1f ms   target median <= 50 ms: %s\n", median,
        worst, Verdict(median, 50));
    printf("adding all files: %.0f ms in all, longest GUI stall %.1f ms (%.0f ms on a CPU, %.0f ms waiting for one)   "
           "target <= 100 ms: %s\n",
        addMs, addStall, addStallRun, addStallWait, Verdict(addStall, 100));
    printf("join set-up on the GUI thread (joiner opens every file): %.1f ms\n", setUpMs);
    printf("join running: %.1f s, longest GUI stall %.1f ms (%.0f ms on a CPU, %.0f ms waiting for one, ending %.2f s "
           "in)   target <= 50 ms: %s\n",
        runMs / 1000, runStall, runStallRun, runStallWait, runStallAt, Verdict(runStall, 50));
    printf("load average at the end: %s\n", LoadAverage().constData());
    editor.Job().EndWork();
    editor.close();
    return 0;
}
