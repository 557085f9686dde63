// Installs the desktop's outputs for the preview player (media/PlayerOutputs.h):
// sound through the system's default device, pictures painted into the panel
// widget. Call once at start-up, on the GUI thread, before making a player.
#pragma once

namespace media {

void InstallDesktopPlayerOutputs();

} // namespace media
