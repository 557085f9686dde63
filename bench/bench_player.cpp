// Preview player benchmark against the ffmpeg command line, in the same run:
//   1. open to first frame shown   vs  ffmpeg decoding the first frame
//   2. exact Seek -> OnPosition2    vs  ffmpeg decoding from the preceding keyframe to the target
//   3. CPU of playing 20 s          vs  ffmpeg decoding the same 20 s paced (-re) and decode-only;
//      with the GUI thread's CPU per frame shown, in a 488x289 and a 1920x1080 panel
// The media (1080p H.264, keyframe every 2 s, AAC) is made with ffmpeg first.
// Also prints the offset between shown video and played audio while playing
// through a real-time audio double. Usage: bench_player [WORKDIR]
#include "media/AudioOutput.h"
#include "media/TFFPlayer.h"
#include "ui/media/DesktopPlayerOutputs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <ctime>
#include <vector>

namespace {

constexpr int kFps = 25;
constexpr int kGop = 50;
constexpr int kSeconds = 24;

// CPU seconds of the calling thread.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool waitFor(const std::function<bool()>& done, int guardMs = 60000)
{
    // Sleeps between events; the timer only makes sure the guard is looked
    // at. It is slow on purpose: its wake-ups would count as the GUI thread's
    // work per frame.
    QTimer wake;
    wake.start(50);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Cli {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

Cli ffmpeg(const QStringList& args)
{
    Cli r;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-v", "error", "-nostdin"} + args);
    r.ok = p.waitForFinished(600000) && p.exitCode() == 0;
    r.wall = t.nsecsElapsed() / 1e9;
    r.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    if (!r.ok)
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
    return r;
}

// Pulls audio at the real rate, like a device, and knows how much it played.
class PacedAudio : public media::IAudioOutput {
public:
    bool start(int& rate, int& channels, media::IAudioSource* source) override
    {
        rate_ = rate;
        channels_ = channels;
        source_ = source;
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(5);
        clock_.start();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { pull(); });
        timer_->start();
        return true;
    }
    void stop() override { timer_.reset(); }
    void suspend() override { suspended_ = true; }
    void resume() override
    {
        suspended_ = false;
        clock_.restart();
        pulledAtResume_ = pulled_;
    }
    int64_t latency() const override { return 0; }
    // µs of audio played so far.
    int64_t played() const { return rate_ ? pulled_ * 1000000 / rate_ : 0; }

    void pull()
    {
        if (suspended_)
            return;
        // Hand out exactly what real time says has been played since resume.
        const int64_t due = pulledAtResume_ + clock_.nsecsElapsed() / 1000 * rate_ / 1000000;
        const int64_t frames = due - pulled_;
        if (frames <= 0)
            return;
        buf_.resize(size_t(frames) * channels_ * 2);
        source_->readAudio(buf_.data(), qint64(buf_.size()));
        pulled_ += frames;
    }

private:
    int rate_ = 0, channels_ = 0;
    media::IAudioSource* source_ = nullptr;
    std::unique_ptr<QTimer> timer_;
    QElapsedTimer clock_;
    int64_t pulled_ = 0, pulledAtResume_ = 0;
    bool suspended_ = false;
    std::vector<char> buf_;
};

// Plays the first 20 s into panel with a paced audio double; returns the
// process CPU seconds it took (-1 on a hang) and the GUI thread's share per
// frame shown. offsets, when given, receives shown video against played audio.
double playback(const QString& file, QWidget& panel, double& guiMsPerFrame, int& frames, std::vector<int64_t>* offsets)
{
    PacedAudio* audio = nullptr;
    media::TFFPlayer player([&audio]() -> std::unique_ptr<media::IAudioOutput> {
        auto a = std::make_unique<PacedAudio>();
        audio = a.get();
        return a;
    });
    int64_t lastPts = 0;
    int shown = 0;
    bool playing = false;
    QObject::connect(&player, &media::TFFPlayer::OnPosition2, [&](int64_t pts, int64_t) {
        lastPts = pts;
        ++shown;
        // Shown video against played audio (both start at 0, no seek).
        if (offsets && playing && audio && pts > 500000)
            offsets->push_back(std::abs(pts - audio->played()));
    });
    player.Open(file, &panel, true);
    if (!waitFor([&] { return shown > 0; }))
        return -1;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const double gui0 = threadCpuSeconds();
    playing = true;
    player.TogglePause();
    const int before = shown;
    if (!waitFor([&] { return lastPts >= 20000000; }, 60000))
        return -1;
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    frames = shown - before;
    guiMsPerFrame = frames > 0 ? (threadCpuSeconds() - gui0) * 1e3 / frames : 0;
    if (qEnvironmentVariableIsSet("SNIPWELL_BENCH_THREADS")) {
        // CPU per thread since the process started, for finding where time goes.
        for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat("/proc/self/task/" + task + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const int close = line.lastIndexOf(')');
            const QList<QByteArray> f = line.mid(close + 2).split(' ');
            const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
            std::printf("  thread %-16s %.2f s\n", name.constData(), (f.value(11).toLongLong() + f.value(12).toLongLong()) / 100.0);
        }
    }
    player.Pause();
    return cpu;
}

QByteArray loadAverage()
{
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().split(' ').value(0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    media::InstallDesktopPlayerOutputs();
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(dir);
    const QString file = dir + "/bench_1080p_h264_gop2s.mp4";
    if (!QFile::exists(file)) {
        std::printf("making %s ...\n", qPrintable(file));
        std::fflush(stdout);
        const Cli made = ffmpeg({"-f", "lavfi", "-i",
            QString("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(kFps).arg(kSeconds), "-f", "lavfi", "-i",
            QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSeconds), "-c:v", "libx264", "-preset",
            "veryfast", "-g", QString::number(kGop), "-keyint_min", QString::number(kGop), "-sc_threshold", "0",
            "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-y", file});
        if (!made.ok)
            return 1;
    }

    QWidget panel;
    panel.resize(488, 289);
    panel.show();

    // 1. Open to first frame.
    std::vector<double> ours, theirs;
    for (int i = 0; i < 5; ++i) {
        media::TFFPlayer player(media::TFFPlayer::AudioOutputFactory{});
        bool shown = false;
        QObject::connect(&player, &media::TFFPlayer::OnPosition2, [&](int64_t, int64_t) { shown = true; });
        QElapsedTimer t;
        t.start();
        player.Open(file, &panel, true);
        if (!waitFor([&] { return shown; }))
            return 1;
        ours.push_back(t.nsecsElapsed() / 1e9);
        theirs.push_back(ffmpeg({"-i", file, "-map", "0:v", "-frames:v", "1", "-f", "null", "-"}).wall);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    std::printf("open to first frame: player %.1f ms, ffmpeg (process incl.) %.1f ms, ratio %.2f (medians of 5)\n",
        ours[2] * 1e3, theirs[2] * 1e3, ours[2] / theirs[2]);

    // 2. Exact seeks to random targets.
    {
        media::TFFPlayer player(media::TFFPlayer::AudioOutputFactory{});
        int64_t lastPts = -1;
        int reports = 0;
        QObject::connect(&player, &media::TFFPlayer::OnPosition2, [&](int64_t pts, int64_t) {
            lastPts = pts;
            ++reports;
        });
        player.Open(file, &panel, true);
        waitFor([&] { return reports > 0; });
        std::mt19937 rng(20261212);
        const int frameUs = 1000000 / kFps;
        double oursTotal = 0, cliTotal = 0, cliBase = 0;
        int wrong = 0;
        const int n = 12;
        for (int i = 0; i < n; ++i) {
            const int frame = int(rng() % (kSeconds * kFps - 1));
            const int64_t target = int64_t(frame) * frameUs + frameUs / 3;
            const int before = reports;
            QElapsedTimer t;
            t.start();
            player.Seek(0, target);
            if (!waitFor([&] { return reports > before; }))
                return 1;
            oursTotal += t.nsecsElapsed() / 1e9;
            if (lastPts != int64_t(frame) * frameUs)
                ++wrong;
            const int key = frame / kGop * kGop;
            const double keySec = double(key) / kFps;
            // The command line decodes from the keyframe through the target frame.
            cliTotal += ffmpeg({"-ss", QString::number(keySec), "-i", file, "-map", "0:v", "-frames:v",
                QString::number(frame - key + 1), "-f", "null", "-"})
                            .wall;
            // Its start-up and first frame alone, to show what the process costs.
            cliBase += ffmpeg({"-ss", QString::number(keySec), "-i", file, "-map", "0:v", "-frames:v", "1", "-f",
                "null", "-"})
                           .wall;
        }
        std::printf("exact seek: player %.1f ms, ffmpeg keyframe->target %.1f ms, ratio %.2f "
                    "(ffmpeg's process start-up and first frame alone: %.1f ms); %d of %d landed on the wrong frame\n",
            oursTotal / n * 1e3, cliTotal / n * 1e3, oursTotal / cliTotal, cliBase / n * 1e3, wrong, n);
    }

    // 3. Playback CPU for 20 s (video shown in the panel, audio decoded and
    // played through a paced double), against ffmpeg decoding the same 20 s
    // paced to real time (-re) and decode-only, run after each playback.
    // Twice per run: in the editor's 488x289 panel and in a 1920x1080 panel
    // (the picture at full size). REPEAT runs (default 3); medians are printed.
    const int repeat = qEnvironmentVariableIsSet("REPEAT") ? qEnvironmentVariableIntValue("REPEAT") : 3;
    struct Run {
        double cpu = 0, guiMsPerFrame = 0, paced = 0, decodeOnly = 0;
        int frames = 0;
    };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    for (const QSize size : {QSize(488, 289), QSize(1920, 1080)}) {
        panel.resize(size);
        std::vector<Run> runs;
        std::vector<int64_t> offsets;
        for (int i = 0; i < repeat; ++i) {
            Run run;
            run.cpu = playback(file, panel, run.guiMsPerFrame, run.frames, i == 0 ? &offsets : nullptr);
            if (run.cpu < 0)
                return 1;
            run.paced = ffmpeg({"-re", "-t", "20", "-i", file, "-map", "0:v", "-map", "0:a", "-f", "null", "-"}).cpu;
            run.decodeOnly = ffmpeg({"-t", "20", "-i", file, "-map", "0:v", "-map", "0:a", "-f", "null", "-"}).cpu;
            std::printf("  panel %dx%d run %d: player CPU %.2f s, %d frames shown, GUI thread %.2f ms/frame; "
                        "ffmpeg -re CPU %.2f s (ratio %.2f), decode-only %.2f s (ratio %.2f); load %s\n",
                size.width(), size.height(), i + 1, run.cpu, run.frames, run.guiMsPerFrame, run.paced,
                run.cpu / run.paced, run.decodeOnly, run.cpu / run.decodeOnly, loadAverage().constData());
            std::fflush(stdout);
            runs.push_back(run);
        }
        std::vector<double> cpu, gui, paced, decodeOnly, ratioPaced, ratioDecode;
        for (const Run& r : runs) {
            cpu.push_back(r.cpu);
            gui.push_back(r.guiMsPerFrame);
            paced.push_back(r.paced);
            decodeOnly.push_back(r.decodeOnly);
            ratioPaced.push_back(r.cpu / r.paced);
            ratioDecode.push_back(r.cpu / r.decodeOnly);
        }
        std::printf("playback 20 s, panel %dx%d (medians of %d): player CPU %.2f s, GUI thread %.2f ms/frame; "
                    "ffmpeg -re %.2f s, ratio %.2f; ffmpeg decode-only %.2f s, ratio %.2f\n",
            size.width(), size.height(), repeat, median(cpu), median(gui), median(paced), median(ratioPaced),
            median(decodeOnly), median(ratioDecode));
        std::sort(offsets.begin(), offsets.end());
        if (!offsets.empty())
            std::printf("A/V offset while playing: median %.1f ms, 95th percentile %.1f ms, max %.1f ms\n",
                offsets[offsets.size() / 2] / 1e3, offsets[offsets.size() * 95 / 100] / 1e3, offsets.back() / 1e3);
    }
    return 0;
}
