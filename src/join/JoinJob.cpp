#include "join/JoinJob.h"

#include "core/FormatCatalogue.h"
#include "core/Messages.h"
#include "join/JoinList.h"
#include "media/TFFEncoder.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "ui/PanelProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <exception>

namespace join {

namespace {

// Frame rate offered when the source's rate is unknown, so the option text
// never carries "-r 0".
constexpr int FallbackFrameRate = 25;

} // namespace

QString JoinOutputOptions(const JoinOutput& out, int W, int H, int processorCount)
{
    QString o;
    auto add = [&o](const QString& item) { o += QLatin1Char(' ') + item; };
    add(QStringLiteral("-c:v ") + out.VideoEncoder);
    add(QStringLiteral("-b:v ") + out.VideoBitrate + QLatin1Char('k'));
    add(QStringLiteral("-r ") + out.FrameRate);
    if (!out.FrameSize.isEmpty())
        add(QStringLiteral("-s ") + out.FrameSize);
    else
        add(QStringLiteral("-s ") + QString::number(W) + QLatin1Char('x') + QString::number(H));
    add(QStringLiteral("-ar ") + out.SampleRate);
    add(QStringLiteral("-b:a ") + out.AudioBitrate + QLatin1Char('k'));
    add(QStringLiteral("-c:a ") + out.AudioEncoder);
    add(QStringLiteral("-ac ") + out.Channels);
    const bool x264 = out.VideoEncoder == QLatin1String("libx264");
    if (x264 && processorCount > 1)
        add(QStringLiteral("-threads ") + QString::number(processorCount));
    if (x264)
        add(QStringLiteral("-pix_fmt yuv420p"));
    return o;
}

QString SuggestedJoinName(const QString& firstFile, const QString& addition)
{
    // Both separators count: a list may hold names written either way.
    QString name = firstFile.mid(std::max(firstFile.lastIndexOf(QLatin1Char('/')),
                                          firstFile.lastIndexOf(QLatin1Char('\\'))) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name + addition;
}

TJoinJob::TJoinJob(TMyJoinItems& items, media::TFFEncoder& encoder, IJoinerControl& joiner,
    IJoinOptionsQuery& query, ui::IProgressPanel& panel, IJoinHost& host, platform::IMessageBoxes& boxes,
    platform::IShell& shell, const platform::ISystemInfo& system, QObject* parent)
    : QObject(parent)
    , items_(items)
    , encoder_(encoder)
    , joiner_(joiner)
    , query_(query)
    , panel_(panel)
    , host_(host)
    , boxes_(boxes)
    , shell_(shell)
    , system_(system)
{
    connect(&encoder_, &media::TFFEncoder::OnProgress, this, &TJoinJob::FFEncoderDoProgress);
    connect(&encoder_, &media::TFFEncoder::OnTerminate, this, &TJoinJob::FFEncoderDoTerminate);
    attached_ = true;
    items_.SetBusyQuery([this] { return Busy; });
}

TJoinJob::~TJoinJob()
{
    // The list may outlive the job.
    items_.SetBusyQuery({});
}

int TJoinJob::ProcessorCount() const
{
    return system_.ProcessorCount();
}

void TJoinJob::StartJoin()
{
    const core::MessageTexts& ms = core::Messages();
    if (items_.Count() < 2) {
        boxes_.Information(boxParent_, ms.MS_NeedMore);
        return;
    }
    host_.PausePreview();

    const TMyJoinItem& first = items_.Item(0);
    // The frame size and rate come from the first entry; when it has no
    // picture (an audio file), from the first entry that has one.
    const TMyJoinItem* source = &first;
    for (const TMyJoinItem& item : items_.Items()) {
        if (item.Width > 0 && item.Height > 0) {
            source = &item;
            break;
        }
    }
    const int sourceRate = source->FrameRate > 0 ? source->FrameRate : FallbackFrameRate;

    QString folder = OutputFolder;
    QString name = SuggestedJoinName(first.FileName, FileNameAddition);
    JoinOutput out;
    if (!query_.ShowJoinOptions(source->Width, source->Height, sourceRate, folder, name, out))
        return;
    OutputFolder = folder;
    OutputName = name;
    output_ = out;

    joiner_.Reset();
    QString failed;
    for (const TMyJoinItem& item : items_.Items()) {
        if (joiner_.AddFile(item.FileName) < 0)
            failed += QStringLiteral("\r\n") + item.FileName;
    }
    if (!failed.isEmpty()) {
        boxes_.Error(boxParent_, core::ErrorCaption() + QLatin1Char(':') + failed);
        joiner_.Reset();
        return;
    }

    int W = source->Width;
    int H = source->Height;
    if (!out.FrameSize.isEmpty()) {
        const QSize size = core::ParseFrameSize(out.FrameSize);
        W = size.width();
        H = size.height();
    }
    QString error;
    if (!joiner_.SetOutputFrame(W, H, QStringLiteral("black"), error)) {
        boxes_.Error(boxParent_, core::ErrorCaption() + QStringLiteral(": ") + error);
        joiner_.Reset();
        return;
    }

    outputOptions_ = JoinOutputOptions(out, W, H, ProcessorCount());
    try {
        media::TInputOptions input;
        input.Options = QStringLiteral("-f ffjoin");
        const int task = encoder_.AddTask(joiner_.Identity(), input);
        if (task < 0) {
            boxes_.Error(boxParent_, core::ErrorCaption() + QStringLiteral(": ") + encoder_.LastErrorMessage());
            ClearEncoderTasks();
            return;
        }
        media::TOutputOptions output;
        output.Options = outputOptions_;
        if (encoder_.SetOutput(task, OutputFolder + OutputName, output) < 0) {
            boxes_.Error(boxParent_, core::ErrorCaption() + QStringLiteral(": ") + encoder_.LastErrorMessage());
            ClearEncoderTasks();
            return;
        }
    } catch (const std::exception& e) {
        // The encoder refuses new tasks while an earlier (cancelled) job is
        // still winding down.
        boxes_.Error(boxParent_, core::ErrorCaption() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return;
    }

    if (encoder_.TaskCount() > 0) {
        BeginWork();
        encoder_.SetThreadPriority(QThread::NormalPriority);
        try {
            encoder_.StartTask(1);
        } catch (const std::exception&) {
            boxes_.Warning(boxParent_, encoder_.LastErrorMessage());
        }
    }
}

void TJoinJob::ClearEncoderTasks()
{
    try {
        encoder_.ClearTasks();
    } catch (const std::exception&) {
        // Still running (its final report is being delivered): clear once
        // the event has returned.
        QTimer::singleShot(0, this, [this] {
            try {
                encoder_.ClearTasks();
            } catch (const std::exception&) {
            }
        });
    }
}

void TJoinJob::BeginWork()
{
    const core::MessageTexts& ms = core::Messages();
    FailedTasks = 0;
    Busy = true;
    percent_ = 0;
    host_.PausePreview();
    host_.LockWindow(true);
    panel_.BeginWork(ms.MS_BtnPause, ms.MS_Cancel);
    // A join has one task and shows no counter, not even before its first report.
    panel_.ShowProgress(0, QString(), QString(), QString());
}

void TJoinJob::FFEncoderDoProgress(const media::TProgressInfo& info)
{
    int percent = 100;
    if (info.TotalTime > 0)
        percent = static_cast<int>(std::clamp<std::int64_t>(info.OutputTime * 100 / info.TotalTime, 0, 100));
    percent_ = percent;
    const QString output = QFileInfo(encoder_.GetOutputOptions(info.TaskIndex, 0).FileName).fileName();
    // One task: no "n of m" counter.
    panel_.ShowProgress(percent, QString(), output, QString::number(info.FPS) + QStringLiteral("FPS"));
    QCoreApplication::processEvents();
}

void TJoinJob::FFEncoderDoTerminate(const media::TTerminateInfo& info)
{
    if (info.TaskIndex < 0) {
        ShowCompletion(FailedTasks);
        ClearEncoderTasks();
    }
    if (info.Failed)
        ++FailedTasks;
}

void TJoinJob::ShowCompletion(int failed)
{
    const core::MessageTexts& ms = core::Messages();
    QString text = ms.MS_InfoComplet;
    if (failed >= 1)
        text += QStringLiteral(" (") + QString::number(failed) + QLatin1Char(' ') + core::ErrorCaption()
            + QLatin1Char(')');
    percent_ = 100;
    panel_.ShowCompletion(text, ms.MS_Open, ms.MS_Ok);
    emit JobFinished(failed);
}

void TJoinJob::BtnTaskPauseClick()
{
    const core::MessageTexts& ms = core::Messages();
    if (panel_.PauseTag() == 1) {
        const QString file = OutputFolder + OutputName;
        if (!OutputName.isEmpty() && QFileInfo(file).isFile())
            shell_.ShowFileInFileManager(file);
        else if (!OutputFolder.isEmpty() && QFileInfo(OutputFolder).isDir())
            shell_.OpenFolder(OutputFolder);
        return;
    }
    if (encoder_.Paused())
        encoder_.Resume();
    else
        encoder_.Pause();
    panel_.SetPauseCaption(encoder_.Paused() ? ms.MS_BtnResume : ms.MS_BtnPause);
}

void TJoinJob::BtnTaskCancelClick()
{
    if (panel_.CancelTag() == 1) {
        EndWork();
        return;
    }
    const bool wasPaused = encoder_.Paused();
    if (!wasPaused)
        BtnTaskPauseClick();
    const bool yes = boxes_.Question(boxParent_, core::Messages().MS_InfoCancelTask);
    if (panel_.CancelTag() == 1) {
        // The job finished while the question was open: the panel now offers
        // Open folder and Ok; a Yes simply dismisses it.
        if (yes)
            EndWork();
        return;
    }
    if (!yes) {
        if (!wasPaused)
            BtnTaskPauseClick();
        return;
    }
    encoder_.Stop(false);
    EndWork();
}

void TJoinJob::EndWork()
{
    panel_.HidePanel();
    host_.LockWindow(false);
    Busy = false;
}

bool TJoinJob::FormCloseQuery()
{
    if (panel_.PanelVisible())
        return false;
    if (attached_) {
        disconnect(&encoder_, nullptr, this, nullptr);
        attached_ = false;
    }
    encoder_.Stop(true);
    host_.DetachPreviewEvents();
    return true;
}

} // namespace join
