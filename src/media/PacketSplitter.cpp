#include "media/PacketSplitter.h"

namespace media {

bool PacketSplitter::Wanted(AVCodecID codec)
{
    // Stored as several frames per packet by some writers; muxers of the
    // MP4 family refuse such packets. The parser only splits raw frames, so
    // codecs whose packets are not a plain run of frames stay out.
    return codec == AV_CODEC_ID_AMR_NB || codec == AV_CODEC_ID_AMR_WB;
}

bool PacketSplitter::Available(AVCodecID codec)
{
    ParserPtr p(av_parser_init(codec));
    return p != nullptr;
}

std::string PacketSplitter::Open(const AVCodecParameters& params, AVRational timeBase)
{
    parser_.reset(av_parser_init(params.codec_id));
    if (!parser_)
        return std::string("no parser for ") + avcodec_get_name(params.codec_id);
    context_.reset(avcodec_alloc_context3(nullptr));
    if (!context_)
        return errorText(AVERROR(ENOMEM));
    const int ret = avcodec_parameters_to_context(context_.get(), &params);
    if (ret < 0)
        return errorText(ret);
    timeBase_ = timeBase;
    return {};
}

std::string PacketSplitter::Split(PacketPtr packet, std::vector<PacketPtr>& frames)
{
    frames.clear();
    std::vector<int> durations;  // samples, as the parser tells them
    const uint8_t* data = packet->data;
    int left = packet->size;
    while (left > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(parser_.get(), context_.get(), &out, &outSize, data, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
        if (used < 0)
            return "splitting the " + std::string(avcodec_get_name(context_->codec_id))
                + " packets failed: " + errorText(used);
        data += used;
        left -= used;
        if (outSize > 0) {
            // The parser's buffer is reused by the next call: copy now.
            PacketPtr f = makePacket();
            if (!f || av_new_packet(f.get(), outSize) < 0)
                return errorText(AVERROR(ENOMEM));
            memcpy(f->data, out, outSize);
            frames.push_back(std::move(f));
            durations.push_back(parser_->duration);
        }
        if (used == 0 && outSize == 0)
            break;
    }
    if (frames.size() == 1 && frames[0]->size == packet->size) {
        // One frame: the packet as it came, with its side data.
        frames[0] = std::move(packet);
        return {};
    }
    const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const int n = static_cast<int>(frames.size());
    int64_t offset = 0;
    for (int i = 0; i < n; ++i) {
        AVPacket* f = frames[i].get();
        av_packet_copy_props(f, packet.get());
        int64_t duration = 0;
        if (durations[i] > 0 && context_->sample_rate > 0)
            duration = av_rescale_q(durations[i], AVRational{1, context_->sample_rate}, timeBase_);
        else if (packet->duration > 0)
            duration = packet->duration / n;
        f->duration = duration;
        f->pts = f->dts = start == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : start + offset;
        f->flags |= AV_PKT_FLAG_KEY;
        offset += duration;
    }
    return {};
}

} // namespace media
