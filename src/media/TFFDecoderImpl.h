// Internal state of TFFDecoder, shared by the .cpp files that implement its
// operations. Not for code outside src/media and src/join/FFJoin.
#pragma once

#include "media/FFmpegPtr.h"
#include "media/KeyframeSeek.h"
#include "media/Upright.h"
#include "media/TFFDecoder.h"

#include <deque>
#include <memory>

namespace media {

struct TFFDecoder::Impl {
    QString fileName;
    QString forcedFormat;
    QString lastError;

    InputFormatPtr format;
    int videoIndex = -1;
    // Decoder of videoIndex; null when the file has no video or no decoder for it.
    CodecContextPtr videoCodec;
    QString videoCodecError;
    int rotation = 0;
    Upright upright;
    // Container start time in µs (0 when unknown): times are reported relative to it.
    int64_t startTime = 0;
    // µs from startTime to the last time stamp, NoMediaTime when unknown.
    int64_t duration = NoMediaTime;

    PacketPtr packet;
    // The frame last returned by DecodeNext; valid while hasFrame.
    FramePtr frame;
    bool hasFrame = false;
    int64_t frameTime = NoMediaTime;
    // Frames a seek decoded ahead, handed out by DecodeNext before decoding more.
    std::deque<std::pair<FramePtr, int64_t>> pending;
    bool inputEnded = false;
    bool flushSent = false;
    // Times of frames without time stamps.
    FrameClock clock;

    SwsPtr sws;

    // Slot for state that other decoder operations (the joiner's) keep per
    // decoder; defined where those operations are. Left alone by CloseFile.
    struct Extension;
    std::shared_ptr<Extension> extension;

    bool fail(const QString& what, int code = 0);
    void reset();
    AVStream* videoStream() const;
    // Stream ticks of the video stream <-> µs on the file's time line.
    int64_t toMicro(int64_t ticks) const;
    int64_t toTicks(int64_t micro) const;
    // Best time of a decoded frame in µs, guessed from the previous one when missing.
    int64_t timeOf(const AVFrame* f);
    // Duration of a decoded frame in µs, 0 when unknown.
    int64_t durationOf(const AVFrame* f) const;
    // Decodes the next video frame into out: 0, AVERROR_EOF or an error.
    int decodeFrame(AVFrame* out);
    void flushDecoder();
    // Demuxer seek to the keyframe at or before pos (µs), then decodes the first frame.
    int seekKeyframe(int64_t pos, FramePtr& first);
    // SeekKeyframe on the open file, then a fresh decoder: 1 when at the start, 0, or an error.
    int land(int64_t target, bool fromStart);
    int refineKeyframe(int64_t pos, FramePtr& first, int64_t landedAt, bool fromStart);
};

} // namespace media
