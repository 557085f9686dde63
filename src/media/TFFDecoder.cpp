/*
 * Decodes the first video stream of one file that is not a cover picture, frame by frame, through
 * the Impl state that OpenFile fills and CloseFile clears. Every frame comes from decodeFrame,
 * which reads packets with av_read_frame, sends only video packets to the decoder and drains it
 * once input ends. Seek chooses a byte seek, an any-packet seek or a keyframe seek. The keyframe
 * path lands, checks the first decoded frame, and may step back or refine the landing. It then
 * leaves frames in pending, and DecodeNext hands these out before it decodes more. Frame times
 * pass through clock, so frames without time stamps still get one.
 */
#include "media/TFFDecoderImpl.h"

#include "media/FrameImage.h"
#include "media/MediaDuration.h"
#include "media/OpenDecoder.h"
#include "media/OpenInput.h"
#include "media/StreamTraits.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace media {

namespace {

// AV_TIME_BASE counts microseconds per second, so rescaling into this base turns stream ticks into
// µs.
constexpr AVRational kMicro{1, AV_TIME_BASE};

QString avText(int code) { return QString::fromStdString(errorText(code)); }

} // namespace

// ---- Impl helpers ----

bool TFFDecoder::Impl::fail(const QString& what, int code)
{
    // With a non-zero code the FFmpeg error text follows after a colon; a zero code keeps what as
    // it is. It always returns false, so callers can write return fail(...).
    lastError = code ? QStringLiteral("%1: %2").arg(what, avText(code)) : what;
    return false;
}

// Returns every field to its freshly constructed value except packet, frame, extension and
// lastError. packet and frame are reused across files, and a message from a failed call stays
// readable after CloseFile; OpenFile clears it itself.
void TFFDecoder::Impl::reset()
{
    pending.clear();
    sws.reset();
    videoCodec.reset();
    format.reset();
    videoIndex = -1;
    videoCodecError.clear();
    rotation = 0;
    upright = Upright();
    startTime = 0;
    duration = NoMediaTime;
    hasFrame = false;
    frameTime = NoMediaTime;
    clock.Reset();
    inputEnded = false;
    flushSent = false;
    fileName.clear();
    forcedFormat.clear();
}

// Null when nothing is open or the file has no video stream; toMicro, toTicks and durationOf
// dereference it, so they are only reached once videoIndex is set.
AVStream* TFFDecoder::Impl::videoStream() const
{
    return format && videoIndex >= 0 ? format->streams[videoIndex] : nullptr;
}

// Example: time_base 1/90000, 180000 ticks and a container start of 1400000 µs give 2000000 −
// 1400000 = 600000 µs on the file's time line.
int64_t TFFDecoder::Impl::toMicro(int64_t ticks) const
{
    if (ticks == AV_NOPTS_VALUE)
        return NoMediaTime;
    return av_rescale_q(ticks, videoStream()->time_base, kMicro) - startTime;
}

// The inverse of toMicro: startTime is added back before rescaling, so toTicks(toMicro(t)) returns
// t up to rounding.
int64_t TFFDecoder::Impl::toTicks(int64_t micro) const
{
    return av_rescale_q(micro + startTime, kMicro, videoStream()->time_base);
}

// Prefers the packet's stated duration, then one frame period from the stream's frame rate; for
// example, 25/1 inverts to 1/25 s = 40000 µs. It returns 0 when neither is known.
int64_t TFFDecoder::Impl::durationOf(const AVFrame* f) const
{
    const AVStream* st = videoStream();
    if (f->pkt_duration > 0)
        return av_rescale_q(f->pkt_duration, st->time_base, kMicro);
    AVRational rate = StreamFrameRate(st);
    if (rate.num > 0 && rate.den > 0)
        return av_rescale_q(1, av_inv_q(rate), kMicro);
    return 0;
}

// The clock gets the frame's own time (or NoMediaTime), its duration and its byte offset, and
// returns the time it places the frame at, so a frame without a time stamp still gets one.
int64_t TFFDecoder::Impl::timeOf(const AVFrame* f)
{
    return clock.Place(toMicro(f->best_effort_timestamp), durationOf(f), f->pkt_pos);
}

// Drops the decoder's buffered state and the frames decoded ahead, and clears both end flags so
// decodeFrame reads input again. Restart(false) marks the new position as not the file start; land
// and byte seeks call Restart again with what they know.
void TFFDecoder::Impl::flushDecoder()
{
    if (videoCodec)
        avcodec_flush_buffers(videoCodec.get());
    pending.clear();
    inputEnded = false;
    flushSent = false;
    clock.Restart(false);
}

// Alternates receiving and sending. A frame already in the decoder returns at once. On EAGAIN one
// more packet is read and sent. After input ends, a single null packet starts the drain, and a
// later EAGAIN then returns AVERROR_EOF.
int TFFDecoder::Impl::decodeFrame(AVFrame* out)
{
    for (;;) {
        int r = avcodec_receive_frame(videoCodec.get(), out);
        if (r >= 0)
            return 0;
        if (r == AVERROR_EOF)
            return AVERROR_EOF;
        if (r != AVERROR(EAGAIN))
            return r;
        // The decoder wants input.
        if (inputEnded) {
            if (flushSent)
                return AVERROR_EOF;
            flushSent = true;
            r = avcodec_send_packet(videoCodec.get(), nullptr);
            if (r < 0 && r != AVERROR_EOF)
                return r;
            continue;
        }
        r = av_read_frame(format.get(), packet.get());
        if (r < 0) {
            // End of file, or a read error that ends the stream: drain what the decoder holds.
            if (r != AVERROR_EOF && !(format->pb && avio_feof(format->pb)))
                lastError = QStringLiteral("Reading \"%1\": %2").arg(fileName, avText(r));
            // With inputEnded set, the next pass sends the drain packet instead of reading again.
            inputEnded = true;
            continue;
        }
        // Packets of other streams are read and dropped; only video packets count toward the
        // clock.
        if (packet->stream_index == videoIndex) {
            clock.CountPacket(packet->size);
            r = avcodec_send_packet(videoCodec.get(), packet.get());
            // A corrupt packet is skipped, as players do; the next keyframe recovers.
            (void)r;
        }
        // The one packet is reused for every read, so it is unreferenced whether it was sent or
        // not.
        av_packet_unref(packet.get());
    }
}

// Order matters: flushDecoder restarts the clock as not at the start, then Restart is called again
// with whether SeekKeyframe reported the start, so that answer is the one kept.
int TFFDecoder::Impl::land(int64_t target, bool fromStart)
{
    const int r = SeekKeyframe(format.get(), videoIndex, target, startTime, fromStart);
    if (r < 0)
        return r;
    flushDecoder();
    clock.Restart(r == 1);
    return r;
}

int TFFDecoder::Impl::seekKeyframe(int64_t pos, FramePtr& first)
{
    // Some demuxers (MPEG-TS, raw streams) land after the target or on a frame
    // the decoder cannot start from; step back further until the first
    // decoded frame lies at or before the target.
    SeekBackoff landing(pos);
    // At most 8 landings. StepBack moves landing.Target further back, and FromStart records once
    // land reports the file start.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int r = land(landing.Target, landing.FromStart);
        if (r < 0)
            return r;
        // From the file start no earlier target exists, so an end of stream there is returned as
        // an error, and any decoded frame is accepted.
        landing.FromStart = r == 1;
        first = makeFrame();
        r = decodeFrame(first.get());
        // AVERROR_EOF means the landing was past the last keyframe; it is retried further back
        // unless the landing was already at the start.
        if (r < 0 && (r != AVERROR_EOF || landing.FromStart))
            return r;
        // Landed after the last keyframe (nothing left to decode), or after pos: look further back.
        if (r != AVERROR_EOF) {
            // A frame with no time cannot be compared and is accepted, as is any frame landed on
            // from the start.
            const int64_t t = timeOf(first.get());
            if (t == NoMediaTime || t <= pos || landing.FromStart)
                return refineKeyframe(pos, first, landing.Target, landing.FromStart);
        }
        landing.StepBack();
    }
    // After 8 landings it returns 0, with first holding what the last landing decoded.
    return 0;
}

int TFFDecoder::Impl::refineKeyframe(int64_t pos, FramePtr& first, int64_t landedAt, bool fromStart)
{
    // Demuxers that find a time by searching byte positions (MPEG-TS and PS,
    // raw streams) may land a group or more early. Scan the packets up to pos
    // for a later keyframe and, if there is one, go there by its byte offset.
    // Indexed demuxers land right, and their read position is their own.
    const int64_t firstTime = clock.Last();
    // Scans only demuxers flagged with discontinuous time stamps or a generic index that allow
    // byte seeks, and only when the first frame has a time and pos is not before it.
    if (!(format->iformat->flags & (AVFMT_TS_DISCONT | AVFMT_GENERIC_INDEX)) ||
        format->iformat->flags & AVFMT_NO_BYTE_SEEK || firstTime == NoMediaTime || pos < firstTime)
        return 0;
    // bestTime starts at the first frame's time, so only a keyframe strictly later than it, and at
    // or before pos, replaces the landing. Example: first frame at 10.0 s, pos 14.2 s, keyframes
    // at 12.0 s and 14.0 s give bestTime 14.0 s at that packet's offset.
    int64_t bestPos = -1;
    int64_t bestTime = firstTime;
    for (;;) {
        if (av_read_frame(format.get(), packet.get()) < 0)
            break;
        const bool video = packet->stream_index == videoIndex;
        // Packets of other streams keep NoMediaTime, so they neither qualify nor end the scan.
        const int64_t dts = video ? toMicro(packet->dts) : NoMediaTime;
        const int64_t pts = video ? toMicro(packet->pts) : NoMediaTime;
        if (video && (packet->flags & AV_PKT_FLAG_KEY) && pts != NoMediaTime && pts <= pos && pts > bestTime &&
            packet->pos >= 0) {
            bestTime = pts;
            bestPos = packet->pos;
        }
        av_packet_unref(packet.get());
        // The scan ends at the first video packet whose decode time is after pos, or at the end of
        // input.
        if (dts != NoMediaTime && dts > pos)
            break;
    }
    // The scan read past the frame already decoded: go to the later keyframe,
    // a little before its offset so the demuxer finds its packet start.
    if (bestPos >= 0 && av_seek_frame(format.get(), -1, std::max<int64_t>(0, bestPos - 1024), AVSEEK_FLAG_BYTE) >= 0) {
        // The byte landing needs a fresh decoder, as after any seek.
        flushDecoder();
        // Up to 8 frames are decoded looking for one placed exactly at bestTime. A frame that is
        // later, or has no time, means the byte landing missed the keyframe.
        for (int i = 0; i < 8; ++i) {
            FramePtr landed = makeFrame();
            if (decodeFrame(landed.get()) < 0)
                break;
            const int64_t t = timeOf(landed.get());
            // Only an exact match replaces first; the clock has already placed it, so clock.Last
            // reports its time.
            if (t == bestTime) {
                first = std::move(landed);
                return 0;
            }
            if (t == NoMediaTime || t > bestTime)
                break;
        }
    }
    // Back to the first landing, the same way.
    int r = land(landedAt, fromStart);
    if (r < 0)
        return r;
    first = makeFrame();
    r = decodeFrame(first.get());
    if (r < 0)
        return r;
    // The frame is placed again so clock.Last reports this frame's time, which Seek reads straight
    // after.
    timeOf(first.get());
    return 0;
}

// ---- public operations ----

TFFDecoder::TFFDecoder() : d(std::make_unique<Impl>())
{
    // Made once here and kept through CloseFile and every reopen; reset does not touch them.
    d->packet = makePacket();
    d->frame = makeFrame();
}

TFFDecoder::~TFFDecoder() = default;

bool TFFDecoder::OpenFile(const QString& fileName, const QString& formatName)
{
    // Closing first keeps no state of a previous file; lastError is then cleared by hand because
    // reset leaves it.
    CloseFile();
    d->lastError.clear();
    std::string openError;
    d->format = OpenInput(fileName, formatName, &openError);
    if (!d->format)
        return d->fail(QStringLiteral("Opening \"%1\": %2").arg(fileName, QString::fromStdString(openError)));
    AVFormatContext* raw = d->format.get();
    d->fileName = fileName;
    d->forcedFormat = formatName;
    // A missing container start counts as 0, so times are then the raw stream times.
    d->startTime = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
    d->duration = ReliableDuration(raw);

    // Only the first video stream that is not an attached cover picture is used; later video
    // streams are ignored.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            d->videoIndex = static_cast<int>(i);
            break;
        }
    }
    if (d->videoIndex >= 0) {
        AVStream* st = raw->streams[d->videoIndex];
        d->rotation = StreamRotation(st);
        d->upright = UprightOf(*st);
        std::string why;
        // A missing decoder does not fail OpenFile. The file stays open for FormatName, FileSize
        // and the stream info, while Seek and DecodeNext report videoCodecError.
        d->videoCodec = OpenDecoder(*st, &why);
        if (!d->videoCodec)
            d->videoCodecError = QStringLiteral("Opening the video of \"%1\": %2").arg(fileName, QString::fromStdString(why));
    }
    return true;
}

void TFFDecoder::CloseFile() { d->reset(); }

bool TFFDecoder::IsOpen() const { return d->format != nullptr; }

bool TFFDecoder::Seek(int flags, int64_t pos)
{
    if (!d->format)
        return d->fail(QStringLiteral("Seek: no file is open"));
    if (!d->videoCodec)
        return d->fail(d->videoIndex < 0 ? QStringLiteral("Seeking in \"%1\": the file has no video").arg(d->fileName)
                                         : d->videoCodecError);
    // A frame from before the seek is no longer reported, whether the seek succeeds or fails.
    d->hasFrame = false;
    // Byte seeks apply to all streams (-1) and pass on only the BACKWARD flag. The clock is told
    // it is at the start only for an offset of 0 or below.
    if (flags & AVSEEK_FLAG_BYTE) {
        const int r = av_seek_frame(d->format.get(), -1, pos, AVSEEK_FLAG_BYTE | (flags & AVSEEK_FLAG_BACKWARD));
        if (r < 0)
            return d->fail(QStringLiteral("Seeking to byte %1 in \"%2\"").arg(pos).arg(d->fileName), r);
        d->flushDecoder();
        d->clock.Restart(pos <= 0);
        return true;
    }
    // The any-packet seek is tried first as a backward seek in the video stream's ticks, then
    // through avformat_seek_file accepting any time; no frame is decoded ahead.
    if (flags & AVSEEK_FLAG_ANY) {
        const int64_t ts = d->toTicks(pos);
        int r = av_seek_frame(d->format.get(), d->videoIndex, ts, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
        if (r < 0)
            r = avformat_seek_file(d->format.get(), d->videoIndex, INT64_MIN, ts, INT64_MAX, AVSEEK_FLAG_ANY);
        if (r < 0)
            return d->fail(QStringLiteral("Seeking to %1 µs in \"%2\"").arg(pos).arg(d->fileName), r);
        d->flushDecoder();
        return true;
    }
    // On the keyframe path, held is the frame seekKeyframe landed on.
    FramePtr held;
    int r = d->seekKeyframe(pos, held);
    if (r < 0)
        return d->fail(QStringLiteral("Seeking to %1 µs in \"%2\"").arg(pos).arg(d->fileName), r);
    // seekKeyframe timed the landed frame last.
    int64_t heldTime = d->clock.Last();
    // BACKWARD gives the keyframe itself as the next frame, with no decoding beyond it.
    if (flags & AVSEEK_FLAG_BACKWARD) {
        d->pending.emplace_back(std::move(held), heldTime);
        return true;
    }
    // Exact: the frame shown at pos is the last one starting at or before it.
    for (;;) {
        FramePtr next = makeFrame();
        r = d->decodeFrame(next.get());
        if (r < 0)
            break;
        // Example: for frames at 0, 40 and 80 ms and pos 50 ms, the loop holds 40, decodes 80, and
        // queues 40 then 80. DecodeNext then returns 40 and 80 without decoding again. A frame
        // without a time replaces held.
        const int64_t t = d->timeOf(next.get());
        if (t != NoMediaTime && t > pos) {
            d->pending.emplace_back(std::move(held), heldTime);
            d->pending.emplace_back(std::move(next), t);
            return true;
        }
        held = std::move(next);
        heldTime = t;
    }
    // At the end of the stream, or on an error, the last frame held is the answer.
    d->pending.emplace_back(std::move(held), heldTime);
    return true;
}

bool TFFDecoder::DecodeNext()
{
    // Cleared before any check, so after a failure FrameTime, FramePosition and FrameIsKey report
    // nothing.
    d->hasFrame = false;
    if (!d->format)
        return d->fail(QStringLiteral("Decoding: no file is open"));
    if (!d->videoCodec)
        return d->fail(d->videoIndex < 0 ? QStringLiteral("Decoding \"%1\": the file has no video").arg(d->fileName)
                                         : d->videoCodecError);
    // Frames a seek decoded ahead come first with the times already placed for them, so the clock
    // is not consulted for them again.
    if (!d->pending.empty()) {
        d->frame = std::move(d->pending.front().first);
        d->frameTime = d->pending.front().second;
        d->pending.pop_front();
        d->hasFrame = true;
        return true;
    }
    // The previous frame's buffers are released before decoding into the same AVFrame.
    av_frame_unref(d->frame.get());
    const int r = d->decodeFrame(d->frame.get());
    if (r == AVERROR_EOF)
        return d->fail(QStringLiteral("Decoding \"%1\": end of the video").arg(d->fileName));
    if (r < 0)
        return d->fail(QStringLiteral("Decoding the video of \"%1\"").arg(d->fileName), r);
    d->frameTime = d->timeOf(d->frame.get());
    d->hasFrame = true;
    return true;
}

int64_t TFFDecoder::FrameTime() const { return d->hasFrame ? d->frameTime : NoMediaTime; }

int64_t TFFDecoder::FramePosition() const { return d->hasFrame ? d->frame->pkt_pos : -1; }

bool TFFDecoder::FrameIsKey() const { return d->hasFrame && d->frame->key_frame; }

bool TFFDecoder::CopyPicture(QImage& picture)
{
    if (!d->hasFrame)
        return d->fail(QStringLiteral("Copying the picture: no frame has been decoded"));
    const AVFrame* f = d->frame.get();
    if (f->width <= 0 || f->height <= 0 || f->format < 0)
        return d->fail(QStringLiteral("Copying the picture of \"%1\": the frame is empty").arg(d->fileName));
    // The picture is converted at its decoded size with bicubic scaling; upright.Apply then turns
    // or flips it into the displayed orientation.
    const QImage image = frameToImage(d->sws, f, f->width, f->height, SWS_BICUBIC);
    if (image.isNull())
        return d->fail(QStringLiteral("Copying the picture of \"%1\": no conversion from %2")
                           .arg(d->fileName, QString::fromUtf8(av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format)))));
    picture = d->upright.Apply(image);
    return true;
}

QString TFFDecoder::FormatName() const
{
    return d->format ? QString::fromUtf8(d->format->iformat->name) : QString();
}

int64_t TFFDecoder::FileSize() const
{
    if (!d->format)
        return -1;
    // A path naming a regular file gets its size from the file system; otherwise the I/O context
    // is asked, and -1 is returned without one.
    const QFileInfo info(d->fileName);
    if (info.isFile())
        return info.size();
    return d->format->pb ? avio_size(d->format->pb) : -1;
}

int TFFDecoder::VideoStreamIndex() const { return d->videoIndex; }

TVideoStreamInfo TFFDecoder::VideoStreamInfo(int streamIndex) const
{
    TVideoStreamInfo info;
    if (!d->format || streamIndex < 0 || streamIndex >= static_cast<int>(d->format->nb_streams))
        return info;
    const AVStream* st = d->format->streams[streamIndex];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return info;
    // Any video stream index can be asked about: the decoded stream reuses the rotation from
    // OpenFile, others compute theirs again.
    const int rotation = streamIndex == d->videoIndex ? d->rotation : StreamRotation(st);
    info.CodedWidth = st->codecpar->width;
    info.CodedHeight = st->codecpar->height;
    // A quarter turn swaps the sides: 1920x1080 coded at rotation 90 is reported as 1080 wide and
    // 1920 high.
    const bool sideways = rotation == 90 || rotation == 270;
    info.Width = sideways ? st->codecpar->height : st->codecpar->width;
    info.Height = sideways ? st->codecpar->width : st->codecpar->height;
    info.PixelFormat = st->codecpar->format;
    info.Rotation = rotation;
    const AVRational rate = StreamFrameRate(st);
    // A rate with a zero part leaves the 0/1 default.
    if (rate.num && rate.den) {
        info.FrameRateNum = rate.num;
        info.FrameRateDen = rate.den;
    }
    return info;
}

TFileStreamInfo TFFDecoder::FileStreamInfo() const
{
    TFileStreamInfo info;
    info.FileName = d->fileName;
    // Only a known, positive duration is reported; otherwise Duration keeps -1.
    if (d->format && d->duration != NoMediaTime && d->duration > 0)
        info.Duration = d->duration;
    return info;
}

QString TFFDecoder::LastErrorMessage() const { return d->lastError; }

} // namespace media
