#pragma once
#include <QImage>
#include <QRect>

#include <optional>

// Reading the screen through KWin's own screenshot interface (org.kde.KWin.ScreenShot2) on a
// KDE Plasma Wayland desktop. Unlike the desktop portal there, it can leave the mouse pointer
// out and writes no file. KWin answers only programs whose installed menu entry lists the
// interface under X-KDE-DBUS-Restricted-Interfaces.
namespace platform {

// The screen pixels of rect (the program's X coordinates, which are KWin's at scale 1, on a
// desktop of size desktop) in an image of rect's size and format, without the pointer; white
// outside the desktop. Nothing when KWin's interface is not there or does
// not answer this program (the caller then asks the portal); a refusal is remembered for the
// rest of the run. Waits for KWin without handling user input; the windows still repaint.
std::optional<QImage> captureScreenViaKWin(const QRect& rect, QSize desktop, QImage::Format format);

} // namespace platform
