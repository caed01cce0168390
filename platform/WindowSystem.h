#pragma once
#include <QImage>
#include <QRect>

class QWindow;

// The window system as the program needs it. Rectangles and points are in device (native)
// pixels; screen coordinates have (0, 0) at the top-left pixel of the primary display.
namespace platform {

// Leaves `hole` (window coordinates) out of the window's shape: there the user sees, clicks and
// captures what lies beneath. Creates the native window if it does not exist yet.
void setSeeThroughHole(QWindow* window, const QRect& hole);

// Puts the window in or out of the band of windows kept above all others. On a window that is
// not shown this makes a new native window (shape it again afterwards); on a shown one Qt makes
// the new native window when it is next shown.
void setStaysOnTop(QWindow* window, bool on);

// Screen position of the window's own top-left pixel (its client area, not its frame).
QPoint windowOrigin(QWindow* window);

// The primary display's rectangle in screen coordinates.
QRect primaryScreenRect();

// Bits per pixel of the display's pixels (32 on a 24-bit server, 16 on a 16-bit one).
int screenBitsPerPixel();

// The image format that holds the display's pixels as they are: RGB32 or RGB16.
QImage::Format screenImageFormat();

// Waits until a window just hidden is off the screen: the server has unmapped it and the window
// manager its frame (at most a quarter of a second; no events are handled meanwhile).
void waitUntilOffScreen(QWindow* window);

// Copies the screen pixels of rect into a new image of rect's size. Pixels outside the screen
// are white. Uses shared memory when the server offers it. Throws Failure("Canvas does not
// allow drawing") when the screen cannot be read and Failure("Out of system resources") when the
// image cannot be had.
QImage captureScreen(const QRect& rect);

} // namespace platform
