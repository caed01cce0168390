/*
 * Encodes a QImage as an uncompressed BMP at 1, 4, 8, 16, 24 or 32 bits per pixel and streams it
 * through the begin and write callbacks of a BmpOutput. writeBmp checks the depth and turns
 * allocation failure into Failure. emitBmp works out every size first, calls begin once with the
 * whole file size, and converts the image once into the form that depth's row writer reads. It
 * then writes the 14-byte file header, the 40-byte information header, the colour table and the
 * rows, bottom row first, each padded to four bytes. encodeBmp collects the stream in a
 * QByteArray.
 */
#include "platform/formats/ImageFiles.h"

#include "platform/formats/ImageRows.h"
#include "platform/system/Failure.h"

#include <QHash>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

using namespace imagerows;
using imagerows::converted; // beside the overload with a colour table below

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

// ---------------------------------------------------------------------------------------------
// BMP

inline void put16(char* at, quint16 value) { qToLittleEndian(value, at); }
inline void put32(char* at, quint32 value) { qToLittleEndian(value, at); }

// Maps the image onto the given table with threshold dither; a null result (the conversion could
// not allocate) becomes Failure(kOutOfResources).
QImage converted(const QImage& image, QImage::Format format, const QList<QRgb>& table)
{
    QImage result = image.convertToFormat(format, table, Qt::ThresholdDither);
    if (result.isNull())
        throw Failure(kOutOfResources);
    return result;
}

// File row k holds image row height - 1 - k. Each writer fills file rows k0 to k1 - 1 into out,
// padding included.
void writeRows32(Rgb32Rows& rows, char* out, qsizetype rowSize, int k0, int k1)
{
    const int h = rows.height();
    for (int k = k0; k < k1; ++k) {
        // The screen leaves garbage in the top byte; a decoder would take it for alpha.
        mapRow<quint32, quint32>(rows.row(h - 1 - k), out + (k - k0) * rowSize, rows.width(),
                                 [](quint32 p) { return qToLittleEndian(p & 0x00ffffffu); });
    }
}

void writeRows24(Rgb32Rows& rows, char* out, qsizetype rowSize, int k0, int k1)
{
    const int w = rows.width();
    const int h = rows.height();
    for (int k = k0; k < k1; ++k) {
        const quint32* src = rows.row(h - 1 - k);
        char* dst = out + (k - k0) * rowSize;
        // Four pixels make twelve bytes: one 8-byte and one 4-byte store.
        int x = 0;
        // Pixel p0 fills bytes 0 to 2, p1 bytes 3 to 5 and the low 16 bits of p2 bytes 6 and 7 of
        // the 8-byte store; p2 >> 16 gives its last byte (byte 8) and p3 << 8 fills bytes 9 to 11.
        for (; x + 4 <= w; x += 4) {
            const quint64 p0 = src[x] & 0xffffffu;
            const quint64 p1 = src[x + 1] & 0xffffffu;
            const quint64 p2 = src[x + 2] & 0xffffffu;
            const quint64 p3 = src[x + 3] & 0xffffffu;
            qToLittleEndian<quint64>(p0 | p1 << 24 | p2 << 48, dst + 3 * x);
            qToLittleEndian<quint32>(quint32(p2 >> 16 | p3 << 8), dst + 3 * x + 8);
        }
        // The zero to three pixels left over are stored byte by byte, in blue, green, red order.
        for (; x < w; ++x) {
            dst[3 * x] = char(src[x]);
            dst[3 * x + 1] = char(src[x] >> 8);
            dst[3 * x + 2] = char(src[x] >> 16);
        }
        // Row padding is zeroed: for w = 5, rowSize is ((120 + 31) / 32) * 4 = 16, so one byte
        // follows the 15 pixel bytes.
        std::memset(dst + 3 * qsizetype(w), 0, size_t(rowSize - 3 * qsizetype(w)));
    }
}

void writeRows16(const QImage& image, char* out, qsizetype rowSize, int k0, int k1)
{
    const int w = image.width();
    const int h = image.height();
    for (int k = k0; k < k1; ++k) {
        char* dst = out + (k - k0) * rowSize;
        if (image.format() == QImage::Format_RGB555) {
            // A 15-bit display's pixels are the file's as they are.
            mapRow<quint16, quint16>(
                reinterpret_cast<const quint16*>(image.constScanLine(h - 1 - k)), dst, w,
                [](quint16 p) { return qToLittleEndian(quint16(p & 0x7fff)); });
        } else if (image.format() == QImage::Format_RGB16) {
            // 5-6-5 to 5-5-5: red and blue keep their bits and green drops its lowest, which is
            // what the top five bits of each widened 8-bit channel come to.
            mapRow<quint16, quint16>(
                reinterpret_cast<const quint16*>(image.constScanLine(h - 1 - k)), dst, w,
                [](quint16 p) {
                    // Pure green 0x07e0 becomes (0x03f0 & 0x7fe0) = 0x03e0, full green in 5-5-5;
                    // red 0xf800 becomes 0x7c00.
                    return qToLittleEndian(quint16(((p >> 1) & 0x7fe0) | (p & 0x001f)));
                });
        } else {
            mapRow<quint32, quint16>(
                reinterpret_cast<const quint32*>(image.constScanLine(h - 1 - k)), dst, w,
                [](quint32 p) {
                    // From 0xffRRGGBB: the top five bits of red (bits 19 to 23) move down 9 to
                    // bits 10 to 14, those of green (11 to 15) down 6 to bits 5 to 9, and those of
                    // blue (3 to 7) down 3 to bits 0 to 4.
                    return qToLittleEndian(
                        quint16(((p >> 9) & 0x7c00) | ((p >> 6) & 0x03e0) | ((p >> 3) & 0x001f)));
                });
        }
        std::memset(dst + 2 * qsizetype(w), 0, size_t(rowSize - 2 * qsizetype(w)));
    }
}

// 32 and 24 bits read blue, green, red straight out of 0xffRRGGBB words.
QImage asRgb32(const QImage& image)
{
    // ARGB32 has the same word layout, so it is passed on unconverted.
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return image;
    return converted(image, QImage::Format_RGB32);
}

// The sixteen colours every 4-bit display knows, for pictures with more colours than that.
const QList<QRgb>& standard16()
{
    static const QList<QRgb> table = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    return table;
}

// An Indexed8 image of at most maxColours table entries: the picture's own colours when they fit
// (screens at these depths rarely show more), else a fixed palette matched nearest colour.
QImage asIndexed(const QImage& image, int maxColours)
{
    // Mono images are widened to one byte per pixel and keep their own table when it fits; an
    // Indexed8 image whose table is too big falls through to the count below.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
        || image.format() == QImage::Format_MonoLSB) {
        QImage indexed = image.format() == QImage::Format_Indexed8
            ? image
            : converted(image, QImage::Format_Indexed8);
        if (indexed.colorCount() <= maxColours)
            return indexed;
    }

    const QImage rgb = asRgb32(image);
    const int w = rgb.width();
    const int h = rgb.height();
    QImage indexed(w, h, QImage::Format_Indexed8);
    if (indexed.isNull())
        throw Failure(kOutOfResources);
    QList<QRgb> table;
    QHash<QRgb, int> index;
    bool fits = true;
    // Counts the exact colours, building the table in first-seen order, and gives up as soon as a
    // new colour would be entry maxColours + 1.
    for (int y = 0; y < h && fits; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = indexed.scanLine(y);
        QRgb last = 0;
        int lastIndex = -1;
        for (int x = 0; x < w; ++x) {
            // The top byte is forced to 0xff so that colours differing only there share one entry.
            const QRgb c = src[x] | 0xff000000u;
            // A run of equal pixels reuses the last index without a hash lookup; the cache starts
            // empty on every row.
            if (c != last || lastIndex < 0) {
                auto it = index.constFind(c);
                if (it == index.constEnd()) {
                    if (table.size() == maxColours) {
                        fits = false;
                        break;
                    }
                    it = index.insert(c, int(table.size()));
                    table.append(c);
                }
                last = c;
                lastIndex = *it;
            }
            dst[x] = uchar(lastIndex);
        }
    }
    if (fits) {
        indexed.setColorTable(table);
        return indexed;
    }
    // Too many colours: 8 bits lets Qt choose a 256-colour palette, 4 bits maps onto the sixteen
    // standard colours, and 1 bit onto black and white.
    if (maxColours == 256)
        return converted(rgb, QImage::Format_Indexed8);
    if (maxColours == 16)
        return converted(rgb, QImage::Format_Indexed8, standard16());
    return converted(rgb, QImage::Format_Indexed8, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
}

void writeRowsIndexed(const QImage& indexed, int bpp, char* out, qsizetype rowSize, int k0, int k1)
{
    const int w = indexed.width();
    const int h = indexed.height();
    // For bpp = 4 there are two pixels per byte and mask 0x0f; pixel 0 gets shift 8 - 4 * 1 = 4,
    // pixel 1 gets shift 0.
    const int perByte = 8 / bpp;
    const uchar mask = uchar((1 << bpp) - 1);
    for (int k = k0; k < k1; ++k) {
        const uchar* src = indexed.constScanLine(h - 1 - k);
        auto* dst = reinterpret_cast<uchar*>(out + (k - k0) * rowSize);
        // The row starts zeroed because pixels are ORed into it, and the padding must stay zero.
        std::memset(dst, 0, size_t(rowSize));
        if (bpp == 8) {
            std::memcpy(dst, src, size_t(w));
            continue;
        }
        // Leftmost pixel in the high bits.
        for (int x = 0; x < w; ++x) {
            const int shift = 8 - bpp * (x % perByte + 1);
            dst[x / perByte] |= uchar((src[x] & mask) << shift);
        }
    }
}

// The file in the order it is written: the file header, the information header, the colour table
// (if any), then the rows in pieces of about a megabyte, so that a large capture never costs a
// second full-size buffer (whose fresh pages would cost more than the encoding itself).
void emitBmp(const QImage& image, int bpp, const BmpOutput& out)
{
    // An empty image still gives a complete file: headers and colour table with zero width and
    // height, and no rows.
    const bool empty = image.isNull() || image.width() <= 0 || image.height() <= 0;
    const qint64 w = empty ? 0 : image.width();
    const qint64 h = empty ? 0 : image.height();
    // For bpp = 8, 256 entries of 4 bytes put the pixels at offset 14 + 40 + 1024 = 1078.
    const qint64 tableEntries = bpp <= 8 ? (qint64(1) << bpp) : 0;
    const qint64 offset = kFileHeaderSize + kInfoHeaderSize + 4 * tableEntries;
    // Rows round up to whole 32-bit words: 3 pixels at 1 bit take (3 + 31) / 32 = 1 word, 4 bytes.
    const qint64 rowSize = ((w * bpp + 31) / 32) * 4;
    const qint64 imageSize = rowSize * h;
    const qint64 fileSize = offset + imageSize;
    // The header stores the size in 32 bits, and the whole file must also fit in a buffer size.
    if (fileSize > qint64(std::numeric_limits<quint32>::max())
        || fileSize > qint64(std::numeric_limits<qsizetype>::max()))
        throw Failure(kOutOfResources);
    out.begin(fileSize);

    // Source rows in the form each writer reads.
    std::optional<Rgb32Rows> rgbRows;
    QImage source;
    QImage indexed;
    if (!empty) {
        if (bpp == 32 || bpp == 24)
            rgbRows.emplace(image);
        else if (bpp == 16)
            source
                = image.format() == QImage::Format_RGB16 || image.format() == QImage::Format_RGB555
                ? image
                : asRgb32(image);
        else
            indexed = asIndexed(image, int(tableEntries));
    }

    char fileHeader[kFileHeaderSize];
    char* p = fileHeader;
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, quint32(fileSize));
    // Bytes 6 to 9 are reserved and zero; bytes 10 to 13 give where the pixels start.
    put16(p + 6, 0);
    put16(p + 8, 0);
    put32(p + 10, quint32(offset));
    out.write(fileHeader, kFileHeaderSize);

    char infoHeader[kInfoHeaderSize];
    p = infoHeader;
    put32(p, kInfoHeaderSize);
    put32(p + 4, quint32(w));
    // A positive height makes the rows bottom-up, which is why file row k holds image row h - 1 -
    // k.
    put32(p + 8, quint32(h));
    put16(p + 12, 1);
    put16(p + 14, quint16(bpp));
    // Compression 0 is uncompressed; the resolution fields stay 0, the colours-used field is the
    // full table size and the important-colours field 0 means all of them.
    put32(p + 16, 0);
    put32(p + 20, quint32(imageSize));
    put32(p + 24, 0);
    put32(p + 28, 0);
    put32(p + 32, quint32(tableEntries));
    put32(p + 36, 0);
    out.write(infoHeader, kInfoHeaderSize);

    if (tableEntries > 0) {
        std::vector<char> entries(size_t(4 * tableEntries), 0);
        // Entries past the image's own table, and the fourth byte of every entry, stay zero; an
        // empty image gets an all-zero table.
        const QList<QRgb> table = empty ? QList<QRgb>() : indexed.colorTable();
        for (qsizetype i = 0; i < table.size() && i < tableEntries; ++i) {
            entries[size_t(4 * i)] = char(qBlue(table[i]));
            entries[size_t(4 * i + 1)] = char(qGreen(table[i]));
            entries[size_t(4 * i + 2)] = char(qRed(table[i]));
        }
        out.write(entries.data(), qsizetype(entries.size()));
    }

    if (empty)
        return;
    // About a megabyte of rows per piece, at least one row and no more than the image: with
    // rowSize 4000 that is 262 rows.
    const int rowsAtOnce = int(std::clamp<qint64>((qint64(1) << 20) / rowSize, 1, h));
    std::vector<char> piece(size_t(rowSize * rowsAtOnce));
    for (int k0 = 0; k0 < h; k0 += rowsAtOnce) {
        const int k1 = int(std::min<qint64>(h, k0 + rowsAtOnce));
        switch (bpp) {
        case 32:
            writeRows32(*rgbRows, piece.data(), rowSize, k0, k1);
            break;
        case 24:
            writeRows24(*rgbRows, piece.data(), rowSize, k0, k1);
            break;
        case 16:
            writeRows16(source, piece.data(), rowSize, k0, k1);
            break;
        default:
            writeRowsIndexed(indexed, bpp, piece.data(), rowSize, k0, k1);
            break;
        }
        out.write(piece.data(), qsizetype(rowSize * (k1 - k0)));
    }
}

} // namespace

void writeBmp(const QImage& image, int bitsPerPixel, const BmpOutput& out)
{
    // An unsupported depth is refused before anything reaches the output.
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        throw std::invalid_argument("writeBmp: unsupported bits per pixel");
    }
    try {
        emitBmp(image, bitsPerPixel, out);
    } catch (const std::bad_alloc&) {
        throw Failure(kOutOfResources);
    }
}

QByteArray encodeBmp(const QImage& image, int bitsPerPixel)
{
    QByteArray bytes;
    // begin reserves the whole file so that the appends never reallocate.
    writeBmp(image, bitsPerPixel,
             {[&](qint64 size) { bytes.reserve(qsizetype(size)); },
              [&](const char* data, qsizetype size) { bytes.append(data, size); }});
    return bytes;
}

} // namespace platform
