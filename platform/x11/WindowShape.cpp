#include "platform/x11/WindowSystem.h"
#include "platform/x11/XConnection.h"

#include "platform/system/Session.h"
#include "platform/x11/Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <functional>

namespace platform {
namespace {

// _NET_WM_CM_S0: the program works on the first screen, as rootScreen() does.
xcb_atom_t compositingSelection(xcb_connection_t* c)
{
    static xcb_connection_t* known = nullptr;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (known != c) {
        atom = internAtom(c, "_NET_WM_CM_S0");
        known = c;
    }
    return atom;
}

// True when the window's alpha channel reaches the screen: the window has one (a 32-bit
// visual), and a compositor draws it. Through Xwayland the Wayland compositor always does; on
// X11, a compositing manager announces itself by owning _NET_WM_CM_S0.
bool alphaShows(xcb_connection_t* c, xcb_window_t w)
{
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!geometry || geometry->depth != 32)
        return false;
    return waylandSession() || compositingManagerRunning();
}

// The name the window manager gives itself (_NET_SUPPORTING_WM_CHECK's _NET_WM_NAME), or empty.
QByteArray windowManagerName(xcb_connection_t* c)
{
    auto check = reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, rootScreen(c)->root, internAtom(c, "_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!check || xcb_get_property_value_length(check.get()) != 4)
        return {};
    const xcb_window_t wm = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
    auto name = reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, wm, internAtom(c, "_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    if (!name)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                      xcb_get_property_value_length(name.get()));
}

// Whether the hole is better left to the alpha than cut out of the shape. Through Xwayland
// always (KWin frames no shaped window there). On X11 for the managers that frame no shaped
// window (KWin, xfwm4) or leave its title bar dead (mutter takes no input there, nor on the
// close button); others frame it, and some (fluxbox) give their frame no hole for input unless
// the client's bounding shape has one, while compositors honour the shape.
bool leaveHoleToAlpha(xcb_connection_t* c, xcb_window_t w)
{
    if (!alphaShows(c, w))
        return false;
    if (waylandSession())
        return true;
    const QByteArray wm = windowManagerName(c);
    return wm == "KWin" || wm == "Xfwm4" || wm == "Mutter";
}

// mutter's frame covers the client whole and takes no input shape from it: the frame itself
// needs the hole for input, or clicks there end on the frame. It makes a new frame each time
// the window is mapped again.
bool holeNeededInFrame(xcb_connection_t* c)
{
    return !waylandSession() && windowManagerName(c) == "Mutter";
}

// The parent of w: the window manager's frame, or the root window when there is none.
xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t w)
{
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    return tree ? tree->parent : XCB_NONE;
}

// KWin's own word on whether it composites, where the platform layer provides one.
KWinCompositingSource& kwinSource()
{
    static KWinCompositingSource source;
    return source;
}

// KWin as the X11 window manager (through Xwayland it is the Wayland compositor as well, and
// composites always).
bool kwinOnX11(xcb_connection_t* c)
{
    return !waylandSession() && windowManagerName(c) == "KWin";
}

// Where the hole was last made: which window, in which frame (or the root window). A manager
// that frames the window anew when it is mapped again (mutter, xfwm4) takes the shape from us
// only when told it changed, so a new frame needs the shape sent again.
struct ShapedHole {
    xcb_window_t window = XCB_NONE;
    xcb_window_t parent = XCB_NONE;
    // Made in mutter's frame as well: what to make again should the frame lose it.
    QPointer<QWindow> inFrameOf;
    QRect hole;
};
ShapedHole lastHole;

// Whether the frame round the window still lets input through the hole. mutter sets its frame's
// input shape afresh when it works its frame out again, as it may do a moment after mapping the
// window, which takes the hole away.
bool holeHoldsInFrame(xcb_connection_t* c)
{
    if (parentOf(c, lastHole.window) != lastHole.parent)
        return false;
    auto at = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, lastHole.window), nullptr));
    auto input = reply(xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, lastHole.parent, XCB_SHAPE_SK_INPUT), nullptr));
    if (!at || !input)
        return true;
    const QRect hole = lastHole.hole.translated(at->x, at->y);
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(input.get());
    const int n = xcb_shape_get_rectangles_rectangles_length(input.get());
    for (int i = 0; i < n; ++i)
        if (QRect(r[i].x, r[i].y, r[i].width, r[i].height).intersects(hole))
            return false;
    return true;
}

// Watches the frame that has the hole, and makes the hole again when the window manager has
// changed the frame's input shape or the client's place in it.
class FrameHoleWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit FrameHoleWatch(xcb_connection_t* c) : QObject(QCoreApplication::instance()), c_(c)
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id);
        if (!ext || !ext->present)
            return;
        shapeNotify_ = uint8_t(ext->first_event + XCB_SHAPE_NOTIFY);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FrameHoleWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    // Asks for the frame's shape changes, once for each new frame.
    void watch(xcb_window_t frame)
    {
        if (frame == watched_ || !shapeNotify_)
            return;
        xcb_shape_select_input(c_, frame, 1);
        watched_ = frame;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !lastHole.inFrameOf || checkQueued_)
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        bool changed = false;
        if (shapeNotify_ && ev->response_type == shapeNotify_) {
            auto* shape = reinterpret_cast<xcb_shape_notify_event_t*>(ev);
            changed = shape->affected_window == lastHole.parent
                && shape->shape_kind == XCB_SHAPE_SK_INPUT;
        } else if ((ev->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
            // Sent ones too: mutter puts a new frame's client in place after our first look at
            // it, and follows that move with a sent event, which Qt keeps in place of the real
            // one (it passes on only the last of a run of them for a window).
            changed
                = reinterpret_cast<xcb_configure_notify_event_t*>(ev)->window == lastHole.window;
        }
        if (changed) {
            checkQueued_ = true;
            // Out of the event dispatch: the check talks to the server.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    checkQueued_ = false;
                    if (lastHole.inFrameOf && !holeHoldsInFrame(c_))
                        setSeeThroughHole(lastHole.inFrameOf, lastHole.hole);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    xcb_connection_t* c_;
    uint8_t shapeNotify_ = 0;
    xcb_window_t watched_ = XCB_NONE;
    bool checkQueued_ = false;
};

void watchFrameHole(xcb_connection_t* c, xcb_window_t frame)
{
    static QPointer<FrameHoleWatch> watch;
    if (!watch && QCoreApplication::instance())
        watch = new FrameHoleWatch(c);
    if (watch)
        watch->watch(frame);
}

// Calls back whenever the owner of _NET_WM_CM_S0 changes: a compositing manager
// started, stopped or was replaced. The XFixes events come on the toolkit's own connection.
class CompositingWatch : public QObject, public QAbstractNativeEventFilter {
public:
    CompositingWatch(xcb_connection_t* c, QObject* context, std::function<void()> changed)
        : QObject(context), changed_(std::move(changed))
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!ext || !ext->present)
            return;
        reply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
        notifyEvent_ = uint8_t(ext->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        selection_ = compositingSelection(c);
        xcb_xfixes_select_selection_input(
            c, rootScreen(c)->root, selection_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~CompositingWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !notifyEvent_)
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7F) == notifyEvent_
            && reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(ev)->selection == selection_)
            // Out of the event dispatch: the callback talks to the server.
            QMetaObject::invokeMethod(this, changed_, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> changed_;
    uint8_t notifyEvent_ = 0;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
};

} // namespace

void setSeeThroughHole(QWindow* window, const QRect& hole)
{
    window->create();
    xcb_connection_t* c = xConnection();
    if (!c)
        return;
    const xcb_window_t w = xcb_window_t(window->winId());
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
    ShapedHole shaped;
    shaped.window = w;
    shaped.parent = parentOf(c, w);
    if (leaveHoleToAlpha(c, w)) {
        // The compositor shows the alpha-0 hole as what lies beneath: no bounding shape, which
        // KWin and xfwm4 answer with no frame at all. An input shape sends clicks through. It
        // reaches far above and left of the window too: openbox gives its frame the client's
        // input shape, mutter's frame gets it from us below, and the title bar, above the
        // client, must keep its input.
        const int16_t far = -0x3FFF;
        for (int i = 0; i < n; ++i) {
            xcb_rectangle_t& r = rects[i];
            if (r.x == 0) {
                r.x = far;
                r.width = uint16_t(r.width - far);
            }
            if (r.y == 0) {
                r.y = far;
                r.height = uint16_t(r.height - far);
            }
        }
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w, 0, 0, XCB_NONE);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w,
                             0, 0, uint32_t(n), rects);
        if (holeNeededInFrame(c)) {
            auto at = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
            if (at && shaped.parent != at->root) {
                xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                     XCB_CLIP_ORDERING_UNSORTED, shaped.parent, at->x, at->y,
                                     uint32_t(n), rects);
                if (hw > 0 && hh > 0) {
                    shaped.inFrameOf = window;
                    shaped.hole = hole;
                    watchFrameHole(c, shaped.parent);
                }
            }
        }
    } else {
        // Nothing composites: the hole must be cut out of the window. Input follows the
        // bounding shape, so clicks in the hole reach what lies beneath; an input shape of its
        // own would also take the input from the frame round us (openbox then leaves the title
        // bar and its buttons dead).
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, w, 0, 0, XCB_NONE);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             w, 0, 0, uint32_t(n), rects);
    }
    lastHole = shaped;
    xcb_flush(c);
}

bool seeThroughHoleHolds(QWindow* window)
{
    xcb_connection_t* c = xConnection();
    if (!c || !window->handle())
        return true;
    const xcb_window_t w = xcb_window_t(window->winId());
    if (w != lastHole.window)
        return false;
    return parentOf(c, w) == lastHole.parent;
}

int leavingAnimationMs()
{
    xcb_connection_t* c = xConnection();
    if (!c)
        return 0;
    const QByteArray wm = windowManagerName(c);
    // Its longest effect, with a frame at 60 Hz to draw the end.
    return wm == "Mutter" || wm == "GNOME Shell" ? 250 + 17 : 0;
}

bool compositingManagerRunning()
{
    xcb_connection_t* c = xConnection();
    if (!c)
        return false;
    auto owner = reply(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, compositingSelection(c)), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return false;
    // KWin keeps the selection while its compositing is suspended.
    if (kwinSource().active && kwinOnX11(c))
        return kwinSource().active().value_or(true);
    return true;
}

void onCompositingChange(QObject* context, std::function<void()> changed)
{
    xcb_connection_t* c = xConnection();
    if (!c || !QCoreApplication::instance())
        return;
    if (kwinSource().onToggled && kwinOnX11(c))
        kwinSource().onToggled(context, changed);
    new CompositingWatch(c, context, std::move(changed));
}

void setKWinCompositingSource(KWinCompositingSource source) { kwinSource() = std::move(source); }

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
