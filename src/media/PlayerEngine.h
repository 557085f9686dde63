// The preview player's worker side: one session of one open file.
//
//   read thread   PlayerDemuxer -> video and audio PacketQueues (SerialQueue)
//   video thread  DecodeLoop -> pictures converted for the panel -> frame queue
//   audio thread  DecodeLoop -> samples resampled for the device -> AudioRing
//   GUI thread    takes due frames from the frame queue
//   device thread pulls the AudioRing through readAudio
//
// Every request that changes where playback is (seek, keyframe step) takes a
// new serial number, and every queue is flushed to it before the read thread
// hears of the request. Packets, frames and audio chunks carry the serial they
// were read under; anything of an older serial is dropped wherever it is met,
// so no stale picture or sound survives a seek.
#pragma once

#include "media/AudioOutput.h"
#include "media/MediaTime.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace media {

class TFFDecoder;

// One picture ready to show, or the end-of-stream marker of a serial.
struct VideoFrame {
    QImage image;
    int64_t pts = NoMediaTime;  // µs from the container's start
    int64_t bytes = -1;       // byte offset of its packet in the file
    int serial = 0;
    bool eof = false;
};

struct EngineOpenInfo {
    int64_t duration = -1;  // µs, -1 when the container states none
    bool hasVideo = false;
    bool hasAudio = false;
    int width = -1;         // displayed (rotated) size
    int height = -1;
    int sampleRate = 0;
    int channels = 0;
};

class PlayerEngine : public IAudioSource {
public:
    struct Callbacks {
        // Called on the read thread.
        // probe: a probe decoder opened on the file, handed over to the player.
        std::function<void(const EngineOpenInfo&, std::shared_ptr<TFFDecoder> probe)> opened;
        std::function<void(const QString&)> failed;
    };

    PlayerEngine(const QString& fileName, Callbacks callbacks);
    // Aborts and joins every thread.
    ~PlayerEngine() override;

    void start();

    // Requests, from the player's thread. Each returns the new serial.
    int seek(int flags, int64_t pos);
    // Goes to the first keyframe after the frame at `after` (µs).
    int nextKeyframe(int64_t after);
    int serial() const { return serial_; }

    // Size of the panel pictures are scaled to fit into; 0x0 keeps the frame size.
    void setPanelSize(int width, int height);
    // After `opened`: whether decoded audio is wanted, and in which format.
    void enableAudio(int sampleRate, int channels);
    void disableAudio();

    // Frame queue, read on the player's thread. Stale frames are dropped.
    bool peekFrame(VideoFrame& out);
    void popFrame();
    // The last audio chunk of the current serial has been played out.
    bool audioFinished() const;
    // µs of the audio handed to the output last (its end); false before any
    // audio of the current serial was handed out.
    bool audioClock(int64_t& pts) const;

    void setVolume(int volume);   // 0..128
    void setSilent(bool silent);  // mute or disabled audio

    // IAudioSource: called on the output's thread.
    qint64 readAudio(char* data, qint64 maxBytes) override;

    struct Impl;  // in the .cpp: the threads' shared state

private:
    int request(bool nextKey, int flags, int64_t pos);

    std::unique_ptr<Impl> d;
    // The latest serial handed out: written and read on the player's thread only.
    int serial_ = 1;
};

} // namespace media
