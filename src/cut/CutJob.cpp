/*
 * Turns the clip list into one encoder task per clip and starts them through the job controller.
 * StartCut refuses a missing source, a byte-mode source or a clip without length, pauses the
 * preview, asks the options dialog and stores its settings. When re-encoding, it finds each clip's
 * keyframe first. It then adds one task per clip through AddClipTask, whose option strings come
 * from ClipInputOptions and ClipOutputOptions. It starts the work only when every clip's task was
 * added.
 */
#include "cut/CutJob.h"

#include "core/FileNameFit.h"
#include "core/IProgressPanel.h"
#include "core/Messages.h"
#include "core/TimeText.h"
#include "cut/CutBoxes.h"
#include "cut/Preview.h"
#include "media/SourceInfo.h"
#include "platform/SystemInfo.h"

#include <QFileInfo>

namespace cut {

QString SecondsText(std::int64_t microseconds)
{
    // Exact decimal of the microsecond count: no binary rounding, no exponent.
    const bool negative = microseconds < 0;
    // The negation is done in unsigned arithmetic, so even the most negative int64 gets its true
    // magnitude.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(microseconds)
                                             : static_cast<std::uint64_t>(microseconds);
    QString text = QString::number(magnitude / 1'000'000);
    // The remainder is padded to six digits before trailing zeros are chopped, e.g. 40000 µs gives
    // "040000", then "04", so the result is "0.04".
    QString fraction = QStringLiteral("%1").arg(magnitude % 1'000'000, 6, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

QString ClipInputOptions(const TMyCutItem& clip, bool fastCut)
{
    // Re-encoding seeks the input to the keyframe at or before the clip, e.g. StartTime 12.5 s
    // with KeyStartTime 10 s gives " -ss 10". A KeyStartTime of 0 means none was found, and the
    // input then seeks to StartTime.
    const std::int64_t start = (!fastCut && clip.KeyStartTime > 0) ? clip.KeyStartTime : clip.StartTime;
    return QStringLiteral(" -ss ") + SecondsText(start);
}

QString ClipOutputOptions(const TMyCutItem& clip, const CutOutputSettings& s, int processorCount, bool hasVideo)
{
    QString o;
    auto add = [&o](const QString& item) { o += QLatin1Char(' ') + item; };
    if (s.FastCut) {
        add(QStringLiteral("-c copy"));
    } else if (s.SmartCut) {
        add(QStringLiteral("-c smart"));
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
        // This second, output-side seek skips from the keyframe to the exact start, e.g. 12.5 s −
        // 10 s gives "-ss 2.5".
        if (clip.KeyStartTime > 0)
            add(QStringLiteral("-ss ") + SecondsText(clip.StartTime - clip.KeyStartTime));
    }
    // The duration is always the clip's own length, measured from StartTime, whatever the input
    // seek was.
    add(QStringLiteral("-t ") + SecondsText(clip.EndTime - clip.StartTime));
    return o;
}

QString NextOutputFileName(const QString& folder, const QString& baseName, const QString& addition,
    const QString& extension)
{
    for (int counter = 1;; ++counter) {
        // The field width is a minimum: counter 1 gives "_clip001", and counter 1000 gives four
        // digits.
        const QString tail = addition + QStringLiteral("%1").arg(counter, 3, 10, QLatin1Char('0')) + extension;
        // The stem is fitted to the tail so that the counter and extension always survive in full.
        const QString name = folder + core::FitNameStem(baseName, tail) + tail;
        if (!QFileInfo::exists(name))
            return name;
    }
}

std::int64_t KeyframeAtOrBefore(job::IKeyframeProbe& probe, std::int64_t start)
{
    for (int flags : { 0, job::SeekBackward, job::SeekAny }) {
        // An attempt counts only when the seek succeeds, a frame decodes and that frame does not
        // lie after start. Otherwise the next flag set is tried.
        if (probe.Seek(flags, start) && probe.DecodeNext() && probe.FrameTime() <= start)
            return probe.FrameTime();
    }
    return -1;
}

CutJob::CutJob(CutSegmentList& list, job::IJobEncoder& encoder, ICutOptionsDialog& dialog, ui::IProgressPanel& panel,
    platform::IMessageBoxes& boxes, platform::IShell& shell, const platform::ISystemInfo& system,
    QObject* parent)
    : JobController(encoder, panel, boxes, shell, parent)
    , m_list(list)
    , m_dialog(dialog)
    , m_system(system)
{
}

QString CutJob::EmptyClipRefusal() const
{
    for (int i = 0; i < m_list.Count(); ++i) {
        const TMyCutItem& clip = m_list.Items()[i];
        if (clip.EndTime <= clip.StartTime)
            return core::ReplaceText(core::Messages().MS_EmptyClip, QStringLiteral("1%"), QString::number(i + 1));
    }
    return {};
}

void CutJob::StartCut()
{
    const auto& ms = core::Messages();
    // These checks run before the dialog, so a refused job asks nothing and changes no state.
    if (m_list.SourceLength() <= 0 || !m_source) {
        boxes::Info(Boxes(), BoxParent(), ms.MS_NeedVideo);
        return;
    }
    // Clip bounds are byte offsets then; the encoder seeks by time only.
    if (m_list.ByteMode()) {
        boxes::Info(Boxes(), BoxParent(), ms.MS_NoDuration);
        return;
    }
    // A clip without length would stop the whole job at its "-t 0"; say which
    // one before anything is asked or created.
    if (const QString refusal = EmptyClipRefusal(); !refusal.isEmpty()) {
        boxes::Info(Boxes(), BoxParent(), refusal);
        return;
    }
    PausePreview();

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
    // The folder the dialog confirmed wins unless its settings carry their own. Either way, the
    // stored settings hold the folder that is used.
    OutputFolder = settings.OutputFolder.isEmpty() ? folder : settings.OutputFolder;
    m_settings.OutputFolder = OutputFolder;

    QString errors;
    // Only re-encoding uses KeyStartTime. Fast and smart cuts seek from StartTime.
    if (!m_settings.FastCut && !m_settings.SmartCut)
        FindKeyframes();
    FirstOutputFile.clear();

    // Every clip is tried, even after a failure, so that one box can list all the errors, one per
    // line.
    for (const TMyCutItem& clip : m_list.Items()) {
        QString error;
        const QString output = AddClipTask(clip, error);
        if (!error.isEmpty()) {
            if (!errors.isEmpty())
                errors += QStringLiteral("\r\n");
            errors += error;
        } else if (FirstOutputFile.isEmpty()) {
            // The first clip that succeeded names the file shown when the job ends.
            FirstOutputFile = output;
        }
    }

    if (!errors.isEmpty()) {
        // A single failed clip drops the whole job: StartWork is not reached.
        DiscardSetUp();
        boxes::ErrorDefaultCaption(Boxes(), BoxParent(), errors);
        return;
    }
    StartWork();
}

void CutJob::FindKeyframes()
{
    job::IKeyframeProbe& probe = Encoder().Decoder();
    bool opened = false;
    for (int i = 0; i < m_list.Count(); ++i) {
        const std::int64_t start = m_list.Items()[i].StartTime;
        std::int64_t key = -1;
        if (!m_list.ByteMode()) {
            // A KnownKeyframe hint answers from the editor's earlier lookups. Without a hint,
            // every start counts as unknown.
            key = KnownKeyframe ? KnownKeyframe(start) : UnknownKeyframe;
            if (key == UnknownKeyframe) {
                // A failed open makes every lookup fail, which falls back to the clip's start.
                if (!opened)
                    probe.OpenFile(m_source->FileName());
                // The probe is opened at most once per job and is closed only when it was opened.
                opened = true;
                key = KeyframeAtOrBefore(probe, start);
            }
        }
        // A failed lookup (−1) is stored as 0, which ClipInputOptions and ClipOutputOptions treat
        // as no keyframe.
        m_list.SetKeyStartTime(i, std::max<std::int64_t>(0, key));
    }
    if (opened)
        probe.CloseFile();
}

QString CutJob::AddClipTask(const TMyCutItem& clip, QString& error)
{
    error.clear();
    const QString source = m_source ? m_source->FileName() : QString();
    const QFileInfo info(source);
    QString extension;
    const bool copying = m_settings.FastCut || m_settings.SmartCut;
    if (copying) {
        // A copy keeps the source's own extension. A source without a suffix gives an empty
        // extension.
        if (!info.suffix().isEmpty())
            extension = QLatin1Char('.') + info.suffix();
    } else {
        extension = m_settings.Extension;
    }
    QString output = NextOutputFileName(OutputFolder, info.completeBaseName(), FileNameAddition, extension);
    const bool hasVideo = m_source && m_source->FrameWidth() > 0;
    // A copy that has to go to another container gets that container's
    // extension, with its own free counter.
    const auto copyName = [&](const QString& offered) {
        return NextOutputFileName(OutputFolder, info.completeBaseName(), FileNameAddition,
            QLatin1Char('.') + QFileInfo(offered).suffix());
    };
    // In copy modes, AddOutputTask gets copyName so it can rename the output for another
    // container. The final name comes back through &output.
    if (!AddOutputTask(source, ClipInputOptions(clip, copying), output,
            ClipOutputOptions(clip, m_settings, m_system.ProcessorCount(), hasVideo), error,
            copying ? copyName : std::function<QString(const QString&)>(), &output))
        return {};
    return output;
}

QString CutJob::CounterText(int taskIndex, int taskCount) const
{
    // Both placeholders are filled in turn, e.g. taskIndex 0 of 3 puts "1" for "1%" and "3" for
    // "2%".
    return core::ReplaceText(
        core::ReplaceText(core::Messages().MS_Process, QStringLiteral("1%"), QString::number(taskIndex + 1)),
        QStringLiteral("2%"), QString::number(taskCount));
}

void CutJob::PausePreview()
{
    if (m_preview)
        m_preview->PausePreview();
}

void CutJob::LockEditing(bool busy)
{
    // While busy, ActionClickItem ignores clicks. The signal carries the inverse, meaning editing
    // is enabled when not busy.
    m_list.SetBusy(busy);
    emit EditingEnabledChanged(!busy);
}

} // namespace cut
