#include "media/PlayerEngine.h"

#include "media/AudioRing.h"
#include "media/DecodeLoop.h"
#include "media/FFmpegPtr.h"
#include "media/PictureConverter.h"
#include "media/PlayerDemuxer.h"
#include "media/SerialQueue.h"
#include "media/TFFDecoder.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace media {

namespace {

using namespace std::chrono_literals;
constexpr int64_t kNoTime = NoMediaTime;

// Read-ahead: the read thread rests while both queues hold enough packets.
constexpr size_t kEnoughPackets = 48;
// Hard bounds of each packet queue (push blocks there), far above "enough",
// so a badly interleaved file still fills the other queue meanwhile.
constexpr size_t kQueuePackets = 2048;
constexpr size_t kQueueBytes = 16 * 1024 * 1024;
constexpr size_t kMaxFrames = 3;
// Audio ring: about a third of a second.
constexpr int64_t kRingMicros = 350000;
// An audio-only file counts as playable once a frame decodes from its first packets.
constexpr int kAudioCheckPackets = 500;

// Names the calling thread, so profilers and debuggers tell the player's threads apart.
void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

} // namespace

struct PlayerEngine::Impl {
    QString fileName;
    Callbacks callbacks;
    // Set once, by the destructor, while holding requestMutex (the read and
    // audio threads wait on requestCv); the queues and the ring are aborted too.
    std::atomic<bool> aborted{false};

    // Read thread only. The decoding threads get copies of what they need
    // (StreamClock, upright turn) before they start; the frame clock is shared (see there).
    PlayerDemuxer demux{aborted};

    // Written by the read thread before the decoding threads start; read-only after.
    StreamClock videoClock;
    StreamClock audioClock;
    Upright upright;
    int64_t frameMicros = 40000;

    PacketQueue videoQueue{kQueuePackets, kQueueBytes};
    PacketQueue audioQueue{kQueuePackets, kQueueBytes};
    SerialQueue<VideoFrame> frames{kMaxFrames, SIZE_MAX};
    AudioRing ring;

    // Guarded by requestMutex: the request slot, the targets of each serial and
    // the audio format chosen by the player.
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
    // Audio format decided by the player: 0 = not yet, -1 = no audio wanted.
    int outRate = 0;
    int outChannels = 0;
    // Read by the read thread without the lock, as a hint for what to queue.
    std::atomic<bool> audioWanted{true};

    // Set by the player's thread, read by the video thread.
    std::atomic<int> panelWidth{0};
    std::atomic<int> panelHeight{0};
    // Set by the player's thread, read by the device's thread.
    std::atomic<int> volume{128};
    std::atomic<bool> silent{false};

    std::thread readThread;   // joined by the destructor
    std::thread videoThread;  // started by the read thread, joined by the destructor after it
    std::thread audioThread;  // likewise

    struct Targets {
        int64_t target = kNoTime;
        bool atStart = false;
    };
    Targets videoTargets(int serial)
    {
        std::lock_guard lock(requestMutex);
        if (targetSerial != serial)
            return {};
        return {videoTarget, targetAtStart};
    }
    int64_t audioTargetOf(int serial)
    {
        std::lock_guard lock(requestMutex);
        return targetSerial == serial ? audioTarget : kNoTime;
    }
    void setTargets(int serial, int64_t video, int64_t audio, bool atStart)
    {
        std::lock_guard lock(requestMutex);
        targetSerial = serial;
        videoTarget = video;
        audioTarget = audio;
        targetAtStart = atStart;
    }

    // ---- read thread ----
    bool open(EngineOpenInfo& info, std::shared_ptr<TFFDecoder>& probe, QString& error);
    bool audioDecodes(AVCodecContext* codec);
    void readLoop();
    // True when the request read to the end of the file.
    bool handleRequest(const Request& r);
    bool queuesFull() const;
    void pushEnd(int serial);

    // ---- decoding threads ----
    void videoLoop(CodecContextPtr codec);
    void audioLoop(CodecContextPtr codec);
};

// ================= video =================

namespace {

// Turns decoded pictures into frames for the panel: places frames without
// time stamps, holds back frames before an exact seek's target, and converts
// the ones shown.
class VideoSink : public IFrameSink {
public:
    explicit VideoSink(PlayerEngine::Impl& e) : e_(e), held_(makeFrame()) {}

    void begin(int serial) override
    {
        serial_ = serial;
        holding_ = false;
        const auto t = e_.videoTargets(serial);
        target_ = t.target;
        e_.demux.frameClock.Restart(t.atStart);
    }

    void frame(AVFrame* f) override
    {
        // Frames without time stamps (raw streams) are placed by the frame clock.
        const int64_t dur = f->pkt_duration > 0 ? e_.videoClock.span(f->pkt_duration) : e_.frameMicros;
        const int64_t pts = e_.demux.frameClock.Place(e_.videoClock.micros(f->best_effort_timestamp), dur, f->pkt_pos);
        if (target_ != kNoTime) {
            if (pts == kNoTime || pts <= target_) {
                // A candidate for the frame shown at the target; a stated duration
                // that reaches past it settles it without decoding the next one.
                const int64_t dur = f->pkt_duration > 0 ? e_.videoClock.span(f->pkt_duration) : 0;
                if (pts != kNoTime && dur > 0 && pts + dur > target_) {
                    target_ = kNoTime;
                    holding_ = false;
                    output(f, pts);
                    return;
                }
                av_frame_unref(held_.get());
                av_frame_move_ref(held_.get(), f);
                heldPts_ = pts;
                holding_ = true;
                return;
            }
            target_ = kNoTime;
            if (holding_)
                output(held_.get(), heldPts_);
            holding_ = false;
        }
        output(f, pts);
    }

    void end() override
    {
        if (holding_)
            output(held_.get(), heldPts_);
        holding_ = false;
        target_ = kNoTime;
        VideoFrame marker;
        marker.eof = true;
        marker.serial = serial_;
        e_.frames.push(std::move(marker), serial_);
    }

private:
    void output(AVFrame* f, int64_t pts)
    {
        if (f->width <= 0 || f->height <= 0 || f->format < 0)
            return;
        const QSize upright = e_.upright.SwapsSides() ? QSize(f->height, f->width) : QSize(f->width, f->height);
        const QSize size = PictureConverter::fittedSize(upright, QSize(e_.panelWidth.load(), e_.panelHeight.load()));
        VideoFrame out;
        out.image = converter_.convert(f, e_.upright, size);
        if (out.image.isNull())
            return;
        out.pts = pts;
        out.bytes = f->pkt_pos;
        out.serial = serial_;
        e_.frames.push(std::move(out), serial_);
    }

    PlayerEngine::Impl& e_;
    PictureConverter converter_;
    FramePtr held_;
    bool holding_ = false;
    int64_t heldPts_ = kNoTime;
    int serial_ = 0;
    int64_t target_ = kNoTime;
};

// ================= audio =================

// Resamples decoded sound to the device's format and cuts it at an exact
// seek's target, to the sample; the resampler is flushed at the end.
class AudioSink : public IFrameSink {
public:
    AudioSink(PlayerEngine::Impl& e, int rate, int channels) : e_(e), rate_(rate), bytesPerFrame_(2 * channels)
    {
        av_channel_layout_default(&outLayout_, channels);
    }
    ~AudioSink() override
    {
        av_channel_layout_uninit(&swrLayout_);
        av_channel_layout_uninit(&outLayout_);
    }

    void begin(int serial) override
    {
        serial_ = serial;
        swr_.reset();
        nextPts_ = kNoTime;
        target_ = e_.audioTargetOf(serial);
    }

    void frame(AVFrame* f) override
    {
        if (!ensureResampler(f))
            return;
        const int maxOut = swr_get_out_samples(swr_.get(), f->nb_samples);
        if (maxOut <= 0)
            return;
        int64_t pts = e_.audioClock.micros(f->best_effort_timestamp);
        if (pts != kNoTime)
            pts -= av_rescale(swr_get_delay(swr_.get(), rate_), AV_TIME_BASE, rate_);
        convert(const_cast<const uint8_t**>(f->extended_data), f->nb_samples, maxOut, pts);
    }

    void end() override
    {
        // What the resampler still holds (its filter delay) is the end of the sound.
        if (swr_) {
            const int maxOut = swr_get_out_samples(swr_.get(), 0);
            if (maxOut > 0)
                convert(nullptr, 0, maxOut, kNoTime);
        }
        AudioChunk marker;
        marker.serial = serial_;
        marker.eof = true;
        e_.ring.push(std::move(marker));
    }

private:
    bool ensureResampler(const AVFrame* f)
    {
        AVChannelLayout inLayout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1);
        else
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        bool ok = true;
        if (!swr_ || swrRate_ != f->sample_rate || swrFormat_ != f->format ||
            av_channel_layout_compare(&swrLayout_, &inLayout) != 0) {
            SwrContext* s = nullptr;
            if (swr_alloc_set_opts2(&s, &outLayout_, AV_SAMPLE_FMT_S16, rate_, &inLayout,
                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(s) < 0) {
                swr_free(&s);
                ok = false;
            } else {
                swr_.reset(s);
                swrRate_ = f->sample_rate;
                swrFormat_ = f->format;
                av_channel_layout_uninit(&swrLayout_);
                av_channel_layout_copy(&swrLayout_, &inLayout);
            }
        }
        av_channel_layout_uninit(&inLayout);
        return ok;
    }

    // pts: time of the first sample out, kNoTime to go on from the last chunk.
    void convert(const uint8_t** in, int inSamples, int maxOut, int64_t pts)
    {
        QByteArray data(qsizetype(maxOut) * bytesPerFrame_, Qt::Uninitialized);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(data.data())};
        const int got = swr_convert(swr_.get(), out, maxOut, in, inSamples);
        if (got <= 0)
            return;
        data.truncate(qsizetype(got) * bytesPerFrame_);
        if (pts == kNoTime)
            pts = nextPts_;
        if (target_ != kNoTime && pts != kNoTime) {
            // Drop what lies before the target, to the sample.
            const int64_t skip = av_rescale(target_ - pts, rate_, AV_TIME_BASE);
            if (skip >= got) {
                nextPts_ = pts + av_rescale(got, AV_TIME_BASE, rate_);
                return;
            }
            if (skip > 0) {
                data.remove(0, qsizetype(skip) * bytesPerFrame_);
                pts += av_rescale(skip, AV_TIME_BASE, rate_);
            }
            target_ = kNoTime;
        }
        nextPts_ = pts == kNoTime ? kNoTime : pts + av_rescale(data.size() / bytesPerFrame_, AV_TIME_BASE, rate_);
        AudioChunk chunk;
        chunk.data = std::move(data);
        chunk.pts = pts;
        chunk.serial = serial_;
        e_.ring.push(std::move(chunk));
    }

    PlayerEngine::Impl& e_;
    const int rate_;
    const int bytesPerFrame_;
    AVChannelLayout outLayout_{};
    SwrPtr swr_;
    int swrRate_ = 0, swrFormat_ = -1;
    AVChannelLayout swrLayout_{};
    int serial_ = 0;
    int64_t target_ = kNoTime;
    int64_t nextPts_ = kNoTime;
};

} // namespace

void PlayerEngine::Impl::videoLoop(CodecContextPtr codec)
{
    VideoSink sink(*this);
    DecodeLoop("video", std::move(codec), videoQueue, aborted).run(sink);
}

void PlayerEngine::Impl::audioLoop(CodecContextPtr codec)
{
    // Wait until the player has chosen the output format (or chosen none).
    int rate = 0, channels = 0;
    {
        std::unique_lock lock(requestMutex);
        requestCv.wait(lock, [&] { return aborted.load() || outRate != 0; });
        rate = outRate;
        channels = outChannels;
    }
    if (aborted || rate <= 0 || channels <= 0)
        return;
    AudioSink sink(*this, rate, channels);
    DecodeLoop("audio", std::move(codec), audioQueue, aborted).run(sink);
}

// ================= open and read =================

// Decodes the first packets of the audio stream with the decoder the audio
// thread will get; a stream none of whose first packets decodes is no audio.
bool PlayerEngine::Impl::audioDecodes(AVCodecContext* codec)
{
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    bool decoded = false;
    auto receiveAll = [&] {
        while (avcodec_receive_frame(codec, frame.get()) >= 0) {
            decoded = decoded || frame->nb_samples > 0;
            av_frame_unref(frame.get());
        }
    };
    int packets = 0, retries = 0;
    while (!decoded && !aborted && packets < kAudioCheckPackets) {
        const int r = demux.read(packet.get());
        if (r == AVERROR(EAGAIN)) {
            if (++retries > kAudioCheckPackets)
                break;  // a demuxer that never delivers: nothing decodes
            std::this_thread::sleep_for(2ms);
            continue;
        }
        const bool atEnd = r < 0;
        if (!atEnd && packet->stream_index != demux.audioIndex()) {
            av_packet_unref(packet.get());
            continue;
        }
        ++packets;
        const AVPacket* in = atEnd ? nullptr : packet.get();
        int s = avcodec_send_packet(codec, in);
        if (s == AVERROR(EAGAIN)) {
            receiveAll();
            s = avcodec_send_packet(codec, in);
        }
        // A packet the decoder refuses is skipped; the next may decode.
        receiveAll();
        av_packet_unref(packet.get());
        if (atEnd)
            break;
    }
    avcodec_flush_buffers(codec);
    demux.rewind();
    return decoded;
}

bool PlayerEngine::Impl::open(EngineOpenInfo& info, std::shared_ptr<TFFDecoder>& probe, QString& error)
{
    if (!demux.open(fileName, error))
        return false;
    info.duration = demux.duration();
    if (demux.videoIndex() >= 0) {
        const AVStream* st = demux.stream(demux.videoIndex());
        videoClock = demux.videoClock();
        upright = demux.upright();
        frameMicros = demux.frameMicros();
        const bool sideways = upright.SwapsSides();
        info.hasVideo = true;
        info.width = sideways ? st->codecpar->height : st->codecpar->width;
        info.height = sideways ? st->codecpar->width : st->codecpar->height;
    }
    if (demux.audioIndex() >= 0) {
        const AVStream* st = demux.stream(demux.audioIndex());
        audioClock = demux.audioClock();
        info.hasAudio = true;
        info.sampleRate = st->codecpar->sample_rate;
        info.channels = st->codecpar->ch_layout.nb_channels;
    }
    // The probe decoder answers the editors' questions about the file; it is
    // the player's once handed over, never touched here again.
    probe = std::make_shared<TFFDecoder>();
    if (!probe->OpenFile(fileName)) {
        error = probe->LastErrorMessage();
        return false;
    }
    return true;
}

bool PlayerEngine::Impl::queuesFull() const
{
    const bool videoEnough = demux.videoIndex() < 0 || videoQueue.count() >= kEnoughPackets;
    const bool audioEnough = demux.audioIndex() < 0 || !audioWanted || audioQueue.count() >= kEnoughPackets;
    return videoEnough && audioEnough;
}

void PlayerEngine::Impl::pushEnd(int serial)
{
    // End of file or a read error: the decoders drain and mark the end.
    if (demux.videoIndex() >= 0)
        videoQueue.push(nullptr, serial);
    if (demux.audioIndex() >= 0 && audioWanted)
        audioQueue.push(nullptr, serial);
}

void PlayerEngine::Impl::readLoop()
{
    EngineOpenInfo info;
    QString error;
    std::shared_ptr<TFFDecoder> probe;
    if (!open(info, probe, error)) {
        if (!aborted)
            callbacks.failed(error);
        return;
    }
    if (aborted)
        return;
    CodecContextPtr videoCodec = demux.takeVideoDecoder();
    CodecContextPtr audioCodec = demux.takeAudioDecoder();
    if (!videoCodec && audioCodec && !audioDecodes(audioCodec.get())) {
        if (!aborted)
            callbacks.failed(QStringLiteral("Decoding \"%1\": no sound could be decoded").arg(fileName));
        return;
    }
    if (videoCodec)
        videoThread = std::thread([this, c = std::move(videoCodec)]() mutable {
            nameThread("snipwell-video");
            videoLoop(std::move(c));
        });
    if (audioCodec)
        audioThread = std::thread([this, c = std::move(audioCodec)]() mutable {
            nameThread("snipwell-audio");
            audioLoop(std::move(c));
        });
    callbacks.opened(info, std::move(probe));

    PacketPtr packet = makePacket();
    int readSerial = 1;
    bool ended = false;
    while (!aborted) {
        Request r;
        {
            std::unique_lock lock(requestMutex);
            if (request.kind == Request::None && (ended || queuesFull()))
                requestCv.wait_for(lock, ended ? 50ms : 10ms,
                    [&] { return aborted.load() || request.kind != Request::None; });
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
        const int rr = demux.read(packet.get());
        if (rr == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (rr < 0) {
            pushEnd(readSerial);
            ended = true;
            continue;
        }
        const size_t size = size_t(packet->size);
        if (packet->stream_index == demux.videoIndex()) {
            PacketPtr p = makePacket();
            av_packet_move_ref(p.get(), packet.get());
            videoQueue.push(std::move(p), readSerial, size);
        } else if (packet->stream_index == demux.audioIndex() && audioWanted) {
            PacketPtr p = makePacket();
            av_packet_move_ref(p.get(), packet.get());
            audioQueue.push(std::move(p), readSerial, size);
        } else {
            av_packet_unref(packet.get());
        }
    }
}

bool PlayerEngine::Impl::handleRequest(const Request& r)
{
    if (r.kind == Request::Seek && (r.flags & AVSEEK_FLAG_BYTE)) {
        setTargets(r.serial, kNoTime, kNoTime, r.pos <= 0);
        demux.seekBytes(r.pos);
        return false;
    }
    const bool exact = r.kind == Request::Seek && !(r.flags & AVSEEK_FLAG_BACKWARD);
    const auto kind = r.kind == Request::NextKey ? PlayerDemuxer::SeekKind::NextKeyframe
                      : exact                    ? PlayerDemuxer::SeekKind::Exact
                                                 : PlayerDemuxer::SeekKind::Keyframe;
    const bool wantAudio = audioWanted;
    PlayerDemuxer::Landing landing = demux.land(kind, r.pos, wantAudio);
    setTargets(r.serial, exact ? r.pos : kNoTime, exact ? r.pos : landing.keyPts, landing.atStart);
    if (landing.keyAt != SIZE_MAX) {
        const int64_t audioFrom = exact ? r.pos : landing.keyPts;
        for (size_t i = 0; i < landing.packets.size(); ++i) {
            PacketPtr& p = landing.packets[i];
            const size_t size = size_t(p->size);
            if (p->stream_index == demux.videoIndex()) {
                if (i >= landing.keyAt)
                    videoQueue.push(std::move(p), r.serial, size);
            } else {
                const int64_t t = audioClock.micros(p->pts);
                const int64_t end = t == kNoTime ? kNoTime : t + audioClock.span(p->duration);
                if (audioFrom == kNoTime || end == kNoTime || end > audioFrom || i >= landing.keyAt)
                    audioQueue.push(std::move(p), r.serial, size);
            }
        }
    }
    if (landing.reachedEnd)
        pushEnd(r.serial);
    return landing.reachedEnd;
}

// ================= PlayerEngine =================

PlayerEngine::PlayerEngine(const QString& fileName, Callbacks callbacks) : d(std::make_unique<Impl>())
{
    d->fileName = fileName;
    d->callbacks = std::move(callbacks);
    d->videoQueue.flush(serial_);
    d->audioQueue.flush(serial_);
    d->frames.flush(serial_);
    d->ring.flush(serial_);
}

PlayerEngine::~PlayerEngine()
{
    {
        // Under the mutex the read and audio threads wait with, so neither can
        // miss the wake-up between testing the flag and going to sleep.
        std::lock_guard lock(d->requestMutex);
        d->aborted = true;
    }
    d->requestCv.notify_all();
    d->videoQueue.abort();
    d->audioQueue.abort();
    d->frames.abort();
    d->ring.abort();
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
    // the new one: once it has, items of the new serial may arrive at any time.
    d->frames.flush(s);
    d->ring.flush(s);
    d->videoQueue.flush(s);
    d->audioQueue.flush(s);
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
    d->ring.setFormat(int64_t(sampleRate) * channels * 2, channels * 2,
        int64_t(sampleRate) * channels * 2 * kRingMicros / AV_TIME_BASE);
    {
        std::lock_guard lock(d->requestMutex);
        d->outChannels = channels;
        d->outRate = sampleRate;
    }
    d->requestCv.notify_all();
}

void PlayerEngine::disableAudio()
{
    d->audioWanted = false;
    {
        std::lock_guard lock(d->requestMutex);
        d->outRate = -1;
    }
    d->requestCv.notify_all();
    d->audioQueue.clear();
}

bool PlayerEngine::peekFrame(VideoFrame& out) { return d->frames.peek(out); }

void PlayerEngine::popFrame() { d->frames.dropFront(); }

bool PlayerEngine::audioFinished() const { return d->ring.finished(); }

bool PlayerEngine::audioClock(int64_t& pts) const { return d->ring.clock(pts); }

void PlayerEngine::setVolume(int volume) { d->volume = qBound(0, volume, 128); }

void PlayerEngine::setSilent(bool silent) { d->silent = silent; }

qint64 PlayerEngine::readAudio(char* data, qint64 maxBytes)
{
    qint64 written = d->ring.read(data, maxBytes);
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
