// The duration of an opened media file, trusted only where its time stamps
// agree. Browser recordings state none, and some fragmented MP4 files state
// days for seconds of media; in both cases the packets still carry times.
#pragma once

#include <cstdint>

struct AVFormatContext;

namespace media {

// Duration in µs counted from the file's start time, or NoMediaTime when
// neither the container nor any time stamp tells it (raw streams).
//
// The stated duration is used as it is unless it is missing, only guessed
// from the bit rate, or reaches well past the end of the demuxer's index or
// past what the file's size allows; then the last time stamp near the end of
// the file decides (a full pass where the end cannot be reached by seeking).
// That reading happens on a second context opened on the same file, so fmt's
// read position and buffered packets are left as they are. fmt must have been
// through avformat_find_stream_info.
int64_t ReliableDuration(const AVFormatContext* fmt);

} // namespace media
