// The task runner: event order, progress values, pause/resume, stop with and
// without waiting, and how failures end a task without ending the others.
#include "EncoderTestKit.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace enctest;
using testsupport::fixture;

namespace {

// 8 s at 25 frames/s, so a whole-file encode of it writes 200 frames, as the pause test checks.
const char* kLong = "enc_long_640x360_25fps_8s.mp4";
// Slow enough per frame that a task is still running while the test acts on it.
const char* kSlow = " -c:v libx264 -r 25 -c:a libmp3lame -ar 44100 -ac 2";

// Adds count tasks with the same input and output options and no input-side options, writing
// out0.mp4, out1.mp4 and so on.
void addTasks(media::TFFEncoder& encoder, const QTemporaryDir& dir, int count, const char* options,
              const char* input = kLong)
{
    for (int i = 0; i < count; ++i) {
        const QString error = addTask(encoder, fixture(input), "", dir.filePath(QStringLiteral("out%1.mp4").arg(i)),
                                      options);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
}

// The task index of each terminate event, in the order they came; the final event carries -1.
std::vector<int> indices(const RunLog& run)
{
    std::vector<int> v;
    for (const auto& t : run.Terminates)
        v.push_back(t.TaskIndex);
    return v;
}

// With -c copy each task only copies packets, so three tasks finish quickly, strictly in order,
// each completed and none failed.
TEST(EncoderRun, TasksRunInOrderAndEndWithMinusOne)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    addTasks(encoder, dir, 3, " -c copy -t 1");
    const RunLog run = runToEnd(encoder);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(indices(run), (std::vector<int>{0, 1, 2, -1}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(run.Terminates[i].Completed);
        EXPECT_FALSE(run.Terminates[i].Failed);
        EXPECT_TRUE(decodesCleanly(dir.filePath(QStringLiteral("out%1.mp4").arg(i))));
    }
    EXPECT_FALSE(encoder.Running());
    // ClearTasks is accepted here because the -1 event has come; during a run it throws, as the
    // next test shows.
    encoder.ClearTasks();  // allowed once the final event is in
    EXPECT_EQ(encoder.TaskCount(), 0);
}

// Tasks 0 and 1 run for -t 3 and task 2 on a 2 s tail, so the expected TotalTime tells which task
// each progress event belongs to.
TEST(EncoderRun, ProgressReportsTheTaskAndItsTimes)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    encoder.SetProgressInterval(0);
    addTasks(encoder, dir, 2, " -c:v mpeg4 -c:a libmp3lame -t 3");
    // Seeking 6 s into the 8 s input leaves 2 s: shorter than -t.
    ASSERT_EQ(addTask(encoder, fixture(kLong), " -ss 6", dir.filePath("tail.mp4"), " -c:v mpeg4 -c:a libmp3lame -t 3"), "");
    // Progress handlers run while Running() is still true. ClearTasks is tried until it first
    // throws EncoderError, and the unchanged TaskCount of 3 shows the refused clear removed
    // nothing.
    bool runningInHandler = true;
    bool clearRaised = false;
    const RunLog run = runToEnd(encoder, [&](const media::TProgressInfo&) {
        runningInHandler = runningInHandler && encoder.Running();
        if (!clearRaised) {
            try {
                encoder.ClearTasks();
            } catch (const media::EncoderError&) {
                clearRaised = true;
            }
        }
    });
    EXPECT_TRUE(runningInHandler);
    EXPECT_TRUE(clearRaised);
    EXPECT_EQ(encoder.TaskCount(), 3);
    ASSERT_GT(run.Progress.size(), 6u);
    int lastTask = 0;
    int64_t lastTime = -1;
    // Task indices never go back. Within a task, OutputTime never drops and stays within
    // TotalTime; lastTime is reset to -1 on a new task so its times may start again. Times are in
    // microseconds: 3000000 is 3 s.
    for (const auto& p : run.Progress) {
        ASSERT_GE(p.TaskIndex, lastTask);
        if (p.TaskIndex != lastTask)
            lastTime = -1;
        lastTask = p.TaskIndex;
        EXPECT_EQ(p.TotalTime, p.TaskIndex < 2 ? 3000000 : 2000000);
        EXPECT_GE(p.OutputTime, lastTime);
        EXPECT_LE(p.OutputTime, p.TotalTime);
        EXPECT_GE(p.FPS, 0);
        EXPECT_GT(p.OutputSize, 0);
        lastTime = p.OutputTime;
    }
    // The last events come from the 2 s tail: past 1.5 s of output and more than 20 frames.
    EXPECT_GT(run.Progress.back().OutputTime, 1500000);
    EXPECT_GT(run.Progress.back().FrameCount, 20);
}

// A whole-file task's total is the input's length as its time stamps tell,
// also where the container states none or an all-ones one.
TEST(EncoderRun, TotalTimeOfInputsWithoutATrueDuration)
{
    struct Case {
        const char* name;
        int64_t total;
    };
    // Each expected total is in microseconds, checked to within 100000, a tenth of a second.
    for (const Case& c : {Case{"noduration_vp8_opus_3s.webm", 3000000}, Case{"fragmented_allones_duration_1s.mp4", 1000000}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        media::TFFEncoder encoder;
        encoder.SetProgressInterval(0);
        ASSERT_EQ(addTask(encoder, fixture(c.name), "", dir.filePath("whole.mkv"), " -c copy"), "");
        const RunLog run = runToEnd(encoder);
        ASSERT_FALSE(run.Progress.empty());
        EXPECT_NEAR(double(run.Progress.front().TotalTime), double(c.total), 100000.0);
        ASSERT_EQ(run.Terminates.size(), 2u);
        EXPECT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();
    }
}

// Pause is asked for once more than 10 frames are written. Paused() is true at once, but Held()
// turns true only when the worker reaches its pause point, so a 5 ms timer polls for it. Once
// held, the worker is left for 100 ms, must still be held and must send no event before Resume.
// The full 200 frames at the end show nothing was lost across the pause.
TEST(EncoderRun, PauseHoldsTheWorkAndResumeFinishesIt)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    encoder.SetProgressInterval(0);  // a working encoder reports after every packet
    addTasks(encoder, dir, 1, kSlow);
    bool paused = false, held = false, resumed = false;
    int eventsWhileHeld = 0;
    int64_t framesAtPause = 0;
    QTimer watch;
    const RunLog run = runToEnd(encoder, [&](const media::TProgressInfo& p) {
        // Counts events between the worker being seen held and Resume; this must stay 0.
        if (held && !resumed)
            ++eventsWhileHeld;
        // Only the first event past frame 10 sets up the pause; later events return here.
        if (paused || p.FrameCount <= 10)
            return;
        paused = true;
        encoder.Pause();
        EXPECT_TRUE(encoder.Paused());
        framesAtPause = p.FrameCount;
        // Once the worker is held, it stays so (no event, no frame) until Resume.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!encoder.Held())
                return;
            watch.stop();
            held = true;
            QTimer::singleShot(100, [&] {
                EXPECT_TRUE(encoder.Held());
                resumed = true;
                encoder.Resume();
            });
        });
        watch.start(5);
    });
    ASSERT_TRUE(held) << "the worker never reached its pause point";
    EXPECT_EQ(eventsWhileHeld, 0);
    EXPECT_FALSE(encoder.Paused());
    EXPECT_FALSE(encoder.Held());
    ASSERT_EQ(run.Terminates.size(), 2u);
    EXPECT_TRUE(run.Terminates[0].Completed);
    EXPECT_GT(run.Progress.back().FrameCount, framesAtPause);
    EXPECT_EQ(countVideoFrames(dir.filePath("out0.mp4")), 200);
}

// Stop(false) returns while the run goes on. Each task then ends with a terminate event that is
// neither completed nor failed, in order, then -1. The stopped first task's file holds more than
// 10 frames and decodes.
TEST(EncoderRun, StopWithoutWaitEndsEveryTaskAndFinalizesThePartialFile)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    encoder.SetProgressInterval(0);
    addTasks(encoder, dir, 3, kSlow);
    bool stopped = false;
    const RunLog run = runToEnd(encoder, [&](const media::TProgressInfo& p) {
        if (!stopped && p.FrameCount > 20) {
            stopped = true;
            encoder.Stop(false);
            EXPECT_TRUE(encoder.Running());  // returns at once; the final event comes later
        }
    });
    EXPECT_EQ(indices(run), (std::vector<int>{0, 1, 2, -1}));
    for (const auto& t : run.Terminates) {
        EXPECT_FALSE(t.Completed);
        EXPECT_FALSE(t.Failed);
    }
    // What the stopped task wrote plays; the tasks that never started left no file.
    EXPECT_TRUE(decodesCleanly(dir.filePath("out0.mp4")));
    EXPECT_GT(countVideoFrames(dir.filePath("out0.mp4")), 10);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out1.mp4")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out2.mp4")));
}

// With no event loop running, queued events are not delivered, so after the first progress event
// the worker soon waits. Stop(true) must hand over the pending terminate events (0, 1, then -1)
// before it returns.
TEST(EncoderRun, StopWithWaitDeliversPendingEventsBeforeReturning)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    encoder.SetProgressInterval(0);
    addTasks(encoder, dir, 2, kSlow);
    std::vector<int> seen;
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, [&](const media::TTerminateInfo& t) {
        seen.push_back(t.TaskIndex);
    });
    // Let the worker get going: after the first progress event it soon blocks
    // on the next one, undelivered while nobody runs an event loop.
    QEventLoop loop;
    QObject::connect(&encoder, &media::TFFEncoder::OnProgress, &loop, &QEventLoop::quit);
    // Ends the wait after 60 s if no progress event ever comes, so the test cannot hang here.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    encoder.StartTask(1);
    loop.exec();
    // Cuts the loop off from the further progress events that Stop(true) will deliver later.
    QObject::disconnect(&encoder, nullptr, &loop, nullptr);
    ASSERT_TRUE(encoder.Running());
    // No terminate event has been delivered yet: task 0 is still in progress.
    ASSERT_TRUE(seen.empty());
    encoder.Stop(true);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, -1}));
    EXPECT_FALSE(encoder.Running());
    EXPECT_TRUE(decodesCleanly(dir.filePath("out0.mp4")));
}

// Stop(true) called from a progress handler, itself inside event delivery, still returns, with
// Running() false right after. The run ends with 0, 1, -1 without reaching the kit's timeout.
TEST(EncoderRun, StopWithWaitFromInsideAHandlerDoesNotDeadlock)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    encoder.SetProgressInterval(0);
    addTasks(encoder, dir, 2, kSlow);
    bool returned = false;
    const RunLog run = runToEnd(encoder, [&](const media::TProgressInfo& p) {
        if (!returned && p.FrameCount > 5) {
            encoder.Stop(true);
            returned = true;
            EXPECT_FALSE(encoder.Running());
        }
    });
    EXPECT_TRUE(returned);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(indices(run), (std::vector<int>{0, 1, -1}));
}

// StartTask throws EncoderError both with no task and with a task that has no output set, and
// leaves a message in LastErrorMessage.
TEST(EncoderRun, StartTaskRefusesWhatCannotRun)
{
    media::TFFEncoder encoder;
    EXPECT_THROW(encoder.StartTask(1), media::EncoderError);  // no task
    media::TInputOptions in;
    ASSERT_EQ(encoder.AddTask(fixture(kLong), in), 0);
    EXPECT_THROW(encoder.StartTask(1), media::EncoderError);  // no output
    EXPECT_FALSE(encoder.LastErrorMessage().isEmpty());
}

// Every failed AddTask leaves the task list unchanged (TaskCount 0 after five refusals). It puts a
// text in LastErrorMessage naming the file or the bad value, with the reason.
TEST(EncoderFailures, UnreadableInputsFailAddTaskWithAClearText)
{
    media::TFFEncoder encoder;
    media::TInputOptions in;
    EXPECT_LT(encoder.AddTask(fixture("not_media.mp4"), in), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("not_media.mp4"));
    EXPECT_TRUE(encoder.LastErrorMessage().contains("Invalid data")) << encoder.LastErrorMessage().toStdString();
    EXPECT_LT(encoder.AddTask(QStringLiteral("/nonexistent/clip.mp4"), in), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("No such file")) << encoder.LastErrorMessage().toStdString();
    in.Options = " -ss ten";
    EXPECT_LT(encoder.AddTask(fixture(kLong), in), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("ten"));
    in.Options = " -f nosuchformat";
    EXPECT_LT(encoder.AddTask(fixture(kLong), in), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("unknown input format \"nosuchformat\""))
        << encoder.LastErrorMessage().toStdString();
    // A demuxer forced by name that does not fit the file.
    in.Options = " -f wav";
    EXPECT_LT(encoder.AddTask(fixture(kLong), in), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains(kLong)) << encoder.LastErrorMessage().toStdString();
    EXPECT_EQ(encoder.TaskCount(), 0);
    // The same demuxer forced by one of its names opens it.
    in.Options = " -f mp4";
    // mp4 is one of the names the mov demuxer answers to (see the format_name list in the matrix
    // test), so forcing it opens the file.
    EXPECT_EQ(encoder.AddTask(fixture(kLong), in), 0) << encoder.LastErrorMessage().toStdString();
}

// SetOutput returns a negative value and a reason in several cases. These are: the file already
// exists (its content is left as it was), the folder is missing or not writable, the name has no
// extension, or the option string holds an unknown option such as -q.
TEST(EncoderFailures, SetOutputNeverOverwritesAndNeedsAWritableFolder)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    media::TInputOptions in;
    ASSERT_EQ(encoder.AddTask(fixture(kLong), in), 0);
    media::TOutputOptions out;
    out.Options = " -c copy -t 1";

    const QString existing = dir.filePath("existing.mp4");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    EXPECT_LT(encoder.SetOutput(0, existing, out), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("already exists"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));

    EXPECT_LT(encoder.SetOutput(0, dir.filePath("missing/out.mp4"), out), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("does not exist"));

    // A process with effective user id 0 is not stopped by folder permissions, so the check is
    // skipped then.
    if (geteuid() != 0) {  // root writes anywhere
        const QString locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkdir(locked));
        // The owner may read and enter the folder but not write in it.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_LT(encoder.SetOutput(0, locked + "/out.mp4", out), 0);
        // "ermission" matches both "Permission" and "permission".
        EXPECT_TRUE(encoder.LastErrorMessage().contains("ermission")) << encoder.LastErrorMessage().toStdString();
    }
    EXPECT_LT(encoder.SetOutput(0, dir.filePath("noextension"), out), 0);
    // The second member carries the option string; -q is refused and named.
    EXPECT_LT(encoder.SetOutput(0, dir.filePath("bad.mp4"), media::TOutputOptions{{}, " -c copy -q 3", {}, false}), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("-q"));

    // Created at once, so the name is taken before the task runs.
    ASSERT_EQ(encoder.SetOutput(0, dir.filePath("fresh.mp4"), out), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("fresh.mp4")));
    // The stored output options keep the path as given.
    EXPECT_EQ(encoder.GetOutputOptions(0, 0).FileName, dir.filePath("fresh.mp4"));
}

// Task 0 writes mpeg4 at 3000k for 6 s, about 2.25 MB of video, far past the 300 KiB limit, so it
// must fail. The 1 s copy of a 64x48 clip stays under the limit and must complete.
TEST(EncoderFailures, DiskFullFailsThatTaskAndTheNextStillRuns)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    addTasks(encoder, dir, 1, " -c:v mpeg4 -b:v 3000k -c:a libmp3lame -t 6");
    ASSERT_EQ(addTask(encoder, fixture("enc_count_64x48_25fps_4s_beep2s.mp4"), "", dir.filePath("small.mkv"),
                      " -c copy -t 1"), "");
    // A file size limit stands in for a full disk: writes past it fail with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above because, by default, a write past the file size limit kills the
    // process rather than failing with EFBIG.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 300 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const RunLog run = runToEnd(encoder);
    // The old limit is put back before any assertion, so a failed check cannot leave later tests
    // under it.
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_EQ(indices(run), (std::vector<int>{0, 1, -1}));
    EXPECT_TRUE(run.Terminates[0].Failed);
    EXPECT_FALSE(run.Terminates[0].Completed);
    EXPECT_TRUE(run.Terminates[0].ErrorMessage.contains("out0.mp4"));
    EXPECT_TRUE(run.Terminates[0].ErrorMessage.contains("too large")) << run.Terminates[0].ErrorMessage.toStdString();
    // The failed task's message also becomes LastErrorMessage.
    EXPECT_EQ(encoder.LastErrorMessage(), run.Terminates[0].ErrorMessage);
    EXPECT_TRUE(run.Terminates[1].Completed);
    EXPECT_TRUE(decodesCleanly(dir.filePath("small.mkv")));
}

TEST(EncoderFailures, DamagedInputStillGivesAPlayableFile)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    const QString out = dir.filePath("from_damaged.mp4");
    // The whole file is re-encoded, with no -t, so the damaged middle has to be read through.
    ASSERT_EQ(addTask(encoder, fixture("enc_damaged_middle.mkv"), "", out, " -c:v libx264 -c:a libmp3lame"), "");
    const RunLog run = runToEnd(encoder);
    ASSERT_EQ(run.Terminates.size(), 2u);
    // Either it got through the damage or it says why it did not; the file plays.
    EXPECT_TRUE(run.Terminates[0].Completed || !run.Terminates[0].ErrorMessage.isEmpty());
    EXPECT_GT(countVideoFrames(out), 0);
    QString log;
    EXPECT_TRUE(decodesCleanly(out, &log)) << log.toStdString();
}

// -ss 10 seeks past the end of a 4 s input, so both the re-encode and the copy task find nothing
// to write. Both fail with "no picture or sound" and leave no file, and the run still reaches the
// -1 event.
TEST(EncoderFailures, ClipPastTheEndFailsAndLeavesNoFile)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    ASSERT_EQ(addTask(encoder, fixture("enc_count_64x48_25fps_4s_beep2s.mp4"), " -ss 10", dir.filePath("re.mp4"),
                      " -c:v libx264 -c:a libmp3lame -t 1"), "");
    ASSERT_EQ(addTask(encoder, fixture("enc_count_64x48_25fps_4s_beep2s.mp4"), " -ss 10", dir.filePath("cp.mp4"),
                      " -c copy -t 1"), "");
    const RunLog run = runToEnd(encoder);
    ASSERT_EQ(indices(run), (std::vector<int>{0, 1, -1}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(run.Terminates[i].Failed);
        EXPECT_TRUE(run.Terminates[i].ErrorMessage.contains("no picture or sound"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("re.mp4")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cp.mp4")));
}

} // namespace
