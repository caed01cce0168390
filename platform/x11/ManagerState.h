#pragma once

class QWindow;

namespace platform {

// Whether a window manager still keeps the window: it has announced it Normal or Iconic
// (ICCCM's WM_STATE). A manager announces Withdrawn, or removes the property, once it has let
// go of a window its client took off the screen; a compositing manager drops the window from
// the picture it draws in the same step. False for a window no manager ever took on.
bool keptByWindowManager(const QWindow* window);

} // namespace platform
