#include "platform/formats/PixelLayout.h"

#include <bit>
#include <cstring>

namespace platform {
namespace {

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

} // namespace

int PixelLayout::stride(int w) const
{
    const qint64 bits = qint64(w) * bitsPerPixel;
    return int((bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8);
}

bool PixelLayout::rgb32ButAlpha() const
{
    return bitsPerPixel == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF && !msbFirst
        && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
}

QImage::Format imageFormatFor(const PixelLayout& l)
{
    const bool little = !l.msbFirst && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if (l.palette)
        // Deeper palettes: none seen in use.
        return l.bitsPerPixel == 8 && l.depth <= 8 ? QImage::Format_Indexed8
                                                   : QImage::Format_Invalid;
    if (little && l.bitsPerPixel == 16 && l.red == 0xF800 && l.green == 0x07E0 && l.blue == 0x001F)
        return QImage::Format_RGB16;
    if (little && l.bitsPerPixel == 16 && l.red == 0x7C00 && l.green == 0x03E0 && l.blue == 0x001F)
        return QImage::Format_RGB555;
    return QImage::Format_RGB32;
}

// Copies h rows of w pixels from src (the server's layout) into img at (dx, dy), in img's format.
void convertRows(QImage& img, int dx, int dy, const uint8_t* src, int w, int h, int srcStride,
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

} // namespace platform
