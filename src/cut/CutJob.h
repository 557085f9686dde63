// The cut job: turns the clip list into one encoder task per clip, runs them
// one after another and drives the progress panel until the user dismisses
// it. The editor hosts it (its Cut button calls StartCut, the panel's
// buttons BtnTaskPauseClick / BtnTaskCancelClick, its close FormCloseQuery);
// the command line runs the same job headless.
//
// Every collaborator comes in through the constructor: the clip list, the
// encoder (ICutEncoder), the options dialog, the progress panel, message
// boxes, the shell, the preview (for pausing it) and what is known about the
// source on screen. The encoder's reports arrive through FFEncoderDoProgress
// and FFEncoderDoTerminate on the user-interface thread.
#pragma once

#include "cut/CutEncoder.h"
#include "cut/CutOutputSettings.h"
#include "cut/CutSegmentList.h"

#include <QObject>
#include <QString>

namespace media {
class ISourceInfo;
}
namespace platform {
class IMessageBoxes;
class IShell;
class ISystemInfo;
}
namespace ui {
class IProgressPanel;
}

namespace cut {

class IPreview;

// Seconds of a microsecond count as option strings want them: plain decimal
// with a point, no trailing zeros ("12.5", "3", "0.04", "-1.5").
QString SecondsText(std::int64_t microseconds);

// " -ss <start>" of a clip: its StartTime when cutting fast, else its
// KeyStartTime when one was found, else its StartTime.
QString ClipInputOptions(const TMyCutItem& clip, bool fastCut);
// The output options of a clip, each item preceded by one space. A source
// without video gets no video items when re-encoded (nothing to encode).
QString ClipOutputOptions(const TMyCutItem& clip, const CutOutputSettings& settings, int processorCount,
    bool hasVideo = true);
// folder + base name + addition + counter (at least three digits) +
// extension, the first counter from 1 whose file does not exist.
QString NextOutputFileName(const QString& folder, const QString& baseName, const QString& addition,
    const QString& extension);

class CutJob : public QObject {
    Q_OBJECT
public:
    CutJob(CutSegmentList& list, ICutEncoder& encoder, ICutOptionsDialog& dialog, ui::IProgressPanel& panel,
        platform::IMessageBoxes& boxes, platform::IShell& shell, const platform::ISystemInfo& system,
        QObject* parent = nullptr);

    // What is known of the open source (the player, or a probe); may change.
    void SetSource(const media::ISourceInfo* source) { m_source = source; }
    void SetPreview(IPreview* preview) { m_preview = preview; }
    // Window the message boxes belong to.
    void SetBoxParent(QWidget* parent) { m_boxParent = parent; }

    // Job state of the editor.
    QString OutputFolder;
    QString FileNameAddition = QStringLiteral("_clip");
    QString FirstOutputFile;
    int FailedTasks = 0;
    bool Busy = false;

    // Handlers and operations.
    void StartCut();
    // Adds the clip's task; returns its output file, or an empty text and the
    // error text in error.
    QString AddClipTask(const TMyCutItem& clip, QString& error);
    void BeginWork();
    void FFEncoderDoProgress(const ProgressReport& info);
    void FFEncoderDoTerminate(const TerminateReport& info);
    void ShowCompletion(int failed);
    void BtnTaskPauseClick();
    void BtnTaskCancelClick();
    void EndWork();
    // False while the progress panel is open; otherwise detaches the
    // encoder's reports, stops it (waiting) and allows closing.
    bool FormCloseQuery();

    // The settings of the job last started (tests, the command line).
    const CutOutputSettings& Settings() const { return m_settings; }
    // Total percentage of the last progress report.
    int TotalPercent() const { return m_totalPercent; }

signals:
    // The editor's editing controls follow this.
    void EditingEnabledChanged(bool enabled);
    // The last task has ended (also after a cancel); failed = FailedTasks.
    void JobFinished(int failed);

private:
    void FindKeyframes();

    CutSegmentList& m_list;
    ICutEncoder& m_encoder;
    ICutOptionsDialog& m_dialog;
    ui::IProgressPanel& m_panel;
    platform::IMessageBoxes& m_boxes;
    platform::IShell& m_shell;
    const platform::ISystemInfo& m_system;
    QWidget* m_boxParent = nullptr;
    const media::ISourceInfo* m_source = nullptr;
    IPreview* m_preview = nullptr;
    CutOutputSettings m_settings;
    int m_totalPercent = 0;
};

} // namespace cut
