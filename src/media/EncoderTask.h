// One encoder task as the engine keeps it, and what a running pipeline may
// ask of the task runner. Owned by the encoder's task list; while a task runs
// only the worker thread touches it.
#pragma once

#include "media/EncoderOptions.h"
#include "media/InputSource.h"
#include "media/OutputFile.h"
#include "media/RemuxPlan.h"
#include "media/TFFEncoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct EncoderTask {
    TInputOptions Input;
    InputSettings InputParsed;
    InputSourcePtr Source;

    bool HasOutput = false;
    TOutputOptions Output;
    OutputSettings OutputParsed;
    const AVOutputFormat* Format = nullptr;
    CreatedFile File;
    RemuxPlan Copy;                   // for "-c copy": the container and each stream's way

    // The last CopyFileName answer that changed the name, and why: a caller
    // that then asks for that name gets the reasons in Notes.
    QString CopyNameOffered;
    std::vector<std::string> CopyNameNotes;

    // What the task does differently from what was asked (another container,
    // a stream re-encoded, a frame size rounded), for the log and the caller.
    std::vector<std::string> Notes;

    // Microseconds the output should last; <= 0 when unknown.
    int64_t TotalTime = 0;
};

// What a pipeline reports while it writes.
struct ProgressSample {
    int64_t OutputTime = 0;   // microseconds written so far
    int64_t FrameCount = 0;   // video frames written
    double Quality = 0;       // last video quantiser, 0 when unknown
};

// The runner's side, called by the pipeline on the worker thread.
class TaskControl {
public:
    virtual ~TaskControl() = default;
    // True once Stop was called; the pipeline then ends as soon as it can.
    virtual bool StopRequested() const = 0;
    // Blocks while the encoder is paused; returns at once when stopping.
    virtual void WaitWhilePaused() = 0;
    // Called after every written unit; the runner throttles the events.
    virtual void Report(const ProgressSample& sample) = 0;
};

} // namespace media
