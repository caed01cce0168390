#include "platform/Capture.h"

#include "platform/Failure.h"
#include "platform/KWinCapture.h"
#include "platform/PortalCapture.h"
#include "platform/Session.h"
#include "platform/WindowSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

namespace platform {
namespace {

// While the desktop takes the screenshot the windows repaint but take no command: user input waits
// in the queue and a request to close a window is refused, so nothing the capture's caller relies
// on goes.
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

} // namespace

QImage captureRect(const QRect& rect)
{
    if (waylandSession()) {
        if (rect.width() <= 0 || rect.height() <= 0)
            return {};
        // Both routes wait for the desktop while the windows repaint: no second capture meanwhile.
        static bool busy = false;
        if (busy)
            throw Failure("A screen capture is already running");
        busy = true;
        struct Done {
            ~Done() { busy = false; }
        } done;
        NoCommands guard;
        // KWin's own interface leaves the pointer out and writes no file; the portal is for
        // every other desktop, and for KWin when it does not answer us.
        if (std::optional<QImage> image = captureScreenViaKWin(rect))
            return *image;
        return captureScreenViaPortal(rect);
    }
    return captureScreen(rect);
}

WindowGoneWatch::WindowGoneWatch(QWindow* window)
{
    // Through Xwayland the root window shows none of the desktop, so its damage says nothing.
    if (!waylandSession())
        x11_ = std::make_unique<OffScreenWatch>(window);
}

WindowGoneWatch::~WindowGoneWatch() = default;

void WindowGoneWatch::wait()
{
    if (x11_) {
        x11_->waitUntilClean();
        return;
    }
    syncWithServer();
    // Xwayland has unmapped the window; the compositor drops it from the next frame it draws,
    // and the portal's picture is a frame drawn after its request. Two frames at 60 Hz leave
    // room for the unmap to reach the compositor first. Repaints go on meanwhile, input waits.
    QDeadlineTimer frames(40);
    while (!frames.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        QThread::msleep(1);
    }
}

} // namespace platform
