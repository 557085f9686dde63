// The encoder component: a list of tasks, each one input and one output file
// described by ffmpeg command-line option strings, run one after another on a
// worker thread. Used by the cut and join jobs and by snipwell-cli.
//
//   media::TFFEncoder enc;
//   connect(&enc, &media::TFFEncoder::OnProgress, ...);
//   connect(&enc, &media::TFFEncoder::OnTerminate, ...);
//   int i = enc.AddTask("in.mp4", {.Options = " -ss 20"});          // opens the input
//   enc.SetOutput(i, "out.mp4", {.Options = " -c copy -t 30"});     // creates out.mp4
//   enc.StartTask(1);                                               // returns at once
//
// Results below 0 mean failure, with the reason in LastErrorMessage().
// Events are Qt signals delivered on the thread the encoder lives in (the GUI
// thread); the worker waits while a handler runs. OnTerminate comes once per
// task (completed, failed or stopped, also when stopped before it started) and
// then once with TaskIndex -1. Stop(true) keeps delivering pending events while
// it waits for the worker, so a handler never deadlocks against it.
//
// Operations are virtual so that a job's tests can drive a scripted double.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace media {

class TFFDecoder;

// Raised by StartTask, and by ClearTasks/RemoveTask while tasks run.
class EncoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TInputOptions {
    QString FileName;    // filled by AddTask with its file name argument
    QString Options;     // e.g. " -ss 20" or "-f ffjoin"
    QString ExtOptions;  // a second option text, appended to Options
};

struct TOutputOptions {
    QString FileName;    // filled by SetOutput with its file name argument
    QString Options;     // e.g. " -c copy -t 30"
    QString ExtOptions;  // a second option text, appended to Options
    bool Preview = false;  // kept for callers that set it; the encoder shows no preview
};

struct TProgressInfo {
    int TaskIndex = -1;
    int FPS = 0;                  // frames encoded (or copied) per second, rounded
    int64_t OutputTime = 0;       // microseconds of output written so far
    int64_t TotalTime = 0;        // microseconds the output should last; <= 0 when unknown
    int64_t FrameCount = 0;       // video frames written so far
    double Quality = 0;           // video encoder's last quantiser, 0 when not known
    int64_t BitRate = 0;          // average output bit rate so far, bits per second
    int64_t OutputSize = 0;       // bytes written so far
};

struct TTerminateInfo {
    int TaskIndex = -1;           // -1 in the final report after all tasks
    bool Completed = false;       // the task ran to its end
    bool Failed = false;          // the task ended with an error
    QString ErrorMessage;         // why it failed; empty otherwise
    QStringList Notes;            // what was done differently from what was asked
                                  // (another container, a stream re-encoded,
                                  // a frame size rounded to one the encoder takes)
};

class EncoderEngine;  // the worker side (TaskRunner.h)

class TFFEncoder : public QObject {
    Q_OBJECT
public:
    explicit TFFEncoder(QObject* parent = nullptr);
    // Stops the worker (waiting, without delivering events) and drops the tasks.
    ~TFFEncoder() override;

    // The FFmpeg libraries are linked and answer with the expected major
    // versions, and every encoder the catalogue names exists.
    virtual bool LibrariesLoaded() const;
    // Checks the libraries (the executable's RUNPATH already prefers folder);
    // false with LastErrorMessage() set when they do not fit.
    virtual bool LoadLibraries(const QString& folder);

    // Opens the input at once (for "-f ffjoin" this runs the joiner's read
    // header on this thread). Returns the new task's index, or < 0 (also
    // while tasks run).
    virtual int AddTask(const QString& fileName, const TInputOptions& options);
    // Parses the output options and creates the output file exclusively (an
    // existing file, a missing or unwritable folder make it fail). 0 or < 0.
    // A stream copy is written in the container of the input's kind, under
    // CopyFileName(taskIndex, fileName); GetOutputOptions tells the name.
    virtual int SetOutput(int taskIndex, const QString& fileName, const TOutputOptions& options);
    // The name SetOutput would write a stream copy ("-c copy") of the task's
    // input under: fileName, or the same with ".mkv" when no container of
    // the input's kind can take its streams. fileName itself for a bad index.
    // A later SetOutput to the offered name keeps the reason in its Notes.
    virtual QString CopyFileName(int taskIndex, const QString& fileName);
    // Drops a task; a file its SetOutput created stays. Raises EncoderError while running.
    virtual void RemoveTask(int taskIndex);
    // Drops every task and clears LastErrorMessage(); raises EncoderError while running.
    virtual void ClearTasks();
    virtual int TaskCount() const;
    // The task's input or output record; an empty record for a bad index.
    virtual TInputOptions GetInputOptions(int taskIndex) const;
    virtual TOutputOptions GetOutputOptions(int taskIndex, int outputIndex = 0) const;

    // Runs the tasks in list order on the worker thread; returns at once.
    // Only one task runs at a time whatever the count. Raises EncoderError
    // (message also in LastErrorMessage()) when already running, when there
    // is no task, or when a task has no output.
    virtual void StartTask(int tasksAtATime = 1);
    virtual void Pause();
    virtual void Resume();
    virtual bool Paused() const;
    // True while the worker waits at its pause point: from then until Resume
    // nothing is read, written or reported.
    bool Held() const;
    // True from StartTask until the final OnTerminate has been delivered.
    virtual bool Running() const;
    // Interrupts the running task and ends the others without running them.
    // wait = true returns after the worker has ended, delivering its events.
    virtual void Stop(bool wait);

    virtual QString LastErrorMessage() const;

    // Priority of the worker thread for the next StartTask.
    virtual QThread::Priority ThreadPriority() const;
    virtual void SetThreadPriority(QThread::Priority priority);

    // Shortest time between two OnProgress events, 500 ms unless changed.
    int ProgressInterval() const;
    void SetProgressInterval(int milliseconds);

    // The probe decoder the cut job uses for its keyframe lookup.
    virtual TFFDecoder& Decoder();

signals:
    void OnProgress(const media::TProgressInfo& info);
    void OnTerminate(const media::TTerminateInfo& info);

private:
    int fail(const QString& message);

    std::unique_ptr<EncoderEngine> engine_;
    QString lastError_;
    QThread::Priority priority_ = QThread::NormalPriority;
    std::shared_ptr<TFFDecoder> decoder_;  // made on first use
};

} // namespace media

Q_DECLARE_METATYPE(media::TProgressInfo)
Q_DECLARE_METATYPE(media::TTerminateInfo)
