#include "media/PictureConverter.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <mutex>
#include <vector>

namespace media {

// Buffers of one size, shared by the converter and the images still alive.
struct PictureConverter::Pool {
    std::mutex mutex;
    size_t bytes = 0;              // guarded by mutex: the size of the buffers kept
    std::vector<uchar*> free;      // guarded by mutex
    ~Pool()
    {
        for (uchar* b : free)
            av_free(b);
    }
    uchar* take(size_t size)
    {
        {
            std::lock_guard lock(mutex);
            if (size != bytes) {
                // The panel changed size: the old buffers go.
                for (uchar* b : free)
                    av_free(b);
                free.clear();
                bytes = size;
            } else if (!free.empty()) {
                uchar* b = free.back();
                free.pop_back();
                return b;
            }
        }
        return static_cast<uchar*>(av_malloc(size));
    }
    void give(uchar* buffer, size_t size)
    {
        std::lock_guard lock(mutex);
        // A few spares are enough: the frame queue holds three pictures.
        if (size == bytes && free.size() < 6)
            free.push_back(buffer);
        else
            av_free(buffer);
    }
};

namespace {

struct Lease {
    std::shared_ptr<PictureConverter::Pool> pool;
    uchar* buffer;
    size_t size;
};

void giveBack(void* info)
{
    auto* lease = static_cast<Lease*>(info);
    lease->pool->give(lease->buffer, lease->size);
    delete lease;
}

// Rows padded for swscale's SIMD stores, plus a spare row and tail.
int strideFor(int width) { return FFALIGN(width * 4, 64); }
size_t bytesFor(int width, int height) { return size_t(strideFor(width)) * (height + 1) + 64; }

} // namespace

PictureConverter::PictureConverter() : pool_(std::make_shared<Pool>()) {}
PictureConverter::~PictureConverter() = default;

QSize PictureConverter::fittedSize(QSize picture, QSize panel)
{
    if (picture.isEmpty() || panel.isEmpty())
        return picture;
    return picture.scaled(panel, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage PictureConverter::convert(const AVFrame* f, const Upright& upright, QSize size)
{
    const int rotation = upright.Clockwise;
    if (!f || f->width <= 0 || f->height <= 0 || f->format < 0 || size.isEmpty())
        return {};
    const bool sideways = rotation == 90 || rotation == 270;
    // swscale writes the unturned picture: straight into the image, or into
    // the turn buffer when it has to be turned sideways.
    const int cw = sideways ? size.height() : size.width();
    const int ch = sideways ? size.width() : size.height();
    // Shrinking (the usual case) takes the fast filter; enlarging a small
    // picture takes the smoother one, which costs little at those sizes.
    const int flags = cw * ch > f->width * f->height ? SWS_BILINEAR : SWS_FAST_BILINEAR;
    sws_.reset(sws_getCachedContext(sws_.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format), cw,
        ch, AV_PIX_FMT_RGB32, flags, nullptr, nullptr, nullptr));
    if (!sws_)
        return {};
    const size_t bytes = bytesFor(size.width(), size.height());
    uchar* buffer = pool_->take(bytes);
    if (!buffer)
        return {};
    const int stride = strideFor(size.width());
    if (!sideways) {
        uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(sws_.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        if (rotation == 180) {
            // Upside down and mirrored: swap pixels from both ends.
            for (int y = 0; y < (ch + 1) / 2; ++y) {
                auto* top = reinterpret_cast<uint32_t*>(buffer + size_t(y) * stride);
                auto* bottom = reinterpret_cast<uint32_t*>(buffer + size_t(ch - 1 - y) * stride);
                const int n = y == ch - 1 - y ? cw / 2 : cw;
                for (int x = 0; x < n; ++x)
                    std::swap(top[x], bottom[cw - 1 - x]);
            }
        }
    } else {
        const int turnStride = strideFor(cw) / 4;
        const size_t need = size_t(turnStride) * (ch + 1) + 16;
        if (turnSize_ < need) {
            turn_.reset(new (std::nothrow) uint32_t[need]);
            turnSize_ = turn_ ? need : 0;
            if (!turn_) {
                pool_->give(buffer, bytes);
                return {};
            }
        }
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(turn_.get()), nullptr, nullptr, nullptr};
        int dstStride[4] = {turnStride * 4, 0, 0, 0};
        sws_scale(sws_.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        // Source pixel (x, y) of the cw x ch picture lands at (ch-1-y, x) turned
        // clockwise, at (y, cw-1-x) turned counter-clockwise.
        for (int y = 0; y < ch; ++y) {
            const uint32_t* row = turn_.get() + size_t(y) * turnStride;
            for (int x = 0; x < cw; ++x) {
                const int tx = rotation == 90 ? ch - 1 - y : y;
                const int ty = rotation == 90 ? x : cw - 1 - x;
                reinterpret_cast<uint32_t*>(buffer + size_t(ty) * stride)[tx] = row[x];
            }
        }
    }
    if (upright.HFlip)
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(buffer + size_t(y) * stride);
            std::reverse(row, row + size.width());
        }
    if (upright.VFlip)
        for (int y = 0; y < size.height() / 2; ++y)
            std::swap_ranges(buffer + size_t(y) * stride, buffer + size_t(y) * stride + size_t(size.width()) * 4,
                buffer + size_t(size.height() - 1 - y) * stride);
    auto* lease = new Lease{pool_, buffer, bytes};
    return QImage(buffer, size.width(), size.height(), stride, QImage::Format_RGB32, &giveBack, lease);
}

} // namespace media
