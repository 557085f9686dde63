// Where the encoder reads its packets from. A task's input is an InputSource:
// a libavformat demuxer for ordinary files, or a source registered by name
// (the joiner registers "ffjoin") that the encoder picks when the task's
// input options say "-f NAME". The encoder never knows what is behind it.
//
// Life of a source, and which thread calls what:
//   factory(fileName)             caller's thread (AddTask, the GUI thread)
//   SetInterrupt, ReadHeader      caller's thread, once, before anything else
//   ReadPacket, Seek              the encoder's worker thread, while the task runs
//   Close                         the thread that drops the task (worker or GUI),
//                                 exactly once, also after a failed ReadHeader;
//                                 the destructor closes a source not closed yet
//
// Results follow FFmpeg's convention: >= 0 success, AVERROR(...) failure,
// AVERROR(EAGAIN) from ReadPacket means "nothing this time, ask again"
// (the joiner answers so between two of its inputs), AVERROR_EOF the end.
#pragma once

#include "media/FFmpegPtr.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {

struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

// One stream as the source describes it. Raw video (AV_CODEC_ID_RAWVIDEO with
// width, height, format) and PCM audio (AV_CODEC_ID_PCM_*, sample_rate,
// ch_layout, format) are decoded by libavcodec like any other codec.
struct InputStream {
    int Index = 0;                               // position in InputHeader::Streams
    int Id = 0;                                  // container's stream id
    CodecParametersPtr Params;                   // owned copy; never null once described
    AVRational TimeBase{1, AV_TIME_BASE};        // of the packets' pts/dts/duration
    AVRational AvgFrameRate{0, 1};               // video: average rate, 0/1 when unknown
    AVRational RealFrameRate{0, 1};              // video: real base rate, 0/1 when unknown
    int64_t StartTime = AV_NOPTS_VALUE;          // in TimeBase
    int64_t Duration = AV_NOPTS_VALUE;           // in TimeBase
    // Display matrix side data (phone video), kept by stream copy and turned
    // into upright frames when re-encoding.
    std::optional<std::array<int32_t, 9>> DisplayMatrix;
    // Stream disposition (AV_DISPOSITION_*), e.g. attached pictures to skip.
    int Disposition = 0;

    AVMediaType Type() const { return Params ? Params->codec_type : AVMEDIA_TYPE_UNKNOWN; }
};

// What ReadHeader found out about the whole input.
struct InputHeader {
    std::vector<InputStream> Streams;
    int64_t StartTime = AV_NOPTS_VALUE;  // microseconds; the time line's first stamp
    int64_t Duration = AV_NOPTS_VALUE;   // microseconds; AV_NOPTS_VALUE when not known
    int64_t BitRate = 0;                 // bits per second, 0 when not known
    std::string FormatName;              // short name, e.g. "mov,mp4,m4a,3gp,3g2,mj2", "ffjoin"

    // Adds a stream described by a copy of the given parameters and returns it.
    InputStream& AddStream(const AVCodecParameters& params, AVRational timeBase);
};

class InputSource {
public:
    virtual ~InputSource() = default;
    InputSource() = default;
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // Opens the input and fills Header(). 0 or an AVERROR.
    virtual int ReadHeader() = 0;
    // Next packet of any stream: stream_index, pts, dts, duration in that stream's
    // TimeBase, AV_PKT_FLAG_KEY on keyframes. Returns >= 0 (for instance the byte
    // count), AVERROR(EAGAIN), AVERROR_EOF or another AVERROR.
    virtual int ReadPacket(AVPacket& packet) = 0;
    // Repositions the input near timestampUs on the source's own time line (the
    // same scale as the packets' stamps, converted to microseconds: a file that
    // starts at 1.4 s is sought to its start with 1400000). Flags are
    // AVSEEK_FLAG_BACKWARD / AVSEEK_FLAG_ANY; with AVSEEK_FLAG_BYTE the value is a
    // byte position instead. A source that cannot seek by bytes or frames
    // answers AVERROR(EINVAL). 0 or an AVERROR.
    virtual int Seek(int64_t timestampUs, int flags) = 0;
    // Releases what ReadHeader opened. Safe to call more than once.
    virtual void Close() = 0;

    // The stream set and timing found by ReadHeader.
    const InputHeader& Header() const { return header_; }
    // A text that says why the last operation failed, when the source knows more
    // than the error code (e.g. "FFJoiner is empty."); empty otherwise.
    const std::string& ErrorText() const { return errorText_; }
    // Called during blocking I/O; a callback returning non-zero makes the pending
    // read fail with AVERROR_EXIT. Set before ReadHeader.
    void SetInterrupt(const AVIOInterruptCB& callback) { interrupt_ = callback; }

protected:
    InputHeader header_;
    std::string errorText_;
    AVIOInterruptCB interrupt_{nullptr, nullptr};
};

using InputSourcePtr = std::unique_ptr<InputSource>;
// Makes an unopened source for the given file name text (for "ffjoin" the
// joiner's identity). Must not return null.
using InputSourceFactory = std::function<InputSourcePtr(const QString& fileName)>;

// Registry of extra input formats, named as in "-f NAME". Registering a name
// again replaces its factory. Thread-safe.
void RegisterInputFormat(const std::string& name, InputSourceFactory factory);
void UnregisterInputFormat(const std::string& name);
bool IsInputFormatRegistered(const std::string& name);

// The source for a task's input: the registered format named formatName if
// there is one, else a libavformat demuxer (forced to formatName when that is
// not empty). Unopened: the caller sets the interrupt and calls ReadHeader.
// Null with a message in *error when formatName names no known format.
InputSourcePtr CreateInputSource(const QString& fileName, const std::string& formatName,
                                 std::string* error);

} // namespace media
