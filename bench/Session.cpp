/*
 * Shared helpers for the benchmark runs: a millisecond clock, an event-loop pause, a plain file
 * write with an optional fdatasync, and checks on the form's window through the bare XCB
 * connection. waitFormOnScreen polls formOnScreen while still pumping Qt events. placeInterior
 * resizes and moves the form in steps, re-reading captureRect each time, until the interior
 * matches.
 */
#include "Session.h"

#include "capture/UniVistrall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void pause(int ms)
{
    QEventLoop loop;
    // The timer is parented to the loop, so it quits exec after ms while events keep being
    // processed.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool writeFile(const QString& path, const QByteArray& bytes, bool sync)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        // Writes may be partial, so the loop resumes from the new offset; an error or zero write
        // stops it with bytes left, which makes the result false.
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    // The descriptor is closed whether or not the write or fdatasync failed.
    const bool ok = left == 0 && (!sync || ::fdatasync(fd) == 0);
    return ::close(fd) == 0 && ok;
}

bool formOnScreen(const Viewfinder& v)
{
    QWindow* window = v.form->windowHandle();
    if (!window || !window->isExposed())
        return false;
    xcb_connection_t* c = v.bare->connection();
    const auto id = xcb_window_t(window->winId());
    // A failed request gives a null reply, which counts as not viewable.
    auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attrs);
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
    // A managed window must have been reparented away from the root, into the window manager's
    // frame.
    const bool framed = !v.managed || (tree && tree->parent != v.bare->root());
    std::free(tree);
    return viewable && framed;
}

bool waitFormOnScreen(const Viewfinder& v, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        if (formOnScreen(v))
            return true;
        usleep(200);
    }
    return false;
}

QRect placeInterior(const Viewfinder& v, const QRect& screen, QSize size, QPoint at)
{
    TFormPrincipal& f = *v.form;
    const qreal ratio = f.windowHandle()->devicePixelRatio();
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QRect now = f.captureRect();
        if (now.size() == size && screen.contains(now))
            return now;
        // The gap is in device pixels, so it is divided by the ratio; a 1000-wide interior wanted
        // at 1880 at ratio 2 widens the form by 440.
        f.resize(f.width() + qRound((size.width() - now.width()) / ratio),
                 f.height() + qRound((size.height() - now.height()) / ratio));
        f.move(f.pos()
               + QPoint(qRound((at.x() - now.x()) / ratio), qRound((at.y() - now.y()) / ratio)));
        // Gives the window manager time to apply the change; after ten tries the result is empty.
        pause(400);
    }
    return {};
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "vistrall_bench: %s\n", why.c_str());
    return 1;
}

} // namespace bench
