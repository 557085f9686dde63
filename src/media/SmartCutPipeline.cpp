/*
 * Cuts a clip so that only the pictures a copy cannot start or end on are encoded again.
 * RunSmartCut finds the video stream that the copy plan copies and an encoder for its codec.
 * SmartCutter seeks to a keyframe at or before the start, decodes from it, and re-encodes the
 * pictures from the start up to the next keyframe (the head). It copies packets from that keyframe
 * on, and when the end falls between keyframes it decodes the last group and re-encodes the
 * pictures after the last copied one (the tail). Sound and subtitles are cut by time to the same
 * start and end; they are held while the head is encoded and then merged with it in decoding
 * order. Whenever a fallback reason is set, or a join fails CheckJoins, the file is started again
 * and the whole clip is transcoded with useFallback's settings.
 */
#include "media/SmartCutPipeline.h"

#include "media/AudioReencoder.h"
#include "media/CopiedPacketTimes.h"
#include "media/EncoderLog.h"
#include "media/InputReader.h"
#include "media/JoinCheck.h"
#include "media/PacketSplitter.h"
#include "media/RemuxPipeline.h"
#include "media/TranscodePipeline.h"
#include "media/VideoBitstream.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <set>
#include <unistd.h>

namespace media {

namespace {

// None means no encoder can continue this source's pictures, so no smart cut is possible.
enum class HeadCodec { None, H264, Mpeg4 };

// Parameters of the pictures that are encoded again. Only this quality
// level differs from the source: high enough that the re-encoded stretch
// does not stand out against the copied one.
constexpr const char* kH264Quality = "17";  // x264 constant rate factor
// At this quality x264's faster search costs well under 1 dB against its
// default (about 50.7 against 51.4 dB on 1080p) for two thirds of the time.
constexpr const char* kH264Preset = "faster";
// Used as a constant quantiser through AV_CODEC_FLAG_QSCALE in openEncoder.
constexpr int kMpeg4Quantiser = 2;

// How the copy plan takes a source stream.
CopyMode modeOf(const EncoderTask& task, const InputStream& s)
{
    // A stream whose index lies outside the plan counts as Skip.
    const std::vector<CopyMode>& modes = task.Copy.Modes;
    return s.Index >= 0 && s.Index < static_cast<int>(modes.size()) ? modes[s.Index] : CopyMode::Skip;
}

// The video stream the copy plan carries as copied: the one cut smartly.
const InputStream* videoStreamOf(const EncoderTask& task)
{
    // The first match wins; cover pictures never count.
    for (const InputStream& s : task.Source->Header().Streams)
        if (s.Type() == AVMEDIA_TYPE_VIDEO && !(s.Disposition & AV_DISPOSITION_ATTACHED_PIC)
            && modeOf(task, s) == CopyMode::Copy)
            return &s;
    return nullptr;
}

bool takesPixelFormat(const AVCodec* codec, int format)
{
    // A codec that lists no pixel formats is taken to accept any.
    if (!codec->pix_fmts)
        return true;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format)
            return true;
    return false;
}

// The encoder that writes pictures the copied ones can follow, or null with
// the reason.
const AVCodec* headEncoderFor(const InputStream& v, HeadCodec& kind, std::string& why)
{
    // H.264 goes to libx264 and MPEG-4 Part 2 to mpeg4; every other codec, an encoder that is not
    // found, MPEG-4 with reordering, unknown geometry, or a pixel format the encoder lacks gives
    // null with the reason in why.
    const AVCodecParameters& p = *v.Params;
    kind = HeadCodec::None;
    const AVCodec* codec = nullptr;
    if (p.codec_id == AV_CODEC_ID_H264) {
        codec = avcodec_find_encoder_by_name("libx264");
        kind = HeadCodec::H264;
    } else if (p.codec_id == AV_CODEC_ID_MPEG4) {
        codec = avcodec_find_encoder_by_name("mpeg4");
        kind = HeadCodec::Mpeg4;
    }
    if (!codec) {
        kind = HeadCodec::None;
        why = "the smart cut does not handle " + std::string(avcodec_get_name(p.codec_id)) + " video";
        return nullptr;
    }
    if (kind == HeadCodec::Mpeg4 && p.video_delay > 0) {
        // Containers such as AVI keep no showing times for MPEG-4 B-frames,
        // so where the copy may start cannot be told from the packets.
        kind = HeadCodec::None;
        why = "the smart cut does not handle MPEG-4 video with B-frames";
        return nullptr;
    }
    if (p.width <= 0 || p.height <= 0 || p.format < 0 || !takesPixelFormat(codec, p.format)) {
        kind = HeadCodec::None;
        why = std::string(codec->name) + " cannot encode pictures like the source's";
        return nullptr;
    }
    return codec;
}

AVRational frameRateOf(const InputStream& v)
{
    // The first positive rate below 1000 fps is used. For example, avg 0/0 and r 30000/1001 gives
    // 30000/1001; when both are unusable the result is 25/1.
    for (AVRational r : {v.AvgFrameRate, v.RealFrameRate})
        if (r.num > 0 && r.den > 0 && av_q2d(r) < 1000)
            return r;
    return AVRational{25, 1};
}

// An encoder for the source's codec that the container can take, else none
// (the container's own choice then).
std::string sameCodecEncoder(const InputStream& s, const AVOutputFormat* format)
{
    // H.264 is asked for libx264 by name, other codecs for their default encoder. An empty name is
    // returned when the container refuses that encoder's codec.
    const AVCodec* c = s.Params->codec_id == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264")
                                                               : avcodec_find_encoder(s.Params->codec_id);
    if (!c || avformat_query_codec(format, c->id, FF_COMPLIANCE_NORMAL) == 0)
        return {};
    return c->name;
}

// The whole clip re-encoded in the same container, as close to the source's
// codecs and rates as the encoders allow; the clip's start and length stay.
void useFallback(EncoderTask& task)
{
    // Only threads and duration are kept from the output settings. The first video stream and the
    // first audio stream choose the codecs.
    const InputHeader& h = task.Source->Header();
    OutputSettings o;
    o.Threads = task.OutputParsed.Threads;
    o.Duration = task.OutputParsed.Duration;
    int64_t audioRate = 0;
    const InputStream* video = nullptr;
    for (const InputStream& s : h.Streams) {
        if (s.Params->codec_id == AV_CODEC_ID_NONE || (s.Disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (s.Type() == AVMEDIA_TYPE_VIDEO && !video) {
            video = &s;
            o.VideoCodec = sameCodecEncoder(s, task.Format);
        } else if (s.Type() == AVMEDIA_TYPE_AUDIO && o.AudioCodec.empty() && !audioRate) {
            o.AudioCodec = sameCodecEncoder(s, task.Format);
            audioRate = s.Params->bit_rate;
            if (audioRate > 0)
                o.AudioBitrate = audioRate;
        }
    }
    if (video) {
        int64_t rate = video->Params->bit_rate;
        if (rate <= 0 && h.BitRate > 0)
            rate = h.BitRate - std::max<int64_t>(0, audioRate);
        // x264 picks its own rate for a constant quality; others need a figure.
        if (rate > 0 && o.VideoCodec != "libx264")
            o.VideoBitrate = rate;
    }
    // Both seeks move onto the input, for example 10 s plus 2 s gives an input seek of 12 s,
    // because o has no output seek.
    task.InputParsed.Seek = task.InputParsed.Seek.value_or(0) + task.OutputParsed.Seek.value_or(0);
    task.OutputParsed = o;
}

// Runs f with the task switched to the fallback settings.
template <typename F>
std::string withFallback(EncoderTask& task, F f)
{
    // Both settings are saved and put back, so the task is the same after f as before it.
    const OutputSettings out = task.OutputParsed;
    const InputSettings in = task.InputParsed;
    useFallback(task);
    std::string result = f();
    task.OutputParsed = out;
    task.InputParsed = in;
    return result;
}

PacketPtr clonePacket(const AVPacket* p)
{
    return PacketPtr(av_packet_clone(p));
}

// A packet with new data and the properties of another.
PacketPtr withData(const AVPacket& like, const Bytes& data)
{
    // av_packet_copy_props brings over the timestamps, flags and side data of like.
    PacketPtr p = makePacket();
    if (!p || av_new_packet(p.get(), static_cast<int>(data.size())) < 0)
        return nullptr;
    memcpy(p->data, data.data(), data.size());
    av_packet_copy_props(p.get(), &like);
    return p;
}

// One lane per source stream, indexed by the source index. Out stays -1 for streams that are not
// written, and such lanes are ignored everywhere.
struct Lane {
    int Out = -1;
    AVRational TimeBase{1, AV_TIME_BASE};
    int64_t LastDts = AV_NOPTS_VALUE;
    bool Started = false;
    bool Ended = false;
    std::unique_ptr<PacketSplitter> Splitter;  // CopyMode::Split
    std::unique_ptr<AudioReencoder> Encoder;   // CopyMode::Encode
};

class SmartCutter {
public:
    SmartCutter(EncoderTask& task, OutputFile& output, TaskControl& control, const InputStream& video,
                const AVCodec* codec, HeadCodec kind)
        : task_(task), out_(output), control_(control), src_(*task.Source), reader_(src_), v_(video),
          codec_(codec), kind_(kind)
    {
    }

    // Empty text with FallbackReason set means the smart cut gave up and the caller must
    // re-encode.
    std::string Run();
    // Whether anything was encoded again, so that the joins need checking.
    bool Encoded() const { return !plainCopy_ || tailWritten_; }
    const std::string& FallbackReason() const { return fallback_; }
    // Tells CheckJoins how far from the start to decode and from which copied keyframe the tail's
    // join is checked.
    JoinCheckPlan CheckPlan() const;

private:
    std::string prepare();
    std::string openDecoder(CodecContextPtr& dec);
    std::string openEncoder(CodecContextPtr& enc);
    std::string addStreams();
    int readPacket(AVPacket& packet);

    std::string take(PacketPtr packet);
    std::string takeOther(PacketPtr packet);
    std::string otherInClip(PacketPtr packet);
    std::string finishEncoders();
    std::string takeVideo(PacketPtr packet);
    std::string decodeHead(const AVPacket* packet);
    std::string headFrame(AVFrame* frame);
    std::string encode(AVCodecContext* enc, AVFrame* frame, int64_t sourceTicks, std::vector<PacketPtr>& into);
    std::string finishHead(bool clipEnds);
    std::string writeHead();
    std::string copyVideo(PacketPtr packet);
    std::string startTail(PacketPtr stop);
    std::string feedTail(const AVPacket* packet);
    std::string endTail();
    std::string writeEncoded(std::vector<PacketPtr>& packets);
    PacketPtr toOutputBitstream(PacketPtr packet);
    PacketPtr withSourceHeaders(PacketPtr packet);
    std::string writeNow(PacketPtr packet);
    bool allEnded() const;

    int64_t toUs(int64_t t, AVRational tb) const { return av_rescale_q(t, tb, AV_TIME_BASE_Q); }
    // The showing time, or the decoding time when a packet has no showing time.
    static int64_t timeOf(const AVPacket& p) { return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts; }

    EncoderTask& task_;
    OutputFile& out_;
    TaskControl& control_;
    InputSource& src_;
    InputReader reader_;
    const InputStream& v_;
    const AVCodec* codec_;
    HeadCodec kind_;

    std::vector<Lane> lanes_;
    int64_t start_ = 0;                      // µs, source time line: output time 0
    int64_t end_ = AV_NOPTS_VALUE;           // µs, source time line
    // The initial 40,000 µs is one picture at the default 25 fps.
    int64_t frameUs_ = 40000;                // one picture's time
    int64_t tolerance_ = 1000;               // µs within which a picture counts as at a time
    AVRational rate_{25, 1};
    AVRational encTb_{1, 25};
    bool annexB_ = true;                     // H.264 packets with start codes (else length-prefixed)
    // Bytes of each NAL unit's length prefix in avcC packets.
    int lengthSize_ = 4;
    // Chosen in prepare as the smallest id from 1 that none of the source's parameter sets uses.
    int spsId_ = 1;
    Bytes headHeaders_;                      // the head encoder's global header
    // Packets read by prepare, replayed by readPacket before reading goes on.
    std::deque<PacketPtr> peeked_;

    // True when the seek keyframe is itself the picture on screen at the start.
    bool plainCopy_ = false;
    std::string fallback_;

    CodecContextPtr dec_, enc_;
    FramePtr first_;                         // the picture on screen at the start, until the next comes
    int64_t lastEncPts_ = AV_NOPTS_VALUE;
    bool sawVideo_ = false;
    bool k1Found_ = false;                   // the keyframe the copy starts with
    int64_t k1Pts_ = AV_NOPTS_VALUE, k1Dts_ = AV_NOPTS_VALUE, k1Us_ = AV_NOPTS_VALUE;
    bool headDone_ = false, headWritten_ = false, videoEnded_ = false;
    std::vector<PacketPtr> headPackets_;     // encoder time base
    std::deque<PacketPtr> heldOther_;        // sound read while the head was encoded
    std::deque<PacketPtr> copyQueue_;        // video from the keyframe on, read while the head was encoded
    std::vector<PacketPtr> gop_;             // source packets since the last copied keyframe
    bool firstCopied_ = false;
    // The largest showing time copied so far; the tail encodes only pictures after it.
    int64_t maxCopiedUs_ = AV_NOPTS_VALUE;
    int64_t lastKeyOutUs_ = AV_NOPTS_VALUE;  // output time of the last copied keyframe
    bool tailActive_ = false, tailWritten_ = false;
    CodecContextPtr tailDec_, tailEnc_;
    ProgressSample sample_;
};

// pkt_timebase puts the decoded frames' times in the source stream's time base, which headFrame
// and feedTail compare against start_ and end_; a thread count of 0 lets FFmpeg choose.
std::string SmartCutter::openDecoder(CodecContextPtr& dec)
{
    const AVCodec* codec = avcodec_find_decoder(v_.Params->codec_id);
    if (!codec)
        return "no decoder for " + std::string(avcodec_get_name(v_.Params->codec_id));
    dec.reset(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), v_.Params.get()) < 0)
        return errorText(AVERROR(ENOMEM));
    dec->pkt_timebase = v_.TimeBase;
    dec->thread_count = 0;
    const int ret = avcodec_open2(dec.get(), codec, nullptr);
    if (ret < 0)
        return "cannot open the video decoder: " + errorText(ret);
    return {};
}

// Geometry, aspect and colour come from the source, so the encoded pictures can sit between copied
// ones. Each call opens a new context with the same settings, for the head and for the tail.
std::string SmartCutter::openEncoder(CodecContextPtr& enc)
{
    const AVCodecParameters& p = *v_.Params;
    enc.reset(avcodec_alloc_context3(codec_));
    if (!enc)
        return errorText(AVERROR(ENOMEM));
    AVCodecContext* e = enc.get();
    e->width = p.width;
    e->height = p.height;
    e->pix_fmt = static_cast<AVPixelFormat>(p.format);
    e->sample_aspect_ratio = p.sample_aspect_ratio;
    e->time_base = encTb_;
    e->framerate = rate_;
    e->field_order = p.field_order;
    // Interlaced DCT and motion search are used for any field order other than progressive or
    // unknown.
    if (p.field_order != AV_FIELD_UNKNOWN && p.field_order != AV_FIELD_PROGRESSIVE)
        e->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    e->color_range = p.color_range;
    e->color_primaries = p.color_primaries;
    e->color_trc = p.color_trc;
    e->colorspace = p.color_space;
    e->chroma_sample_location = p.chroma_location;
    // Decoding order equals showing order, so the re-encoded pictures fit
    // in front of (and after) the copied ones whatever their reordering.
    e->max_b_frames = 0;
    e->thread_count = task_.OutputParsed.Threads.value_or(0);
    AVDictionary* options = nullptr;
    if (kind_ == HeadCodec::H264) {
        if (p.profile != FF_PROFILE_UNKNOWN)
            e->profile = p.profile & ~(FF_PROFILE_H264_CONSTRAINED | FF_PROFILE_H264_INTRA);
        if (p.level > 0)
            e->level = p.level;
        av_dict_set(&options, "crf", kH264Quality, 0);
        av_dict_set(&options, "preset", kH264Preset, 0);
        // Own parameter set numbers, so the source's sets stay valid for the copied pictures.
        av_dict_set(&options, "x264-params", ("sps-id=" + std::to_string(spsId_)).c_str(), 0);
        // For length-prefixed sources the encoder's parameter sets come as extradata; addStreams
        // adds them to the output's avcC record.
        if (!annexB_)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    } else {
        // Together with global_quality this fixes the quantiser at kMpeg4Quantiser for every
        // picture.
        e->flags |= AV_CODEC_FLAG_QSCALE;
        e->global_quality = FF_QP2LAMBDA * kMpeg4Quantiser;
    }
    const int ret = avcodec_open2(e, codec_, &options);
    av_dict_free(&options);
    if (ret < 0)
        return std::string("cannot open ") + codec_->name + " with the source's settings: " + errorText(ret);
    return {};
}

// Gives every planned stream and the cut video an output stream, adding an audio re-encoder or
// packet splitter where the plan asks for one. Trouble with the H.264 record sets fallback_ and
// returns empty text, so callers check both.
std::string SmartCutter::addStreams()
{
    const InputHeader& h = src_.Header();
    lanes_.resize(h.Streams.size());
    for (const InputStream& s : h.Streams) {
        Lane& lane = lanes_[s.Index];
        lane.TimeBase = s.TimeBase;
        const CopyMode mode = modeOf(task_, s);
        // Other video streams would start on pictures that lean on ones before the clip.
        if (mode == CopyMode::Skip || (s.Type() == AVMEDIA_TYPE_VIDEO && &s != &v_))
            continue;
        AVStream* st = nullptr;
        if (mode == CopyMode::Encode) {
            lane.Encoder = std::make_unique<AudioReencoder>();
            if (std::string e = lane.Encoder->Open(s, task_.Format); !e.empty())
                return "cannot re-encode " + std::string(avcodec_get_name(s.Params->codec_id)) + " audio: " + e;
            st = out_.AddStream();
            if (!st || avcodec_parameters_from_context(st->codecpar, lane.Encoder->Encoder()) < 0)
                return errorText(AVERROR(ENOMEM));
            st->time_base = lane.Encoder->Encoder()->time_base;
            st->disposition = s.Disposition;
        } else {
            std::string error;
            st = AddCopiedStream(out_.Context(), s, error);
            if (!st)
                return error;
            if (mode == CopyMode::Split) {
                lane.Splitter = std::make_unique<PacketSplitter>();
                if (std::string e = lane.Splitter->Open(*s.Params, s.TimeBase); !e.empty())
                    return e;
            }
        }
        if (&s == &v_ && kind_ == HeadCodec::H264 && !annexB_) {
            // Both sets of parameter sets in the record: the source's for the
            // copied pictures and the encoder's for the re-encoded ones.
            h264::ParameterSets own;
            // A record without the encoder's picture parameter set could not decode the re-encoded
            // pictures.
            if (!h264::ReadParameterSets(headHeaders_.data(), headHeaders_.size(), own) || own.Pps.empty()) {
                fallback_ = "the encoder's parameter sets cannot be read";
                return {};
            }
            const Bytes record = h264::AppendToAvcC(s.Params->extradata, s.Params->extradata_size, own);
            if (record.empty()) {
                fallback_ = "the source's parameter set record cannot take the encoder's";
                return {};
            }
            // The record copied from the source is replaced; FFmpeg requires the padding bytes
            // after extradata.
            av_freep(&st->codecpar->extradata);
            st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!st->codecpar->extradata)
                return errorText(AVERROR(ENOMEM));
            memcpy(st->codecpar->extradata, record.data(), record.size());
            st->codecpar->extradata_size = static_cast<int>(record.size());
        }
        lane.Out = st->index;
    }
    return {};
}

// Packets kept by prepare come first, in the order they were read.
int SmartCutter::readPacket(AVPacket& packet)
{
    if (!peeked_.empty()) {
        av_packet_move_ref(&packet, peeked_.front().get());
        peeked_.pop_front();
        return 0;
    }
    return reader_.Read(packet);
}

// Finds the seek keyframe, decides whether a plain copy from it will do, picks parameter set ids,
// and opens the codecs and output streams. For example, a start time of 1,400,000 µs with an input
// seek of 10 s gives start_ = 11,400,000.
std::string SmartCutter::prepare()
{
    const InputHeader& h = src_.Header();
    const int64_t origin = h.StartTime != AV_NOPTS_VALUE ? h.StartTime : 0;
    start_ = origin + task_.InputParsed.Seek.value_or(0) + task_.OutputParsed.Seek.value_or(0);
    if (task_.OutputParsed.Duration)
        end_ = start_ + *task_.OutputParsed.Duration;
    rate_ = frameRateOf(v_);
    // At 30000/1001 fps this gives 33,367 µs per picture, and tolerance_ stays 1000 µs.
    frameUs_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate_), AV_TIME_BASE_Q));
    tolerance_ = std::min<int64_t>(1000, frameUs_ / 2);
    encTb_ = v_.TimeBase;
    // An MPEG-4 time base whose denominator exceeds 65535 is replaced by one tick per picture.
    if (kind_ == HeadCodec::Mpeg4 && (encTb_.den > 65535 || encTb_.num <= 0))
        encTb_ = av_inv_q(rate_);

    // The read may land on an earlier keyframe than the last one before the
    // start (some demuxers seek coarsely): read on to that one, dropping what
    // comes before it. On the start itself a copy is all it takes.
    reader_.SeekTo(start_, v_.Index);
    bool haveKey = false;
    int64_t keyUs = AV_NOPTS_VALUE;
    // The loop is bounded at a million packets, so a stream that never shows a later picture
    // cannot keep it going forever.
    for (size_t n = 0; n < 1000000; ++n) {
        PacketPtr p = makePacket();
        const int ret = reader_.Read(*p);
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret == AVERROR_EXIT && control_.StopRequested())
            return {};
        if (ret < 0)
            break;
        const bool video = p->stream_index == v_.Index;
        const bool key = p->flags & AV_PKT_FLAG_KEY;
        const int64_t t = timeOf(*p);
        const int64_t us = t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : toUs(t, v_.TimeBase);
        if (!video) {
            peeked_.push_back(std::move(p));
            continue;
        }
        // The first video packet after the seek must be a keyframe with a time, or there is
        // nothing to decode the head from.
        if (!haveKey && (!key || us == AV_NOPTS_VALUE)) {
            fallback_ = "the input cannot be read from a keyframe before the start";
            return {};
        }
        // Every later keyframe still at the start drops all that was read before it, sound
        // included, so decoding begins at the last keyframe before the start.
        if (key && us != AV_NOPTS_VALUE && us <= start_ + tolerance_) {
            peeked_.clear();
            haveKey = true;
            // At 25 fps with the keyframe at 11,400,000, a start of 11,420,000 is below 11,439,000
            // (plain copy), while a start of 11,440,000 is not.
            plainCopy_ = start_ < us + frameUs_ - tolerance_;
            keyUs = us;
            peeked_.push_back(std::move(p));
            continue;
        }
        peeked_.push_back(std::move(p));
        // The first video packet shown after the start ends the look-ahead.
        if (us != AV_NOPTS_VALUE && us > start_ + tolerance_)
            break;
    }
    if (!haveKey) {
        fallback_ = "no picture was found at the start";
        return {};
    }

    h264::ParameterSets sets;
    const AVCodecParameters& p = *v_.Params;
    if (kind_ == HeadCodec::H264) {
        annexB_ = !h264::IsAvcC(p.extradata, p.extradata_size);
        std::set<int> used;
        // Ids of both kinds of set are collected, so the encoder's id clashes with neither.
        if (h264::ReadParameterSets(p.extradata, p.extradata_size, sets)) {
            lengthSize_ = sets.LengthSize;
            for (const Bytes& s : sets.Sps)
                used.insert(h264::SpsId(s));
            for (const Bytes& s : sets.Pps)
                used.insert(h264::PpsId(s));
        } else if (!annexB_) {
            fallback_ = "the source's parameter set record cannot be read";
            return {};
        }
        spsId_ = 1;
        // If the source uses 0 and 1 the encoder gets 2. The search stops at 31, the highest id
        // H.264 allows.
        while (used.count(spsId_) && spsId_ < 31)
            ++spsId_;
    }
    // Only the head needs a decoder; a tail opens its own.
    if (!plainCopy_)
        if (std::string e = openDecoder(dec_); !e.empty()) {
            fallback_ = e;
            return {};
        }
    // Opened even for a plain copy: pictures before the end may need encoding.
    if (std::string e = openEncoder(enc_); !e.empty()) {
        fallback_ = e;
        return {};
    }
    if (enc_->extradata && enc_->extradata_size > 0)
        headHeaders_.assign(enc_->extradata, enc_->extradata + enc_->extradata_size);
    // addStreams may give up by setting fallback_ and returning empty text.
    if (std::string e = addStreams(); !e.empty() || !fallback_.empty())
        return e;
    if (plainCopy_) {
        // The keyframe is the picture at the start: copy from it, with its
        // time as the clip's time 0.
        enc_.reset();
        // Output time 0 becomes the keyframe's own time, so nothing is shown before it.
        start_ = keyUs;
        k1Found_ = true;
        k1Us_ = keyUs;
        headDone_ = headWritten_ = true;
    }
    return out_.WriteHeader();
}

// Reads and dispatches packets until every written stream has ended or the input is used up. It
// then drains the head decoder, copies the queued video, finishes any tail, and flushes the audio
// re-encoders.
std::string SmartCutter::Run()
{
    if (std::string e = prepare(); !e.empty() || !fallback_.empty())
        return e;
    PacketPtr packet = makePacket();
    bool eof = false;
    while (!eof) {
        control_.WaitWhilePaused();
        if (control_.StopRequested())
            return {};
        const int ret = readPacket(*packet);
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret == AVERROR_EOF)
            break;
        if (ret == AVERROR_EXIT && control_.StopRequested())
            return {};
        if (ret < 0)
            return "reading \"" + task_.Input.FileName.toStdString() + "\" failed: " + errorText(ret);
        std::string e = take(std::move(packet));
        packet = makePacket();
        if (!e.empty() || !fallback_.empty())
            return e;
        if (allEnded())
            break;
    }
    // When input ran out before the head was done, the decoder is drained; if k1 never showed, the
    // head ends the clip.
    if (!headDone_) {
        if (std::string e = decodeHead(nullptr); !e.empty() || !fallback_.empty())
            return e;
        if (!headDone_)
            if (std::string e = finishHead(true); !e.empty() || !fallback_.empty())
                return e;
    }
    while (!copyQueue_.empty() && fallback_.empty()) {
        PacketPtr p = std::move(copyQueue_.front());
        copyQueue_.pop_front();
        if (std::string e = copyVideo(std::move(p)); !e.empty())
            return e;
    }
    if (tailActive_ && fallback_.empty()) {
        if (std::string e = feedTail(nullptr); !e.empty())
            return e;
        if (tailActive_)
            if (std::string e = endTail(); !e.empty())
                return e;
    }
    // The audio encoders are flushed only when the cut went through.
    return fallback_.empty() ? finishEncoders() : std::string();
}

// Without an end time no lane ever ends, so Run reads to the end of input.
bool SmartCutter::allEnded() const
{
    for (size_t i = 0; i < lanes_.size(); ++i) {
        if (lanes_[i].Out < 0)
            continue;
        if (static_cast<int>(i) == v_.Index) {
            if (!videoEnded_ || tailActive_)
                return false;
        } else if (!lanes_[i].Ended) {
            return false;
        }
    }
    return true;
}

std::string SmartCutter::take(PacketPtr packet)
{
    const int si = packet->stream_index;
    if (si < 0 || si >= static_cast<int>(lanes_.size()) || lanes_[si].Out < 0)
        return {};
    return si == v_.Index ? takeVideo(std::move(packet)) : takeOther(std::move(packet));
}

std::string SmartCutter::takeOther(PacketPtr packet)
{
    Lane& lane = lanes_[packet->stream_index];
    if (lane.Ended)
        return {};
    // What the lambda receives from the re-encoder is passed on to otherInClip.
    if (lane.Encoder)
        return lane.Encoder->Feed(packet.get(), [this](PacketPtr p) { return otherInClip(std::move(p)); });
    if (lane.Splitter) {
        std::vector<PacketPtr> frames;
        if (std::string e = lane.Splitter->Split(std::move(packet), frames); !e.empty())
            return e;
        for (PacketPtr& f : frames)
            if (std::string e = otherInClip(std::move(f)); !e.empty())
                return e;
        return {};
    }
    return otherInClip(std::move(packet));
}

std::string SmartCutter::finishEncoders()
{
    for (Lane& lane : lanes_) {
        if (!lane.Encoder || lane.Ended)
            continue;
        // A null packet asks each unfinished re-encoder for what it still holds.
        if (std::string e = lane.Encoder->Feed(nullptr, [this](PacketPtr p) { return otherInClip(std::move(p)); });
            !e.empty())
            return e;
    }
    return {};
}

// A sound or subtitle packet as it goes out: the one nearest the clip's start
// begins its stream and the one nearest the end ends it.
std::string SmartCutter::otherInClip(PacketPtr packet)
{
    Lane& lane = lanes_[packet->stream_index];
    if (lane.Ended)
        return {};
    const int64_t t = timeOf(*packet);
    // Untimed packets are dropped before the lane starts and pass through afterwards, without the
    // end check.
    if (t == AV_NOPTS_VALUE) {
        if (!lane.Started)
            return {};
    } else {
        const int64_t us = toUs(t, lane.TimeBase);
        const int64_t half = packet->duration > 0 ? toUs(packet->duration, lane.TimeBase) / 2 : tolerance_;
        // The packet whose start lies nearest the clip's start begins the
        // sound, and the one nearest its end ends it.
        if (!lane.Started) {
            if (us < start_ - half)
                return {};
            lane.Started = true;
        }
        // The packet that ends the lane is not written, and every later one is ignored.
        if (end_ != AV_NOPTS_VALUE && us >= end_ - half) {
            lane.Ended = true;
            return {};
        }
    }
    if (!headWritten_) {
        heldOther_.push_back(std::move(packet));
        return {};
    }
    return writeNow(std::move(packet));
}

// Until the head is done, every video packet feeds the head decoder. k1 is the first keyframe
// shown after the start, never the seek keyframe itself (hence sawVideo_). From k1 on, packets are
// also cloned into copyQueue_, because the decoder must still reach k1's showing time before the
// head is complete.
std::string SmartCutter::takeVideo(PacketPtr packet)
{
    if (headDone_)
        return copyVideo(std::move(packet));
    const int64_t t = timeOf(*packet);
    const int64_t us = t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : toUs(t, v_.TimeBase);
    if (!k1Found_ && sawVideo_ && (packet->flags & AV_PKT_FLAG_KEY) && us != AV_NOPTS_VALUE
        && us > start_ + tolerance_) {
        k1Found_ = true;
        k1Pts_ = packet->pts;
        k1Dts_ = packet->dts;
        k1Us_ = us;
    }
    sawVideo_ = true;
    if (k1Found_) {
        PacketPtr copy = clonePacket(packet.get());
        if (!copy)
            return errorText(AVERROR(ENOMEM));
        copyQueue_.push_back(std::move(copy));
    }
    return decodeHead(packet.get());
}

// A null packet drains the decoder. EOF is accepted, so repeated drains do no harm.
std::string SmartCutter::decodeHead(const AVPacket* packet)
{
    int ret = avcodec_send_packet(dec_.get(), packet);
    if (ret < 0 && ret != AVERROR_EOF) {
        fallback_ = "a picture before the first keyframe does not decode: " + errorText(ret);
        return {};
    }
    FramePtr frame = makeFrame();
    while (!headDone_) {
        ret = avcodec_receive_frame(dec_.get(), frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return {};
        if (ret < 0) {
            fallback_ = "a picture before the first keyframe does not decode: " + errorText(ret);
            return {};
        }
        std::string e = headFrame(frame.get());
        av_frame_unref(frame.get());
        if (!e.empty() || !fallback_.empty())
            return e;
    }
    return {};
}

// Pictures up to the start replace first_, which ends as the picture on screen at the start. The
// next picture triggers encoding first_ re-timed to start_, then itself. For example, at 25 fps
// with the start at 11,420,000, the frame at 11,400,000 is encoded at 11,420,000, then the one at
// 11,440,000.
std::string SmartCutter::headFrame(AVFrame* frame)
{
    if (frame->width != enc_->width || frame->height != enc_->height || frame->format != enc_->pix_fmt) {
        fallback_ = "the pictures change size or format";
        return {};
    }
    int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (ts == AV_NOPTS_VALUE) {
        fallback_ = "a picture has no time";
        return {};
    }
    const int64_t us = toUs(ts, v_.TimeBase);
    if (us <= start_ + tolerance_) {
        first_.reset(av_frame_clone(frame));
        return first_ ? std::string() : errorText(AVERROR(ENOMEM));
    }
    // Reaching k1's time means the copy takes over from here.
    if (k1Found_ && us >= k1Us_ - tolerance_)
        return finishHead(false);
    // The end comes before k1, so the clip finishes inside the head.
    if (end_ != AV_NOPTS_VALUE && us >= end_ - tolerance_)
        return finishHead(true);
    if (first_) {
        const int64_t at = av_rescale_q(start_, AV_TIME_BASE_Q, v_.TimeBase);
        std::string e = encode(enc_.get(), first_.get(), at, headPackets_);
        first_.reset();
        if (!e.empty())
            return e;
    }
    return encode(enc_.get(), frame, ts, headPackets_);
}

// Showing times increase strictly in the encoder's time base: a second frame landing on pts 5 gets
// 6. pict_type is cleared so the decoder's picture types do not bind the encoder. A null frame
// flushes the encoder. Packets go back to the source time base.
std::string SmartCutter::encode(AVCodecContext* enc, AVFrame* frame, int64_t sourceTicks,
                                std::vector<PacketPtr>& into)
{
    if (frame) {
        int64_t pts = av_rescale_q(sourceTicks, v_.TimeBase, encTb_);
        if (lastEncPts_ != AV_NOPTS_VALUE && pts <= lastEncPts_)
            pts = lastEncPts_ + 1;
        lastEncPts_ = pts;
        frame->pts = pts;
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        ++sample_.FrameCount;
        sample_.OutputTime = std::max(sample_.OutputTime, toUs(sourceTicks, v_.TimeBase) - start_);
        control_.Report(sample_);
    }
    int ret = avcodec_send_frame(enc, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        fallback_ = std::string("encoding with ") + enc->codec->name + " failed: " + errorText(ret);
        return {};
    }
    for (;;) {
        PacketPtr p = makePacket();
        ret = avcodec_receive_packet(enc, p.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return {};
        if (ret < 0) {
            fallback_ = std::string("encoding with ") + enc->codec->name + " failed: " + errorText(ret);
            return {};
        }
        av_packet_rescale_ts(p.get(), encTb_, v_.TimeBase);
        p->stream_index = v_.Index;
        into.push_back(std::move(p));
    }
}

// A picture still held in first_ is encoded first. With no k1, or the clip ending, the video
// finishes here and queued copies are dropped. The encoder is flushed and both codecs are
// released.
std::string SmartCutter::finishHead(bool clipEnds)
{
    if (first_) {
        const int64_t at = av_rescale_q(start_, AV_TIME_BASE_Q, v_.TimeBase);
        std::string e = encode(enc_.get(), first_.get(), at, headPackets_);
        first_.reset();
        if (!e.empty() || !fallback_.empty())
            return e;
    }
    headDone_ = true;
    if (clipEnds || !k1Found_) {
        videoEnded_ = true;
        copyQueue_.clear();
    }
    if (std::string e = encode(enc_.get(), nullptr, 0, headPackets_); !e.empty() || !fallback_.empty())
        return e;
    dec_.reset();
    enc_.reset();
    return writeHead();
}

// For avcC sources, the encoder's start-code packets are rewritten with the source's length prefix
// size.
PacketPtr SmartCutter::toOutputBitstream(PacketPtr packet)
{
    if (kind_ != HeadCodec::H264 || annexB_)
        return packet;
    const Bytes data = h264::ToLengthPrefixed(packet->data, packet->size, lengthSize_);
    if (data.empty()) {
        fallback_ = "a re-encoded picture does not fit the source's packet format";
        return nullptr;
    }
    return withData(*packet, data);
}

// Worked example: with 3 head packets and k1's decoding time 1000, their decoding times are capped
// at 997, 998 and 999. Head video and held sound are then merged in order of decoding time in µs,
// and untimed packets go first. The queued copy follows.
std::string SmartCutter::writeHead()
{
    headWritten_ = true;
    // The re-encoded pictures are decoded before the first copied one: their
    // decoding times stay below its own.
    const int64_t cap = videoEnded_ ? AV_NOPTS_VALUE : (k1Dts_ != AV_NOPTS_VALUE ? k1Dts_ : k1Pts_);
    const int64_t n = static_cast<int64_t>(headPackets_.size());
    std::deque<PacketPtr> video;
    for (int64_t i = 0; i < n; ++i) {
        PacketPtr p = toOutputBitstream(std::move(headPackets_[i]));
        if (!p)
            return fallback_.empty() ? errorText(AVERROR(ENOMEM)) : std::string();
        if (cap != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE)
            p->dts = std::min(p->dts, cap - (n - i));
        video.push_back(std::move(p));
    }
    headPackets_.clear();
    auto orderOf = [this](const AVPacket& p) {
        const int64_t t = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
        return t == AV_NOPTS_VALUE ? INT64_MIN : toUs(t, lanes_[p.stream_index].TimeBase);
    };
    while (!video.empty() || !heldOther_.empty()) {
        std::deque<PacketPtr>* from = &video;
        if (video.empty() || (!heldOther_.empty() && orderOf(*heldOther_.front()) < orderOf(*video.front())))
            from = &heldOther_;
        PacketPtr p = std::move(from->front());
        from->pop_front();
        if (std::string e = writeNow(std::move(p)); !e.empty())
            return e;
    }
    while (!copyQueue_.empty() && fallback_.empty()) {
        PacketPtr p = std::move(copyQueue_.front());
        copyQueue_.pop_front();
        if (std::string e = copyVideo(std::move(p)); !e.empty())
            return e;
    }
    return {};
}

// Applied to the first copied packet only. An Annex B H.264 packet without a sequence parameter
// set gets the source's sets inserted, and an MPEG-4 packet gets the source's VOL header in front
// when it lacks one.
PacketPtr SmartCutter::withSourceHeaders(PacketPtr packet)
{
    const AVCodecParameters& p = *v_.Params;
    if (!p.extradata || p.extradata_size <= 0)
        return packet;
    // The re-encoded pictures brought their own headers; the copied ones
    // must find the source's again where the source kept them in the stream.
    if (kind_ == HeadCodec::H264 && annexB_ && !h264::HasSps(packet->data, packet->size)) {
        const Bytes data = h264::InsertParameterSets(packet->data, packet->size, p.extradata, p.extradata_size);
        return withData(*packet, data);
    }
    if (kind_ == HeadCodec::Mpeg4 && !mpeg4::HasVolHeader(packet->data, packet->size)
        && mpeg4::HasVolHeader(p.extradata, p.extradata_size)) {
        Bytes data(p.extradata, p.extradata + p.extradata_size);
        data.insert(data.end(), packet->data, packet->data + packet->size);
        return withData(*packet, data);
    }
    return packet;
}

std::string SmartCutter::copyVideo(PacketPtr packet)
{
    if (videoEnded_)
        return tailActive_ ? feedTail(packet.get()) : std::string();
    const int64_t t = timeOf(*packet);
    const int64_t us = t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : toUs(t, v_.TimeBase);
    // B-pictures that follow k1 in decoding order but show before it were already encoded in the
    // head.
    if (us != AV_NOPTS_VALUE && us < k1Us_ - tolerance_)
        return {};  // shown before the keyframe: the re-encoded pictures hold it
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    if (end_ != AV_NOPTS_VALUE && us != AV_NOPTS_VALUE && us >= end_ - tolerance_) {
        // The first picture past the end in decoding order: what was copied
        // decodes on its own; pictures before the end that need this one are
        // encoded again.
        videoEnded_ = true;
        // A tail is needed when the last copied picture's end is before the end. At 25 fps with
        // the end at 20,000,000, a copied maximum of 19,880,000 gives 19,920,000 < 19,999,000, so
        // a tail; 19,960,000 gives no tail.
        if (maxCopiedUs_ != AV_NOPTS_VALUE && maxCopiedUs_ + frameUs_ < end_ - tolerance_)
            return startTail(std::move(packet));
        gop_.clear();
        return {};
    }
    // The group since the last keyframe is kept only when there is an end, for a tail to decode
    // from.
    if (end_ != AV_NOPTS_VALUE) {
        if (key)
            gop_.clear();
        PacketPtr copy = clonePacket(packet.get());
        if (!copy)
            return errorText(AVERROR(ENOMEM));
        gop_.push_back(std::move(copy));
    }
    if (key && us != AV_NOPTS_VALUE)
        lastKeyOutUs_ = us - start_;
    if (us != AV_NOPTS_VALUE)
        maxCopiedUs_ = maxCopiedUs_ == AV_NOPTS_VALUE ? us : std::max(maxCopiedUs_, us);
    if (!firstCopied_) {
        firstCopied_ = true;
        packet = withSourceHeaders(std::move(packet));
        if (!packet)
            return errorText(AVERROR(ENOMEM));
    }
    ++sample_.FrameCount;
    return writeNow(std::move(packet));
}

// Decodes the kept group from its keyframe, then the packet past the end. lastEncPts_ is reset for
// the new encoder. For avcC sources the tail encoder's headers must equal the head's, because the
// output record holds only the head's.
std::string SmartCutter::startTail(PacketPtr stop)
{
    tailActive_ = true;
    if (std::string e = openDecoder(tailDec_); !e.empty()) {
        fallback_ = e;
        return {};
    }
    lastEncPts_ = AV_NOPTS_VALUE;
    if (std::string e = openEncoder(tailEnc_); !e.empty()) {
        fallback_ = e;
        return {};
    }
    const Bytes headers = tailEnc_->extradata ? Bytes(tailEnc_->extradata, tailEnc_->extradata + tailEnc_->extradata_size)
                                              : Bytes();
    if (!annexB_ && headers != headHeaders_) {
        fallback_ = "the encoder's parameter sets differ between the start and the end";
        return {};
    }
    std::vector<PacketPtr> gop = std::move(gop_);
    gop_.clear();
    for (const PacketPtr& p : gop)
        if (std::string e = feedTail(p.get()); !e.empty() || !fallback_.empty() || !tailActive_)
            return e;
    return feedTail(stop.get());
}

// Pictures up to maxCopiedUs_ are decoded only as references and then dropped; later ones are
// encoded. The first picture at or past the end, or one without a time, closes the tail.
std::string SmartCutter::feedTail(const AVPacket* packet)
{
    if (!tailActive_)
        return {};
    int ret = avcodec_send_packet(tailDec_.get(), packet);
    if (ret < 0 && ret != AVERROR_EOF) {
        fallback_ = "a picture before the clip's end does not decode: " + errorText(ret);
        return {};
    }
    FramePtr frame = makeFrame();
    std::vector<PacketPtr> encoded;
    while (tailActive_) {
        ret = avcodec_receive_frame(tailDec_.get(), frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            break;
        if (ret < 0) {
            fallback_ = "a picture before the clip's end does not decode: " + errorText(ret);
            return {};
        }
        const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const int64_t us = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : toUs(ts, v_.TimeBase);
        if (us == AV_NOPTS_VALUE || us >= end_ - tolerance_) {
            av_frame_unref(frame.get());
            if (std::string e = writeEncoded(encoded); !e.empty())
                return e;
            return endTail();
        }
        if (us > maxCopiedUs_ + tolerance_) {
            if (frame->width != tailEnc_->width || frame->height != tailEnc_->height
                || frame->format != tailEnc_->pix_fmt) {
                fallback_ = "the pictures change size or format";
                return {};
            }
            std::string e = encode(tailEnc_.get(), frame.get(), ts, encoded);
            if (!e.empty() || !fallback_.empty())
                return e;
        }
        av_frame_unref(frame.get());
    }
    return writeEncoded(encoded);
}

std::string SmartCutter::endTail()
{
    std::vector<PacketPtr> encoded;
    if (std::string e = encode(tailEnc_.get(), nullptr, 0, encoded); !e.empty() || !fallback_.empty())
        return e;
    tailActive_ = false;
    tailDec_.reset();
    tailEnc_.reset();
    return writeEncoded(encoded);
}

// Each packet is converted and written in order; tailWritten_ marks that encoded pictures follow
// copied ones.
std::string SmartCutter::writeEncoded(std::vector<PacketPtr>& packets)
{
    for (PacketPtr& packet : packets) {
        PacketPtr p = toOutputBitstream(std::move(packet));
        if (!p)
            return fallback_.empty() ? errorText(AVERROR(ENOMEM)) : std::string();
        tailWritten_ = true;
        if (std::string e = writeNow(std::move(p)); !e.empty())
            return e;
    }
    packets.clear();
    return {};
}

// Every packet is shifted by start_ in its lane's time base, so output time 0 is the clip's start.
// LastDts is kept per lane between calls, and the times are then rescaled to the output stream.
std::string SmartCutter::writeNow(PacketPtr packet)
{
    const int si = packet->stream_index;
    Lane& lane = lanes_[si];
    const bool video = si == v_.Index;
    const int64_t offset = av_rescale_q(start_, AV_TIME_BASE_Q, lane.TimeBase);
    RestampCopiedPacket(packet.get(), offset, !video, task_.Format->flags & AVFMT_TS_NONSTRICT, lane.LastDts);
    if (packet->pts != AV_NOPTS_VALUE)
        sample_.OutputTime = std::max(sample_.OutputTime, toUs(packet->pts + packet->duration, lane.TimeBase));

    AVStream* st = out_.Context()->streams[lane.Out];
    av_packet_rescale_ts(packet.get(), lane.TimeBase, st->time_base);
    packet->stream_index = lane.Out;
    packet->pos = -1;
    if (std::string e = out_.WritePacket(packet.get()); !e.empty())
        return e;
    control_.Report(sample_);
    return {};
}

// DecodeUntil is 0 for a plain copy and INT64_MAX when nothing was copied. Otherwise it is k1's
// output time plus the larger of 0.5 s and 8 pictures: 1,200,000 at 25 fps gives 1,700,000.
JoinCheckPlan SmartCutter::CheckPlan() const
{
    JoinCheckPlan plan;
    if (v_.Index >= static_cast<int>(lanes_.size()))
        return plan;
    plan.VideoStream = lanes_[v_.Index].Out;
    plan.DecodeUntil = INT64_MAX;
    if (plainCopy_)
        plan.DecodeUntil = 0;
    else if (firstCopied_)
        plan.DecodeUntil = k1Us_ - start_ + std::max<int64_t>(AV_TIME_BASE / 2, 8 * frameUs_);
    if (tailWritten_ && lastKeyOutUs_ != AV_NOPTS_VALUE)
        plan.DecodeFromKeyframe = lastKeyOutUs_;
    return plan;
}

// Starts the output file again from nothing.
std::string rewind(CreatedFile& file)
{
    if (::ftruncate(file.Descriptor(), 0) < 0 || ::lseek(file.Descriptor(), 0, SEEK_SET) < 0)
        return "cannot start \"" + file.FileName().toStdString() + "\" again: " + errorText(AVERROR(errno));
    return {};
}

} // namespace

// Without a copied video stream there is nothing to check here. Otherwise the check uses the
// transcode settings that a failed smart cut would switch to.
std::string CheckSmartCut(EncoderTask& task)
{
    // The container and the way of each stream come from the copy plan (task.Copy).
    if (!videoStreamOf(task))
        return {};
    // The exact re-encode it may come to must be possible too.
    return withFallback(task, [&] { return CheckTranscode(task); });
}

std::string RunSmartCut(EncoderTask& task, OutputFile& output, TaskControl& control)
{
    const InputStream* v = videoStreamOf(task);
    if (!v) {
        // Sound only: the copy starts at the packet holding the start.
        std::string error = RunRemux(task, output, control);
        // The sound-only path finishes the output itself, as RunRemux leaves that to the caller.
        const std::string finish = output.Finish();
        return error.empty() ? finish : error;
    }

    HeadCodec kind = HeadCodec::None;
    std::string reason;
    const AVCodec* codec = headEncoderFor(*v, kind, reason);
    OutputFile* target = &output;
    OutputFile again;
    if (codec) {
        JoinCheckPlan plan;
        bool encoded = false;
        {
            // The cutter lives in its own scope, so it is destroyed before the output is finished
            // or started again.
            SmartCutter cutter(task, output, control, *v, codec, kind);
            std::string error = cutter.Run();
            // A stop returns at once, with whatever error text there is.
            if (!error.empty() || control.StopRequested())
                return error;
            reason = cutter.FallbackReason();
            plan = cutter.CheckPlan();
            encoded = cutter.Encoded();
        }
        if (reason.empty()) {
            if (std::string e = output.Finish(); !e.empty())
                return e;
            // With nothing re-encoded, the join check is skipped.
            if (!encoded)
                return {};  // a copy from a keyframe: as sound as the source
            const std::string bad = CheckJoins(task.File.FileName(), plan);
            if (bad.empty())
                return {};
            reason = "the joined clip did not decode cleanly (" + bad + ")";
        }
        // Once a header was written the file holds data: it is finished, truncated and opened
        // again as again. Otherwise output is used as it is.
        if (output.HeaderWritten()) {
            output.Finish();
            if (std::string e = rewind(task.File); !e.empty())
                return e;
            if (std::string e = again.Open(task.File, task.Format); !e.empty())
                return e;
            target = &again;
        }
    }
    const std::string note = "smart cut not possible, the whole clip was re-encoded: " + reason;
    av_log(nullptr, AV_LOG_WARNING, "%s: %s\n", task.Output.FileName.toUtf8().constData(), note.c_str());
    task.Notes.push_back(note);
    // The transcode runs with the fallback settings, and the task's own settings are restored
    // after it.
    std::string error = withFallback(task, [&] { return RunTranscode(task, *target, control); });
    const std::string finish = target->Finish();
    return error.empty() ? finish : error;
}

} // namespace media
