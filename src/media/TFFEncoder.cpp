/*
 * Keeps the task list inside the EncoderEngine and fills it from the GUI thread before handing it
 * to the engine's worker. AddTask opens an input at once and reads its header. SetOutput parses
 * the output options and picks a container: a remux plan for stream copies and smart cuts,
 * otherwise the format the name implies. It then checks the plan and only after that creates the
 * file. StartTask validates every task and starts the engine. Calls that change tasks are refused
 * while the engine runs; failures set lastError_ and return -1 or throw EncoderError.
 */
#include "media/TFFEncoder.h"

#include "media/EncoderLibraries.h"
#include "media/RemuxPipeline.h"
#include "media/SmartCutPipeline.h"
#include "media/TFFDecoder.h"
#include "media/TaskRunner.h"
#include "media/TranscodePipeline.h"

#include <QFileInfo>

namespace media {

namespace {

// The space keeps the last token of Options apart from the first of ExtOptions, e.g. " -ss 20" and
// "-t 5" give " -ss 20 -t 5".
std::string joinOptions(const QString& options, const QString& ext)
{
    return (options + QLatin1Char(' ') + ext).toStdString();
}

// Microseconds the output should last: the input's remaining length, or -t when shorter.
int64_t expectedLength(const EncoderTask& task)
{
    const int64_t duration = task.Source->Header().Duration;
    // Input and output -ss both skip source time. Example: a 60 s file with input -ss 20 and
    // output -t 30 leaves 40 s remaining, and the result is 30 s.
    const int64_t skipped = task.InputParsed.Seek.value_or(0) + task.OutputParsed.Seek.value_or(0);
    std::optional<int64_t> remaining;
    // Only a known, positive duration gives a remaining length; seeking past the end clamps it to
    // 0.
    if (duration != AV_NOPTS_VALUE && duration > 0)
        remaining = std::max<int64_t>(0, duration - skipped);
    const auto& limit = task.OutputParsed.Duration;
    if (limit && remaining)
        return std::min(*limit, *remaining);
    if (limit)
        return *limit;
    // With neither a duration nor -t this is 0, which progress reports treat as unknown.
    return remaining.value_or(0);
}

} // namespace

TFFEncoder::TFFEncoder(QObject* parent) : QObject(parent), engine_(std::make_unique<EncoderEngine>(*this))
{
    // Registered so that both info structs can travel through queued signal connections from the
    // worker thread.
    qRegisterMetaType<media::TProgressInfo>();
    qRegisterMetaType<media::TTerminateInfo>();
    // Connected first, so the text is there when the caller's handler runs.
    connect(this, &TFFEncoder::OnTerminate, this, [this](const TTerminateInfo& info) {
        // Only failures overwrite the text; a completed task leaves the previous message in place.
        if (info.Failed)
            lastError_ = info.ErrorMessage;
    });
}

TFFEncoder::~TFFEncoder()
{
    // The worker is stopped before the engine it runs in is destroyed.
    engine_->Shutdown();
    engine_.reset();
}

// CheckEncoderLibraries answers with an empty string when everything fits.
bool TFFEncoder::LibrariesLoaded() const { return CheckEncoderLibraries().empty(); }

bool TFFEncoder::LoadLibraries(const QString& folder)
{
    // The executable's RUNPATH already prefers folder's libraries; what is
    // left is to check that the set in use is the one we were built for.
    Q_UNUSED(folder);
    const std::string error = CheckEncoderLibraries();
    if (!error.empty()) {
        lastError_ = QString::fromStdString(error);
        return false;
    }
    return true;
}

// Returns -1 so that callers can write return fail(...).
int TFFEncoder::fail(const QString& message)
{
    lastError_ = message;
    return -1;
}

int TFFEncoder::AddTask(const QString& fileName, const TInputOptions& options)
{
    if (engine_->Running())
        return fail(tr("A task cannot be added while the encoder is running."));
    auto task = std::make_unique<EncoderTask>();
    task->Input = options;
    task->Input.FileName = fileName;
    const std::string optionError =
        ParseInputOptions(QString::fromStdString(joinOptions(options.Options, options.ExtOptions)), task->InputParsed);
    if (!optionError.empty())
        return fail(QStringLiteral("Input options of \"%1\": %2").arg(fileName, QString::fromStdString(optionError)));

    std::string error;
    // InputParsed.Format carries a forced input format from -f, e.g. ffjoin.
    task->Source = CreateInputSource(fileName, task->InputParsed.Format, &error);
    if (!task->Source)
        return fail(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, QString::fromStdString(error)));
    // Gives the source the engine's interrupt before the header read.
    task->Source->SetInterrupt(engine_->Interrupt());
    const int ret = task->Source->ReadHeader();
    if (ret < 0) {
        // Prefers the source's own explanation and falls back to the text of the error code.
        const std::string why = task->Source->ErrorText().empty() ? errorText(ret) : task->Source->ErrorText();
        task->Source->Close();
        return fail(QStringLiteral("Opening \"%1\": %2").arg(fileName, QString::fromStdString(why)));
    }
    bool media = false;
    // Subtitle- or data-only files are rejected; one video or audio stream is enough.
    for (const InputStream& s : task->Source->Header().Streams)
        media = media || s.Type() == AVMEDIA_TYPE_VIDEO || s.Type() == AVMEDIA_TYPE_AUDIO;
    if (!media) {
        task->Source->Close();
        return fail(QStringLiteral("Cannot open \"%1\": it has no video or audio stream").arg(fileName));
    }
    // The new task is the last in the list, so its index is the count minus one.
    engine_->Tasks().push_back(std::move(task));
    return TaskCount() - 1;
}

int TFFEncoder::SetOutput(int taskIndex, const QString& fileName, const TOutputOptions& options)
{
    if (engine_->Running())
        return fail(tr("An output cannot be set while the encoder is running."));
    if (taskIndex < 0 || taskIndex >= TaskCount())
        return fail(QStringLiteral("There is no task %1.").arg(taskIndex));
    EncoderTask& task = *engine_->Tasks()[taskIndex];

    OutputSettings parsed;
    const std::string optionError =
        ParseOutputOptions(QString::fromStdString(joinOptions(options.Options, options.ExtOptions)), parsed);
    if (!optionError.empty())
        return fail(QStringLiteral("Output options of \"%1\": %2").arg(fileName, QString::fromStdString(optionError)));
    // A stream copy goes into a container of the source's kind, maybe under another name.
    RemuxPlan copy;
    QString outputName = fileName;
    const AVOutputFormat* format = nullptr;
    // A smart cut copies most of the clip: it plans its container the same way.
    const bool copying = parsed.CopyAll || parsed.SmartCut;
    // A copy needs a suffix to plan its container, so a name without one is refused before
    // planning.
    if (copying && QFileInfo(fileName).suffix().isEmpty()) {
        return fail(QStringLiteral("Cannot tell the output format from the name \"%1\"; use an extension "
                                   "such as .mp4, .mkv or .avi.").arg(fileName));
    } else if (copying) {
        // PlanRemux may give back another name, e.g. ".mkv" when the named container cannot take
        // the streams.
        const std::string planError = PlanRemux(task.Source->Header(), fileName, copy);
        if (!planError.empty())
            return fail(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, QString::fromStdString(planError)));
        format = copy.Format;
        outputName = copy.FileName;
    } else {
        format = OutputFormatFor(fileName);
        if (!format)
            return fail(QStringLiteral("Cannot tell the output format from the name \"%1\"; use an extension "
                                       "such as .mp4, .mkv or .avi.").arg(fileName));
    }

    // Check everything before creating the file, so a refused output leaves nothing behind.
    const OutputSettings previousSettings = task.OutputParsed;
    // The old values are kept so that a refused check or a failed create leaves the task exactly
    // as it was.
    const AVOutputFormat* previousFormat = task.Format;
    RemuxPlan previousCopy = std::move(task.Copy);
    const auto restore = [&] {
        task.OutputParsed = previousSettings;
        task.Format = previousFormat;
        task.Copy = std::move(previousCopy);
    };
    task.OutputParsed = parsed;
    task.Format = format;
    task.Copy = copy; // the smart cut checks the plan it will run
    std::vector<std::string> notes;
    // A smart cut runs its own check, a plain copy needs none beyond the plan, and a transcode
    // check also collects notes.
    const std::string planError = parsed.SmartCut ? CheckSmartCut(task)
        : parsed.CopyAll                          ? std::string()
                                                  : CheckTranscode(task, &notes);
    if (!planError.empty()) {
        restore();
        return fail(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, QString::fromStdString(planError)));
    }
    // Created only after every check has passed, so a refusal leaves no file on disk.
    CreatedFile file;
    const std::string createError = file.Create(outputName);
    if (!createError.empty()) {
        restore();
        return fail(QStringLiteral("Cannot create the output file \"%1\": %2")
                        .arg(outputName, QString::fromStdString(createError)));
    }
    // When the caller took the name CopyFileName offered, the notes recorded then replace this
    // plan's notes, provided the suffixes match.
    if (copying && !task.CopyNameOffered.isEmpty()
        && QFileInfo(task.CopyNameOffered).suffix() == QFileInfo(outputName).suffix()) {
        // The caller took the name CopyFileName offered (maybe with another counter).
        copy.Notes = task.CopyNameNotes;
    }
    // Transcode notes come first, then container notes; each one is logged as a warning with the
    // file name.
    notes.insert(notes.end(), copy.Notes.begin(), copy.Notes.end());
    for (const std::string& note : notes)
        av_log(nullptr, AV_LOG_WARNING, "%s: %s\n", QFileInfo(fileName).fileName().toUtf8().constData(), note.c_str());
    task.Notes = std::move(notes);
    task.Copy = std::move(copy);
    task.File = std::move(file);
    task.Output = options;
    task.Output.FileName = outputName;
    task.HasOutput = true;
    // Must follow the assignment of OutputParsed, because expectedLength reads its -ss and -t.
    task.TotalTime = expectedLength(task);
    return 0;
}

QString TFFEncoder::CopyFileName(int taskIndex, const QString& fileName)
{
    if (taskIndex < 0 || taskIndex >= TaskCount())
        return fileName;
    EncoderTask& task = *engine_->Tasks()[taskIndex];
    RemuxPlan plan;
    // When planning fails, the name comes back unchanged and nothing is recorded.
    if (!PlanRemux(task.Source->Header(), fileName, plan).empty())
        return fileName;
    // Only a changed name is recorded; an unchanged one leaves any earlier offer in place.
    if (plan.FileName != fileName) {
        task.CopyNameOffered = plan.FileName;
        task.CopyNameNotes = plan.Notes;
    }
    return plan.FileName;
}

void TFFEncoder::RemoveTask(int taskIndex)
{
    // Throws rather than returning -1; an out-of-range index is silently ignored.
    if (engine_->Running())
        throw EncoderError("A task cannot be removed while the encoder is running.");
    auto& tasks = engine_->Tasks();
    if (taskIndex < 0 || taskIndex >= static_cast<int>(tasks.size()))
        return;
    // Erasing drops the task, but the output file it created stays on disk.
    tasks.erase(tasks.begin() + taskIndex);
}

void TFFEncoder::ClearTasks()
{
    if (engine_->Running()) {
        // Sets the message and also throws it, unlike the functions that return -1.
        lastError_ = tr("The tasks cannot be cleared while the encoder is running.");
        throw EncoderError(lastError_.toStdString());
    }
    engine_->Tasks().clear();
    lastError_.clear();
}

int TFFEncoder::TaskCount() const { return static_cast<int>(engine_->Tasks().size()); }

TInputOptions TFFEncoder::GetInputOptions(int taskIndex) const
{
    if (taskIndex < 0 || taskIndex >= TaskCount())
        return {};
    return engine_->Tasks()[taskIndex]->Input;
}

TOutputOptions TFFEncoder::GetOutputOptions(int taskIndex, int outputIndex) const
{
    // Each task has exactly one output, so only outputIndex 0 answers.
    if (taskIndex < 0 || taskIndex >= TaskCount() || outputIndex != 0)
        return {};
    return engine_->Tasks()[taskIndex]->Output;
}

void TFFEncoder::StartTask(int tasksAtATime)
{
    Q_UNUSED(tasksAtATime);  // one at a time: tasks share the machine's cores anyway
    QString error;
    if (engine_->Running())
        error = tr("The encoder is already running.");
    else if (TaskCount() == 0)
        error = tr("There is no task to run.");
    // Stops at the first task without an output and names its index in the error.
    for (int i = 0; error.isEmpty() && i < TaskCount(); ++i)
        if (!engine_->Tasks()[i]->HasOutput)
            error = QStringLiteral("Task %1 has no output file.").arg(i);
    if (!error.isEmpty()) {
        lastError_ = error;
        throw EncoderError(error.toStdString());
    }
    // The priority is read here, so SetThreadPriority only affects the next start.
    engine_->Start(priority_);
}

void TFFEncoder::Pause() { engine_->Pause(); }
void TFFEncoder::Resume() { engine_->Resume(); }
bool TFFEncoder::Paused() const { return engine_->Paused(); }
bool TFFEncoder::Held() const { return engine_->Held(); }
bool TFFEncoder::Running() const { return engine_->Running(); }
void TFFEncoder::Stop(bool wait) { engine_->Stop(wait); }

QString TFFEncoder::LastErrorMessage() const { return lastError_; }

QThread::Priority TFFEncoder::ThreadPriority() const { return priority_; }
void TFFEncoder::SetThreadPriority(QThread::Priority priority) { priority_ = priority; }

TFFDecoder& TFFEncoder::Decoder()
{
    // Made on first use and then kept for the encoder's lifetime.
    if (!decoder_)
        decoder_ = std::make_shared<TFFDecoder>();
    return *decoder_;
}

int TFFEncoder::ProgressInterval() const { return engine_->ProgressInterval(); }
void TFFEncoder::SetProgressInterval(int milliseconds) { engine_->SetProgressInterval(milliseconds); }

} // namespace media
