/*
 * Runs a list of encoder tasks on one worker thread and delivers their events on the owner's
 * thread. Each task runs the smart-cut, remux or transcode pipeline, and a Control object gives
 * that pipeline its stop and pause checks and throttled progress. The worker posts progress and
 * terminate events into a queue guarded by mutex_. Dispatch, queued onto the owner, emits them in
 * serial order. While a posting worker waits for delivery, it blocks until Dispatch has emitted
 * that event or noWait_ is set.
 */
#include "media/TaskRunner.h"

#include "media/EncoderLog.h"
#include "media/RemuxPipeline.h"
#include "media/SmartCutPipeline.h"
#include "media/TFFEncoder.h"
#include "media/TranscodePipeline.h"

#include <QFile>
#include <QMetaObject>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace media {


// The pipeline's view of the runner for one task: stop and pause checks and
// throttled progress events.
class EncoderEngine::Control final : public TaskControl {
public:
    // task and output are held by reference and must outlive this object; clock_ starts here, so
    // elapsed time counts from the pipeline's start.
    Control(EncoderEngine& engine, int index, const EncoderTask& task, const OutputFile& output)
        : engine_(engine), index_(index), task_(task), output_(output)
    {
        clock_.start();
    }

    bool StopRequested() const override { return engine_.stop_; }

    // Blocks the pipeline thread until Resume or a stop clears the predicate. The time spent
    // waiting is added to pausedMs_, so FPS is computed over active time only.
    void WaitWhilePaused() override
    {
        if (!engine_.paused_ || engine_.stop_)
            return;
        QElapsedTimer pausedFor;
        pausedFor.start();
        {
            std::unique_lock lock(engine_.mutex_);
            engine_.held_ = true;
            engine_.cv_.wait(lock, [&] { return !engine_.paused_ || engine_.stop_; });
            engine_.held_ = false;
        }
        pausedMs_ += pausedFor.elapsed();
    }

    // FPS example: 250 frames at now = 12000 ms with 2000 ms paused gives 10 s active, so 25.
    // BitRate example: 1,000,000 bytes over 8,000,000 µs of output gives 1,000,000 bit/s. The
    // worker then waits until this event is delivered.
    void Report(const ProgressSample& sample) override
    {
        const qint64 now = clock_.elapsed();
        // The first sample of a task is reported at once, so even a short
        // task shows where it stands; later ones are throttled.
        if (lastEvent_ >= 0 && now - lastEvent_ < engine_.progressInterval_)
            return;
        lastEvent_ = now;
        TProgressInfo info;
        info.TaskIndex = index_;
        info.TotalTime = task_.TotalTime;
        info.OutputTime = task_.TotalTime > 0 ? std::min(sample.OutputTime, task_.TotalTime) : sample.OutputTime;
        info.FrameCount = sample.FrameCount;
        info.Quality = sample.Quality;
        info.OutputSize = output_.BytesWritten();
        const double activeSeconds = std::max<qint64>(1, now - pausedMs_) / 1000.0;
        info.FPS = static_cast<int>(std::lround(sample.FrameCount / activeSeconds));
        if (sample.OutputTime > 0)
            info.BitRate = info.OutputSize * 8 * AV_TIME_BASE / sample.OutputTime;
        engine_.post(info, true);
    }

private:
    EncoderEngine& engine_;
    int index_;
    const EncoderTask& task_;
    const OutputFile& output_;
    QElapsedTimer clock_;
    qint64 lastEvent_ = -1;
    qint64 pausedMs_ = 0;
};

EncoderEngine::EncoderEngine(TFFEncoder& owner) : owner_(owner) {}

EncoderEngine::~EncoderEngine() { Shutdown(); }

// Returns 1 once Stop or Shutdown has set stop_, else 0; opaque must point at this engine.
int EncoderEngine::InterruptCallback(void* opaque)
{
    return static_cast<EncoderEngine*>(opaque)->stop_ ? 1 : 0;
}

void EncoderEngine::joinWorker()
{
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
}

// tasks_.size() is captured when the thread is created, so tasks added afterwards are not run by
// this worker.
void EncoderEngine::Start(QThread::Priority priority)
{
    joinWorker();  // a previous run's worker has posted its last event and is ending
    stop_ = false;
    paused_ = false;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        noWait_ = false;
        workerDone_ = false;
    }
    running_ = true;
    const int count = static_cast<int>(tasks_.size());
    worker_.reset(QThread::create([this, count] { workerMain(count); }));
    worker_->setObjectName(QStringLiteral("EncoderWorker"));
    worker_->start(priority);
}

// Only sets a flag; the pipeline stops at its next WaitWhilePaused call.
void EncoderEngine::Pause()
{
    if (running_)
        paused_ = true;
}

// Cleared under the mutex, so a waiter checking its predicate cannot miss the change before the
// notify.
void EncoderEngine::Resume()
{
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    cv_.notify_all();
}

// With wait false this only raises the flags. With wait true, noWait_ releases the worker's
// blocking posts, and the loop delivers events at least every 10 ms until the worker is done and
// the queue is empty.
void EncoderEngine::Stop(bool wait)
{
    if (!running_ && !worker_)
        return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        paused_ = false;
        if (wait)
            noWait_ = true;
    }
    cv_.notify_all();
    if (!wait)
        return;
    // Deliver what the worker posts until it has ended; it does not wait for
    // us now, so this cannot deadlock even when called from a handler.
    for (;;) {
        Dispatch();
        bool done;
        {
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(10),
                         [&] { return workerDone_ || !queue_.empty(); });
            done = workerDone_ && queue_.empty();
        }
        if (done)
            break;
    }
    Dispatch();
    joinWorker();
}

// Unlike Stop(true), events still queued are discarded without being emitted.
void EncoderEngine::Shutdown()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        paused_ = false;
        noWait_ = true;
    }
    cv_.notify_all();
    joinWorker();
    std::lock_guard lock(mutex_);
    queue_.clear();
    running_ = false;
}

// Only one queued Dispatch is pending at a time; Dispatch clears dispatchScheduled_ when it finds
// the queue empty, so the next post schedules another.
void EncoderEngine::post(Event event, bool waitForDelivery)
{
    std::unique_lock lock(mutex_);
    const uint64_t serial = nextSerial_++;
    queue_.push_back(Queued{serial, std::move(event)});
    if (!dispatchScheduled_) {
        dispatchScheduled_ = true;
        QMetaObject::invokeMethod(&owner_, [this] { Dispatch(); }, Qt::QueuedConnection);
    }
    cv_.notify_all();  // wakes Stop(true) waiting on the GUI thread
    if (waitForDelivery)
        cv_.wait(lock, [&] { return delivered_ >= serial || noWait_; });
}

// Each event is emitted outside the lock, so a handler may call Stop or Start. delivered_ is
// raised only after the emit, so a waiting worker resumes after the handler returns.
void EncoderEngine::Dispatch()
{
    for (;;) {
        Queued item;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                dispatchScheduled_ = false;
                return;
            }
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        if (auto* progress = std::get_if<TProgressInfo>(&item.Payload)) {
            emit owner_.OnProgress(*progress);
        } else {
            const auto& info = std::get<TTerminateInfo>(item.Payload);
            if (info.TaskIndex < 0) {
                // The list is free again before the last handler runs (it may clear it).
                running_ = false;
                paused_ = false;
            }
            emit owner_.OnTerminate(info);
        }
        {
            std::lock_guard lock(mutex_);
            delivered_ = std::max(delivered_, item.Serial);
        }
        cv_.notify_all();
    }
}

// Once stopped, the remaining tasks are not run but each still gets a terminate event with
// Completed false. The final event, TaskIndex -1, is posted without waiting, and workerDone_ then
// lets Stop(true) finish.
void EncoderEngine::workerMain(int count)
{
    for (int i = 0; i < count; ++i) {
        TTerminateInfo info;
        if (stop_) {
            info.TaskIndex = i;
            EncoderTask& task = *tasks_[i];
            if (task.Source)
                task.Source->Close();
            task.File.RemoveIfEmpty();  // nothing was written for it
        } else {
            info = runTask(i);
        }
        post(info, true);
    }
    TTerminateInfo last;
    last.TaskIndex = -1;
    last.Completed = !stop_;
    post(last, false);
    std::lock_guard lock(mutex_);
    workerDone_ = true;
    cv_.notify_all();
}

TTerminateInfo EncoderEngine::runTask(int index)
{
    EncoderTask& task = *tasks_[index];
    TTerminateInfo info;
    info.TaskIndex = index;
    std::string error;
    bool wrote = false;
    {
        FFmpegErrorCapture log;
        OutputFile output;
        error = output.Open(task.File, task.Format);
        if (error.empty()) {
            Control control(*this, index, task, output);
            // SmartCut takes precedence over CopyAll; otherwise the task is transcoded.
            error = task.OutputParsed.SmartCut ? RunSmartCut(task, output, control)
                : task.OutputParsed.CopyAll    ? RunRemux(task, output, control)
                                               : RunTranscode(task, output, control);
            // Whatever happened, what was written is finished so it plays.
            const std::string finish = output.Finish();
            // A pipeline error is kept ahead of any error from Finish.
            if (error.empty())
                error = finish;
            if (error.empty() && !stop_ && output.PacketsWritten() == 0)
                error = "the clip holds no picture or sound (does it start after the end of the input?)";
        }
        wrote = output.HeaderWritten() && output.PacketsWritten() > 0;
        if (!error.empty())
            error = log.Explain(error);
    }
    task.Source->Close();
    if (wrote) {
        task.File.Close();
    } else {
        // Only a header: nothing worth keeping.
        task.File.Close();
        QFile::remove(task.File.FileName());
    }

    for (const std::string& note : task.Notes)
        info.Notes << QString::fromStdString(note);
    // stop_ is read once, so Failed and Completed agree; a stopped task is never marked failed.
    const bool stopped = stop_;
    if (!error.empty() && !stopped) {
        info.Failed = true;
        info.ErrorMessage = QStringLiteral("%1 -> %2: %3")
                                .arg(task.Input.FileName, task.Output.FileName, QString::fromStdString(error));
    }
    info.Completed = error.empty() && !stopped;
    return info;
}

} // namespace media
