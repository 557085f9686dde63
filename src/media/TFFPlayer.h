// The preview player: plays one file into a panel widget, with audio, and
// reports what it shows. The cut and join editors drive it.
//
//   media::TFFPlayer player;
//   connect(&player, &media::TFFPlayer::OnFileOpen, ...);   // or OnOpenFailed
//   connect(&player, &media::TFFPlayer::OnPosition2, ...);
//   player.Open(file, panel, true);     // returns at once; the result comes by event
//   player.Seek(0, 20'000'000);         // exact: the frame shown at 20 s
//   player.TogglePause();
//
// Demuxing, video decoding and audio decoding run on threads of their own
// (PlayerEngine.h); frames are presented on the thread the player lives in
// (the GUI thread), where every event is raised. A seek is carried out after
// Seek returns; its result is seen in the next OnPosition2. Audio plays
// through IAudioOutput and pictures are drawn by a PanelRenderer, both from
// PlayerOutputs.h; when no device opens the player runs on a wall clock,
// silently. Times are microseconds counted from the container's start.
#pragma once

#include "media/MediaTime.h"
#include "media/SourceInfo.h"
#include "media/TFFDecoder.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class QTimer;

namespace media {

class IAudioOutput;
class PanelRenderer;
class PlayerEngine;

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
// Seek's flags (the values are FFmpeg's seek flags).
enum TSeekFlag { sfExact = 0, sfKeyframe = 1, sfByte = 2 };

class TFFPlayer : public QObject, public ISourceInfo {
    Q_OBJECT
public:
    using AudioOutputFactory = std::function<std::unique_ptr<IAudioOutput>()>;

    explicit TFFPlayer(QObject* parent = nullptr);
    // Tests pass an audio double; an empty factory means "no device".
    explicit TFFPlayer(AudioOutputFactory audioFactory, QObject* parent = nullptr);
    ~TFFPlayer() override;

    // The FFmpeg libraries answer with the major versions the program was built for.
    bool LibrariesLoaded() const;
    // The executable's RUNPATH already prefers folder; this checks what got loaded.
    bool LoadLibraries(const QString& folder);
    QString LastErrorMessage() const;

    // Starts opening fileName; the outcome is OnFileOpen or OnOpenFailed. Video
    // is drawn into panel (may be null: nothing is drawn). paused = true shows
    // the first frame and waits. Closes the open file first.
    bool Open(const QString& fileName, QWidget* panel, bool paused);
    // Stops playing and closes the file; release also detaches from the panel.
    void Close(bool release = false);

    void Pause();
    void Resume();
    void TogglePause();
    // True while paused, and when nothing is open.
    bool Paused() const;

    // flags: sfExact (the frame shown at pos, decoded from the keyframe before
    // it), sfKeyframe (the keyframe at or before pos), sfByte (pos is a byte
    // offset).
    void Seek(int flags, int64_t pos);
    // Shows the next frame, or the next keyframe when KeyframeStep is set; pauses first.
    void StepFrame();
    bool KeyframeStep() const { return keyframeStep_; }
    void SetKeyframeStep(bool on) { keyframeStep_ = on; }

    // Time of the frame last shown (µs), also in byte mode; 0 before the first.
    int64_t Position() const { return position_; }
    // Byte offset of the frame last shown, -1 when unknown.
    int64_t PositionBytes() const { return positionBytes_; }

    bool Mute() const { return mute_; }
    void SetMute(bool on);
    // 0 to 128.
    int AudioVolume() const { return volume_; }
    void SetAudioVolume(int volume);
    bool DisableAudio() const { return disableAudio_; }
    void SetDisableAudio(bool on);

    // The probe decoder of the open file (FileSize, FormatName, VideoStreamIndex,
    // VideoStreamInfo). Opened before OnFileOpen; closed by Close. The object
    // is replaced when a file opens: take the reference after OnFileOpen.
    TFFDecoder& Decoder() { return *decoder_; }
    const TFFDecoder& Decoder() const { return *decoder_; }

    // The picture last shown, as drawn (scaled to the panel, upright).
    QImage CurrentFrame() const { return frame_; }
    // Whether audio reaches a device (false: wall clock, silent).
    bool AudioActive() const { return audioActive_; }

    // ISourceInfo
    QString FileName() const override { return fileName_; }
    int FrameWidth() const override { return frameWidth_; }
    int FrameHeight() const override { return frameHeight_; }
    QString FormatName() const override;
    FrameRateFraction FrameRate() const override;

signals:
    // ADuration < 0 when the container states none; sizes are the displayed
    // (upright) frame size and the picture's size in the panel.
    void OnFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight, int AScreenWidth, int AScreenHeight);
    void OnOpenFailed();
    void OnPosition2(int64_t APTS, int64_t ABytes);
    void OnState(media::TPlayState APlayState);

private:
    struct OpenInfo;
    void onOpened(int session, std::shared_ptr<OpenInfo> info);
    void onOpenFailed(int session, QString message);
    void tick();
    void present();
    void showFrame(QImage image, int64_t pts, int64_t bytes);
    int64_t clock() const;
    void resetClock(int64_t pts);
    void startSession(bool paused);
    void stopSession();
    void applyAudioSettings();
    void emitState(TPlayState state);

    AudioOutputFactory audioFactory_;
    std::unique_ptr<IAudioOutput> audio_;
    std::unique_ptr<PlayerEngine> engine_;
    // GUI thread only. The read thread opens a fresh one for each file and
    // hands it over with the open report, so the two never share it.
    std::shared_ptr<TFFDecoder> decoder_;
    std::unique_ptr<PanelRenderer> renderer_;
    QTimer* timer_ = nullptr;

    // Session state; everything here is touched on the player's thread only.
    int session_ = 0;            // bumps on every Open/Close: stale reports are dropped
    bool opening_ = false;       // Open issued, OnFileOpen not raised yet
    bool open_ = false;          // OnFileOpen raised
    bool paused_ = true;
    bool stepPending_ = false;   // StepFrame waits for the next frame
    bool reportPending_ = false; // audio only: a seek or step is reported from the event loop
    bool endReported_ = false;
    bool audioActive_ = false;
    bool hasVideo_ = false;
    bool keyframeStep_ = false;
    int awaitSerial_ = -1;       // serial whose first frame is shown at once (after open/seek)
    int stepSerial_ = -1;        // a keyframe step's serial: its frame is reported as psStep
    QString fileName_;
    QString lastError_;
    std::shared_ptr<OpenInfo> info_;
    int frameWidth_ = -1;
    int frameHeight_ = -1;
    int64_t position_ = 0;
    int64_t positionBytes_ = -1;
    int64_t lastReport_ = NoMediaTime;
    QImage frame_;

    // Wall clock: position clockPts_ at clockStart_ (steady ms), frozen while paused.
    int64_t clockPts_ = 0;
    int64_t clockStart_ = 0;

    bool mute_ = false;
    int volume_ = 128;
    bool disableAudio_ = false;
};

} // namespace media

Q_DECLARE_METATYPE(media::TPlayState)
