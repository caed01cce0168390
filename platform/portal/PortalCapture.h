#pragma once
#include <QImage>
#include <QRect>

// Reading the screen through the desktop portal (org.freedesktop.portal.Screenshot), the way a
// program reads it on a Wayland desktop, where an X grab through Xwayland sees no Wayland
// windows. The portal writes a picture of the whole desktop; the program crops it to the rectangle
// it asked for.
namespace platform {

// The screen pixels of rect (screen coordinates as the program's X connection gives them, on a
// desktop of that connection's size desktop) in a new image of rect's size and format. Pixels
// outside the desktop are white. Waits for the portal's answer (at most a minute) without handling
// user input meanwhile; the windows still repaint. Throws Failure when the portal or its Screenshot
// service is missing, refuses, gives no answer in time or gives a picture that cannot be read.
QImage captureScreenViaPortal(const QRect& rect, QSize desktop, QImage::Format format);

} // namespace platform
