/*
 * Runs the join job. StartJoin checks that the list has at least two entries, asks the options
 * step for the output, fills the joiner with every listed file, sets its output frame with a black
 * pad colour and gives the encoder one task that reads "-f ffjoin" from the joiner's identity with
 * the options built by JoinOutputOptions. SuggestedJoinName derives the default output name from
 * the first entry. While the job exists the list asks it whether it is busy; the destructor
 * removes that query again.
 */
#include "join/JoinJob.h"

#include "core/FileNameFit.h"
#include "core/FormatCatalogue.h"
#include "core/IProgressPanel.h"
#include "core/Messages.h"
#include "join/JoinList.h"
#include "platform/MessageBoxes.h"
#include "platform/SystemInfo.h"

#include <QFileInfo>

namespace join {

namespace {

// Frame rate offered when the source's rate is unknown, so the option text
// never carries "-r 0".
constexpr int FallbackFrameRate = 25;

} // namespace

// Builds the output option text, each item preceded by a space, so the result begins with one. An
// empty FrameSize falls back to W x H; libx264 also gets a thread count when more than one
// processor is present, and always yuv420p.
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
    // dot > 0 keeps a name beginning with its only dot, such as ".clip", whole.
    if (dot > 0)
        name.truncate(dot);
    // The dialog appends the format's extension later: leave room for the longest.
    QString longestExtension;
    for (const core::OutputFormat& format : core::OutputFormats()) {
        // Lengths are compared in UTF-8 bytes.
        if (format.Extension.toUtf8().size() > longestExtension.toUtf8().size())
            longestExtension = format.Extension;
    }
    // The stem is fitted with the addition and the longest extension reserved, and only the
    // addition is appended here.
    return core::FitNameStem(name, addition + longestExtension) + addition;
}

TJoinJob::TJoinJob(TMyJoinItems& items, job::IJobEncoder& encoder, IJoinerControl& joiner,
    IJoinOptionsQuery& query, ui::IProgressPanel& panel, IJoinHost& host, platform::IMessageBoxes& boxes,
    platform::IShell& shell, const platform::ISystemInfo& system, QObject* parent)
    : JobController(encoder, panel, boxes, shell, parent)
    , items_(items)
    , joiner_(joiner)
    , query_(query)
    , host_(host)
    , system_(system)
{
    // The query captures this, which is why the destructor must clear it.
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

QString TJoinJob::OutputToShow() const
{
    return OutputName.isEmpty() ? QString() : OutputFolder + OutputName;
}

void TJoinJob::StartJoin()
{
    const core::MessageTexts& ms = core::Messages();
    if (items_.Count() < 2) {
        Boxes().Information(BoxParent(), ms.MS_NeedMore);
        return;
    }
    PausePreview();

    const TMyJoinItem& first = items_.Item(0);
    // The frame size and rate come from the first entry; when it has no
    // picture (an audio file), from the first entry that has one.
    const TMyJoinItem* source = &first;
    // Picks the first entry with a picture, scanning from the first; when none has one, source
    // stays on the first entry.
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
    // A cancelled dialog leaves OutputFolder and OutputName as they were.
    if (!query_.ShowJoinOptions(source->Width, source->Height, sourceRate, folder, name, out))
        return;
    OutputFolder = folder;
    OutputName = name;
    output_ = out;

    // Inputs from an earlier join are discarded first; every file is tried, so the message lists
    // all that failed at once.
    joiner_.Reset();
    QString failed;
    for (const TMyJoinItem& item : items_.Items()) {
        if (joiner_.AddFile(item.FileName) < 0)
            failed += QStringLiteral("\r\n") + item.FileName;
    }
    if (!failed.isEmpty()) {
        Boxes().Error(BoxParent(), core::ErrorCaption() + QLatin1Char(':') + failed);
        // A partly filled joiner is emptied again so no incomplete list is left for a later join.
        joiner_.Reset();
        return;
    }

    int W = source->Width;
    int H = source->Height;
    // A frame size chosen in the dialog ("WxH") replaces the source's size for both the joiner and
    // the option text.
    if (!out.FrameSize.isEmpty()) {
        const QSize size = core::ParseFrameSize(out.FrameSize);
        W = size.width();
        H = size.height();
    }
    QString error;
    if (!joiner_.SetOutputFrame(W, H, QStringLiteral("black"), error)) {
        Boxes().Error(BoxParent(), core::ErrorCaption() + QStringLiteral(": ") + error);
        joiner_.Reset();
        return;
    }

    outputOptions_ = JoinOutputOptions(out, W, H, ProcessorCount());
    if (!AddOutputTask(joiner_.Identity(), QStringLiteral("-f ffjoin"), OutputFolder + OutputName, outputOptions_,
            error)) {
        Boxes().Error(BoxParent(), error);
        DiscardSetUp();
        return;
    }
    StartWork();
}

} // namespace join
