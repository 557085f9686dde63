// The ffmpeg command-line options a task's input and output strings may
// carry, parsed into settings. Each option keeps the command line's meaning;
// anything else is an error that names the option or the value.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace media {

struct InputSettings {
    std::optional<int64_t> Seek;   // -ss, microseconds
    std::string Format;            // -f
};

struct OutputSettings {
    bool CopyAll = false;                  // -c copy
    bool SmartCut = false;                 // -c smart: re-encode up to the first keyframe, copy the rest
    std::string VideoCodec;                // -c:v, an encoder name
    std::string AudioCodec;                // -c:a, an encoder name
    std::optional<int64_t> VideoBitrate;   // -b:v, bits per second
    std::optional<int64_t> AudioBitrate;   // -b:a, bits per second
    std::optional<AVRational> FrameRate;   // -r
    std::optional<int> Width, Height;      // -s
    std::optional<int> SampleRate;         // -ar
    std::optional<int> Channels;           // -ac
    std::optional<int> Threads;            // -threads (0 = automatic)
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;  // -pix_fmt
    std::optional<int64_t> Seek;           // -ss, microseconds
    std::optional<int64_t> Duration;       // -t, microseconds
};

// Both return an empty text on success, else what is wrong, e.g.
// unknown option "-vf" / bad value "abc" for "-b:v".
std::string ParseInputOptions(const QString& text, InputSettings& settings);
std::string ParseOutputOptions(const QString& text, OutputSettings& settings);

// A time as ffmpeg reads it ("12.5", "90", "00:01:30.5"), in microseconds.
std::optional<int64_t> ParseTime(const std::string& text);
// A bit rate as ffmpeg reads it ("947k", "3M", "64000"), in bits per second.
std::optional<int64_t> ParseBitrate(const std::string& text);

} // namespace media
