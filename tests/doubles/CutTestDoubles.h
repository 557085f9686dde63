// Stand-ins for the cut model's and job's collaborators.
#pragma once

#include "cut/Preview.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "doubles/FakeSystemInfo.h"

#include <QStringList>
#include <functional>

namespace cuttest {

using RecordingBoxes = platform::FakeMessageBoxes;

// CutValue answers with whatever the test puts in value. Pause and close calls are only counted,
// and each LocateTo position is kept in call order.
class FakePreview : public cut::IPreview {
public:
    std::int64_t value = 0;
    int pauses = 0;
    int closes = 0;
    QList<std::int64_t> locates;
    void PausePreview() override { ++pauses; }
    std::int64_t CurrentValue() const override { return value; }
    void LocateTo(std::int64_t v) override { locates.append(v); }
    void CloseSource() override { ++closes; }
};

} // namespace cuttest

#include "job/JobEncoder.h"
#include "cut/CutOutputSettings.h"
#include "media/SourceInfo.h"

#include <QFile>

namespace cuttest {

// Every property comes straight from a public field: a 640 x 480 source at 25/1 with an empty file
// name unless the test sets one.
class FakeSource : public media::ISourceInfo {
public:
    QString file;
    int width = 640, height = 480;
    QString format = "mov,mp4,m4a,3gp,3g2,mj2";
    media::FrameRateFraction rate { 25, 1 };
    QString FileName() const override { return file; }
    int FrameWidth() const override { return width; }
    int FrameHeight() const override { return height; }
    QString FormatName() const override { return format; }
    media::FrameRateFraction FrameRate() const override { return rate; }
};

// Answers every seek with a frame at a scripted time per flag value.
class FakeProbe : public job::IKeyframeProbe {
public:
    // Each Seek call's flags and position, in call order.
    QList<std::pair<int, std::int64_t>> seeks;
    // By default each seek lands exactly on the asked position. A script such as returning pos -
    // pos % 50 turns a seek to 120 into a frame at 100, and a negative result makes Seek fail.
    std::function<std::int64_t(int flags, std::int64_t pos)> frameAt = [](int, std::int64_t pos) { return pos; };
    bool opened = false, closed = false;
    std::int64_t frame = 0;
    // Opening always succeeds whatever the path, and it marks the probe as opened.
    bool OpenFile(const QString&) override { return opened = true; }
    bool Seek(int flags, std::int64_t pos) override
    {
        seeks.append({ flags, pos });
        frame = frameAt(flags, pos);
        // The frame is stored even when it is negative, so after a failed seek FrameTime reports
        // the negative value.
        return frame >= 0;
    }
    // Decoding never moves the frame on, so FrameTime keeps the last seek's result.
    bool DecodeNext() override { return true; }
    std::int64_t FrameTime() const override { return frame; }
    void CloseFile() override { closed = true; }
};

// Records tasks; SetOutput creates the file as the real encoder does.
// Progress and Terminate deliver reports as the real encoder's signals do.
class FakeEncoder : public job::IJobEncoder {
public:
    struct Task {
        QString input, inputOptions, output, outputOptions;
    };
    QList<Task> tasks;
    QString lastError;
    // Decides failure per task index; by default no SetOutput fails.
    std::function<bool(int index)> failSetOutput = [](int) { return false; };
    bool paused = false, started = false, detached = false, startResult = true;
    int clears = 0, removes = 0;
    QList<bool> stops;
    FakeProbe probe;

    int AddTask(const QString& input, const QString& options) override
    {
        tasks.append({ input, options, {}, {} });
        // Returns the new task's index, 0 for the first task.
        return tasks.size() - 1;
    }
    int SetOutput(int index, const QString& file, const QString& options) override
    {
        // A scripted failure is checked before the disk is touched, so no file is created and
        // lastError names the file.
        if (failSetOutput(index)) {
            lastError = QStringLiteral("cannot write %1").arg(file);
            return -1;
        }
        QFile f(file);
        // NewOnly makes SetOutput fail on an existing file with "exists". A successful call leaves
        // an empty file on disk, so a second run needs a fresh folder.
        if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
            lastError = "exists";
            return -1;
        }
        // The index must be one that AddTask returned and that has not since been removed.
        tasks[index].output = file;
        tasks[index].outputOptions = options;
        return 0;
    }
    void RemoveTask(int index) override
    {
        ++removes;
        // Later tasks move down by one, so their indices change.
        tasks.removeAt(index);
    }
    void ClearTasks() override
    {
        ++clears;
        tasks.clear();
        // Clearing also forgets the last error message.
        lastError.clear();
    }
    int TaskCount() const override { return tasks.size(); }
    QString OutputFileName(int index) const override { return index >= 0 && index < tasks.size() ? tasks[index].output : QString(); }
    bool StartTask() override
    {
        // The started flag mirrors startResult; a refused start also sets lastError to "no start".
        started = startResult;
        if (!startResult)
            lastError = "no start";
        return startResult;
    }
    void Pause() override { paused = true; }
    void Resume() override { paused = false; }
    bool Paused() const override { return paused; }
    // Each Stop call's wait flag, in order.
    void Stop(bool wait) override { stops.append(wait); }
    QString LastErrorMessage() const override { return lastError; }
    job::IKeyframeProbe& Decoder() override { return probe; }
    void AttachEvents(job::IEncoderEvents& e) override
    {
        events = &e;
        // Attaching again after a detach clears the detached flag.
        detached = false;
    }
    void DetachEvents() override
    {
        events = nullptr;
        detached = true;
    }
    void Progress(const job::ProgressReport& r)
    {
        // Reports are dropped while no events object is attached, that is before AttachEvents or
        // after DetachEvents.
        if (events)
            events->FFEncoderDoProgress(r);
    }
    void Terminate(const job::TerminateReport& r)
    {
        if (events)
            events->FFEncoderDoTerminate(r);
    }
    job::IEncoderEvents* events = nullptr;
};

class FakeDialog : public cut::ICutOptionsDialog {
public:
    bool accept = true;
    cut::CutOutputSettings answer;
    QString shownFormat;
    int shownWidth = 0, shownHeight = 0, shownRate = 0;
    QString shownFolder;
    // The arguments are kept even when the dialog declines. When it declines, settings and folder
    // are left as the caller passed them.
    bool ShowCutOptions(const QString& format, int w, int h, int rate, QString& folder,
        cut::CutOutputSettings& settings) override
    {
        shownFormat = format;
        shownWidth = w;
        shownHeight = h;
        shownRate = rate;
        shownFolder = folder;
        if (!accept)
            return false;
        settings = answer;
        // The caller's folder is replaced by the answer's OutputFolder, so the two always agree
        // after an accepted dialog.
        folder = answer.OutputFolder;
        return true;
    }
};

// The re-encoding answer of a new settings record for a 640x480 25 fps source.
inline cut::CutOutputSettings Mp4Defaults(const QString& folder)
{
    cut::CutOutputSettings s;
    s.FastCut = false;
    s.OutputFolder = folder;
    s.Extension = ".mp4";
    s.VideoEncoder = "libx264";
    s.VideoBitrate = "947";
    s.FrameRate = "25";
    s.FrameSize = "";
    s.AudioEncoder = "libmp3lame";
    s.AudioBitrate = "64";
    s.SampleRate = "44100";
    s.Channels = "2";
    return s;
}

} // namespace cuttest
