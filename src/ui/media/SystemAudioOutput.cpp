/*
 * Plays the preview player's sound on the system's default output in pull mode. start negotiates a
 * 16-bit format, wraps the player's IAudioSource in a sequential read-only device and lets
 * QAudioSink pull from it. The rate and channel count actually used are written back to the
 * caller. The byte rate is kept so latency can turn queued bytes into microseconds.
 */
#include "ui/media/SystemAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace media {

namespace {

// Pull-mode adapter: QAudioSink reads, the player's source answers.
class SourceDevice : public QIODevice {
public:
    explicit SourceDevice(IAudioSource* source) : source_(source) {}
    bool isSequential() const override { return true; }
    // Reports 1 MiB more than is buffered so the sink always finds something to read; readData
    // returns what the source actually delivers.
    qint64 bytesAvailable() const override { return (1 << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override { return source_->readAudio(data, maxSize); }
    // Read-only adapter: every write fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    IAudioSource* source_;
};

class SystemAudioOutput : public IAudioOutput {
public:
    bool start(int& sampleRate, int& channels, IAudioSource* source) override
    {
        // A restart drops any previous sink and device first.
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        // Channels are clamped to mono or stereo; for example, 6 becomes 2.
        format.setChannelCount(qBound(1, channels, 2));
        format.setSampleFormat(QAudioFormat::Int16);
        // Falls back to the device's preferred rate and channel count, still at Int16; a second
        // refusal ends in false.
        if (!device.isFormatSupported(format)) {
            const QAudioFormat preferred = device.preferredFormat();
            format.setSampleRate(preferred.sampleRate());
            format.setChannelCount(qBound(1, preferred.channelCount(), 2));
            if (!device.isFormatSupported(format))
                return false;
        }
        sink_ = std::make_unique<QAudioSink>(device, format);
        // About 100 ms of buffering: short enough for mute and volume to act at once.
        sink_->setBufferSize(format.bytesForDuration(100000));
        device_ = std::make_unique<SourceDevice>(source);
        device_->open(QIODevice::ReadOnly);
        sink_->start(device_.get());
        // On failure, stop releases the sink and device, and the caller's rate and channels keep
        // their requested values.
        if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
            stop();
            return false;
        }
        // Example: 48000 Hz stereo at Int16 gives 48000 × 2 × 2 = 192000 bytes per second.
        bytesPerSecond_ = format.bytesForDuration(1000000);
        sampleRate = format.sampleRate();
        channels = format.channelCount();
        return true;
    }

    void stop() override
    {
        // The sink stops before the device is released, so it no longer reads from an object being
        // destroyed.
        if (sink_)
            sink_->stop();
        sink_.reset();
        device_.reset();
    }

    void suspend() override
    {
        if (sink_)
            sink_->suspend();
    }

    void resume() override
    {
        if (sink_)
            sink_->resume();
    }

    int64_t latency() const override
    {
        if (!sink_ || bytesPerSecond_ <= 0)
            return 0;
        // Example: a 19200-byte buffer with 0 bytes free at 192000 bytes per second gives 19200 ×
        // 1000000 / 192000 = 100000 µs.
        const qint64 queued = qMax<qint64>(0, sink_->bufferSize() - sink_->bytesFree());
        return queued * 1000000 / bytesPerSecond_;
    }

    ~SystemAudioOutput() override { stop(); }

private:
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<SourceDevice> device_;
    qint64 bytesPerSecond_ = 0;
};

} // namespace

std::unique_ptr<IAudioOutput> makeSystemAudioOutput() { return std::make_unique<SystemAudioOutput>(); }

} // namespace media
