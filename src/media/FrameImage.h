// Converts a decoded video frame into an RGB32 QImage. The picture buffer is
// allocated with padded rows and a spare tail, because swscale's SIMD paths
// may write a little past the last pixel of a row or the last row.
#pragma once

#include "media/FFmpegPtr.h"

#include <QImage>

namespace media {

// Scales f to width x height through sws (made or reused here); a null image on failure.
QImage frameToImage(SwsPtr& sws, const AVFrame* f, int width, int height, int flags);

} // namespace media
