/*
 * Checks a written file by decoding its video stream in up to two stretches: the head, up to
 * plan.DecodeUntil, and the tail, from the first keyframe at or after plan.DecodeFromKeyframe.
 * Each stretch runs in a fresh Run that demands every packet give back one undamaged frame with
 * rising timestamps. Over the whole file, each stream's dts must never fall, and video dts must
 * rise strictly. The first failure found is returned as text; an empty text means the file passed.
 */
#include "media/JoinCheck.h"

#include "media/FFmpegPtr.h"

#include <QFile>

#include <optional>
#include <vector>

namespace media {

namespace {

// One stretch of decoding: every packet sent must come back as a clean
// frame, in order of time.
class Run {
public:
    explicit Run(AVCodecContext* dec) : dec_(dec) {}

    std::string Send(const AVPacket* packet)
    {
        // Packets marked for discard are expected to give no frame, so they are not counted; the
        // null flush packet is not counted either.
        if (packet && !(packet->flags & AV_PKT_FLAG_DISCARD))
            ++sent_;
        int ret = avcodec_send_packet(dec_, packet);
        // AVERROR_EOF means the decoder is already draining and is not an error here.
        if (ret < 0 && ret != AVERROR_EOF)
            return "a picture does not decode: " + errorText(ret);
        for (;;) {
            ret = avcodec_receive_frame(dec_, frame_.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return {};
            if (ret < 0)
                return "a picture does not decode: " + errorText(ret);
            const int64_t t = frame_->best_effort_timestamp;
            // Either decode error flags or the corrupt frame flag counts as damage.
            const bool damaged = frame_->decode_error_flags || (frame_->flags & AV_FRAME_FLAG_CORRUPT);
            av_frame_unref(frame_.get());
            if (damaged)
                return "a picture decodes with errors";
            // Equal times count as backwards. Frames without a time are still counted but leave
            // last_ as it was.
            if (t != AV_NOPTS_VALUE && last_ != AV_NOPTS_VALUE && t <= last_)
                return "picture times run backwards";
            if (t != AV_NOPTS_VALUE)
                last_ = t;
            ++received_;
        }
    }

    // Drains the decoder and compares what came out with what went in.
    std::string End()
    {
        if (std::string e = Send(nullptr); !e.empty())
            return e;
        // Flushing readies the shared decoder for the next Run.
        avcodec_flush_buffers(dec_);
        // For example, 250 sent and 248 received gives "2 of 250 pictures do not decode".
        if (received_ != sent_)
            return std::to_string(sent_ - received_) + " of " + std::to_string(sent_) + " pictures do not decode";
        return {};
    }

private:
    AVCodecContext* dec_;
    FramePtr frame_ = makeFrame();
    int64_t sent_ = 0, received_ = 0;
    int64_t last_ = AV_NOPTS_VALUE;
};

} // namespace

std::string CheckJoins(const QString& fileName, const JoinCheckPlan& plan)
{
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFile::encodeName(fileName);
    int ret = avformat_open_input(&raw, path.constData(), nullptr, nullptr);
    if (ret < 0)
        return "the written file cannot be opened: " + errorText(ret);
    InputFormatPtr in(raw);
    if (plan.VideoStream < 0 || plan.VideoStream >= static_cast<int>(in->nb_streams))
        return "the written file has no video stream";
    AVStream* st = in->streams[plan.VideoStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return "the written video has no decoder";
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
        return errorText(AVERROR(ENOMEM));
    dec->pkt_timebase = st->time_base;
    dec->thread_count = 0;
    // Zero threads lets libavcodec choose. AV_EF_EXPLODE makes the decoder fail on errors it would
    // otherwise conceal.
    dec->err_recognition |= AV_EF_EXPLODE;
    if ((ret = avcodec_open2(dec.get(), codec, nullptr)) < 0)
        return "the written video cannot be decoded: " + errorText(ret);

    std::optional<Run> run(std::in_place, dec.get());
    bool head = true;    // decoding the stretch from the start
    bool tail = false;   // decoding the stretch to the end
    int64_t base = AV_NOPTS_VALUE;
    // The last dts of each stream, for the order check on every stream, not only video.
    std::vector<int64_t> lastDts(in->nb_streams, AV_NOPTS_VALUE);
    PacketPtr packet = makePacket();
    while ((ret = av_read_frame(in.get(), packet.get())) >= 0) {
        const int si = packet->stream_index;
        if (packet->dts != AV_NOPTS_VALUE) {
            const bool video = si == plan.VideoStream;
            // Other streams may repeat a dts, but video dts must strictly rise.
            if (lastDts[si] != AV_NOPTS_VALUE && (packet->dts < lastDts[si] || (video && packet->dts == lastDts[si])))
                return "time stamps run backwards";
            lastDts[si] = packet->dts;
        }
        if (si != plan.VideoStream) {
            av_packet_unref(packet.get());
            continue;
        }
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (base == AV_NOPTS_VALUE)
            base = ts;
        // Times are microseconds from the first video stamp: with time base 1/90000, base 90000
        // and pts 126000, t is 400000.
        const int64_t t = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(ts - base, st->time_base, AV_TIME_BASE_Q);
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        // The first packet at or past DecodeUntil closes the head Run, which must account for
        // every packet so far; a new Run then waits for the tail.
        if (head && t != AV_NOPTS_VALUE && t >= plan.DecodeUntil) {
            head = false;
            if (std::string e = run->End(); !e.empty())
                return e;
            run.emplace(dec.get());
        }
        // The 1000 µs of slack lets a keyframe stamped a millisecond early still begin the tail.
        // Packets between the head and the tail are skipped undecoded.
        if (!head && !tail && plan.DecodeFromKeyframe != AV_NOPTS_VALUE && key && t != AV_NOPTS_VALUE
            && t >= plan.DecodeFromKeyframe - 1000)
            tail = true;
        if (head || tail)
            if (std::string e = run->Send(packet.get()); !e.empty())
                return e;
        av_packet_unref(packet.get());
    }
    if (ret != AVERROR_EOF)
        return "the written file cannot be read: " + errorText(ret);
    if (base == AV_NOPTS_VALUE)
        return "the written file holds no picture";
    // A plan with a tail fails if its keyframe was never found. When the head ran to the end,
    // there is no tail to miss.
    if (plan.DecodeFromKeyframe != AV_NOPTS_VALUE && !tail && !head)
        return "the last copied keyframe is missing";
    // Drains whichever Run is current: the tail's, or the head's when DecodeUntil was never
    // reached.
    return run->End();
}

} // namespace media
