// Opening a media file for reading, the same way everywhere: an optional
// forced input format, an optional interrupt for blocking reads, and the
// stream information read before anything else looks at the streams.
#pragma once

#include "media/FFmpegPtr.h"

#include <QString>

#include <string>

namespace media {

// The opened file, or null with the reason in *error ("unknown input format
// \"x\"", "cannot open it: ...", "cannot read its stream information: ...")
// and FFmpeg's error code in *code when given; the caller adds which file.
// formatName empty: found from the file.
InputFormatPtr OpenInput(const QString& fileName, const QString& formatName, std::string* error,
                         AVIOInterruptCB interrupt = {nullptr, nullptr}, int* code = nullptr);

} // namespace media
