// The preview player's demuxer: opens the file, picks the streams to play and
// opens their decoders, reads packets, and finds where a seek or keyframe
// step has to start reading. Used by the player's read thread only; what the
// decoding threads need of a stream is handed to them as StreamClock values.
#pragma once

#include "media/FFmpegPtr.h"
#include "media/KeyframeSeek.h"
#include "media/Upright.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

namespace media {

// Turns a stream's time stamps into µs from the container's start.
struct StreamClock {
    AVRational timeBase{1, 1};
    int64_t startTime = 0;  // µs
    int64_t micros(int64_t ticks) const
    {
        return ticks == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(ticks, timeBase, AVRational{1, AV_TIME_BASE}) - startTime;
    }
    int64_t span(int64_t ticks) const { return av_rescale_q(ticks, timeBase, AVRational{1, AV_TIME_BASE}); }
};

class PlayerDemuxer {
public:
    // The packets to queue after a seek or step, and what the decoders are to skip.
    struct Landing {
        std::vector<PacketPtr> packets;
        size_t keyAt = SIZE_MAX;      // first video packet to decode; SIZE_MAX: nothing found
        int64_t keyPts = AV_NOPTS_VALUE;
        bool atStart = false;         // reading starts at the file's first keyframe
        bool reachedEnd = false;      // the file ended while reading
    };
    enum class SeekKind { Exact, Keyframe, NextKeyframe };

    // aborted stops blocking reads (the interrupt callback) and the searches.
    explicit PlayerDemuxer(const std::atomic<bool>& aborted) : aborted_(aborted) {}

    // Opens the file and the decoders of the first video stream and the best
    // audio stream. A stream whose decoder does not open is left out; false
    // with error when neither is left.
    bool open(const QString& fileName, QString& error);

    int videoIndex() const { return videoIndex_; }
    int audioIndex() const { return audioIndex_; }
    // Decoders opened by open(), handed over once to the decoding threads.
    CodecContextPtr takeVideoDecoder() { return std::move(videoCodec_); }
    CodecContextPtr takeAudioDecoder() { return std::move(audioCodec_); }
    StreamClock videoClock() const { return videoClock_; }
    StreamClock audioClock() const { return audioClock_; }
    Upright upright() const { return upright_; }
    int64_t frameMicros() const { return frameMicros_; }
    // µs, -1 when neither the container nor the time stamps tell it.
    int64_t duration() const { return duration_; }
    const AVStream* stream(int index) const { return format_->streams[index]; }
    const char* formatName() const { return format_ && format_->iformat ? format_->iformat->name : ""; }

    // av_read_frame; counts video packets in frameClock.
    int read(AVPacket* packet);
    bool seekBytes(int64_t pos);
    // Reads from the keyframe the request needs (see the .cpp).
    Landing land(SeekKind kind, int64_t pos, bool wantAudio);
    // Rewinds to the file's start.
    bool rewind();

    // Places video frames without time stamps. Packets are counted here, on
    // the read thread; the video thread restarts it and places frames (its
    // counters are atomic, the rest is the video thread's).
    FrameClock frameClock;

private:
    bool seekTo(int64_t target, bool& fromStart);
    void countVideo(const AVPacket* p);

    const std::atomic<bool>& aborted_;
    InputFormatPtr format_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    CodecContextPtr videoCodec_;
    CodecContextPtr audioCodec_;
    StreamClock videoClock_;
    StreamClock audioClock_;
    Upright upright_;
    int64_t frameMicros_ = 40000;
    int64_t startTime_ = 0;
    int64_t duration_ = -1;
};

} // namespace media
