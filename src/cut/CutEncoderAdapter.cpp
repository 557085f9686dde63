/*
 * Adapts media::TFFEncoder to ICutEncoder for the cut job by passing task and output calls on with
 * their option strings wrapped in the encoder's option structs. Exceptions are caught and their
 * text is kept in m_error, with AddTask, SetOutput and StartTask also returning -1 or false.
 * AttachJob connects the encoder's progress and terminate signals to the job's handlers, copying
 * each report field by field. Those connections are replaced on each attach and dropped on detach
 * and destruction. DecoderSourceInfo reads a source's name, size, format and frame rate from a
 * decoder that already has it open.
 */
#include "cut/CutEncoderAdapter.h"

#include "cut/CutJob.h"
#include "media/TFFDecoder.h"
#include "media/TFFEncoder.h"

namespace cut {

// The encoder's probe decoder, reached on first use. Its flag 0 is an exact
// seek (it decodes up to the position); the lookup's first attempt wants a
// plain demuxer seek, which lands on a keyframe, so it is asked for the
// keyframe at or before the position. Without a decoder every lookup fails
// and the clips are read from their start.
class CutEncoderAdapter::Probe : public IKeyframeProbe {
public:
    explicit Probe(media::TFFEncoder& encoder)
        : m_encoder(encoder)
    {
    }
    // If Decoder() throws, the probe is left without a decoder, so this and every later call
    // report failure instead of throwing.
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
    // Without a decoder, FrameTime reports 0.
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

CutEncoderAdapter::CutEncoderAdapter(media::TFFEncoder& encoder)
    : m_encoder(encoder)
    , m_probe(std::make_unique<Probe>(encoder))
{
}

CutEncoderAdapter::~CutEncoderAdapter()
{
    DetachEvents();
}

void CutEncoderAdapter::AttachJob(CutJob& job)
{
    // Dropping the old connections first keeps only one job attached, so attaching twice does not
    // deliver each report twice.
    DetachEvents();
    // The job is the context object, so the connection also ends when the job is destroyed, and
    // the lambda is never called on a destroyed job.
    m_progress = QObject::connect(&m_encoder, &media::TFFEncoder::OnProgress, &job,
        [&job](const media::TProgressInfo& info) {
            job.FFEncoderDoProgress({ info.TaskIndex, info.FPS, info.OutputTime, info.TotalTime });
        });
    m_terminate = QObject::connect(&m_encoder, &media::TFFEncoder::OnTerminate, &job,
        [&job](const media::TTerminateInfo& info) {
            job.FFEncoderDoTerminate({ info.TaskIndex, info.Completed, info.Failed, info.ErrorMessage });
        });
}

void CutEncoderAdapter::DetachEvents()
{
    QObject::disconnect(m_progress);
    QObject::disconnect(m_terminate);
}

int CutEncoderAdapter::AddTask(const QString& inputFile, const QString& inputOptions)
{
    // m_error is cleared before each call so that LastErrorMessage does not report an older
    // adapter error after a success.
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

int CutEncoderAdapter::SetOutput(int taskIndex, const QString& outputFile, const QString& outputOptions)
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

void CutEncoderAdapter::RemoveTask(int taskIndex)
{
    // RemoveTask and ClearTasks do not clear m_error first, so an earlier adapter error stays
    // until a call that clears it.
    try {
        m_encoder.RemoveTask(taskIndex);
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    }
}

void CutEncoderAdapter::ClearTasks()
{
    try {
        m_encoder.ClearTasks();
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    }
}

int CutEncoderAdapter::TaskCount() const
{
    return m_encoder.TaskCount();
}

QString CutEncoderAdapter::OutputFileName(int taskIndex) const
{
    // This reads the file name of the task's output 0.
    return m_encoder.GetOutputOptions(taskIndex, 0).FileName;
}

bool CutEncoderAdapter::StartTask()
{
    m_error.clear();
    try {
        // The thread priority is set back to normal before each start.
        m_encoder.SetThreadPriority(QThread::NormalPriority);
        m_encoder.StartTask(1);
        return true;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }
}

void CutEncoderAdapter::Pause()
{
    m_encoder.Pause();
}

void CutEncoderAdapter::Resume()
{
    m_encoder.Resume();
}

bool CutEncoderAdapter::Paused() const
{
    return m_encoder.Paused();
}

void CutEncoderAdapter::Stop(bool wait)
{
    m_encoder.Stop(wait);
}

QString CutEncoderAdapter::LastErrorMessage() const
{
    const QString message = m_encoder.LastErrorMessage();
    // The encoder's own message wins; the adapter's caught exception text shows only when the
    // encoder reports none.
    return message.isEmpty() ? m_error : message;
}

IKeyframeProbe& CutEncoderAdapter::Decoder()
{
    return *m_probe;
}

DecoderSourceInfo::DecoderSourceInfo(media::TFFDecoder& decoder)
    : m_decoder(decoder)
{
}

QString DecoderSourceInfo::FileName() const
{
    return m_decoder.FileStreamInfo().FileName;
}

int DecoderSourceInfo::FrameWidth() const
{
    const int index = m_decoder.VideoStreamIndex();
    // Width and height are -1 when the decoder reports no video stream.
    return index < 0 ? -1 : m_decoder.VideoStreamInfo(index).Width;
}

int DecoderSourceInfo::FrameHeight() const
{
    const int index = m_decoder.VideoStreamIndex();
    return index < 0 ? -1 : m_decoder.VideoStreamInfo(index).Height;
}

QString DecoderSourceInfo::FormatName() const
{
    return m_decoder.FormatName();
}

media::FrameRateFraction DecoderSourceInfo::FrameRate() const
{
    const int index = m_decoder.VideoStreamIndex();
    // Without a video stream this returns a value-initialized fraction.
    if (index < 0)
        return {};
    const media::TVideoStreamInfo info = m_decoder.VideoStreamInfo(index);
    return { info.FrameRateNum, info.FrameRateDen };
}

} // namespace cut
