#include "platform/Capture.h"

#include "platform/portal/KWinCapture.h"
#include "platform/portal/PortalCapture.h"
#include "platform/system/Failure.h"
#include "platform/system/Session.h"
#include "platform/x11/OffScreenWatch.h"
#include "platform/x11/ScreenGrab.h"
#include "platform/x11/WindowSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

namespace platform {
namespace {

// The X server's own pixels.
class X11Reader : public ScreenReader {
    QImage read(const QRect& rect) override { return captureScreen(rect); }

    std::unique_ptr<WindowGone> watchWindowGone(QWindow* window) override
    {
        struct Watch : WindowGone {
            explicit Watch(QWindow* window) : watch(window) {}
            void wait() override { watch.waitUntilClean(); }
            OffScreenWatch watch;
        };
        return std::make_unique<Watch>(window);
    }
};

// While the desktop takes the screenshot the windows repaint but take no command: user input
// waits in the queue and a request to close a window is refused, so nothing the capture's caller
// relies on goes.
class NoCommands : public QObject {
public:
    NoCommands() { qApp->installEventFilter(this); }
    ~NoCommands() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close) {
            e->ignore();
            return true;
        }
        return false;
    }
};

// A Wayland desktop's screenshot: KWin's own interface on KDE Plasma (no pointer, no file),
// otherwise, or when KWin does not answer us, the desktop portal's picture of the whole desktop,
// cropped. Through Xwayland the root window shows none of the desktop, so its damage says
// nothing of a window leaving.
class PortalReader : public ScreenReader {
    bool busy_ = false;

    QImage read(const QRect& rect) override
    {
        if (rect.width() <= 0 || rect.height() <= 0)
            return {};
        if (busy_)
            throw Failure("A screen capture is already running");
        busy_ = true;
        struct Done {
            bool& busy;
            ~Done() { busy = false; }
        } done{busy_};
        NoCommands guard;
        if (std::optional<QImage> image
            = captureScreenViaKWin(rect, desktopSize(), screenImageFormat()))
            return *image;
        return captureScreenViaPortal(rect, desktopSize(), screenImageFormat());
    }

    std::unique_ptr<WindowGone> watchWindowGone(QWindow*) override
    {
        struct Frames : WindowGone {
            void wait() override
            {
                syncWithServer();
                // Xwayland has unmapped the window; the compositor drops it from the next frame
                // it draws, and the portal's picture is a frame drawn after its request. Two
                // frames at 60 Hz leave room for the unmap to reach the compositor first.
                // Repaints go on meanwhile, input waits.
                QDeadlineTimer frames(40);
                while (!frames.hasExpired()) {
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
                    QThread::msleep(1);
                }
            }
        };
        return std::make_unique<Frames>();
    }
};

std::unique_ptr<ScreenReader>& current()
{
    static std::unique_ptr<ScreenReader> reader;
    return reader;
}

} // namespace

ScreenReader& screenReader()
{
    std::unique_ptr<ScreenReader>& reader = current();
    if (!reader) {
        if (waylandSession())
            reader = std::make_unique<PortalReader>();
        else
            reader = std::make_unique<X11Reader>();
    }
    return *reader;
}

void setScreenReaderForTesting(std::unique_ptr<ScreenReader> reader)
{
    current() = std::move(reader);
}

QImage captureRect(const QRect& rect) { return screenReader().read(rect); }

WindowGoneWatch::WindowGoneWatch(QWindow* window) : gone_(screenReader().watchWindowGone(window)) {}

WindowGoneWatch::~WindowGoneWatch() = default;

void WindowGoneWatch::wait() { gone_->wait(); }

} // namespace platform
