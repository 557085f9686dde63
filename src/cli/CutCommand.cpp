/*
 * Runs the cut subcommand headless. ParseCutCommandLine turns the arguments into a CutCommandLine,
 * and RunCutCommand then loads the encoder libraries, opens the source, loads the clips into a
 * CutSegmentList and drives a CutJob until it finishes. The job's options question is answered by
 * CommandLineOptions, which calls ResolveCutSettings with the source's size and frame rate when
 * --recode is given. Message boxes and progress lines go to err through the console classes, and
 * each completed output path goes to out. Parsing must succeed before anything is opened, and the
 * list is filled before StartCut.
 */
#include "cli/CutCommand.h"

#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/ConsoleProgressPanel.h"
#include "cli/NullShell.h"

#include "core/FormatCatalogue.h"
#include "core/Messages.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "cut/CutJob.h"
#include "cut/CutSegmentList.h"
#include "job/EncoderAdapter.h"
#include "media/DecoderSourceInfo.h"
#include "media/TFFDecoder.h"
#include "media/TFFEncoder.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

namespace cut {

namespace {

// The options dialog's answer, resolved against the source the job reports.
class CommandLineOptions : public ICutOptionsDialog {
public:
    // Holds line by reference, so the caller's CutCommandLine must outlive this object. In
    // RunCutCommand, folder already ends with a separator.
    CommandLineOptions(const CutCommandLine& line, QString folder, QTextStream& err)
        : m_line(line)
        , m_folder(std::move(folder))
        , m_err(err)
    {
    }
    // The job calls this with the source's format name, frame size and frame rate. Returning false
    // refuses the cut; by then the reason has already been written to err.
    bool ShowCutOptions(const QString& formatName, int frameWidth, int frameHeight, int frameRate,
        QString& outputFolder, CutOutputSettings& settings) override
    {
        // Without --recode the streams are copied, and this refuses the "rm" format for both the
        // fast and the smart mode.
        if (!m_line.Recode && formatName == QLatin1String("rm")) {
            m_err << "RealMedia sources can only be cut with --recode." << Qt::endl;
            Refused = true;
            return false;
        }
        // Resets settings so that a copy cut carries no encoder fields; only the --recode branch
        // fills them through ResolveCutSettings.
        settings = {};
        if (m_line.Recode) {
            const QString error = ResolveCutSettings(m_line, frameWidth, frameHeight, frameRate, settings);
            if (!error.isEmpty()) {
                m_err << error << Qt::endl;
                Refused = true;
                return false;
            }
        }
        // Exactly one mode results: fast copy when neither flag is given, smart with --smart, and
        // a re-encode with --recode, since the parser rejects the two flags together.
        settings.FastCut = !m_line.Recode && !m_line.Smart;
        settings.SmartCut = m_line.Smart;
        settings.OutputFolder = m_folder;
        outputFolder = m_folder;
        return true;
    }
    // Set whenever ShowCutOptions returns false; the reason is already on err.
    bool Refused = false;

private:
    const CutCommandLine& m_line;
    QString m_folder;
    QTextStream& m_err;
};

// Accepts only text that converts to a long long above zero and has no leading plus sign: "25"
// passes, while "0", "-3", "+25" and "2.5" fail.
bool isPositiveInteger(const QString& text)
{
    bool ok = false;
    const long long v = text.toLongLong(&ok);
    return ok && v > 0 && !text.startsWith(QLatin1Char('+'));
}

} // namespace

// Printed after every parse error in RunCutCommand, below the error text.
QString CutCommandUsage()
{
    return QStringLiteral(
        "usage: snipwell-cli cut SOURCE --out DIR [--clip START-END]... [--recode | --smart]\n"
        "       [--format avi|flv|mkv|mov|mp4|mpg|wmv] [--video-codec NAME] [--video-bitrate KBPS]\n"
        "       [--frame-rate FPS] [--frame-size WxH] [--audio-codec NAME] [--audio-bitrate KBPS]\n"
        "       [--sample-rate HZ] [--channels 1|2] [--suffix TEXT]\n"
        "Times are seconds (12.5) or HH:MM:SS.mmm. Without --clip one clip spans the whole source.\n"
        "Encoding options need --recode; an option left out means Auto.\n"
        "--smart starts each clip at its exact picture, re-encoding only up to the first keyframe.");
}

// Matches the trimmed text against two forms, plain seconds or H:MM:SS, each with up to six
// decimal digits. The fraction is padded on the right to six digits, so it counts microseconds:
// "12.5" gives 12 s plus 500000, that is 12,500,000 µs; "1:02:03.25" gives 3723 s plus 250000,
// that is 3,723,250,000 µs. Any other text, including one with seven or more decimals, yields
// nullopt.
std::optional<std::int64_t> ParseTimeText(const QString& text)
{
    static const QRegularExpression seconds(QStringLiteral(R"(^(\d+)(?:\.(\d{1,6}))?$)"));
    // Minutes and seconds must be two digits from 00 to 59, while hours take any number of digits.
    static const QRegularExpression clock(QStringLiteral(R"(^(\d+):([0-5]\d):([0-5]\d)(?:\.(\d{1,6}))?$)"));
    auto fraction = [](const QString& digits) -> std::int64_t {
        return digits.isEmpty() ? 0 : QString(digits).leftJustified(6, QLatin1Char('0')).toLongLong();
    };
    const QString t = text.trimmed();
    if (auto m = seconds.match(t); m.hasMatch()) {
        bool ok = false;
        const qlonglong s = m.captured(1).toLongLong(&ok);
        // Seconds are capped at one billion, and hours at 100,000 below, so the microsecond
        // product stays far inside int64. A digit string too long for qlonglong fails the
        // conversion instead.
        if (!ok || s > 1'000'000'000LL)
            return std::nullopt;
        return s * 1'000'000 + fraction(m.captured(2));
    }
    if (auto m = clock.match(t); m.hasMatch()) {
        bool ok = false;
        const qlonglong h = m.captured(1).toLongLong(&ok);
        if (!ok || h > 100'000)
            return std::nullopt;
        const std::int64_t s = h * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
        return s * 1'000'000 + fraction(m.captured(4));
    }
    return std::nullopt;
}

// Consumes the arguments from left to right. Options may appear anywhere, and the argument that
// matches no option is the source. Value options take the next argument unless it starts with
// "--", so "--out --recode" is an error rather than a folder. A repeated value option keeps its
// last value, while each --clip appends. After the loop the cross-checks run in order: source and
// --out required, --recode and --smart exclusive, encoding options only with --recode, then
// format, numbers, frame size and channels. The first failing check's text is returned.
QString ParseCutCommandLine(const QStringList& args, CutCommandLine& line)
{
    // Clears line so that nothing from an earlier call survives into this parse.
    line = {};
    QStringList rest = args;
    auto takeValue = [&rest](const QString& option, QString& value) -> QString {
        if (rest.isEmpty() || rest.first().startsWith(QLatin1String("--")))
            return QStringLiteral("%1 needs a value.").arg(option);
        value = rest.takeFirst();
        return {};
    };
    struct ValueOption {
        const char* name;
        QString* field;
    };
    // Maps each value option to the field it fills. Every entry except --out counts as an encoding
    // option for the --recode check further down.
    const ValueOption valueOptions[] = {
        { "--format", &line.Format },
        { "--video-codec", &line.VideoCodec },
        { "--video-bitrate", &line.VideoBitrate },
        { "--frame-rate", &line.FrameRate },
        { "--frame-size", &line.FrameSize },
        { "--audio-codec", &line.AudioCodec },
        { "--audio-bitrate", &line.AudioBitrate },
        { "--sample-rate", &line.SampleRate },
        { "--channels", &line.Channels },
        { "--out", &line.OutDir },
    };
    bool encodingGiven = false;
    while (!rest.isEmpty()) {
        const QString arg = rest.takeFirst();
        if (arg == QLatin1String("--recode")) {
            line.Recode = true;
            continue;
        }
        if (arg == QLatin1String("--smart")) {
            line.Smart = true;
            continue;
        }
        if (arg == QLatin1String("--clip")) {
            QString value;
            if (QString e = takeValue(arg, value); !e.isEmpty())
                return e;
            // Splits at the first dash, which must not be the first character: "10-12.5" gives
            // 10,000,000 to 12,500,000 µs, while "-5" or "5" is rejected. Neither time form
            // contains a dash, so the first dash is the separator.
            const int dash = value.indexOf(QLatin1Char('-'));
            const auto start = dash > 0 ? ParseTimeText(value.left(dash)) : std::nullopt;
            const auto end = dash > 0 ? ParseTimeText(value.mid(dash + 1)) : std::nullopt;
            if (!start || !end)
                return QStringLiteral("Bad clip \"%1\": write START-END in seconds or HH:MM:SS.mmm.").arg(value);
            // A clip without length is the job's to refuse, by its number.
            if (*end < *start)
                return QStringLiteral("Bad clip \"%1\": the end must come after the start.").arg(value);
            line.Clips.append({ *start, *end });
            continue;
        }
        // Unlike the other value options, --suffix takes its next argument even when it begins
        // with "--". It rejects "/" on every platform and the native separator as well.
        if (arg == QLatin1String("--suffix")) {
            QString value;
            if (rest.isEmpty())
                return QStringLiteral("--suffix needs a value.");
            value = rest.takeFirst(); // may be empty or start with "-"
            if (value.contains(QLatin1Char('/')) || value.contains(QDir::separator()))
                return QStringLiteral("The suffix must not contain a folder separator.");
            // A suffix that is set, even to an empty string, overrides the options file's
            // FileNameAddition in RunCutCommand.
            line.Suffix = value;
            continue;
        }
        bool matched = false;
        for (const ValueOption& option : valueOptions) {
            if (arg == QLatin1String(option.name)) {
                if (QString e = takeValue(arg, *option.field); !e.isEmpty())
                    return e;
                if (option.field != &line.OutDir)
                    encodingGiven = true;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // An unmatched argument starting with "--" is an error; any other is the source, and a
        // second such argument is refused.
        if (arg.startsWith(QLatin1String("--")))
            return QStringLiteral("Unknown option %1.").arg(arg);
        if (!line.Source.isEmpty())
            return QStringLiteral("Only one source file can be cut at a time (got \"%1\" too).").arg(arg);
        line.Source = arg;
    }
    if (line.Source.isEmpty())
        return QStringLiteral("No source file given.");
    if (line.OutDir.isEmpty())
        return QStringLiteral("No output folder given (--out DIR).");
    // These checks run only after every argument has been read, so option order does not change
    // the outcome.
    if (line.Recode && line.Smart)
        return QStringLiteral("Choose one of --recode and --smart.");
    if (encodingGiven && !line.Recode)
        return QStringLiteral("Encoding options apply only with --recode.");

    // The format must equal one of the short names in core::OutputFormats().
    if (!line.Format.isEmpty()) {
        bool known = false;
        for (const core::OutputFormat& f : core::OutputFormats())
            known = known || f.Name == line.Format;
        if (!known)
            return QStringLiteral("Unknown format \"%1\": use avi, flv, mkv, mov, mp4, mpg or wmv.").arg(line.Format);
    }
    // Bitrates, frame rate and sample rate must be whole numbers above zero; frame size and
    // channels have their own checks below.
    for (const QString* number : { &line.VideoBitrate, &line.FrameRate, &line.AudioBitrate, &line.SampleRate }) {
        if (!number->isEmpty() && !isPositiveInteger(*number))
            return QStringLiteral("\"%1\" is not a positive whole number.").arg(*number);
    }
    if (!line.FrameSize.isEmpty()) {
        // Each side has 1 to 5 digits with no leading zero, joined by a lowercase x: "640x480"
        // passes, while "0640x480", "640X480" and "100000x1" fail.
        static const QRegularExpression size(QStringLiteral(R"(^[1-9]\d{0,4}x[1-9]\d{0,4}$)"));
        if (!size.match(line.FrameSize).hasMatch())
            return QStringLiteral("Bad frame size \"%1\": write WIDTHxHEIGHT, e.g. 640x480.").arg(line.FrameSize);
    }
    if (!line.Channels.isEmpty() && line.Channels != QLatin1String("1") && line.Channels != QLatin1String("2"))
        return QStringLiteral("--channels takes 1 or 2.");
    return {};
}

// Fills the encoding fields of settings for a re-encode. A missing format means mp4, and any named
// codec must appear in that format's offered list. Each option left empty falls back to Auto, as
// the existing comment below describes, and a missing channel count becomes 2. Returns an error
// text, empty on success.
QString ResolveCutSettings(const CutCommandLine& line, int width, int height, int frameRate,
    CutOutputSettings& settings)
{
    const QString name = line.Format.isEmpty() ? QStringLiteral("mp4") : line.Format;
    QString description;
    // The description of the last catalogue entry with this short name is kept. The core helpers
    // below take it to find the extension, the encoders and the Auto values.
    for (const core::OutputFormat& f : core::OutputFormats()) {
        if (f.Name == name)
            description = f.Description;
    }
    if (description.isEmpty())
        return QStringLiteral("Unknown format \"%1\".").arg(name);

    if (!line.VideoCodec.isEmpty() && !core::VideoCodecList(name).contains(line.VideoCodec))
        return QStringLiteral("Video codec \"%1\" is not offered for %2; choose one of: %3.")
            .arg(line.VideoCodec, name, core::VideoCodecList(name).join(QStringLiteral(", ")));
    if (!line.AudioCodec.isEmpty() && !core::AudioCodecList(name).contains(line.AudioCodec))
        return QStringLiteral("Audio codec \"%1\" is not offered for %2; choose one of: %3.")
            .arg(line.AudioCodec, name, core::AudioCodecList(name).join(QStringLiteral(", ")));

    // As the encoding settings dialog's OK: Auto takes the source's frame
    // rate, its size, and the bitrate computed from the size, the source's
    // frame rate and the codec.
    const QString videoChoice = core::ResolveVideoCodec(description, line.VideoCodec);
    const QString audioChoice = core::ResolveAudioCodec(description, line.AudioCodec);
    // Writes the source size as WxH text, for example 1920 and 1080 become "1920x1080", so that it
    // can be compared with a --frame-size text.
    const QString sourceSize = QString::number(width) + QLatin1Char('x') + QString::number(height);
    const QString frameSize = line.FrameSize.isEmpty() ? sourceSize : line.FrameSize;
    const QSize parsed = core::ParseFrameSize(frameSize);

    settings.FastCut = false;
    settings.Extension = core::ExtensionOf(description);
    settings.VideoEncoder = core::ChoiceEncoder(videoChoice);
    settings.FrameRate = line.FrameRate.isEmpty() ? QString::number(frameRate) : line.FrameRate;
    // An empty FrameSize means keep the source size, so --frame-size 1920x1080 on a 1920x1080
    // source also yields an empty value.
    settings.FrameSize = frameSize == sourceSize ? QString() : frameSize;
    settings.VideoBitrate = line.VideoBitrate.isEmpty()
        ? core::AutoVideoBitrate(parsed.width(), parsed.height(), frameRate, videoChoice)
        : line.VideoBitrate;
    settings.AudioEncoder = core::ChoiceEncoder(audioChoice);
    settings.AudioBitrate = line.AudioBitrate.isEmpty() ? core::AutoAudioBitrate(description) : line.AudioBitrate;
    settings.SampleRate = line.SampleRate.isEmpty() ? core::AutoSampleRate(description) : line.SampleRate;
    settings.Channels = line.Channels.isEmpty() ? QStringLiteral("2") : line.Channels;
    return {};
}

// Sets up in this order: parse, check the folder, load the encoder libraries from the LibAV folder
// under core::AppFolder(), open the source, then build the list. Every failure here returns 2
// before a job exists. It then runs the job inside a local QEventLoop until JobFinished and
// returns 1 if FailedTasks is nonzero.
int RunCutCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    CutCommandLine line;
    if (const QString error = ParseCutCommandLine(args, line); !error.isEmpty()) {
        err << error << Qt::endl << CutCommandUsage() << Qt::endl;
        return 2;
    }
    const auto& ms = core::Messages();
    QString folder = line.OutDir.trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        err << ms.MS_PathNotExist << Qt::endl;
        return 2;
    }
    // Adds a trailing separator so that the options object and the job both receive a folder text
    // ending in one.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();

    media::TFFEncoder encoder;
    if (!encoder.LibrariesLoaded() && !encoder.LoadLibraries(core::AppFolder() + QStringLiteral("LibAV") + QDir::separator())) {
        err << ms.MS_ErrorLib << ' ' << encoder.LastErrorMessage() << Qt::endl;
        return 2;
    }

    const QString sourcePath = QFileInfo(line.Source).absoluteFilePath();
    media::TFFDecoder decoder;
    if (!decoder.OpenFile(sourcePath)) {
        err << ms.MS_ErrorOpen << ' ' << decoder.LastErrorMessage() << Qt::endl;
        return 2;
    }
    // A source without a duration but with a positive file size is treated in byte mode, with
    // positions measured in bytes. If neither value is positive, the source is refused.
    const std::int64_t duration = decoder.FileStreamInfo().Duration;
    const bool byteMode = duration <= 0 && decoder.FileSize() > 0;
    const std::int64_t length = byteMode ? decoder.FileSize() : duration;
    if (length <= 0) {
        err << ms.MS_ErrorOpen << Qt::endl;
        return 2;
    }

    cli::ConsoleMessageBoxes boxes(err);
    cli::ConsoleProgressPanel panel(err);
    cli::NullShell shell;
    platform::SystemInfo system;
    CutSegmentList list(boxes);
    list.OpenSource(length, byteMode);

    // The first clip uses the item the list already holds, and each later clip adds one first. If
    // Count is then not i + 1, the add was refused. With no --clip the loop does nothing, and the
    // list stays as OpenSource left it.
    for (int i = 0; i < line.Clips.size(); ++i) {
        auto [start, end] = line.Clips[i];
        if (i > 0) {
            list.ActionAddItem();
            if (list.Count() != i + 1)
                return 2; // the item limit, already reported
        }
        if (byteMode)
            continue; // the job refuses byte-mode sources with its own message
        if (start >= length) {
            err << QStringLiteral("Clip %1 starts at or after the end of the source (%2).")
                       .arg(i + 1)
                       .arg(core::FormatMediaTime(length))
                << Qt::endl;
            return 2;
        }
        list.SetTag(TagKind::Start, start, true);
        // The end is clamped to the source length: "90-200" on a 120 s source becomes 90,000,000
        // to 120,000,000 µs.
        list.SetTag(TagKind::End, std::min(end, length), true);
    }

    media::DecoderSourceInfo source(decoder);
    job::EncoderAdapter adapter(encoder);
    CommandLineOptions options(line, folder, err);
    CutJob job(list, adapter, options, panel, boxes, shell, system);
    job.SetSource(&source);
    job.OutputFolder = folder;
    // An explicit --suffix, even an empty one, wins; otherwise the cut editor's FileNameAddition
    // from the options file is used.
    job.FileNameAddition = line.Suffix ? *line.Suffix : core::OptionsFile().ReadEditor(core::EditorKind::Cut).FileNameAddition;

    // Handles each encoder task that ends, ignoring negative task indices. A failed task prints
    // its file and error to err, and a completed one prints its output path to out. Clips are
    // numbered from 1.
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, &job, [&](const media::TTerminateInfo& info) {
        if (info.TaskIndex < 0)
            return;
        const QString file = encoder.GetOutputOptions(info.TaskIndex, 0).FileName;
        for (const QString& note : info.Notes)
            err << QStringLiteral("Clip %1: %2").arg(info.TaskIndex + 1).arg(note) << Qt::endl;
        if (info.Failed)
            err << QStringLiteral("Clip %1 failed: %2: %3").arg(info.TaskIndex + 1).arg(file, info.ErrorMessage) << Qt::endl;
        else if (info.Completed)
            out << file << Qt::endl;
        for (const QString& note : info.Notes)
            err << QStringLiteral("Clip %1: %2").arg(info.TaskIndex + 1).arg(note) << Qt::endl;
    });
    QEventLoop loop;
    bool finished = false;
    // finished records a JobFinished that is emitted during StartCut itself. In that case quit
    // runs before the loop is started, so exec must be skipped or it would wait forever.
    QObject::connect(&job, &CutJob::JobFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });

    job.StartCut();
    // Problems counts error and warning boxes, so a warning during StartCut also ends with 2 even
    // if the job went busy, and the running encoder is stopped.
    if (!job.Busy || boxes.Problems > 0) {
        // Refused before starting (reasons printed), or the encoder could not start.
        if (job.Busy)
            encoder.Stop(true);
        return 2;
    }
    if (!finished)
        loop.exec();
    return job.FailedTasks > 0 ? 1 : 0;
}

} // namespace cut

namespace {

// Binds text streams to stdout and stderr; QTextStream flushes each one when it is destroyed on
// return.
int RunCut(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return cut::RunCutCommand(arguments, out, err);
}

// Adds "cut" to cli::Commands() during static initialisation.
const cli::Registration registration { "cut",
    "cut SOURCE --out DIR [--clip START-END]... [--recode] [--format avi|flv|mkv|mov|mp4|mpg|wmv] "
    "[--video-codec NAME] [--video-bitrate KBPS] [--frame-rate FPS] [--frame-size WxH] [--audio-codec NAME] "
    "[--audio-bitrate KBPS] [--sample-rate HZ] [--channels 1|2] [--suffix TEXT]",
    &RunCut };

} // namespace
