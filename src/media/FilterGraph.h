// One chain of filters between a source that decoded frames are pushed into
// and a sink that filtered frames are pulled from: "buffer -> chain ->
// buffersink" for video, the "a" kinds for audio.
#pragma once

#include "media/FFmpegPtr.h"

#include <string>

namespace media {

struct FilterGraph {
    FilterGraphPtr Graph;
    AVFilterContext* Source = nullptr;
    AVFilterContext* Sink = nullptr;

    explicit operator bool() const { return Graph != nullptr; }
    void Reset();
    // Builds the graph (replacing any earlier one). sourceArgs are the
    // buffer/abuffer options (see VideoSourceArgs, AudioSourceArgs); an empty
    // chain passes the frames through. Empty text on success, else what failed.
    std::string Build(AVMediaType type, const std::string& sourceArgs, const std::string& chain);
};

// Buffer options for pictures like f, stamped in timeBase. The frame's pixel
// aspect, else fallbackAspect, else unknown.
std::string VideoSourceArgs(const AVFrame& f, AVRational timeBase, AVRational fallbackAspect = {0, 1});
// Abuffer options for audio like f, stamped in 1/sample rate. An unspecified
// channel order is taken as the default layout of that many channels.
std::string AudioSourceArgs(const AVFrame& f);

} // namespace media
