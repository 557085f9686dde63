// Probe decoder: opens one media file, reports what it holds and decodes its
// first video stream frame by frame. The cut job uses it to find keyframes,
// the join list to probe files and draw thumbnails, the player as its
// `Decoder`. Not thread-safe: one thread uses one decoder at a time.
//
// Times are microseconds on the file's own time line, counted from the
// container's start time (what the command line's -ss means), so a frame
// reported at T is found again by Seek(0, T).
#pragma once

#include "media/MediaTime.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

namespace media {

struct TVideoStreamInfo {
    // Displayed size (rotation applied); -1 when there is no video stream.
    int Width = -1;
    int Height = -1;
    // FFmpeg's AVPixelFormat of the decoded pictures; -1 (AV_PIX_FMT_NONE) without video.
    int PixelFormat = -1;
    // Average frame rate when both parts are non-zero, else the real base rate; 0/1 without video.
    int FrameRateNum = 0;
    int FrameRateDen = 1;
    // Clockwise rotation needed to show the picture upright: 0, 90, 180 or 270.
    int Rotation = 0;
    // Coded size before rotation.
    int CodedWidth = -1;
    int CodedHeight = -1;
};

struct TFileStreamInfo {
    // Microseconds; -1 when the container states no duration.
    int64_t Duration = -1;
    QString FileName;
};

class TFFDecoder {
public:
    TFFDecoder();
    ~TFFDecoder();
    TFFDecoder(const TFFDecoder&) = delete;
    TFFDecoder& operator=(const TFFDecoder&) = delete;

    // Opens a file (closing any open one). formatName, when not empty, forces
    // FFmpeg's input format of that name. False with LastErrorMessage on failure.
    bool OpenFile(const QString& fileName, const QString& formatName = QString());
    void CloseFile();
    bool IsOpen() const;

    // flags: 0 = the frame shown at pos (decodes from the keyframe before it);
    // AVSEEK_FLAG_BACKWARD = the keyframe at or before pos; AVSEEK_FLAG_ANY =
    // the demuxer's nearest packet, key or not; AVSEEK_FLAG_BYTE = pos is a
    // byte offset. The frame landed on is what the next DecodeNext returns.
    bool Seek(int flags, int64_t pos);
    // Decodes the next video frame; false at the end of the stream or on error.
    bool DecodeNext();
    // Time of the frame last decoded (µs), or NoMediaTime when unknown.
    int64_t FrameTime() const;
    // Byte offset in the file of the packet of the frame last decoded, -1 when unknown.
    int64_t FramePosition() const;
    // Whether the frame last decoded is a keyframe.
    bool FrameIsKey() const;
    // The frame last decoded as an upright RGB32 picture of the displayed size.
    bool CopyPicture(QImage& picture);

    QString FormatName() const;
    // Size of the open file in bytes, -1 when unknown or nothing is open.
    int64_t FileSize() const;
    // First video stream, -1 if none.
    int VideoStreamIndex() const;
    TVideoStreamInfo VideoStreamInfo(int streamIndex) const;
    TFileStreamInfo FileStreamInfo() const;
    QString LastErrorMessage() const;

    // Internal state, declared in TFFDecoderImpl.h so other media code
    // (the joiner's extra operations) can reach the open file.
    struct Impl;
    Impl& impl() { return *d; }
    const Impl& impl() const { return *d; }

private:
    std::unique_ptr<Impl> d;
};

} // namespace media
