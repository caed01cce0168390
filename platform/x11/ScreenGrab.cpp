#include "platform/x11/ScreenGrab.h"
#include "platform/x11/XConnection.h"

#include "platform/formats/PixelLayout.h"
#include "platform/system/Failure.h"
#include "platform/x11/CaptureBlocks.h"
#include "platform/x11/EventConnection.h"
#include "platform/x11/ServerPixels.h"
#include "platform/x11/Xcb.h"

#include <QCoreApplication>

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_renderutil.h>

#include <algorithm>

namespace platform {
namespace {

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
        if (reply(xcb_request_check(c, done))) {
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
        // The version handshake and the formats, asked once a connection and kept by xcb-util
        // for everyone on it (the toolkit too, so never released here).
        const xcb_render_query_pict_formats_reply_t* formats = xcb_render_util_query_formats(c);
        if (!formats)
            return false;
        if (const xcb_render_pictforminfo_t* argb
            = xcb_render_util_find_standard_format(formats, XCB_PICT_STANDARD_ARGB_32))
            argbFormat_ = argb->id;
        if (const xcb_render_pictvisual_t* v
            = xcb_render_util_find_visual_format(formats, screen->root_visual))
            rootFormat_ = v->format;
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
    reply(err); // frees the error, if any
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
        convertRows(img, dx, dy, scratch->data, r.width(), r.height(), l.stride(r.width()), l);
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
    const bool sameLayout32 = l.format == QImage::Format_RGB32 && l.rgb32ButAlpha();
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
        convertRows(img, 0, 0, block->data, r.width(), r.height(), stride, l);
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
        reply(err); // frees the error, if any
        // The reply's real length, not the one asked for: never read past what came.
        if (!rep || rep->depth != l.depth
            || xcb_get_image_data_length(rep.get()) < qint64(stride) * rows)
            return false;
        convertRows(img, dx, dy + y, xcb_get_image_data(rep.get()), r.width(), rows, stride, l);
    }
    return true;
}

} // namespace

EventConnection& keptEvents() { return kept().events; }

QImage captureScreen(const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    xcb_connection_t* c = xConnection();
    if (!c || xcb_connection_has_error(c))
        throw Failure("Canvas does not allow drawing");

    const PixelLayout layout = serverPixelLayout(c, true);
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
