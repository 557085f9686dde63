/*
 * Answers the join list's questions about a file through one media decoder: opening it, the first
 * video stream's size and rate, the duration, and the first decoded picture.
 */
#include "join/DecoderProbe.h"

#include "media/TFFDecoder.h"

namespace join {

bool TFFDecoderProbe::OpenFile(const QString& fileName)
{
    return decoder_.OpenFile(fileName);
}

IVideoProbe::VideoInfo TFFDecoderProbe::FirstVideo()
{
    VideoInfo v;
    const int stream = decoder_.VideoStreamIndex();
    // A file without video yields a default VideoInfo.
    if (stream < 0)
        return v;
    const media::TVideoStreamInfo info = decoder_.VideoStreamInfo(stream);
    v.width = info.Width;
    v.height = info.Height;
    v.rateNum = info.FrameRateNum;
    v.rateDen = info.FrameRateDen;
    return v;
}

std::int64_t TFFDecoderProbe::Duration()
{
    return decoder_.FileStreamInfo().Duration;
}

bool TFFDecoderProbe::FirstPicture(QImage& picture)
{
    // This fails without a video stream or when the first decode step fails.
    if (decoder_.VideoStreamIndex() < 0 || !decoder_.DecodeNext())
        return false;
    return decoder_.CopyPicture(picture);
}

void TFFDecoderProbe::CloseFile()
{
    decoder_.CloseFile();
}

} // namespace join
