// The player's decoded sound between the audio decoding thread and the
// device's thread: interleaved signed 16-bit chunks, each with the serial of
// the request it was decoded for and the time of its first sample.
//
// Bounded by bytes (about a third of a second): push blocks while it is full.
// flush(serial) empties it and makes serial current, so sound of an older
// serial is never played; abort() wakes every waiter for good. It also keeps
// the audio clock: the time of the last sample handed to the device.
#pragma once

#include "media/MediaTime.h"

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace media {

struct AudioChunk {
    QByteArray data;
    int64_t pts = NoMediaTime;  // µs of the first sample
    int serial = 0;
    bool eof = false;         // the end marker of its serial: nothing follows
};

class AudioRing {
public:
    // bytesPerSecond and bytesPerFrame of the samples pushed; limitBytes bounds what is held.
    void setFormat(int64_t bytesPerSecond, int bytesPerFrame, int64_t limitBytes);

    // Blocks while full. False (chunk dropped) when aborted or stale.
    bool push(AudioChunk chunk);
    // Empties the ring and makes serial current; the clock restarts with it.
    void flush(int serial);
    void abort();

    // Copies up to maxBytes (whole sample frames) of the current serial into
    // data and returns how many; stops at the end marker.
    int64_t read(char* data, int64_t maxBytes);
    // The end marker of the current serial has been reached by read.
    bool finished() const;
    // End time (µs) of the sound last read, false before any sound of the current serial was read.
    bool clock(int64_t& pts) const;
    int64_t bytes() const;

private:
    bool fullLocked() const { return !chunks_.empty() && bytes_ >= limit_; }
    void dropStaleLocked();

    mutable std::mutex mutex_;
    std::condition_variable room_;  // waits of push
    // Guarded by mutex_.
    std::deque<AudioChunk> chunks_;
    int64_t offset_ = 0;        // bytes of the front chunk already read
    int64_t bytes_ = 0;         // unread bytes held
    int64_t limit_ = 1 << 16;
    int64_t bytesPerSecond_ = 0;
    int bytesPerFrame_ = 4;
    int serial_ = 0;
    int64_t playedPts_ = NoMediaTime;
    bool ended_ = false;
    bool aborted_ = false;
};

} // namespace media
