/*
 * Wraps a libavformat input context behind the InputSource interface. ReadHeader opens the file,
 * probing or forcing the named demuxer, and copies the container's and each stream's timing and
 * parameters into header_. ReadPacket and Seek then act on that context until Close drops it.
 * While no context is open, they answer AVERROR(EINVAL).
 */
#include "media/FileInputSource.h"

#include "media/MediaDuration.h"
#include "media/OpenInput.h"

extern "C" {
#include <libavutil/display.h>
}

namespace media {

FileInputSource::FileInputSource(QString fileName, std::string forcedFormat)
    : fileName_(std::move(fileName)), forcedFormat_(std::move(forcedFormat))
{
}

FileInputSource::~FileInputSource() { Close(); }

int FileInputSource::ReadHeader()
{
    // Cleared so that only this attempt's reason, if OpenInput gives one, is left.
    errorText_.clear();
    int ret = 0;
    context_ = OpenInput(fileName_, QString::fromStdString(forcedFormat_), &errorText_, interrupt_, &ret);
    if (!context_)
        return ret;
    const AVFormatContext* raw = context_.get();

    // Reset only after a successful open, so a failed ReadHeader keeps the previous header.
    header_ = InputHeader{};
    header_.FormatName = raw->iformat->name;
    header_.StartTime = raw->start_time;
    header_.Duration = ReliableDuration(raw);
    header_.BitRate = raw->bit_rate;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        InputStream& s = header_.AddStream(*st->codecpar, st->time_base);
        s.Id = st->id;
        s.AvgFrameRate = st->avg_frame_rate;
        s.RealFrameRate = st->r_frame_rate;
        s.StartTime = st->start_time;
        s.Duration = st->duration;
        s.Disposition = st->disposition;
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
        // A display matrix is nine 32-bit values, so shorter side data is ignored, and copying a
        // fixed 36 bytes never reads past the data.
        if (matrix && size >= 9 * sizeof(int32_t)) {
            std::array<int32_t, 9> m{};
            memcpy(m.data(), matrix, sizeof m);
            s.DisplayMatrix = m;
        }
    }
    return 0;
}

int FileInputSource::ReadPacket(AVPacket& packet)
{
    if (!context_)
        return AVERROR(EINVAL);
    return av_read_frame(context_.get(), &packet);
}

int FileInputSource::Seek(int64_t timestampUs, int flags)
{
    if (!context_)
        return AVERROR(EINVAL);
    // As the ffmpeg command line seeks its inputs: land on a keyframe at or
    // before the target where the demuxer can.
    if (flags & AVSEEK_FLAG_BYTE) {
        // Byte positions mean something only in streams made to be entered
        // anywhere (MPEG-TS/PS); elsewhere they would confuse the demuxer.
        if (!(context_->iformat->flags & AVFMT_TS_DISCONT))
            return AVERROR(ENOSYS);
        return avformat_seek_file(context_.get(), -1, INT64_MIN, timestampUs, INT64_MAX, flags);
    }
    // Without AVSEEK_FLAG_ANY any stamp up to the target is acceptable; with it, only the target
    // itself. The upper bound is the target either way, so the landing point is never past it.
    const int64_t minTs = (flags & AVSEEK_FLAG_ANY) ? timestampUs : INT64_MIN;
    return avformat_seek_file(context_.get(), -1, minTs, timestampUs, timestampUs, flags);
}

void FileInputSource::Close() { context_.reset(); }

} // namespace media
