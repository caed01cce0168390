#include "platform/x11/OffScreenWatch.h"
#include "platform/x11/XConnection.h"

#include "platform/system/Failure.h"
#include "platform/x11/EventConnection.h"
#include "platform/x11/WindowSystem.h"
#include "platform/x11/Xcb.h"

#include <QElapsedTimer>
#include <QRegion>
#include <QWindow>

#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {
namespace {

// The window manager's frame: the root's child that holds window (window itself without one).
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
{
    xcb_window_t w = window;
    for (;;) {
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return w;
        w = tree->parent;
    }
}

// What a window's bounding shape leaves out of it, in root coordinates.
QRegion shapedOut(xcb_connection_t* c, xcb_window_t w, const QRect& rect)
{
    auto extents = reply(xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, w), nullptr));
    if (!extents || !extents->bounding_shaped)
        return {};
    auto rects = reply(xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_BOUNDING), nullptr));
    if (!rects)
        return {};
    QRegion shape;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(rects.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(rects.get()); ++i)
        shape += QRect(rect.x() + r[i].x, rect.y() + r[i].y, r[i].width, r[i].height);
    return QRegion(rect) - shape;
}

// What the mapped windows stacked above top (a child of root) cover, in root coordinates.
QRegion coveredFromAbove(xcb_connection_t* c, xcb_window_t root, xcb_window_t top)
{
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get()); // bottom to top
    const int n = xcb_query_tree_children_length(tree.get());
    int at = 0;
    while (at < n && children[at] != top)
        ++at;
    std::vector<xcb_get_window_attributes_cookie_t> attrCookies;
    std::vector<xcb_get_geometry_cookie_t> geoCookies;
    for (int i = at + 1; i < n; ++i) {
        attrCookies.push_back(xcb_get_window_attributes(c, children[i]));
        geoCookies.push_back(xcb_get_geometry(c, children[i]));
    }
    QRegion covered;
    for (int i = at + 1; i < n; ++i) {
        auto attrs
            = reply(xcb_get_window_attributes_reply(c, attrCookies[size_t(i - at - 1)], nullptr));
        auto geo = reply(xcb_get_geometry_reply(c, geoCookies[size_t(i - at - 1)], nullptr));
        if (!attrs || !geo || attrs->map_state != XCB_MAP_STATE_VIEWABLE
            || attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const int b = geo->border_width;
        const QRect outer(geo->x, geo->y, geo->width + 2 * b, geo->height + 2 * b);
        covered += QRegion(outer) - shapedOut(c, children[i], outer.adjusted(b, b, -b, -b));
    }
    return covered;
}

// The longest the user waits for the screen beneath to come back, and how long the screen must
// then stay still: clients beneath commonly paint 5-30 ms after they are exposed, some in two
// passes, and busy ones 60-150 ms.
constexpr int kWaitLimitMs = 450;
constexpr int kQuietMs = 30;

// A window beneath whose client draws it again when it is exposed: until the client has drawn
// there, what the server painted (the window's background) is not its content.
struct Repainted {
    xcb_window_t window;
    QPoint origin; // of its inside, in root coordinates
};

// The windows beneath top (a child of root) that are visible somewhere in area and that another
// client listens to exposures of. Neither the root window (the desktop's background is the
// server's own to paint) nor the toolkit's own windows (they cannot repaint while the caller
// waits) are among them.
std::vector<Repainted> repaintedBeneath(xcb_connection_t* c, xcb_window_t root, xcb_window_t top,
                                        const QRegion& area)
{
    std::vector<Repainted> found;
    if (area.isEmpty())
        return found;
    const uint32_t idMask = xcb_get_setup(c)->resource_id_mask;
    xcb_connection_t* qt = xConnection();
    const uint32_t ownBase = qt ? xcb_get_setup(qt)->resource_id_base : 0;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return found;
    // Level by level, each level's requests sent before any reply is read.
    std::vector<Repainted> level; // windows, with the origin of their parent's inside
    const xcb_window_t* children = xcb_query_tree_children(tree.get()); // bottom to top
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && children[i] != top; ++i)
        level.push_back({children[i], QPoint()});
    while (!level.empty()) {
        std::vector<xcb_get_window_attributes_cookie_t> attrCookies;
        std::vector<xcb_get_geometry_cookie_t> geoCookies;
        for (const Repainted& w : level) {
            attrCookies.push_back(xcb_get_window_attributes(c, w.window));
            geoCookies.push_back(xcb_get_geometry(c, w.window));
        }
        std::vector<Repainted> parents;
        std::vector<xcb_query_tree_cookie_t> treeCookies;
        for (size_t i = 0; i < level.size(); ++i) {
            auto attrs = reply(xcb_get_window_attributes_reply(c, attrCookies[i], nullptr));
            auto geo = reply(xcb_get_geometry_reply(c, geoCookies[i], nullptr));
            if (!attrs || !geo || attrs->map_state != XCB_MAP_STATE_VIEWABLE
                || attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            const int b = geo->border_width;
            const QRect outer(level[i].origin + QPoint(geo->x, geo->y),
                              QSize(geo->width + 2 * b, geo->height + 2 * b));
            if (!area.intersects(outer))
                continue;
            const Repainted inside{level[i].window, outer.topLeft() + QPoint(b, b)};
            if ((attrs->all_event_masks & XCB_EVENT_MASK_EXPOSURE)
                && (!qt || (inside.window & ~idMask) != ownBase))
                found.push_back(inside);
            parents.push_back(inside);
            treeCookies.push_back(xcb_query_tree(c, inside.window));
        }
        level.clear();
        for (size_t i = 0; i < parents.size(); ++i) {
            auto sub = reply(xcb_query_tree_reply(c, treeCookies[i], nullptr));
            if (!sub)
                continue;
            const xcb_window_t* kids = xcb_query_tree_children(sub.get());
            for (int k = 0; k < xcb_query_tree_children_length(sub.get()); ++k)
                level.push_back({kids[k], parents[i].origin});
        }
    }
    return found;
}

} // namespace

struct OffScreenWatch::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t client = 0, frame = 0;
    xcb_damage_damage_t damage = 0;
    uint8_t damageEvent = 0;
    bool onScreen = false; // the frame was mapped when the watch began
    QRegion uncovered; // what the window and its frame covered, in root coordinates
    QRect frameRect; // where the frame stood, border included
    std::vector<Repainted> repainted; // windows beneath whose exposures we are told of
    // How long the window manager animates the window's leaving: it draws it for that long
    // after letting go, a frame at a time, and a quiet moment between two frames on a busy
    // machine is not the end.
    int animationMs = 0;
};

OffScreenWatch::OffScreenWatch(QWindow* window) : state_(new State)
{
    State& s = *state_;
    if (!window || !window->handle() || !xConnection())
        return;
    EventConnection& events = keptEvents();
    xcb_connection_t* c = events.get();
    if (!c)
        return;
    s.c = c;
    xcb_screen_t* screen = rootScreen(c);
    s.client = xcb_window_t(window->winId());
    s.frame = topLevelOf(c, s.client, screen->root);
    auto attrs
        = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, s.frame), nullptr));
    auto geo = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, s.frame), nullptr));
    auto origin = reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, s.client, screen->root, 0, 0), nullptr));
    auto clientGeo = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, s.client), nullptr));
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE || !geo || !origin || !clientGeo)
        return; // minimised or gone already: nothing of it is on the screen
    s.onScreen = true;
    const int border = geo->border_width;
    const QRect frameRect(geo->x, geo->y, geo->width + 2 * border, geo->height + 2 * border);
    s.frameRect = frameRect;
    const QRect clientRect(origin->dst_x, origin->dst_y, clientGeo->width, clientGeo->height);
    // Where the shapes leave holes the screen already shows what lies beneath.
    s.uncovered = (QRegion(frameRect)
                   - shapedOut(c, s.frame, frameRect.adjusted(border, border, -border, -border))
                   - shapedOut(c, s.client, clientRect))
        & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // Windows stacked above the frame hide part of it: nothing changes there when it goes.
    s.uncovered -= coveredFromAbove(c, screen->root, s.frame);
    // Told of the unmapping (or destruction) of both windows, and of every drawing on the screen.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, s.frame, XCB_CW_EVENT_MASK, &mask);
    if (s.client != s.frame)
        xcb_change_window_attributes(c, s.client, XCB_CW_EVENT_MASK, &mask);
    if (events.damage()) {
        s.damage = xcb_generate_id(c);
        xcb_damage_create(c, s.damage, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        s.damageEvent = events.damageEvent();
        // The server paints an exposed window's background, then tells its client: told as
        // well, we know which drawing came after that, from the client.
        s.repainted = repaintedBeneath(c, screen->root, s.frame, s.uncovered);
        const uint32_t exposures = XCB_EVENT_MASK_EXPOSURE;
        for (const Repainted& w : s.repainted)
            xcb_change_window_attributes(c, w.window, XCB_CW_EVENT_MASK, &exposures);
    }
    if (s.damage)
        s.animationMs = leavingAnimationMs();
    // All of it in place before the window is hidden on the toolkit's connection.
    roundTrip(c);
}

OffScreenWatch::~OffScreenWatch()
{
    State& s = *state_;
    if (s.c && !xcb_connection_has_error(s.c)) {
        const uint32_t none = 0;
        xcb_change_window_attributes(s.c, s.frame, XCB_CW_EVENT_MASK, &none);
        if (s.client != s.frame)
            xcb_change_window_attributes(s.c, s.client, XCB_CW_EVENT_MASK, &none);
        for (const Repainted& w : s.repainted)
            xcb_change_window_attributes(s.c, w.window, XCB_CW_EVENT_MASK, &none);
        if (s.damage)
            xcb_damage_destroy(s.c, s.damage);
        // A round trip, then whatever came (errors for a frame already destroyed included).
        roundTrip(s.c);
        while (reply(xcb_poll_for_queued_event(s.c))) {}
    }
    delete state_;
}

void OffScreenWatch::waitUntilClean()
{
    State& s = *state_;
    QElapsedTimer clock;
    clock.start();
    waitedMs_ = 0;
    if (xcb_connection_t* qt = xConnection())
        xcb_flush(qt); // the unmapping goes out now
    if (!s.c || !s.onScreen)
        return;
    if (xcb_connection_has_error(s.c))
        throw Failure("Canvas does not allow drawing");

    bool frameGone = false;
    qint64 frameGoneAt = 0;
    const int animationMs = s.animationMs;
    const qint64 limitMs = kWaitLimitMs + animationMs;
    QRegion redrawn; // drawn since the frame left
    std::optional<QRegion> sinceRestack; // drawn since the frame was last restacked
    // Parts exposed in windows whose clients have not drawn there since: what the screen shows
    // there is the server's background, not yet the window's content.
    std::vector<QRegion> awaited;
    qint64 lastDrawn = 0; // when the screen last changed, ms since the start
    const int fd = xcb_get_file_descriptor(s.c);
    for (;;) {
        while (const auto ev = reply(xcb_poll_for_event(s.c))) {
            const uint8_t type = ev->response_type & 0x7F;
            if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
                // Both events start with the event window and then the window concerned.
                const auto* un = reinterpret_cast<xcb_unmap_notify_event_t*>(ev.get());
                if (un->window == s.frame && !frameGone) {
                    // A destruction after the unmapping changes nothing on the screen.
                    frameGone = true;
                    if (sinceRestack)
                        redrawn += *sinceRestack;
                    lastDrawn = frameGoneAt = clock.elapsed();
                }
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                // i3 first lowers the frame beneath the windows around it, which are drawn
                // there at once, and unmaps it afterwards: what is drawn from a restacking on
                // counts once the frame has gone.
                const auto* cf = reinterpret_cast<xcb_configure_notify_event_t*>(ev.get());
                if (cf->window == s.frame && !frameGone
                    && QRect(cf->x, cf->y, cf->width + 2 * cf->border_width,
                             cf->height + 2 * cf->border_width)
                        == s.frameRect)
                    sinceRestack = QRegion();
            } else if (type == XCB_EXPOSE) {
                const auto* e = reinterpret_cast<xcb_expose_event_t*>(ev.get());
                for (const Repainted& w : s.repainted)
                    if (w.window == e->window) {
                        const QRegion part = s.uncovered
                            & QRect(w.origin + QPoint(e->x, e->y), QSize(e->width, e->height));
                        if (!part.isEmpty())
                            awaited.push_back(part);
                    }
            } else if (s.damage && type == s.damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(ev.get());
                if (d->damage == s.damage) {
                    const QRect area(d->area.x, d->area.y, d->area.width, d->area.height);
                    if (sinceRestack && !frameGone)
                        *sinceRestack += area;
                    if (frameGone)
                        redrawn += area;
                    // The client's own drawing comes after its exposure reached us.
                    std::erase_if(awaited, [&](const QRegion& r) { return r.intersects(area); });
                    lastDrawn = clock.elapsed();
                }
            }
        }
        if (xcb_connection_has_error(s.c))
            break;
        const qint64 now = clock.elapsed();
        // Without DAMAGE the unmapping is all there is to know.
        const bool covered
            = frameGone && (!s.damage || ((s.uncovered - redrawn).isEmpty() && awaited.empty()));
        const bool animated = frameGone && now - frameGoneAt >= animationMs;
        if (covered && animated && (!s.damage || now - lastDrawn >= kQuietMs))
            break;
        if (now >= limitMs) {
            if (covered)
                break; // a screen that never stops changing, but nothing of ours left on it
            waitedMs_ = double(clock.nsecsElapsed()) / 1e6;
            throw Failure("Canvas does not allow drawing");
        }
        qint64 wake = limitMs;
        if (covered)
            wake = std::min<qint64>(
                wake, std::max<qint64>(lastDrawn + kQuietMs, frameGoneAt + animationMs));
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, int(std::max<qint64>(1, wake - now)));
    }
    waitedMs_ = double(clock.nsecsElapsed()) / 1e6;
    if (xcb_connection_has_error(s.c)) {
        keptEvents().release();
        s.c = nullptr;
        throw Failure("Canvas does not allow drawing");
    }
}

} // namespace platform
