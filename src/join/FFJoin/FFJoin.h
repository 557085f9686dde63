// The joiner: an ordered list of media files that the encoder reads as one
// continuous input ("-f ffjoin" with Identity() as the file name). Each file
// gets its own decoder whose filter graph brings every picture to one frame
// size and pixel format and whose audio comes out in one sample format,
// channel count and rate; the reader (FFJoinReader) shifts the time stamps of
// each file by the durations of the files before it.
//
//   join::TFFJoiner joiner;                       // once, with its Name
//   join::RegisterJoinFormat();                   // once per process
//   joiner.Reset();
//   for (file : files) if (joiner.AddFile(file) < 0) ... joiner.LastError()
//   joiner.SetDesireVideoWidth(1280); joiner.SetDesireVideoHeight(720);
//   joiner.SetPadColor("black");
//   encoder.AddTask(joiner.Identity(), {.Options = "-f ffjoin"});
//
// Threads: the GUI thread fills, prepares and resets the joiner; the encoder's
// worker thread reads it. Reset() and a read in progress exclude each other
// (see FFJoinReader.h), so a reset never frees an input under a read.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace media {
class JoinDecoder;
class TFFDecoder;
}

namespace join {

// Raised by the property setters ("FFJoiner is locked.", an invalid colour).
class EFFJoinerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReaderLink;
struct JoinerLogContext;

// The video filter string for one input (wi x hi, pixel format pi) brought to
// the output (W x H, pixel format po); empty when nothing needs changing.
// A colour FFmpeg rejects is replaced by "violet".
QString BuildVideoFilter(int wi, int hi, int pi, int W, int H, int po, bool keepAspect,
                         const QString& padColor);

class TCustomJoiner : public QObject {
    Q_OBJECT
public:
    explicit TCustomJoiner(QObject* owner = nullptr);
    // Detaches an open reader (its later calls fail with "FFJoiner has been
    // reset."), waiting for a read in progress, then frees the inputs.
    ~TCustomJoiner() override;

    // Appends one input; its index, or -1 with LastError(). Never raises.
    int AddFile(const QString& fileName, const QString& formatName = QString());
    // Waits for a read in progress, detaches the reader, frees every input and
    // clears the output size and audio settings. Allowed at any time.
    void Reset();

    QString LastError() const;
    // Decimal text designating this joiner as long as it lives.
    QString Identity() const;
    int InputCount() const;
    bool Locked() const { return locked_.load() != 0; }
    // Index of the input being read: -1 after a reset, InputCount() past the last.
    int CurrentInput() const;
    // An input's decoding operations, for callers that show what was added.
    const media::JoinDecoder* Input(int index) const;

    int DesireAudioChannels() const { return desireAudioChannels_; }
    void SetDesireAudioChannels(int value);
    int DesireAudioSampleRate() const { return desireAudioSampleRate_; }
    void SetDesireAudioSampleRate(int value);
    int DesireVideoWidth() const { return desireVideoWidth_; }
    void SetDesireVideoWidth(int value);
    int DesireVideoHeight() const { return desireVideoHeight_; }
    void SetDesireVideoHeight(int value);
    // A disabled kind gets no stream: its frames are not decoded and never reach
    // the encoder. Each flag removes only its own kind; with both set the input
    // cannot be opened ("no video/audio").
    bool DisableAudio() const { return disableAudio_; }
    void SetDisableAudio(bool value);
    bool DisableVideo() const { return disableVideo_; }
    void SetDisableVideo(bool value);
    bool KeepAspect() const { return keepAspect_; }
    void SetKeepAspect(bool value) { keepAspect_ = value; }
    QString PadColor() const { return padColor_; }
    void SetPadColor(const QString& value);

    // Output settings chosen by the last preparation (AVPixelFormat, AVSampleFormat).
    int OutputPixelFormat() const { return pixelFormat_; }
    int OutputSampleFormat() const { return sampleFormat_; }

protected:
    friend class FFJoinSource;

    // Fills the unset output settings from the inputs and configures each
    // input's decoder. False with LastError() when locked or empty.
    bool Prepare();
    void checkUnlocked() const;
    void logMessage(int level, const QString& text) const;

    media::JoinDecoder& input(int index) const;

    std::vector<std::unique_ptr<media::TFFDecoder>> inputs_;
    int desireVideoWidth_ = 0;
    int desireVideoHeight_ = 0;
    int pixelFormat_ = -1;
    int desireAudioChannels_ = 0;
    int desireAudioSampleRate_ = 0;
    int sampleFormat_ = 1;  // s16
    // Written by AddFile on the caller's thread and by the reader on the
    // encoder's worker thread while a join runs; read by LastError on the
    // GUI thread. Every access goes through setLastError/LastError.
    mutable std::mutex errorMutex_;
    QString lastError_;  // guarded by errorMutex_
    void setLastError(const QString& text);
    std::atomic<int> locked_{0};
    std::atomic<int> currentInput_{-1};
    bool disableAudio_ = false;
    bool disableVideo_ = false;
    bool keepAspect_ = true;
    QString padColor_ = QStringLiteral("violet");
    // The reader of the open input; guarded by the link mutex (FFJoinReader.cpp).
    std::shared_ptr<ReaderLink> reader_;
    int64_t identity_ = 0;
    std::unique_ptr<JoinerLogContext> log_;
};

class TFFJoiner : public TCustomJoiner {
    Q_OBJECT
    Q_PROPERTY(int DesireAudioChannels READ DesireAudioChannels WRITE SetDesireAudioChannels)
    Q_PROPERTY(int DesireAudioSampleRate READ DesireAudioSampleRate WRITE SetDesireAudioSampleRate)
    Q_PROPERTY(int DesireVideoWidth READ DesireVideoWidth WRITE SetDesireVideoWidth)
    Q_PROPERTY(int DesireVideoHeight READ DesireVideoHeight WRITE SetDesireVideoHeight)
    Q_PROPERTY(bool DisableAudio READ DisableAudio WRITE SetDisableAudio)
    Q_PROPERTY(bool DisableVideo READ DisableVideo WRITE SetDisableVideo)
    Q_PROPERTY(bool KeepAspect READ KeepAspect WRITE SetKeepAspect)
    Q_PROPERTY(QString PadColor READ PadColor WRITE SetPadColor)
public:
    using TCustomJoiner::TCustomJoiner;
};

// Makes "-f ffjoin" known to the encoder. Registering again changes nothing.
void RegisterJoinFormat();

} // namespace join
