// What the cut and join jobs share once their tasks are built: the progress
// panel from BeginWork to the finished state, pause and resume, cancel with
// its question, the open-folder button, the window's close query and the
// bookkeeping of the output files a set-up created.
//
// A job derives from it, builds its tasks with AddOutputTask and calls
// StartWork (or DiscardSetUp when its set-up fails). The editor wires the
// panel's Pause/Cancel buttons to BtnTaskPauseClick / BtnTaskCancelClick and
// its close event to FormCloseQuery. The encoder's reports arrive through
// IEncoderEvents, attached for the controller's lifetime and detached by a
// granted close query. Everything runs on the user-interface thread.
#pragma once

#include <functional>

#include "job/JobEncoder.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {
class IMessageBoxes;
class IShell;
}
namespace ui {
class IProgressPanel;
}

namespace job {

class JobController : public QObject, public IEncoderEvents {
    Q_OBJECT
public:
    JobController(IJobEncoder& encoder, ui::IProgressPanel& panel, platform::IMessageBoxes& boxes,
        platform::IShell& shell, QObject* parent = nullptr);
    ~JobController() override;

    // Window the message boxes belong to.
    void SetBoxParent(QWidget* parent) { m_boxParent = parent; }

    // Job state of the editor.
    QString OutputFolder;
    int FailedTasks = 0;
    // A job is on screen: from BeginWork until EndWork.
    bool Busy = false;

    void BeginWork();
    void FFEncoderDoProgress(const ProgressReport& info) override;
    void FFEncoderDoTerminate(const TerminateReport& info) override;
    void ShowCompletion(int failed);
    void BtnTaskPauseClick();
    void BtnTaskCancelClick();
    void EndWork();
    // False while the progress panel is open; otherwise detaches the
    // encoder's reports, stops it (waiting) and allows closing.
    bool FormCloseQuery();

    // Total percentage of the last progress report.
    int TotalPercent() const { return m_totalPercent; }

signals:
    // The final report has been shown (also after a cancel); failed = FailedTasks.
    void JobFinished(int failed);

protected:
    // The output file that Open folder shows selected; when it does not
    // exist, OutputFolder is opened.
    virtual QString OutputToShow() const = 0;
    // The task counter of a progress report ("2 of 4"); empty shows none.
    virtual QString CounterText(int /*taskIndex*/, int /*taskCount*/) const { return {}; }
    virtual void PausePreview() {}
    // Disables (busy) or enables the editor's editing controls.
    virtual void LockEditing(bool /*busy*/) {}
    // The window closes: the preview's reports must stop reaching it.
    virtual void DetachPreviewEvents() {}

    // Adds a task reading input and writing output. On failure nothing of it
    // stays queued and error holds ErrorCaption, ": " and the reason. When
    // the encoder offers another name for a stream copy (another container),
    // otherName turns it into the job's own free name; written gets the name
    // used.
    bool AddOutputTask(const QString& input, const QString& inputOptions, const QString& output,
        const QString& outputOptions, QString& error,
        const std::function<QString(const QString&)>& otherName = {}, QString* written = nullptr);
    // The set-up failed: drops every task and deletes the output files the
    // set-up created and nothing has written.
    void DiscardSetUp();
    // Opens the panel and starts the tasks; when they cannot start, a
    // warning, the set-up is discarded and the panel stays for Cancel.
    void StartWork();

    IJobEncoder& Encoder() const { return m_encoder; }
    platform::IMessageBoxes& Boxes() const { return m_boxes; }
    QWidget* BoxParent() const { return m_boxParent; }

private:
    IJobEncoder& m_encoder;
    ui::IProgressPanel& m_panel;
    platform::IMessageBoxes& m_boxes;
    platform::IShell& m_shell;
    QWidget* m_boxParent = nullptr;
    bool m_attached = false;
    int m_totalPercent = 0;
    // Created by SetOutput since the last start; nothing written to them yet.
    QStringList m_created;
};

} // namespace job
