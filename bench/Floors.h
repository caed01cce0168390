#pragma once
// The bare work the benchmarks set the program's commands beside: a shared-memory grab with
// nothing else, and libjpeg-turbo alone.
#include <QByteArray>
#include <QImage>
#include <QRect>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>

// A connection and segment of our own, made once: the grab floor is the server's copy into
// memory already attached, and nothing else.
class BareGrab {
public:
    ~BareGrab();

    // Empty when ready, else why not.
    std::string open(size_t bytes);

    bool grab(const QRect& r);

    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // Makes image (RGB32, the screen's size, depth 24) the root window's background.
    void setRootBackground(const QImage& image);

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_shm_seg_t seg_ = 0;
    uint8_t* data_ = nullptr;
};

// The bare encoder: libjpeg-turbo's own memory destination and the settings the program uses
// (defaults for a colour source, quality 100, baseline), rows straight from the RGB32 image.
// The size of the file; its bytes too when asked for.
unsigned long bareJpeg(const QImage& image, QByteArray* bytes = nullptr);
