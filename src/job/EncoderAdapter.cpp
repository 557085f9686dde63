#include "job/EncoderAdapter.h"

#include "media/TFFDecoder.h"
#include "media/TFFEncoder.h"

#include <QTimer>
#include <exception>

namespace job {

// The encoder's probe decoder, reached on first use. Its flag 0 is an exact
// seek (it decodes up to the position); the lookup's first attempt wants a
// plain demuxer seek, which lands on a keyframe, so it is asked for the
// keyframe at or before the position. Without a decoder every lookup fails
// and the clips are read from their start.
class EncoderAdapter::Probe : public IKeyframeProbe {
public:
    explicit Probe(media::TFFEncoder& encoder)
        : m_encoder(encoder)
    {
    }
    bool OpenFile(const QString& fileName) override
    {
        try {
            m_decoder = &m_encoder.Decoder();
        } catch (const std::exception&) {
            m_decoder = nullptr;
        }
        return m_decoder && m_decoder->OpenFile(fileName);
    }
    bool Seek(int flags, std::int64_t position) override
    {
        return m_decoder && m_decoder->Seek(flags == 0 ? SeekBackward : flags, position);
    }
    bool DecodeNext() override { return m_decoder && m_decoder->DecodeNext(); }
    std::int64_t FrameTime() const override { return m_decoder ? m_decoder->FrameTime() : 0; }
    void CloseFile() override
    {
        if (m_decoder)
            m_decoder->CloseFile();
    }

private:
    media::TFFEncoder& m_encoder;
    media::TFFDecoder* m_decoder = nullptr;
};

EncoderAdapter::EncoderAdapter(media::TFFEncoder& encoder)
    : m_encoder(encoder)
    , m_probe(std::make_unique<Probe>(encoder))
{
}

EncoderAdapter::~EncoderAdapter()
{
    DetachEvents();
}

void EncoderAdapter::AttachEvents(IEncoderEvents& events)
{
    DetachEvents();
    m_progress = QObject::connect(&m_encoder, &media::TFFEncoder::OnProgress, &m_encoder,
        [&events](const media::TProgressInfo& info) {
            events.FFEncoderDoProgress({ info.TaskIndex, info.FPS, info.OutputTime, info.TotalTime });
        });
    m_terminate = QObject::connect(&m_encoder, &media::TFFEncoder::OnTerminate, &m_encoder,
        [&events](const media::TTerminateInfo& info) {
            events.FFEncoderDoTerminate({ info.TaskIndex, info.Completed, info.Failed, info.ErrorMessage });
        });
}

void EncoderAdapter::DetachEvents()
{
    QObject::disconnect(m_progress);
    QObject::disconnect(m_terminate);
}

int EncoderAdapter::AddTask(const QString& inputFile, const QString& inputOptions)
{
    m_error.clear();
    try {
        media::TInputOptions options;
        options.Options = inputOptions;
        return m_encoder.AddTask(inputFile, options);
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        return -1;
    }
}

QString EncoderAdapter::CopyFileName(int taskIndex, const QString& outputFile)
{
    return m_encoder.CopyFileName(taskIndex, outputFile);
}

int EncoderAdapter::SetOutput(int taskIndex, const QString& outputFile, const QString& outputOptions)
{
    m_error.clear();
    try {
        media::TOutputOptions options;
        options.Options = outputOptions;
        return m_encoder.SetOutput(taskIndex, outputFile, options);
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        return -1;
    }
}

void EncoderAdapter::RemoveTask(int taskIndex)
{
    try {
        m_encoder.RemoveTask(taskIndex);
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    }
}

void EncoderAdapter::ClearTasks()
{
    try {
        m_encoder.ClearTasks();
    } catch (const std::exception&) {
        // The encoder counts as running until its final report has been
        // delivered, and the jobs clear from inside that report.
        media::TFFEncoder* encoder = &m_encoder;
        QTimer::singleShot(0, encoder, [encoder] {
            try {
                encoder->ClearTasks();
            } catch (const std::exception&) {
                // A new job has started in between; its tasks stay.
            }
        });
    }
}

int EncoderAdapter::TaskCount() const
{
    return m_encoder.TaskCount();
}

QString EncoderAdapter::OutputFileName(int taskIndex) const
{
    return m_encoder.GetOutputOptions(taskIndex, 0).FileName;
}

bool EncoderAdapter::StartTask()
{
    m_error.clear();
    try {
        m_encoder.SetThreadPriority(QThread::NormalPriority);
        m_encoder.StartTask(1);
        return true;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }
}

void EncoderAdapter::Pause()
{
    m_encoder.Pause();
}

void EncoderAdapter::Resume()
{
    m_encoder.Resume();
}

bool EncoderAdapter::Paused() const
{
    return m_encoder.Paused();
}

void EncoderAdapter::Stop(bool wait)
{
    m_encoder.Stop(wait);
}

QString EncoderAdapter::LastErrorMessage() const
{
    const QString message = m_encoder.LastErrorMessage();
    return message.isEmpty() ? m_error : message;
}

IKeyframeProbe& EncoderAdapter::Decoder()
{
    return *m_probe;
}

} // namespace job
