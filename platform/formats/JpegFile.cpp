#include "platform/formats/ImageFiles.h"

#include "platform/formats/ImageRows.h"
#include "platform/system/Failure.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {
namespace {

using namespace imagerows;

const char* const kStreamOutOfMemory = "Out of memory while expanding memory stream";

// libjpeg reports errors by calling error_exit, which must not return; it jumps back to the one
// setjmp in compress() with the message number. Nothing with a destructor may live in the frames
// it skips, which is why all state sits in Compression and compress() holds only pointers.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
    bool growing; // the failure came from the output buffer, not the library
};

// Output in one malloc'd buffer that doubles as it fills. libjpeg's own memory destination
// forgets its newest buffer when an error jumps out, so it could not be freed on that path.
struct Destination {
    jpeg_destination_mgr pub;
    unsigned char* buffer;
    size_t capacity;
};

struct Compression {
    jpeg_compress_struct cinfo;
    ErrorManager error;
    Destination dest;
};

extern "C" {

void onError(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    error->code = error->pub.msg_code;
    std::longjmp(error->jump, 1);
}

// Warnings (corrupt-data notes and the like) have no one to read them.
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}

void initDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

boolean growDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    // Called only when the buffer is full, so everything in it is data.
    const size_t used = dest->capacity;
    void* grown = used <= std::numeric_limits<size_t>::max() / 2
        ? std::realloc(dest->buffer, used * 2)
        : nullptr;
    if (!grown) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->growing = true;
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    }
    dest->buffer = static_cast<unsigned char*>(grown);
    dest->capacity = used * 2;
    dest->pub.next_output_byte = dest->buffer + used;
    dest->pub.free_in_buffer = used;
    return TRUE;
}

void termDestination(j_compress_ptr) {}

} // extern "C"

// True when the rows made a file; false after a libjpeg error (c->error says which).
bool compress(Compression* c, Rgb32Rows* rows)
{
    if (setjmp(c->error.jump))
        return false;
    jpeg_create_compress(&c->cinfo);
    c->cinfo.dest = &c->dest.pub;
    c->cinfo.image_width = JDIMENSION(rows->width());
    c->cinfo.image_height = JDIMENSION(rows->height());
    // 0xffRRGGBB words go in as they are; libjpeg skips the filler byte, and its colour
    // conversion gives the same bytes as from plain blue, green, red rows.
    c->cinfo.input_components = 4;
    c->cinfo.in_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&c->cinfo);
    jpeg_set_quality(&c->cinfo, 100, TRUE);
    jpeg_start_compress(&c->cinfo, TRUE);
    while (c->cinfo.next_scanline < c->cinfo.image_height) {
        auto* row = reinterpret_cast<JSAMPROW>(
            const_cast<quint32*>(rows->row(int(c->cinfo.next_scanline))));
        jpeg_write_scanlines(&c->cinfo, &row, 1);
    }
    jpeg_finish_compress(&c->cinfo);
    return true;
}

QByteArray buildJpeg(const QImage& image)
{
    Rgb32Rows rows(image); // a null image has no rows; libjpeg rejects its empty size itself

    Compression c;
    std::memset(&c, 0, sizeof c); // jpeg_destroy_compress must find no stale pointers
    c.cinfo.err = jpeg_std_error(&c.error.pub);
    c.error.pub.error_exit = onError;
    c.error.pub.emit_message = onMessage;
    c.error.pub.output_message = onOutput;
    c.dest.pub.init_destination = initDestination;
    c.dest.pub.empty_output_buffer = growDestination;
    c.dest.pub.term_destination = termDestination;
    // A screen at quality 100 takes around a byte per pixel or more; starting at a quarter of
    // that skips the small doublings without holding much that goes unused.
    c.dest.capacity = std::max<size_t>(size_t(rows.width()) * size_t(rows.height()) / 4, 65536);
    c.dest.buffer = static_cast<unsigned char*>(std::malloc(c.dest.capacity));
    if (!c.dest.buffer)
        throw Failure(kStreamOutOfMemory);

    const bool done = compress(&c, &rows);
    const size_t size = c.dest.capacity - c.dest.pub.free_in_buffer;
    jpeg_destroy_compress(&c.cinfo);

    QByteArray out;
    bool copied = false;
    if (done) {
        try {
            out = QByteArray(reinterpret_cast<const char*>(c.dest.buffer), qsizetype(size));
            copied = true;
        } catch (const std::bad_alloc&) {
        }
    }
    std::free(c.dest.buffer);

    if (!done && !c.error.growing)
        throw Failure("JPEG error #" + std::to_string(c.error.code));
    if (!copied)
        throw Failure(kStreamOutOfMemory);
    return out;
}

} // namespace

QByteArray encodeJpeg(const QImage& image)
{
    try {
        return buildJpeg(image);
    } catch (const std::bad_alloc&) {
        throw Failure(kOutOfResources);
    }
}

} // namespace platform
