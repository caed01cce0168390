/*
 * Checks how a PixelLayout, an X server's pixel description by depth, bits per pixel, byte order,
 * palette flag and channel masks, picks a QImage format and turns rows of the server's raw bytes
 * into image pixels. layouts() first compares imageFormatFor with the expected format and stops
 * there when that is Format_Invalid. It then feeds two padded one-pixel rows through convertRows
 * into a small image and reads the colour back. rowsArePadded checks PixelLayout::stride for
 * several widths and scanline pads.
 */
#include "platform/formats/PixelLayout.h"

#include <QTest>

using platform::PixelLayout;

// Every layout an X server may give the screen, from one pixel's bytes as the server stores them
// to the image captures come in, on this (little-endian) machine: no server of each kind needed.
class PixelLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void layouts_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("bitsPerPixel");
        QTest::addColumn<bool>("msbFirst");
        QTest::addColumn<bool>("palette");
        QTest::addColumn<uint>("red");
        QTest::addColumn<uint>("green");
        QTest::addColumn<uint>("blue");
        QTest::addColumn<QByteArray>("pixel"); // as the server stores it
        QTest::addColumn<int>("format");
        QTest::addColumn<uint>("rgb"); // what the image shows there

        // Channel masks of the usual 8-8-8 layout; the "blue high" row swaps the red and blue
        // masks.
        const uint r8 = 0xFF0000, g8 = 0xFF00, b8 = 0xFF;
        const auto bytes = [](std::initializer_list<int> b) {
            QByteArray a;
            for (int v : b)
                a.append(char(v));
            return a;
        };
        const int rgb32 = QImage::Format_RGB32;
        // The fourth byte holds whatever a window drew there: the image is opaque all the same.
        QTest::newRow("24 in 32, LSB first")
            << 24 << 32 << false << false << r8 << g8 << b8 << bytes({0x33, 0x22, 0x11, 0x7F})
            << rgb32 << 0xFF112233u;
        // MSB first reverses the bytes: 7F 11 22 33 is the same 32-bit value 0x7F112233 as the row
        // above, so mask 0xFF0000 gives red 0x11 and the top byte is dropped.
        QTest::newRow("24 in 32, MSB first")
            << 24 << 32 << true << false << r8 << g8 << b8 << bytes({0x7F, 0x11, 0x22, 0x33})
            << rgb32 << 0xFF112233u;
        // With red in the low byte, 11 22 33 00 read as 0x00332211 still gives red 0x11 and blue
        // 0x33.
        QTest::newRow("24 in 32, blue high")
            << 24 << 32 << false << false << b8 << g8 << r8 << bytes({0x11, 0x22, 0x33, 0x00})
            << rgb32 << 0xFF112233u;
        QTest::newRow("24 in 24, LSB first") << 24 << 24 << false << false << r8 << g8 << b8
                                             << bytes({0x33, 0x22, 0x11}) << rgb32 << 0xFF112233u;
        QTest::newRow("24 in 24, MSB first") << 24 << 24 << true << false << r8 << g8 << b8
                                             << bytes({0x11, 0x22, 0x33}) << rgb32 << 0xFF112233u;
        // 16: 5-6-5 with each channel half way; 5 bits widen by repeating their top bits.
        QTest::newRow("16, LSB first")
            << 16 << 16 << false << false << 0xF800u << 0x07E0u << 0x001Fu << bytes({0x10, 0x84})
            << int(QImage::Format_RGB16) << 0xFF848284u;
        // Both 16-bit rows hold 0x8410: red field 0x10 widens to 0x84, green's six bits 0x20 to
        // 0x82, blue 0x10 to 0x84; only the LSB-first row keeps RGB16, MSB first gives RGB32.
        QTest::newRow("16, MSB first") << 16 << 16 << true << false << 0xF800u << 0x07E0u << 0x001Fu
                                       << bytes({0x84, 0x10}) << rgb32 << 0xFF848284u;
        // 15: the unused top bit set, as a server may leave it.
        QTest::newRow("15, LSB first")
            << 15 << 16 << false << false << 0x7C00u << 0x03E0u << 0x001Fu << bytes({0x10, 0xC2})
            << int(QImage::Format_RGB555) << 0xFF848484u;
        // 0xC210 with its top bit set: each five-bit field is 0x10, giving 0x84 in all three
        // channels, and the extra bit changes nothing.
        QTest::newRow("15, MSB first") << 15 << 16 << true << false << 0x7C00u << 0x03E0u << 0x001Fu
                                       << bytes({0xC2, 0x10}) << rgb32 << 0xFF848484u;
        // 30: 10-10-10, each channel's top 8 bits.
        QTest::newRow("30, LSB first")
            << 30 << 32 << false << false << 0x3FF00000u << 0xFFC00u << 0x3FFu
            << bytes({0x01, 0x00, 0xF8, 0x3F}) << rgb32 << 0xFFFF8000u;
        // 0x3FF80001: red 0x3FF keeps its top 8 bits, 0xFF; green has only its highest bit set and
        // gives 0x80; blue 0x001 gives 0.
        QTest::newRow("30, MSB first")
            << 30 << 32 << true << false << 0x3FF00000u << 0xFFC00u << 0x3FFu
            << bytes({0x3F, 0xF8, 0x00, 0x01}) << rgb32 << 0xFFFF8000u;
        // 8: a palette; pixel 5 is the colour map's entry 5.
        QTest::newRow("8, palette") << 8 << 8 << false << true << 0u << 0u << 0u << bytes({5})
                                    << int(QImage::Format_Indexed8) << 0xFF102030u;
        // A palette deeper than 8 bits has no image format, so the test ends after the format
        // check.
        QTest::newRow("12, palette") << 12 << 16 << false << true << 0u << 0u << 0u << bytes({5, 0})
                                     << int(QImage::Format_Invalid) << 0u;
    }

    void layouts()
    {
        QFETCH(int, depth);
        QFETCH(int, bitsPerPixel);
        QFETCH(bool, msbFirst);
        QFETCH(bool, palette);
        QFETCH(uint, red);
        QFETCH(uint, green);
        QFETCH(uint, blue);
        QFETCH(QByteArray, pixel);
        QFETCH(int, format);
        QFETCH(uint, rgb);

        PixelLayout l;
        l.depth = depth;
        l.bitsPerPixel = bitsPerPixel;
        l.msbFirst = msbFirst;
        l.palette = palette;
        l.red = red;
        l.green = green;
        l.blue = blue;
        QCOMPARE(int(platform::imageFormatFor(l)), format);
        if (format == QImage::Format_Invalid)
            return;

        // Two rows of one pixel, each padded to 32 bits with bytes that must not show.
        const int stride = l.stride(1);
        // Every layout in the rows fits one pixel into a 4-byte row; the second row's copy below
        // starts at that offset.
        QCOMPARE(stride, 4);
        // The rest of each row is 0xAA, so a padding byte taken for pixel data would change the
        // colour read back.
        QByteArray rows(2 * stride, char(0xAA));
        rows.replace(0, pixel.size(), pixel);
        rows.replace(stride, pixel.size(), pixel);
        QImage img(3, 3, QImage::Format(format));
        if (img.format() == QImage::Format_Indexed8) {
            // Indexed8 needs a colour table: all black except entry 5, the index the palette row
            // stores.
            QList<QRgb> table(256, qRgb(0, 0, 0));
            table[5] = qRgb(0x10, 0x20, 0x30);
            img.setColorTable(table);
        }
        img.fill(0);
        // The fill colour, to show that the pixels beside the written ones are left alone.
        const QRgb untouched = img.pixel(0, 0);
        // Two rows of one pixel go to column 1 of image rows 1 and 2, where the checks below read
        // them.
        platform::convertRows(img, 1, 1, reinterpret_cast<const uint8_t*>(rows.constData()), 1, 2,
                              stride, l);
        QCOMPARE(img.pixel(1, 1), QRgb(rgb));
        QCOMPARE(img.pixel(1, 2), QRgb(rgb));
        QCOMPARE(img.pixel(2, 1), untouched);
        QCOMPARE(img.pixel(0, 2), untouched);
    }

    void rowsArePadded_data()
    {
        QTest::addColumn<int>("bitsPerPixel");
        QTest::addColumn<int>("scanlinePad");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stride");
        QTest::newRow("24 bits, 3 wide") << 24 << 32 << 3 << 12;
        QTest::newRow("16 bits, 3 wide") << 16 << 32 << 3 << 8;
        // 5 bytes round up to the next 32-bit boundary, 8; with an 8-bit pad they stay 5.
        QTest::newRow("8 bits, 5 wide") << 8 << 32 << 5 << 8;
        QTest::newRow("8 bits, 5 wide, byte pad") << 8 << 8 << 5 << 5;
        // 32767 pixels of 4 bytes make 131068, already a multiple of 4.
        QTest::newRow("32 bits, widest screen") << 32 << 32 << 32767 << 131068;
    }

    void rowsArePadded()
    {
        QFETCH(int, bitsPerPixel);
        QFETCH(int, scanlinePad);
        QFETCH(int, width);
        QFETCH(int, stride);
        PixelLayout l;
        l.bitsPerPixel = bitsPerPixel;
        l.scanlinePad = scanlinePad;
        QCOMPARE(l.stride(width), stride);
    }
};

QTEST_APPLESS_MAIN(PixelLayoutTest)
#include "tst_pixellayout.moc"
