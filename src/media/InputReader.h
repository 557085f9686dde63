// Reads a task's input from the clip's start: seeks so that the first video
// packet is a keyframe at or before the target (some demuxers, MPEG-TS among
// them, land on any packet), then hands out the packets read while checking
// before those still to come.
#pragma once

#include "media/InputSource.h"

#include <deque>

namespace media {

class InputReader {
public:
    explicit InputReader(InputSource& source) : source_(source) {}

    // Seeks to targetUs (source time line, µs). videoStream is the stream whose
    // keyframe must start the read, -1 for none. A source that cannot seek is
    // read from where it stands, as the ffmpeg command line does.
    void SeekTo(int64_t targetUs, int videoStream);
    // Like InputSource::ReadPacket.
    int Read(AVPacket& packet);

private:
    InputSource& source_;
    std::deque<PacketPtr> ahead_;
};

// Every packet of this stream can start decoding (raw video, intra-only codecs).
bool IntraOnly(const InputStream& stream);

} // namespace media
