/*
 * Plans and runs one transcode of a task's input into its output file. makePlan picks the first
 * usable video and audio stream, then chooses encoders, frame size, rates and formats, checking
 * each against the encoder and the container. CheckTranscode stops after planning and opens each
 * encoder once as a trial. RunTranscode builds a Transcoder that opens a Lane (decoder, filter
 * graph, encoder, output stream) per planned stream, writes the header, then feeds packets through
 * the lanes and drains them. Times are microseconds on a clip time line whose zero is origin_, and
 * every function returns an error string that is empty on success.
 */
#include "media/TranscodePipeline.h"

#include "media/EncoderLog.h"
#include "media/FilterGraph.h"
#include "media/FrameSizeFit.h"
#include "media/InputReader.h"
#include "media/MediaTime.h"
#include "media/OpenDecoder.h"
#include "media/Upright.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <functional>
#include <sstream>

namespace media {

namespace {

// Formats a rational for messages: 25/1 gives "25", 30000/1001 gives "30000/1001".
std::string rateText(AVRational r)
{
    std::ostringstream s;
    if (r.den == 1)
        s << r.num;
    else
        s << r.num << "/" << r.den;
    return s.str();
}

// The output choices for the video lane, filled by planVideo and fitVideoSize and read by
// setUpVideo, buildGraph and takeVideo. Rate stays 25/1 when neither -r nor a usable source rate
// is found, and SampleAspect 0/1 means unknown.
struct VideoPlan {
    const InputStream* In = nullptr;
    const AVCodec* Encoder = nullptr;
    int Width = 0, Height = 0;                  // output
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
    AVRational Rate{25, 1};
    AVRational SampleAspect{0, 1};
    std::string Upright;                        // filters that apply the display matrix
    std::string Note;                           // what was changed from what was asked
};

// Layout belongs to the plan and is freed in the destructor; openAudio and the trial copy it into
// their codec contexts with av_channel_layout_copy.
struct AudioPlan {
    const InputStream* In = nullptr;
    const AVCodec* Encoder = nullptr;
    int SampleRate = 0;
    AVChannelLayout Layout{};
    AVSampleFormat SampleFormat = AV_SAMPLE_FMT_NONE;
    ~AudioPlan() { av_channel_layout_uninit(&Layout); }
};

// Skips attached cover pictures and streams of unknown codec; any later stream of the same type is
// ignored. Returns null when none qualifies.
const InputStream* firstStream(const InputHeader& h, AVMediaType type)
{
    for (const InputStream& s : h.Streams)
        if (s.Type() == type && !(s.Disposition & AV_DISPOSITION_ATTACHED_PIC)
            && s.Params->codec_id != AV_CODEC_ID_NONE)
            return &s;
    return nullptr;
}

// A requested name wins even when the lookup fails (null is returned, with no fallback); only
// without a name is the container's default codec used.
const AVCodec* encoderFor(const std::string& name, AVCodecID fallback)
{
    if (!name.empty())
        return avcodec_find_encoder_by_name(name.c_str());
    return fallback != AV_CODEC_ID_NONE ? avcodec_find_encoder(fallback) : nullptr;
}

// Opens the encoder once with the planned settings: the codec itself is the
// judge of what it can take, and its log says what it refused.
std::string tryEncoder(const AVCodec* codec, const AVOutputFormat* format,
                       const std::function<void(AVCodecContext&)>& setUp)
{
    FFmpegErrorCapture log(true);  // a trial: its banner and notes are noise
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return errorText(AVERROR(ENOMEM));
    setUp(*ctx);
    // The trial runs single-threaded, whatever Threads says; openEncoder applies that setting for
    // the real run.
    ctx->thread_count = 1;
    // Set as openEncoder sets it, so the trial opens the encoder under the same flags as the real
    // run.
    if (format->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int ret = avcodec_open2(ctx.get(), codec, nullptr);
    if (ret < 0)
        return log.Explain(std::string(codec->name) + " cannot take these settings: " + errorText(ret));
    // An empty string means the encoder opened with these settings; the context is freed either
    // way when ctx leaves scope.
    return {};
}

// The video encoder's settings from the plan.
void setUpVideo(AVCodecContext& c, const VideoPlan& v, const OutputSettings& o)
{
    c.width = v.Width;
    c.height = v.Height;
    c.pix_fmt = v.PixelFormat;
    c.sample_aspect_ratio = v.SampleAspect;
    c.framerate = v.Rate;
    // The time base is the inverse of the rate, so each frame advances pts by one: 30000/1001
    // gives 1001/30000.
    c.time_base = av_inv_q(v.Rate);
    if (o.VideoBitrate)
        c.bit_rate = *o.VideoBitrate;
}

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Rounds the planned size down to one the encoder takes with the planned
// pixel format: the chroma subsampling's steps first, coarser ones when the
// encoder still refuses. Says what it did in v.Note.
void fitVideoSize(const EncoderTask& task, VideoPlan& v)
{
    // sx and sy are the chroma subsampling steps: for yuv420p both log2 values are 1, so the size
    // must sit on a 2 by 2 grid; an unknown format uses 1.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(v.PixelFormat);
    const int sx = d ? 1 << d->log2_chroma_w : 1;
    const int sy = d ? 1 << d->log2_chroma_h : 1;
    const FrameSize asked{v.Width, v.Height};
    FrameSize chosen = FitFrameSize(asked.Width, asked.Height, sx, sy);
    // A size already on the grid needs no trial and leaves Note empty.
    if (chosen == asked)
        return;
    // Each step is widened to at least the chroma step, and each candidate is proved by really
    // opening the encoder; the first that opens is kept. If none opens, chosen stays the
    // chroma-fitted size and CheckTranscode's later trial reports the refusal.
    for (const int step : {1, 4, 8, 16}) {
        const FrameSize candidate = FitFrameSize(asked.Width, asked.Height, std::max(sx, step), std::max(sy, step));
        // The trial works on a copy so v keeps the asked size for the note.
        VideoPlan trial = v;
        trial.Width = candidate.Width;
        trial.Height = candidate.Height;
        if (tryEncoder(v.Encoder, task.Format, [&](AVCodecContext& c) { setUpVideo(c, trial, task.OutputParsed); })
                .empty()) {
            chosen = candidate;
            break;
        }
    }
    v.Width = chosen.Width;
    v.Height = chosen.Height;
    // Written whenever the size changed, whether or not a trial succeeded.
    v.Note = std::string(v.Encoder->name) + " with " + (d ? d->name : "this pixel format")
        + " cannot take a frame size of " + sizeText(asked.Width, asked.Height) + ": the video is scaled to "
        + sizeText(v.Width, v.Height);
}

std::string planVideo(const EncoderTask& task, VideoPlan& v)
{
    const OutputSettings& o = task.OutputParsed;
    const AVCodecParameters& p = *v.In->Params;
    // Checks run in order, so the first failure is the one reported: decoder, encoder, then
    // whether the container can store the codec (avformat_query_codec returning 0; a negative
    // "unknown" answer is let through).
    if (!avcodec_find_decoder(p.codec_id))
        return "no decoder for the video codec \"" + std::string(avcodec_get_name(p.codec_id)) + "\"";
    v.Encoder = encoderFor(o.VideoCodec, task.Format->video_codec);
    if (!v.Encoder)
        return "the " + std::string(task.Format->name) + " format has no video encoder";
    const std::string name = v.Encoder->name;
    if (avformat_query_codec(task.Format, v.Encoder->id, FF_COMPLIANCE_NORMAL) == 0)
        return "the " + std::string(task.Format->name) + " format cannot store " + name + " video";

    int w = p.width, h = p.height;
    AVRational sar = p.sample_aspect_ratio;
    // A display matrix that turns the picture by a quarter swaps the sides and inverts the sample
    // aspect, so a 1920x1080 stream shown upright plans as 1080x1920.
    if (v.In->DisplayMatrix) {
        const Upright upright = UprightOf(v.In->DisplayMatrix->data());
        v.Upright = upright.FilterText();
        if (upright.SwapsSides()) {
            std::swap(w, h);
            if (sar.num)
                sar = AVRational{sar.den, sar.num};
        }
    }
    if (w <= 0 || h <= 0)
        return "the video stream has no frame size";
    // The -s values, each defaulting to the upright source side.
    v.Width = o.Width.value_or(w);
    v.Height = o.Height.value_or(h);
    // Keeps the display aspect when the output size differs: SAR = sar * (Height * w) / (Width *
    // h). Scaling a 1920x1080 square-pixel source to 1280x1080 gives 1080*1920 / (1280*1080) =
    // 3/2, so 1280 * 1.5 still shows 1920 wide. An unknown source SAR leaves 0/1.
    if (sar.num > 0 && sar.den > 0)
        av_reduce(&v.SampleAspect.num, &v.SampleAspect.den,
                  int64_t(v.Height) * w * sar.num, int64_t(v.Width) * h * sar.den, INT_MAX);

    // Frame rate: -r, else the source's.
    if (o.FrameRate) {
        v.Rate = *o.FrameRate;
    } else if (v.In->AvgFrameRate.num > 0 && v.In->AvgFrameRate.den > 0 && av_q2d(v.In->AvgFrameRate) < 240) {
        v.Rate = v.In->AvgFrameRate;
    } else if (v.In->RealFrameRate.num > 0 && v.In->RealFrameRate.den > 0 && av_q2d(v.In->RealFrameRate) < 240) {
        v.Rate = v.In->RealFrameRate;
    }
    // The encoder's rate list ends with a zero numerator; a rate outside it is refused with the
    // list in the message rather than replaced.
    if (v.Encoder->supported_framerates) {
        bool ok = false;
        std::string list;
        for (const AVRational* r = v.Encoder->supported_framerates; r->num; ++r) {
            ok = ok || av_cmp_q(*r, v.Rate) == 0;
            list += (list.empty() ? "" : ", ") + rateText(*r);
        }
        if (!ok)
            return name + " cannot encode at " + rateText(v.Rate) + " frames/s (it takes " + list + ")";
    }

    // Pixel format: -pix_fmt, else the encoder's nearest to the source's.
    const auto srcFormat = static_cast<AVPixelFormat>(p.format);
    // An explicit pixel format must appear in the encoder's list; an encoder that lists none takes
    // it as given.
    if (o.PixelFormat != AV_PIX_FMT_NONE) {
        v.PixelFormat = o.PixelFormat;
        if (v.Encoder->pix_fmts) {
            bool ok = false;
            for (const AVPixelFormat* f = v.Encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
                ok = ok || *f == o.PixelFormat;
            if (!ok)
                return name + " cannot encode the pixel format " + av_get_pix_fmt_name(o.PixelFormat);
        }
    } else if (v.Encoder->pix_fmts) {
        // Picks the encoder format that loses least from the source's; an unknown source format is
        // compared as yuv420p.
        v.PixelFormat = avcodec_find_best_pix_fmt_of_list(
            v.Encoder->pix_fmts, srcFormat == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : srcFormat, 0, nullptr);
    } else {
        v.PixelFormat = srcFormat == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : srcFormat;
    }
    // Fitted only now because the chroma steps depend on the chosen pixel format.
    fitVideoSize(task, v);
    return {};
}

std::string planAudio(const EncoderTask& task, AudioPlan& a)
{
    const OutputSettings& o = task.OutputParsed;
    const AVCodecParameters& p = *a.In->Params;
    // Same check order as planVideo: decoder, encoder, container.
    if (!avcodec_find_decoder(p.codec_id))
        return "no decoder for the audio codec \"" + std::string(avcodec_get_name(p.codec_id)) + "\"";
    a.Encoder = encoderFor(o.AudioCodec, task.Format->audio_codec);
    if (!a.Encoder)
        return "the " + std::string(task.Format->name) + " format has no audio encoder";
    const std::string name = a.Encoder->name;
    if (avformat_query_codec(task.Format, a.Encoder->id, FF_COMPLIANCE_NORMAL) == 0)
        return "the " + std::string(task.Format->name) + " format cannot store " + name + " audio";

    a.SampleRate = o.SampleRate.value_or(p.sample_rate);
    // The list ends with 0. An -ar rate the encoder lacks is an error; a rate taken from the
    // source is replaced by the nearest listed one, ties keeping the earlier. A 22050 Hz source
    // against 44100, 48000 is 22050 from the first and 25950 from the second, so 44100 is chosen.
    if (a.Encoder->supported_samplerates) {
        bool ok = false;
        std::string list;
        int nearest = 0;
        for (const int* r = a.Encoder->supported_samplerates; *r; ++r) {
            ok = ok || *r == a.SampleRate;
            list += (list.empty() ? "" : ", ") + std::to_string(*r);
            if (!nearest || std::abs(*r - a.SampleRate) < std::abs(nearest - a.SampleRate))
                nearest = *r;
        }
        if (!ok && o.SampleRate)
            return name + " cannot encode at a sample rate of " + std::to_string(a.SampleRate) + " Hz (it takes "
                + list + ")";
        if (!ok)
            a.SampleRate = nearest;
    }
    // Reached with 0 only when the source has no rate and the encoder lists none to fall back on.
    if (a.SampleRate <= 0)
        return "the audio stream has no sample rate";
    // The FLV container stores MP3 at 44100, 22050 and 11025 Hz only (48000 is written as 44100).
    if (std::string(task.Format->name) == "flv" && a.Encoder->id == AV_CODEC_ID_MP3
        && a.SampleRate != 44100 && a.SampleRate != 22050 && a.SampleRate != 11025 && a.SampleRate != 48000)
        return "the flv format cannot store " + name + " audio at " + std::to_string(a.SampleRate)
            + " Hz (it takes 44100, 22050, 11025)";

    // Channel count: -ac, else the source's, else 2. A default layout is built when -ac is given
    // or the source order is unspecified; otherwise the source layout is copied as it stands.
    const int channels = o.Channels.value_or(p.ch_layout.nb_channels > 0 ? p.ch_layout.nb_channels : 2);
    if (o.Channels || p.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&a.Layout, channels);
    else
        av_channel_layout_copy(&a.Layout, &p.ch_layout);
    // The list ends at a layout with no channels, and av_channel_layout_compare needs the whole
    // layout to match, not just the channel count.
    if (a.Encoder->ch_layouts) {
        bool ok = false;
        for (const AVChannelLayout* l = a.Encoder->ch_layouts; l->nb_channels; ++l)
            ok = ok || av_channel_layout_compare(l, &a.Layout) == 0;
        if (!ok)
            return name + " cannot encode " + std::to_string(channels) + " channel(s)";
    }

    // Keeps the source sample format when the encoder lists it, else takes the encoder's first
    // listed one; an encoder with no list takes the source format, or fltp when that is unknown.
    const auto srcFormat = static_cast<AVSampleFormat>(p.format);
    a.SampleFormat = AV_SAMPLE_FMT_NONE;
    if (a.Encoder->sample_fmts) {
        for (const AVSampleFormat* f = a.Encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == srcFormat)
                a.SampleFormat = *f;
        if (a.SampleFormat == AV_SAMPLE_FMT_NONE)
            a.SampleFormat = a.Encoder->sample_fmts[0];
    } else {
        a.SampleFormat = srcFormat == AV_SAMPLE_FMT_NONE ? AV_SAMPLE_FMT_FLTP : srcFormat;
    }
    return {};
}

// At least one of the two streams must exist; video is planned first, so its error wins. Planning
// video can already open the encoder, through fitVideoSize.
std::string makePlan(const EncoderTask& task, VideoPlan& v, AudioPlan& a)
{
    const InputHeader& h = task.Source->Header();
    v.In = firstStream(h, AVMEDIA_TYPE_VIDEO);
    a.In = firstStream(h, AVMEDIA_TYPE_AUDIO);
    if (!v.In && !a.In)
        return "\"" + task.Input.FileName.toStdString() + "\" has no video or audio stream";
    if (v.In)
        if (std::string e = planVideo(task, v); !e.empty())
            return e;
    if (a.In)
        if (std::string e = planAudio(task, a); !e.empty())
            return e;
    return {};
}

// Encoder, decoder, filter graph and output stream of one media type.
struct Lane {
    const InputStream* In = nullptr;
    CodecContextPtr Dec;
    CodecContextPtr Enc;
    FilterGraph Graph;
    // -1 until addOutputStream runs; encode does nothing while it stays -1.
    int OutIndex = -1;
    bool Done = false;          // no more frames wanted (past -t or end of input)
    // Reset by buildGraph, so each new graph is closed exactly once.
    bool SourceClosed = false;  // the filter graph has had its end
    // NoMediaTime until the first frame is fed; clipTime uses this to place an unstamped first
    // frame at 0.
    int64_t LastPts = NoMediaTime;  // µs, clip time line, last frame fed
    int64_t LastEnd = 0;               // µs, end of the last frame fed
    // The input frame format the graph was built for.
    int GraphW = 0, GraphH = 0, GraphFormat = -1;
    // Counted but not fatal: Run fails only when Frames is still 0 at the end.
    int DecodeErrors = 0;
    // Filtered frames handed to the encoder.
    int64_t Frames = 0;
    std::string LastDecodeError;
};

// One transcode run over a task; it holds references to the task, output and control, which must
// outlive it.
class Transcoder {
public:
    // reader_ is built from src_, which is declared before it and so already bound.
    Transcoder(EncoderTask& task, OutputFile& output, TaskControl& control)
        : task_(task), out_(output), control_(control), src_(*task.Source), reader_(src_)
    {
    }

    std::string Run()
    {
        if (std::string e = makePlan(task_, vplan_, aplan_); !e.empty())
            return e;
        if (vplan_.In)
            if (std::string e = openVideo(); !e.empty())
                return e;
        if (aplan_.In)
            if (std::string e = openAudio(); !e.empty())
                return e;
        // The header is written only after both encoders are open, because openEncoder adds the
        // output streams.
        if (std::string e = out_.WriteHeader(); !e.empty())
            return e;

        const InputHeader& h = src_.Header();
        // The container start time, or 0 when unknown.
        const int64_t start = h.StartTime != AV_NOPTS_VALUE ? h.StartTime : 0;
        const auto& in = task_.InputParsed;
        const auto& o = task_.OutputParsed;
        // An input seek moves the reader to start + seek, keyed to the video stream when there is
        // one. origin_ adds the output seek as well, so frames between the two positions are
        // decoded but dropped by takeVideo and takeAudio. With a start of 1.4 s, an input seek of
        // 10 s and an output seek of 2 s, origin_ is 13,400,000 µs.
        if (in.Seek)
            reader_.SeekTo(start + *in.Seek, vplan_.In ? vplan_.In->Index : -1);
        origin_ = start + in.Seek.value_or(0) + o.Seek.value_or(0);
        limit_ = o.Duration.value_or(NoMediaTime);

        PacketPtr packet = makePacket();
        bool eof = false;
        while (!eof) {
            // Pause and stop are checked once per packet, and a stop returns an empty string,
            // meaning no error.
            control_.WaitWhilePaused();
            if (control_.StopRequested())
                return {};
            const int ret = reader_.Read(*packet);
            if (ret == AVERROR(EAGAIN))
                continue;
            if (ret == AVERROR_EOF) {
                eof = true;
                break;
            }
            // The interrupt callback ends blocking reads with AVERROR_EXIT; under a stop request
            // this is a quiet end, otherwise it fails below as a read error.
            if (ret == AVERROR_EXIT && control_.StopRequested())
                return {};
            if (ret < 0)
                return "reading \"" + task_.Input.FileName.toStdString() + "\" failed: " + errorText(ret);
            Lane* lane = laneOf(packet->stream_index);
            std::string e;
            // Packets of other streams, and of lanes past -t, are dropped unread.
            if (lane && !lane->Done)
                e = decode(*lane, packet.get());
            // Unreferenced before any error return, so the one packet can be reused for the next
            // read.
            av_packet_unref(packet.get());
            if (!e.empty())
                return e;
            // Once -t has ended every lane that exists, the rest of the input is not read.
            if ((!video_.In || video_.Done) && (!audio_.In || audio_.Done))
                break;
        }
        // Drain every stage in order: decoders, filter graphs, encoders.
        for (Lane* lane : {&video_, &audio_}) {
            if (!lane->In)
                continue;
            if (!lane->Done)
                if (std::string e = decode(*lane, nullptr); !e.empty())
                    return e;
            if (control_.StopRequested())
                return {};
            if (std::string e = closeGraph(*lane); !e.empty())
                return e;
            if (std::string e = encode(*lane, nullptr); !e.empty())
                return e;
        }
        // Damaged packets were skipped, but a lane that produced no frame at all fails the task
        // with the last decode error.
        for (Lane* lane : {&video_, &audio_})
            if (lane->In && lane->Frames == 0 && lane->DecodeErrors > 0)
                return "no " + std::string(lane == &video_ ? "video" : "audio") + " frame of \""
                    + task_.Input.FileName.toStdString() + "\" could be decoded: " + lane->LastDecodeError;
        return {};
    }

private:
    // Maps a packet's stream index to its lane, or null for streams not transcoded.
    Lane* laneOf(int streamIndex)
    {
        if (video_.In && video_.In->Index == streamIndex)
            return &video_;
        if (audio_.In && audio_.In->Index == streamIndex)
            return &audio_;
        return nullptr;
    }

    std::string openDecoder(Lane& lane)
    {
        std::string error;
        // OpenDecoder reports failure through error, which stays empty on success.
        lane.Dec = OpenDecoder(*lane.In->Params, lane.In->TimeBase, &error);
        return error;
    }

    // Called only after avcodec_open2, so the copied parameters include what opening set, such as
    // extradata.
    std::string addOutputStream(Lane& lane)
    {
        AVStream* st = out_.AddStream();
        if (!st)
            return errorText(AVERROR(ENOMEM));
        const int ret = avcodec_parameters_from_context(st->codecpar, lane.Enc.get());
        if (ret < 0)
            return errorText(ret);
        // Only a request: the muxer may change the time base when the header is written, which is
        // why encode rescales to st->time_base at every write.
        st->time_base = lane.Enc->time_base;
        if (lane.Enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            st->avg_frame_rate = lane.Enc->framerate;
            st->r_frame_rate = lane.Enc->framerate;
            st->sample_aspect_ratio = lane.Enc->sample_aspect_ratio;
        }
        lane.OutIndex = st->index;
        return {};
    }

    std::string openEncoder(Lane& lane, const AVCodec* codec, const char* what)
    {
        const OutputSettings& o = task_.OutputParsed;
        AVCodecContext* enc = lane.Enc.get();
        if (task_.Format->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // 0 lets libavcodec choose the thread count.
        enc->thread_count = o.Threads.value_or(0);
        const int ret = avcodec_open2(enc, codec, nullptr);
        if (ret < 0)
            return std::string("cannot open the ") + codec->name + " " + what + " encoder: " + errorText(ret);
        return addOutputStream(lane);
    }

    std::string openVideo()
    {
        video_.In = vplan_.In;
        if (std::string e = openDecoder(video_); !e.empty())
            return e;
        video_.Enc.reset(avcodec_alloc_context3(vplan_.Encoder));
        if (!video_.Enc)
            return errorText(AVERROR(ENOMEM));
        setUpVideo(*video_.Enc, vplan_, task_.OutputParsed);
        return openEncoder(video_, vplan_.Encoder, "video");
    }

    std::string openAudio()
    {
        audio_.In = aplan_.In;
        if (std::string e = openDecoder(audio_); !e.empty())
            return e;
        audio_.Enc.reset(avcodec_alloc_context3(aplan_.Encoder));
        if (!audio_.Enc)
            return errorText(AVERROR(ENOMEM));
        AVCodecContext* enc = audio_.Enc.get();
        enc->sample_rate = aplan_.SampleRate;
        enc->sample_fmt = aplan_.SampleFormat;
        av_channel_layout_copy(&enc->ch_layout, &aplan_.Layout);
        // Audio pts count samples: 1/48000 for 48 kHz.
        enc->time_base = AVRational{1, aplan_.SampleRate};
        if (task_.OutputParsed.AudioBitrate)
            enc->bit_rate = *task_.OutputParsed.AudioBitrate;
        return openEncoder(audio_, aplan_.Encoder, "audio");
    }

    // Builds "buffer -> chain -> buffersink" for frames like the given one.
    std::string buildGraph(Lane& lane, const AVFrame& frame)
    {
        // Video frames reach the graph stamped in µs (AV_TIME_BASE_Q), as takeVideo sets them;
        // audio frames carry 1/sample_rate stamps from takeAudio.
        const bool video = &lane == &video_;
        std::ostringstream chain;
        std::string args;
        if (video) {
            args = VideoSourceArgs(frame, AV_TIME_BASE_Q, lane.In->Params->sample_aspect_ratio);
            // The first output frame is the one on screen at the clip's start.
            // Rounding up gives each output slot the frame on screen at its time.
            chain << "fps=fps=" << vplan_.Rate.num << "/" << vplan_.Rate.den << ":round=up";
            if (!vplan_.Upright.empty())
                chain << "," << vplan_.Upright;
            chain << ",scale=" << vplan_.Width << ":" << vplan_.Height
                  << ",format=pix_fmts=" << av_get_pix_fmt_name(vplan_.PixelFormat);
        } else {
            args = AudioSourceArgs(frame);
            char outLayout[128] = {};
            av_channel_layout_describe(&aplan_.Layout, outLayout, sizeof outLayout);
            // atrim cuts the part of a frame before the clip start that takeAudio let through; end
            // is -t in seconds, so 5,000,000 µs gives end=5.
            chain << "atrim=start=0";
            if (limit_ != NoMediaTime)
                chain << ":end=" << (limit_ / double(AV_TIME_BASE));
            chain << ",aresample=" << aplan_.SampleRate
                  << ",aformat=sample_fmts=" << av_get_sample_fmt_name(aplan_.SampleFormat)
                  << ":sample_rates=" << aplan_.SampleRate << ":channel_layouts=" << outLayout;
        }
        if (std::string e = lane.Graph.Build(video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, args, chain.str());
            !e.empty())
            return e;
        // Encoders without variable frame size need exactly frame_size samples per frame, so the
        // sink is told to cut frames to that size.
        if (!video && !(lane.Enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
            && lane.Enc->frame_size > 0)
            av_buffersink_set_frame_size(lane.Graph.Sink, lane.Enc->frame_size);
        // For audio these fields are overwritten by takeAudio with sample rate and channel count.
        lane.GraphW = frame.width;
        lane.GraphH = frame.height;
        lane.GraphFormat = frame.format;
        lane.SourceClosed = false;
        return {};
    }

    std::string decode(Lane& lane, const AVPacket* packet)
    {
        // A null packet starts the decoder's flush.
        int ret = avcodec_send_packet(lane.Dec.get(), packet);
        if (ret == AVERROR(EAGAIN)) {
            // The decoder still holds frames: take them, then it accepts the
            // packet (dropping it would lose its picture or sound).
            std::string e = receive(lane);
            // If the lane became Done while receiving, the packet is not sent at all.
            if (!e.empty() || lane.Done)
                return e;
            ret = avcodec_send_packet(lane.Dec.get(), packet);
        }
        // AVERROR_EOF means the decoder is already flushing, so it falls through to receive what
        // remains.
        if (ret < 0 && ret != AVERROR_EOF) {
            // Damaged data: skip the packet as the command line does; the task
            // fails only when nothing at all could be decoded.
            ++lane.DecodeErrors;
            lane.LastDecodeError = packet && packet->pos >= 0
                ? "packet at byte " + std::to_string(packet->pos) + ": " + errorText(ret)
                : errorText(ret);
            return {};
        }
        // AVERROR_EOF: drained already; what is left comes out below.
        return receive(lane);
    }

    // Hands every frame the decoder has ready to the lane.
    std::string receive(Lane& lane)
    {
        int ret = 0;
        // One frame is reused for each receive; it is unreferenced after each hand-over.
        FramePtr frame = makeFrame();
        for (;;) {
            ret = avcodec_receive_frame(lane.Dec.get(), frame.get());
            // EAGAIN means the decoder needs more input; EOF means it is fully drained.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return {};
            // A receive error is counted like a damaged packet and ends this round of receiving.
            if (ret < 0) {
                ++lane.DecodeErrors;
                lane.LastDecodeError = errorText(ret);
                return {};
            }
            std::string e = &lane == &video_ ? takeVideo(lane, frame.get()) : takeAudio(lane, frame.get());
            av_frame_unref(frame.get());
            // Stops pulling frames as soon as the lane reaches -t.
            if (!e.empty() || lane.Done)
                return e;
        }
    }

    // Time of a decoded frame on the clip's time line (0 = the clip's start), µs.
    int64_t clipTime(const Lane& lane, const AVFrame* f) const
    {
        // Without any stamp, a frame follows on at the previous frame's end, or at 0 when it is
        // the first. With a 1/90000 time base, a stamp of 1,206,000 is 13,400,000 µs, which is the
        // clip start when origin_ is 13,400,000.
        const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts == AV_NOPTS_VALUE)
            return lane.LastPts == NoMediaTime ? 0 : lane.LastEnd;
        return av_rescale_q(ts, lane.In->TimeBase, AV_TIME_BASE_Q) - origin_;
    }

    std::string takeVideo(Lane& lane, AVFrame* f)
    {
        int64_t t = clipTime(lane, f);
        // The packet duration when known, else one output frame: at 25 frames/s that is 40,000 µs.
        int64_t duration = f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, lane.In->TimeBase, AV_TIME_BASE_Q) : 0;
        if (duration <= 0)
            duration = av_rescale_q(1, av_inv_q(vplan_.Rate), AV_TIME_BASE_Q);
        // Keep the frame on screen at the clip's start (a stamp a microsecond
        // off the start, from decimal seconds, still counts as at the start).
        const int64_t tolerance = std::min<int64_t>(1000, duration / 2);
        // A frame ending by 1 ms after the start is dropped: t = -39,500 ends at 500. One at t =
        // -30,000 ends at 10,000, is kept and is clamped to 0 below.
        if (t + duration <= tolerance)
            return {};
        // The first frame at or past -t ends the lane.
        if (limit_ != NoMediaTime && t >= limit_) {
            lane.Done = true;
            return {};
        }
        t = std::max<int64_t>(t, 0);
        // Compared after clamping, so of several frames before the start only the first reaches
        // the graph at 0.
        if (lane.LastPts != NoMediaTime && t <= lane.LastPts)
            return {};  // out of order or repeated: the fps filter keeps one per slot anyway
        // The graph is built on the first frame and rebuilt when size or pixel format changes.
        if (!lane.Graph || f->width != lane.GraphW || f->height != lane.GraphH || f->format != lane.GraphFormat) {
            if (lane.Graph) {
                // The picture changed mid-stream: finish the old graph where the new one starts.
                if (std::string e = closeGraph(lane, t); !e.empty())
                    return e;
            }
            if (std::string e = buildGraph(lane, *f); !e.empty())
                return e;
        }
        lane.LastPts = t;
        lane.LastEnd = t + duration;
        // A stamp a hair after a slot's time (from decimal seconds) still shows at that slot.
        f->pts = std::max<int64_t>(0, t - tolerance);
        // Cleared so the decoder's picture types are not taken as frame-type requests by the
        // encoder.
        f->pict_type = AV_PICTURE_TYPE_NONE;
        return pushFrame(lane, f);
    }

    std::string takeAudio(Lane& lane, AVFrame* f)
    {
        // Frames without samples or rate carry nothing to encode.
        if (f->sample_rate <= 0 || f->nb_samples <= 0)
            return {};
        const int64_t t = clipTime(lane, f);
        // 1024 samples at 48000 Hz give 21,333 µs.
        const int64_t duration = av_rescale_q(f->nb_samples, AVRational{1, f->sample_rate}, AV_TIME_BASE_Q);
        // Only frames wholly before the start are dropped; one straddling it is kept for atrim to
        // cut.
        if (t + duration <= 0)
            return {};
        if (limit_ != NoMediaTime && t >= limit_) {
            lane.Done = true;
            return {};
        }
        // GraphW and GraphH hold sample rate and channel count for audio, so any of the three
        // changing rebuilds the graph.
        if (!lane.Graph || f->format != lane.GraphFormat || f->sample_rate != lane.GraphW
            || f->ch_layout.nb_channels != lane.GraphH) {
            if (lane.Graph)
                if (std::string e = closeGraph(lane); !e.empty())
                    return e;
            if (std::string e = buildGraph(lane, *f); !e.empty())
                return e;
            lane.GraphW = f->sample_rate;
            lane.GraphH = f->ch_layout.nb_channels;
        }
        lane.LastPts = t;
        lane.LastEnd = t + duration;
        // Restamped in samples: 21,333 µs at 48000 Hz is 1024.
        f->pts = av_rescale_q(t, AV_TIME_BASE_Q, AVRational{1, f->sample_rate});
        return pushFrame(lane, f);
    }

    std::string pushFrame(Lane& lane, AVFrame* f)
    {
        // KEEP_REF leaves the frame owned by the caller, which unreferences it in receive.
        const int ret = av_buffersrc_add_frame_flags(lane.Graph.Source, f, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (ret < 0)
            return "filtering failed: " + errorText(ret);
        return drainGraph(lane);
    }

    std::string drainGraph(Lane& lane)
    {
        FramePtr filtered = makeFrame();
        for (;;) {
            // EAGAIN means the graph needs more input; EOF means it has been closed and emptied.
            const int ret = av_buffersink_get_frame(lane.Graph.Sink, filtered.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return {};
            if (ret < 0)
                return "filtering failed: " + errorText(ret);
            // Sink stamps are in the sink's time base: 1/rate for video after
            // fps, 1/sample rate for audio; both equal the encoder's.
            const AVRational tb = av_buffersink_get_time_base(lane.Graph.Sink);
            // Sink stamps become encoder stamps here.
            if (filtered->pts != AV_NOPTS_VALUE)
                filtered->pts = av_rescale_q(filtered->pts, tb, lane.Enc->time_base);
            // The fps filter can emit video slots up to the close time, so any at or past -t are
            // discarded.
            if (&lane == &video_ && limit_ != NoMediaTime && filtered->pts != AV_NOPTS_VALUE
                && av_rescale_q(filtered->pts, lane.Enc->time_base, AV_TIME_BASE_Q) >= limit_) {
                av_frame_unref(filtered.get());
                continue;
            }
            // Counts frames that reach the encoder, the test Run uses for total decode failure.
            ++lane.Frames;
            std::string e = encode(lane, filtered.get());
            av_frame_unref(filtered.get());
            if (!e.empty())
                return e;
        }
    }

    // Ends the graph's input (at endPts µs when given) and drains it.
    std::string closeGraph(Lane& lane, int64_t endPts = NoMediaTime)
    {
        // Closing is done once per graph, so repeat calls from takeVideo and Run do nothing.
        if (!lane.Graph || lane.SourceClosed)
            return {};
        lane.SourceClosed = true;
        int ret;
        if (&lane == &video_) {
            int64_t end = endPts;
            if (end == NoMediaTime)
                end = limit_ != NoMediaTime && lane.Done ? limit_ : lane.LastEnd;
            ret = av_buffersrc_close(lane.Graph.Source, end, AV_BUFFERSRC_FLAG_PUSH);
        } else {
            // Audio has no end time to give; a null frame ends the input.
            ret = av_buffersrc_add_frame(lane.Graph.Source, nullptr);
        }
        if (ret < 0)
            return "filtering failed: " + errorText(ret);
        return drainGraph(lane);
    }

    std::string encode(Lane& lane, const AVFrame* frame)
    {
        // Nothing to do before the lane has an encoder and an output stream.
        if (!lane.Enc || lane.OutIndex < 0)
            return {};
        // A null frame starts the encoder's flush, and AVERROR_EOF means it is already flushing.
        int ret = avcodec_send_frame(lane.Enc.get(), frame);
        if (ret < 0 && ret != AVERROR_EOF)
            return std::string("encoding with ") + lane.Enc->codec->name + " failed: " + errorText(ret);
        PacketPtr packet = makePacket();
        for (;;) {
            ret = avcodec_receive_packet(lane.Enc.get(), packet.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return {};
            if (ret < 0)
                return std::string("encoding with ") + lane.Enc->codec->name + " failed: " + errorText(ret);
            AVStream* st = out_.Context()->streams[lane.OutIndex];
            if (&lane == &video_) {
                // The first four bytes of the quality side data are a little-endian lambda;
                // dividing by FF_QP2LAMBDA gives a quantizer-scale value.
                ++sample_.FrameCount;
                size_t size = 0;
                if (const uint8_t* q = av_packet_get_side_data(packet.get(), AV_PKT_DATA_QUALITY_STATS, &size);
                    q && size >= 4)
                    sample_.Quality = AV_RL32(q) / double(FF_QP2LAMBDA);
            }
            // OutputTime is the latest packet end over both lanes, in µs, and never moves back.
            if (packet->pts != AV_NOPTS_VALUE)
                sample_.OutputTime = std::max(sample_.OutputTime,
                    av_rescale_q(packet->pts + packet->duration, lane.Enc->time_base, AV_TIME_BASE_Q));
            // Rescaled last, into the muxer's time base that may differ from the encoder's.
            av_packet_rescale_ts(packet.get(), lane.Enc->time_base, st->time_base);
            packet->stream_index = lane.OutIndex;
            if (std::string e = out_.WritePacket(packet.get()); !e.empty())
                return e;
            // Progress is reported once per written packet.
            control_.Report(sample_);
        }
    }

    EncoderTask& task_;
    OutputFile& out_;
    TaskControl& control_;
    InputSource& src_;
    InputReader reader_;
    VideoPlan vplan_;
    AudioPlan aplan_;
    Lane video_, audio_;
    // Source time in µs that maps to clip time 0.
    int64_t origin_ = 0;                 // µs of the source that is the clip's start
    int64_t limit_ = NoMediaTime;     // µs, -t
    ProgressSample sample_;
};

} // namespace

// Plans and trial-opens both encoders without reading frames or writing output. The size note is
// added only after the video trial succeeds.
std::string CheckTranscode(const EncoderTask& task, std::vector<std::string>* notes)
{
    VideoPlan v;
    AudioPlan a;
    if (std::string e = makePlan(task, v, a); !e.empty())
        return e;
    const OutputSettings& o = task.OutputParsed;
    if (v.In) {
        const std::string e =
            tryEncoder(v.Encoder, task.Format, [&](AVCodecContext& c) { setUpVideo(c, v, o); });
        if (!e.empty())
            return e;
    }
    if (notes && !v.Note.empty())
        notes->push_back(v.Note);
    if (a.In) {
        const std::string e = tryEncoder(a.Encoder, task.Format, [&](AVCodecContext& c) {
            c.sample_rate = a.SampleRate;
            c.sample_fmt = a.SampleFormat;
            av_channel_layout_copy(&c.ch_layout, &a.Layout);
            c.time_base = AVRational{1, a.SampleRate};
            if (o.AudioBitrate)
                c.bit_rate = *o.AudioBitrate;
        });
        if (!e.empty())
            return e;
    }
    return {};
}

std::string RunTranscode(EncoderTask& task, OutputFile& output, TaskControl& control)
{
    // A temporary Transcoder does the whole run; all lane state is discarded when it returns.
    return Transcoder(task, output, control).Run();
}

} // namespace media
