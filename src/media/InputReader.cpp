#include "media/InputReader.h"

namespace media {

namespace {
constexpr int kMaxLookahead = 2000;  // packets read to find the first video packet
}

bool IntraOnly(const InputStream& stream)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(stream.Params->codec_id);
    return d && (d->props & AV_CODEC_PROP_INTRA_ONLY);
}

void InputReader::SeekTo(int64_t targetUs, int videoStream)
{
    ahead_.clear();
    const InputHeader& h = source_.Header();
    const int64_t start = h.StartTime != AV_NOPTS_VALUE ? h.StartTime : 0;
    if (videoStream < 0 || IntraOnly(h.Streams[videoStream])) {
        source_.Seek(targetUs, AVSEEK_FLAG_BACKWARD);
        return;
    }
    const AVRational tb = h.Streams[videoStream].TimeBase;
    int64_t back = 0;
    for (;;) {
        const int64_t pos = std::max(start, targetUs - back);
        if (pos == start && back > 0) {
            // From the very beginning: by byte where the source can, since a
            // time seek to the start may still land past the first keyframe.
            if (source_.Seek(0, AVSEEK_FLAG_BYTE) < 0)
                source_.Seek(start, AVSEEK_FLAG_BACKWARD);
            ahead_.clear();
            return;
        }
        if (source_.Seek(pos, AVSEEK_FLAG_BACKWARD) < 0 && back == 0)
            return;  // cannot seek at all: read on from here
        ahead_.clear();
        bool accepted = false;
        for (int n = 0; n < kMaxLookahead; ++n) {
            PacketPtr p = makePacket();
            const int ret = source_.ReadPacket(*p);
            if (ret == AVERROR(EAGAIN))
                continue;
            if (ret < 0)
                break;
            const bool video = p->stream_index == videoStream;
            const int64_t t = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            const bool key = video && (p->flags & AV_PKT_FLAG_KEY);
            ahead_.push_back(std::move(p));
            if (video) {
                // From the start there is nothing earlier to find.
                accepted = key && (pos == start || t == AV_NOPTS_VALUE || av_rescale_q(t, tb, AV_TIME_BASE_Q) <= targetUs);
                break;
            }
        }
        if (accepted)
            return;
        back = back ? back * 2 : AV_TIME_BASE;
        if (back > 64LL * AV_TIME_BASE)
            back = targetUs - start;  // last try: from the beginning
    }
}

int InputReader::Read(AVPacket& packet)
{
    if (!ahead_.empty()) {
        av_packet_move_ref(&packet, ahead_.front().get());
        ahead_.pop_front();
        return 0;
    }
    return source_.ReadPacket(packet);
}

} // namespace media
