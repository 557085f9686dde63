// What the preview player needs from the desktop: a sound device and a way
// to draw into its panel widget. Both live in the upper library, which
// installs them at start-up (ui/media/DesktopPlayerOutputs.h); a player made
// without them plays silently on a wall clock and draws nothing.
#pragma once

#include "media/AudioOutput.h"
#include "media/PanelRenderer.h"

#include <functional>
#include <memory>

namespace media {

struct PlayerOutputs {
    // Empty: no device.
    std::function<std::unique_ptr<IAudioOutput>()> Audio;
    // Empty: pictures are decoded and reported but drawn nowhere.
    PanelRenderer::Factory Renderer;
};

// The outputs players use unless told otherwise. Set before the first player
// is made, on the GUI thread.
PlayerOutputs& DefaultPlayerOutputs();

} // namespace media
