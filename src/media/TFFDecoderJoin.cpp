/*
 * Decodes one file for a join: it opens the file, picks the first decodable video and audio
 * streams, and Decode hands back filtered pictures and converted audio chunks one at a time. All
 * state lives in State. open and close rebuild it, resetDecoding clears only the flags of one
 * decoding pass, and release frees decoders and converters once the end is reached. Pictures pass
 * through a filter graph built from the frame's shape, the stream's turn and the joiner's filter.
 * Audio passes through a resampler to the requested channels, rate and format. JoinOperations
 * attaches one JoinDecoder to a TFFDecoder through its extension slot.
 */
#include "media/TFFDecoderJoin.h"

#include "media/FFmpegPtr.h"
#include "media/FilterGraph.h"
#include "media/MediaDuration.h"
#include "media/MediaTime.h"
#include "media/OpenDecoder.h"
#include "media/OpenInput.h"
#include "media/StreamTraits.h"
#include "media/TFFDecoderImpl.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <cmath>

namespace media {

namespace {

// How long a demuxer that answers EAGAIN is waited for: 2 s in 2 ms steps.
constexpr int kMaxReadRetries = 1000;
// 1000 waits of 2000 µs make up the 2 s stated above.
constexpr unsigned kReadRetryMicros = 2000;

QString err(int code) { return QString::fromStdString(errorText(code)); }

// Owns an AVChannelLayout and uninitialises it on destruction; copying is deleted so each layout
// is freed once.
struct ChannelLayout {
    AVChannelLayout v{};
    ChannelLayout() = default;
    ~ChannelLayout() { av_channel_layout_uninit(&v); }
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
};

} // namespace

// Settings and the measured duration survive close; everything tied to the open file is rebuilt by
// open.
struct JoinDecoder::State {
    QString name;
    QString lastMessage;
    QString fileName;
    QString formatName;

    InputFormatPtr fmt;
    int64_t fileStart = 0;  // container start, in microseconds
    int videoIndex = -1;
    int audioIndex = -1;
    // Counts only streams whose codec has a decoder, less the first stream of that kind if its
    // decoder failed to open.
    int videoCount = 0;
    int audioCount = 0;
    Upright upright;
    CodecContextPtr vdec;
    CodecContextPtr adec;
    JoinFileInfo finfo;
    // The duration measured for measuredFile: a reopen of the same file (how
    // the joiner seeks) need not read its end again.
    QString measuredFile;
    int64_t measuredDuration = NoMediaTime;
    JoinVideoInfo vinfo;
    JoinAudioInfo ainfo;

    // Settings that survive Reopen.
    QString filter;
    // 0 channels or rate, and format -1, follow the decoded audio; the format is then taken in
    // packed form.
    int outChannels = 0;
    int outRate = 0;
    int outFormat = -1;
    bool wantVideo = true;
    bool wantAudio = true;

    // Video filtering: rebuilt whenever the decoded pictures change shape.
    FilterGraph graph;
    // -1 matches no frame, so the next picture always builds, or decides against, a graph.
    int graphW = -1, graphH = -1, graphFmt = -1;
    bool graphFlushed = false;

    // Audio conversion: rebuilt whenever the decoded audio changes.
    SwrPtr swr;
    ChannelLayout swrInLayout;
    int swrInRate = 0, swrInFormat = -1;
    int swrOutChannels = 0, swrOutRate = 0, swrOutFormat = -1;
    bool swrFlushed = false;
    // Holds the samples an audio unit points into; they stay valid until the next conversion or
    // release.
    std::vector<uint8_t> audioBuf;

    // frame receives decoded frames of either stream, and filtered receives the graph's output;
    // both are reused for every call.
    FramePtr frame = makeFrame();
    FramePtr filtered = makeFrame();
    PacketPtr pkt = makePacket();
    // The picture of the last video unit, read by CopyPicture. It points into frame or filtered,
    // so it lasts only until the next Decode.
    const AVFrame* picture = nullptr;

    bool demuxEnd = false;
    bool flushSent = false;
    // pkt was refused with EAGAIN: it goes in again once the decoder's frames are taken.
    bool resendPacket = false;
    // av_read_frame answered EAGAIN this many times in a row.
    int readRetries = 0;
    // videoEnd and audioEnd mean the decoder returned AVERROR_EOF. drainVideo and drainAudio mean
    // a packet or the flush went to that decoder, so its frames are taken before more input is
    // read.
    bool videoEnd = false;
    bool audioEnd = false;
    bool drainVideo = false;
    bool drainAudio = false;
    bool failed = false;  // a decoding error ended the file
    // The end was reached and the decoding state let go: only the current input
    // of a join holds decoders, filters and converters.
    bool released = false;

    // Frees what decoding needs while fmt stays open. Decode then returns Finished, and Seek opens
    // the file again first.
    void release()
    {
        graph.Reset();
        graphW = graphH = graphFmt = -1;
        swr.reset();
        vdec.reset();
        adec.reset();
        picture = nullptr;
        av_frame_unref(frame.get());
        av_frame_unref(filtered.get());
        // Swapping with an empty vector gives its memory back, which clear would keep.
        std::vector<uint8_t>().swap(audioBuf);
        released = true;
    }

    // Clears the state of one decoding pass after a seek or open. Decoders, fmt and settings stay,
    // and the graph and converter are rebuilt on the next frame. released is left as it is.
    void resetDecoding()
    {
        graph.Reset();
        graphW = graphH = graphFmt = -1;
        graphFlushed = false;
        swr.reset();
        swrFlushed = false;
        picture = nullptr;
        demuxEnd = flushSent = videoEnd = audioEnd = false;
        resendPacket = false;
        readRetries = 0;
        drainVideo = drainAudio = false;
        failed = false;
        // Audio of a reopened or sought file starts afresh, not after what the last pass played.
        lastAudioEnd = NoMediaTime;
        av_frame_unref(frame.get());
        av_frame_unref(filtered.get());
    }

    // Unlike release, it clears released as well, since no pass is left to have ended. filter, the
    // output settings, the wanted kinds and the measured duration are kept.
    void close()
    {
        resetDecoding();
        released = false;
        vdec.reset();
        adec.reset();
        fmt.reset();
        videoIndex = audioIndex = -1;
        videoCount = audioCount = 0;
        upright = Upright();
        finfo = JoinFileInfo{};
        vinfo = JoinVideoInfo{};
        ainfo = JoinAudioInfo{};
    }

    // Streams that are neither chosen nor wanted are set to AVDISCARD_ALL, so the demuxer drops
    // their packets. It runs after open and whenever the wanted kinds change.
    void applyDiscard()
    {
        if (!fmt)
            return;
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const bool keep = (int(i) == videoIndex && wantVideo) || (int(i) == audioIndex && wantAudio);
            fmt->streams[i]->discard = keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
    }

    CodecContextPtr openCodec(const AVStream* st, QString* why)
    {
        std::string error;
        CodecContextPtr ctx = OpenDecoder(*st, &error);
        if (!ctx)
            *why = QString::fromStdString(error);
        return ctx;
    }

    bool open()
    {
        // close first, so a reopen (as Seek does after release) starts from empty state.
        close();
        std::string openError;
        fmt = OpenInput(fileName, formatName, &openError);
        if (!fmt) {
            lastMessage = QStringLiteral("Could not open %1: %2").arg(fileName, QString::fromStdString(openError));
            return false;
        }
        AVFormatContext* raw = fmt.get();
        fileStart = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
        finfo.FileName = fileName;
        // Opening the same name again reuses the duration measured before; only a new file is
        // measured.
        if (measuredFile != fileName) {
            measuredDuration = ReliableDuration(raw);
            measuredFile = fileName;
        }
        finfo.Duration = measuredDuration;

        QString why;
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            AVStream* st = raw->streams[i];
            const AVMediaType type = st->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                // A stream with no decoder for its codec is skipped and not counted.
                if (!avcodec_find_decoder(st->codecpar->codec_id))
                    continue;
                ++videoCount;
                // Only the first stream of each kind gets a decoder. If that decoder does not
                // open, the stream is uncounted and the next stream of that kind is tried.
                if (videoIndex < 0) {
                    vdec = openCodec(st, &why);
                    if (vdec)
                        videoIndex = int(i);
                    else
                        --videoCount;
                }
            } else if (type == AVMEDIA_TYPE_AUDIO) {
                if (!avcodec_find_decoder(st->codecpar->codec_id))
                    continue;
                ++audioCount;
                if (audioIndex < 0) {
                    adec = openCodec(st, &why);
                    if (adec)
                        audioIndex = int(i);
                    else
                        --audioCount;
                }
            }
        }
        // why holds the last decoder failure, if any, which then joins the message.
        if (videoIndex < 0 && audioIndex < 0) {
            lastMessage = why.isEmpty()
                ? QStringLiteral("No video or audio stream to decode in %1").arg(fileName)
                : QStringLiteral("No video or audio stream to decode in %1 (%2)").arg(fileName, why);
            close();
            return false;
        }
        if (videoIndex >= 0) {
            const AVStream* st = raw->streams[videoIndex];
            upright = UprightOf(*st);
            // A turn that swaps sides (90 or 270 degrees) swaps the reported width and height.
            const bool turned = upright.SwapsSides();
            vinfo.Width = turned ? st->codecpar->height : st->codecpar->width;
            vinfo.Height = turned ? st->codecpar->width : st->codecpar->height;
            vinfo.PixelFormat = st->codecpar->format;
            const AVRational r = StreamFrameRate(st);
            vinfo.FrameRateNum = r.num;
            vinfo.FrameRateDen = r.den;
        }
        if (audioIndex >= 0) {
            const AVCodecParameters* p = raw->streams[audioIndex]->codecpar;
            ainfo.Channels = p->ch_layout.nb_channels;
            ainfo.SampleRate = p->sample_rate;
            ainfo.SampleFormat = p->format;
        }
        applyDiscard();
        lastMessage.clear();
        return true;
    }

    // Like the probe decoder's conversion, but in the given time base; for example, 90000 ticks at
    // 1/90000 with fileStart 0 give 1000000 µs.
    int64_t toMicro(int64_t ts, AVRational tb) const
    {
        if (ts == AV_NOPTS_VALUE)
            return NoMediaTime;
        return av_rescale_q(ts, tb, AV_TIME_BASE_Q) - fileStart;
    }

    // The graph text for pictures of the given shape: back to the stream's
    // own shape if they differ, upright, then the joiner's filter.
    QString graphText(int w, int h, int format) const
    {
        const AVCodecParameters* p = fmt->streams[videoIndex]->codecpar;
        QString text;
        // Example: a stream coded 1920x1080 yuv420p that gets a 1280x720 frame starts with
        // scale=width=1920:height=1080,format=pix_fmts=yuv420p, followed by the upright filter and
        // then the joiner's filter. The trailing comma is chopped, and an empty text means no
        // graph.
        if (w != p->width || h != p->height || (p->format >= 0 && format != p->format)) {
            text += QStringLiteral("scale=width=%1:height=%2,").arg(p->width).arg(p->height);
            if (p->format >= 0)
                text += QStringLiteral("format=pix_fmts=%1,")
                            .arg(QString::fromUtf8(av_get_pix_fmt_name(AVPixelFormat(p->format))));
        }
        if (!upright.IsNone())
            text += QString::fromStdString(upright.FilterText()) + QLatin1Char(',');
        if (!filter.isEmpty())
            text += filter + QLatin1Char(',');
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
        return text;
    }

    // The shape is recorded even when no graph is needed, so pictures of the same shape pass
    // unfiltered without another build.
    int buildGraph(const AVFrame* f, const QString& text)
    {
        graph.Reset();
        graphFlushed = false;
        graphW = f->width;
        graphH = f->height;
        graphFmt = f->format;
        if (text.isEmpty())
            return 0;
        const std::string e = graph.Build(AVMEDIA_TYPE_VIDEO, VideoSourceArgs(*f, fmt->streams[videoIndex]->time_base, {1, 1}),
                                          text.toStdString());
        if (!e.empty()) {
            lastMessage = QStringLiteral("Could not set up the video filter for %1: %2").arg(fileName, QString::fromStdString(e));
            return AVERROR(EINVAL);
        }
        return 0;
    }

    // Size is the byte size of the picture packed with alignment 1, the layout CopyPicture writes.
    void fillVideo(const AVFrame* f, AVRational tb, JoinDecodedUnit& unit)
    {
        picture = f;
        unit = JoinDecodedUnit{};
        unit.Picture = f;
        // Alignment 1 means the rows are counted with no padding.
        unit.Size = av_image_get_buffer_size(AVPixelFormat(f->format), f->width, f->height, 1);
        unit.Time = toMicro(f->best_effort_timestamp, tb);
        unit.FrameRateNum = vinfo.FrameRateNum;
        unit.FrameRateDen = vinfo.FrameRateDen;
    }

    // 1: a picture in unit; 0: none for now (or no more); < 0: error.
    int nextVideo(JoinDecodedUnit& unit)
    {
        const AVRational tb = fmt->streams[videoIndex]->time_base;
        for (;;) {
            // Filter output is taken first; another frame is pulled from the decoder only when the
            // sink has none ready.
            if (graph) {
                av_frame_unref(filtered.get());
                int ret = av_buffersink_get_frame(graph.Sink, filtered.get());
                if (ret >= 0) {
                    fillVideo(filtered.get(), av_buffersink_get_time_base(graph.Sink), unit);
                    return 1;
                }
                // The sink's end counts only once the decoder has ended; before that the loop goes
                // on to the decoder.
                if (ret == AVERROR_EOF) {
                    if (videoEnd)
                        return 0;
                } else if (ret != AVERROR(EAGAIN)) {
                    lastMessage = QStringLiteral("Video filter failed in %1: %2").arg(fileName, err(ret));
                    return ret;
                }
            }
            if (videoEnd)
                return 0;
            av_frame_unref(frame.get());
            int ret = avcodec_receive_frame(vdec.get(), frame.get());
            // 0 sends Decode back to read another packet.
            if (ret == AVERROR(EAGAIN))
                return 0;
            // At the decoder's end the graph gets one null frame, then the loop collects what the
            // graph still holds until its sink reports the end.
            if (ret == AVERROR_EOF) {
                videoEnd = true;
                if (graph && !graphFlushed) {
                    graphFlushed = true;
                    ret = av_buffersrc_add_frame(graph.Source, nullptr);
                    if (ret < 0) {
                        lastMessage = QStringLiteral("Could not flush the video filters of %1: %2").arg(fileName, err(ret));
                        return ret;
                    }
                    continue;
                }
                return 0;
            }
            if (ret < 0) {
                lastMessage = QStringLiteral("Could not decode the video of %1: %2").arg(fileName, err(ret));
                return ret;
            }
            AVFrame* f = frame.get();
            // Scale, pad and format filters hand back each picture at once, so
            // the old graph holds nothing when the pictures change shape.
            if (f->width != graphW || f->height != graphH || f->format != graphFmt) {
                // A new shape builds a new graph before the frame goes in.
                ret = buildGraph(f, graphText(f->width, f->height, f->format));
                if (ret < 0)
                    return ret;
            }
            // Without a graph the decoded frame itself is the unit.
            if (!graph) {
                fillVideo(f, tb, unit);
                return 1;
            }
            ret = av_buffersrc_add_frame(graph.Source, f);
            if (ret < 0) {
                lastMessage = QStringLiteral("Video filter failed in %1: %2").arg(fileName, err(ret));
                return ret;
            }
        }
    }
    int ensureSwr(const AVFrame* f)
    {
        // Example: with no output settings, stereo 44100 Hz planar float input targets stereo
        // 44100 Hz packed float. The converter is kept while the input layout, rate, format and
        // all three targets match.
        const int channels = outChannels > 0 ? outChannels : f->ch_layout.nb_channels;
        const int rate = outRate > 0 ? outRate : f->sample_rate;
        const int format = outFormat >= 0 ? outFormat : av_get_packed_sample_fmt(AVSampleFormat(f->format));
        if (swr && av_channel_layout_compare(&swrInLayout.v, &f->ch_layout) == 0 && swrInRate == f->sample_rate
            && swrInFormat == f->format && swrOutChannels == channels && swrOutRate == rate && swrOutFormat == format)
            return 0;
        swr.reset();
        av_channel_layout_uninit(&swrInLayout.v);
        // An unspecified or invalid input layout is replaced by the default layout for its channel
        // count before setting up the converter.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&f->ch_layout) == 0)
            av_channel_layout_default(&swrInLayout.v, f->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&swrInLayout.v, &f->ch_layout);
        ChannelLayout outLayout;
        av_channel_layout_default(&outLayout.v, channels);
        SwrContext* raw = nullptr;
        int ret = swr_alloc_set_opts2(&raw, &outLayout.v, AVSampleFormat(format), rate, &swrInLayout.v,
                                      AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        if (ret >= 0)
            ret = swr_init(raw);
        if (ret < 0) {
            swr_free(&raw);
            lastMessage = QStringLiteral("Could not convert the audio of %1: %2").arg(fileName, err(ret));
            return ret;
        }
        swr.reset(raw);
        // Keep the comparison on what the frame said, not on the default we filled in.
        av_channel_layout_uninit(&swrInLayout.v);
        av_channel_layout_copy(&swrInLayout.v, &f->ch_layout);
        swrInRate = f->sample_rate;
        swrInFormat = f->format;
        swrOutChannels = channels;
        swrOutRate = rate;
        swrOutFormat = format;
        return 0;
    }

    int convert(const uint8_t** in, int inSamples, int64_t time, JoinDecodedUnit& unit)
    {
        // swr_get_out_samples bounds the output for inSamples of input plus what the converter
        // holds; a null input flushes it.
        const int outMax = swr_get_out_samples(swr.get(), inSamples);
        if (outMax <= 0)
            return 0;
        const int bps = av_get_bytes_per_sample(AVSampleFormat(swrOutFormat));
        audioBuf.resize(size_t(outMax) * swrOutChannels * bps);
        uint8_t* out = audioBuf.data();
        const int n = swr_convert(swr.get(), &out, outMax, in, inSamples);
        if (n < 0) {
            lastMessage = QStringLiteral("Could not convert the audio of %1: %2").arg(fileName, err(n));
            return n;
        }
        if (n == 0)
            return 0;
        unit = JoinDecodedUnit{};
        unit.Samples = audioBuf.data();
        unit.Size = n * swrOutChannels * bps;
        // Example: 1024 samples at 48000 Hz give 1024 × 1000000 / 48000 = 21333 µs after integer
        // division.
        unit.Duration = int64_t(n) * AV_TIME_BASE / swrOutRate;
        unit.Time = time;
        return 1;
    }

    // End in µs of the last chunk handed out; NoMediaTime before the first chunk of a pass.
    int64_t lastAudioEnd = NoMediaTime;

    int nextAudio(JoinDecodedUnit& unit)
    {
        const AVRational tb = fmt->streams[audioIndex]->time_base;
        for (;;) {
            // After the decoder's end, a single converter flush hands out the samples still
            // buffered, placed right after the last chunk.
            if (audioEnd) {
                if (swr && !swrFlushed) {
                    swrFlushed = true;
                    const int64_t t = lastAudioEnd;
                    const int got = convert(nullptr, 0, t, unit);
                    if (got != 0)
                        return got;
                }
                return 0;
            }
            av_frame_unref(frame.get());
            int ret = avcodec_receive_frame(adec.get(), frame.get());
            if (ret == AVERROR(EAGAIN))
                return 0;
            if (ret == AVERROR_EOF) {
                audioEnd = true;
                continue;
            }
            if (ret < 0) {
                lastMessage = QStringLiteral("Could not decode the audio of %1: %2").arg(fileName, err(ret));
                return ret;
            }
            const AVFrame* f = frame.get();
            // Frames without samples, or without a rate, are skipped.
            if (f->nb_samples <= 0 || f->sample_rate <= 0)
                continue;
            ret = ensureSwr(f);
            if (ret < 0)
                return ret;
            int64_t t = toMicro(f->best_effort_timestamp, tb);
            // Samples still held by the converter come out first: their time is earlier.
            if (t != NoMediaTime)
                t -= swr_get_delay(swr.get(), AV_TIME_BASE);
            // Audio runs on: a chunk without a time, or one that would start
            // before the previous one ended (several frames in one packet, rounding),
            // follows the previous chunk directly. A later time is a real gap.
            // The first chunk without a time starts the file.
            if (lastAudioEnd != NoMediaTime && (t == NoMediaTime || t < lastAudioEnd))
                t = lastAudioEnd;
            else if (t == NoMediaTime)
                t = 0;
            const int got = convert(const_cast<const uint8_t**>(f->extended_data), f->nb_samples, t, unit);
            if (got < 0)
                return got;
            if (got > 0) {
                // Example: a chunk at 0 lasting 21333 µs sets lastAudioEnd to 21333. A next frame
                // stamped 21000 then starts at 21333, while one stamped 30000 keeps its gap.
                if (unit.Time != NoMediaTime)
                    lastAudioEnd = unit.Time + unit.Duration;
                return 1;
            }
        }
    }
};

JoinDecoder::JoinDecoder() : s(std::make_unique<State>()) {}
JoinDecoder::~JoinDecoder() = default;

bool JoinDecoder::OpenFile(const QString& fileName, const QString& formatName)
{
    // The name and format are kept so Reopen, and Seek after release, open the same file again.
    s->fileName = fileName;
    s->formatName = formatName;
    return s->open();
}

bool JoinDecoder::Reopen()
{
    if (s->fileName.isEmpty()) {
        s->lastMessage = QStringLiteral("No file to reopen");
        return false;
    }
    return s->open();
}

void JoinDecoder::CloseFile() { s->close(); }
bool JoinDecoder::IsOpen() const { return bool(s->fmt); }
QString JoinDecoder::Name() const { return s->name; }
void JoinDecoder::SetName(const QString& name) { s->name = name; }
QString JoinDecoder::LastMessage() const { return s->lastMessage; }
int JoinDecoder::VideoStreamCount() const { return s->videoCount; }
int JoinDecoder::AudioStreamCount() const { return s->audioCount; }
JoinFileInfo JoinDecoder::FileStreamInfo() const { return s->finfo; }
JoinVideoInfo JoinDecoder::VideoStreamInfo() const { return s->vinfo; }
JoinAudioInfo JoinDecoder::AudioStreamInfo() const { return s->ainfo; }

// Drops the graph and its shape so the next picture builds a graph with the new text.
void JoinDecoder::SetVideoFilter(const QString& filter)
{
    s->filter = filter;
    s->graph.Reset();
    s->graphW = s->graphH = s->graphFmt = -1;
}

QString JoinDecoder::VideoFilter() const { return s->filter; }
void JoinDecoder::SetOutputAudioChannels(int channels) { s->outChannels = channels; }
void JoinDecoder::SetOutputAudioSampleRate(int sampleRate) { s->outRate = sampleRate; }
void JoinDecoder::SetOutputAudioSampleFormat(int sampleFormat) { s->outFormat = sampleFormat; }

void JoinDecoder::SetDecodeKinds(bool video, bool audio)
{
    // Takes effect at once on the open file's streams through applyDiscard.
    s->wantVideo = video;
    s->wantAudio = audio;
    s->applyDiscard();
}

JoinDecodeResult JoinDecoder::Decode(JoinDecodedUnit& unit)
{
    State& st = *s;
    // An earlier message, such as why open failed, is kept rather than overwritten.
    if (!st.fmt) {
        if (st.lastMessage.isEmpty())
            st.lastMessage = QStringLiteral("No file is open");
        return JoinDecodeResult::Finished;
    }
    // After a failure or release, only Seek, Reopen or OpenFile make the file decodable again.
    if (st.failed || st.released)
        return JoinDecodeResult::Finished;
    const bool video = st.vdec && st.wantVideo;
    const bool audio = st.adec && st.wantAudio;
    // Sends st.pkt to dec (the drain flag for it is already set).
    auto feed = [&st](AVCodecContext* dec) {
        const int sent = avcodec_send_packet(dec, st.pkt.get());
        // The first EAGAIN keeps the packet for one more try after the decoder's frames are taken;
        // an EAGAIN on that try drops it.
        if (sent == AVERROR(EAGAIN) && !st.resendPacket) {
            // The decoder still holds frames: they are taken first, then the packet goes in.
            st.resendPacket = true;
            return;
        }
        st.resendPacket = false;
        // Otherwise taken; a damaged packet (an error) is skipped, as the
        // command line does, and AVERROR_EOF cannot come before the flush.
        av_packet_unref(st.pkt.get());
    };
    // Each pass first empties the decoder last fed, so a packet's frames are handed out before the
    // next packet is read. It then either flushes at the input's end, sends a refused packet
    // again, or reads a new one.
    for (;;) {
        if (video && st.drainVideo) {
            const int r = st.nextVideo(unit);
            if (r > 0)
                return JoinDecodeResult::VideoFrame;
            // A decoding or filter error ends the file: failed stays set until a seek or open, and
            // release frees the decoders.
            if (r < 0) {
                st.failed = true;
                st.release();
                return JoinDecodeResult::Finished;
            }
            st.drainVideo = false;
        }
        if (audio && st.drainAudio) {
            const int r = st.nextAudio(unit);
            if (r > 0)
                return JoinDecodeResult::AudioChunk;
            if (r < 0) {
                st.failed = true;
                st.release();
                return JoinDecodeResult::Finished;
            }
            st.drainAudio = false;
        }
        // At the input's end each decoder in use gets one null packet and is drained. The pass
        // after both are empty releases and returns Finished.
        if (st.demuxEnd) {
            if (!st.flushSent) {
                st.flushSent = true;
                if (video)
                    avcodec_send_packet(st.vdec.get(), nullptr);
                if (audio)
                    avcodec_send_packet(st.adec.get(), nullptr);
                st.drainVideo = video;
                st.drainAudio = audio;
                continue;
            }
            st.release();
            return JoinDecodeResult::Finished;
        }
        // The refused packet goes to the decoder it belongs to, whose drain flag is set so its
        // frames are taken after.
        if (st.resendPacket) {
            const bool isVideo = st.pkt->stream_index == st.videoIndex;
            (isVideo ? st.drainVideo : st.drainAudio) = true;
            feed(isVideo ? st.vdec.get() : st.adec.get());
            continue;
        }
        // The previous read's packet may still be referenced if it was never sent.
        av_packet_unref(st.pkt.get());
        int ret = av_read_frame(st.fmt.get(), st.pkt.get());
        // EAGAIN is retried up to kMaxReadRetries times, then treated as an I/O error that ends
        // the input.
        if (ret == AVERROR(EAGAIN)) {
            // A demuxer waiting for data: try again a little later, but not forever.
            if (++st.readRetries <= kMaxReadRetries) {
                av_usleep(kReadRetryMicros);
                continue;
            }
            ret = AVERROR(EIO);
        }
        // The retry count starts again after any answer other than EAGAIN.
        st.readRetries = 0;
        if (ret < 0) {
            // The end, or a read error: deliver what the decoders still hold either way.
            if (ret != AVERROR_EOF)
                st.lastMessage = QStringLiteral("Could not read %1: %2").arg(st.fileName, err(ret));
            st.demuxEnd = true;
            continue;
        }
        const int index = st.pkt->stream_index;
        AVCodecContext* dec = nullptr;
        // Packets of streams not decoded, or not wanted, are dropped without being sent.
        if (video && index == st.videoIndex) {
            dec = st.vdec.get();
            st.drainVideo = true;
        } else if (audio && index == st.audioIndex) {
            dec = st.adec.get();
            st.drainAudio = true;
        }
        if (!dec)
            continue;
        feed(dec);
    }
}

// Copies the last picture packed with alignment 1, matching unit.Size. It returns the bytes
// written or an FFmpeg error, and AVERROR(EINVAL) when no picture is current.
int JoinDecoder::CopyPicture(uint8_t* dst, int size) const
{
    const AVFrame* f = s->picture;
    if (!f)
        return AVERROR(EINVAL);
    return av_image_copy_to_buffer(dst, size, f->data, f->linesize, AVPixelFormat(f->format), f->width,
                                   f->height, 1);
}

bool JoinDecoder::Seek(int64_t timeUs, int flags)
{
    State& st = *s;
    if (!st.fmt) {
        st.lastMessage = QStringLiteral("No file is open");
        return false;
    }
    // After release the decoders are gone, so the file is opened again first; open also resets the
    // decoding state.
    if (st.released && !st.open())
        return false;
    // timeUs counts from the file's start, so the container start is added back. Stream -1 makes
    // av_seek_frame take AV_TIME_BASE units, and only BACKWARD and ANY are passed on.
    const int64_t target = timeUs + st.fileStart;
    const int ret = av_seek_frame(st.fmt.get(), -1, target, flags & (AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY));
    if (ret < 0) {
        st.lastMessage = QStringLiteral("Could not seek %1 to %2 us: %3").arg(st.fileName).arg(timeUs).arg(err(ret));
        return false;
    }
    if (st.vdec)
        avcodec_flush_buffers(st.vdec.get());
    if (st.adec)
        avcodec_flush_buffers(st.adec.get());
    // After the decoders are flushed, the pass state is cleared so both ends, the drain flags and
    // the audio timing start afresh.
    st.resetDecoding();
    return true;
}

struct TFFDecoder::Impl::Extension {
    JoinDecoder join;
};

JoinDecoder& JoinOperations(TFFDecoder& decoder)
{
    // The JoinDecoder is created on first use and the same one is returned afterwards. reset
    // leaves extension alone, so it lasts as long as the TFFDecoder, apart from the TFFDecoder's
    // own open file.
    auto& ext = decoder.impl().extension;
    if (!ext)
        ext = std::make_shared<TFFDecoder::Impl::Extension>();
    return ext->join;
}

} // namespace media
