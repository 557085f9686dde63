// The encoder's worker side: runs the task list on one worker thread and
// hands its events to the thread the TFFEncoder lives in.
//
// Ownership: the task list belongs to the GUI thread; between StartTask and
// the final event the list is frozen (edits are refused) and the worker reads
// the tasks. Fields marked (mutex) are shared and guarded by mutex_.
//
// Event hand-over: the worker queues an event, schedules Dispatch() on the GUI
// thread and waits until the event has been delivered, unless the GUI thread
// is itself waiting in Stop(true) (noWait_), in which case Stop delivers the
// queue while it waits. The final event never waits, so the worker can always
// end once it has posted it.
#pragma once

#include "media/EncoderTask.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace media {

class TFFEncoder;

class EncoderEngine {
public:
    explicit EncoderEngine(TFFEncoder& owner);
    ~EncoderEngine();

    std::vector<std::unique_ptr<EncoderTask>>& Tasks() { return tasks_; }

    // GUI thread.
    void Start(QThread::Priority priority);
    void Pause();
    void Resume();
    bool Paused() const { return paused_; }
    bool Held() const { return held_; }
    bool Running() const { return running_; }
    void Stop(bool wait);
    // Stops without delivering anything (the owner is going away).
    void Shutdown();
    int ProgressInterval() const { return progressInterval_; }
    void SetProgressInterval(int ms) { progressInterval_ = std::max(0, ms); }

    // Delivers queued events; runs on the GUI thread.
    void Dispatch();

    // For the input sources' blocking I/O.
    static int InterruptCallback(void* opaque);
    AVIOInterruptCB Interrupt() { return AVIOInterruptCB{&EncoderEngine::InterruptCallback, this}; }

private:
    using Event = std::variant<TProgressInfo, TTerminateInfo>;
    struct Queued {
        uint64_t Serial = 0;
        Event Payload;
    };
    class Control;

    void workerMain(int count);
    TTerminateInfo runTask(int index);
    void post(Event event, bool waitForDelivery);
    void joinWorker();

    TFFEncoder& owner_;
    std::vector<std::unique_ptr<EncoderTask>> tasks_;
    std::unique_ptr<QThread> worker_;
    bool running_ = false;                 // GUI thread only
    int progressInterval_ = 500;

    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> held_{false};        // the worker waits in WaitWhilePaused
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Queued> queue_;             // (mutex)
    uint64_t nextSerial_ = 1;              // (mutex)
    uint64_t delivered_ = 0;               // (mutex) highest serial delivered
    bool dispatchScheduled_ = false;       // (mutex)
    bool noWait_ = false;                  // (mutex) the worker must not wait for delivery
    bool workerDone_ = false;              // (mutex)
};

} // namespace media
