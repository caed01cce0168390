/*
 * Tests the image encoders and decoder: encodeBmp at 32, 24, 16, 8, 4 and 1 bits per pixel,
 * encodeJpeg and decodePngPiece. BMP output is checked field by field and also decoded with
 * ImageMagick's convert. JPEG output must equal cjpeg's byte for byte, and PNG pieces must match
 * Qt's own reader. Failures are compared as the text failureOf returns. Out-of-memory paths are
 * reached by running the call under a temporary address-space cap. The helpers build deterministic
 * test images and file formats.
 */
#include "platform/formats/ImageFiles.h"
#include "platform/system/Failure.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <jerror.h>
#include <jpeglib.h>
#include <sys/mman.h>
#include <sys/resource.h>

using testsupport::failureOf;

namespace {

// Little-endian readers at a byte offset, matching the byte order of the BMP header fields.
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
qint32 i32(const QByteArray& b, int at) { return qFromLittleEndian<qint32>(b.constData() + at); }

// A different colour at every pixel, spread over all bits of each channel (multiplying by an odd
// number is a bijection modulo 2^24).
QImage patterned(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    // Built in RGB32 and converted at the end, so every requested format starts from the same
    // colours.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xff000000u | ((quint32(y * w + x) * 2654435761u) & 0xffffffu);
    }
    return image.convertToFormat(format);
}

// Exactly `colours` different colours, in a pattern that changes at every pixel.
QImage fewColours(int w, int h, int colours)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // n stays below colours. A multiplier that is not a power of two spreads the indices
            // over distinct colours.
            const quint32 n = quint32((x * 7 + y * 3) % colours);
            image.setPixel(x, y, 0xff000000u | ((n * 0x9e3779u) & 0xffffffu));
        }
    return image;
}

QString writeTemp(const QString& name, const QByteArray& bytes)
{
    const QString path = testsupport::tempDir() + "/" + name;
    QFile f(path);
    // An empty path means the write failed, and callers check it with isEmpty.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// Red, green, blue per pixel as ImageMagick reads the file.
QByteArray decodeRgb(const QString& path)
{
    int status = -1;
    const QByteArray rgb = testsupport::run("convert", {path, "-depth", "8", "rgb:-"}, &status);
    // Empty on failure, so the size comparison that follows fails.
    return status == 0 ? rgb : QByteArray();
}

// The PNG file Qt writes for image.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Binary PPM for cjpeg: 8 bits per channel in red, green, blue order. The top byte of each pixel
// is dropped, since only qRed, qGreen and qBlue are used.
QByteArray ppm(const QImage& image)
{
    QByteArray out
        = QStringLiteral("P6\n%1 %2\n255\n").arg(image.width()).arg(image.height()).toLatin1();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
        }
    return out;
}

// Runs action with the address space capped a little above what the process maps now, so large
// allocations fail while small ones still succeed. The cap is lifted before returning.
bool withAddressSpaceCap(qint64 headroom, const std::function<void()>& action)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return false;
    qint64 vmKb = 0;
    // The VmSize line is in kB. For example, "VmSize:   123456 kB" gives 123456, and the cap
    // becomes 123456 * 1024 bytes plus headroom.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            vmKb = line.mid(7).trimmed().split(' ').first().toLongLong();
    rlimit old{};
    // Returns false whenever the cap cannot be set up, so callers skip instead of failing.
    if (vmKb <= 0 || getrlimit(RLIMIT_AS, &old) != 0)
        return false;
    rlimit capped = old;
    // Only the soft limit changes. The hard limit stays as it was, so the old soft limit can be
    // restored.
    capped.rlim_cur = rlim_t(vmKb * 1024 + headroom);
    if (setrlimit(RLIMIT_AS, &capped) != 0)
        return false;
    struct Restore {
        rlimit limit;
        // The destructor restores the limit even if the action throws.
        ~Restore() { setrlimit(RLIMIT_AS, &limit); }
    } restore{old};
    action();
    return true;
}

} // namespace

class TestImageFiles : public QObject {
    Q_OBJECT

private slots:
    void bmpHeader_data();
    void bmpHeader();
    void bmpPixelsDecode_data();
    void bmpPixelsDecode();
    void bmpFourthByteIsZero();
    void bmpTooLargeForFormat();
    void bmpOutOfMemory();

    void jpegMatchesCjpeg_data();
    void jpegMatchesCjpeg();
    void jpegJfifAndTables();
    void jpegLibraryErrors_data();
    void jpegLibraryErrors();
    void jpegOutputCannotGrow();

    void pngPieceMatchesQt_data();
    void pngPieceMatchesQt();
    void pngPieceStopsAtItsLastRow();
    void pngPieceOfNoPng_data();
    void pngPieceOfNoPng();
};

void TestImageFiles::bmpHeader_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("bpp");
    QTest::addColumn<int>("rowSize");
    QTest::addColumn<int>("tableEntries");

    // Worked row sizes for 201 pixels, rounded up to 4 bytes: 32 bpp gives 804, 24 bpp 603 to 604,
    // 16 bpp 402 to 404, 8 bpp 201 to 204, 4 bpp 100.5 to 104 and 1 bpp 26 to 28.
    const QImage image = patterned(201, 97);
    QTest::newRow("32") << image << 32 << 804 << 0;
    QTest::newRow("24") << image << 24 << 604 << 0;
    QTest::newRow("16") << image << 16 << 404 << 0;
    QTest::newRow("16 from 565") << image.convertToFormat(QImage::Format_RGB16) << 16 << 404 << 0;
    QTest::newRow("8") << image << 8 << 204 << 256;
    QTest::newRow("4") << image << 4 << 104 << 16;
    QTest::newRow("1") << image << 1 << 28 << 2;
    // Empty images still get a full header, and at 8 bpp the 256-entry colour table, but no pixel
    // bytes.
    QTest::newRow("empty 32") << QImage() << 32 << 0 << 0;
    QTest::newRow("empty 8") << QImage() << 8 << 0 << 256;
}

void TestImageFiles::bmpHeader()
{
    QFETCH(QImage, image);
    QFETCH(int, bpp);
    QFETCH(int, rowSize);
    QFETCH(int, tableEntries);

    // A 14-byte file header plus a 40-byte info header, then 4 bytes per colour table entry. For
    // example, at 8 bpp the offset is 54 + 1024 = 1078.
    const int offset = 54 + 4 * tableEntries;
    const int imageSize = rowSize * image.height();
    // Junk left where the output is likely to be allocated, so unwritten padding shows.
    QByteArray(offset + imageSize, '\xaa');
    const QByteArray b = platform::encodeBmp(image, bpp);
    QCOMPARE(b.size(), offset + imageSize);
    QCOMPARE(b.left(2), QByteArray("BM"));
    QCOMPARE(u32(b, 2), quint32(b.size()));
    QCOMPARE(u16(b, 6), quint16(0));
    QCOMPARE(u16(b, 8), quint16(0));
    QCOMPARE(u32(b, 10), quint32(offset));
    QCOMPARE(u32(b, 14), quint32(40));
    QCOMPARE(i32(b, 18), image.width());
    // A positive height, which means rows are stored bottom-up. bmpFourthByteIsZero relies on
    // this.
    QCOMPARE(i32(b, 22), image.height());
    QCOMPARE(u16(b, 26), quint16(1));
    QCOMPARE(u16(b, 28), quint16(bpp));
    QCOMPARE(u32(b, 30), quint32(0));
    QCOMPARE(u32(b, 34), quint32(imageSize));
    QCOMPARE(i32(b, 38), 0);
    QCOMPARE(i32(b, 42), 0);
    QCOMPARE(u32(b, 46), quint32(tableEntries));
    QCOMPARE(u32(b, 50), quint32(0));
    for (int i = 0; i < tableEntries; ++i)
        QCOMPARE(b.at(54 + 4 * i + 3), char(0));

    // Row padding is zero, never leftover memory.
    const int used = (image.width() * bpp + 7) / 8;
    for (int row = 0; row < image.height(); ++row)
        for (int i = used; i < rowSize; ++i)
            QCOMPARE(b.at(offset + row * rowSize + i), char(0));
}

void TestImageFiles::bmpPixelsDecode_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("bpp");

    const QImage rgb32 = patterned(201, 97);
    const QImage rgb16 = patterned(203, 61, QImage::Format_RGB16);
    QTest::newRow("32 from RGB32") << rgb32 << 32;
    QTest::newRow("24 from RGB32") << rgb32 << 24;
    QTest::newRow("16 from RGB32") << rgb32 << 16;
    QTest::newRow("16 from RGB16") << rgb16 << 16;
    QTest::newRow("32 from RGB16") << rgb16 << 32;
    QTest::newRow("24 from ARGB32 premultiplied")
        << rgb32.convertToFormat(QImage::Format_ARGB32_Premultiplied) << 24;
    // Large enough that the rows go out in several pieces, the last one short.
    const QImage large = patterned(1021, 700);
    QTest::newRow("32, rows in pieces") << large << 32;
    QTest::newRow("24, rows in pieces") << large << 24;
    QTest::newRow("16, rows in pieces") << patterned(1023, 1100, QImage::Format_RGB16) << 16;
    QTest::newRow("8, 256 colours") << fewColours(201, 97, 256) << 8;
    QTest::newRow("4, 16 colours") << fewColours(203, 61, 16) << 4;
    QTest::newRow("1, 2 colours") << fewColours(203, 61, 2) << 1;
    QTest::newRow("8 from Indexed8")
        << fewColours(201, 97, 40).convertToFormat(QImage::Format_Indexed8) << 8;
    QTest::newRow("4 from Indexed8")
        << fewColours(201, 97, 11).convertToFormat(QImage::Format_Indexed8) << 4;
    QTest::newRow("1 from Mono") << fewColours(203, 61, 2).convertToFormat(QImage::Format_Mono)
                                 << 1;
}

void TestImageFiles::bmpPixelsDecode()
{
    QFETCH(QImage, image);
    QFETCH(int, bpp);

    // The BMP is written to disk so that the external decoder reads it exactly as a file.
    const QString path = writeTemp("pixels.bmp", platform::encodeBmp(image, bpp));
    QVERIFY(!path.isEmpty());
    const QByteArray rgb = decodeRgb(path);
    // Three bytes per pixel. A missing or failed decode gives size 0 and fails here.
    QCOMPARE(rgb.size(), qsizetype(image.width()) * image.height() * 3);

    // 5 bits a channel: decoders widen them differently, but the top five bits must be the input's.
    const uchar mask = bpp == 16 ? 0xf8 : 0xff;
    const QImage expected = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            const auto* got
                = reinterpret_cast<const uchar*>(rgb.constData()) + 3 * (y * image.width() + x);
            if ((got[0] & mask) != (qRed(want) & mask) || (got[1] & mask) != (qGreen(want) & mask)
                || (got[2] & mask) != (qBlue(want) & mask))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: decoded %3 %4 %5, expected %6")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got[0])
                                     .arg(got[1])
                                     .arg(got[2])
                                     .arg(want & 0xffffff, 6, 16, QChar('0'))));
        }
}

void TestImageFiles::bmpFourthByteIsZero()
{
    // What an X server hands over: the unused top byte of each word is not 0xff.
    QImage image = patterned(37, 5);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = (row[x] & 0xffffffu) | 0xab000000u;
    }
    const QByteArray b = platform::encodeBmp(image, 32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Row y is stored at height - 1 - y. Each row is 37 * 4 = 148 bytes, a multiple of 4,
            // so there is no padding.
            const int at = 54 + (image.height() - 1 - y) * 37 * 4 + 4 * x;
            const QRgb c = image.pixel(x, y);
            // Pixels are stored blue, green, red, then a zero byte, whatever the input's top byte
            // was.
            QCOMPARE(uchar(b.at(at)), uchar(qBlue(c)));
            QCOMPARE(uchar(b.at(at + 1)), uchar(qGreen(c)));
            QCOMPARE(uchar(b.at(at + 2)), uchar(qRed(c)));
            QCOMPARE(b.at(at + 3), char(0));
        }
}

void TestImageFiles::bmpTooLargeForFormat()
{
    // 32768 x 32768 at 4 bytes is 4 GiB of pixels, past the format's 32-bit sizes. The pixels sit
    // in never-touched address space, so the refusal has to come before any copying.
    const size_t bytes = size_t(32768) * 32768 * 4;
    void* pixels
        = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pixels == MAP_FAILED)
        QSKIP("cannot reserve 4 GiB of address space");
    const QImage image(static_cast<const uchar*>(pixels), 32768, 32768, 32768 * 4,
                       QImage::Format_RGB32);
    const QString failure = failureOf([&] { platform::encodeBmp(image, 32); });
    munmap(pixels, bytes);
    QCOMPARE(failure, QStringLiteral("Out of system resources"));
}

void TestImageFiles::bmpOutOfMemory()
{
    // About 8 MB of 32-bit pixels, far more than the 2 MiB headroom under the cap.
    const QImage image = patterned(1920, 1080);
    QString failure;
    if (!withAddressSpaceCap(2 << 20,
                             [&] { failure = failureOf([&] { platform::encodeBmp(image, 32); }); }))
        QSKIP("cannot cap the address space");
    QCOMPARE(failure, QStringLiteral("Out of system resources"));
}

void TestImageFiles::jpegMatchesCjpeg_data()
{
    QTest::addColumn<QImage>("image");

    // Pixels whose top byte varies, to check the encoder ignores it as cjpeg does when given the
    // PPM.
    QImage junkTopByte = patterned(64, 24);
    for (int y = 0; y < junkTopByte.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(junkTopByte.scanLine(y));
        for (int x = 0; x < junkTopByte.width(); ++x)
            row[x] = (row[x] & 0xffffffu) | quint32((x * 37 + y) & 0xff) << 24;
    }
    QTest::newRow("201x97") << patterned(201, 97);
    QTest::newRow("333x1") << patterned(333, 1);
    QTest::newRow("1x1") << patterned(1, 1);
    QTest::newRow("1x40") << patterned(1, 40);
    QTest::newRow("565 screen") << patterned(203, 61, QImage::Format_RGB16);
    QTest::newRow("junk top byte") << junkTopByte;
    // Indexed pixels reach the PPM as their palette colours through pixel().
    QTest::newRow("indexed") << fewColours(50, 30, 7).convertToFormat(QImage::Format_Indexed8);
}

void TestImageFiles::jpegMatchesCjpeg()
{
    QFETCH(QImage, image);

    const QString in = writeTemp("in.ppm", ppm(image));
    QVERIFY(!in.isEmpty());
    const QString ref = testsupport::tempDir() + "/ref.jpg";
    int status = -1;
    // Reference made from the same pixels at quality 100 as a baseline JPEG. The encoder's output
    // must be byte-identical.
    testsupport::run("cjpeg", {"-quality", "100", "-baseline", "-outfile", ref, in}, &status);
    QCOMPARE(status, 0);
    QFile f(ref);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray expected = f.readAll();
    QVERIFY(!expected.isEmpty());

    const QByteArray got = platform::encodeJpeg(image);
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
}

void TestImageFiles::jpegJfifAndTables()
{
    const QByteArray j = platform::encodeJpeg(patterned(40, 17));
    const QByteArray app0 = QByteArray::fromHex("ffd8"
                                                "ffe0"
                                                "0010")
        + QByteArray("JFIF", 5)
        + QByteArray::fromHex("0101"
                              "00"
                              "0001"
                              "0001"
                              "0000");
    // The output must start with exactly these bytes and end with the end-of-image marker.
    QCOMPARE(j.left(app0.size()).toHex(), app0.toHex());
    QCOMPARE(j.right(2).toHex(), QByteArray("ffd9"));

    // Walk the segments up to the scan: baseline frame, and quality 100 quantises by 1 everywhere.
    int tables = 0;
    bool baseline = false;
    // Each segment is a 0xff marker byte, a marker code and a big-endian length that counts its
    // own two bytes. The next marker is therefore 2 + length further on.
    for (int at = 2; at + 4 <= j.size();) {
        QCOMPARE(uchar(j.at(at)), uchar(0xff));
        const uchar marker = uchar(j.at(at + 1));
        const int length = qFromBigEndian<quint16>(j.constData() + at + 2);
        // The scan's start ends the header segments. Entropy-coded data follows, and the walk
        // stops.
        if (marker == 0xda)
            break;
        if (marker == 0xc0)
            baseline = true;
        QVERIFY2(marker != 0xc1 && marker != 0xc2, "not a baseline frame");
        if (marker == 0xdb) {
            // Each quantisation table takes 65 bytes: one byte of precision and id, then 64
            // entries. A length of 132 therefore holds two tables.
            for (int t = at + 4; t < at + 2 + length; t += 65, ++tables) {
                QCOMPARE(uchar(j.at(t)) >> 4, 0); // 8-bit entries
                for (int i = 1; i <= 64; ++i)
                    QCOMPARE(uchar(j.at(t + i)), uchar(1));
            }
        }
        at += 2 + length;
    }
    QVERIFY(baseline);
    // Exactly two tables in all, whether stored in one segment or in two.
    QCOMPARE(tables, 2);
}

void TestImageFiles::jpegLibraryErrors_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("code");

    QTest::newRow("null") << QImage() << int(JERR_EMPTY_IMAGE);
    QTest::newRow("0x0") << QImage(0, 0, QImage::Format_RGB32) << int(JERR_EMPTY_IMAGE);
    QTest::newRow("wider than JPEG allows")
        << patterned(JPEG_MAX_DIMENSION + 1, 1) << int(JERR_IMAGE_TOO_BIG);
}

void TestImageFiles::jpegLibraryErrors()
{
    QFETCH(QImage, image);
    QFETCH(int, code);
    // The libjpeg error code is passed through in the message, for example the empty-image code
    // for null and 0x0 images.
    QCOMPARE(failureOf([&] { platform::encodeJpeg(image); }),
             QStringLiteral("JPEG error #%1").arg(code));
}

void TestImageFiles::jpegOutputCannotGrow()
{
    // Noise compresses badly: megabytes of output against a few megabytes of headroom, which
    // libjpeg's own working memory fits in but the growing output does not.
    QImage image(2000, 2000, QImage::Format_RGB32);
    // Linear congruential steps. The shift keeps 24 bits per pixel and leaves the top byte zero.
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = (seed = seed * 1664525u + 1013904223u) >> 8;
    }
    QString failure;
    // 6 MiB of headroom: the test expects libjpeg's working memory to fit but the output buffer
    // growth to fail, giving the memory stream message.
    if (!withAddressSpaceCap(6 << 20,
                             [&] { failure = failureOf([&] { platform::encodeJpeg(image); }); }))
        QSKIP("cannot cap the address space");
    QCOMPARE(failure, QStringLiteral("Out of memory while expanding memory stream"));
}

void TestImageFiles::pngPieceMatchesQt_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QRect>("piece");
    QImage translucent = patterned(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y,
                                 (translucent.pixel(x, y) & 0xffffffu) | quint32(x * 7) << 24);
    const QList<std::pair<const char*, QImage>> kinds = {
        {"RGB", patterned(37, 23)},
        {"RGBA", translucent},
        {"palette", fewColours(37, 23, 13).convertToFormat(QImage::Format_Indexed8)},
        {"grey", patterned(37, 23, QImage::Format_Grayscale8)},
        {"1 bit", fewColours(37, 23, 2).convertToFormat(QImage::Format_Mono)},
        {"16 bits", patterned(37, 23, QImage::Format_RGBX64)},
    };
    const QList<std::pair<const char*, QRect>> pieces = {
        {"whole", QRect(0, 0, 37, 23)},
        {"top rows", QRect(0, 0, 37, 3)},
        {"bottom-right corner", QRect(30, 20, 7, 3)},
        {"one column", QRect(36, 4, 1, 9)},
        {"cut to the picture", QRect(-5, 18, 50, 40)},
    };
    // Every image kind is crossed with every piece, giving 30 rows.
    for (const auto& [kind, image] : kinds)
        for (const auto& [where, piece] : pieces)
            QTest::addRow("%s, %s", kind, where) << image << piece;
}

// Pixel for pixel what Qt's own PNG reader gives for the same piece, made opaque.
void TestImageFiles::pngPieceMatchesQt()
{
    QFETCH(QImage, image);
    QFETCH(QRect, piece);
    const QByteArray file = png(image);
    QSize told;
    // The callback receives the full image size and returns the wanted rectangle. The decoder
    // returns that rectangle cut to the image.
    const QImage result = platform::decodePngPiece(file, [&](QSize size) {
        told = size;
        return piece;
    });
    QCOMPARE(told, image.size());
    // For example, "cut to the picture" asks for (-5, 18, 50 by 40), and the intersection with 37
    // by 23 keeps (0, 18, 37 by 5).
    const QRect kept = piece & image.rect();
    QCOMPARE(result.size(), kept.size());
    QCOMPARE(result.format(), QImage::Format_RGB32);
    // Qt's pixels in non-premultiplied ARGB32, with alpha forced to opaque when compared, matching
    // the RGB32 result.
    const QImage qt = QImage::fromData(file).convertToFormat(QImage::Format_ARGB32).copy(kept);
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x)
            QCOMPARE(result.pixel(x, y), qt.pixel(x, y) | 0xff000000u);
}

// The rows below the piece are never read: a file that ends early still gives a piece above its
// end, and fails for one below it.
void TestImageFiles::pngPieceStopsAtItsLastRow()
{
    // Noise, which does not compress: the rows' data lies spread over the whole file.
    QImage image(64, 300, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xff000000u | (noise.generate() & 0xffffffu));
    const QByteArray file = png(image);
    // Noise hardly compresses, so the first half of the file holds roughly the first half of the
    // rows: rows 0 to 19 are inside it, and rows 280 to 299 are not.
    const QByteArray cut = file.left(file.size() / 2);
    const QImage top = platform::decodePngPiece(cut, [](QSize) { return QRect(5, 0, 50, 20); });
    QCOMPARE(top, image.copy(5, 0, 50, 20));
    // A piece whose rows lie past the cut must yield a null image.
    QVERIFY(platform::decodePngPiece(cut, [](QSize) { return QRect(5, 280, 50, 20); }).isNull());
}

void TestImageFiles::pngPieceOfNoPng_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray good = png(patterned(64, 64));
    QByteArray damaged = good;
    // Flips bits in a byte of the image data, 40 bytes after the chunk type, so the file still
    // looks like a PNG but its data no longer matches its chunk's checksum.
    damaged[damaged.indexOf("IDAT") + 40] = char(damaged[damaged.indexOf("IDAT") + 40] ^ 0x55);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("JPEG") << platform::encodeJpeg(patterned(8, 8));
    QTest::newRow("signature only") << good.left(8);
    QTest::newRow("damaged") << damaged;
}

void TestImageFiles::pngPieceOfNoPng()
{
    QFETCH(QByteArray, file);
    // Whatever the piece asked for, none of these inputs may produce an image.
    QVERIFY(platform::decodePngPiece(file, [](QSize) { return QRect(0, 0, 64, 64); }).isNull());
}

QTEST_GUILESS_MAIN(TestImageFiles)
#include "tst_imagefiles.moc"
