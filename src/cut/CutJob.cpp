#include "cut/CutJob.h"

#include "core/Messages.h"
#include "core/TimeText.h"
#include "cut/CutBoxes.h"
#include "cut/Preview.h"
#include "media/SourceInfo.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "ui/PanelProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <exception>

namespace cut {

QString SecondsText(std::int64_t microseconds)
{
    // Exact decimal of the microsecond count: no binary rounding, no exponent.
    const bool negative = microseconds < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(microseconds)
                                             : static_cast<std::uint64_t>(microseconds);
    QString text = QString::number(magnitude / 1'000'000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 1'000'000, 6, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

QString ClipInputOptions(const TMyCutItem& clip, bool fastCut)
{
    const std::int64_t start = (!fastCut && clip.KeyStartTime > 0) ? clip.KeyStartTime : clip.StartTime;
    return QStringLiteral(" -ss ") + SecondsText(start);
}

QString ClipOutputOptions(const TMyCutItem& clip, const CutOutputSettings& s, int processorCount, bool hasVideo)
{
    QString o;
    auto add = [&o](const QString& item) { o += QLatin1Char(' ') + item; };
    if (s.FastCut) {
        add(QStringLiteral("-c copy"));
    } else {
        if (hasVideo) {
            add(QStringLiteral("-c:v ") + s.VideoEncoder);
            add(QStringLiteral("-b:v ") + s.VideoBitrate + QLatin1Char('k'));
            add(QStringLiteral("-r ") + s.FrameRate);
            if (!s.FrameSize.isEmpty())
                add(QStringLiteral("-s ") + s.FrameSize);
        }
        add(QStringLiteral("-ar ") + s.SampleRate);
        add(QStringLiteral("-b:a ") + s.AudioBitrate + QLatin1Char('k'));
        add(QStringLiteral("-c:a ") + s.AudioEncoder);
        add(QStringLiteral("-ac ") + s.Channels);
        if (hasVideo && s.VideoEncoder == QLatin1String("libx264")) {
            if (processorCount > 1)
                add(QStringLiteral("-threads ") + QString::number(processorCount));
            add(QStringLiteral("-pix_fmt yuv420p"));
        }
        if (clip.KeyStartTime > 0)
            add(QStringLiteral("-ss ") + SecondsText(clip.StartTime - clip.KeyStartTime));
    }
    add(QStringLiteral("-t ") + SecondsText(clip.EndTime - clip.StartTime));
    return o;
}

QString NextOutputFileName(const QString& folder, const QString& baseName, const QString& addition,
    const QString& extension)
{
    for (int counter = 1;; ++counter) {
        const QString name = folder + baseName + addition
            + QStringLiteral("%1").arg(counter, 3, 10, QLatin1Char('0')) + extension;
        if (!QFileInfo::exists(name))
            return name;
    }
}

CutJob::CutJob(CutSegmentList& list, ICutEncoder& encoder, ICutOptionsDialog& dialog, ui::IProgressPanel& panel,
    platform::IMessageBoxes& boxes, platform::IShell& shell, const platform::ISystemInfo& system,
    QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_encoder(encoder)
    , m_dialog(dialog)
    , m_panel(panel)
    , m_boxes(boxes)
    , m_shell(shell)
    , m_system(system)
{
}

void CutJob::StartCut()
{
    const auto& ms = core::Messages();
    if (m_list.SourceLength() <= 0 || !m_source) {
        boxes::Info(m_boxes, m_boxParent, ms.MS_NeedVideo);
        return;
    }
    // Clip bounds are byte offsets then; the encoder seeks by time only.
    if (m_list.ByteMode()) {
        boxes::Info(m_boxes, m_boxParent, ms.MS_NoDuration);
        return;
    }
    if (m_preview)
        m_preview->PausePreview();

    const media::FrameRateFraction rate = m_source->FrameRate();
    // Without a video stream the dialog gets a common rate to start from.
    const int frameRate = (rate.num > 0 && rate.den > 0)
        ? static_cast<int>(RoundHalfEven(static_cast<double>(rate.num) / rate.den))
        : 25;

    QString folder = OutputFolder;
    CutOutputSettings settings;
    if (!m_dialog.ShowCutOptions(m_source->FormatName(), m_source->FrameWidth(), m_source->FrameHeight(), frameRate,
            folder, settings))
        return;
    m_settings = settings;
    OutputFolder = settings.OutputFolder.isEmpty() ? folder : settings.OutputFolder;
    m_settings.OutputFolder = OutputFolder;

    QString errors;
    if (!m_settings.FastCut)
        FindKeyframes();
    FirstOutputFile.clear();

    for (const TMyCutItem& clip : m_list.Items()) {
        QString error;
        const QString output = AddClipTask(clip, error);
        if (!error.isEmpty()) {
            if (!errors.isEmpty())
                errors += QStringLiteral("\r\n");
            errors += error;
        } else if (FirstOutputFile.isEmpty()) {
            FirstOutputFile = output;
        }
    }

    if (!errors.isEmpty()) {
        m_encoder.ClearTasks();
        boxes::ErrorDefaultCaption(m_boxes, m_boxParent, errors);
        return;
    }
    if (m_encoder.TaskCount() > 0) {
        BeginWork();
        bool started = false;
        try {
            started = m_encoder.StartTask();
        } catch (const std::exception&) {
            started = false;
        }
        if (!started)
            boxes::Warning(m_boxes, m_boxParent, m_encoder.LastErrorMessage());
    }
}

void CutJob::FindKeyframes()
{
    IKeyframeProbe& probe = m_encoder.Decoder();
    // A failed open makes every lookup below fail, which falls back to the clip's start.
    probe.OpenFile(m_source->FileName());
    for (int i = 0; i < m_list.Count(); ++i) {
        const std::int64_t start = m_list.Items()[i].StartTime;
        std::int64_t key = 0;
        if (!m_list.ByteMode()) {
            for (int flags : { 0, SeekBackward, SeekAny }) {
                if (probe.Seek(flags, start) && probe.DecodeNext() && probe.FrameTime() <= start) {
                    key = probe.FrameTime();
                    break;
                }
            }
        }
        m_list.SetKeyStartTime(i, key);
    }
    probe.CloseFile();
}

QString CutJob::AddClipTask(const TMyCutItem& clip, QString& error)
{
    error.clear();
    const QString source = m_source ? m_source->FileName() : QString();
    const QFileInfo info(source);
    QString extension;
    if (m_settings.FastCut) {
        if (!info.suffix().isEmpty())
            extension = QLatin1Char('.') + info.suffix();
    } else {
        extension = m_settings.Extension;
    }
    const QString output = NextOutputFileName(OutputFolder, info.completeBaseName(), FileNameAddition, extension);

    const int task = m_encoder.AddTask(source, ClipInputOptions(clip, m_settings.FastCut));
    if (task < 0) {
        error = core::ErrorCaption() + QStringLiteral(": ") + m_encoder.LastErrorMessage();
        return {};
    }
    if (m_encoder.SetOutput(task, output, ClipOutputOptions(clip, m_settings, m_system.ProcessorCount(), m_source && m_source->FrameWidth() > 0)) < 0) {
        error = core::ErrorCaption() + QStringLiteral(": ") + m_encoder.LastErrorMessage();
        m_encoder.RemoveTask(task);
        return {};
    }
    return output;
}

void CutJob::BeginWork()
{
    FailedTasks = 0;
    Busy = true;
    m_totalPercent = 0;
    m_list.SetBusy(true);
    if (m_preview)
        m_preview->PausePreview();
    emit EditingEnabledChanged(false);
    m_panel.BeginWork(core::Messages().MS_BtnPause, core::Messages().MS_Cancel);
}

void CutJob::FFEncoderDoProgress(const ProgressReport& info)
{
    const std::int64_t clipPercent = info.TotalTime <= 0 ? 100 : info.OutputTime * 100 / info.TotalTime;
    const int taskCount = std::max(1, m_encoder.TaskCount());
    m_totalPercent = static_cast<int>(
        RoundHalfEven((info.TaskIndex * 100.0 + static_cast<double>(clipPercent)) * 100.0 / (taskCount * 100.0)));
    const QString counter = core::ReplaceText(
        core::ReplaceText(core::Messages().MS_Process, QStringLiteral("1%"), QString::number(info.TaskIndex + 1)),
        QStringLiteral("2%"), QString::number(m_encoder.TaskCount()));
    m_panel.ShowProgress(m_totalPercent, counter, QFileInfo(m_encoder.OutputFileName(info.TaskIndex)).fileName(),
        QString::number(info.FPS) + QStringLiteral("FPS"));
    // Lets Pause and Cancel respond during long tasks.
    QCoreApplication::processEvents();
}

void CutJob::FFEncoderDoTerminate(const TerminateReport& info)
{
    if (info.TaskIndex < 0) {
        ShowCompletion(FailedTasks);
        m_encoder.ClearTasks();
        emit JobFinished(FailedTasks);
    }
    if (info.Failed)
        ++FailedTasks;
}

void CutJob::ShowCompletion(int failed)
{
    const auto& ms = core::Messages();
    QString text = ms.MS_InfoComplet;
    if (failed >= 1)
        text += QStringLiteral(" (") + QString::number(failed) + QLatin1Char(' ') + core::ErrorCaption() + QLatin1Char(')');
    m_totalPercent = 100;
    m_panel.ShowCompletion(text, ms.MS_Open, ms.MS_Ok);
}

void CutJob::BtnTaskPauseClick()
{
    if (m_panel.PauseTag() == 1) {
        if (!FirstOutputFile.isEmpty() && QFileInfo(FirstOutputFile).isFile())
            m_shell.ShowFileInFileManager(FirstOutputFile);
        else if (!OutputFolder.isEmpty() && QFileInfo(OutputFolder).isDir())
            m_shell.OpenFolder(OutputFolder);
        return;
    }
    if (m_encoder.Paused())
        m_encoder.Resume();
    else
        m_encoder.Pause();
    m_panel.SetPauseCaption(m_encoder.Paused() ? core::Messages().MS_BtnResume : core::Messages().MS_BtnPause);
}

void CutJob::BtnTaskCancelClick()
{
    if (m_panel.CancelTag() == 1) {
        EndWork();
        return;
    }
    const bool wasPaused = m_encoder.Paused();
    if (!wasPaused)
        BtnTaskPauseClick();
    if (!boxes::AskYesNo(m_boxes, m_boxParent, core::Messages().MS_InfoCancelTask)) {
        if (!wasPaused)
            BtnTaskPauseClick();
        return;
    }
    m_encoder.Stop(false);
    EndWork();
}

void CutJob::EndWork()
{
    m_panel.HidePanel();
    emit EditingEnabledChanged(true);
    m_list.SetBusy(false);
    Busy = false;
}

bool CutJob::FormCloseQuery()
{
    if (m_panel.PanelVisible())
        return false;
    m_encoder.DetachEvents();
    m_encoder.Stop(true);
    return true;
}

} // namespace cut
