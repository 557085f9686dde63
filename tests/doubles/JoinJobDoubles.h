// Stand-ins for the join job's encoder, joiner, options dialog, panel and host.
#pragma once

#include "core/IProgressPanel.h"
#include "join/JoinJob.h"
#include "job/JobEncoder.h"

#include <QSet>
#include <QStringList>

namespace joinui_test {

// An encoder whose results are scripted; it records every call and runs
// nothing. Progress and Terminate deliver reports as the real encoder does.
class ScriptedEncoder : public job::IJobEncoder {
public:
    int AddTask(const QString& fileName, const QString& options) override
    {
        // The call is logged before any refusal, so refused calls still show in the log. A refusal
        // while running is checked first, and a negative addTaskResult is then returned unchanged.
        log << "AddTask " + fileName + " [" + options + "]";
        if (addTaskRefusedWhileRunning) {
            error = "tasks are running";
            return -1;
        }
        if (addTaskResult < 0) {
            error = "cannot open the input";
            return addTaskResult;
        }
        // Each task gets an empty output slot, so TaskCount counts tasks and SetOutput fills the
        // slot later.
        outputs << QString();
        return outputs.size() - 1;
    }
    int SetOutput(int task, const QString& fileName, const QString& options) override
    {
        log << "SetOutput " + QString::number(task) + " " + fileName + " [" + options + "]";
        // A negative scripted result is returned as it is and leaves the task's output slot empty.
        if (setOutputResult < 0) {
            error = "the output file exists";
            return setOutputResult;
        }
        // The task must be an index that AddTask returned.
        outputs[task] = fileName;
        return 0;
    }
    void RemoveTask(int task) override
    {
        log << "RemoveTask " + QString::number(task);
        // Later outputs move down by one, so their task indices change.
        outputs.removeAt(task);
    }
    void ClearTasks() override
    {
        log << "ClearTasks";
        outputs.clear();
        // Clearing also forgets the last error message.
        error.clear();
    }
    int TaskCount() const override { return outputs.size(); }
    QString OutputFileName(int task) const override
    {
        return task >= 0 && task < outputs.size() ? outputs[task] : QString();
    }
    bool StartTask() override
    {
        log << "StartTask";
        if (startFails) {
            error = "could not start";
            return false;
        }
        // Nothing in this class resets running once a start has succeeded.
        running = true;
        return true;
    }
    void Pause() override { paused = true; log << "Pause"; }
    void Resume() override { paused = false; log << "Resume"; }
    bool Paused() const override { return paused; }
    // The wait flag shows in the log as "Stop wait" or "Stop nowait".
    void Stop(bool wait) override { log << (wait ? "Stop wait" : "Stop nowait"); }
    QString LastErrorMessage() const override { return error; }
    job::IKeyframeProbe& Decoder() override { return probe; }
    void AttachEvents(job::IEncoderEvents& e) override { events = &e; }
    void DetachEvents() override { events = nullptr; }

    void Progress(const job::ProgressReport& r)
    {
        if (events)
            events->FFEncoderDoProgress(r);
    }
    void Terminate(const job::TerminateReport& r)
    {
        if (events)
            events->FFEncoderDoTerminate(r);
    }

    // The join job never looks for keyframes.
    struct NoProbe : job::IKeyframeProbe {
        // Every probe call fails and FrameTime is 0.
        bool OpenFile(const QString&) override { return false; }
        bool Seek(int, std::int64_t) override { return false; }
        bool DecodeNext() override { return false; }
        std::int64_t FrameTime() const override { return 0; }
        void CloseFile() override {}
    } probe;
    job::IEncoderEvents* events = nullptr;
    QStringList log;
    QStringList outputs;
    QString error;
    int addTaskResult = 0;
    int setOutputResult = 0;
    bool addTaskRefusedWhileRunning = false;
    bool startFails = false;
    bool paused = false;
    bool running = false;
};

class FakeJoiner : public join::IJoinerControl {
public:
    void Reset() override { log << "Reset"; }
    int AddFile(const QString& fileName) override
    {
        log << "AddFile " + fileName;
        // Unreadable files get -1 without using up a number. For example, adding a, bad and b with
        // bad unreadable gives 0, -1 and 1.
        return unreadable.contains(fileName) ? -1 : added++;
    }
    bool SetOutputFrame(int w, int h, const QString& color, QString&) override
    {
        // The frame request is logged as, for example, "Frame 640x480 black"; it always succeeds
        // and leaves the error text untouched.
        log << QString("Frame %1x%2 %3").arg(w).arg(h).arg(color);
        return true;
    }
    // A fixed identity string, so tests can look for it in the output.
    QString Identity() const override { return "4711"; }

    QStringList log;
    QSet<QString> unreadable;
    int added = 0;
};

class ScriptedQuery : public join::IJoinOptionsQuery {
public:
    bool ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, join::JoinOutput& out) override
    {
        ++shown;
        // The call is counted and its arguments kept even when it is declined. For example, 640,
        // 480, 25, "/out" and "x" give "640x480@25 /out x".
        args = QString("%1x%2@%3 %4 %5").arg(w).arg(h).arg(r).arg(folder, name);
        if (!confirm)
            return false;
        out = result;
        folder = result.Folder;
        name = result.Name;
        return true;
    }
    bool confirm = true;
    join::JoinOutput result;
    int shown = 0;
    QString args;
};

class RecordingPanel : public ui::IProgressPanel {
public:
    void BeginWork(const QString& pause, const QString& cancel) override
    {
        // Starting work shows the panel, puts both tags and percent back to 0 and counts each
        // start.
        visible = true;
        pauseTag = cancelTag = 0;
        pauseCaption = pause;
        cancelCaption = cancel;
        percent = 0;
        ++begun;
    }
    void ShowProgress(int totalPercent, const QString& c, const QString& output, const QString& s) override
    {
        percent = totalPercent;
        counter = c;
        outputName = output;
        speed = s;
    }
    void SetPauseCaption(const QString& caption) override { pauseCaption = caption; }
    void ShowCompletion(const QString& text, const QString& open, const QString& ok) override
    {
        // Completion sets 100 percent and reuses the pause and cancel captions for the open and OK
        // choices. Tag 1 marks the completed state, where BeginWork leaves 0.
        percent = 100;
        completion = text;
        pauseCaption = open;
        cancelCaption = ok;
        pauseTag = cancelTag = 1;
    }
    void HidePanel() override { visible = false; }
    bool PanelVisible() const override { return visible; }
    int PauseTag() const override { return pauseTag; }
    int CancelTag() const override { return cancelTag; }

    bool visible = false;
    // A percent of -1 means that neither BeginWork nor any report has run yet.
    int pauseTag = 0, cancelTag = 0, percent = -1, begun = 0;
    QString pauseCaption, cancelCaption, counter, outputName, speed, completion;
};

class RecordingHost : public join::IJoinHost {
public:
    // Each host call is logged in order, so tests can check the sequence of pausing, locking and
    // detaching.
    void PausePreview() override { log << "PausePreview"; }
    void LockWindow(bool busy) override { log << (busy ? "Lock" : "Unlock"); }
    void DetachPreviewEvents() override { log << "Detach"; }
    QStringList log;
};

} // namespace joinui_test
