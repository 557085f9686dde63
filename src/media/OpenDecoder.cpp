/*
 * Opens a decoder for a stream's codec parameters, with automatic threading and the packet time
 * base set. It returns null and a reason in *error on failure; the AVStream overload forwards the
 * stream's codecpar and time_base.
 */
#include "media/OpenDecoder.h"

namespace media {

CodecContextPtr OpenDecoder(const AVCodecParameters& params, AVRational timeBase, std::string* error)
{
    const AVCodec* codec = avcodec_find_decoder(params.codec_id);
    // error is dereferenced on every failure path, so it must not be null.
    if (!codec) {
        *error = std::string("no decoder for ") + avcodec_get_name(params.codec_id);
        return nullptr;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    // An allocation failure is folded into ret as ENOMEM, so one error path below covers it.
    int ret = ctx ? avcodec_parameters_to_context(ctx.get(), &params) : AVERROR(ENOMEM);
    if (ret >= 0) {
        // Set before avcodec_open2 so the decoder reads packet stamps in the stream's own ticks.
        ctx->pkt_timebase = timeBase;
        ctx->thread_count = 0;  // automatic, as the command line does
        ret = avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (ret < 0) {
        *error = std::string("cannot open the ") + codec->name + " decoder: " + errorText(ret);
        return nullptr;
    }
    return ctx;
}

CodecContextPtr OpenDecoder(const AVStream& stream, std::string* error)
{
    return OpenDecoder(*stream.codecpar, stream.time_base, error);
}

} // namespace media
