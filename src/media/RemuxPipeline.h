// Stream copy ("-c copy"): the packets between the keyframe at or before the
// clip's start and the clip's end are copied into the new container, with
// their time stamps moved so the output starts at 0 and audio keeps its
// offset against video.
#pragma once

#include "media/EncoderTask.h"

namespace media {

// Runs the copy planned in task.Copy (RemuxPlan.h) into an opened output. Returns an empty text on success or
// when stopped, else what failed. The caller finishes the output.
std::string RunRemux(EncoderTask& task, OutputFile& output, TaskControl& control);

} // namespace media
