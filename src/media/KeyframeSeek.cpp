/*
 * Seeks a demuxer to the keyframe at or before a time, falling back to the file's start, and gives
 * frames that carry no stamp a time. FrameClock::Place keeps the last placed time, so each
 * unstamped frame follows on from the one before until Restart clears it.
 */
#include "media/KeyframeSeek.h"

namespace media {

int SeekKeyframe(AVFormatContext* format, int videoIndex, int64_t targetUs, int64_t startUs, bool fromStart)
{
    if (!fromStart) {
        int r;
        if (videoIndex >= 0) {
            // The target is relative to the container's start, so startUs is added before
            // rescaling. For example, 2 s plus a 1 s start in a 1/90000 time base gives 270000.
            const int64_t ts = av_rescale_q(targetUs + startUs, AV_TIME_BASE_Q, format->streams[videoIndex]->time_base);
            r = av_seek_frame(format, videoIndex, ts, AVSEEK_FLAG_BACKWARD);
            if (r < 0)
                r = avformat_seek_file(format, videoIndex, INT64_MIN, ts, ts, 0);
        } else {
            // With stream index -1, libavformat takes times in AV_TIME_BASE, so no rescale is
            // needed.
            const int64_t ts = targetUs + startUs;
            r = avformat_seek_file(format, -1, INT64_MIN, ts, ts, 0);
        }
        if (r >= 0)
            return 0;
    }
    // Demuxers that forbid byte seeks get ENOSYS here, so the time seek below runs instead.
    int r = format->iformat->flags & AVFMT_NO_BYTE_SEEK ? AVERROR(ENOSYS)
                                                         : av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    if (r < 0)
        r = avformat_seek_file(format, -1, INT64_MIN, startUs, INT64_MAX, 0);
    return r < 0 ? r : 1;
}

int64_t FrameClock::Place(int64_t stamp, int64_t durationUs, int64_t bytePos)
{
    int64_t t = stamp;
    if (t == NoMediaTime) {
        const int64_t packets = packets_.load(), bytes = bytes_.load();
        if (last_ != NoMediaTime)
            t = last_ + durationUs;
        else if (atStart_)
            t = 0;
        else if (bytePos >= 0 && packets > 0 && bytes > 0)
            t = av_rescale(bytePos, packets, bytes) * durationUs;
    }
    // Only a known time moves last_, so a NoMediaTime result leaves the chain where it was.
    if (t != NoMediaTime)
        last_ = t;
    return t;
}

} // namespace media
