// What the shadow needs of the desktop beyond Qt: whether translucent windows
// blend (a compositing manager runs) and stacking one top-level window
// directly below another. X11 through xcb; other platforms answer from what
// they are.
#pragma once

class QWidget;

namespace ui {

// X11: the _NET_WM_CM_S<screen> selection has an owner. Wayland: false (a
// client cannot place its windows, so a shadow could not follow). Windows
// and macOS always compose. Anything else (offscreen, minimal): false.
bool CompositingManagerRunning();

// Restacks window directly below owner (their top-level frames). Returns
// false where the platform offers no way.
bool StackBelow(QWidget* window, QWidget* owner);

} // namespace ui
