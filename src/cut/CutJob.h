// The cut job: turns the clip list into one encoder task per clip, runs them
// one after another and drives the progress panel until the user dismisses
// it. The editor hosts it (its Cut button calls StartCut, the panel's
// buttons BtnTaskPauseClick / BtnTaskCancelClick, its close FormCloseQuery);
// the command line runs the same job headless.
//
// Every collaborator comes in through the constructor: the clip list, the
// encoder seam, the options dialog, the progress panel, message boxes, the
// shell, the preview (for pausing it) and what is known about the source on
// screen. The panel, pause, cancel and the close query are the
// JobController's; this class builds the tasks and says what they are.
#pragma once

#include "cut/CutOutputSettings.h"
#include "cut/CutSegmentList.h"
#include "job/JobController.h"

#include <QString>

#include <functional>

namespace media {
class ISourceInfo;
}
namespace platform {
class ISystemInfo;
}

namespace cut {

class IPreview;

// Seconds of a microsecond count as option strings want them: plain decimal
// with a point, no trailing zeros ("12.5", "3", "0.04", "-1.5").
QString SecondsText(std::int64_t microseconds);

// " -ss <start>" of a clip: its StartTime when cutting fast (or smart, which
// finds its own keyframe), else its KeyStartTime when one was found, else its
// StartTime.
QString ClipInputOptions(const TMyCutItem& clip, bool fastCut);
// The output options of a clip, each item preceded by one space. A source
// without video gets no video items when re-encoded (nothing to encode).
QString ClipOutputOptions(const TMyCutItem& clip, const CutOutputSettings& settings, int processorCount,
    bool hasVideo = true);
// folder + base name + addition + counter (at least three digits) +
// extension, the first counter from 1 whose file does not exist. A base name
// too long for the rest to fit in one file name is shortened.
QString NextOutputFileName(const QString& folder, const QString& baseName, const QString& addition,
    const QString& extension);

// The keyframe at or before start as the job's lookup finds it: seeks with
// the flags 0, then backward, then to any frame, each followed by one decoded
// frame that must not lie after start. -1 when no attempt succeeds. The probe
// must have the source open.
std::int64_t KeyframeAtOrBefore(job::IKeyframeProbe& probe, std::int64_t start);

class CutJob : public job::JobController {
    Q_OBJECT
public:
    CutJob(CutSegmentList& list, job::IJobEncoder& encoder, ICutOptionsDialog& dialog, ui::IProgressPanel& panel,
        platform::IMessageBoxes& boxes, platform::IShell& shell, const platform::ISystemInfo& system,
        QObject* parent = nullptr);

    // What is known of the open source (the player, or a probe); may change.
    void SetSource(const media::ISourceInfo* source) { m_source = source; }
    void SetPreview(IPreview* preview) { m_preview = preview; }

    // Job state of the editor (OutputFolder, FailedTasks and Busy are the controller's).
    QString FileNameAddition = QStringLiteral("_clip");
    // Keyframes already found for clip starts of this source (the editor's
    // row hints, found with KeyframeAtOrBefore): the keyframe at or before a
    // start, -1 when none was found, or UnknownKeyframe. A known start needs
    // no lookup when the job starts.
    static constexpr std::int64_t UnknownKeyframe = -2;
    std::function<std::int64_t(std::int64_t start)> KnownKeyframe;
    QString FirstOutputFile;

    void StartCut();
    // Adds the clip's task; returns its output file, or an empty text and the
    // error text in error.
    QString AddClipTask(const TMyCutItem& clip, QString& error);

    // The settings of the job last started (tests, the command line).
    const CutOutputSettings& Settings() const { return m_settings; }

signals:
    // The editor's editing controls follow this.
    void EditingEnabledChanged(bool enabled);

protected:
    QString OutputToShow() const override { return FirstOutputFile; }
    QString CounterText(int taskIndex, int taskCount) const override;
    void PausePreview() override;
    void LockEditing(bool busy) override;

private:
    void FindKeyframes();
    // The first clip that starts where it ends, as the text that refuses it;
    // empty when every clip has a length.
    QString EmptyClipRefusal() const;

    CutSegmentList& m_list;
    ICutOptionsDialog& m_dialog;
    const platform::ISystemInfo& m_system;
    const media::ISourceInfo* m_source = nullptr;
    IPreview* m_preview = nullptr;
    CutOutputSettings m_settings;
};

} // namespace cut
