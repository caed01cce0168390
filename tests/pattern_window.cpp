// A test window whose background is a pixel pattern that the X server itself repaints on expose,
// so what lies under the viewfinder is known without waiting for a client to redraw.
//   pattern_window [--late MS [--white]] X Y W H
// With --late the window has no background: the server leaves whatever was there, and the
// pattern is painted MS milliseconds after each exposure, as a busy application does. With
// --white as well, the server first clears what is exposed to the window's white background, as
// it does for a terminal or any window with a background colour.
// Prints "ready <window id>" once mapped and "press <root x> <root y>" for every button press.
// A late painter paints at once whenever a line arrives on its standard input.
// The pattern is written through the visual's masks (depths 15, 16, 24, 30); on a palette
// display the colours come from a 6x6x6 cube allocated in the default colour map.
#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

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
    int lateMs = -1;
    bool white = false;
    if (argc > 2 && std::strcmp(argv[1], "--late") == 0) {
        lateMs = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
        if (argc > 1 && std::strcmp(argv[1], "--white") == 0) {
            white = true;
            ++argv;
            --argc;
        }
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s [--late MS [--white]] X Y W H\n", argv[0]);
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
    for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); it.rem;
         xcb_format_next(&it))
        if (it.data->depth == depth)
            bpp = it.data->bits_per_pixel;

    // The pattern reaches as far as the screen too: a tiling manager makes the window as large
    // as its share of the screen, whatever size it asked for.
    const int pw = std::max<int>(w, screen->width_in_pixels);
    const int ph = std::max<int>(h, screen->height_in_pixels);
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, screen->root, pw, ph);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
    bool palette = false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                masks[0] = v.data->red_mask;
                masks[1] = v.data->green_mask;
                masks[2] = v.data->blue_mask;
                palette = v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR
                    && v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR;
            }
    uint32_t cube[216] = {};
    if (palette) {
        for (int i = 0; i < 216; ++i) {
            auto* rep = xcb_alloc_color_reply(
                c,
                xcb_alloc_color(c, screen->default_colormap, uint16_t(i / 36 * 13107),
                                uint16_t(i / 6 % 6 * 13107), uint16_t(i % 6 * 13107)),
                nullptr);
            cube[i] = rep ? rep->pixel : 0;
            std::free(rep);
        }
    }
    // An 8-bit channel value placed under a mask, widened or narrowed to the mask's bits.
    auto place = [](int v, uint32_t mask) {
        int shift = 0, bits = 0;
        while (mask && !(mask >> shift & 1))
            ++shift;
        while (shift + bits < 32 && (mask >> (shift + bits) & 1))
            ++bits;
        uint32_t value = bits >= 8 ? uint32_t(v) << (bits - 8) | uint32_t(v) >> (16 - bits)
                                   : uint32_t(v) >> (8 - bits);
        return (value << shift) & mask;
    };
    const int bytesPerPixel = bpp / 8;
    const int rowBytes = ((pw * bpp + 31) / 32) * 4;
    // Send in bands so no request exceeds the server's maximum request size.
    const int bandRows = std::max(1, 200000 / rowBytes);
    std::vector<uint8_t> band(size_t(rowBytes) * bandRows);
    for (int y0 = 0; y0 < ph; y0 += bandRows) {
        const int rows = std::min(bandRows, ph - y0);
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < pw; ++i) {
                int r, g, b;
                patternRgb(i, y0 + j, &r, &g, &b);
                uint8_t* p = band.data() + size_t(j) * rowBytes + size_t(i) * bytesPerPixel;
                uint32_t v;
                if (palette)
                    v = cube[r * 6 / 256 * 36 + g * 6 / 256 * 6 + b * 6 / 256];
                else
                    v = place(r, masks[0]) | place(g, masks[1]) | place(b, masks[2]);
                std::memcpy(p, &v, size_t(bytesPerPixel)); // little-endian: the low bytes
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, pw, rows, 0, y0, 0, depth,
                      rowBytes * rows, band.data());
    }

    xcb_window_t win = xcb_generate_id(c);
    // Only a late painter listens to exposures: the others leave all drawing to the server.
    const uint32_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY
        | (lateMs >= 0 ? XCB_EVENT_MASK_EXPOSURE : 0);
    if (white) {
        const uint32_t values[] = {screen->white_pixel, events};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, x, y, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    } else {
        const uint32_t values[] = {lateMs >= 0 ? uint32_t(XCB_BACK_PIXMAP_NONE) : pixmap, events};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, x, y, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    }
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

    auto nowMs = [] {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
    };
    bool announced = false;
    long long paintAt = -1; // when the late painter paints next, -1 when nothing waits
    int stdinFd = STDIN_FILENO;
    for (;;) {
        xcb_generic_event_t* ev = xcb_poll_for_event(c);
        if (!ev) {
            if (xcb_connection_has_error(c))
                break;
            const long long now = nowMs();
            if (paintAt >= 0 && now >= paintAt) {
                xcb_copy_area(c, pixmap, win, gc, 0, 0, 0, 0, uint16_t(pw), uint16_t(ph));
                xcb_flush(c);
                paintAt = -1;
                continue;
            }
            pollfd p[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {stdinFd, POLLIN, 0}};
            poll(p, stdinFd >= 0 ? 2 : 1, paintAt >= 0 ? int(paintAt - now) : -1);
            if (stdinFd >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
                char buf[64];
                if (read(stdinFd, buf, sizeof buf) <= 0)
                    stdinFd = -1;
                else if (lateMs >= 0)
                    paintAt = now;
            }
            continue;
        }
        const int type = ev->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY && !announced) {
            announced = true;
            std::printf("ready %u\n", win);
            std::fflush(stdout);
        } else if (type == XCB_EXPOSE && lateMs >= 0) {
            if (paintAt < 0)
                paintAt = nowMs() + lateMs;
        } else if (type == XCB_BUTTON_PRESS) {
            auto* bp = reinterpret_cast<xcb_button_press_event_t*>(ev);
            std::printf("press %d %d\n", bp->root_x, bp->root_y);
            std::fflush(stdout);
        }
        std::free(ev);
    }
    return 0;
}
