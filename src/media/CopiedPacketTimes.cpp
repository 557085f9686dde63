/*
 * Applies the output offset, fills a missing decoding time and enforces rising decoding times for
 * one copied packet, carrying the stream's last decoding time between calls through lastDts.
 */
#include "media/CopiedPacketTimes.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <algorithm>

namespace media {

void RestampCopiedPacket(AVPacket* packet, int64_t offset, bool fromPts, bool nonStrict, int64_t& lastDts)
{
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= offset;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= offset;
    if (packet->dts == AV_NOPTS_VALUE) {
        if (packet->pts != AV_NOPTS_VALUE && fromPts)
            packet->dts = packet->pts;
        else if (lastDts != AV_NOPTS_VALUE)
            packet->dts = lastDts + std::max<int64_t>(packet->duration, 1);
    }
    // Muxers refuse decoding times that go backwards; nudge them as ffmpeg does.
    if (packet->dts != AV_NOPTS_VALUE && lastDts != AV_NOPTS_VALUE) {
        // Strictly, with lastDts 1000 a dts of 990 becomes 1001. pts is raised to at least 1001
        // only when it was not below dts, e.g. pts 995 becomes 1001.
        const int64_t least = lastDts + (nonStrict ? 0 : 1);
        if (packet->dts < least) {
            if (packet->pts != AV_NOPTS_VALUE && packet->pts >= packet->dts)
                packet->pts = std::max(packet->pts, least);
            packet->dts = least;
        }
    }
    // A packet left without dts leaves lastDts unchanged.
    if (packet->dts != AV_NOPTS_VALUE)
        lastDts = packet->dts;
}

} // namespace media
