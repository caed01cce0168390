#pragma once
#include <QImage>
#include <QRect>

#include <memory>

class QWindow;

// One way to read the screen, whichever window system runs: the X server's own pixels on X11,
// the desktop portal on a Wayland session.
namespace platform {

class OffScreenWatch;

// The screen pixels of rect (screen coordinates, device pixels) in a new image of rect's size;
// an empty rect gives a null image. Throws Failure as the backend in use does.
QImage captureRect(const QRect& rect);

// Made just before a window is hidden; wait() returns once the screen no longer shows it, so
// that a capture taken next cannot hold any of it. Throws Failure("Canvas does not allow
// drawing") when no clean screen comes in time.
class WindowGoneWatch {
public:
    explicit WindowGoneWatch(QWindow* window);
    ~WindowGoneWatch();
    WindowGoneWatch(const WindowGoneWatch&) = delete;
    WindowGoneWatch& operator=(const WindowGoneWatch&) = delete;

    void wait();

private:
    std::unique_ptr<OffScreenWatch> x11_;
};

} // namespace platform
