#include "platform/WindowSystem.h"

#include "platform/Failure.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_screen_t* rootScreen(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

// A shared-memory segment kept between captures: making one costs more than the copy itself.
class ShmSegment {
public:
    ~ShmSegment() { release(); }

    // Attached segment of at least size bytes, or nullptr when the server offers no MIT-SHM.
    const uint8_t* ensure(xcb_connection_t* c, size_t size, xcb_shm_seg_t* seg)
    {
        if (c != conn_)
            release();
        if (size > size_ || !data_) {
            release();
            if (!available(c))
                return nullptr;
            int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
            if (id < 0)
                return nullptr;
            void* addr = shmat(id, nullptr, SHM_RDONLY);
            if (addr == reinterpret_cast<void*>(-1)) {
                shmctl(id, IPC_RMID, nullptr);
                return nullptr;
            }
            seg_ = xcb_generate_id(c);
            // Not read-only: the server writes the screen's pixels into it.
            auto err = reply(xcb_request_check(c, xcb_shm_attach_checked(c, seg_, id, 0)));
            // Marked for removal now: the segment goes with the last detach, even after a crash.
            shmctl(id, IPC_RMID, nullptr);
            if (err) {
                shmdt(addr);
                return nullptr;
            }
            conn_ = c;
            data_ = static_cast<uint8_t*>(addr);
            size_ = size;
        }
        *seg = seg_;
        return data_;
    }

private:
    bool available(xcb_connection_t* c)
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
        return ext && ext->present;
    }

    void release()
    {
        if (data_) {
            if (conn_ && !xcb_connection_has_error(conn_))
                xcb_shm_detach(conn_, seg_);
            shmdt(data_);
        }
        data_ = nullptr;
        size_ = 0;
        conn_ = nullptr;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_shm_seg_t seg_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

ShmSegment& shmSegment()
{
    static ShmSegment segment;
    return segment;
}

// Bytes per row of a ZPixmap image w pixels wide, as the server pads it.
int serverStride(xcb_connection_t* c, int w, int bytesPerPixel)
{
    int pad = 32;
    const int depth = rootScreen(c)->root_depth;
    for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            pad = it.data->scanline_pad;
    const int bits = w * bytesPerPixel * 8;
    return (bits + pad - 1) / pad * pad / 8;
}

// Copies h rows of w pixels from src into img at (dx, dy). At 32 bits the server leaves
// whatever a window drew in the fourth byte; RGB32 wants it opaque.
void blitRows(QImage& img, int dx, int dy, const uint8_t* src, int w, int h, int srcStride,
              int bytesPerPixel)
{
    for (int j = 0; j < h; ++j) {
        uint8_t* dst = img.scanLine(dy + j) + size_t(dx) * bytesPerPixel;
        const uint8_t* row = src + size_t(j) * srcStride;
        if (bytesPerPixel == 4) {
            // Rows start 4-byte aligned in both buffers; a plain loop the compiler vectorises.
            auto* __restrict d = reinterpret_cast<uint32_t*>(dst);
            const auto* __restrict s = reinterpret_cast<const uint32_t*>(row);
            for (int i = 0; i < w; ++i)
                d[i] = s[i] | 0xFF000000u;
        } else {
            std::memcpy(dst, row, size_t(w) * bytesPerPixel);
        }
    }
}

bool grabWithShm(xcb_connection_t* c, xcb_window_t root, const QRect& r, QImage& img, int dx,
                 int dy, int bytesPerPixel)
{
    const size_t stride = size_t(serverStride(c, r.width(), bytesPerPixel));
    xcb_shm_seg_t seg;
    const uint8_t* data = shmSegment().ensure(c, stride * r.height(), &seg);
    if (!data)
        return false;
    xcb_generic_error_t* err = nullptr;
    auto rep = reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
        &err));
    std::free(err);
    if (!rep)
        return false;
    blitRows(img, dx, dy, data, r.width(), r.height(), int(stride), bytesPerPixel);
    return true;
}

bool grabWithRequests(xcb_connection_t* c, xcb_window_t root, const QRect& r, QImage& img,
                      int dx, int dy, int bytesPerPixel)
{
    // One reply may not exceed the server's request size: take the rectangle in bands.
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4u;
    const int stride = serverStride(c, r.width(), bytesPerPixel);
    const int bandRows = std::max(1, int(std::min<uint32_t>(maxBytes / 2, 1u << 24) / stride));
    for (int y = 0; y < r.height(); y += bandRows) {
        const int rows = std::min(bandRows, r.height() - y);
        xcb_generic_error_t* err = nullptr;
        auto rep = reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(r.x()),
                          int16_t(r.y() + y), uint16_t(r.width()), uint16_t(rows), ~0u),
            &err));
        std::free(err);
        if (!rep)
            return false;
        blitRows(img, dx, dy + y, xcb_get_image_data(rep.get()), r.width(), rows, stride,
                 bytesPerPixel);
    }
    return true;
}

} // namespace

void setSeeThroughHole(QWindow* window, const QRect& hole)
{
    window->create();
    xcb_connection_t* c = connection();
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
        rects[n++] = {0, 0, uint16_t(big), uint16_t(hy)};                            // above
        rects[n++] = {0, int16_t(hy), uint16_t(hx), uint16_t(hh)};                   // left
        rects[n++] = {int16_t(hx + hw), int16_t(hy), uint16_t(big - hx - hw), uint16_t(hh)};
        rects[n++] = {0, int16_t(hy + hh), uint16_t(big), uint16_t(big - hy - hh)};  // below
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
    xcb_connection_t* c = connection();
    if (!c || !window->handle())
        return {};
    auto rep = reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), rootScreen(c)->root, 0, 0),
        nullptr));
    return rep ? QPoint(rep->dst_x, rep->dst_y) : QPoint();
}

QRect primaryScreenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Qt keeps a screen's top-left in native pixels and scales only its size.
    const QRect g = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(g.topLeft(), QSize(qRound(g.width() * ratio), qRound(g.height() * ratio)));
}

int screenBitsPerPixel()
{
    xcb_connection_t* c = connection();
    if (!c)
        return 32;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int depth = rootScreen(c)->root_depth;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel;
    return 32;
}

QImage::Format screenImageFormat()
{
    return screenBitsPerPixel() == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
}

void waitUntilOffScreen(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window->handle())
        return;
    // The window manager's frame is the root's child that holds our window.
    const xcb_window_t root = rootScreen(c)->root;
    xcb_window_t frame = xcb_window_t(window->winId());
    for (;;) {
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            break;
        frame = tree->parent;
    }
    for (int i = 0; i < 250; ++i) {
        auto attrs = reply(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr));
        if (!attrs || attrs->map_state == XCB_MAP_STATE_UNMAPPED)
            return;
        usleep(1000);
    }
}

QImage captureScreen(const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    xcb_connection_t* c = connection();
    if (!c || xcb_connection_has_error(c))
        throw Failure("Canvas does not allow drawing");

    const QImage::Format format = screenImageFormat();
    const int bytesPerPixel = format == QImage::Format_RGB16 ? 2 : 4;
    QImage img;
    try {
        img = QImage(rect.size(), format);
    } catch (const std::bad_alloc&) {
    }
    if (img.isNull())
        throw Failure("Out of system resources");

    xcb_screen_t* screen = rootScreen(c);
    const QRect visible = rect & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (visible != rect)
        img.fill(Qt::white); // what lies off the screen
    if (visible.isEmpty())
        return img;

    const int dx = visible.x() - rect.x(), dy = visible.y() - rect.y();
    if (!grabWithShm(c, screen->root, visible, img, dx, dy, bytesPerPixel)
        && !grabWithRequests(c, screen->root, visible, img, dx, dy, bytesPerPixel))
        throw Failure("Canvas does not allow drawing");
    return img;
}

} // namespace platform
