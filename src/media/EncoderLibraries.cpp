/*
 * Checks the library versions first, then looks up by name each encoder the output formats rely
 * on, and reports every missing one in one message.
 */
#include "media/EncoderLibraries.h"

#include "media/LibraryVersions.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

std::string CheckEncoderLibraries()
{
    if (std::string e = CheckLibraryVersions(); !e.empty())
        return e;
    const char* encoders[] = {"libx264", "libxvid", "libmp3lame", "mpeg4", "flv", "wmv1",
                              "wmv2", "mpeg1video", "mpeg2video", "ac3"};
    std::string missing;
    for (const char* e : encoders)
        if (!avcodec_find_encoder_by_name(e))
            missing += (missing.empty() ? "" : ", ") + std::string(e);
    if (!missing.empty())
        return "the FFmpeg libraries lack the encoder(s) " + missing;
    return {};
}

} // namespace media
