/*
 * Implements the "ffjoin" input source. ReadHeader turns the identity text into a live joiner
 * through the registry, prepares it and declares at most one raw video and one PCM audio stream,
 * both in microseconds, then publishes a ReaderLink that locks the joiner. ReadPacket and Seek
 * work on the joiner's inputs only between enter() and leave(), which mark the link busy under
 * LinkMutex so a reset or close waits for them. readPacket decodes the current input, drops or
 * trims units outside its span, shifts their stamps by the durations before it and steps to the
 * next input when one finishes. Close unlocks the joiner unless a reset already detached the link.
 */
#include "join/FFJoin/FFJoinReader.h"

#include "join/FFJoin/FFJoin.h"
#include "media/TFFDecoder.h"
#include "media/TFFDecoderJoin.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <exception>
#include <map>

namespace join {

// A function-local static is built on first use, so the mutex exists before any joiner or source
// in another translation unit touches it.
std::mutex& LinkMutex()
{
    static std::mutex m;
    return m;
}

std::condition_variable& LinkIdle()
{
    static std::condition_variable cv;
    return cv;
}

namespace {

// Identities start at 1 and only ever grow, so 0 never names a joiner and an identity is never
// handed out twice, even after its joiner is gone.
struct JoinerRegistry {
    int64_t next = 1;
    std::map<int64_t, TCustomJoiner*> live;
};

JoinerRegistry& registry()
{
    static JoinerRegistry r;
    return r;
}

using media::NoMediaTime;

// No-value and zero or negative durations count alike: one such input leaves the total and every
// later offset unknown.
bool hasDuration(int64_t d) { return d != NoMediaTime && d > 0; }

// av_log reads an AVClass pointer from the start of its context; this one makes the source's
// messages carry the name "FFJoinFormat".
AVClass makeClass()
{
    AVClass c{};
    c.class_name = "FFJoinFormat";
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}

const AVClass kReaderClass = makeClass();

} // namespace

// The caller holds LinkMutex(), like the other two registry functions.
int64_t RegisterJoinerLocked(TCustomJoiner* joiner)
{
    JoinerRegistry& r = registry();
    const int64_t id = r.next++;
    r.live[id] = joiner;
    return id;
}

void UnregisterJoinerLocked(int64_t identity) { registry().live.erase(identity); }

TCustomJoiner* FindJoinerLocked(int64_t identity)
{
    JoinerRegistry& r = registry();
    auto it = r.live.find(identity);
    return it == r.live.end() ? nullptr : it->second;
}

struct FFJoinSource::LogContext {
    const AVClass* avClass = &kReaderClass;
};

FFJoinSource::FFJoinSource(QString identity)
    : identity_(std::move(identity)), logContext_(std::make_unique<LogContext>())
{
}

FFJoinSource::~FFJoinSource() { Close(); }

void FFJoinSource::log(int level, const QString& text)
{
    av_log(logContext_.get(), level, "%s\n", text.toUtf8().constData());
}

// Keeps the text in errorText_, logs it and hands the code back, so every failure is a single
// return statement.
int FFJoinSource::fail(int code, const char* text)
{
    errorText_ = text;
    log(AV_LOG_ERROR, QString::fromUtf8(text));
    return code;
}

// Clearing the error and the header first means a repeated call never keeps streams or text from
// an earlier attempt.
int FFJoinSource::ReadHeader()
{
    errorText_.clear();
    header_ = media::InputHeader{};
    bool ok = false;
    // The identity is the decimal text from Identity(); anything else fails here.
    const qlonglong id = identity_.toLongLong(&ok, 10);
    if (!ok) {
        const QString text = QStringLiteral("Could not parse FFJoiner: \"%1\", it should be address of FFJoiner").arg(identity_);
        return fail(AVERROR(EINVAL), text.toUtf8().constData());
    }
    TCustomJoiner* joiner = nullptr;
    {
        std::lock_guard lock(LinkMutex());
        joiner = id == 0 ? nullptr : FindJoinerLocked(id);
    }
    if (!joiner)
        return fail(AVERROR(EINVAL), "Invalid FFJoiner");
    // A locked joiner already has a reader; the message also goes into the joiner's LastError so
    // the GUI can show it.
    if (joiner->Locked()) {
        joiner->setLastError(QStringLiteral("FFJoiner is locked."));
        return fail(AVERROR(EINVAL), "FFJoiner is locked.");
    }
    if (joiner->inputs_.empty()) {
        joiner->setLastError(QStringLiteral("FFJoiner is empty."));
        return fail(AVERROR(EINVAL), "FFJoiner is empty.");
    }
    if (!joiner->Prepare())
        return fail(AVERROR(EINVAL), "FFJoiner is not ready.");

    bool anyVideo = false;
    bool anyAudio = false;
    AVRational rate{0, 0};
    // The frame rate comes from the first input that has video; the rates of later inputs are not
    // used, and 30/1 stands in when that rate is unknown or invalid.
    for (int i = 0; i < joiner->InputCount(); ++i) {
        const media::JoinDecoder* in = joiner->Input(i);
        if (in->VideoStreamCount() > 0) {
            if (!anyVideo) {
                const media::JoinVideoInfo v = in->VideoStreamInfo();
                rate = AVRational{v.FrameRateNum, v.FrameRateDen};
            }
            anyVideo = true;
        }
        if (in->AudioStreamCount() > 0)
            anyAudio = true;
    }
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{30, 1};

    // Both indexes start at -1, so a kind that gets no stream below stays marked absent for
    // readPacket.
    videoStream_ = audioStream_ = -1;
    const int W = joiner->desireVideoWidth_;
    const int H = joiner->desireVideoHeight_;
    if (anyVideo && !joiner->disableVideo_) {
        // With alignment 1 this is the byte count of one packed picture, e.g. 1280x720 yuv420p
        // gives 1382400; readPacket drops every picture of any other size.
        const int size = av_image_get_buffer_size(AVPixelFormat(joiner->pixelFormat_), W, H, 1);
        if (size < 0) {
            errorText_ = "cannot size a " + std::to_string(W) + "x" + std::to_string(H) + " picture";
            return size;
        }
        videoFrameSize_ = size;
        media::CodecParametersPtr par(avcodec_parameters_alloc());
        if (!par)
            return AVERROR(ENOMEM);
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->width = W;
        par->height = H;
        par->format = joiner->pixelFormat_;
        // Raw video bit rate is frames/s times bytes times 8: 25 frames/s of 1382400 bytes give
        // 276480000 bit/s.
        const int64_t bitRate = std::llrint(av_q2d(rate) * size * 8);
        par->bit_rate = bitRate;
        // A 1/AV_TIME_BASE time base makes the stream count in microseconds, the unit of the
        // shifted stamps.
        media::InputStream& s = header_.AddStream(*par, AVRational{1, AV_TIME_BASE});
        s.Id = 0;
        s.AvgFrameRate = rate;
        s.RealFrameRate = rate;
        s.StartTime = 0;
        videoStream_ = s.Index;
        header_.BitRate += bitRate;
        log(AV_LOG_INFO, QStringLiteral("ready for reading %1x%2 video frames").arg(W).arg(H));
    }
    if (anyAudio && !joiner->disableAudio_) {
        AVCodecID codec = AV_CODEC_ID_NONE;
        // Only u8, s16 and s32 have a PCM codec here; any other prepared sample format makes the
        // header fail.
        switch (joiner->sampleFormat_) {
        case AV_SAMPLE_FMT_U8: codec = AV_CODEC_ID_PCM_U8; break;
        case AV_SAMPLE_FMT_S16: codec = AV_CODEC_ID_PCM_S16LE; break;
        case AV_SAMPLE_FMT_S32: codec = AV_CODEC_ID_PCM_S32LE; break;
        default:
            return fail(AVERROR(EINVAL), "unsupported audio sample format, must be one of u8, s16 or s32");
        }
        media::CodecParametersPtr par(avcodec_parameters_alloc());
        if (!par)
            return AVERROR(ENOMEM);
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = codec;
        av_channel_layout_default(&par->ch_layout, joiner->desireAudioChannels_);
        par->sample_rate = joiner->desireAudioSampleRate_;
        par->format = joiner->sampleFormat_;
        const int bytes = av_get_bytes_per_sample(AVSampleFormat(joiner->sampleFormat_));
        // For s16 stereo at 48000 Hz: 2 bytes × 8 × 48000 × 2 = 1536000 bit/s, with a block_align
        // of 4 bytes.
        const int64_t bitRate = int64_t(bytes) * 8 * par->sample_rate * joiner->desireAudioChannels_;
        par->bit_rate = bitRate;
        par->bits_per_coded_sample = bytes * 8;
        par->block_align = bytes * joiner->desireAudioChannels_;
        media::InputStream& s = header_.AddStream(*par, AVRational{1, AV_TIME_BASE});
        s.Id = 1;
        s.StartTime = 0;
        audioStream_ = s.Index;
        header_.BitRate += bitRate;
        log(AV_LOG_INFO, QStringLiteral("ready for readding audio frames"));
    }
    // Reached when no input has a kind that is still enabled, e.g. audio-only files with audio
    // disabled.
    if (videoStream_ < 0 && audioStream_ < 0)
        return fail(AVERROR(EINVAL), "no video/audio");

    // The joined duration is known only when every input's is: 60 s and 90 s give 150000000 µs,
    // one unknown makes the total unknown.
    int64_t total = 0;
    for (int i = 0; i < joiner->InputCount(); ++i) {
        const media::JoinDecoder* in = joiner->Input(i);
        const int64_t d = in->FileStreamInfo().Duration;
        if (!hasDuration(d)) {
            total = NoMediaTime;
            break;
        }
        total += d;
    }
    header_.Duration = total;
    header_.StartTime = 0;
    header_.FormatName = "ffjoin";

    // Setting the first input, the lock and the reader pointer in one critical section means a
    // Reset sees either none of them or all of them.
    auto link = std::make_shared<ReaderLink>();
    link->joiner = joiner;
    {
        std::lock_guard lock(LinkMutex());
        joiner->currentInput_ = 0;
        joiner->locked_ = 1;
        joiner->reader_ = link;
    }
    link_ = std::move(link);
    return 0;
}

// Returns null when no header was read, a reset detached the link or Close already ran; otherwise
// the busy mark makes Reset and Close wait until leave().
TCustomJoiner* FFJoinSource::enter()
{
    std::lock_guard lock(LinkMutex());
    if (!link_ || link_->reset || !link_->joiner)
        return nullptr;
    link_->busy = true;
    return link_->joiner;
}

// enter() succeeded before every call here, so link_ is set; waiters recheck busy under the mutex
// after the signal.
void FFJoinSource::leave()
{
    {
        std::lock_guard lock(LinkMutex());
        link_->busy = false;
    }
    LinkIdle().notify_all();
}

// Exceptions are turned into EIO rather than passed on, so leave() always runs; a busy flag left
// set would make Reset wait forever.
int FFJoinSource::ReadPacket(AVPacket& packet)
{
    TCustomJoiner* joiner = enter();
    if (!joiner)
        return fail(AVERROR(EIO), "FFJoiner has been reset.");
    int ret;
    try {
        ret = readPacket(*joiner, packet);
    } catch (const std::exception& e) {
        log(AV_LOG_ERROR, QString::fromUtf8(e.what()));
        ret = AVERROR(EIO);
    }
    leave();
    return ret;
}

int FFJoinSource::Seek(int64_t timestampUs, int flags)
{
    TCustomJoiner* joiner = enter();
    if (!joiner)
        return fail(AVERROR(EIO), "FFJoiner has been reset.");
    int ret;
    try {
        ret = seek(*joiner, timestampUs, flags);
    } catch (const std::exception& e) {
        log(AV_LOG_ERROR, QString::fromUtf8(e.what()));
        ret = AVERROR(EIO);
    }
    leave();
    return ret;
}

// When a reset already set the flag, the joiner has detached itself and is left untouched; only
// this source's share of the link is dropped.
void FFJoinSource::Close()
{
    if (!link_)
        return;
    std::unique_lock lock(LinkMutex());
    // A close from another thread than the reads still lets the read finish.
    LinkIdle().wait(lock, [&] { return !link_->busy; });
    if (!link_->reset && link_->joiner) {
        link_->joiner->locked_ = 0;
        link_->joiner->reader_.reset();
    }
    link_->joiner = nullptr;
    link_.reset();
}

namespace {

// Offset of input k on the joined time line, or the no-value time.
int64_t startOf(const TCustomJoiner& joiner, int k)
{
    // Input k starts at the sum of the durations before it: with 10 s and 20 s, input 2 starts at
    // 30000000 µs. One unknown duration makes this and every later input's stamps no-value.
    int64_t start = 0;
    for (int i = 0; i < k; ++i) {
        const int64_t d = joiner.Input(i)->FileStreamInfo().Duration;
        if (!hasDuration(d))
            return NoMediaTime;
        start += d;
    }
    return start;
}

// A unit without its own time gets the start of its input.
int64_t shifted(int64_t start, int64_t own)
{
    if (start == NoMediaTime)
        return NoMediaTime;
    return own == NoMediaTime ? start : start + own;
}

} // namespace

// Returns the packet size on success, EAGAIN when one input finished and another follows (the
// caller asks again), EOF past the last input, and EIO when currentInput_ is -1 after a reset.
int FFJoinSource::readPacket(TCustomJoiner& joiner, AVPacket& packet)
{
    const int count = int(joiner.inputs_.size());
    const int current = joiner.currentInput_;
    if (current < 0)
        return AVERROR(EIO);
    if (current >= count)
        return AVERROR_EOF;
    media::JoinDecoder& decoder = joiner.input(current);
    // Every continue below discards the unit and decodes the next one from the same input.
    for (;;) {
        media::JoinDecodedUnit unit;
        switch (decoder.Decode(unit)) {
        case media::JoinDecodeResult::VideoFrame: {
            // Frames of a disabled kind have no stream and never leave the joiner.
            if (videoStream_ < 0)
                continue;
            // Each input owns its span of the joined time line; a picture past
            // the span would collide with the next input's first ones.
            const int64_t span = decoder.FileStreamInfo().Duration;
            // The last input keeps pictures past its nominal duration, since no input follows to
            // collide with them.
            if (hasDuration(span) && unit.Time != NoMediaTime && unit.Time >= span && current + 1 < count)
                continue;
            if (unit.Size != videoFrameSize_) {
                // Only a picture of the output size can go into the raw stream.
                if (!warnedSize_)
                    log(AV_LOG_WARNING, QStringLiteral("dropping pictures of %1 that are not %2 bytes")
                                            .arg(decoder.FileStreamInfo().FileName).arg(videoFrameSize_));
                // The flag makes the warning appear once per source, not once per dropped picture.
                warnedSize_ = true;
                continue;
            }
            av_packet_unref(&packet);
            if (av_new_packet(&packet, videoFrameSize_) < 0)
                return AVERROR(ENOMEM);
            if (decoder.CopyPicture(packet.data, videoFrameSize_) < 0) {
                av_packet_unref(&packet);
                return AVERROR(EIO);
            }
            // Raw pictures have no reordering, so decode and presentation stamps are the same.
            packet.pts = packet.dts = shifted(startOf(joiner, current), unit.Time);
            // One frame lasts den/num seconds: 30000/1001 gives 1000000 × 1001 / 30000 = 33366 µs;
            // without a rate 40000 µs is used.
            packet.duration = unit.FrameRateNum != 0 && unit.FrameRateDen != 0
                ? int64_t(AV_TIME_BASE) * unit.FrameRateDen / unit.FrameRateNum
                : 40000;
            packet.stream_index = videoStream_;
            // Every raw picture and PCM chunk stands alone, so each packet is marked key.
            packet.flags |= AV_PKT_FLAG_KEY;
            return packet.size;
        }
        case media::JoinDecodeResult::AudioChunk: {
            if (audioStream_ < 0 || unit.Size <= 0)
                continue;
            const uint8_t* data = unit.Samples;
            int size = unit.Size;
            int64_t time = unit.Time;
            int64_t duration = unit.Duration;
            // Samples outside the input's span would overlap its neighbours and
            // run the joined audio backwards: trim them.
            const int64_t span = decoder.FileStreamInfo().Duration;
            // A chunk without a time is passed on whole and untrimmed.
            if (time != NoMediaTime) {
                const int rate = joiner.desireAudioSampleRate_;
                const int frame = av_get_bytes_per_sample(AVSampleFormat(joiner.sampleFormat_))
                                * joiner.desireAudioChannels_;
                // frame is the bytes of one sample across all channels, 4 for s16 stereo; samples
                // counts those frames in the chunk.
                int samples = frame > 0 ? size / frame : 0;
                if (time < 0 && rate > 0) {
                    // The cut rounds up and never exceeds the chunk: at 48000 Hz a start of -10000
                    // µs cuts 480 samples, -10001 µs cuts 481; a chunk wholly before zero becomes
                    // empty and is dropped below.
                    const int cut = int(std::min<int64_t>(samples, (-time * rate + AV_TIME_BASE - 1) / AV_TIME_BASE));
                    data += int64_t(cut) * frame;
                    samples -= cut;
                    time = 0;
                }
                // Room left in the span is turned into whole samples, rounding down: a span of 10
                // s and a time of 9.99 s leave 480 samples at 48000 Hz. The last input is not
                // trimmed here.
                if (hasDuration(span) && rate > 0 && current + 1 < count) {
                    const int64_t room = span - time;
                    const int64_t fit = room > 0 ? room * rate / AV_TIME_BASE : 0;
                    samples = int(std::min<int64_t>(samples, fit));
                }
                if (samples <= 0)
                    continue;
                // A trimmed chunk gets the duration of what remains: 480 samples at 48000 Hz last
                // 10000 µs.
                if (samples * frame != size) {
                    size = samples * frame;
                    duration = int64_t(samples) * AV_TIME_BASE / rate;
                }
            }
            av_packet_unref(&packet);
            if (av_new_packet(&packet, size) < 0)
                return AVERROR(ENOMEM);
            memcpy(packet.data, data, size_t(size));
            packet.pts = packet.dts = shifted(startOf(joiner, current), time);
            packet.duration = duration;
            packet.stream_index = audioStream_;
            packet.flags |= AV_PKT_FLAG_KEY;
            return packet.size;
        }
        // The decoder's last message becomes the joiner's LastError before the reader moves on to
        // the next input.
        case media::JoinDecodeResult::Finished:
            joiner.setLastError(decoder.LastMessage());
            joiner.currentInput_ = current + 1;
            return current + 1 < count ? AVERROR(EAGAIN) : AVERROR_EOF;
        }
        // Reached only when Decode returns a value none of the cases handles.
        return AVERROR_BUG;
    }
}

// t is a time on the joined line in microseconds; only time-based seeks are accepted.
int FFJoinSource::seek(TCustomJoiner& joiner, int64_t t, int flags)
{
    if (flags & AVSEEK_FLAG_BYTE)
        return fail(AVERROR(EINVAL), "FFJoiner doesn't support seeking in bytes");
    if (flags & AVSEEK_FLAG_FRAME)
        return fail(AVERROR(EINVAL), "FFJoiner doesn't support seeking in frames");
    // A backward seek takes precedence over ANY when both flags are given.
    const int decoderFlags = (flags & AVSEEK_FLAG_BACKWARD) ? AVSEEK_FLAG_BACKWARD
                           : (flags & AVSEEK_FLAG_ANY)      ? AVSEEK_FLAG_ANY
                                                            : 0;
    const int count = int(joiner.inputs_.size());
    if (count == 0)
        return AVERROR(EIO);
    // Only inputs up to the one being read can have been decoded from, so only those need
    // reopening; currentInput_ equal to the count is clamped to the last index.
    const int last = std::min(int(joiner.currentInput_), count - 1);
    auto reopen = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (!joiner.input(i).Reopen())
                log(AV_LOG_ERROR, joiner.input(i).LastMessage());
    };
    // A seek to the start or before rewinds every input that was touched and restarts at input 0.
    if (t <= 0) {
        reopen(0, last);
        joiner.currentInput_ = 0;
        return 0;
    }
    int64_t start = 0;
    for (int k = 0; k < count; ++k) {
        media::JoinDecoder& dec = joiner.input(k);
        const int64_t d = dec.FileStreamInfo().Duration;
        // Finding the target needs the durations of every input before it; an unknown one makes
        // the seek fail.
        if (!hasDuration(d)) {
            joiner.logMessage(AV_LOG_ERROR, QStringLiteral("unable to seek in %1").arg(dec.FileStreamInfo().FileName));
            return AVERROR(EIO);
        }
        // With durations 10 s and 20 s, t = 25 s lands in input 1 at local time 15 s.
        if (t < start + d) {
            const int64_t local = t - start;
            // Landing exactly on an input's start reopens it instead of seeking inside it.
            if (local == 0) {
                reopen(k, last);
            } else {
                if (!dec.Seek(local, decoderFlags))
                    return fail(AVERROR(EIO), dec.LastMessage().toUtf8().constData());
                // Later inputs that were already read are reopened so they play from their start
                // when reached.
                reopen(k + 1, last);
            }
            joiner.currentInput_ = k;
            return 0;
        }
        start += d;
    }
    // Past the end: the last input, at its own time.
    joiner.currentInput_ = count - 1;
    media::JoinDecoder& lastInput = joiner.input(count - 1);
    const int64_t own = t - (start - lastInput.FileStreamInfo().Duration);
    if (!lastInput.Seek(own, decoderFlags))
        return fail(AVERROR(EIO), lastInput.LastMessage().toUtf8().constData());
    return 0;
}

// Each open of "-f ffjoin" gets a new FFJoinSource whose identity is the file name the encoder was
// given.
void RegisterJoinFormat()
{
    media::RegisterInputFormat("ffjoin", [](const QString& identity) -> media::InputSourcePtr {
        return std::make_unique<FFJoinSource>(identity);
    });
}

} // namespace join
