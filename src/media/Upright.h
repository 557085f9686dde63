// The turn that shows a stream's pictures upright, from its display matrix
// (phone video): a clockwise rotation, then flips. The same reading serves
// the filter graphs (encoder, joiner) and the pictures the probe and the
// player draw, so every path shows a source the same way up.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <QImage>

#include <cstdint>
#include <string>

namespace media {

struct Upright {
    int Clockwise = 0;  // 0, 90, 180 or 270
    bool HFlip = false;  // after the rotation
    bool VFlip = false;

    bool IsNone() const { return Clockwise == 0 && !HFlip && !VFlip; }
    // Width and height trade places.
    bool SwapsSides() const { return Clockwise == 90 || Clockwise == 270; }
    // Filter text that applies it ("transpose=clock", "hflip,vflip", ...), empty for none.
    std::string FilterText() const;
    // The picture turned upright.
    QImage Apply(const QImage& image) const;
};

// From a display matrix (9 values, as FFmpeg stores it); none for null.
Upright UprightOf(const int32_t* matrix);
// From a demuxer's stream side data; none without a display matrix.
Upright UprightOf(const AVStream& stream);

} // namespace media
