// Reads back a written file where re-encoded and copied video meet and
// decodes those stretches: every packet must give a clean frame and the time
// stamps must keep going forward. Used after a smart cut, which must never
// hand over a file that does not play.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

namespace media {

struct JoinCheckPlan {
    int VideoStream = 0;                      // index in the written file
    // Decode from the start until the first packet shown at or after this
    // time (µs of the file's time line).
    int64_t DecodeUntil = 0;
    // When set, also decode from the keyframe shown at this time to the end.
    int64_t DecodeFromKeyframe = AV_NOPTS_VALUE;
};

// Empty text when everything decoded; else what went wrong.
std::string CheckJoins(const QString& fileName, const JoinCheckPlan& plan);

} // namespace media
