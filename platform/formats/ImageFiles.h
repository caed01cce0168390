#pragma once
#include <QByteArray>
#include <QImage>

#include <functional>

namespace platform {

// The bytes of an uncompressed Windows BMP file (14-byte file header, 40-byte information
// header, colour table at 8 bits per pixel or fewer, rows bottom first, each padded to 4 bytes)
// holding image at bitsPerPixel: 32 (blue, green, red, 0), 24, 16 (5-5-5, no masks), 8, 4 or 1.
// Throws Failure("Out of system resources") when the buffer cannot be had.
QByteArray encodeBmp(const QImage& image, int bitsPerPixel);

// Where writeBmp puts the file: begin learns its whole size first, then write takes it piece by
// piece (the headers, the colour table, rows about a megabyte at a time).
struct BmpOutput {
    std::function<void(qint64 fileSize)> begin;
    std::function<void(const char* data, qsizetype size)> write;
};

// The same bytes as encodeBmp, handed over in pieces, so that no buffer as large as the file is
// made. Throws Failure("Out of system resources") as encodeBmp does, and whatever write throws.
void writeBmp(const QImage& image, int bitsPerPixel, const BmpOutput& out);

// The bytes of a baseline JFIF file of quality 100 made by libjpeg-turbo: library defaults for
// an RGB source, jpeg_set_quality(100, TRUE), rows handed top-down as blue, green, red.
// Throws Failure("JPEG error #<n>") for an error of the library (its message number) and
// Failure("Out of memory while expanding memory stream") when the output cannot grow.
QByteArray encodeJpeg(const QImage& image);

// A piece of a PNG file, as Format_RGB32: pick learns the picture's size and says which piece
// (cut to the picture). Rows are decoded down to the piece's last one and no further, and only
// the piece is kept, so a piece of a large picture costs less than the picture. Alpha is
// dropped, as on a screen. A null image when the bytes are no PNG this reads (interlaced ones
// included), or are damaged before the piece's last row.
QImage decodePngPiece(const QByteArray& file, const std::function<QRect(QSize)>& pick);

} // namespace platform
