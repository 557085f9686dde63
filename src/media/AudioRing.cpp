/*
 * Bounded byte queue between the audio decoding thread and the device thread. push appends chunks
 * and blocks while the held bytes reach the limit. read copies whole sample frames from the front
 * chunks and moves the clock forward. flush and abort change the serial or the stop state under
 * the same mutex. Each change that frees room or ends a wait is followed by notify_all on room_,
 * called after the lock is released.
 */
#include "media/AudioRing.h"

#include <algorithm>
#include <cstring>

namespace media {

void AudioRing::setFormat(int64_t bytesPerSecond, int bytesPerFrame, int64_t limitBytes)
{
    {
        std::lock_guard lock(mutex_);
        bytesPerSecond_ = bytesPerSecond;
        // bytesPerFrame is kept at least 1 so the modulo in read never divides by zero, and the
        // limit is never below one frame.
        bytesPerFrame_ = std::max(1, bytesPerFrame);
        limit_ = std::max<int64_t>(limitBytes, bytesPerFrame_);
    }
    room_.notify_all();
}

void AudioRing::dropStaleLocked()
{
    while (!chunks_.empty() && chunks_.front().serial < serial_) {
        // Only the unread part of the chunk is subtracted, because read already took the front
        // chunk's first offset_ bytes off bytes_; offset_ can be nonzero only for the front chunk.
        bytes_ -= chunks_.front().data.size() - offset_;
        offset_ = 0;
        chunks_.pop_front();
    }
}

bool AudioRing::push(AudioChunk chunk)
{
    std::unique_lock lock(mutex_);
    // A stale chunk or an abort also ends the wait, so a pusher is never stuck behind a full ring
    // of an older serial. fullLocked is false on an empty ring, so one chunk larger than the limit
    // is still accepted.
    room_.wait(lock, [&] { return aborted_ || chunk.serial < serial_ || !fullLocked(); });
    if (aborted_ || chunk.serial < serial_)
        return false;
    bytes_ += chunk.data.size();
    chunks_.push_back(std::move(chunk));
    return true;
}

void AudioRing::flush(int serial)
{
    {
        std::lock_guard lock(mutex_);
        chunks_.clear();
        offset_ = 0;
        bytes_ = 0;
        // serial_ only rises: a flush with an older serial still empties the ring but never brings
        // an older serial back.
        if (serial > serial_)
            serial_ = serial;
        playedPts_ = NoMediaTime;
        ended_ = false;
    }
    room_.notify_all();
}

void AudioRing::abort()
{
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
    }
    room_.notify_all();
}

int64_t AudioRing::read(char* data, int64_t maxBytes)
{
    int64_t written = 0;
    {
        std::lock_guard lock(mutex_);
        dropStaleLocked();
        // Rounds down to whole sample frames, e.g. 4-byte frames and maxBytes 1023 give 1020.
        maxBytes -= maxBytes % bytesPerFrame_;
        while (written < maxBytes && !chunks_.empty()) {
            const AudioChunk& c = chunks_.front();
            // The end marker is left at the front, so every later read stops here too and finished
            // stays true until the next flush.
            if (c.eof) {
                ended_ = true;
                break;
            }
            const int64_t n = std::min<int64_t>(maxBytes - written, c.data.size() - offset_);
            std::memcpy(data + written, c.data.constData() + offset_, size_t(n));
            offset_ += n;
            written += n;
            bytes_ -= n;
            if (c.pts != NoMediaTime && bytesPerSecond_ > 0)
                playedPts_ = c.pts + offset_ * 1000000 / bytesPerSecond_;
            if (offset_ >= c.data.size()) {
                chunks_.pop_front();
                offset_ = 0;
            }
        }
    }
    // Reading frees room, so blocked pushers are woken.
    room_.notify_all();
    return written;
}

bool AudioRing::finished() const
{
    std::lock_guard lock(mutex_);
    return ended_;
}

bool AudioRing::clock(int64_t& pts) const
{
    std::lock_guard lock(mutex_);
    if (playedPts_ == NoMediaTime)
        return false;
    pts = playedPts_;
    return true;
}

int64_t AudioRing::bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

} // namespace media
