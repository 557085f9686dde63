#include "media/TFFPlayer.h"

#include "media/AudioOutput.h"
#include "media/FFmpegPtr.h"
#include "media/LibraryVersions.h"
#include "media/MediaTime.h"
#include "media/PanelRenderer.h"
#include "media/PlayerEngine.h"
#include "media/PlayerOutputs.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace media {

namespace {

int64_t nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// How often the presenter looks at the frame queue when nothing is due sooner.
constexpr int kIdleTickMs = 10;
// Longest sleep until the next frame is due (a slow frame rate waits longer).
constexpr int kMaxFrameWaitMs = 100;
// Audio-only files report their position this often while playing.
constexpr int64_t kAudioReportMicros = 100000;

bool librariesMatch(QString* error)
{
    const std::string mismatch = CheckLibraryVersions();
    if (error)
        *error = QString::fromStdString(mismatch);
    return mismatch.empty();
}

} // namespace

struct TFFPlayer::OpenInfo : EngineOpenInfo {
    // Opened on the read thread; the player's from the moment it takes it.
    std::shared_ptr<TFFDecoder> probe;
};

static_assert(sfKeyframe == AVSEEK_FLAG_BACKWARD && sfByte == AVSEEK_FLAG_BYTE, "Seek passes its flags on");

TFFPlayer::TFFPlayer(QObject* parent) : TFFPlayer(DefaultPlayerOutputs().Audio, parent) {}

TFFPlayer::TFFPlayer(AudioOutputFactory audioFactory, QObject* parent)
    : QObject(parent), audioFactory_(std::move(audioFactory)), decoder_(std::make_shared<TFFDecoder>())
{
    qRegisterMetaType<media::TPlayState>();
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TFFPlayer::tick);
}

TFFPlayer::~TFFPlayer()
{
    stopSession();
}

bool TFFPlayer::LibrariesLoaded() const { return librariesMatch(nullptr); }

bool TFFPlayer::LoadLibraries(const QString& folder)
{
    QString error;
    if (librariesMatch(&error))
        return true;
    lastError_ = QStringLiteral("Loading the FFmpeg libraries from \"%1\": %2").arg(folder, error);
    return false;
}

QString TFFPlayer::LastErrorMessage() const { return lastError_; }

bool TFFPlayer::Open(const QString& fileName, QWidget* panel, bool paused)
{
    Close(false);
    if (!renderer_ || renderer_->panel() != panel) {
        renderer_.reset();
        if (panel && DefaultPlayerOutputs().Renderer)
            renderer_ = DefaultPlayerOutputs().Renderer(panel, [this](QSize size) {
                if (engine_)
                    engine_->setPanelSize(size.width(), size.height());
            });
    }
    fileName_ = fileName;
    lastError_.clear();
    opening_ = true;
    paused_ = paused;
    const int session = ++session_;
    QPointer<TFFPlayer> self(this);
    PlayerEngine::Callbacks callbacks;
    callbacks.opened = [self, session](const EngineOpenInfo& info, std::shared_ptr<TFFDecoder> probe) {
        auto shared = std::make_shared<OpenInfo>();
        static_cast<EngineOpenInfo&>(*shared) = info;
        shared->probe = std::move(probe);
        QMetaObject::invokeMethod(
            self, [self, session, shared] {
                if (self)
                    self->onOpened(session, shared);
            },
            Qt::QueuedConnection);
    };
    callbacks.failed = [self, session](const QString& message) {
        QMetaObject::invokeMethod(
            self, [self, session, message] {
                if (self)
                    self->onOpenFailed(session, message);
            },
            Qt::QueuedConnection);
    };
    engine_ = std::make_unique<PlayerEngine>(fileName, std::move(callbacks));
    if (renderer_) {
        const QSize size = renderer_->panelSize();
        engine_->setPanelSize(size.width(), size.height());
    }
    engine_->setVolume(volume_);
    engine_->setSilent(mute_ || disableAudio_);
    awaitSerial_ = engine_->serial();
    engine_->start();
    timer_->start(kIdleTickMs);
    return true;
}

void TFFPlayer::stopSession()
{
    timer_->stop();
    if (audio_)
        audio_->stop();
    audio_.reset();
    // Joins the worker threads; they stop at their next wait or packet.
    engine_.reset();
    decoder_->CloseFile();
}

void TFFPlayer::Close(bool release)
{
    const bool wasOpen = open_;
    ++session_;
    stopSession();
    opening_ = false;
    open_ = false;
    paused_ = true;
    stepPending_ = false;
    reportPending_ = false;
    endReported_ = false;
    audioActive_ = false;
    hasVideo_ = false;
    awaitSerial_ = stepSerial_ = -1;
    fileName_.clear();
    info_.reset();
    frameWidth_ = frameHeight_ = -1;
    position_ = 0;
    positionBytes_ = -1;
    lastReport_ = NoMediaTime;
    frame_ = QImage();
    if (renderer_)
        renderer_->clear();
    if (release)
        renderer_.reset();
    if (wasOpen)
        emitState(psStop);
}

void TFFPlayer::onOpened(int session, std::shared_ptr<OpenInfo> info)
{
    if (session != session_ || !engine_)
        return;
    info_ = info;
    if (info->probe) {
        // Opened on the read thread, which no longer touches it: the player's from here.
        decoder_ = std::move(info->probe);
    }
    hasVideo_ = info->hasVideo;
    frameWidth_ = info->width;
    frameHeight_ = info->height;
    audioActive_ = false;
    if (info->hasAudio && audioFactory_) {
        audio_ = audioFactory_();
        int rate = info->sampleRate, channels = qBound(1, info->channels, 2);
        if (audio_ && audio_->start(rate, channels, engine_.get())) {
            audioActive_ = true;
            engine_->enableAudio(rate, channels);
            if (paused_)
                audio_->suspend();
        } else {
            audio_.reset();
        }
    }
    if (!audioActive_)
        engine_->disableAudio();
    if (!hasVideo_) {
        // Nothing to wait for: an audio-only file is open now.
        awaitSerial_ = -1;
        opening_ = false;
        open_ = true;
        emit OnFileOpen(info->duration, -1, -1, 0, 0);
        resetClock(0);
        // Where playback starts, as a video's first picture would say.
        reportPending_ = true;
        emitState(paused_ ? psPause : psPlay);
    }
    timer_->start(0);
}

void TFFPlayer::onOpenFailed(int session, QString message)
{
    if (session != session_)
        return;
    ++session_;
    stopSession();
    opening_ = false;
    fileName_.clear();
    lastError_ = message;
    emit OnOpenFailed();
}

bool TFFPlayer::Paused() const { return paused_ || !open_; }

void TFFPlayer::Pause()
{
    if (!open_ || paused_)
        return;
    clockPts_ = clock();
    paused_ = true;
    if (audio_)
        audio_->suspend();
    emitState(psPause);
}

void TFFPlayer::Resume()
{
    if (!open_ || !paused_)
        return;
    paused_ = false;
    stepPending_ = false;
    resetClock(hasVideo_ ? position_ : clockPts_);
    if (audio_)
        audio_->resume();
    emitState(psResume);
    timer_->start(0);
}

void TFFPlayer::TogglePause()
{
    if (Paused())
        Resume();
    else
        Pause();
}

void TFFPlayer::Seek(int flags, int64_t pos)
{
    if (!engine_ || (!open_ && !opening_))
        return;
    if (!(flags & AVSEEK_FLAG_BYTE) && pos < 0)
        pos = 0;
    awaitSerial_ = engine_->seek(flags, pos);
    stepSerial_ = -1;
    stepPending_ = false;
    endReported_ = false;
    if (!hasVideo_ && open_) {
        // Audio only: the clock jumps now and the sound follows; the report
        // comes from the event loop, as a picture's would.
        if (!(flags & AVSEEK_FLAG_BYTE)) {
            resetClock(pos);
            clockPts_ = pos;
            position_ = pos;
        }
        awaitSerial_ = -1;
        reportPending_ = true;
    }
    // A tick may be set far ahead for the next frame; the seek's frame is looked for sooner.
    if (!timer_->isActive() || timer_->remainingTime() > kIdleTickMs)
        timer_->start(kIdleTickMs);
}

void TFFPlayer::StepFrame()
{
    if (!open_)
        return;
    Pause();
    if (!hasVideo_) {
        // Nothing to step through: the report says where playback stays.
        reportPending_ = true;
        timer_->start(0);
        return;
    }
    if (keyframeStep_) {
        awaitSerial_ = engine_->nextKeyframe(position_);
        stepSerial_ = awaitSerial_;
        stepPending_ = false;
        endReported_ = false;
    } else {
        stepPending_ = true;
    }
    // Shown from the event loop, so no report is raised inside this call.
    timer_->start(0);
}

void TFFPlayer::SetMute(bool on)
{
    mute_ = on;
    applyAudioSettings();
}

void TFFPlayer::SetAudioVolume(int volume)
{
    volume_ = qBound(0, volume, 128);
    applyAudioSettings();
}

void TFFPlayer::SetDisableAudio(bool on)
{
    disableAudio_ = on;
    applyAudioSettings();
}

void TFFPlayer::applyAudioSettings()
{
    if (!engine_)
        return;
    engine_->setVolume(volume_);
    engine_->setSilent(mute_ || disableAudio_);
}

QString TFFPlayer::FormatName() const { return decoder_->FormatName(); }

FrameRateFraction TFFPlayer::FrameRate() const
{
    if (!open_)
        return {};
    const TVideoStreamInfo info = decoder_->VideoStreamInfo(decoder_->VideoStreamIndex());
    return {info.FrameRateNum, info.FrameRateDen};
}

void TFFPlayer::emitState(TPlayState state) { emit OnState(state); }

int64_t TFFPlayer::clock() const
{
    if (paused_)
        return clockPts_;
    int64_t pts = 0;
    if (audioActive_ && engine_ && engine_->audioClock(pts))
        return pts - (audio_ ? audio_->latency() : 0);
    return clockPts_ + (nowMicros() - clockStart_);
}

void TFFPlayer::resetClock(int64_t pts)
{
    clockPts_ = pts;
    clockStart_ = nowMicros();
}

void TFFPlayer::showFrame(QImage image, int64_t pts, int64_t bytes)
{
    frame_ = image;
    if (renderer_)
        renderer_->setFrame(image);
    if (pts != NoMediaTime)
        position_ = pts;
    positionBytes_ = bytes;
    emit OnPosition2(pts != NoMediaTime ? pts : position_, bytes);
}

void TFFPlayer::tick()
{
    if (!engine_)
        return;
    present();
    if (!engine_)
        return;  // a handler closed the player
    int delay = kIdleTickMs;
    if (!paused_ && open_ && hasVideo_) {
        VideoFrame next;
        if (engine_->peekFrame(next) && !next.eof && next.serial != awaitSerial_ && next.pts != NoMediaTime) {
            // Sleep until it is due: seeks, pauses and closes restart the
            // timer themselves, so nothing else needs an earlier look.
            const int64_t wait = next.pts - clock();
            delay = int(std::clamp<int64_t>(wait / 1000, 1, kMaxFrameWaitMs));
        }
    }
    timer_->start(delay);
}

void TFFPlayer::present()
{
    const int session = session_;
    // Handlers run from here may close or reopen the player; stop then.
    auto alive = [&] { return session == session_ && engine_; };

    if (!hasVideo_) {
        if (!open_)
            return;
        if (reportPending_) {
            reportPending_ = false;
            lastReport_ = position_;
            emit OnPosition2(position_, -1);
            if (!alive())
                return;
        }
        if (!paused_) {
            const int64_t c = clock();
            if (lastReport_ == NoMediaTime || std::llabs(c - lastReport_) >= kAudioReportMicros) {
                lastReport_ = c;
                position_ = c;
                emit OnPosition2(c, -1);
                if (!alive())
                    return;
            }
        }
        const bool done = audioActive_ ? engine_->audioFinished()
                                       : (info_ && info_->duration > 0 && clock() >= info_->duration);
        if (done && !endReported_) {
            endReported_ = true;
            emitState(psEnd);
        }
        return;
    }

    VideoFrame f;
    while (alive() && engine_->peekFrame(f)) {
        if (f.serial == awaitSerial_) {
            // First frame after an open or a seek: shown at once, even paused.
            awaitSerial_ = -1;
            if (opening_) {
                if (f.eof) {
                    onOpenFailed(session_, QStringLiteral("Decoding \"%1\": no picture could be decoded").arg(fileName_));
                    return;
                }
                opening_ = false;
                open_ = true;
                QSize screen(frameWidth_, frameHeight_);
                if (renderer_ && renderer_->panel())
                    screen = renderer_->pictureRect(screen).size();
                emit OnFileOpen(info_ ? info_->duration : -1, frameWidth_, frameHeight_, screen.width(), screen.height());
                if (!alive())
                    return;
                if (!paused_) {
                    if (audio_)
                        audio_->resume();
                    emitState(psPlay);
                } else {
                    emitState(psPause);
                }
                if (!alive())
                    return;
            }
            if (f.eof) {
                // Nothing to show there (past the last frame, or nothing decodable):
                // report where the picture stays, so a caller waiting for the
                // seek's report gets one.
                emit OnPosition2(position_, positionBytes_);
                if (alive() && !endReported_) {
                    endReported_ = true;
                    emitState(psEnd);
                }
                return;
            }
            engine_->popFrame();
            resetClock(f.pts != NoMediaTime ? f.pts : position_);
            if (paused_)
                clockPts_ = f.pts != NoMediaTime ? f.pts : position_;
            showFrame(f.image, f.pts, f.bytes);
            if (alive() && stepSerial_ == f.serial) {
                stepSerial_ = -1;
                emitState(psStep);
            }
            if (paused_)
                return;
            continue;
        }
        if (awaitSerial_ != -1)
            return;  // still waiting for the seek's frame
        if (f.eof) {
            if (stepPending_) {
                // A step past the last frame: the picture stays, and the report says so.
                stepPending_ = false;
                emit OnPosition2(position_, positionBytes_);
                if (!alive())
                    return;
            }
            if (!endReported_ && (!audioActive_ || paused_ || engine_->audioFinished())) {
                endReported_ = true;
                emitState(psEnd);
            }
            return;
        }
        if (paused_) {
            if (!stepPending_)
                return;
            stepPending_ = false;
            engine_->popFrame();
            clockPts_ = f.pts != NoMediaTime ? f.pts : position_;
            showFrame(f.image, f.pts, f.bytes);
            if (alive())
                emitState(psStep);
            return;
        }
        const int64_t c = clock();
        if (f.pts != NoMediaTime && f.pts > c)
            return;  // not due yet
        engine_->popFrame();
        // Late: skip this one if the next is due too.
        VideoFrame next;
        if (engine_->peekFrame(next) && !next.eof && next.serial == f.serial && next.pts != NoMediaTime &&
            next.pts <= c)
            continue;
        showFrame(f.image, f.pts, f.bytes);
    }
}

} // namespace media
