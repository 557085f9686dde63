// The preview player's worker side: one session of one open file. A read
// thread demuxes into bounded packet queues, a video thread decodes and
// converts pictures into a bounded frame queue, an audio thread decodes and
// converts samples into a bounded ring that the audio output pulls from.
//
// Every request that changes where playback is (seek, keyframe step) takes a
// new serial number. Packets, frames and audio chunks carry the serial they
// were read under; anything of an older serial is dropped wherever it is met,
// so no stale picture or sound survives a seek.
//
// Thread ownership: the format context and packet reading belong to the read
// thread; each codec context to its decoding thread; the queues and the
// request slot are guarded by their own mutexes; the frame queue and the
// ring are read on the player's (GUI) thread.
#pragma once

#include "media/AudioOutput.h"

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
    int64_t pts = INT64_MIN;  // µs from the container's start; INT64_MIN when unknown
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
        std::function<void(const EngineOpenInfo&)> opened;
        std::function<void(const QString&)> failed;
    };

    // probe is opened on the read thread before `opened` is called, and not
    // touched by the engine afterwards.
    PlayerEngine(const QString& fileName, TFFDecoder* probe, Callbacks callbacks);
    // Aborts and joins every thread.
    ~PlayerEngine() override;

    void start();

    // Requests, from the player's thread. Each returns the new serial.
    int seek(int flags, int64_t pos);
    // Goes to the first keyframe after the frame at `after` (µs).
    int nextKeyframe(int64_t after);
    int serial() const { return serial_.load(); }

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

private:
    int request(bool nextKey, int flags, int64_t pos);

    struct Impl;
    std::unique_ptr<Impl> d;
    std::atomic<int> serial_{1};
};

} // namespace media
