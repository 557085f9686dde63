// Times in the engine are microseconds; "no time" is spelt NoMediaTime
// everywhere (it equals FFmpeg's AV_NOPTS_VALUE, which stays for FFmpeg's
// own fields).
#pragma once

#include "core/TimeText.h"

namespace media {

using core::MediaTime;
using core::NoMediaTime;

} // namespace media
