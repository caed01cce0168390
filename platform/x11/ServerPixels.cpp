/*
 * Reads from the X server how the root screen stores its pixels: depth, byte order, bits per pixel
 * and scanline padding from the pixmap format of the root depth, and colour masks and palette flag
 * from the root visual. The image format is then derived from that layout, and for an 8-bit
 * indexed format the colour map can be fetched in one round trip. The query functions build the
 * layout afresh on each call and fall back to 32 bits and RGB32 without an X connection.
 */
#include "platform/x11/ServerPixels.h"
#include "platform/x11/XConnection.h"

#include "platform/x11/WindowSystem.h"
#include "platform/x11/Xcb.h"

#include <vector>

namespace platform {

PixelLayout serverPixelLayout(xcb_connection_t* c, bool withColourTable)
{
    PixelLayout l;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = rootScreen(c);
    l.depth = screen->root_depth;
    l.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // If several pixmap formats list the root depth, the last one read is kept.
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
                // Only true- and direct-colour visuals carry pixels as masks; any other class goes
                // through a colour map.
                l.palette = v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR
                    && v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR;
            }
    l.format = imageFormatFor(l);
    if (l.format == QImage::Format_Indexed8 && withColourTable) {
        // Every pixel value the depth allows, looked up in the root's colour map.
        const int n = 1 << l.depth;
        std::vector<uint32_t> pixels(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            pixels[size_t(i)] = uint32_t(i);
        auto rep = reply(xcb_query_colors_reply(
            c, xcb_query_colors(c, screen->default_colormap, uint32_t(n), pixels.data()), nullptr));
        const int got = rep ? xcb_query_colors_colors_length(rep.get()) : 0;
        const xcb_rgb_t* rgb = rep ? xcb_query_colors_colors(rep.get()) : nullptr;
        // The table always has 256 entries; entries the reply lacks, or all of them when the query
        // fails, are black. Each 16-bit channel keeps its high byte, so 0xFFFF becomes 255.
        for (int i = 0; i < 256; ++i)
            l.colourTable.append(i < got
                                     ? qRgb(rgb[i].red >> 8, rgb[i].green >> 8, rgb[i].blue >> 8)
                                     : qRgb(0, 0, 0));
    }
    return l;
}

int screenBitsPerPixel()
{
    xcb_connection_t* c = xConnection();
    // No colour table is asked for, so only the setup data already held is read.
    return c ? serverPixelLayout(c, false).bitsPerPixel : 32;
}

QImage::Format screenImageFormat()
{
    xcb_connection_t* c = xConnection();
    return c ? serverPixelLayout(c, false).format : QImage::Format_RGB32;
}

} // namespace platform
