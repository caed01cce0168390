#include "platform/Capture.h"

#include "platform/portal/KWinCapture.h"
#include "platform/portal/KWinCompositing.h"
#include "platform/portal/PortalCapture.h"
#include "platform/system/Failure.h"
#include "platform/system/Session.h"
#include "platform/x11/ManagerState.h"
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

constexpr int ReleaseTimeoutMs = 5000;

// The window system learns KWin's word on its compositing from the D-Bus side, before any
// window is made: whoever captures links this library in.
const bool kwinCompositingFollowed = [] {
    setKWinCompositingSource({kwinCompositingActive, onKWinCompositingToggled});
    return true;
}();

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

    std::unique_ptr<WindowGone> watchWindowGone(QWindow* window) override
    {
        struct Frames : WindowGone {
            explicit Frames(QWindow* w) : window(w), kept(keptByWindowManager(w)) {}
            void wait() override
            {
                syncWithServer();
                // The desktop's window manager lives in the compositor: once it has let go of
                // the window, the window is out of the picture the compositor draws. On a busy
                // machine that takes longer than any fixed pause; a manager that never says so
                // still gets a bounded wait. Repaints go on meanwhile, input waits.
                QDeadlineTimer released(kept ? ReleaseTimeoutMs : 0);
                while (!released.hasExpired() && keptByWindowManager(window))
                    pass();
                // Then two frames at 60 Hz for the picture to be drawn without it, after the
                // manager's animation of its leaving where there is one (GNOME's).
                QDeadlineTimer frames(40 + leavingAnimationMs());
                while (!frames.hasExpired())
                    pass();
            }
            static void pass()
            {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
                QThread::msleep(1);
            }
            QWindow* window;
            bool kept;
        };
        return std::make_unique<Frames>(window);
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
