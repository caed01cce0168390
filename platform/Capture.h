#pragma once
#include <QImage>
#include <QRect>

#include <memory>

class QWindow;

// Reading the screen. One reader serves the whole run, chosen from the session the program
// started in: the X server's own pixels on X11, the desktop portal on a Wayland session (where
// an X grab through Xwayland sees no Wayland windows). Tests put a fake one in.
namespace platform {

class ScreenReader {
public:
    // Made just before a window is hidden; wait() returns once the screen no longer shows it.
    class WindowGone {
    public:
        virtual ~WindowGone() = default;
        virtual void wait() = 0;
    };

    virtual ~ScreenReader() = default;
    // The screen pixels of rect (screen coordinates, device pixels) in a new image of rect's
    // size; an empty rect gives a null image. Throws Failure when the screen cannot be read.
    virtual QImage read(const QRect& rect) = 0;
    virtual std::unique_ptr<WindowGone> watchWindowGone(QWindow* window) = 0;
};

// The reader in use.
ScreenReader& screenReader();

// Tests only: every later read goes to reader (nullptr puts the session's own back).
void setScreenReaderForTesting(std::unique_ptr<ScreenReader> reader);

// screenReader().read(rect).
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
    std::unique_ptr<ScreenReader::WindowGone> gone_;
};

} // namespace platform
