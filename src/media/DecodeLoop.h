// The loop of one of the player's decoding threads, the same for video and
// audio: takes packets from its queue, feeds the decoder and hands every
// decoded frame to a sink. A packet of a new serial flushes the decoder and
// starts the sink anew; the end marker (a null packet) drains the decoder and
// ends the sink's serial.
#pragma once

#include "media/FFmpegPtr.h"
#include "media/SerialQueue.h"

#include <QString>
#include <atomic>

namespace media {

using PacketQueue = SerialQueue<PacketPtr>;

class IFrameSink {
public:
    virtual ~IFrameSink() = default;
    // The first packet of serial arrived (the decoder has been flushed).
    virtual void begin(int serial) = 0;
    // A decoded frame; the sink may take its buffers (av_frame_move_ref).
    virtual void frame(AVFrame* frame) = 0;
    // The decoder has been drained at the end of the serial's packets.
    virtual void end() = 0;
};

class DecodeLoop {
public:
    // what names the stream in messages ("video", "audio").
    DecodeLoop(const char* what, CodecContextPtr codec, PacketQueue& queue, const std::atomic<bool>& aborted);

    // Runs until the queue is aborted.
    void run(IFrameSink& sink);

    // Decoding errors met so far (corrupt packets are skipped: the decoder
    // recovers at the next keyframe). Read after the thread was joined.
    int errors() const { return errors_; }

private:
    // Sends packet (null: drain); false on an error, which is reported.
    bool send(const AVPacket* packet, IFrameSink& sink);
    // Hands every frame the decoder has ready to the sink.
    void receive(IFrameSink& sink);
    void report(const char* stage, int code, const AVPacket* packet);

    const char* what_;
    CodecContextPtr codec_;
    PacketQueue& queue_;
    const std::atomic<bool>& aborted_;
    FramePtr frame_;
    int serial_ = -1;
    int errors_ = 0;
    int errorsReported_ = 0;
};

} // namespace media
