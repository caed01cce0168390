#include "platform/Capture.h"

#include "platform/PortalCapture.h"
#include "platform/Session.h"
#include "platform/WindowSystem.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

namespace platform {

QImage captureRect(const QRect& rect)
{
    if (waylandSession())
        return captureScreenViaPortal(rect);
    return captureScreen(rect);
}

void waitUntilGone(QWindow* window)
{
    waitUntilOffScreen(window);
    if (!waylandSession())
        return;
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
