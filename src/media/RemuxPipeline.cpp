#include "media/RemuxPipeline.h"

#include "media/AudioReencoder.h"
#include "media/CopiedPacketTimes.h"
#include "media/InputReader.h"
#include "media/PacketSplitter.h"

#include <deque>
#include <vector>

namespace media {

namespace {

constexpr size_t kMaxPendingPackets = 4096;

struct OutStream {
    int Index = -1;                   // output stream index, -1 when not copied
    AVRational TimeBase{1, 1};        // of the source packets
    int64_t LastDts = AV_NOPTS_VALUE; // in the source time base, after rebasing
    bool Ended = false;
    std::vector<PacketPtr> Held;      // shown after the clip's end, maybe needed as references
    CopyMode Mode = CopyMode::Skip;
    std::unique_ptr<PacketSplitter> Splitter;  // CopyMode::Split
    std::unique_ptr<AudioReencoder> Encoder;   // CopyMode::Encode
};

class Remuxer {
public:
    Remuxer(EncoderTask& task, OutputFile& output, TaskControl& control)
        : task_(task), out_(output), control_(control), src_(*task.Source), reader_(src_)
    {
    }

    std::string Run()
    {
        if (std::string e = addStreams(); !e.empty())
            return e;
        if (std::string e = out_.WriteHeader(); !e.empty())
            return e;
        seek();
        const InputHeader& h = src_.Header();
        if (h.Duration != AV_NOPTS_VALUE
            && seekTarget_ >= (h.StartTime != AV_NOPTS_VALUE ? h.StartTime : 0) + h.Duration)
            return {};  // the clip starts after the end: nothing to copy (the runner says so)
        PacketPtr packet = makePacket();
        while (!control_.StopRequested()) {
            control_.WaitWhilePaused();
            if (control_.StopRequested())
                break;
            const int ret = reader_.Read(*packet);
            if (ret == AVERROR(EAGAIN))
                continue;
            if (ret == AVERROR_EOF)
                break;
            if (ret == AVERROR_EXIT && control_.StopRequested())
                break;
            if (ret < 0)
                return "reading \"" + task_.Input.FileName.toStdString() + "\" failed: " + errorText(ret);
            std::string e = take(std::move(packet));
            packet = makePacket();
            if (!e.empty())
                return e;
            if (allEnded())
                break;
        }
        if (!origin_) {
            // No keyframe came: place the clip at the requested start.
            origin_ = seekTarget_;
            if (std::string e = flushPending(); !e.empty())
                return e;
        }
        return control_.StopRequested() ? std::string() : finishEncoders();
    }

private:
    std::string addStreams()
    {
        const InputHeader& h = src_.Header();
        streams_.resize(h.Streams.size());
        const std::vector<CopyMode>& modes = task_.Copy.Modes;
        int written = 0;
        for (const InputStream& s : h.Streams) {
            OutStream& os = streams_[s.Index];
            os.TimeBase = s.TimeBase;
            os.Mode = s.Index < static_cast<int>(modes.size()) ? modes[s.Index] : CopyMode::Skip;
            if (os.Mode == CopyMode::Skip)
                continue;
            AVStream* st = nullptr;
            if (os.Mode == CopyMode::Encode) {
                os.Encoder = std::make_unique<AudioReencoder>();
                if (std::string e = os.Encoder->Open(s, task_.Format); !e.empty())
                    return "cannot re-encode " + std::string(avcodec_get_name(s.Params->codec_id)) + " audio: " + e;
                st = out_.AddStream();
                if (!st || avcodec_parameters_from_context(st->codecpar, os.Encoder->Encoder()) < 0)
                    return errorText(AVERROR(ENOMEM));
                st->time_base = os.Encoder->Encoder()->time_base;
                st->disposition = s.Disposition;
            } else {
                std::string error;
                st = AddCopiedStream(out_.Context(), s, error);
                if (!st)
                    return error;
                if (os.Mode == CopyMode::Split) {
                    os.Splitter = std::make_unique<PacketSplitter>();
                    if (std::string e = os.Splitter->Open(*s.Params, s.TimeBase); !e.empty())
                        return e;
                }
            }
            os.Index = st->index;
            if (anchor_ < 0 && s.Type() == AVMEDIA_TYPE_VIDEO) {
                anchor_ = s.Index;
                anchorIntra_ = IntraOnly(s);
            }
            ++written;
        }
        if (written == 0)
            return "no stream of \"" + task_.Input.FileName.toStdString() + "\" can be copied into a "
                + task_.Format->name + " file";
        return {};
    }

    void seek()
    {
        const InputHeader& h = src_.Header();
        const int64_t start = h.StartTime != AV_NOPTS_VALUE ? h.StartTime : 0;
        const auto& in = task_.InputParsed;
        const auto& out = task_.OutputParsed;
        const int64_t clipStart = in.Seek.value_or(0) + out.Seek.value_or(0);
        seekTarget_ = start + clipStart;
        if (in.Seek || out.Seek) {
            // A failed seek reads from the start, as the ffmpeg command line does.
            reader_.SeekTo(seekTarget_, anchor_);
        }
        if (out.Duration)
            end_ = seekTarget_ + *out.Duration;
    }

    static int64_t packetTime(const AVPacket& p)
    {
        return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
    }

    int64_t toUs(int64_t t, int stream) const
    {
        return av_rescale_q(t, streams_[stream].TimeBase, AV_TIME_BASE_Q);
    }

    std::string take(PacketPtr packet)
    {
        const int si = packet->stream_index;
        if (si < 0 || si >= static_cast<int>(streams_.size()) || streams_[si].Index < 0)
            return {};
        const int64_t t = packetTime(*packet);
        if (!origin_) {
            if (anchor_ >= 0) {
                if (si != anchor_) {
                    pending_.push_back(std::move(packet));
                    if (pending_.size() > kMaxPendingPackets) {
                        origin_ = seekTarget_;
                        return flushPending();
                    }
                    return {};
                }
                if (!(packet->flags & AV_PKT_FLAG_KEY || anchorIntra_) || t == AV_NOPTS_VALUE)
                    return {};  // decoding has to begin at a keyframe
                // Time 0 is the keyframe, or an earlier packet of another
                // stream that lies inside the clip, so nothing starts late.
                const int64_t key = toUs(t, si);
                const int64_t lower = std::min(key, seekTarget_);
                origin_ = key;
                for (const PacketPtr& p : pending_) {
                    const int64_t pt = packetTime(*p);
                    if (pt != AV_NOPTS_VALUE && toUs(pt, p->stream_index) >= lower)
                        origin_ = std::min(*origin_, toUs(pt, p->stream_index));
                }
                if (std::string e = write(std::move(packet)); !e.empty())
                    return e;
                return flushPending();
            }
            // Audio only: begin with the packet that holds the clip's start.
            if (t == AV_NOPTS_VALUE || toUs(t + packet->duration, si) <= seekTarget_)
                return {};
            origin_ = std::min(toUs(t, si), seekTarget_);
        }
        return write(std::move(packet));
    }

    std::string flushPending()
    {
        while (!pending_.empty()) {
            PacketPtr p = std::move(pending_.front());
            pending_.pop_front();
            if (std::string e = write(std::move(p)); !e.empty())
                return e;
        }
        return {};
    }

    bool allEnded() const
    {
        for (const OutStream& s : streams_)
            if (s.Index >= 0 && !s.Ended)
                return false;
        return true;
    }

    // A packet on its way out: split into frames or re-encoded where its
    // stream needs it, then checked against the clip.
    std::string write(PacketPtr packet)
    {
        OutStream& os = streams_[packet->stream_index];
        if (os.Ended)
            return {};
        if (os.Encoder)
            return os.Encoder->Feed(packet.get(), [this](PacketPtr p) { return writeInClip(std::move(p)); });
        if (os.Splitter) {
            std::vector<PacketPtr> frames;
            if (std::string e = os.Splitter->Split(std::move(packet), frames); !e.empty())
                return e;
            for (PacketPtr& f : frames)
                if (std::string e = writeInClip(std::move(f)); !e.empty())
                    return e;
            return {};
        }
        return writeInClip(std::move(packet));
    }

    // Flushes the re-encoded streams at the end of the copy.
    std::string finishEncoders()
    {
        for (OutStream& os : streams_) {
            if (!os.Encoder)
                continue;
            if (std::string e = os.Encoder->Feed(nullptr, [this](PacketPtr p) { return writeInClip(std::move(p)); });
                !e.empty())
                return e;
        }
        return {};
    }

    std::string writeInClip(PacketPtr packet)
    {
        const int si = packet->stream_index;
        OutStream& os = streams_[si];
        if (os.Ended)
            return {};
        const int64_t t = packetTime(*packet);
        if (end_ != AV_NOPTS_VALUE && t != AV_NOPTS_VALUE) {
            // A stream ends once its decoding order passes the clip's end. A
            // frame shown after the end but decoded before it is held back and
            // written only if a frame shown before the end follows it (it is
            // then that frame's reference).
            const int64_t order = packet->dts != AV_NOPTS_VALUE ? packet->dts : t;
            if (toUs(order, si) >= end_) {
                os.Ended = true;
                os.Held.clear();
                return {};
            }
            if (toUs(t, si) >= end_) {
                os.Held.push_back(std::move(packet));
                return {};
            }
            while (!os.Held.empty()) {
                PacketPtr held = std::move(os.Held.front());
                os.Held.erase(os.Held.begin());
                if (std::string e = writeNow(std::move(held)); !e.empty())
                    return e;
            }
        }
        if (si != anchor_ && t != AV_NOPTS_VALUE && toUs(t, si) < *origin_)
            return {};  // before the first picture: would shift audio against video
        return writeNow(std::move(packet));
    }

    std::string writeNow(PacketPtr packet)
    {
        const int si = packet->stream_index;
        OutStream& os = streams_[si];

        const int64_t offset = av_rescale_q(*origin_, AV_TIME_BASE_Q, os.TimeBase);
        RestampCopiedPacket(packet.get(), offset, si != anchor_, task_.Format->flags & AVFMT_TS_NONSTRICT, os.LastDts);
        // Raw streams stamp decoding order only; most muxers want a showing time.
        if (packet->pts == AV_NOPTS_VALUE)
            packet->pts = packet->dts;

        if (packet->pts != AV_NOPTS_VALUE) {
            const int64_t endUs = av_rescale_q(packet->pts + packet->duration, os.TimeBase, AV_TIME_BASE_Q);
            sample_.OutputTime = std::max(sample_.OutputTime, endUs);
        }
        if (si == anchor_)
            ++sample_.FrameCount;

        AVStream* st = out_.Context()->streams[os.Index];
        av_packet_rescale_ts(packet.get(), os.TimeBase, st->time_base);
        packet->stream_index = os.Index;
        packet->pos = -1;
        if (std::string e = out_.WritePacket(packet.get()); !e.empty())
            return e;
        control_.Report(sample_);
        return {};
    }

    EncoderTask& task_;
    OutputFile& out_;
    TaskControl& control_;
    InputSource& src_;
    InputReader reader_;
    std::vector<OutStream> streams_;
    int anchor_ = -1;                      // source index of the video stream that starts the clip
    bool anchorIntra_ = false;             // every anchor packet is a keyframe
    int64_t seekTarget_ = 0;               // µs, source time line
    int64_t end_ = AV_NOPTS_VALUE;         // µs, source time line
    std::optional<int64_t> origin_;        // µs of the source that becomes output time 0
    std::deque<PacketPtr> pending_;        // packets read before the first keyframe
    ProgressSample sample_;
};

} // namespace

std::string RunRemux(EncoderTask& task, OutputFile& output, TaskControl& control)
{
    return Remuxer(task, output, control).Run();
}

} // namespace media
