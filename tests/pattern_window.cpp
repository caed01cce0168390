// A test window whose background is a pixel pattern that the X server itself repaints on expose,
// so what lies under the viewfinder is known without waiting for a client to redraw.
//   pattern_window X Y W H
// Prints "ready <window id>" once mapped and "press <root x> <root y>" for every button press.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static void patternRgb(int x, int y, int* r, int* g, int* b)
{
    // Every pixel differs from its neighbours in every channel, so an offset by one shows.
    *r = (x * 7 + y * 3) & 0xFF;
    *g = (x * 3 + y * 11 + ((x ^ y) & 1) * 128) & 0xFF;
    *b = (x * 13 + y * 5) & 0xFF;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s X Y W H\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    int screenNo = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int depth = screen->root_depth;
    int bpp = 32;
    for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            bpp = it.data->bits_per_pixel;

    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, screen->root, w, h);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    const int bytesPerPixel = bpp / 8;
    const int rowBytes = ((w * bpp + 31) / 32) * 4;
    // Send in bands so no request exceeds the server's maximum request size.
    const int bandRows = std::max(1, 200000 / rowBytes);
    std::vector<uint8_t> band(size_t(rowBytes) * bandRows);
    for (int y0 = 0; y0 < h; y0 += bandRows) {
        const int rows = std::min(bandRows, h - y0);
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < w; ++i) {
                int r, g, b;
                patternRgb(i, y0 + j, &r, &g, &b);
                uint8_t* p = band.data() + size_t(j) * rowBytes + size_t(i) * bytesPerPixel;
                if (bytesPerPixel == 4) {
                    const uint32_t v = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                    std::memcpy(p, &v, 4);
                } else {
                    const uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
                    std::memcpy(p, &v, 2);
                }
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, w, rows, 0, y0, 0, depth,
                      rowBytes * rows, band.data());
    }

    xcb_window_t win = xcb_generate_id(c);
    const uint32_t values[] = {pixmap, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    // WM_NORMAL_HINTS with a user-given position, so the window manager keeps it where asked.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2; // USPosition | USSize
    hints[1] = uint32_t(x);
    hints[2] = uint32_t(y);
    hints[3] = uint32_t(w);
    hints[4] = uint32_t(h);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const char title[] = "pattern";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(c, win);
    xcb_flush(c);

    bool announced = false;
    while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
        const int type = ev->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY && !announced) {
            announced = true;
            std::printf("ready %u\n", win);
            std::fflush(stdout);
        } else if (type == XCB_BUTTON_PRESS) {
            auto* bp = reinterpret_cast<xcb_button_press_event_t*>(ev);
            std::printf("press %d %d\n", bp->root_x, bp->root_y);
            std::fflush(stdout);
        }
        std::free(ev);
    }
    return 0;
}
