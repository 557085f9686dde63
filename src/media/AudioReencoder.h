// Re-encodes one audio stream inside a stream copy, for audio the container
// cannot take as copied: the source's packets go in, packets of an encoder
// the container takes come out, stamped in the source stream's time base so
// the copy's clip and time line logic treats them like copied packets.
#pragma once

#include "media/FFmpegPtr.h"

#include <functional>
#include <string>

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace media {

struct InputStream;

struct AudioFifoDeleter { void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); } };
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

class AudioReencoder {
public:
    using Sink = std::function<std::string(PacketPtr)>;

    // The encoder a re-encode into format would use, null when there is none.
    static const AVCodec* EncoderFor(const AVOutputFormat* format);

    // Opens the decoder for the stream and an encoder the format takes.
    // Empty text on success.
    std::string Open(const InputStream& stream, const AVOutputFormat* format);
    const AVCodecContext* Encoder() const { return enc_.get(); }

    // Feeds one source packet, or null at the end (flushes everything); each
    // encoded packet is handed to sink with the source stream's index.
    std::string Feed(const AVPacket* packet, const Sink& sink);

private:
    std::string drain(const Sink& sink);
    std::string decoded(AVFrame* frame, const Sink& sink);
    std::string encodeFifo(bool last, const Sink& sink);
    std::string encode(const AVFrame* frame, const Sink& sink);

    CodecContextPtr dec_;
    CodecContextPtr enc_;
    SwrPtr swr_;
    AudioFifoPtr fifo_;
    FramePtr frame_;
    PacketPtr packet_;
    AVRational sourceTimeBase_{1, 1};
    int sourceIndex_ = 0;
    int64_t nextPts_ = AV_NOPTS_VALUE;  // encoder time base (1 / sample rate)
    bool flushed_ = false;
};

} // namespace media
