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

// Watches a window leave the screen so that a whole-screen capture shows none of it. Made just
// before the window is hidden; waitUntilClean() after. Uses a connection of its own, whose
// events the toolkit does not take.
class OffScreenWatch {
public:
    explicit OffScreenWatch(QWindow* window);
    ~OffScreenWatch();
    OffScreenWatch(const OffScreenWatch&) = delete;
    OffScreenWatch& operator=(const OffScreenWatch&) = delete;

    // Returns once the window and its frame are unmapped, every pixel they covered has been
    // drawn again (the DAMAGE extension reports it), by the client of the window beneath where
    // that client repaints on exposure rather than by the server's background alone, and the
    // screen has been quiet for a moment; reacts to events, never polls. Throws
    // Failure("Canvas does not allow drawing") when no clean screen comes within about 450 ms
    // (a frozen window manager, a client beneath that is stopped or too busy to repaint).
    void waitUntilClean();

    // Milliseconds the last waitUntilClean() took.
    double lastWaitMs() const { return waitedMs_; }

private:
    struct State;
    State* state_;
    double waitedMs_ = 0;
};

// Copies the screen pixels of rect into a new image of rect's size, in screenImageFormat().
// Pixels outside the screen are white. Uses shared memory when the server offers it: the
// server writes into pooled memory that the image then wraps (platform/CaptureMemory.h). That
// memory is detached from the server, and the watch's connection closed, when the application
// is about to quit, while the X connection is still open. Throws Failure("Canvas does not
// allow drawing") when the screen cannot be read and Failure("Out of system resources") when the
// image cannot be had.
QImage captureScreen(const QRect& rect);

} // namespace platform
