#include "platform/WindowSystem.h"
#include "platform/XConnection.h"

#include "platform/CaptureMemory.h"
#include "platform/Failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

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

// The second connection, for events the toolkit's own reader would otherwise take.
class EventConnection {
public:
    ~EventConnection() { release(); }

    // Open connection with DAMAGE set up, or nullptr.
    xcb_connection_t* get()
    {
        if (c_)
            return c_;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return nullptr;
        }
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
        if (ext && ext->present)
            std::free(
                xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        damage_ = ext && ext->present;
        damageEvent_ = damage_ ? ext->first_event : 0;
        c_ = c;
        return c_;
    }
    bool damage() const { return damage_; }
    uint8_t damageEvent() const { return damageEvent_; }

    void release()
    {
        if (c_)
            xcb_disconnect(c_);
        c_ = nullptr;
    }

private:
    xcb_connection_t* c_ = nullptr;
    bool damage_ = false;
    uint8_t damageEvent_ = 0;
};

// A 32-bit screen's pixels come with whatever a window drew in their fourth byte, and RGB32
// wants it opaque. Rather than a second pass over every pixel, the server composites the screen
// into a 32-bit pixmap over our shared memory, which writes the opaque alpha as it copies: one
// pass, as fast as a plain grab. Needs RENDER and shared pixmaps; found out once.
class OpaqueGrab {
public:
    // True when the server has written r, opaque, into block's first rows.
    bool grab(xcb_connection_t* c, xcb_window_t root, const QRect& r,
              const capturememory::Block& block)
    {
        if (!usable(c) || !block.seg)
            return false;
        if (!rootPicture_) {
            rootPicture_ = xcb_generate_id(c);
            // Windows are part of the screen's picture, as in a plain grab of the root.
            const uint32_t mode = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
            xcb_render_create_picture(c, rootPicture_, root, rootFormat_,
                                      XCB_RENDER_CP_SUBWINDOW_MODE, &mode);
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_shm_create_pixmap(c, pixmap, root, uint16_t(r.width()), uint16_t(r.height()), 32,
                              block.seg, 0);
        const xcb_render_picture_t target = xcb_generate_id(c);
        xcb_render_create_picture(c, target, pixmap, argbFormat_, 0, nullptr);
        const xcb_void_cookie_t done = xcb_render_composite_checked(
            c, XCB_RENDER_PICT_OP_SRC, rootPicture_, XCB_NONE, target, int16_t(r.x()),
            int16_t(r.y()), 0, 0, 0, 0, uint16_t(r.width()), uint16_t(r.height()));
        xcb_render_free_picture(c, target);
        xcb_free_pixmap(c, pixmap);
        // The check's round trip also means the server has finished writing.
        if (xcb_generic_error_t* err = xcb_request_check(c, done)) {
            std::free(err);
            usable_ = false; // the plain grab from now on
            return false;
        }
        return !xcb_connection_has_error(c);
    }

    void release(xcb_connection_t* c)
    {
        if (rootPicture_ && c && !xcb_connection_has_error(c)) {
            xcb_render_free_picture(c, rootPicture_);
            xcb_flush(c);
        }
        rootPicture_ = 0;
        checked_ = usable_ = false;
    }

private:
    bool usable(xcb_connection_t* c)
    {
        if (checked_)
            return usable_;
        checked_ = true;
        const xcb_screen_t* screen = rootScreen(c);
        const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
        if (!render || !render->present || !shm || !shm->present)
            return false;
        auto version = reply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        if (!version || !version->shared_pixmaps
            || version->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
            return false;
        // A 32-bit pixmap's rows must be the capture's own: 4 bytes a pixel, no padding.
        bool pixmaps32 = false;
        for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); it.rem;
             xcb_format_next(&it))
            if (it.data->depth == 32)
                pixmaps32 = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
        if (!pixmaps32)
            return false;
        std::free(xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
        auto formats = reply(
            xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
        if (!formats)
            return false;
        for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.get()); f.rem;
             xcb_render_pictforminfo_next(&f)) {
            const xcb_render_directformat_t& d = f.data->direct;
            if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->depth == 32
                && d.alpha_shift == 24 && d.alpha_mask == 0xFF && d.red_shift == 16
                && d.red_mask == 0xFF && d.green_shift == 8 && d.green_mask == 0xFF
                && d.blue_shift == 0 && d.blue_mask == 0xFF)
                argbFormat_ = f.data->id;
        }
        for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem;
             xcb_render_pictscreen_next(&s))
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem;
                 xcb_render_pictdepth_next(&d))
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem;
                     xcb_render_pictvisual_next(&v))
                    if (v.data->visual == screen->root_visual)
                        rootFormat_ = v.data->format;
        usable_ = argbFormat_ && rootFormat_;
        return usable_;
    }

    bool checked_ = false;
    bool usable_ = false;
    xcb_render_pictformat_t argbFormat_ = 0;
    xcb_render_pictformat_t rootFormat_ = 0;
    xcb_render_picture_t rootPicture_ = 0;
};

// What the program keeps of the X server between captures. Released when the application is
// about to quit or goes (whichever comes first), both while the toolkit's connection is open: a
// static destructor would run after it is closed, and libxcb would then touch freed memory.
struct Kept {
    EventConnection events;
    OpaqueGrab opaque;

    void release()
    {
        opaque.release(xConnection());
        // The capture memory the server has attached; images still alive keep their own mapping.
        capturememory::detachAll();
        events.release();
    }
};

class KeptRelease : public QObject {
public:
    using QObject::QObject;
    ~KeptRelease() override;
};

bool releaseHooked = false;

Kept& kept()
{
    static Kept k;
    if (!releaseHooked && QCoreApplication::instance()) {
        releaseHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { kept().release(); });
        new KeptRelease(QCoreApplication::instance());
    }
    return k;
}

KeptRelease::~KeptRelease()
{
    releaseHooked = false;
    kept().release();
}

// How the display stores a pixel: bits per pixel, row padding and the visual's layout.
struct PixelLayout {
    int depth = 24;
    int bitsPerPixel = 32;
    int scanlinePad = 32;
    bool msbFirst = false; // the server's image byte order
    bool palette = false; // PseudoColor, StaticColor and grey visuals
    uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF;
    QImage::Format format = QImage::Format_RGB32;
    QList<QRgb> colourTable; // palette displays: the colour map, entry by pixel value

    int stride(int w) const
    {
        const qint64 bits = qint64(w) * bitsPerPixel;
        return int((bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8);
    }
};

PixelLayout pixelLayout(xcb_connection_t* c, bool withColourTable)
{
    PixelLayout l;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = rootScreen(c);
    l.depth = screen->root_depth;
    l.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == l.depth) {
            l.bitsPerPixel = it.data->bits_per_pixel;
            l.scanlinePad = it.data->scanline_pad;
        }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                l.red = v.data->red_mask;
                l.green = v.data->green_mask;
                l.blue = v.data->blue_mask;
                l.palette = v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR
                    && v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR;
            }
    const bool little = !l.msbFirst && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if (l.palette && l.bitsPerPixel == 8 && l.depth <= 8) {
        l.format = QImage::Format_Indexed8;
        if (withColourTable) {
            // Every pixel value the depth allows, looked up in the root's colour map.
            const int n = 1 << l.depth;
            std::vector<uint32_t> pixels(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                pixels[size_t(i)] = uint32_t(i);
            auto rep = reply(xcb_query_colors_reply(
                c, xcb_query_colors(c, screen->default_colormap, uint32_t(n), pixels.data()),
                nullptr));
            const int got = rep ? xcb_query_colors_colors_length(rep.get()) : 0;
            const xcb_rgb_t* rgb = rep ? xcb_query_colors_colors(rep.get()) : nullptr;
            for (int i = 0; i < 256; ++i)
                l.colourTable.append(
                    i < got ? qRgb(rgb[i].red >> 8, rgb[i].green >> 8, rgb[i].blue >> 8)
                            : qRgb(0, 0, 0));
        }
    } else if (l.palette) {
        l.format = QImage::Format_Invalid; // deeper palettes: none seen in use
    } else if (little && l.bitsPerPixel == 16 && l.red == 0xF800 && l.green == 0x07E0
               && l.blue == 0x001F) {
        l.format = QImage::Format_RGB16;
    } else if (little && l.bitsPerPixel == 16 && l.red == 0x7C00 && l.green == 0x03E0
               && l.blue == 0x001F) {
        l.format = QImage::Format_RGB555;
    } else {
        l.format = QImage::Format_RGB32;
    }
    return l;
}

// Where a mask's bits lie and how to bring them to 8 bits.
struct Channel {
    int shift, bits;
    explicit Channel(uint32_t mask)
        : shift(mask ? std::countr_zero(mask) : 0), bits(std::popcount(mask))
    {
    }
    uint32_t to8(uint32_t pixel) const
    {
        if (!bits)
            return 0;
        const uint32_t v = (pixel >> shift) & ((1u << bits) - 1);
        if (bits >= 8)
            return v >> (bits - 8); // 10-bit channels keep their top eight bits
        // Fewer bits: repeat them, so the largest value becomes 255.
        uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits)
            out |= filled + bits <= 8 ? v << (8 - filled - bits) : v >> (filled + bits - 8);
        return out;
    }
};

// Copies h rows of w pixels from src (the server's layout) into img at (dx, dy), in img's format.
void blitRows(QImage& img, int dx, int dy, const uint8_t* src, int w, int h, int srcStride,
              const PixelLayout& l)
{
    const bool sameLayout32 = img.format() == QImage::Format_RGB32 && l.bitsPerPixel == 32
        && l.red == 0xFF0000 && l.green == 0xFF00 && l.blue == 0xFF && !l.msbFirst
        && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    const Channel r(l.red), g(l.green), b(l.blue);
    const int bytes = l.bitsPerPixel / 8;
    for (int j = 0; j < h; ++j) {
        uint8_t* dst = img.scanLine(dy + j);
        const uint8_t* row = src + size_t(j) * srcStride;
        if (sameLayout32) {
            // At 32 bits the server leaves whatever a window drew in the fourth byte; RGB32
            // wants it opaque. Rows start 4-byte aligned in both buffers; a plain loop the
            // compiler vectorises.
            auto* __restrict d = reinterpret_cast<uint32_t*>(dst) + dx;
            const auto* __restrict s = reinterpret_cast<const uint32_t*>(row);
            for (int i = 0; i < w; ++i)
                d[i] = s[i] | 0xFF000000u;
        } else if (img.format() == QImage::Format_RGB555) {
            auto* d = reinterpret_cast<uint16_t*>(dst) + dx;
            const auto* s = reinterpret_cast<const uint16_t*>(row);
            for (int i = 0; i < w; ++i)
                d[i] = s[i] & 0x7FFF;
        } else if (img.format() != QImage::Format_RGB32) {
            // RGB16 and Indexed8 hold the server's pixels as they are.
            std::memcpy(dst + size_t(dx) * bytes, row, size_t(w) * bytes);
        } else {
            // Any other true-colour layout (depth 30, other channel orders, 24 bits a pixel).
            auto* d = reinterpret_cast<uint32_t*>(dst) + dx;
            for (int i = 0; i < w; ++i) {
                const uint8_t* p = row + size_t(i) * bytes;
                uint32_t v = 0;
                for (int k = 0; k < bytes; ++k)
                    v |= uint32_t(p[k]) << (l.msbFirst ? 8 * (bytes - 1 - k) : 8 * k);
                d[i] = 0xFF000000u | r.to8(v) << 16 | g.to8(v) << 8 | b.to8(v);
            }
        }
    }
}

// One shared-memory grab of r into block; true when the server wrote it all.
bool shmGrab(xcb_connection_t* c, xcb_window_t root, const QRect& r,
             const capturememory::Block& block, const PixelLayout& l)
{
    const size_t needed = size_t(l.stride(r.width())) * size_t(r.height());
    if (!block.seg || block.size < needed)
        return false;
    xcb_generic_error_t* err = nullptr;
    auto rep = reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, block.seg, 0),
        &err));
    std::free(err);
    // Only what the server says it wrote is read.
    return rep && rep->depth == l.depth && rep->size >= needed;
}

bool grabWithShm(xcb_connection_t* c, xcb_window_t root, const QRect& r, QImage& img, int dx,
                 int dy, const PixelLayout& l)
{
    kept(); // the release hook
    capturememory::Block* scratch
        = capturememory::take(c, size_t(l.stride(r.width())) * size_t(r.height()));
    if (!scratch)
        return false;
    const bool ok = shmGrab(c, root, r, *scratch, l);
    if (ok)
        blitRows(img, dx, dy, scratch->data, r.width(), r.height(), l.stride(r.width()), l);
    capturememory::give(scratch);
    return ok;
}

// The server's rows become the image's own: grabbed into pooled shared memory and brought to
// the image's format where they lie. A null image when the layout does not allow it.
QImage grabInPlace(xcb_connection_t* c, xcb_window_t root, const QRect& r, const PixelLayout& l)
{
    const int imageBits = l.format == QImage::Format_RGB32 ? 32
        : l.format == QImage::Format_Indexed8              ? 8
                                                           : 16;
    const int stride = l.stride(r.width());
    // QImage wants rows that start on 4-byte boundaries.
    if (l.bitsPerPixel != imageBits || stride % 4 != 0)
        return {};
    kept(); // the release hook
    const xcb_screen_t* screen = rootScreen(c);
    capturememory::Block* block
        = capturememory::take(c, size_t(stride) * size_t(r.height()),
                              size_t(l.stride(screen->width_in_pixels)) * screen->height_in_pixels);
    if (!block)
        return {};
    const bool sameLayout32 = l.format == QImage::Format_RGB32 && l.red == 0xFF0000
        && l.green == 0xFF00 && l.blue == 0xFF && !l.msbFirst && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    const bool opaque = sameLayout32 && l.depth == 24 && kept().opaque.grab(c, root, r, *block);
    if (!opaque && !shmGrab(c, root, r, *block, l)) {
        capturememory::give(block);
        return {};
    }
    QImage img = capturememory::wrap(block, r.width(), r.height(), stride, l.format);
    if (img.isNull())
        return {};
    if (sameLayout32) {
        // At 32 bits the server leaves whatever a window drew in the fourth byte; RGB32 wants
        // it opaque. Unless the server wrote it so, one pass over the whole block: the rows are
        // contiguous.
        if (!opaque)
            capturememory::makeOpaque(block, size_t(stride) * size_t(r.height()));
    } else if (l.format == QImage::Format_Indexed8) {
        img.setColorTable(l.colourTable);
    } else if (l.format != QImage::Format_RGB16) {
        // Depth 15 and other 32-bit layouts: each pixel read and rewritten where it lies.
        blitRows(img, 0, 0, block->data, r.width(), r.height(), stride, l);
    }
    return img;
}

// An image of size in format over pooled memory, so that a copy does not pay for fresh pages.
QImage pooledImage(xcb_connection_t* c, QSize size, QImage::Format format)
{
    const int bpl = (size.width() * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    capturememory::Block* block = capturememory::take(c, size_t(bpl) * size_t(size.height()));
    if (!block)
        return {};
    return capturememory::wrap(block, size.width(), size.height(), bpl, format);
}

bool grabWithRequests(xcb_connection_t* c, xcb_window_t root, const QRect& r, QImage& img, int dx,
                      int dy, const PixelLayout& l)
{
    // One reply may not exceed the server's request size: take the rectangle in bands.
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4u;
    const int stride = l.stride(r.width());
    const int bandRows = std::max(1, int(std::min<uint32_t>(maxBytes / 2, 1u << 24) / stride));
    for (int y = 0; y < r.height(); y += bandRows) {
        const int rows = std::min(bandRows, r.height() - y);
        xcb_generic_error_t* err = nullptr;
        auto rep = reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(r.x()), int16_t(r.y() + y),
                          uint16_t(r.width()), uint16_t(rows), ~0u),
            &err));
        std::free(err);
        // The reply's real length, not the one asked for: never read past what came.
        if (!rep || rep->depth != l.depth
            || xcb_get_image_data_length(rep.get()) < qint64(stride) * rows)
            return false;
        blitRows(img, dx, dy + y, xcb_get_image_data(rep.get()), r.width(), rows, stride, l);
    }
    return true;
}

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

} // namespace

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

void syncWithServer()
{
    if (xcb_connection_t* c = xConnection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

int screenBitsPerPixel()
{
    xcb_connection_t* c = xConnection();
    return c ? pixelLayout(c, false).bitsPerPixel : 32;
}

QImage::Format screenImageFormat()
{
    xcb_connection_t* c = xConnection();
    return c ? pixelLayout(c, false).format : QImage::Format_RGB32;
}

// ---------------------------------------------------------------------------------------------
// Waiting for a clean screen

namespace {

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
    std::vector<Repainted> repainted; // windows beneath whose exposures we are told of
};

OffScreenWatch::OffScreenWatch(QWindow* window) : state_(new State)
{
    State& s = *state_;
    if (!window || !window->handle() || !xConnection())
        return;
    EventConnection& events = kept().events;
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
    // All of it in place before the window is hidden on the toolkit's connection.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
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
        std::free(xcb_get_input_focus_reply(s.c, xcb_get_input_focus(s.c), nullptr));
        while (xcb_generic_event_t* ev = xcb_poll_for_queued_event(s.c))
            std::free(ev);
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
    QRegion redrawn; // drawn since the frame left
    // Parts exposed in windows whose clients have not drawn there since: what the screen shows
    // there is the server's background, not yet the window's content.
    std::vector<QRegion> awaited;
    qint64 lastDrawn = 0; // when the screen last changed, ms since the start
    const int fd = xcb_get_file_descriptor(s.c);
    for (;;) {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(s.c)) {
            const uint8_t type = ev->response_type & 0x7F;
            if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
                // Both events start with the event window and then the window concerned.
                const auto* un = reinterpret_cast<xcb_unmap_notify_event_t*>(ev);
                if (un->window == s.frame && !frameGone) {
                    // A destruction after the unmapping changes nothing on the screen.
                    frameGone = true;
                    lastDrawn = clock.elapsed();
                }
            } else if (type == XCB_EXPOSE) {
                const auto* e = reinterpret_cast<xcb_expose_event_t*>(ev);
                for (const Repainted& w : s.repainted)
                    if (w.window == e->window) {
                        const QRegion part = s.uncovered
                            & QRect(w.origin + QPoint(e->x, e->y), QSize(e->width, e->height));
                        if (!part.isEmpty())
                            awaited.push_back(part);
                    }
            } else if (s.damage && type == s.damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
                if (d->damage == s.damage) {
                    const QRect area(d->area.x, d->area.y, d->area.width, d->area.height);
                    if (frameGone)
                        redrawn += area;
                    // The client's own drawing comes after its exposure reached us.
                    std::erase_if(awaited, [&](const QRegion& r) { return r.intersects(area); });
                    lastDrawn = clock.elapsed();
                }
            }
            std::free(ev);
        }
        if (xcb_connection_has_error(s.c))
            break;
        const qint64 now = clock.elapsed();
        // Without DAMAGE the unmapping is all there is to know.
        const bool covered
            = frameGone && (!s.damage || ((s.uncovered - redrawn).isEmpty() && awaited.empty()));
        if (covered && (!s.damage || now - lastDrawn >= kQuietMs))
            break;
        if (now >= kWaitLimitMs) {
            if (covered)
                break; // a screen that never stops changing, but nothing of ours left on it
            waitedMs_ = double(clock.nsecsElapsed()) / 1e6;
            throw Failure("Canvas does not allow drawing");
        }
        qint64 wake = kWaitLimitMs;
        if (covered)
            wake = std::min<qint64>(wake, lastDrawn + kQuietMs);
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, int(std::max<qint64>(1, wake - now)));
    }
    waitedMs_ = double(clock.nsecsElapsed()) / 1e6;
    if (xcb_connection_has_error(s.c)) {
        kept().events.release();
        s.c = nullptr;
        throw Failure("Canvas does not allow drawing");
    }
}

QImage captureScreen(const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    xcb_connection_t* c = xConnection();
    if (!c || xcb_connection_has_error(c))
        throw Failure("Canvas does not allow drawing");

    const PixelLayout layout = pixelLayout(c, true);
    if (layout.format == QImage::Format_Invalid)
        throw Failure("Canvas does not allow drawing");
    xcb_screen_t* screen = rootScreen(c);
    const QRect visible = rect & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (visible == rect) {
        if (QImage img = grabInPlace(c, screen->root, rect, layout); !img.isNull())
            return img;
    }

    QImage img;
    try {
        img = pooledImage(c, rect.size(), layout.format);
        if (img.isNull())
            img = QImage(rect.size(), layout.format);
    } catch (const std::bad_alloc&) {
    }
    if (img.isNull())
        throw Failure("Out of system resources");
    if (layout.format == QImage::Format_Indexed8)
        img.setColorTable(layout.colourTable);

    if (visible != rect) {
        // What lies off the screen: white, or the palette's whitest entry.
        if (layout.format == QImage::Format_Indexed8) {
            int best = 0;
            for (int i = 0; i < layout.colourTable.size(); ++i)
                if (qGray(layout.colourTable[i]) > qGray(layout.colourTable[best]))
                    best = i;
            img.fill(uint(best));
        } else {
            img.fill(Qt::white);
        }
    }
    if (visible.isEmpty())
        return img;

    const int dx = visible.x() - rect.x(), dy = visible.y() - rect.y();
    if (!grabWithShm(c, screen->root, visible, img, dx, dy, layout)
        && !grabWithRequests(c, screen->root, visible, img, dx, dy, layout))
        throw Failure("Canvas does not allow drawing");
    return img;
}

} // namespace platform
