// Landing a demuxer on the keyframe at or before a time, and the clock that
// gives times to frames that carry none (raw streams), used by every path
// that seeks in a source: the probe, the player.
#pragma once

#include "media/MediaTime.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>

namespace media {

// Seeks format to the keyframe at or before targetUs (µs on the file's time
// line, 0 = the container's start startUs) of stream videoIndex, or of any
// stream when videoIndex < 0. Goes to the file's start instead when fromStart
// is set or that seek fails: by byte 0 where the demuxer allows it (a time
// search in an unindexed stream may land inside the first group), else by time.
// 1 when at the start, 0 when at the keyframe, or an AVERROR.
int SeekKeyframe(AVFormatContext* format, int videoIndex, int64_t targetUs, int64_t startUs, bool fromStart);

// Where to land next when a landing came out after the target (MPEG-TS and
// raw streams may): 1 s further back, then 2 s, 4 s ..., then the start.
struct SeekBackoff {
    int64_t Target;
    bool FromStart = false;
    int64_t Step = AV_TIME_BASE;

    explicit SeekBackoff(int64_t target) : Target(target) {}
    void StepBack()
    {
        Target -= Step;
        Step *= 2;
        FromStart = Target < 0;
    }
};

// Times of video frames without time stamps: counted on from the last known
// time, from 0 at the file's start, or placed by their byte offset at the
// average packet size read so far. Packets may be counted on another thread
// than the one that places the frames.
class FrameClock {
public:
    // A new file: nothing counted yet.
    void Reset()
    {
        Restart(true);
        bytes_ = 0;
        packets_ = 0;
    }
    // After a seek: atStart says the next frame is the file's first.
    void Restart(bool atStart)
    {
        last_ = NoMediaTime;
        atStart_ = atStart;
    }
    void CountPacket(int64_t size)
    {
        bytes_ += size;
        ++packets_;
    }
    // The frame's time: stamp (µs, NoMediaTime when it has none), else the
    // guess; NoMediaTime when there is nothing to guess from. durationUs is the
    // frame's duration (0 when unknown), bytePos its packet's offset (-1).
    int64_t Place(int64_t stamp, int64_t durationUs, int64_t bytePos);
    // Time last placed, NoMediaTime after Restart.
    int64_t Last() const { return last_; }

private:
    int64_t last_ = NoMediaTime;
    bool atStart_ = true;
    std::atomic<int64_t> bytes_{0};
    std::atomic<int64_t> packets_{0};
};

} // namespace media
