// Whether the FFmpeg libraries in use are the ones the engine was built for
// and offer every encoder the output formats need.
#pragma once

#include <string>

namespace media {

// Empty text when they are, else what is missing or of the wrong version.
std::string CheckEncoderLibraries();

} // namespace media
