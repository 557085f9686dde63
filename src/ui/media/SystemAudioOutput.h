// The preview player's sound through the system's default output (QAudioSink).
#pragma once

#include "media/AudioOutput.h"

#include <memory>

namespace media {

std::unique_ptr<IAudioOutput> makeSystemAudioOutput();

} // namespace media
