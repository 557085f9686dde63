// How a video stream is taken: its frame rate and the turn that shows it upright.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/Upright.h"

namespace media {

// The average rate when the container knows it, else the base rate. The base
// rate is the lowest rate that represents every time stamp, so an average
// above it is a bookkeeping artefact (some FLV and Matroska muxers store
// their 1/1000 tick as the rate) and the base rate is used instead.
inline AVRational StreamFrameRate(const AVStream* st)
{
    const AVRational avg = st->avg_frame_rate;
    const AVRational base = st->r_frame_rate;
    const bool avgKnown = avg.num > 0 && avg.den > 0;
    const bool baseKnown = base.num > 0 && base.den > 0;
    if (avgKnown && (!baseKnown || av_cmp_q(avg, av_mul_q(base, AVRational{101, 100})) <= 0))
        return avg;
    return baseKnown ? base : AVRational{0, 1};
}

// Clockwise rotation in degrees (0, 90, 180 or 270) that shows the stream's
// pictures upright, from its display matrix; 0 without one.
inline int StreamRotation(const AVStream* st)
{
    const Upright u = UprightOf(*st);
    return u.SwapsSides() ? u.Clockwise : u.HFlip && u.VFlip ? 180 : 0;
}

} // namespace media
