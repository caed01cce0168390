#pragma once
#include <QImage>
#include <QRect>

// Reading the screen through the desktop portal (org.freedesktop.portal.Screenshot), the way a
// program reads it on a Wayland desktop, where an X grab through Xwayland sees no Wayland
// windows. The portal writes a picture of the whole desktop; the program crops it to the rectangle
// it asked for.
namespace platform {

// The screen pixels of rect (screen coordinates as the program's X connection gives them) in
// a new image of rect's size, at the display's image format. Pixels outside the desktop are
// white. Waits for the portal's answer (at most a minute) without handling user input
// meanwhile; the windows still repaint. Throws Failure when the portal or its Screenshot service
// is missing, refuses, gives no answer in time or gives a picture that cannot be read.
QImage captureScreenViaPortal(const QRect& rect);

// The desktop's size in the program's screen coordinates (the X root window's size).
QSize desktopSize();

} // namespace platform
