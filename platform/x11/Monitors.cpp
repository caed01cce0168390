#include "platform/x11/WindowSystem.h"
#include "platform/x11/XConnection.h"

#include "platform/x11/Xcb.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/randr.h>

#include <vector>

namespace platform {
namespace {

// The rectangle of the display (RandR CRTC) whose top-left is at, in the server's own numbers;
// a null one when there is none.
QRect crtcAt(xcb_connection_t* c, xcb_window_t root, const QPoint& at)
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present)
        return {};
    auto res = reply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res)
        return {};
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    const int n = xcb_randr_get_screen_resources_current_crtcs_length(res.get());
    std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
    for (int i = 0; i < n; ++i)
        cookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], res->config_timestamp));
    QRect found;
    for (const auto& cookie : cookies) {
        auto info = reply(xcb_randr_get_crtc_info_reply(c, cookie, nullptr));
        if (found.isNull() && info && info->mode != XCB_NONE && info->width && info->height
            && QPoint(info->x, info->y) == at)
            found = QRect(info->x, info->y, info->width, info->height);
    }
    return found;
}

// The primary monitor (RandR 1.5) in the server's own numbers: the one flagged primary, else the
// one whose top-left is at, else the first. Monitors may split one CRTC in two (`xrandr
// --setmonitor`) or join several (tiled panels). A null rectangle when the server lists none.
QRect primaryMonitor(xcb_connection_t* c, xcb_window_t root, const QPoint& at)
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present)
        return {};
    auto version
        = reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 5))
        return {};
    auto monitors
        = reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!monitors)
        return {};
    QRect primary, atCorner, first;
    for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem;
         xcb_randr_monitor_info_next(&m)) {
        if (!m.data->width || !m.data->height)
            continue;
        const QRect r(m.data->x, m.data->y, m.data->width, m.data->height);
        if (m.data->primary && primary.isNull())
            primary = r;
        if (r.topLeft() == at && atCorner.isNull())
            atCorner = r;
        if (first.isNull())
            first = r;
    }
    return !primary.isNull() ? primary : !atCorner.isNull() ? atCorner : first;
}

} // namespace

QRect primaryScreenRect()
{
    xcb_connection_t* c = xConnection();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!c || !screen)
        return {};
    const xcb_screen_t* root = rootScreen(c);
    const QRect whole(0, 0, root->width_in_pixels, root->height_in_pixels);
    // Qt keeps a screen's top-left in device pixels and scales only its size: where the server
    // has no monitor flagged primary, the monitor (or CRTC) that starts there is the primary
    // display, in the server's own numbers.
    const QPoint at = screen->geometry().topLeft();
    // Asked of the server only when the screen changed as Qt sees it (Qt follows RandR's
    // events), which spares every copy its round trips.
    static struct {
        xcb_connection_t* c = nullptr;
        QRect geometry;
        qreal ratio = 0;
        QRect rect;
    } known;
    if (known.c == c && known.geometry == screen->geometry()
        && known.ratio == screen->devicePixelRatio())
        return known.rect;
    QRect rect = primaryMonitor(c, root->root, at);
    if (rect.isNull())
        rect = crtcAt(c, root->root, at); // a server without RandR 1.5
    if (rect.isNull())
        rect = whole;
    known = {c, screen->geometry(), screen->devicePixelRatio(), rect};
    return rect;
}

QSize desktopSize()
{
    if (xcb_connection_t* c = xConnection()) {
        const xcb_screen_t* s = rootScreen(c);
        return QSize(s->width_in_pixels, s->height_in_pixels);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen->virtualSize() * screen->devicePixelRatio();
}

} // namespace platform
