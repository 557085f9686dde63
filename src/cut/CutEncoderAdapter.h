// Binds the cut job to the media engine: ICutEncoder over media::TFFEncoder
// (its reports go to the job's handlers) and ISourceInfo over a probe decoder
// for runs without a preview player (the command line, tests).
#pragma once

#include "cut/CutEncoder.h"
#include "media/SourceInfo.h"

#include <QMetaObject>
#include <memory>

namespace media {
class TFFDecoder;
class TFFEncoder;
}

namespace cut {

class CutJob;

class CutEncoderAdapter : public ICutEncoder {
public:
    explicit CutEncoderAdapter(media::TFFEncoder& encoder);
    ~CutEncoderAdapter() override;

    // Routes the encoder's OnProgress / OnTerminate to the job's handlers.
    void AttachJob(CutJob& job);

    int AddTask(const QString& inputFile, const QString& inputOptions) override;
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
    void DetachEvents() override;

private:
    class Probe;
    media::TFFEncoder& m_encoder;
    std::unique_ptr<Probe> m_probe;
    QMetaObject::Connection m_progress;
    QMetaObject::Connection m_terminate;
    QString m_error; // errors of this adapter itself (exceptions caught)
};

// What a job needs of a source, read from a probe decoder that has it open.
class DecoderSourceInfo : public media::ISourceInfo {
public:
    explicit DecoderSourceInfo(media::TFFDecoder& decoder);
    QString FileName() const override;
    int FrameWidth() const override;
    int FrameHeight() const override;
    QString FormatName() const override;
    media::FrameRateFraction FrameRate() const override;

private:
    media::TFFDecoder& m_decoder;
};

} // namespace cut
