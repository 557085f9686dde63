// Frame sizes an encoder can take: most need both sides to be multiples of
// the pixel format's chroma subsampling (4:2:0 needs even sizes), some of a
// coarser step. An odd source size is rounded down to the nearest such size.
#pragma once

namespace media {

struct FrameSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const FrameSize& o) const { return Width == o.Width && Height == o.Height; }
    bool operator!=(const FrameSize& o) const { return !(*this == o); }
};

// The largest size at most width x height with sides that are multiples of
// stepX and stepY, whose shape stays within a pixel of width:height where the
// steps allow (641x361 in steps of 2 gives 640x360). Never below one step.
FrameSize FitFrameSize(int width, int height, int stepX, int stepY);

} // namespace media
