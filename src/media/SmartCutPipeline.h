// Smart cut ("-c smart"): a clip that starts exactly at its start time while
// most of it is copied. The pictures from the start up to the next keyframe
// are decoded (from the keyframe before the start) and encoded again with the
// source's own codec and picture settings; from that keyframe on the packets
// are copied, and pictures between the last copied one and the clip's end
// that depend on frames after the end are encoded too. Audio and subtitles
// are copied from the packet nearest the start; sound the container cannot
// take as copied is split or re-encoded as the copy plan (task.Copy) says.
//
// H.264 (libx264; B-frames or not) and MPEG-4 Part 2 without B-frames are
// joined this way. A start on a keyframe is a plain stream copy. Other codecs, and any clip whose joins do
// not decode cleanly when read back, are written as an exact re-encode of the
// whole clip in the same container; a note of the task says so.
#pragma once

#include "media/EncoderTask.h"

namespace media {

// Checks before any file is written, the whole-clip re-encode it may come
// to included (the task's settings are switched for that check and back).
// Empty text when the task can run.
std::string CheckSmartCut(EncoderTask& task);

// Runs into an opened output. Empty text on success or when stopped, else
// what failed. The output is finished when this returns.
std::string RunSmartCut(EncoderTask& task, OutputFile& output, TaskControl& control);

} // namespace media
