#include "media/PlayerEngine.h"

#include "media/FFmpegPtr.h"
#include "media/FrameImage.h"
#include "media/StreamTraits.h"
#include "media/TFFDecoder.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <QFile>
#include <QTransform>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace media {

namespace {

using namespace std::chrono_literals;
constexpr AVRational kMicro{1, AV_TIME_BASE};
constexpr int64_t kNoTime = AV_NOPTS_VALUE;

// Read-ahead limits: the read thread waits when both queues hold enough.
constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;
constexpr size_t kEnoughPackets = 48;
constexpr size_t kMaxFrames = 3;
// Audio ring: about a third of a second.
constexpr int64_t kRingMicros = 350000;

struct PacketItem {
    PacketPtr packet;  // null for the end-of-stream marker
    int serial = 0;
};

// A bounded queue between the read thread and one decoding thread.
class PacketQueue {
public:
    void push(PacketItem item)
    {
        {
            std::lock_guard lock(mutex_);
            bytes_ += item.packet ? item.packet->size : 0;
            items_.push_back(std::move(item));
        }
        cv_.notify_all();
    }
    // Blocks until an item arrives or the queue is aborted (false).
    bool pop(PacketItem& out)
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return aborted_ || !items_.empty(); });
        if (aborted_)
            return false;
        out = std::move(items_.front());
        items_.pop_front();
        bytes_ -= out.packet ? out.packet->size : 0;
        lock.unlock();
        cv_.notify_all();
        return true;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        items_.clear();
        bytes_ = 0;
    }
    void abort()
    {
        {
            std::lock_guard lock(mutex_);
            aborted_ = true;
        }
        cv_.notify_all();
    }
    size_t count() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    size_t bytes() const
    {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<PacketItem> items_;
    size_t bytes_ = 0;
    bool aborted_ = false;
};

struct AudioChunk {
    QByteArray data;
    int64_t pts = kNoTime;
    qsizetype offset = 0;
    int serial = 0;
    bool eof = false;
};

QString avText(int code) { return QString::fromStdString(errorText(code)); }

// Names the calling thread, so profilers and debuggers tell the player's threads apart.
void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

} // namespace

struct PlayerEngine::Impl {
    PlayerEngine* owner = nullptr;
    QString fileName;
    TFFDecoder* probe = nullptr;
    Callbacks callbacks;
    std::atomic<bool> aborted{false};

    // Read thread only (after open; the decoding threads read the stream fields
    // they need, which do not change once opened).
    InputFormatPtr format;
    int videoIndex = -1;
    int audioIndex = -1;
    int rotation = 0;
    int64_t startTime = 0;
    AVRational videoTimeBase{1, 1};
    AVRational audioTimeBase{1, 1};
    CodecContextPtr videoCodec;  // then owned by the video thread
    CodecContextPtr audioCodec;  // then owned by the audio thread

    PacketQueue videoQueue;
    PacketQueue audioQueue;

    // Request slot, read thread wake-ups, and the targets of each serial.
    struct Request {
        enum Kind { None, Seek, NextKey } kind = None;
        int flags = 0;
        int64_t pos = 0;
        int serial = 0;
    };
    std::mutex requestMutex;
    std::condition_variable requestCv;
    Request request;
    // Frames (audio samples) before this time are decoded but not shown (played).
    int targetSerial = 0;
    int64_t videoTarget = kNoTime;
    int64_t audioTarget = kNoTime;
    // The serial's first packet is the file's first (frames without time stamps count from 0).
    bool targetAtStart = true;
    // Video packets read so far, to place frames without time stamps by their byte offset.
    std::atomic<int64_t> videoBytesRead{0};
    std::atomic<int64_t> videoPacketsRead{0};
    int64_t frameMicros = 0;
    // Audio format decided by the player: 0 = not yet, -1 = no audio wanted.
    std::atomic<int> outRate{0};
    std::atomic<int> outChannels{0};

    // Frame queue.
    mutable std::mutex frameMutex;
    std::condition_variable frameCv;
    std::deque<VideoFrame> frames;
    std::atomic<int> panelWidth{0};
    std::atomic<int> panelHeight{0};

    // Audio ring.
    mutable std::mutex ringMutex;
    std::condition_variable ringCv;
    std::deque<AudioChunk> chunks;
    qsizetype ringBytes = 0;
    qsizetype ringLimit = 0;
    int64_t bytesPerSecond = 0;
    int ringSerial = -1;       // serial of the audio last handed out
    int64_t playedPts = kNoTime;
    bool audioEnded = false;   // the end marker of the current serial was reached
    std::atomic<int> volume{128};
    std::atomic<bool> silent{false};

    std::thread readThread;
    std::thread videoThread;
    std::thread audioThread;

    static int interrupt(void* opaque) { return static_cast<Impl*>(opaque)->aborted.load() ? 1 : 0; }

    int currentSerial() const { return owner->serial_.load(); }
    int64_t videoMicro(int64_t ticks) const
    {
        return ticks == kNoTime ? kNoTime : av_rescale_q(ticks, videoTimeBase, kMicro) - startTime;
    }
    int64_t audioMicros(int64_t ticks) const { return av_rescale_q(ticks, audioTimeBase, kMicro); }
    int64_t streamMicro(int index, int64_t ticks) const
    {
        if (ticks == kNoTime)
            return kNoTime;
        return av_rescale_q(ticks, format->streams[index]->time_base, kMicro) - startTime;
    }

    // ---- read thread ----
    bool open(EngineOpenInfo& info, QString& error);
    void readLoop();
    // True when the request read to the end of the file.
    bool handleRequest(const Request& r);
    bool seekTo(int64_t target, bool& fromStart);
    bool collectAndPush(const Request& r);
    bool queuesFull() const;

    // ---- video thread ----
    void videoLoop();
    void outputFrame(AVFrame* f, int64_t pts, int serial, SwsPtr& sws);
    void pushFrame(VideoFrame frame);

    // ---- audio thread ----
    void audioLoop();
    void pushAudio(AudioChunk chunk);
};

// ================= open and read =================

bool PlayerEngine::Impl::open(EngineOpenInfo& info, QString& error)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        error = QStringLiteral("Opening \"%1\": out of memory").arg(fileName);
        return false;
    }
    raw->interrupt_callback = {&Impl::interrupt, this};
    int r = avformat_open_input(&raw, QFile::encodeName(fileName).constData(), nullptr, nullptr);
    if (r < 0) {
        error = QStringLiteral("Opening \"%1\": %2").arg(fileName, avText(r));
        return false;
    }
    format.reset(raw);
    r = avformat_find_stream_info(raw, nullptr);
    if (r < 0) {
        error = QStringLiteral("Reading stream information of \"%1\": %2").arg(fileName, avText(r));
        return false;
    }
    startTime = raw->start_time != kNoTime ? raw->start_time : 0;
    info.duration = raw->duration != kNoTime && raw->duration > 0 ? raw->duration : -1;

    auto openCodec = [&](int index, CodecContextPtr& out) -> bool {
        const AVStream* st = raw->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            return false;
        CodecContextPtr ctx(avcodec_alloc_context3(codec));
        if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0)
            return false;
        ctx->thread_count = 0;
        ctx->pkt_timebase = st->time_base;
        if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
            return false;
        out = std::move(ctx);
        return true;
    };
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            if (openCodec(static_cast<int>(i), videoCodec))
                videoIndex = static_cast<int>(i);
            break;
        }
    }
    const int bestAudio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (bestAudio >= 0 && openCodec(bestAudio, audioCodec))
        audioIndex = bestAudio;
    if (videoIndex < 0 && audioIndex < 0) {
        error = QStringLiteral("Opening \"%1\": no video or audio stream that can be decoded").arg(fileName);
        return false;
    }
    if (videoIndex >= 0) {
        const AVStream* st = raw->streams[videoIndex];
        videoTimeBase = st->time_base;
        rotation = StreamRotation(st);
        const AVRational rate = StreamFrameRate(st);
        frameMicros = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), kMicro) : 40000;
        const bool sideways = rotation == 90 || rotation == 270;
        info.hasVideo = true;
        info.width = sideways ? st->codecpar->height : st->codecpar->width;
        info.height = sideways ? st->codecpar->width : st->codecpar->height;
    }
    if (audioIndex >= 0) {
        audioTimeBase = raw->streams[audioIndex]->time_base;
        info.hasAudio = true;
        info.sampleRate = audioCodec->sample_rate;
        info.channels = audioCodec->ch_layout.nb_channels;
    }
    // The probe decoder answers the editors' questions about the file.
    if (probe && !probe->OpenFile(fileName)) {
        error = probe->LastErrorMessage();
        return false;
    }
    return true;
}

bool PlayerEngine::Impl::queuesFull() const
{
    const size_t bytes = videoQueue.bytes() + audioQueue.bytes();
    if (bytes > kMaxQueuedBytes)
        return true;
    const bool videoEnough = videoIndex < 0 || videoQueue.count() >= kEnoughPackets;
    const bool audioEnough = audioIndex < 0 || outRate.load() < 0 || audioQueue.count() >= kEnoughPackets;
    return videoEnough && audioEnough;
}

void PlayerEngine::Impl::readLoop()
{
    EngineOpenInfo info;
    QString error;
    if (!open(info, error)) {
        if (!aborted)
            callbacks.failed(error);
        return;
    }
    if (aborted)
        return;
    videoThread = videoIndex >= 0 ? std::thread([this] {
        nameThread("snipwell-video");
        videoLoop();
    })
                                  : std::thread();
    audioThread = audioIndex >= 0 ? std::thread([this] {
        nameThread("snipwell-audio");
        audioLoop();
    })
                                  : std::thread();
    callbacks.opened(info);

    PacketPtr packet = makePacket();
    int readSerial = currentSerial();
    bool ended = false;
    while (!aborted) {
        Request r;
        {
            std::unique_lock lock(requestMutex);
            if (request.kind == Request::None && (ended || queuesFull()))
                requestCv.wait_for(lock, ended ? 50ms : 10ms);
            r = request;
            request = Request();
        }
        if (aborted)
            break;
        if (r.kind != Request::None) {
            ended = handleRequest(r);
            readSerial = r.serial;
            continue;
        }
        if (ended || queuesFull())
            continue;
        const int rr = av_read_frame(format.get(), packet.get());
        if (rr == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (rr < 0) {
            // End of file or a read error: the decoders drain and mark the end.
            if (videoIndex >= 0)
                videoQueue.push({nullptr, readSerial});
            if (audioIndex >= 0)
                audioQueue.push({nullptr, readSerial});
            ended = true;
            continue;
        }
        const bool audioWanted = outRate.load() >= 0;
        if (packet->stream_index == videoIndex) {
            videoBytesRead += packet->size;
            ++videoPacketsRead;
            PacketPtr p = makePacket();
            av_packet_move_ref(p.get(), packet.get());
            videoQueue.push({std::move(p), readSerial});
        } else if (packet->stream_index == audioIndex && audioWanted) {
            PacketPtr p = makePacket();
            av_packet_move_ref(p.get(), packet.get());
            audioQueue.push({std::move(p), readSerial});
        } else {
            av_packet_unref(packet.get());
        }
    }
}

bool PlayerEngine::Impl::seekTo(int64_t target, bool& fromStart)
{
    if (!fromStart) {
        int r = -1;
        if (videoIndex >= 0) {
            const int64_t ts = av_rescale_q(target + startTime, kMicro, videoTimeBase);
            r = av_seek_frame(format.get(), videoIndex, ts, AVSEEK_FLAG_BACKWARD);
            if (r < 0)
                r = avformat_seek_file(format.get(), videoIndex, INT64_MIN, ts, ts, 0);
        } else {
            const int64_t ts = target + startTime;
            r = avformat_seek_file(format.get(), -1, INT64_MIN, ts, ts, 0);
        }
        if (r >= 0)
            return true;
        fromStart = true;
    }
    int r = format->iformat->flags & AVFMT_NO_BYTE_SEEK ? -1 : av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BYTE);
    if (r < 0)
        r = avformat_seek_file(format.get(), -1, INT64_MIN, startTime, INT64_MAX, 0);
    return r >= 0;
}

bool PlayerEngine::Impl::handleRequest(const Request& r)
{
    videoQueue.clear();
    audioQueue.clear();
    if (r.kind == Request::Seek && (r.flags & AVSEEK_FLAG_BYTE)) {
        {
            std::lock_guard lock(requestMutex);
            targetSerial = r.serial;
            videoTarget = audioTarget = kNoTime;
            targetAtStart = r.pos <= 0;
        }
        av_seek_frame(format.get(), -1, r.pos, AVSEEK_FLAG_BYTE);
        return false;
    }
    return collectAndPush(r);
}

// Seeks to the keyframe the request needs and pushes the packets from there.
// Packets from the demuxer's landing point up to the target are read into
// memory first: the last keyframe at or before the target is then found by
// its flag, whether or not the demuxer keeps an index (MPEG-TS does not, and
// may land a group or more early, or after the target).
bool PlayerEngine::Impl::collectAndPush(const Request& r)
{
    const bool nextKey = r.kind == Request::NextKey;
    const bool exact = r.kind == Request::Seek && !(r.flags & AVSEEK_FLAG_BACKWARD);
    const int64_t pos = r.pos;
    std::vector<PacketPtr> got;
    size_t keyAt = SIZE_MAX;
    int64_t keyPts = kNoTime;
    bool fromStart = false;
    int64_t target = pos;
    int64_t step = AV_TIME_BASE;
    bool reachedEnd = false;
    size_t firstKey = SIZE_MAX;
    for (int attempt = 0; attempt < 8 && !aborted; ++attempt) {
        got.clear();
        keyAt = SIZE_MAX;
        firstKey = SIZE_MAX;
        reachedEnd = false;
        if (!seekTo(target, fromStart))
            break;
        size_t bytes = 0;
        size_t videoCount = 0;
        bool sawTime = false;
        for (;;) {
            PacketPtr p = makePacket();
            if (av_read_frame(format.get(), p.get()) < 0) {
                reachedEnd = true;
                break;
            }
            const bool video = p->stream_index == videoIndex;
            if (p->stream_index != videoIndex && p->stream_index != audioIndex)
                continue;
            const int64_t dts = video ? videoMicro(p->dts) : kNoTime;
            // Some demuxers (AVI) give key packets a decoding time only.
            const int64_t pts = video ? (p->pts != kNoTime ? videoMicro(p->pts) : dts) : kNoTime;
            const bool key = video && (p->flags & AV_PKT_FLAG_KEY);
            bytes += p->size;
            if (video) {
                videoBytesRead += p->size;
                ++videoPacketsRead;
            }
            got.push_back(std::move(p));
            if (videoIndex < 0) {
                // Audio only: start at the packet that reaches the target.
                const AVPacket* a = got.back().get();
                const int64_t t = streamMicro(audioIndex, a->pts);
                if (t == kNoTime || t + audioMicros(a->duration) >= pos) {
                    keyAt = got.size() - 1;
                    break;
                }
                continue;
            }
            const int64_t order = dts != kNoTime ? dts : pts;
            if (nextKey) {
                if (key && pts != kNoTime && pts > pos) {
                    keyAt = got.size() - 1;
                    keyPts = pts;
                    break;
                }
            } else {
                if (key && firstKey == SIZE_MAX)
                    firstKey = got.size() - 1;
                if (key && ((pts != kNoTime && pts <= pos) || (keyAt == SIZE_MAX && (fromStart || pts == kNoTime)))) {
                    keyAt = got.size() - 1;
                    keyPts = pts;
                }
                // Past the target: done, or landed too late to find its keyframe.
                // A stream without any time stamps gives no order: start at its first keyframe.
                ++videoCount;
                sawTime = sawTime || order != kNoTime;
                if (order == kNoTime ? !sawTime && keyAt != SIZE_MAX && videoCount > 32
                                     : order > pos && (keyAt != SIZE_MAX || !fromStart))
                    break;
            }
            // Never hold more than a generous group of pictures in memory.
            if (bytes > 64 * 1024 * 1024 || got.size() > 20000)
                break;
        }
        if (keyAt != SIZE_MAX || fromStart || nextKey)
            break;
        // Landed after the target: look further back.
        target -= step;
        step *= 2;
        fromStart = target < 0;
    }
    if (keyAt == SIZE_MAX && !nextKey) {
        // No packet marked as a keyframe: start at the first video packet and
        // let the decoder find where it can begin.
        for (size_t i = 0; i < got.size() && keyAt == SIZE_MAX; ++i)
            if (got[i]->stream_index == videoIndex || videoIndex < 0)
                keyAt = i;
    }
    {
        std::lock_guard lock(requestMutex);
        targetSerial = r.serial;
        videoTarget = exact ? pos : kNoTime;
        audioTarget = exact ? pos : keyPts;
        targetAtStart = fromStart && keyAt == firstKey;
    }
    const bool audioWanted = outRate.load() >= 0;
    if (keyAt != SIZE_MAX) {
        const int64_t audioFrom = exact ? pos : keyPts;
        for (size_t i = 0; i < got.size(); ++i) {
            AVPacket* p = got[i].get();
            if (p->stream_index == videoIndex) {
                if (i >= keyAt)
                    videoQueue.push({std::move(got[i]), r.serial});
            } else if (audioWanted) {
                const int64_t t = streamMicro(audioIndex, p->pts);
                const int64_t end = t == kNoTime ? kNoTime : t + audioMicros(p->duration);
                if (audioFrom == kNoTime || end == kNoTime || end > audioFrom || i >= keyAt)
                    audioQueue.push({std::move(got[i]), r.serial});
            }
        }
    }
    if (reachedEnd) {
        if (videoIndex >= 0)
            videoQueue.push({nullptr, r.serial});
        if (audioIndex >= 0)
            audioQueue.push({nullptr, r.serial});
    }
    return reachedEnd;
}

// ================= video =================

void PlayerEngine::Impl::videoLoop()
{
    AVCodecContext* codec = videoCodec.get();
    FramePtr frame = makeFrame();
    FramePtr held = makeFrame();
    bool holding = false;
    int64_t heldPts = kNoTime;
    SwsPtr sws;
    int serial = -1;
    int64_t target = kNoTime;
    bool drained = false;
    int64_t lastPts = kNoTime;
    bool atStart = true;

    auto handle = [&](AVFrame* f) {
        if (serial != currentSerial())
            return;
        int64_t pts = videoMicro(f->best_effort_timestamp);
        if (pts == kNoTime) {
            // No time stamps (raw streams): count frames from the last known time,
            // from 0 at the start, or place the frame by its byte offset.
            const int64_t dur = f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, videoTimeBase, kMicro) : frameMicros;
            const int64_t packets = videoPacketsRead.load(), bytes = videoBytesRead.load();
            if (lastPts != kNoTime)
                pts = lastPts + dur;
            else if (atStart)
                pts = 0;
            else if (f->pkt_pos >= 0 && packets > 0 && bytes > 0)
                pts = av_rescale(f->pkt_pos, packets, bytes) * dur;
        }
        if (pts != kNoTime)
            lastPts = pts;
        if (target != kNoTime) {
            if (pts == kNoTime || pts <= target) {
                // A candidate for the frame shown at the target; a stated duration
                // that reaches past it settles it without decoding the next one.
                const int64_t dur = f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, videoTimeBase, kMicro) : 0;
                if (pts != kNoTime && dur > 0 && pts + dur > target) {
                    target = kNoTime;
                    holding = false;
                    outputFrame(f, pts, serial, sws);
                    return;
                }
                av_frame_unref(held.get());
                av_frame_move_ref(held.get(), f);
                heldPts = pts;
                holding = true;
                return;
            }
            target = kNoTime;
            if (holding)
                outputFrame(held.get(), heldPts, serial, sws);
            holding = false;
        }
        outputFrame(f, pts, serial, sws);
    };

    PacketItem item;
    while (videoQueue.pop(item)) {
        if (item.serial != serial) {
            avcodec_flush_buffers(codec);
            serial = item.serial;
            holding = false;
            drained = false;
            lastPts = kNoTime;
            std::lock_guard lock(requestMutex);
            target = targetSerial == serial ? videoTarget : kNoTime;
            atStart = targetSerial == serial ? targetAtStart : false;
        }
        if (drained)
            continue;
        if (!item.packet) {
            avcodec_send_packet(codec, nullptr);
            for (;;) {
                const int r = avcodec_receive_frame(codec, frame.get());
                if (r < 0)
                    break;
                handle(frame.get());
                av_frame_unref(frame.get());
            }
            if (holding && serial == currentSerial())
                outputFrame(held.get(), heldPts, serial, sws);
            holding = false;
            target = kNoTime;
            drained = true;
            VideoFrame end;
            end.serial = serial;
            end.eof = true;
            pushFrame(std::move(end));
            continue;
        }
        // A corrupt packet is skipped; the decoder recovers at the next keyframe.
        avcodec_send_packet(codec, item.packet.get());
        for (;;) {
            const int r = avcodec_receive_frame(codec, frame.get());
            if (r < 0)
                break;
            handle(frame.get());
            av_frame_unref(frame.get());
        }
        if (aborted)
            break;
    }
}

void PlayerEngine::Impl::outputFrame(AVFrame* f, int64_t pts, int serial, SwsPtr& sws)
{
    if (f->width <= 0 || f->height <= 0 || f->format < 0)
        return;
    const bool sideways = rotation == 90 || rotation == 270;
    const int dw = sideways ? f->height : f->width;
    const int dh = sideways ? f->width : f->height;
    // Scale to the panel (never up: painting enlarges small pictures).
    int tw = dw, th = dh;
    const int pw = panelWidth.load(), ph = panelHeight.load();
    if (pw > 0 && ph > 0 && (dw > pw || dh > ph)) {
        // The same rounding as QSize::scaled, so the picture fills the rectangle the panel draws it in.
        const int64_t rw = int64_t(ph) * dw / dh;
        if (rw <= pw) {
            tw = std::max<int>(1, int(rw));
            th = ph;
        } else {
            tw = pw;
            th = std::max<int>(1, int(int64_t(pw) * dh / dw));
        }
    }
    const int cw = sideways ? th : tw;
    const int ch = sideways ? tw : th;
    QImage image = frameToImage(sws, f, cw, ch, SWS_FAST_BILINEAR);
    if (image.isNull())
        return;
    VideoFrame out;
    out.image = rotation ? image.transformed(QTransform().rotate(rotation)) : std::move(image);
    out.pts = pts;
    out.bytes = f->pkt_pos;
    out.serial = serial;
    pushFrame(std::move(out));
}

void PlayerEngine::Impl::pushFrame(VideoFrame frame)
{
    std::unique_lock lock(frameMutex);
    frameCv.wait(lock, [&] {
        if (aborted || frame.serial != currentSerial())
            return true;
        while (!frames.empty() && frames.front().serial != currentSerial())
            frames.pop_front();
        return frames.size() < kMaxFrames;
    });
    if (aborted || frame.serial != currentSerial())
        return;
    frames.push_back(std::move(frame));
}

// ================= audio =================

void PlayerEngine::Impl::audioLoop()
{
    // Wait until the player has chosen the output format (or chosen none).
    while (!aborted && outRate.load() == 0)
        std::this_thread::sleep_for(2ms);
    const int channels = outChannels.load();
    const int rate = outRate.load();
    if (aborted || rate < 0)
        return;
    AVCodecContext* codec = audioCodec.get();
    FramePtr frame = makeFrame();
    SwrPtr swr;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    int serial = -1;
    int64_t target = kNoTime;
    bool drained = false;
    int swrRate = 0, swrFormat = -1;
    AVChannelLayout swrLayout{};
    const int bytesPerFrame = 2 * channels;

    auto handle = [&](AVFrame* f) {
        if (serial != currentSerial())
            return;
        AVChannelLayout inLayout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1);
        else
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        if (!swr || swrRate != f->sample_rate || swrFormat != f->format ||
            av_channel_layout_compare(&swrLayout, &inLayout) != 0) {
            SwrContext* s = nullptr;
            if (swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(s) < 0) {
                swr_free(&s);
                av_channel_layout_uninit(&inLayout);
                return;
            }
            swr.reset(s);
            swrRate = f->sample_rate;
            swrFormat = f->format;
            av_channel_layout_uninit(&swrLayout);
            av_channel_layout_copy(&swrLayout, &inLayout);
        }
        av_channel_layout_uninit(&inLayout);
        const int maxOut = swr_get_out_samples(swr.get(), f->nb_samples);
        if (maxOut <= 0)
            return;
        QByteArray data(qsizetype(maxOut) * bytesPerFrame, Qt::Uninitialized);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(data.data())};
        const int got = swr_convert(swr.get(), out, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got <= 0)
            return;
        data.truncate(qsizetype(got) * bytesPerFrame);
        int64_t pts = streamMicro(audioIndex, f->best_effort_timestamp);
        if (target != kNoTime && pts != kNoTime) {
            // Drop what lies before the target, to the sample.
            const int64_t skip = av_rescale(target - pts, rate, AV_TIME_BASE);
            if (skip >= got)
                return;
            if (skip > 0) {
                data.remove(0, qsizetype(skip) * bytesPerFrame);
                pts += av_rescale(skip, AV_TIME_BASE, rate);
            }
            target = kNoTime;
        }
        AudioChunk chunk;
        chunk.data = std::move(data);
        chunk.pts = pts;
        chunk.serial = serial;
        pushAudio(std::move(chunk));
    };

    PacketItem item;
    while (audioQueue.pop(item)) {
        if (item.serial != serial) {
            avcodec_flush_buffers(codec);
            swr.reset();
            serial = item.serial;
            drained = false;
            std::lock_guard lock(requestMutex);
            target = targetSerial == serial ? audioTarget : kNoTime;
        }
        if (drained)
            continue;
        if (!item.packet) {
            avcodec_send_packet(codec, nullptr);
            while (avcodec_receive_frame(codec, frame.get()) >= 0) {
                handle(frame.get());
                av_frame_unref(frame.get());
            }
            drained = true;
            AudioChunk end;
            end.serial = serial;
            end.eof = true;
            pushAudio(std::move(end));
            continue;
        }
        avcodec_send_packet(codec, item.packet.get());
        while (avcodec_receive_frame(codec, frame.get()) >= 0) {
            handle(frame.get());
            av_frame_unref(frame.get());
        }
        if (aborted)
            break;
    }
    av_channel_layout_uninit(&swrLayout);
    av_channel_layout_uninit(&outLayout);
}

void PlayerEngine::Impl::pushAudio(AudioChunk chunk)
{
    std::unique_lock lock(ringMutex);
    ringCv.wait(lock, [&] {
        if (aborted || chunk.serial != currentSerial())
            return true;
        while (!chunks.empty() && chunks.front().serial != currentSerial()) {
            ringBytes -= chunks.front().data.size() - chunks.front().offset;
            chunks.pop_front();
        }
        return ringBytes < ringLimit || chunks.empty();
    });
    if (aborted || chunk.serial != currentSerial())
        return;
    ringBytes += chunk.data.size();
    chunks.push_back(std::move(chunk));
}

// ================= PlayerEngine =================

PlayerEngine::PlayerEngine(const QString& fileName, TFFDecoder* probe, Callbacks callbacks)
    : d(std::make_unique<Impl>())
{
    d->owner = this;
    d->fileName = fileName;
    d->probe = probe;
    d->callbacks = std::move(callbacks);
}

PlayerEngine::~PlayerEngine()
{
    d->aborted = true;
    d->videoQueue.abort();
    d->audioQueue.abort();
    d->requestCv.notify_all();
    d->frameCv.notify_all();
    d->ringCv.notify_all();
    // The read thread starts the decoding threads, so it is joined first.
    if (d->readThread.joinable())
        d->readThread.join();
    if (d->videoThread.joinable())
        d->videoThread.join();
    if (d->audioThread.joinable())
        d->audioThread.join();
}

void PlayerEngine::start()
{
    d->readThread = std::thread([this] {
        nameThread("snipwell-read");
        d->readLoop();
    });
}

int PlayerEngine::seek(int flags, int64_t pos) { return request(false, flags, pos); }

int PlayerEngine::nextKeyframe(int64_t after) { return request(true, 0, after); }

int PlayerEngine::request(bool nextKey, int flags, int64_t pos)
{
    const int s = ++serial_;
    // Drop what is queued for the old position before the read thread hears of
    // the new one: once it has, frames of the new serial may arrive at any time.
    {
        std::lock_guard lock(d->frameMutex);
        d->frames.clear();
    }
    d->frameCv.notify_all();
    {
        std::lock_guard lock(d->ringMutex);
        d->chunks.clear();
        d->ringBytes = 0;
        d->audioEnded = false;
    }
    d->ringCv.notify_all();
    {
        std::lock_guard lock(d->requestMutex);
        d->request = {nextKey ? Impl::Request::NextKey : Impl::Request::Seek, flags, pos, s};
    }
    d->requestCv.notify_all();
    return s;
}

void PlayerEngine::setPanelSize(int width, int height)
{
    d->panelWidth = width;
    d->panelHeight = height;
}

void PlayerEngine::enableAudio(int sampleRate, int channels)
{
    {
        std::lock_guard lock(d->ringMutex);
        d->bytesPerSecond = int64_t(sampleRate) * channels * 2;
        d->ringLimit = qsizetype(d->bytesPerSecond * kRingMicros / AV_TIME_BASE);
    }
    d->outChannels = channels;
    d->outRate = sampleRate;
}

void PlayerEngine::disableAudio()
{
    d->outRate = -1;
    d->audioQueue.clear();
}

bool PlayerEngine::peekFrame(VideoFrame& out)
{
    std::lock_guard lock(d->frameMutex);
    while (!d->frames.empty() && d->frames.front().serial != serial_.load())
        d->frames.pop_front();
    if (d->frames.empty())
        return false;
    out = d->frames.front();
    return true;
}

void PlayerEngine::popFrame()
{
    {
        std::lock_guard lock(d->frameMutex);
        if (!d->frames.empty())
            d->frames.pop_front();
    }
    d->frameCv.notify_all();
}

bool PlayerEngine::audioFinished() const
{
    std::lock_guard lock(d->ringMutex);
    return d->audioEnded && d->ringSerial == serial_.load();
}

bool PlayerEngine::audioClock(int64_t& pts) const
{
    std::lock_guard lock(d->ringMutex);
    if (d->ringSerial != serial_.load() || d->playedPts == kNoTime)
        return false;
    pts = d->playedPts;
    return true;
}

void PlayerEngine::setVolume(int volume) { d->volume = qBound(0, volume, 128); }

void PlayerEngine::setSilent(bool silent) { d->silent = silent; }

qint64 PlayerEngine::readAudio(char* data, qint64 maxBytes)
{
    qint64 written = 0;
    {
        std::lock_guard lock(d->ringMutex);
        const int current = serial_.load();
        const qint64 bytesPerFrame = 4;  // at most stereo s16; whole frames below
        maxBytes -= maxBytes % bytesPerFrame;
        while (written < maxBytes && !d->chunks.empty()) {
            AudioChunk& c = d->chunks.front();
            if (c.serial != current) {
                d->ringBytes -= c.data.size() - c.offset;
                d->chunks.pop_front();
                continue;
            }
            if (d->ringSerial != current) {
                d->ringSerial = current;
                d->playedPts = kNoTime;
                d->audioEnded = false;
            }
            if (c.eof) {
                d->audioEnded = true;
                break;
            }
            const qint64 n = std::min<qint64>(maxBytes - written, c.data.size() - c.offset);
            std::memcpy(data + written, c.data.constData() + c.offset, size_t(n));
            c.offset += n;
            written += n;
            d->ringBytes -= n;
            if (c.pts != kNoTime && d->bytesPerSecond > 0)
                d->playedPts = c.pts + c.offset * AV_TIME_BASE / d->bytesPerSecond;
            if (c.offset >= c.data.size())
                d->chunks.pop_front();
        }
    }
    d->ringCv.notify_all();
    // Volume and mute act on what is handed out now, so they take effect at once.
    auto* samples = reinterpret_cast<int16_t*>(data);
    const qint64 count = written / 2;
    if (d->silent) {
        std::memset(data, 0, size_t(written));
    } else if (const int v = d->volume.load(); v < 128) {
        for (qint64 i = 0; i < count; ++i)
            samples[i] = static_cast<int16_t>(samples[i] * v / 128);
    }
    // An underrun plays silence rather than stopping the device.
    if (written < maxBytes) {
        std::memset(data + written, 0, size_t(maxBytes - written));
        written = maxBytes;
    }
    return written;
}

} // namespace media
