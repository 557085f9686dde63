// Time stamps of a copied packet on its way to the muxer.
#pragma once

#include <cstdint>

struct AVPacket;

namespace media {

// Moves the packet's stamps back by offset (the output's start, in the
// stream's time base), fills a missing decoding time (from the showing time
// where fromPts allows, else one step after the last) and keeps decoding
// times rising as the muxer demands (strictly unless nonStrict). lastDts is
// the stream's last decoding time, updated here.
void RestampCopiedPacket(AVPacket* packet, int64_t offset, bool fromPts, bool nonStrict, int64_t& lastDts);

} // namespace media
