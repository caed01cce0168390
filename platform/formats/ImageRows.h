#pragma once
#include "platform/system/Failure.h"

#include <QImage>
#include <QtGlobal>

#include <cstring>
#include <vector>

// What the BMP and JPEG writers share: an image read as rows of 0xffRRGGBB words.
namespace platform::imagerows {

inline const char* const kOutOfResources = "Out of system resources";

// A conversion that runs out of memory hands back a null image rather than throwing.
inline QImage converted(const QImage& image, QImage::Format format)
{
    QImage result = image.convertToFormat(format);
    if (result.isNull())
        throw Failure(kOutOfResources);
    return result;
}

// A 16-bit screen's 5-6-5 pixel widened the way Qt does it, so both kinds of screen give the
// same colours whatever the file's depth.
inline quint32 rgb565To32(quint16 p)
{
    const quint32 r = (p >> 11) & 0x1f;
    const quint32 g = (p >> 5) & 0x3f;
    const quint32 b = p & 0x1f;
    return 0xff000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Maps a row of pixels in blocks through local arrays: compilers turn that into vector code, where
// a plain loop with per-pixel stores to the unaligned output stays one pixel at a time.
template <typename In, typename Out, typename F>
inline void mapRow(const In* src, void* dst, int w, F f)
{
    constexpr int block = 16 / sizeof(In) * 2;
    auto* out = static_cast<char*>(dst);
    int x = 0;
    for (; x + block <= w; x += block) {
        In in[block];
        Out mapped[block];
        std::memcpy(in, src + x, sizeof in);
        for (int i = 0; i < block; ++i)
            mapped[i] = f(in[i]);
        std::memcpy(out + sizeof(Out) * x, mapped, sizeof mapped);
    }
    for (; x < w; ++x) {
        const Out v = f(src[x]);
        std::memcpy(out + sizeof(Out) * x, &v, sizeof v);
    }
}

// Rows of 0xffRRGGBB words. RGB32 rows are used where they lie and a 16-bit screen's rows are
// widened one at a time, so neither costs a second full-size image; other formats are rare
// and converted whole.
class Rgb32Rows {
public:
    explicit Rgb32Rows(const QImage& image)
    {
        if (image.isNull())
            return;
        switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32: // colour values as they are; the alpha byte is never read
        case QImage::Format_RGB16:
            image_ = image;
            break;
        default:
            image_ = converted(image, QImage::Format_RGB32);
        }
        if (image_.format() == QImage::Format_RGB16)
            scratch_.resize(size_t(image_.width()));
    }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    // Valid until the next call.
    const quint32* row(int y)
    {
        if (scratch_.empty())
            return reinterpret_cast<const quint32*>(image_.constScanLine(y));
        mapRow<quint16, quint32>(reinterpret_cast<const quint16*>(image_.constScanLine(y)),
                                 scratch_.data(), width(), rgb565To32);
        return scratch_.data();
    }

private:
    QImage image_;
    std::vector<quint32> scratch_;
};

} // namespace platform::imagerows
