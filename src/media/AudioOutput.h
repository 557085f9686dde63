// The preview player's audio device seam. The player converts its audio to
// interleaved signed 16-bit samples and the output pulls them from an
// IAudioSource; tests pass a double that pulls on a timer and keeps what it heard.
// The system's output is ui/media/SystemAudioOutput.h.
#pragma once

#include <QtGlobal>
#include <cstdint>
#include <memory>

namespace media {

class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    // Fills up to maxBytes (whole sample frames) and returns how many it wrote.
    // Called on the output's thread.
    virtual qint64 readAudio(char* data, qint64 maxBytes) = 0;
};

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    // Starts pulling from source. sampleRate and channels come in as the
    // source's and go out as what the device takes (the player converts to
    // them). False when no device opens: the player then plays silently on a
    // wall clock. Called on the thread that owns the player.
    virtual bool start(int& sampleRate, int& channels, IAudioSource* source) = 0;
    virtual void stop() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Microseconds of audio taken from the source but not heard yet.
    virtual int64_t latency() const = 0;
};

} // namespace media
