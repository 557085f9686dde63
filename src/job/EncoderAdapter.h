// Binds the jobs' encoder seam (IJobEncoder) to the media engine's encoder:
// calls pass through with their option texts, exceptions become results
// below 0 with the reason in LastErrorMessage, and the engine's OnProgress
// and OnTerminate signals reach the attached receiver.
#pragma once

#include "job/JobEncoder.h"

#include <QMetaObject>
#include <memory>

namespace media {
class TFFEncoder;
}

namespace job {

class EncoderAdapter : public IJobEncoder {
public:
    explicit EncoderAdapter(media::TFFEncoder& encoder);
    ~EncoderAdapter() override;

    int AddTask(const QString& inputFile, const QString& inputOptions) override;
    QString CopyFileName(int taskIndex, const QString& outputFile) override;
    int SetOutput(int taskIndex, const QString& outputFile, const QString& outputOptions) override;
    void RemoveTask(int taskIndex) override;
    void ClearTasks() override;
    int TaskCount() const override;
    QString OutputFileName(int taskIndex) const override;
    bool StartTask() override;
    void Pause() override;
    void Resume() override;
    bool Paused() const override;
    void Stop(bool wait) override;
    QString LastErrorMessage() const override;
    IKeyframeProbe& Decoder() override;
    void AttachEvents(IEncoderEvents& events) override;
    void DetachEvents() override;

private:
    class Probe;
    media::TFFEncoder& m_encoder;
    std::unique_ptr<Probe> m_probe;
    QMetaObject::Connection m_progress;
    QMetaObject::Connection m_terminate;
    QString m_error; // errors of this adapter itself (exceptions caught)
};

} // namespace job
