// The encoder as the cut and join jobs drive it: tasks described by option
// texts, progress and termination as plain records. Nothing here names the
// media engine, so the jobs and their tests never reach FFmpeg;
// EncoderAdapter.h binds it to media::TFFEncoder.
#pragma once

#include <QString>
#include <cstdint>

namespace job {

// One progress report of the running task.
struct ProgressReport {
    int TaskIndex = 0;
    int FPS = 0;
    std::int64_t OutputTime = 0; // microseconds written so far
    std::int64_t TotalTime = 0; // expected output length; <= 0 when unknown
};

// A task has ended; TaskIndex -1 after the last one.
struct TerminateReport {
    int TaskIndex = -1;
    bool Completed = false;
    bool Failed = false;
    QString ErrorMessage;
};

// Seek flags of the probe decoder (FFmpeg's values).
inline constexpr int SeekBackward = 1;
inline constexpr int SeekByte = 2;
inline constexpr int SeekAny = 4;

// The encoder's own probe decoder, used to find the keyframe before a clip.
class IKeyframeProbe {
public:
    virtual ~IKeyframeProbe() = default;
    virtual bool OpenFile(const QString& fileName) = 0;
    virtual bool Seek(int flags, std::int64_t position) = 0;
    virtual bool DecodeNext() = 0;
    virtual std::int64_t FrameTime() const = 0;
    virtual void CloseFile() = 0;
};

// Where the encoder's reports go; both arrive on the user-interface thread.
class IEncoderEvents {
public:
    virtual ~IEncoderEvents() = default;
    virtual void FFEncoderDoProgress(const ProgressReport& info) = 0;
    virtual void FFEncoderDoTerminate(const TerminateReport& info) = 0;
};

class IJobEncoder {
public:
    virtual ~IJobEncoder() = default;
    // Index of the new task, below 0 on failure (reason in LastErrorMessage).
    virtual int AddTask(const QString& inputFile, const QString& inputOptions) = 0;
    // The name a stream copy of the task's input into outputFile is written
    // under: outputFile, or the same with ".mkv" when no container of the
    // input's kind can take its streams. Setting that output keeps the reason.
    virtual QString CopyFileName(int taskIndex, const QString& outputFile)
    {
        Q_UNUSED(taskIndex);
        return outputFile;
    }
    // Creates the output file; below 0 on failure.
    virtual int SetOutput(int taskIndex, const QString& outputFile, const QString& outputOptions) = 0;
    virtual void RemoveTask(int taskIndex) = 0;
    // Drops every task; while the final report is still being delivered,
    // as soon as it has returned.
    virtual void ClearTasks() = 0;
    virtual int TaskCount() const = 0;
    virtual QString OutputFileName(int taskIndex) const = 0;
    // Starts the tasks one after another at normal priority; false (reason
    // in LastErrorMessage) when they could not start.
    virtual bool StartTask() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool Paused() const = 0;
    virtual void Stop(bool wait) = 0;
    virtual QString LastErrorMessage() const = 0;
    virtual IKeyframeProbe& Decoder() = 0;
    // One receiver at a time; attaching replaces the previous one.
    virtual void AttachEvents(IEncoderEvents& events) = 0;
    // No more reports reach the receiver.
    virtual void DetachEvents() = 0;
};

} // namespace job
