#include "media/FrameSizeFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace media {

namespace {

int alignDown(double value, int step) { return std::max(step, int(std::floor(value / step)) * step); }

} // namespace

FrameSize FitFrameSize(int width, int height, int stepX, int stepY)
{
    stepX = std::max(1, stepX);
    stepY = std::max(1, stepY);
    const int w = alignDown(width, stepX);
    const int h = alignDown(height, stepY);
    if (width <= 0 || height <= 0 || (w == width && h == height))
        return {w, h};
    // Keep one side as rounded and give the other the height (width) that
    // shape asks for, at most a pixel over it; the larger picture wins.
    const FrameSize byWidth{w, std::min(h, alignDown(double(height) * w / width + 1.0, stepY))};
    const FrameSize byHeight{std::min(w, alignDown(double(width) * h / height + 1.0, stepX)), h};
    return int64_t(byWidth.Width) * byWidth.Height >= int64_t(byHeight.Width) * byHeight.Height ? byWidth : byHeight;
}

} // namespace media
