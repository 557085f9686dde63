/*
 * Runs a job's tasks on the encoder and drives the progress panel through a job's life. A job
 * queues tasks with AddOutputTask, whose created outputs are listed in m_created. StartWork then
 * opens the panel through BeginWork and starts the encoder, or it discards the set-up. While the
 * job runs, progress reports update the panel, and the report with TaskIndex -1 switches the panel
 * to its finished state and emits JobFinished. The panel's tags tell the two button handlers
 * whether they act on a running job or a finished one.
 */
#include "job/JobController.h"

#include "core/Messages.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "core/IProgressPanel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace job {

JobController::JobController(IJobEncoder& encoder, ui::IProgressPanel& panel, platform::IMessageBoxes& boxes,
    platform::IShell& shell, QObject* parent)
    : QObject(parent)
    , m_encoder(encoder)
    , m_panel(panel)
    , m_boxes(boxes)
    , m_shell(shell)
{
    // From here on the encoder's reports reach this controller; m_attached makes sure the
    // destructor and FormCloseQuery between them detach only once.
    m_encoder.AttachEvents(*this);
    m_attached = true;
}

JobController::~JobController()
{
    if (m_attached)
        m_encoder.DetachEvents();
}

bool JobController::AddOutputTask(const QString& input, const QString& inputOptions, const QString& requested,
    const QString& outputOptions, QString& error, const std::function<QString(const QString&)>& otherName,
    QString* written)
{
    error.clear();
    const int task = m_encoder.AddTask(input, inputOptions);
    if (task < 0) {
        error = core::ErrorCaption() + QStringLiteral(": ") + m_encoder.LastErrorMessage();
        return false;
    }
    QString output = requested;
    // The job's callback is asked only when it is given and the encoder offers a different name,
    // for example the same path with ".mkv"; otherwise the requested name is used as it is.
    if (otherName) {
        const QString offered = m_encoder.CopyFileName(task, output);
        if (offered != output)
            output = otherName(offered);
    }
    // This is set before SetOutput runs, so the caller also learns the name that was tried when
    // the call fails.
    if (written)
        *written = output;
    if (m_encoder.SetOutput(task, output, outputOptions) < 0) {
        error = core::ErrorCaption() + QStringLiteral(": ") + m_encoder.LastErrorMessage();
        // The task is removed so that a failed call leaves nothing queued; the output joins
        // m_created only after SetOutput succeeds.
        m_encoder.RemoveTask(task);
        return false;
    }
    m_created << output;
    return true;
}

void JobController::DiscardSetUp()
{
    m_encoder.ClearTasks();
    // Only what this set-up created and left empty: a file that has
    // something in it was not made here.
    for (const QString& file : std::as_const(m_created)) {
        const QFileInfo info(file);
        if (info.isFile() && info.size() == 0)
            QFile::remove(file);
    }
    // After this, a later discard cannot touch these names again.
    m_created.clear();
}

void JobController::StartWork()
{
    // When nothing is queued, the panel is never opened.
    if (m_encoder.TaskCount() <= 0)
        return;
    BeginWork();
    if (m_encoder.StartTask()) {
        // The running job now writes these files, so a later DiscardSetUp must not delete them.
        m_created.clear();
        return;
    }
    // The reason is read before DiscardSetUp makes more encoder calls. The panel opened by
    // BeginWork stays open for Cancel.
    const QString reason = m_encoder.LastErrorMessage();
    DiscardSetUp();
    m_boxes.Warning(m_boxParent, reason);
}

void JobController::BeginWork()
{
    const core::MessageTexts& ms = core::Messages();
    FailedTasks = 0;
    Busy = true;
    m_totalPercent = 0;
    PausePreview();
    LockEditing(true);
    m_panel.BeginWork(ms.MS_BtnPause, ms.MS_Cancel);
    // No counter or name of an earlier job until the first report.
    m_panel.ShowProgress(0, CounterText(0, std::max(1, m_encoder.TaskCount())), QString(), QString());
}

void JobController::FFEncoderDoProgress(const ProgressReport& info)
{
    // With an unknown length (TotalTime <= 0) the task counts as 100%, and the share is clamped to
    // 0..100.
    const std::int64_t taskPercent
        = info.TotalTime <= 0 ? 100 : std::clamp<std::int64_t>(info.OutputTime * 100 / info.TotalTime, 0, 100);
    // Example: task 1 of 4 at 50% gives (100 + 50) * 100 / 400 = 37.5, which rounds to 38.
    const int taskCount = std::max(1, m_encoder.TaskCount());
    // Halves go to the even neighbour (the default rounding mode).
    m_totalPercent = static_cast<int>(
        std::nearbyint((info.TaskIndex * 100.0 + static_cast<double>(taskPercent)) * 100.0 / (taskCount * 100.0)));
    m_panel.ShowProgress(m_totalPercent, CounterText(info.TaskIndex, taskCount),
        QFileInfo(m_encoder.OutputFileName(info.TaskIndex)).fileName(),
        QString::number(info.FPS) + QStringLiteral("FPS"));
    // Lets Pause and Cancel respond during long tasks.
    QCoreApplication::processEvents();
}

void JobController::FFEncoderDoTerminate(const TerminateReport& info)
{
    // Only the final report ends the job. The completion shows the failures counted from the
    // earlier reports, the tasks are cleared (the adapter defers this while the report is still
    // being delivered), and then JobFinished is emitted.
    if (info.TaskIndex < 0) {
        ShowCompletion(FailedTasks);
        m_encoder.ClearTasks();
        emit JobFinished(FailedTasks);
    }
    if (info.Failed)
        ++FailedTasks;
}

void JobController::ShowCompletion(int failed)
{
    const core::MessageTexts& ms = core::Messages();
    QString text = ms.MS_InfoComplet;
    if (failed >= 1)
        text += QStringLiteral(" (") + QString::number(failed) + QLatin1Char(' ') + core::ErrorCaption()
            + QLatin1Char(')');
    // TotalPercent reads 100 once the job is finished, even when the last progress report was
    // lower.
    m_totalPercent = 100;
    m_panel.ShowCompletion(text, ms.MS_Open, ms.MS_Ok);
}

void JobController::BtnTaskPauseClick()
{
    const core::MessageTexts& ms = core::Messages();
    // Tag 1 is the finished panel, where this button means Open folder. It shows the output file
    // selected when that file exists, otherwise it opens OutputFolder when that is a folder, and
    // otherwise it does nothing.
    if (m_panel.PauseTag() == 1) {
        const QString file = OutputToShow();
        if (!file.isEmpty() && QFileInfo(file).isFile())
            m_shell.ShowFileInFileManager(file);
        else if (!OutputFolder.isEmpty() && QFileInfo(OutputFolder).isDir())
            m_shell.OpenFolder(OutputFolder);
        return;
    }
    if (m_encoder.Paused())
        m_encoder.Resume();
    else
        m_encoder.Pause();
    // The caption follows what the encoder reports after the toggle, not what was asked.
    m_panel.SetPauseCaption(m_encoder.Paused() ? ms.MS_BtnResume : ms.MS_BtnPause);
}

void JobController::BtnTaskCancelClick()
{
    // On the finished panel this button is Ok and only closes the panel.
    if (m_panel.CancelTag() == 1) {
        EndWork();
        return;
    }
    // A running job is paused while the question is open, and only when it was not already paused.
    const bool wasPaused = m_encoder.Paused();
    if (!wasPaused)
        BtnTaskPauseClick();
    const bool yes = m_boxes.Question(m_boxParent, core::Messages().MS_InfoCancelTask);
    if (m_panel.CancelTag() == 1) {
        // The job finished while the question was open: the buttons now mean
        // Open folder and Ok, so No leaves the finished panel alone and Yes
        // simply dismisses it.
        if (yes)
            EndWork();
        return;
    }
    // On No, the job resumes only if this click was the one that paused it.
    if (!yes) {
        if (!wasPaused)
            BtnTaskPauseClick();
        return;
    }
    // The encoder is stopped without waiting, so the panel hides at once.
    m_encoder.Stop(false);
    EndWork();
}

void JobController::EndWork()
{
    m_panel.HidePanel();
    LockEditing(false);
    Busy = false;
}

bool JobController::FormCloseQuery()
{
    // A visible panel refuses the close, and this includes the finished panel until it is
    // dismissed.
    if (m_panel.PanelVisible())
        return false;
    // The encoder is detached before the waiting Stop, so reports sent while it stops no longer
    // reach the panel.
    if (m_attached) {
        m_encoder.DetachEvents();
        m_attached = false;
    }
    m_encoder.Stop(true);
    DetachPreviewEvents();
    return true;
}

} // namespace job
