/*
 * Measures the bare cost of the work the commands do. BareGrab opens its own X connection with one
 * MIT-SHM segment; grab copies a screen rectangle into that segment, and setRootBackground uses it
 * to put an image on the root window. bareJpeg encodes an image with libjpeg alone. open must
 * succeed before grab or setRootBackground, since both need the connection, root and segment it
 * sets up, and the destructor undoes only what open got as far as.
 */
#include "Floors.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio> // jpeglib.h wants FILE and size_t declared first
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

BareGrab::~BareGrab()
{
    if (data_) {
        xcb_shm_detach(c_, seg_);
        xcb_flush(c_);
        shmdt(data_);
    }
    if (c_)
        xcb_disconnect(c_);
}

std::string BareGrab::open(size_t bytes)
{
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_))
        return "cannot connect to the X server";
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_shm_id);
    if (!ext || !ext->present)
        return "the X server offers no MIT-SHM";
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // The caller sizes the segment; runCommands asks for 1920 x 1080 x 4 = 8,294,400 bytes, one
    // 32-bit word per screen pixel.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return "shmget failed";
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return "shmat failed";
    }
    data_ = static_cast<uint8_t*>(addr);
    // Writable for the server (read_only false): it copies the pixels into the segment.
    seg_ = xcb_generate_id(c_);
    xcb_generic_error_t* err = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg_, id, 0));
    // The segment is marked for removal at once: it stays usable while attached and vanishes with
    // the last detach.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
        std::free(err);
        return "the X server cannot attach a shared-memory segment";
    }
    return {};
}

bool BareGrab::grab(const QRect& r)
{
    xcb_generic_error_t* err = nullptr;
    auto* reply = xcb_shm_get_image_reply(
        c_,
        xcb_shm_get_image(c_, root_, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
        &err);
    // Only whether a reply came matters, since the pixels land in the segment and not in the
    // reply.
    std::free(err);
    std::free(reply);
    return reply != nullptr;
}

void BareGrab::setRootBackground(const QImage& image)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen->root_depth, pixmap, root_, uint16_t(image.width()),
                      uint16_t(image.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap, 0, nullptr);
    // The image is copied byte for byte, so it must fit the segment and already have the root's
    // depth and pixel layout.
    std::memcpy(data_, image.constBits(), size_t(image.sizeInBytes()));
    xcb_shm_put_image(c_, pixmap, gc, uint16_t(image.width()), uint16_t(image.height()), 0, 0,
                      uint16_t(image.width()), uint16_t(image.height()), 0, 0, screen->root_depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg_, 0);
    xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
    xcb_free_gc(c_, gc);
    xcb_free_pixmap(c_, pixmap);
    // A round trip: once its reply arrives, the server has handled every request above.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

unsigned long bareJpeg(const QImage& image, QByteArray* bytes)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 words read as BGRX");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 4;
    // RGB32 on a little-endian machine stores each pixel as blue, green, red, unused, so rows go
    // to libjpeg unconverted.
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (bytes)
        *bytes = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return size;
}
