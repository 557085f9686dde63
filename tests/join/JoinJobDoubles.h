// Stand-ins for the join job's encoder, joiner, options dialog, panel and host.
#pragma once

#include "join/JoinJob.h"
#include "media/TFFEncoder.h"
#include "ui/PanelProcess.h"

#include <QSet>
#include <QStringList>

namespace joinui_test {

// An encoder whose results are scripted; it records every call and runs nothing.
class ScriptedEncoder : public media::TFFEncoder {
public:
    // Logs the call, then either throws, or fails with addTaskResult and sets the error text, or
    // appends default output options. Tasks are therefore numbered 0, 1, 2 in the order they are
    // added.
    int AddTask(const QString& fileName, const media::TInputOptions& options) override
    {
        log << "AddTask " + fileName + " [" + options.Options + "]";
        if (addTaskThrows)
            throw media::EncoderError("tasks are running");
        if (addTaskResult < 0) {
            error = "cannot open the input";
            return addTaskResult;
        }
        media::TOutputOptions o;
        outputs << o;
        return outputs.size() - 1;
    }
    // task must be an index that AddTask returned, because outputs[task] is written directly.
    int SetOutput(int task, const QString& fileName, const media::TOutputOptions& options) override
    {
        log << "SetOutput " + QString::number(task) + " " + fileName + " [" + options.Options + "]";
        if (setOutputResult < 0) {
            error = "the output file exists";
            return setOutputResult;
        }
        outputs[task].FileName = fileName;
        outputs[task].Options = options.Options;
        return 0;
    }
    // Also clears the error text, so LastErrorMessage is empty again.
    void ClearTasks() override
    {
        log << "ClearTasks";
        outputs.clear();
        error.clear();
    }
    int TaskCount() const override { return outputs.size(); }
    // Gives default options for an unknown task number and ignores the second argument.
    media::TOutputOptions GetOutputOptions(int task, int) const override
    {
        return task >= 0 && task < outputs.size() ? outputs[task] : media::TOutputOptions();
    }
    // When startThrows is set, the error text is set before the throw, so LastErrorMessage
    // explains the exception.
    void StartTask(int n) override
    {
        log << "StartTask " + QString::number(n);
        if (startThrows) {
            error = "could not start";
            throw media::EncoderError("could not start");
        }
        running = true;
    }
    void Pause() override { paused = true; log << "Pause"; }
    void Resume() override { paused = false; log << "Resume"; }
    bool Paused() const override { return paused; }
    bool Running() const override { return running; }
    // Only logs: running stays true once StartTask has succeeded.
    void Stop(bool wait) override { log << (wait ? "Stop wait" : "Stop nowait"); }
    QString LastErrorMessage() const override { return error; }
    void SetThreadPriority(QThread::Priority p) override { priority = p; }

    QStringList log;
    QVector<media::TOutputOptions> outputs;
    QString error;
    int addTaskResult = 0;
    int setOutputResult = 0;
    bool addTaskThrows = false;
    bool startThrows = false;
    bool paused = false;
    bool running = false;
    // Stays IdlePriority until SetThreadPriority is called.
    QThread::Priority priority = QThread::IdlePriority;
};

class FakeJoiner : public join::IJoinerControl {
public:
    void Reset() override { log << "Reset"; }
    // A name in unreadable gets -1. Other names get the next index, counting only accepted files,
    // and Reset does not reset that count.
    int AddFile(const QString& fileName) override
    {
        log << "AddFile " + fileName;
        return unreadable.contains(fileName) ? -1 : added++;
    }
    // Logs the frame and always succeeds, leaving the error argument untouched.
    bool SetOutputFrame(int w, int h, const QString& color, QString&) override
    {
        log << QString("Frame %1x%2 %3").arg(w).arg(h).arg(color);
        return true;
    }
    QString Identity() const override { return "4711"; }

    QStringList log;
    QSet<QString> unreadable;
    int added = 0;
};

class ScriptedQuery : public join::IJoinOptionsQuery {
public:
    // Records the arguments as they were passed in. When confirm is false, it returns false and
    // leaves out, folder and name untouched; otherwise it copies result into all three.
    bool ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, join::JoinOutput& out) override
    {
        ++shown;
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

// Tags of 0 mean the panel is working; ShowCompletion sets both tags to 1 and moves the open and
// ok captions onto the two buttons.
class RecordingPanel : public ui::IProgressPanel {
public:
    void BeginWork(const QString& pause, const QString& cancel) override
    {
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
    // percent stays -1 until BeginWork or ShowProgress is called.
    int pauseTag = 0, cancelTag = 0, percent = -1, begun = 0;
    QString pauseCaption, cancelCaption, counter, outputName, speed, completion;
};

// Logs each request, so a test can check both their order and the Lock/Unlock pairing.
class RecordingHost : public join::IJoinHost {
public:
    void PausePreview() override { log << "PausePreview"; }
    void LockWindow(bool busy) override { log << (busy ? "Lock" : "Unlock"); }
    void DetachPreviewEvents() override { log << "Detach"; }
    QStringList log;
};

} // namespace joinui_test
