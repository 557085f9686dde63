#include "media/EncoderLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

std::string CheckEncoderLibraries()
{
    struct Library {
        const char* name;
        unsigned version;
        unsigned expectedMajor;
    };
    const Library libraries[] = {
        {"libavutil", avutil_version(), LIBAVUTIL_VERSION_MAJOR},
        {"libavcodec", avcodec_version(), LIBAVCODEC_VERSION_MAJOR},
        {"libavformat", avformat_version(), LIBAVFORMAT_VERSION_MAJOR},
        {"libavfilter", avfilter_version(), LIBAVFILTER_VERSION_MAJOR},
        {"libswscale", swscale_version(), LIBSWSCALE_VERSION_MAJOR},
        {"libswresample", swresample_version(), LIBSWRESAMPLE_VERSION_MAJOR},
    };
    for (const Library& l : libraries)
        if ((l.version >> 16) != l.expectedMajor)
            return std::string(l.name) + " has major version " + std::to_string(l.version >> 16) + ", "
                + std::to_string(l.expectedMajor) + " is needed";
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
