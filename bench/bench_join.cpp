// Join benchmark: four inputs of different sizes and rates joined to one
// 1280x720 MP4 (libx264 3000k), by the joiner read through the encoder, and by
// the ffmpeg command line doing the same per-input scale/pad/format with its
// concat filter. Each side runs as its own process so that wall time and peak
// resident memory (wait4) are measured alike; the ratios are ours / ffmpeg's.
//
//   bench_join OUT_DIR IN1 IN2 IN3 IN4        (bench/run_join_bench.sh makes the inputs)
//   bench_join --ours OUT IN...               (one join by our engine, used by the above)
#include "join/FFJoin/FFJoin.h"
#include "join/FFJoin/FFJoinReader.h"
#include "media/TFFDecoderJoin.h"
#include "media/TFFEncoder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int W = 1280;
constexpr int H = 720;

QString outputOptions()
{
    // What the join job builds for these settings on this machine.
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    QString o = QStringLiteral(" -c:v libx264 -b:v 3000k -r 30 -s %1x%2 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2")
                    .arg(W).arg(H);
    if (cpus > 1)
        o += QStringLiteral(" -threads %1").arg(cpus);
    return o + QStringLiteral(" -pix_fmt yuv420p");
}

int runOurs(const QString& out, const QStringList& inputs)
{
    join::RegisterJoinFormat();
    join::TFFJoiner joiner;
    joiner.setObjectName("FFJoinerDo");
    for (const QString& in : inputs)
        if (joiner.AddFile(in) < 0) {
            fprintf(stderr, "cannot add %s: %s\n", qPrintable(in), qPrintable(joiner.LastError()));
            return 1;
        }
    joiner.SetDesireVideoWidth(W);
    joiner.SetDesireVideoHeight(H);
    joiner.SetPadColor("black");
    media::TFFEncoder encoder;
    const int task = encoder.AddTask(joiner.Identity(), media::TInputOptions{.Options = "-f ffjoin"});
    if (task < 0 || encoder.SetOutput(task, out, media::TOutputOptions{.Options = outputOptions()}) < 0) {
        fprintf(stderr, "%s\n", qPrintable(encoder.LastErrorMessage()));
        return 1;
    }
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, &loop, [&](const media::TTerminateInfo& info) {
        if (info.TaskIndex >= 0 && info.Failed) {
            failed = true;
            fprintf(stderr, "%s\n", qPrintable(info.ErrorMessage));
        }
        if (info.TaskIndex < 0)
            loop.quit();
    });
    encoder.StartTask(1);
    loop.exec();
    return failed ? 1 : 0;
}

// The per-input video filters the joiner chose, for the command line to repeat.
QStringList joinerFilters(const QStringList& inputs)
{
    join::TFFJoiner joiner;
    for (const QString& in : inputs)
        joiner.AddFile(in);
    joiner.SetDesireVideoWidth(W);
    joiner.SetDesireVideoHeight(H);
    joiner.SetPadColor("black");
    join::FFJoinSource src(joiner.Identity());
    QStringList filters;
    if (src.ReadHeader() < 0)
        return filters;
    for (int i = 0; i < joiner.InputCount(); ++i)
        filters << joiner.Input(i)->VideoFilter();
    src.Close();
    return filters;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system
    long maxRssKb = 0;
    int status = -1;
};

Run runProcess(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                   + usage.ru_stime.tv_usec / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == "--ours")
        return runOurs(args[2], args.mid(3));
    if (args.size() != 6) {
        fprintf(stderr, "usage: bench_join OUT_DIR IN1 IN2 IN3 IN4\n");
        return 2;
    }
    const QString dir = args[1];
    const QStringList inputs = args.mid(2);
    const QStringList filters = joinerFilters(inputs);
    if (filters.size() != inputs.size()) {
        fprintf(stderr, "the joiner could not open the inputs\n");
        return 1;
    }

    const QString ours = dir + "/joined_ours.mp4";
    const QString theirs = dir + "/joined_ffmpeg.mp4";
    QFile::remove(ours);
    QFile::remove(theirs);

    // Same work on the command line: each input brought to 1280x720 yuv420p by
    // the same filters, its audio to s16 at the first input's layout, then concat.
    QString graph;
    QString concatInputs;
    for (int i = 0; i < inputs.size(); ++i) {
        const QString vf = filters[i].isEmpty() ? QStringLiteral("null") : filters[i];
        graph += QStringLiteral("[%1:v]%2,setsar=1[v%1];[%1:a]aformat=sample_fmts=s16:sample_rates=44100:"
                                "channel_layouts=stereo[a%1];").arg(i).arg(vf);
        concatInputs += QStringLiteral("[v%1][a%1]").arg(i);
    }
    graph += concatInputs + QStringLiteral("concat=n=%1:v=1:a=1[v][a]").arg(inputs.size());
    std::vector<std::string> ff{"ffmpeg", "-v", "error", "-nostdin", "-y"};
    for (const QString& in : inputs) {
        ff.push_back("-i");
        ff.push_back(in.toStdString());
    }
    ff.insert(ff.end(), {"-filter_complex", graph.toStdString(), "-map", "[v]", "-map", "[a]"});
    for (const QString& o : outputOptions().split(' ', Qt::SkipEmptyParts))
        ff.push_back(o.toStdString());
    ff.push_back(theirs.toStdString());

    std::vector<std::string> me{QCoreApplication::applicationFilePath().toStdString(), "--ours",
                                ours.toStdString()};
    for (const QString& in : inputs)
        me.push_back(in.toStdString());

    const Run a = runProcess(me);
    const Run b = runProcess(ff);
    if (a.status != 0 || b.status != 0) {
        fprintf(stderr, "a run failed: ours %d, ffmpeg %d\n", a.status, b.status);
        return 1;
    }
    printf("join 4 inputs -> %dx%d libx264 3000k\n", W, H);
    printf("ours:   %.2f s wall, %.2f s CPU, peak RSS %ld MiB\n", a.seconds, a.cpuSeconds, a.maxRssKb / 1024);
    printf("ffmpeg: %.2f s wall, %.2f s CPU, peak RSS %ld MiB\n", b.seconds, b.cpuSeconds, b.maxRssKb / 1024);
    printf("wall time ratio %.2f (target <= 1.0), CPU time ratio %.2f, peak memory ratio %.2f (target <= 1.2)\n",
           a.seconds / b.seconds, a.cpuSeconds / b.cpuSeconds, double(a.maxRssKb) / double(b.maxRssKb));
    return 0;
}
