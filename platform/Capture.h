#pragma once
#include <QImage>
#include <QRect>

class QWindow;

// One way to read the screen, whichever window system runs: the X server's own pixels on X11,
// the desktop portal on a Wayland session.
namespace platform {

// The screen pixels of rect (screen coordinates, device pixels) in a new image of rect's size;
// an empty rect gives a null image. Throws Failure as the backend in use does.
QImage captureRect(const QRect& rect);

// After window has been hidden: returns once the screen no longer shows it, so that a capture
// taken next does not hold it.
void waitUntilGone(QWindow* window);

} // namespace platform
