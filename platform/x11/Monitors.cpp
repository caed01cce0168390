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

} // namespace

QRect primaryScreenRect()
{
    xcb_connection_t* c = xConnection();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!c || !screen)
        return {};
    const xcb_screen_t* root = rootScreen(c);
    const QRect whole(0, 0, root->width_in_pixels, root->height_in_pixels);
    // Qt keeps a screen's top-left in device pixels and scales only its size: the CRTC that
    // starts there is the primary display, in the server's own numbers.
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
    QRect rect = crtcAt(c, root->root, at);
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
