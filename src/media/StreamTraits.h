// How a video stream is taken: its frame rate and the turn that shows it upright.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>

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
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(ccw))
        return 0;
    double cw = std::fmod(-ccw, 360.0);
    if (cw < 0)
        cw += 360.0;
    return (static_cast<int>(std::lround(cw / 90.0)) % 4) * 90;
}

} // namespace media
