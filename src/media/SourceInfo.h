// What a job needs to know about the source on screen: the preview player
// implements this, and so can anything else that has probed the file.
#pragma once

#include <QString>
#include <cstdint>

namespace media {

// A frame rate as a fraction; 0/1 when the source has no video.
struct FrameRateFraction {
    int num = 0;
    int den = 1;
};

class ISourceInfo {
public:
    virtual ~ISourceInfo() = default;
    // Full path of the open source; empty when nothing is open.
    virtual QString FileName() const = 0;
    // Displayed (rotation applied) frame size; -1 without video.
    virtual int FrameWidth() const = 0;
    virtual int FrameHeight() const = 0;
    // Short container name as FFmpeg names it, e.g. "mov,mp4,m4a,3gp,3g2,mj2" or "rm".
    virtual QString FormatName() const = 0;
    // Frame rate of the first video stream.
    virtual FrameRateFraction FrameRate() const = 0;
};

} // namespace media
