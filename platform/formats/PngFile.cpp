#include "platform/formats/ImageFiles.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

namespace platform {
namespace {

// The file's bytes, read by libpng as it goes.
struct Source {
    const unsigned char* data;
    size_t size;
    size_t at;
};

void readBytes(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->size - source->at)
        png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

void quiet(png_structp, png_const_charp) {}

void jumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// What the header says, once libpng is set to hand every row over as 8-bit blue, green, red and
// a fourth byte (filler, or the file's alpha).
struct Header {
    int width = 0, height = 0;
    bool alpha = false;
};

// libpng reports errors by a jump back to the setjmp of the function that called it. These two
// hold nothing with a destructor, so the jump skips no clean-up.
bool readHeader(png_structp png, png_infop info, Header* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return false; // rows come in passes: no row is whole before the last one
    const int type = png_get_color_type(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    header->alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    if (!header->alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    header->width = int(png_get_image_width(png, info));
    header->height = int(png_get_image_height(png, info));
    return png_get_rowbytes(png, info) == size_t(header->width) * 4;
}

// Rows 0 to last, each through row; the columns [left, left + count) of rows first to last go
// to out, one line of outStride bytes each.
bool readRows(png_structp png, unsigned char* row, int first, int last, int left, int count,
              unsigned char* out, size_t outStride)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int y = 0; y <= last; ++y) {
        png_read_row(png, row, nullptr);
        if (y >= first)
            std::memcpy(out + size_t(y - first) * outStride, row + size_t(left) * 4,
                        size_t(count) * 4);
    }
    return true;
}

struct Decoder {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ~Decoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

QImage decodePngPiece(const QByteArray& file, const std::function<QRect(QSize)>& pick)
{
    if (png_sig_cmp(reinterpret_cast<png_const_bytep>(file.constData()), 0,
                    size_t(std::min<qsizetype>(file.size(), 8)))
        != 0)
        return {};
    Decoder decoder;
    if (!decoder.info)
        return {};
    Source source{reinterpret_cast<const unsigned char*>(file.constData()), size_t(file.size()), 0};
    png_set_read_fn(decoder.png, &source, readBytes);
    Header header;
    if (!readHeader(decoder.png, decoder.info, &header))
        return {};
    const QRect piece
        = pick(QSize(header.width, header.height)) & QRect(0, 0, header.width, header.height);
    if (piece.isEmpty())
        return {};
    QImage result(piece.size(), QImage::Format_RGB32);
    std::vector<unsigned char> row(size_t(header.width) * 4);
    if (result.isNull()
        || !readRows(decoder.png, row.data(), piece.top(), piece.bottom(), piece.left(),
                     piece.width(), result.bits(), size_t(result.bytesPerLine())))
        return {};
    if (header.alpha) {
        // A screen has no transparency: the pixels as they show.
        for (int y = 0; y < result.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x)
                line[x] |= 0xFF000000u;
        }
    }
    return result;
}

} // namespace platform
