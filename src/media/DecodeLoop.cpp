#include "media/DecodeLoop.h"

#include <QLoggingCategory>

namespace media {

namespace {
Q_LOGGING_CATEGORY(lcPlayer, "snipwell.player")
// A damaged file can fail on every packet: say so a few times per serial, not thousands.
constexpr int kReportsPerSerial = 3;
} // namespace

DecodeLoop::DecodeLoop(const char* what, CodecContextPtr codec, PacketQueue& queue, const std::atomic<bool>& aborted)
    : what_(what), codec_(std::move(codec)), queue_(queue), aborted_(aborted), frame_(makeFrame())
{
}

void DecodeLoop::report(const char* stage, int code, const AVPacket* packet)
{
    ++errors_;
    if (errorsReported_++ >= kReportsPerSerial)
        return;
    qCWarning(lcPlayer, "%s %s packet%s%lld: %s", stage, what_, packet ? " at byte " : "",
        packet ? static_cast<long long>(packet->pos) : 0LL, errorText(code).c_str());
}

void DecodeLoop::receive(IFrameSink& sink)
{
    for (;;) {
        const int r = avcodec_receive_frame(codec_.get(), frame_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;  // wants more input / fully drained
        if (r < 0) {
            report("Decoding", r, nullptr);
            return;
        }
        sink.frame(frame_.get());
        av_frame_unref(frame_.get());
        if (aborted_)
            return;
    }
}

bool DecodeLoop::send(const AVPacket* packet, IFrameSink& sink)
{
    int r = avcodec_send_packet(codec_.get(), packet);
    if (r == AVERROR(EAGAIN)) {
        // The decoder's output is full: take its frames, then it takes the packet.
        receive(sink);
        r = avcodec_send_packet(codec_.get(), packet);
    }
    if (r == AVERROR_EOF) {
        // Already drained (a packet after the end marker): start over for it.
        avcodec_flush_buffers(codec_.get());
        r = packet ? avcodec_send_packet(codec_.get(), packet) : 0;
    }
    if (r < 0) {
        report("Sending", r, packet);
        return false;
    }
    return true;
}

void DecodeLoop::run(IFrameSink& sink)
{
    PacketPtr packet;
    int serial = 0;
    bool drained = false;
    while (queue_.pop(packet, &serial)) {
        if (serial != serial_) {
            avcodec_flush_buffers(codec_.get());
            serial_ = serial;
            drained = false;
            errorsReported_ = 0;
            sink.begin(serial);
        }
        if (drained)
            continue;
        if (!packet) {
            send(nullptr, sink);
            receive(sink);
            drained = true;
            sink.end();
            continue;
        }
        if (send(packet.get(), sink))
            receive(sink);
        packet.reset();
        if (aborted_)
            break;
    }
}

} // namespace media
