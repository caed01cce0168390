#include "platform/x11/WindowSystem.h"
#include "platform/x11/XConnection.h"

#include "platform/x11/Xcb.h"

#include <QWindow>

#include <xcb/shape.h>

namespace platform {

void setSeeThroughHole(QWindow* window, const QRect& hole)
{
    window->create();
    xcb_connection_t* c = xConnection();
    if (!c)
        return;
    // Everything but the hole, drawn large so that a growing window is never clipped before its
    // next shape arrives.
    const int big = 0x7FFF;
    const int hx = hole.x(), hy = hole.y(), hw = hole.width(), hh = hole.height();
    xcb_rectangle_t rects[4];
    int n = 0;
    if (hw <= 0 || hh <= 0) {
        rects[n++] = {0, 0, uint16_t(big), uint16_t(big)};
    } else {
        rects[n++] = {0, 0, uint16_t(big), uint16_t(hy)}; // above
        rects[n++] = {0, int16_t(hy), uint16_t(hx), uint16_t(hh)}; // left
        rects[n++] = {int16_t(hx + hw), int16_t(hy), uint16_t(big - hx - hw), uint16_t(hh)};
        rects[n++] = {0, int16_t(hy + hh), uint16_t(big), uint16_t(big - hy - hh)}; // below
    }
    // The bounding shape alone: input follows it, so clicks in the hole reach what lies
    // beneath. An input shape of its own would also take the input from the window manager's
    // frame around us (openbox then leaves the title bar and its buttons dead).
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window->winId()), 0, 0, uint32_t(n), rects);
    xcb_flush(c);
}

void setStaysOnTop(QWindow* window, bool on)
{
    if (window->isVisible() || !window->handle()) {
        // Toggles _NET_WM_STATE_ABOVE on the mapped window; no new native window, no jump.
        window->setFlag(Qt::WindowStaysOnTopHint, on);
        return;
    }
    // Changed on a window that is not shown, the flag makes Qt replace the native window when
    // it is next shown, which takes our shape with it. Make the new one now instead, before
    // the caller shapes it.
    window->destroy();
    window->setFlag(Qt::WindowStaysOnTopHint, on);
    window->create();
}

QPoint windowOrigin(QWindow* window)
{
    xcb_connection_t* c = xConnection();
    if (!c || !window->handle())
        return {};
    auto rep = reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), rootScreen(c)->root, 0, 0),
        nullptr));
    return rep ? QPoint(rep->dst_x, rep->dst_y) : QPoint();
}

} // namespace platform
