// Opening a decoder for one stream, the same way everywhere: automatic
// threads and the stream's time base, so frame times come out right.
#pragma once

#include "media/FFmpegPtr.h"

#include <string>

namespace media {

// An opened decoder for a stream with these parameters and packet time base,
// or null with the reason in *error ("no decoder for h264", "cannot open the
// h264 decoder: ..."); the caller adds which file and stream.
CodecContextPtr OpenDecoder(const AVCodecParameters& params, AVRational timeBase, std::string* error);
// The same for a demuxer's stream.
CodecContextPtr OpenDecoder(const AVStream& stream, std::string* error);

} // namespace media
