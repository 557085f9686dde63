/*
 * Compares the major version of each FFmpeg library loaded at run time with the major version in
 * the headers it was built against. It reports the first library that differs.
 */
#include "media/LibraryVersions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

std::string CheckLibraryVersions()
{
    struct Library {
        const char* name;
        unsigned runtime;
        unsigned built;
    };
    // Run-time values come from each library's version function, built ones from the header
    // macros. Only the major part is compared, so minor and micro differences pass.
    const Library libraries[] = {
        {"libavutil", avutil_version(), LIBAVUTIL_VERSION_INT},
        {"libavcodec", avcodec_version(), LIBAVCODEC_VERSION_INT},
        {"libavformat", avformat_version(), LIBAVFORMAT_VERSION_INT},
        {"libavfilter", avfilter_version(), LIBAVFILTER_VERSION_INT},
        {"libswscale", swscale_version(), LIBSWSCALE_VERSION_INT},
        {"libswresample", swresample_version(), LIBSWRESAMPLE_VERSION_INT},
    };
    // The loop returns at the first mismatch in this order, for example "libavcodec has major
    // version 61, 60 is needed". It returns an empty string when all six match.
    for (const Library& l : libraries)
        if (AV_VERSION_MAJOR(l.runtime) != AV_VERSION_MAJOR(l.built))
            return std::string(l.name) + " has major version " + std::to_string(AV_VERSION_MAJOR(l.runtime)) + ", "
                + std::to_string(AV_VERSION_MAJOR(l.built)) + " is needed";
    return {};
}

} // namespace media
