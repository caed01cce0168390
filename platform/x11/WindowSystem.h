#pragma once
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QObject;

class QWindow;

// The window system as the program needs it. Rectangles and points are in device (native)
// pixels; screen coordinates have (0, 0) at the top-left pixel of the primary display.
namespace platform {

// Makes `hole` (window coordinates) see-through: there the user sees, clicks and captures what
// lies beneath. Where a compositor shows the window's alpha (a window with an alpha channel
// through Xwayland, or on X11 while a compositing manager runs), the hole is left to the
// alpha-0 pixels painted there and only input goes through it, so that every window manager
// frames the window; elsewhere the hole is cut out of the window's shape. Creates the native
// window if it does not exist yet. Call again when a compositing manager starts or stops.
// Under mutter on X11 the hole is made in the window manager's frame too, and made there again
// whenever mutter changes the frame's input shape or moves the window in its frame.
void setSeeThroughHole(QWindow* window, const QRect& hole);

// False when the hole last made is no longer in place: the toolkit has put a new native window
// in place of the one that had it, or the window manager a new frame round it (mutter and xfwm4,
// on each new mapping). Cheap enough to ask at each exposure.
bool seeThroughHoleHolds(QWindow* window);

// True while a compositing manager runs on the X screen (it owns _NET_WM_CM_S0) and, under
// KWin, which keeps the selection while its compositing is suspended, KWin says it composites.
bool compositingManagerRunning();

// How long the window manager keeps drawing a window it has let go of, as it animates the
// window's leaving: mutter, alone or in GNOME Shell, on X11 and through Xwayland, fades and
// shrinks it for up to 250 ms. 0 for the others.
int leavingAnimationMs();

// KWin keeps the compositing manager's selection while its compositing is suspended; what it
// says of its compositing itself (over D-Bus) comes from here: whether it composites now, if it
// answers, and a way to be told of each change.
struct KWinCompositingSource {
    std::function<std::optional<bool>()> active;
    std::function<void(QObject* context, std::function<void()> changed)> onToggled;
};
void setKWinCompositingSource(KWinCompositingSource source);

// Calls `changed` each time a compositing manager starts or stops on the screen (the owner of
// _NET_WM_CM_S0 changes, or KWin suspends or resumes its compositing), from the event loop, for
// as long as `context` lives.
void onCompositingChange(QObject* context, std::function<void()> changed);

// Puts the window in or out of the band of windows kept above all others. On a window that is
// not shown this makes a new native window (shape it again afterwards); on a shown one Qt makes
// the new native window when it is next shown.
void setStaysOnTop(QWindow* window, bool on);

// Screen position of the window's own top-left pixel (its client area, not its frame).
QPoint windowOrigin(QWindow* window);

// The primary display's rectangle in screen coordinates and device pixels, as the server has it
// (its RandR monitor, else its CRTC, else the whole root), never a scaled size rounded back.
QRect primaryScreenRect();

// Returns once the X server has carried out every request made so far (a round trip).
void syncWithServer();

// Bits per pixel of the display's pixels (32 at depths 24 and 30, 16 at 15 and 16, 8 on a
// palette display).
int screenBitsPerPixel();

// The image format captures come in: RGB16 (depth 16), RGB555 (depth 15), Indexed8 with the
// colour map as its table (palette displays), RGB32 for everything else (depth 30 and other
// layouts are reduced to 8 bits a channel through the visual's masks).
QImage::Format screenImageFormat();

// The desktop's size in the program's screen coordinates (the X root window's size).
QSize desktopSize();

} // namespace platform
