/*
 * Scales a decoded frame to RGB32 in an av_malloc buffer, which the returned QImage owns and frees
 * with av_free once no copy of the image refers to it.
 */
#include "media/FrameImage.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace media {

QImage frameToImage(SwsPtr& sws, const AVFrame* f, int width, int height, int flags)
{
    if (!f || f->width <= 0 || f->height <= 0 || f->format < 0 || width <= 0 || height <= 0)
        return {};
    // The cached context is reused when all parameters match and rebuilt otherwise. It is released
    // into the call and taken back, so sws keeps owning whichever context comes out.
    sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format), width,
        height, AV_PIX_FMT_RGB32, flags, nullptr, nullptr, nullptr));
    if (!sws)
        return {};
    // Rows are padded to a multiple of 64 bytes: width 100 gives 400 bytes, rounded up to 448.
    const int stride = FFALIGN(width * 4, 64);
    const size_t size = size_t(stride) * (height + 1) + 64;
    auto* buffer = static_cast<uchar*>(av_malloc(size));
    if (!buffer)
        return {};
    uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
    return QImage(buffer, width, height, stride, QImage::Format_RGB32, [](void* p) { av_free(p); }, buffer);
}

} // namespace media
