// Whether the FFmpeg libraries loaded at run time have the major versions
// the program was built against (a different major breaks the ABI).
#pragma once

#include <string>

namespace media {

// Empty when they do, else which library differs and how.
std::string CheckLibraryVersions();

} // namespace media
