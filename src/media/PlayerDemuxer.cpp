#include "media/PlayerDemuxer.h"

#include "media/MediaDuration.h"
#include "media/OpenDecoder.h"
#include "media/StreamTraits.h"

#include <QFile>

namespace media {

namespace {

constexpr int64_t kNoTime = NoMediaTime;
constexpr AVRational kMicro{1, AV_TIME_BASE};

QString avText(int code) { return QString::fromStdString(errorText(code)); }

int interruptCallback(void* opaque)
{
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

} // namespace

bool PlayerDemuxer::open(const QString& fileName, QString& error)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        error = QStringLiteral("Opening \"%1\": out of memory").arg(fileName);
        return false;
    }
    raw->interrupt_callback = {&interruptCallback, const_cast<std::atomic<bool>*>(&aborted_)};
    int r = avformat_open_input(&raw, QFile::encodeName(fileName).constData(), nullptr, nullptr);
    if (r < 0) {
        error = QStringLiteral("Opening \"%1\": %2").arg(fileName, avText(r));
        return false;
    }
    format_.reset(raw);
    r = avformat_find_stream_info(raw, nullptr);
    if (r < 0) {
        error = QStringLiteral("Reading stream information of \"%1\": %2").arg(fileName, avText(r));
        return false;
    }
    startTime_ = raw->start_time != kNoTime ? raw->start_time : 0;
    // The same duration the probe decoder reports, also for files that state
    // none or a false one.
    const int64_t duration = ReliableDuration(raw);
    duration_ = duration != kNoTime && duration > 0 ? duration : -1;

    std::string why;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            videoCodec_ = OpenDecoder(*st, &why);
            if (videoCodec_)
                videoIndex_ = static_cast<int>(i);
            break;
        }
    }
    const int bestAudio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (bestAudio >= 0) {
        std::string audioWhy;
        audioCodec_ = OpenDecoder(*raw->streams[bestAudio], &audioWhy);
        if (audioCodec_)
            audioIndex_ = bestAudio;
        else
            why = why.empty() ? audioWhy : why + "; " + audioWhy;
    }
    if (videoIndex_ < 0 && audioIndex_ < 0) {
        error = QStringLiteral("Opening \"%1\": no video or audio stream that can be decoded%2")
                    .arg(fileName, why.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(why)));
        return false;
    }
    if (videoIndex_ >= 0) {
        const AVStream* st = raw->streams[videoIndex_];
        videoClock_ = {st->time_base, startTime_};
        upright_ = UprightOf(*st);
        const AVRational rate = StreamFrameRate(st);
        frameMicros_ = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), kMicro) : 40000;
    }
    if (audioIndex_ >= 0)
        audioClock_ = {raw->streams[audioIndex_]->time_base, startTime_};
    return true;
}

void PlayerDemuxer::countVideo(const AVPacket* p)
{
    if (p->stream_index == videoIndex_)
        frameClock.CountPacket(p->size);
}

int PlayerDemuxer::read(AVPacket* packet)
{
    const int r = av_read_frame(format_.get(), packet);
    if (r >= 0)
        countVideo(packet);
    return r;
}

bool PlayerDemuxer::seekBytes(int64_t pos) { return av_seek_frame(format_.get(), -1, pos, AVSEEK_FLAG_BYTE) >= 0; }

bool PlayerDemuxer::rewind()
{
    bool fromStart = true;
    return seekTo(0, fromStart);
}

bool PlayerDemuxer::seekTo(int64_t target, bool& fromStart)
{
    const int r = SeekKeyframe(format_.get(), videoIndex_, target, startTime_, fromStart);
    if (r == 1)
        fromStart = true;
    return r >= 0;
}

// Packets from the demuxer's landing point up to the target are read into
// memory first: the last keyframe at or before the target is then found by
// its flag, whether or not the demuxer keeps an index (MPEG-TS does not, and
// may land a group or more early, or after the target).
PlayerDemuxer::Landing PlayerDemuxer::land(SeekKind kind, int64_t pos, bool wantAudio)
{
    const bool nextKey = kind == SeekKind::NextKeyframe;
    Landing out;
    std::vector<PacketPtr>& got = out.packets;
    SeekBackoff landing(pos);
    size_t firstKey = SIZE_MAX;
    for (int attempt = 0; attempt < 8 && !aborted_; ++attempt) {
        got.clear();
        out.keyAt = SIZE_MAX;
        firstKey = SIZE_MAX;
        out.reachedEnd = false;
        bool& fromStart = landing.FromStart;
        if (!seekTo(landing.Target, fromStart))
            break;
        size_t bytes = 0;
        size_t videoCount = 0;
        bool sawTime = false;
        while (!aborted_) {
            PacketPtr p = makePacket();
            if (read(p.get()) < 0) {
                out.reachedEnd = true;
                break;
            }
            const bool video = p->stream_index == videoIndex_;
            if (!video && (p->stream_index != audioIndex_ || !wantAudio))
                continue;
            const int64_t dts = video ? videoClock_.micros(p->dts) : kNoTime;
            // Some demuxers (AVI) give key packets a decoding time only.
            const int64_t pts = video ? (p->pts != kNoTime ? videoClock_.micros(p->pts) : dts) : kNoTime;
            const bool key = video && (p->flags & AV_PKT_FLAG_KEY);
            bytes += p->size;
            got.push_back(std::move(p));
            if (videoIndex_ < 0) {
                // Audio only: start at the packet that reaches the target.
                const AVPacket* a = got.back().get();
                const int64_t t = audioClock_.micros(a->pts);
                if (t == kNoTime || t + audioClock_.span(a->duration) >= pos) {
                    out.keyAt = got.size() - 1;
                    break;
                }
                continue;
            }
            if (!video)
                continue;
            const int64_t order = dts != kNoTime ? dts : pts;
            if (nextKey) {
                if (key && pts != kNoTime && pts > pos) {
                    out.keyAt = got.size() - 1;
                    out.keyPts = pts;
                    break;
                }
            } else {
                if (key && firstKey == SIZE_MAX)
                    firstKey = got.size() - 1;
                if (key && ((pts != kNoTime && pts <= pos) || (out.keyAt == SIZE_MAX && (fromStart || pts == kNoTime)))) {
                    out.keyAt = got.size() - 1;
                    out.keyPts = pts;
                }
                // Past the target: done, or landed too late to find its keyframe.
                // A stream without any time stamps gives no order: start at its first keyframe.
                ++videoCount;
                sawTime = sawTime || order != kNoTime;
                if (order == kNoTime ? !sawTime && out.keyAt != SIZE_MAX && videoCount > 32
                                     : order > pos && (out.keyAt != SIZE_MAX || !fromStart))
                    break;
            }
            // Never hold more than a generous group of pictures in memory.
            if (bytes > 64 * 1024 * 1024 || got.size() > 20000)
                break;
        }
        if (out.keyAt != SIZE_MAX || landing.FromStart || nextKey)
            break;
        // Landed after the target: look further back.
        landing.StepBack();
    }
    if (out.keyAt == SIZE_MAX && !nextKey) {
        // No packet marked as a keyframe: start at the first video packet and
        // let the decoder find where it can begin.
        for (size_t i = 0; i < got.size() && out.keyAt == SIZE_MAX; ++i)
            if (got[i]->stream_index == videoIndex_ || videoIndex_ < 0)
                out.keyAt = i;
    }
    out.atStart = landing.FromStart && out.keyAt == firstKey;
    return out;
}

} // namespace media
