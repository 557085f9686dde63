// The one call the options dialogs make to edit a re-encoding record, kept
// apart from the dialog class so that callers need no widget header.
#pragma once

#include "core/EncodingSettings.h"

namespace core {

// Shows the shared encoding settings dialog (ui/core/TFrmMyEncode.h) modally for a
// source of the given size and frame rate. On OK the record is rewritten and
// the result is true; otherwise the record is left untouched.
bool EditEncodingSettings(EncodingSettings& settings, int width, int height, int frameRate);

} // namespace core
