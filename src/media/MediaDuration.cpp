#include "media/MediaDuration.h"

#include "media/FFmpegPtr.h"
#include "media/MediaTime.h"

#include <algorithm>

namespace media {

namespace {

constexpr AVRational kMicro{1, AV_TIME_BASE};

bool timedStream(const AVStream* st)
{
    const AVMediaType type = st->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) ||
           type == AVMEDIA_TYPE_AUDIO;
}

// End (µs, absolute) of the latest entry in the demuxers' own indexes; NoMediaTime without one.
int64_t indexEnd(const AVFormatContext* fmt)
{
    int64_t end = NoMediaTime;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        const int n = timedStream(st) ? avformat_index_get_entries_count(st) : 0;
        if (n <= 0)
            continue;
        const AVIndexEntry* e = avformat_index_get_entry(st, n - 1);
        if (e && e->timestamp != AV_NOPTS_VALUE)
            end = std::max(end, av_rescale_q(e->timestamp, st->time_base, kMicro));
    }
    return end;
}

// Latest end (µs, absolute) the audio and video streams state; NoMediaTime when none does.
int64_t streamsEnd(const AVFormatContext* fmt)
{
    int64_t end = NoMediaTime;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (!timedStream(st) || st->duration <= 0 || st->duration == AV_NOPTS_VALUE)
            continue;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        end = std::max(end, av_rescale_q(start + st->duration, st->time_base, kMicro));
    }
    return end;
}

// A stated duration that something else in the file contradicts: it reaches
// far past what the demuxer indexed at open or what the streams state, or
// the file holds less than 125 bytes for each of its seconds.
bool contradicted(const AVFormatContext* fmt, int64_t stated)
{
    const int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
    const auto farBeyond = [&](int64_t end) { return end != NoMediaTime && stated > 2 * (end - start) + 10 * AV_TIME_BASE; };
    // A generic index holds only what stream probing read; a demuxer's own index covers the file.
    if (!(fmt->iformat->flags & AVFMT_GENERIC_INDEX) && farBeyond(indexEnd(fmt)))
        return true;
    if (farBeyond(streamsEnd(fmt)))
        return true;
    const int64_t size = fmt->pb ? avio_size(fmt->pb) : -1;
    return size > 0 && stated > 10 * AV_TIME_BASE && av_rescale(size, AV_TIME_BASE, stated) < 125;
}

// Length of a packet without a stated duration, in the stream's ticks, from
// what stream probing learnt about the same stream of the caller's context
// (the scanning context skips that probing): a frame for audio, a frame
// interval for video; 0 when unknown.
int64_t guessedDuration(const AVFormatContext* probed, const AVStream* st)
{
    if (st->index >= static_cast<int>(probed->nb_streams))
        return 0;
    const AVStream* known = probed->streams[st->index];
    const AVCodecParameters* par = known->codecpar;
    if (par->codec_type != st->codecpar->codec_type || par->codec_id != st->codecpar->codec_id)
        return 0;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->frame_size > 0 && par->sample_rate > 0)
        return av_rescale_q(par->frame_size, AVRational{1, par->sample_rate}, st->time_base);
    const AVRational rate = known->avg_frame_rate.num > 0 && known->avg_frame_rate.den > 0 ? known->avg_frame_rate
                                                                                            : known->r_frame_rate;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0 && rate.den > 0)
        return av_rescale_q(1, av_inv_q(rate), st->time_base);
    return 0;
}

// Reads packets to the end and returns the latest end time (µs, absolute) of
// an audio or video packet; NoMediaTime when none carries a time stamp.
int64_t readToEnd(AVFormatContext* scan, const AVFormatContext* probed)
{
    PacketPtr packet = makePacket();
    int64_t end = NoMediaTime;
    while (av_read_frame(scan, packet.get()) >= 0) {
        const AVStream* st = scan->streams[packet->stream_index];
        int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (t != AV_NOPTS_VALUE && timedStream(st)) {
            t += packet->duration > 0 ? packet->duration : guessedDuration(probed, st);
            end = std::max(end, av_rescale_q(t, st->time_base, kMicro));
        }
        av_packet_unref(packet.get());
    }
    return end;
}

// The same file with the same demuxer, and the caller's interrupt callback,
// so a stop or close that interrupts fmt interrupts the scan too.
InputFormatPtr reopen(const AVFormatContext* fmt)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return nullptr;
    raw->interrupt_callback = fmt->interrupt_callback;
    if (avformat_open_input(&raw, fmt->url, fmt->iformat, nullptr) < 0)
        return nullptr;  // raw was freed
    return InputFormatPtr(raw);
}

// The last time stamp of the file (µs, absolute), read on a context of its
// own: from the last keyframe the demuxer indexed, else from a window before
// the end that grows until it holds a time stamp, else from the start.
int64_t lastTimeStamp(const AVFormatContext* fmt)
{
    if (!fmt->url || !*fmt->url || !fmt->pb || !(fmt->pb->seekable & AVIO_SEEKABLE_NORMAL) ||
        (fmt->iformat->flags & AVFMT_NOFILE))
        return NoMediaTime;
    InputFormatPtr scan = reopen(fmt);
    if (!scan)
        return NoMediaTime;
    AVFormatContext* s = scan.get();

    int64_t lastKey = NoMediaTime;
    int keyStream = -1;
    for (unsigned i = 0; i < s->nb_streams; ++i) {
        AVStream* st = s->streams[i];
        const int n = timedStream(st) ? avformat_index_get_entries_count(st) : 0;
        const AVIndexEntry* e = n > 0 ? avformat_index_get_entry(st, n - 1) : nullptr;
        if (e && e->timestamp != AV_NOPTS_VALUE &&
            (lastKey == NoMediaTime || av_rescale_q(e->timestamp, st->time_base, kMicro) > lastKey)) {
            lastKey = av_rescale_q(e->timestamp, st->time_base, kMicro);
            keyStream = static_cast<int>(i);
        }
    }
    if (keyStream >= 0) {
        const int64_t ts = av_rescale_q(lastKey, kMicro, s->streams[keyStream]->time_base);
        if (avformat_seek_file(s, keyStream, INT64_MIN, ts, ts, 0) >= 0) {
            const int64_t end = readToEnd(s, fmt);
            if (end != NoMediaTime)
                return end;
        }
    }
    const int64_t size = avio_size(s->pb);
    if (size > 0 && !(s->iformat->flags & AVFMT_NO_BYTE_SEEK)) {
        // Two windows (1 and 16 MB) before giving up on seeking: a demuxer that
        // loses its times after a byte seek would otherwise read the end many times.
        for (int64_t window = int64_t(1) << 20; window < size && window <= (int64_t(16) << 20); window *= 16) {
            if (av_seek_frame(s, -1, size - window, AVSEEK_FLAG_BYTE) < 0)
                break;
            const int64_t end = readToEnd(s, fmt);
            if (end != NoMediaTime)
                return end;
        }
    }
    // A full pass, on a fresh context so the demuxer starts from its header.
    scan = reopen(fmt);
    return scan ? readToEnd(scan.get(), fmt) : NoMediaTime;
}

} // namespace

int64_t ReliableDuration(const AVFormatContext* fmt)
{
    if (!fmt || !fmt->iformat)
        return NoMediaTime;
    const bool guessed = fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    const int64_t stated = fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0 ? fmt->duration : NoMediaTime;
    if (stated != NoMediaTime && !guessed && !contradicted(fmt, stated))
        return stated;
    const int64_t last = lastTimeStamp(fmt);
    if (last == NoMediaTime)
        return stated; // no time stamps: the stated value or its guess, as the container gives it
    const int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
    const int64_t duration = last - start;
    return duration > 0 ? duration : stated;
}

} // namespace media
