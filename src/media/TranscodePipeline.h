// Re-encoding: decode from the input seek point, drop what lies before the
// output -ss, stop at -t; video through a filter graph (rotation, frame rate,
// scale, pixel format), audio through one that trims, resamples and cuts the
// samples into the encoder's frame size; then encode and mux.
#pragma once

#include "media/EncoderTask.h"

#include <string>
#include <vector>

namespace media {

// Checks, before any file is written, that the output's codecs can take the
// settings (sample rate, frame rate, size, channels, pixel format) and that
// the input has something to encode. Empty text when it can, else a message
// naming the codec and the value. What the encoding will do differently from
// what was asked (a frame size rounded to one the encoder takes) goes to *notes.
std::string CheckTranscode(const EncoderTask& task, std::vector<std::string>* notes = nullptr);

// Runs the re-encode into an opened output. Empty text on success or when
// stopped, else what failed. The caller finishes the output.
std::string RunTranscode(EncoderTask& task, OutputFile& output, TaskControl& control);

} // namespace media
