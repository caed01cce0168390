#include "platform/x11/WindowPlacement.h"
#include "platform/x11/XConnection.h"

#include "platform/x11/Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>

namespace platform {
namespace {

// i3 names its IPC socket on the root window; sway hands its own to every program it starts.
bool tilingManager(xcb_connection_t* c)
{
    if (qEnvironmentVariableIsSet("SWAYSOCK"))
        return true;
    const auto r = reply(xcb_get_property_reply(c,
                                                xcb_get_property(c, 0, rootScreen(c)->root,
                                                                 internAtom(c, "I3_SOCKET_PATH"),
                                                                 XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                                                nullptr));
    return r && r->type != XCB_ATOM_NONE;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* c)
{
    static const xcb_atom_t atom = internAtom(c, "_NET_FRAME_EXTENTS");
    return atom;
}

// Follows one window through its first showing and places it again each time its window
// manager announces a frame other than the one last used (managers may announce it in pieces).
// The announcement arrives as a property change on our own window; Qt's idea of the frame, taken
// from the window tree, can be caught half-built just after mapping, so it is not used. The
// follower ends when the window is first hidden: from then on the window stays where it is.
class Placer : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr const char* Name = "vistrall-placer";

    Placer(QWidget* window, ScreenPlacement placement)
        : QObject(window), window_(window), placement_(placement)
    {
        setObjectName(QLatin1String(Name));
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Placer() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // Places the window with the frame known now.
    void place()
    {
        const std::optional<QMargins> device
            = window_->windowHandle() ? frameExtents(window_->windowHandle()) : std::nullopt;
        placed_ = device;
        QMargins frame;
        if (device) {
            const qreal ratio = window_->windowHandle()->devicePixelRatio();
            frame = QMargins(qRound(device->left() / ratio), qRound(device->top() / ratio),
                             qRound(device->right() / ratio), qRound(device->bottom() / ratio));
        }
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QSize client = placement_.outerSize.isValid()
            ? placement_.outerSize.shrunkBy(frame).expandedTo(QSize(1, 1))
            : window_->size();
        const QSize outer = client.grownBy(frame);
        const QRect s = screen->geometry();
        const int share = std::max(1, placement_.aboveShare);
        const QPoint corner(s.x() + std::max(0, (s.width() - outer.width()) / 2),
                            s.y() + std::max(0, (s.height() - outer.height()) / share));
        // The client area is placed directly, so Qt's own guess at the frame plays no part.
        window_->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), client));
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            check();
            break;
        case QEvent::Hide:
            if (shown_) {
                finished_ = true;
                deleteLater();
            }
            break;
        default:
            break;
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !window_->windowHandle())
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev);
        xcb_connection_t* c = xConnection();
        if (c && pn->window == xcb_window_t(window_->windowHandle()->winId())
            && pn->atom == frameExtentsAtom(c))
            QMetaObject::invokeMethod(
                this, [this] { check(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void check()
    {
        if (finished_ || !window_->isVisible() || !window_->windowHandle())
            return;
        // The first showing fixes the size a dialog lays itself out at: place it with that.
        if (!shown_) {
            shown_ = true;
            place();
            return;
        }
        const std::optional<QMargins> now = frameExtents(window_->windowHandle());
        if (now && now != placed_)
            place();
    }

    QWidget* window_;
    ScreenPlacement placement_;
    std::optional<QMargins> placed_;
    bool shown_ = false;
    bool finished_ = false;
};

} // namespace

std::optional<QMargins> frameExtents(const QWindow* window)
{
    xcb_connection_t* c = xConnection();
    if (!c || !window || !window->handle())
        return std::nullopt;
    const xcb_atom_t atom = frameExtentsAtom(c);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    const auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    std::optional<QMargins> margins;
    if (r && r->format == 32 && xcb_get_property_value_length(r.get()) == 16) {
        // left, right, top, bottom
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    return margins;
}

void floatOnTilingManager(QWindow* window)
{
    xcb_connection_t* c = xConnection();
    if (!c || !window->handle() || !tilingManager(c))
        return;
    const xcb_atom_t types[] = {internAtom(c, "_NET_WM_WINDOW_TYPE_DIALOG"),
                                internAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                        internAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(c);
}

// The frame round a window as the window tree shows it, for managers that announce none (i3):
// what its top-level ancestor adds round it. Nothing when the window is a top-level itself.
std::optional<QMargins> frameInTree(xcb_connection_t* c, xcb_window_t w)
{
    const xcb_window_t root = rootScreen(c)->root;
    xcb_window_t top = w;
    for (;;) {
        const auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t parent = tree->parent;
        if (parent == root || parent == XCB_NONE)
            break;
        top = parent;
    }
    if (top == w)
        return std::nullopt;
    const auto frame = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    const auto client = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    const auto at = reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    std::optional<QMargins> margins;
    if (frame && client && at) {
        const int left = at->dst_x - frame->x, top = at->dst_y - frame->y;
        margins = QMargins(left, top, frame->width - client->width - left,
                           frame->height - client->height - top);
    }
    return margins;
}

KeptPlace::KeptPlace(QWidget* window) : window_(window)
{
    QWindow* w = window->windowHandle();
    if (!w || !window->isVisible())
        return;
    client_ = w->geometry();
    std::optional<QMargins> device = frameExtents(w);
    if (!device && xConnection())
        device = frameInTree(xConnection(), xcb_window_t(w->winId()));
    if (device) {
        const qreal ratio = w->devicePixelRatio();
        frame_ = client_.topLeft()
            - QPoint(qRound(device->left() / ratio), qRound(device->top() / ratio));
    }
}

// Puts a window shown again back at its client position should the window manager map it
// elsewhere all the same (i3 takes any position for the frame's, whatever the gravity says): one
// move, as soon as the window shows up, then it leaves the window to the user. The window
// manager places a window before it maps it: once the window is exposed in its frame, or moved
// with a button held (the user's hand, on the title bar or the menu bar), the correction is over.
class PlaceCorrection : public QObject {
public:
    PlaceCorrection(QWidget* window, QPoint client)
        : QObject(window), window_(window), client_(client)
    {
        window->installEventFilter(this);
        if (window->windowHandle())
            window->windowHandle()->installEventFilter(this);
        // A manager that never reports the window placed: no correction after a moment.
        QTimer::singleShot(2000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        const bool placing = e->type() == QEvent::Move || e->type() == QEvent::Show;
        const bool exposed = e->type() == QEvent::Expose;
        QWindow* w = window_ ? window_->windowHandle() : nullptr;
        if (!(placing || exposed) || !w || !window_->isVisible() || done_)
            return false;
        if (placing && buttonHeld()) {
            finish();
            return false;
        }
        if ((exposed && !w->isExposed()) || !frameExtentsKnownOrNone(w))
            return false;
        if (w->position() != client_)
            w->setPosition(client_);
        finish();
        return false;
    }

private:
    void finish()
    {
        done_ = true;
        deleteLater();
    }

    static bool buttonHeld()
    {
        xcb_connection_t* c = xConnection();
        if (!c)
            return false;
        const auto p = reply(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, rootScreen(c)->root), nullptr));
        return p
            && (p->mask
                & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4
                   | XCB_BUTTON_MASK_5));
    }

    // The window manager has framed the window (it is no longer a child of the root), or there
    // is none: where the window stands now is where it stays.
    static bool frameExtentsKnownOrNone(QWindow* w)
    {
        xcb_connection_t* c = xConnection();
        if (!c)
            return true;
        const xcb_window_t root = rootScreen(c)->root;
        const auto tree
            = reply(xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(w->winId())), nullptr));
        const bool framed = !tree || tree->parent != root;
        if (framed)
            return true;
        const auto wm = reply(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, root, internAtom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                             0, 1),
            nullptr));
        const bool managed = wm && xcb_get_property_value_length(wm.get()) == 4;
        return !managed;
    }

    QPointer<QWidget> window_;
    QPoint client_;
    bool done_ = false;
};

void KeptPlace::restore() const
{
    QWindow* w = window_->windowHandle();
    if (!w || client_.isNull())
        return;
    if (frame_)
        // Announced as the frame's position (north-west gravity), not the client's.
        w->setFramePosition(*frame_);
    else
        w->setPosition(client_.topLeft());
    new PlaceCorrection(window_, client_.topLeft());
}

void placeOnPrimaryScreen(QWidget* window, ScreenPlacement placement)
{
    // A window placed anew drops the follower of its earlier showing.
    for (QObject* old :
         window->findChildren<QObject*>(QLatin1String(Placer::Name), Qt::FindDirectChildrenOnly))
        delete old;
    (new Placer(window, placement))->place();
}

} // namespace platform
