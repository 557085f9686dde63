// Splits packets that hold several audio frames (a phone's 3GP stores AMR
// this way) into one packet per frame with FFmpeg's parser for the codec, for
// muxers that take a single frame per packet.
#pragma once

#include "media/FFmpegPtr.h"

#include <vector>

namespace media {

struct ParserDeleter { void operator()(AVCodecParserContext* p) const { av_parser_close(p); } };
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;

class PacketSplitter {
public:
    // Whether packets of this codec are split before a stream copy.
    static bool Wanted(AVCodecID codec);
    // Whether FFmpeg has a parser for the codec.
    static bool Available(AVCodecID codec);

    // Empty text on success.
    std::string Open(const AVCodecParameters& params, AVRational timeBase);
    // The frames of packet, in order, with stamps spread over its span (time
    // base as opened). A packet holding one frame comes back unchanged.
    std::string Split(PacketPtr packet, std::vector<PacketPtr>& frames);

private:
    ParserPtr parser_;
    CodecContextPtr context_;  // the parser reads the codec's set-up from it
    AVRational timeBase_{1, 1};
};

} // namespace media
