/*
 * Answers each source question by querying the referenced decoder at call time; nothing is cached
 * here.
 */
#include "media/DecoderSourceInfo.h"

#include "media/TFFDecoder.h"

namespace media {

DecoderSourceInfo::DecoderSourceInfo(TFFDecoder& decoder)
    : m_decoder(decoder)
{
}

QString DecoderSourceInfo::FileName() const
{
    return m_decoder.FileStreamInfo().FileName;
}

int DecoderSourceInfo::FrameWidth() const
{
    // Sources without video (negative index) report -1 for width and height instead of looking up
    // a stream that does not exist.
    const int index = m_decoder.VideoStreamIndex();
    return index < 0 ? -1 : m_decoder.VideoStreamInfo(index).Width;
}

int DecoderSourceInfo::FrameHeight() const
{
    const int index = m_decoder.VideoStreamIndex();
    return index < 0 ? -1 : m_decoder.VideoStreamInfo(index).Height;
}

QString DecoderSourceInfo::FormatName() const
{
    return m_decoder.FormatName();
}

FrameRateFraction DecoderSourceInfo::FrameRate() const
{
    const int index = m_decoder.VideoStreamIndex();
    // With no video stream a default FrameRateFraction is returned.
    if (index < 0)
        return {};
    const TVideoStreamInfo info = m_decoder.VideoStreamInfo(index);
    return { info.FrameRateNum, info.FrameRateDen };
}

} // namespace media
