/*
 * Provides the join and probe subcommands. For join, ParseJoinCommandLine collects the files, the
 * output folder, an optional name and the raw encoding arguments. RunJoinCommand then loads the
 * encoder, adds every file to a TMyJoinItems list and runs a TJoinJob in a local event loop.
 * CommandLineJoinOptions answers the job's options query through ResolveJoinSettings and
 * CheckJoinTarget. The joined path goes to out, and errors and progress go to err. Probe opens one
 * file and prints key=value lines taken from the list's probing and an audio decoder.
 */
#include "cli/JoinCommand.h"

#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/ConsoleProgressPanel.h"
#include "cli/CutCommand.h"
#include "cli/NullShell.h"

#include "core/FormatCatalogue.h"
#include "core/Messages.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "join/DecoderProbe.h"
#include "join/FFJoin/FFJoin.h"
#include "join/JoinJob.h"
#include "join/JoinList.h"
#include "join/JoinerControl.h"
#include "job/EncoderAdapter.h"
#include "media/TFFDecoder.h"
#include "media/TFFDecoderJoin.h"
#include "media/TFFEncoder.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace join {

namespace {

// The options dialog's answer: the folder and name checked as OK checks
// them, the encoding options resolved for the first entry.
class CommandLineJoinOptions : public IJoinOptionsQuery {
public:
    // Holds line by reference, so the caller's JoinCommandLine must outlive this object.
    CommandLineJoinOptions(const JoinCommandLine& line, QTextStream& err) : line_(line), err_(err) {}
    // Receives the first entry's width, height and rate together with a proposed name. Encoding is
    // resolved first because its extension is needed to check the target, and --name, when given,
    // replaces the proposed name. On success, folder and name come back as checked, the name with
    // the extension appended, and out carries them along with the encoding fields.
    bool ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out) override
    {
        JoinOutput result;
        QString extension;
        if (const QString e = ResolveJoinSettings(line_, w, h, r, result, extension); !e.isEmpty()) {
            err_ << e << Qt::endl;
            Refused = true;
            return false;
        }
        QString f = line_.OutDir;
        QString n = line_.Name ? *line_.Name : name;
        if (const QString e = CheckJoinTarget(f, n, extension); !e.isEmpty()) {
            err_ << e << Qt::endl;
            Refused = true;
            return false;
        }
        result.Folder = f;
        result.Name = n + extension;
        folder = result.Folder;
        name = result.Name;
        out = result;
        return true;
    }
    bool Refused = false;

private:
    const JoinCommandLine& line_;
    QTextStream& err_;
};

} // namespace

QString JoinCommandUsage()
{
    return QStringLiteral(
        "usage: snipwell-cli join FILE FILE... --out DIR [--name NAME]\n"
        "       [--format avi|flv|mkv|mov|mp4|mpg|wmv] [--video-codec NAME] [--video-bitrate KBPS]\n"
        "       [--frame-rate FPS] [--frame-size WxH] [--audio-codec NAME] [--audio-bitrate KBPS]\n"
        "       [--sample-rate HZ] [--channels 1|2]\n"
        "The files are joined in the order given. --name is the output name without extension\n"
        "(default: the first file's name and the FileNameAddition of Options.ini); an encoding\n"
        "option left out means Auto.");
}

// Unlike the cut parser, --out and --name take the next argument even when it begins with "--",
// and every argument not starting with "--" becomes one more input file, in order. Encoding
// options are stored as pairs in EncodingArgs. At the end they go to cut::ParseCutCommandLine
// together with a source name, the folder and --recode, so they accept and reject the same forms
// as in cut. The file count is checked later by RunJoinCommand.
QString ParseJoinCommandLine(const QStringList& args, JoinCommandLine& line)
{
    line = {};
    static const char* const encoding[] = {"--format", "--video-codec", "--video-bitrate", "--frame-rate",
        "--frame-size", "--audio-codec", "--audio-bitrate", "--sample-rate", "--channels"};
    QStringList rest = args;
    while (!rest.isEmpty()) {
        const QString arg = rest.takeFirst();
        if (arg == QLatin1String("--out") || arg == QLatin1String("--name")) {
            if (rest.isEmpty())
                return QStringLiteral("%1 needs a value.").arg(arg);
            const QString value = rest.takeFirst();
            if (arg == QLatin1String("--out")) {
                line.OutDir = value;
            } else {
                // The name must be a bare file name; the extension is appended later from the
                // format.
                if (value.contains(QLatin1Char('/')) || value.contains(QDir::separator()))
                    return QStringLiteral("The name must not contain a folder separator.");
                line.Name = value;
            }
            continue;
        }
        bool known = false;
        for (const char* option : encoding) {
            if (arg == QLatin1String(option)) {
                if (rest.isEmpty() || rest.first().startsWith(QLatin1String("--")))
                    return QStringLiteral("%1 needs a value.").arg(arg);
                // Keeps the option and its value in the order given. A repeated option is stored
                // twice, and the cut parser keeps the later value.
                line.EncodingArgs << arg << rest.takeFirst();
                known = true;
            }
        }
        if (known)
            continue;
        if (arg.startsWith(QLatin1String("--")))
            return QStringLiteral("Unknown option %1.").arg(arg);
        line.Files << arg;
    }
    if (line.OutDir.isEmpty())
        return QStringLiteral("No output folder given (--out DIR).");
    // The encoding options take the same forms as the cut command's.
    cut::CutCommandLine cutLine;
    return cut::ParseCutCommandLine(
        QStringList{QStringLiteral("source"), QStringLiteral("--out"), line.OutDir, QStringLiteral("--recode")}
            + line.EncodingArgs,
        cutLine);
}

// Parses EncodingArgs again exactly as ParseJoinCommandLine does, then resolves them with
// cut::ResolveCutSettings for the given width, height and rate. Only the encoding fields are
// copied into out, and the extension is returned separately for the target check.
QString ResolveJoinSettings(const JoinCommandLine& line, int w, int h, int r, JoinOutput& out, QString& extension)
{
    cut::CutCommandLine cutLine;
    QString error = cut::ParseCutCommandLine(
        QStringList{QStringLiteral("source"), QStringLiteral("--out"), line.OutDir, QStringLiteral("--recode")}
            + line.EncodingArgs,
        cutLine);
    if (!error.isEmpty())
        return error;
    cut::CutOutputSettings settings;
    error = cut::ResolveCutSettings(cutLine, w, h, r, settings);
    if (!error.isEmpty())
        return error;
    extension = settings.Extension;
    out.VideoEncoder = settings.VideoEncoder;
    out.VideoBitrate = settings.VideoBitrate;
    out.FrameRate = settings.FrameRate;
    out.FrameSize = settings.FrameSize;
    out.AudioEncoder = settings.AudioEncoder;
    out.AudioBitrate = settings.AudioBitrate;
    out.SampleRate = settings.SampleRate;
    out.Channels = settings.Channels;
    return {};
}

int RunJoinCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const core::MessageTexts& ms = core::Messages();
    JoinCommandLine line;
    if (const QString error = ParseJoinCommandLine(args, line); !error.isEmpty()) {
        err << error << Qt::endl << JoinCommandUsage() << Qt::endl;
        return 2;
    }
    // Fewer than two files is refused before the encoder libraries are loaded.
    if (line.Files.size() < 2) {
        err << ms.MS_NeedMore << Qt::endl;
        return 2;
    }
    if (!QFileInfo(line.OutDir.trimmed()).isDir()) {
        err << ms.MS_PathNotExist << Qt::endl;
        return 2;
    }

    media::TFFEncoder encoder;
    if (!encoder.LibrariesLoaded()
        && !encoder.LoadLibraries(core::AppFolder() + QStringLiteral("LibAV") + QDir::separator())) {
        err << ms.MS_ErrorLib << ' ' << encoder.LastErrorMessage() << Qt::endl;
        return 2;
    }
    RegisterJoinFormat();

    cli::ConsoleMessageBoxes boxes(err);
    media::TFFDecoder decoder;
    TFFDecoderProbe probe(decoder);
    TMyJoinItems list(probe, boxes);
    // Every file the list cannot take is named, as the joiner's failures are.
    QString unreadable;
    // Every file is tried even after a failure, so all unreadable paths are listed together, one
    // per line after the error caption. Any such path makes the command return 2 before a job is
    // built.
    for (const QString& file : line.Files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (list.AddVideo(path) < 0)
            unreadable += QStringLiteral("\n") + path;
    }
    if (!unreadable.isEmpty()) {
        err << core::ErrorCaption() << ':' << unreadable << Qt::endl;
        return 2;
    }

    TFFJoiner joiner;
    joiner.setObjectName(QStringLiteral("FFJoinerDo"));
    TFFJoinerControl joinerControl(joiner);
    CommandLineJoinOptions options(line, err);
    cli::ConsoleProgressPanel panel(err);
    cli::NullShell shell;
    IJoinHost host;
    platform::SystemInfo system;
    job::EncoderAdapter adapter(encoder);
    TJoinJob job(list, adapter, joinerControl, options, panel, host, boxes, shell, system);
    job.OutputFolder = line.OutDir;
    // Uses the join editor's FileNameAddition from the options file; there is no command-line
    // option for it, only --name.
    job.FileNameAddition = core::OptionsFile().ReadEditor(core::EditorKind::Join).FileNameAddition;

    QString failure;
    // Keeps only the message of the latest failed task, which is printed after the job ends if
    // FailedTasks is nonzero.
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, &job, [&](const media::TTerminateInfo& info) {
        if (info.TaskIndex >= 0 && info.Failed)
            failure = info.ErrorMessage;
    });
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &TJoinJob::JobFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });

    // Counting from here means that only boxes shown by StartJoin decide the refusal, not those
    // shown while the files were added. Boxes of every kind count.
    const int boxesBefore = boxes.Shown;
    job.StartJoin();
    if (!job.Busy || boxes.Shown > boxesBefore) {
        // Refused before starting (the reason is printed), or the encoder
        // could not start.
        if (job.Busy)
            encoder.Stop(true);
        else if (boxes.Shown == boxesBefore && !options.Refused)
            err << "The join was not started." << Qt::endl;
        return 2;
    }
    if (!finished)
        loop.exec();
    // After the loop, no further OnTerminate reaches the handler that writes to failure.
    QObject::disconnect(&encoder, nullptr, &job, nullptr);
    if (job.FailedTasks > 0) {
        err << core::ErrorCaption() << ": " << failure << Qt::endl;
        return 1;
    }
    // On success, prints OutputFolder followed by OutputName as one line.
    out << job.OutputFolder + job.OutputName << Qt::endl;
    return 0;
}

// Opens the file once to read the format name and byte size, then closes it, because the same
// decoder object is handed to the probe. A TMyJoinItems list then supplies duration, frame size
// and rate, and a JoinDecoder supplies the audio channels and sample rate. The text is eight
// key=value lines. Returns false with error set when the file cannot be opened or the list refuses
// it.
bool ProbeFileText(const QString& file, QString& text, QString& error)
{
    media::TFFDecoder decoder;
    if (!decoder.OpenFile(file)) {
        error = decoder.LastErrorMessage();
        return false;
    }
    const QString format = decoder.FormatName();
    const qint64 size = decoder.FileSize();
    decoder.CloseFile();

    // The list's own probing gives size, rate and duration as it records them.
    struct NoBoxes : platform::IMessageBoxes {
        // Discards every box the list shows while probing and answers each question with No, so
        // probe prints only its own lines and errors.
        bool Show(QWidget*, platform::MessageKind, const QString&, const QString&) override { return false; }
    } boxes;
    TFFDecoderProbe probe(decoder);
    TMyJoinItems list(probe, boxes);
    if (list.AddVideo(file) < 0) {
        error = decoder.LastErrorMessage();
        return false;
    }
    const TMyJoinItem& item = list.Item(0);

    int channels = 0;
    int sampleRate = 0;
    media::JoinDecoder audio;
    // Without an openable audio stream, channels and sample rate stay 0 in the output.
    if (audio.OpenFile(file) && audio.AudioStreamCount() > 0) {
        const media::JoinAudioInfo info = audio.AudioStreamInfo();
        channels = info.Channels;
        sampleRate = info.SampleRate;
    }

    QStringList lines;
    lines << QStringLiteral("format=") + format;
    // A duration of zero or less is printed as -1.
    lines << QStringLiteral("duration_us=") + QString::number(item.Duration > 0 ? item.Duration : -1);
    lines << QStringLiteral("size_bytes=") + QString::number(size);
    lines << QStringLiteral("width=") + QString::number(item.Width);
    lines << QStringLiteral("height=") + QString::number(item.Height);
    lines << QStringLiteral("frame_rate=") + QString::number(item.FrameRate);
    lines << QStringLiteral("audio_channels=") + QString::number(channels);
    lines << QStringLiteral("audio_sample_rate=") + QString::number(sampleRate);
    text = lines.join(QLatin1Char('\n'));
    return true;
}

// Takes exactly one argument, which must not start with "--". Returns 2 on a usage or open error,
// and 0 after printing the lines to out.
int RunProbeCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        err << "usage: snipwell-cli probe FILE" << Qt::endl;
        return 2;
    }
    QString text, error;
    if (!ProbeFileText(args.first(), text, error)) {
        err << core::Messages().MS_ErrorOpen << ' ' << error << Qt::endl;
        return 2;
    }
    out << text << Qt::endl;
    return 0;
}

} // namespace join

namespace {

// Binds text streams to stdout and stderr; QTextStream flushes each one when it is destroyed on
// return.
int RunJoin(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return join::RunJoinCommand(arguments, out, err);
}

int RunProbe(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return join::RunProbeCommand(arguments, out, err);
}

// Adds "join" and then "probe" to cli::Commands() during static initialisation, in that order
// within this file.
const cli::Registration joinRegistration{"join",
    "join FILE FILE... --out DIR [--name NAME] [--format F] [--video-codec NAME] [--video-bitrate KBPS] "
    "[--frame-rate FPS] [--frame-size WxH] [--audio-codec NAME] [--audio-bitrate KBPS] [--sample-rate HZ] "
    "[--channels 1|2]",
    &RunJoin};
const cli::Registration probeRegistration{"probe", "probe FILE", &RunProbe};

} // namespace
