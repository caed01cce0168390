#pragma once
#include <QImage>
#include <QList>

#include <cstdint>

// How an X server lays out a screen's pixels, and how they become an image's: pure functions of
// the visual's numbers, so that every layout is tested without a server of that kind.
namespace platform {

struct PixelLayout {
    int depth = 24;
    int bitsPerPixel = 32;
    int scanlinePad = 32;
    bool msbFirst = false; // the server's image byte order
    bool palette = false; // PseudoColor, StaticColor and grey visuals
    uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF;
    QImage::Format format = QImage::Format_RGB32; // set by imageFormatFor()
    QList<QRgb> colourTable; // palette displays: the colour map, entry by pixel value

    // Bytes in a row of w pixels, padded as the server pads them.
    int stride(int w) const;
    // 32-bit pixels in RGB32's own order but for the fourth byte, which the server leaves as a
    // window drew it.
    bool rgb32ButAlpha() const;
};

// The image format captures in layout come in: Indexed8 for palettes of 8 bits or fewer (none
// for deeper ones), RGB16 and RGB555 where the server's 16-bit pixels are those of the image,
// RGB32 for everything else (reached through the masks; 10-bit channels keep their top 8 bits).
QImage::Format imageFormatFor(const PixelLayout& layout);

// Copies h rows of w pixels from src (rows srcStride bytes apart, in layout) into img at
// (dx, dy), in img's format.
void convertRows(QImage& img, int dx, int dy, const uint8_t* src, int w, int h, int srcStride,
                 const PixelLayout& layout);

} // namespace platform
