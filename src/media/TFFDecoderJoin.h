// The decoding a joiner needs of each of its inputs: open one file (optionally
// with a forced format), report its streams, and hand out its decoded units one
// by one — video frames already run through a filter graph to the joined size
// and pixel format, audio chunks already converted to the joined channel count,
// sample rate and sample format. They are operations of a TFFDecoder, reached
// with JoinOperations(decoder); they keep their own open file, apart from the
// probe operations' one.
//
// Not thread-safe: one thread at a time (the GUI thread while the joiner is
// being filled and prepared, then the encoder's worker thread while it reads).
//
// Times are microseconds. Frame and chunk times count from the start of their
// own stream; Seek works on the file's time line (the container's start is 0).
#pragma once

#include "media/MediaTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;

namespace media {

struct JoinFileInfo {
    QString FileName;
    // Microseconds; <= 0 or NoMediaTime when the file states none.
    int64_t Duration = NoMediaTime;
};

struct JoinVideoInfo {
    // Upright size (a phone video's rotation is applied), -1 without video.
    int Width = -1;
    int Height = -1;
    int PixelFormat = -1;  // AVPixelFormat of the decoded pictures
    // Average frame rate when both parts are non-zero, else the real base rate.
    int FrameRateNum = 0;
    int FrameRateDen = 1;
};

struct JoinAudioInfo {
    int Channels = 0;
    int SampleRate = 0;
    int SampleFormat = -1;  // AVSampleFormat as decoded
};

enum class JoinDecodeResult { VideoFrame, AudioChunk, Finished };

// One unit answered by Decode. Valid until the next Decode, Seek, Reopen or close.
struct JoinDecodedUnit {
    // Presentation time from the start of its stream, or NoMediaTime when unknown.
    int64_t Time = NoMediaTime;
    // Video: the input's frame rate. Audio: unused.
    int FrameRateNum = 0;
    int FrameRateDen = 1;
    // Video: packed size of the filtered picture (planes one after another,
    // rows without gaps); copy it with CopyPicture. Audio: bytes in Samples.
    int Size = 0;
    // Audio: interleaved samples in the output format, and their duration.
    const uint8_t* Samples = nullptr;
    int64_t Duration = 0;
    // Video: the filtered picture.
    const AVFrame* Picture = nullptr;
};

class TFFDecoder;

class JoinDecoder {
public:
    JoinDecoder();
    ~JoinDecoder();
    JoinDecoder(const JoinDecoder&) = delete;
    JoinDecoder& operator=(const JoinDecoder&) = delete;

    // Opens fileName (closing what was open); formatName, when not empty, forces
    // FFmpeg's input format of that name. False with LastMessage() on failure.
    bool OpenFile(const QString& fileName, const QString& formatName = QString());
    // Opens the same file with the same forced format again: back at its start.
    // The video filter, output audio settings and decoded kinds stay.
    bool Reopen();
    void CloseFile();
    bool IsOpen() const;

    // Component name used in log lines (the joiner names its inputs).
    QString Name() const;
    void SetName(const QString& name);
    QString LastMessage() const;

    int VideoStreamCount() const;
    int AudioStreamCount() const;
    JoinFileInfo FileStreamInfo() const;
    JoinVideoInfo VideoStreamInfo() const;  // first video stream
    JoinAudioInfo AudioStreamInfo() const;  // first audio stream

    // Filter graph text applied to every decoded picture from now on (empty: none).
    void SetVideoFilter(const QString& filter);
    QString VideoFilter() const;
    // Every audio chunk is converted to these (<= 0 / -1: as decoded). The
    // sample format must be a packed one.
    void SetOutputAudioChannels(int channels);
    void SetOutputAudioSampleRate(int sampleRate);
    void SetOutputAudioSampleFormat(int sampleFormat);
    // Which kinds Decode hands out; packets of a kind left out are not decoded.
    void SetDecodeKinds(bool video, bool audio);

    // Next video frame or audio chunk of the file, or Finished at its end or on
    // an error (LastMessage() then says which).
    JoinDecodeResult Decode(JoinDecodedUnit& unit);
    // Writes the picture of the last video frame packed into dst (size bytes at
    // most); returns the bytes written, or < 0 when it does not fit.
    int CopyPicture(uint8_t* dst, int size) const;

    // Seeks by microseconds of the file's own time line (not one stream's).
    // flags: AVSEEK_FLAG_BACKWARD, AVSEEK_FLAG_ANY or 0. True on success.
    bool Seek(int64_t timeUs, int flags);

private:
    struct State;
    std::unique_ptr<State> s;
};

// The joiner's operations of a decoder, made on first use and kept with it.
JoinDecoder& JoinOperations(TFFDecoder& decoder);

} // namespace media
