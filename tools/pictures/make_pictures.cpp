// Draws the about box's eight pictures and the application icon and writes them as BMP files;
// draws the icon again for the desktop's icon theme, as SVG and PNG.
//
//   make_pictures [repository root]
//
// Writes about/pictures/*.bmp, app/pictures/vistrall.bmp, data/icons/vistrall.svg and
// data/icons/vistrall-<size>.png under the root (by default the repository this program was
// built from). Everything is drawn with QPainter at four times the
// final size and scaled down, so edges are smooth; pictures that must have 256 colours go
// through a median-cut palette, the icon through a 16-colour one. Fonts: Comic Neue (the copy
// in platform/fonts, which the program carries too), DejaVu Sans (fonts-dejavu-core) and the URW
// base 35 faces (fonts-urw-base35); the output depends on them, so regenerate on a machine that
// has them.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <functional>

#ifndef VISTRALL_SOURCE_ROOT
// Used when the build defines no root; it is relative, so without an argument the files land under
// the current working directory.
#define VISTRALL_SOURCE_ROOT "."
#endif

namespace {

// The background of every opaque about-box picture, and the colour kept exact in each 256-colour
// palette; keyedOnWhite blends soft edges onto the same grey through its literal 192.
const QColor kSilver(192, 192, 192);
// Supersampling factor for render: a 172×338 picture is painted on a 688×1352 canvas and averaged
// back down.
const int kScale = 4;

// ---------------------------------------------------------------------------------------------
// BMP files: 14-byte file header, 40-byte information header, palette, bottom-up rows padded
// to four bytes. Written by hand because QImage writes neither 4-bit files nor a chosen palette
// size.

void put16(QByteArray& b, quint16 v)
{
    // Little-endian, as BMP headers require: 0x0102 is appended as 0x02, then 0x01.
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

// Little-endian 32-bit value, lowest byte first; 3780 is appended as C4 0E 00 00.
void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// bits 24: any image; bits 8 or 4: an Indexed8 image with at most 2^bits colours.
bool writeBmp(const QString& path, const QImage& source, int bits)
{
    // Only 24-bit output converts; paletted output must already be Indexed8, because its colour
    // table and pixel indices are written exactly as they are.
    const QImage img = bits == 24 ? source.convertToFormat(QImage::Format_RGB888) : source;
    // Rejects a palette too large for the bit depth, for example 17 colours at 4 bits, rather than
    // write indices that cannot fit.
    if (bits != 24 && (img.format() != QImage::Format_Indexed8 || img.colorCount() > (1 << bits)))
        return false;
    const int w = img.width(), h = img.height();
    // Row length in bytes, rounded up to a multiple of four: 39 pixels at 24 bits need 117 bytes
    // and get 120; 32 pixels at 4 bits need exactly 16.
    const int stride = ((w * bits + 31) / 32) * 4;
    // The palette written always has the full 2^bits entries, even when fewer colours are used:
    // 256 for 8 bits, 16 for 4 bits and none for 24.
    const int colours = bits == 24 ? 0 : (1 << bits);
    // Pixel data starts after both headers and the palette: at byte 1078 for 8 bits, 118 for 4
    // bits and 54 for 24.
    const quint32 offBits = 14 + 40 + colours * 4;

    QByteArray b;
    b.append("BM");
    // Whole file size: header and palette bytes plus padded rows times height.
    put32(b, offBits + stride * h);
    // Two reserved 16-bit fields, written together as zero.
    put32(b, 0);
    put32(b, offBits);
    // Information header: its own size, then width and height.
    put32(b, 40);
    put32(b, w);
    put32(b, h); // positive: bottom-up
    // One plane, then bits per pixel.
    put16(b, 1);
    put16(b, bits);
    put32(b, 0); // uncompressed
    // Image data size, stride times height, which matches what the row loop appends.
    put32(b, stride * h);
    put32(b, 3780); // 96 dpi
    put32(b, 3780);
    // Colours used, then colours important, where zero means all of them.
    put32(b, colours);
    put32(b, 0);
    // Entries are stored blue, green, red, zero. Slots past the image's colour count are padded
    // with black, so the table always has its full length and offBits stays right.
    for (int i = 0; i < colours; ++i) {
        const QRgb c = i < img.colorCount() ? img.color(i) : qRgb(0, 0, 0);
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append(char(0));
    }
    // Rows go out from the last scanline to the first, matching the positive height. Each row
    // starts zeroed, so padding bytes and the 4-bit OR below begin clean.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Format_RGB888 stores red, green, blue; BMP wants blue, green, red, so the first and
            // third bytes swap.
            if (bits == 24) {
                row[3 * x] = char(line[3 * x + 2]);
                row[3 * x + 1] = char(line[3 * x + 1]);
                row[3 * x + 2] = char(line[3 * x]);
            } else if (bits == 8) {
                row[x] = char(line[x]);
            } else {
                // Two pixels per byte, the even column in the high nibble: indices 3 and 10 at x 0
                // and 1 give 0x3A. Each index must be below 16; toIndexed gives only indices below
                // its palette's size, which the check above caps at 16.
                row[x / 2] = char(uchar(row[x / 2]) | (x % 2 ? line[x] : line[x] << 4));
            }
        }
        b.append(row);
    }
    // Succeeds only if the file opens and every byte is written; a short write counts as a
    // failure.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// ---------------------------------------------------------------------------------------------
// Palette: median cut over the picture's colours, refined by a few k-means passes. Reserved
// colours (the silver background, the white transparency key) are kept exact.

struct Entry {
    // A distinct colour of the picture, with alpha forced opaque.
    QRgb rgb;
    // How many pixels have this colour; it weights box scores, cut positions and every mean.
    int count;
};

// Weighted squared distance, with green counting most and blue least: (10,0,0) against black gives
// 300, (0,10,0) gives 400 and (0,0,10) gives 200. Used both to refine the palette and to map each
// pixel to its nearest entry.
int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Builds a palette of at most size colours, reserved ones first, and maps every pixel to its
// nearest entry. Reserved colours are left out of the fitting, so their pixels match their own
// entries at distance zero. Alpha is ignored throughout.
QImage toIndexed(const QImage& source, int size, const QList<QRgb>& reserved)
{
    // RGB32 gives one 32-bit QRgb per pixel, which the loops read directly.
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> histogram;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            ++histogram[line[x] | 0xff000000u];
    }
    // Reserved colours take no part in the fitting; their pixels are matched to the reserved
    // entries at the end.
    std::vector<Entry> entries;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        if (!reserved.contains(it.key()))
            entries.push_back({it.key(), it.value()});
    // QHash's order changes from run to run; sorting keeps the output byte for byte the same.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) { return x.rgb < y.rgb; });

    // Reserved colours keep indices 0, 1 and so on, in the order given, so a white listed first
    // becomes entry 0.
    QList<QRgb> palette = reserved;
    // Slots left for the picture's own colours: 255 when only silver is reserved, 16 for the icon.
    const int wanted = size - int(reserved.size());
    // Few enough distinct colours: each gets an entry of its own, and the picture keeps its exact
    // colours.
    if (int(entries.size()) <= wanted) {
        for (const Entry& e : entries)
            palette.append(e.rgb);
    } else {
        // Boxes are ranges [begin, end) of entries.
        std::vector<std::pair<int, int>> boxes{{0, int(entries.size())}};
        // Picks red, green or blue by index 0, 1 or 2.
        auto channel = [](QRgb c, int ch) {
            return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c);
        };
        // Each round finds the box and channel with the highest score among boxes of two or more
        // entries, then splits that box in two.
        while (int(boxes.size()) < wanted) {
            int best = -1, bestChannel = 0;
            double bestScore = 0;
            for (int i = 0; i < int(boxes.size()); ++i) {
                auto [b, e] = boxes[i];
                // A box with a single entry cannot be split.
                if (e - b < 2)
                    continue;
                // The box's channel ranges and its pixel count, gathered in one pass.
                int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
                long long pop = 0;
                for (int k = b; k < e; ++k) {
                    pop += entries[k].count;
                    for (int ch = 0; ch < 3; ++ch) {
                        lo[ch] = std::min(lo[ch], channel(entries[k].rgb, ch));
                        hi[ch] = std::max(hi[ch], channel(entries[k].rgb, ch));
                    }
                }
                // Same weights as distance, so a wide range in green favours a split more than the
                // same range in blue.
                const int weights[3] = {3, 4, 2};
                for (int ch = 0; ch < 3; ++ch) {
                    // The score is the weighted range times the square root of the pixel count. A
                    // box with a red range of 100 and 400 pixels scores 100·3·20 = 6000, beating a
                    // blue range of 150 with 100 pixels at 150·2·10 = 3000. Population raises the
                    // score without deciding it alone.
                    const double score
                        = double(hi[ch] - lo[ch]) * weights[ch] * std::sqrt(double(pop));
                    if (score > bestScore) {
                        bestScore = score;
                        best = i;
                        bestChannel = ch;
                    }
                }
            }
            // No box has two entries left, so the palette ends with fewer boxes than wanted
            // instead of the loop spinning.
            if (best < 0)
                break;
            auto [b, e] = boxes[best];
            // Orders the chosen box along the winning channel. The sort is stable, so entries with
            // equal values keep the order set by the earlier sort, and the output stays
            // repeatable.
            std::stable_sort(entries.begin() + b, entries.begin() + e,
                             [&](const Entry& x, const Entry& y) {
                                 return channel(x.rgb, bestChannel) < channel(y.rgb, bestChannel);
                             });
            long long total = 0, half = 0;
            for (int k = b; k < e; ++k)
                total += entries[k].count;
            // The cut falls at the first place where the pixels before it reach half the box's
            // total: with counts 5, 1, 1, 1 the first entry alone holds 5 of 8, so the cut comes
            // right after it. The loop stops before the last entry, so both halves always keep at
            // least one entry.
            int cut = b + 1;
            for (int k = b; k < e - 1; ++k) {
                half += entries[k].count;
                cut = k + 1;
                if (2 * half >= total)
                    break;
            }
            // The first half replaces the box in place, and the second is appended.
            boxes[best] = {b, cut};
            boxes.push_back({cut, e});
        }
        // Each box's centre is the pixel-weighted mean of its colours; no box is empty, so n is
        // never zero.
        QList<QRgb> centres;
        for (auto [b, e] : boxes) {
            double r = 0, g = 0, bl = 0, n = 0;
            for (int k = b; k < e; ++k) {
                r += qRed(entries[k].rgb) * double(entries[k].count);
                g += qGreen(entries[k].rgb) * double(entries[k].count);
                bl += qBlue(entries[k].rgb) * double(entries[k].count);
                n += entries[k].count;
            }
            centres.append(qRgb(qRound(r / n), qRound(g / n), qRound(bl / n)));
        }
        // Six k-means passes: each entry joins its nearest centre by distance, then each centre
        // moves to the weighted mean of its members. A centre that gains no member stays where it
        // was.
        for (int pass = 0; pass < 6; ++pass) {
            // Four accumulators per centre: red, green and blue sums weighted by count, then the
            // count itself.
            std::vector<double> sum(centres.size() * 4, 0.0);
            for (const Entry& e : entries) {
                int best = 0, bestD = INT_MAX;
                for (int i = 0; i < centres.size(); ++i) {
                    const int d = distance(e.rgb, centres[i]);
                    if (d < bestD) {
                        bestD = d;
                        best = i;
                    }
                }
                sum[4 * best] += qRed(e.rgb) * double(e.count);
                sum[4 * best + 1] += qGreen(e.rgb) * double(e.count);
                sum[4 * best + 2] += qBlue(e.rgb) * double(e.count);
                sum[4 * best + 3] += e.count;
            }
            for (int i = 0; i < centres.size(); ++i)
                if (sum[4 * i + 3] > 0)
                    centres[i] = qRgb(qRound(sum[4 * i] / sum[4 * i + 3]),
                                      qRound(sum[4 * i + 1] / sum[4 * i + 3]),
                                      qRound(sum[4 * i + 2] / sum[4 * i + 3]));
        }
        palette.append(centres);
    }

    // The output keeps the picture's size and carries the finished palette.
    QImage out(img.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    // The same 3780 dots per metre that writeBmp puts in its header.
    out.setDotsPerMeterX(3780);
    out.setDotsPerMeterY(3780);
    // Nearest entry per distinct colour, so the palette is searched once per colour rather than
    // once per pixel.
    QHash<QRgb, int> cache;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x] | 0xff000000u;
            auto it = cache.constFind(c);
            if (it == cache.cend()) {
                int best = 0, bestD = INT_MAX;
                // Full search over the palette, reserved colours included; on a tie the lower
                // index wins, so a reserved colour beats an equal centre.
                for (int i = 0; i < palette.size(); ++i) {
                    const int d = distance(c, palette[i]);
                    if (d < bestD) {
                        bestD = d;
                        best = i;
                    }
                }
                it = cache.insert(c, best);
            }
            dst[x] = uchar(*it);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers. Every picture is drawn in its own pixel coordinates on a canvas kScale times
// larger, then scaled down with area averaging.

using Drawing = std::function<void(QPainter&)>;

// Runs draw in the picture's own pixel coordinates on a canvas kScale times larger, then shrinks
// the canvas to size; a 32×32 picture is painted at 128×128 under a 4× transform.
QImage render(QSize size, const QColor& background, const Drawing& draw)
{
    // Premultiplied ARGB keeps alpha, so pictures drawn on a transparent background come back with
    // it.
    QImage big(size * kScale, QImage::Format_ARGB32_Premultiplied);
    // Background first; drawing functions that fill silver themselves paint over it.
    big.fill(background);
    {
        // The painter lives in its own block, so it has ended before the canvas is scaled.
        QPainter p(&big);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                         | QPainter::SmoothPixmapTransform);
        p.scale(kScale, kScale);
        draw(p);
    }
    // Smooth scaling blends each 4×4 block of the large canvas into one pixel; this is where edges
    // get their anti-aliasing.
    return big.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Fonts for lettering are made 16 times larger than wanted and their paths scaled down, so
// that fractional sizes are exact and no hinting bends the outlines.
const qreal kFontOversize = 16;

QFont font(const QString& family, qreal pixels, int weight = QFont::Normal, bool italic = false)
{
    QFont f(family);
    f.setPixelSize(qRound(pixels * kFontOversize));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    // No hinting and outline glyphs, so addText gives true curves that scale down without
    // snapping.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

// Text as a path, baseline starting at origin, so it can be outlined, shadowed and filled.
QPainterPath textPath(const QFont& f, const QString& text, QPointF origin)
{
    QPainterPath path;
    // Glyphs are laid out at the enlarged size with the baseline at y 0.
    path.addText(QPointF(0, 0), f, text);
    // Scales by 1/16 to the wanted size, then moves the baseline's start to origin; translating
    // first would shrink the offset as well.
    return QTransform::fromScale(1 / kFontOversize, 1 / kFontOversize).map(path).translated(origin);
}

// Horizontally centres a path on cx.
QPainterPath centredText(const QFont& f, const QString& text, qreal cx, qreal baseline)
{
    QPainterPath path = textPath(f, text, {0, 0});
    // Centring uses the ink's bounding box, not the advance width, so side bearings do not pull
    // the text off centre.
    const QRectF r = path.boundingRect();
    // The path's baseline is still at y 0, so adding baseline puts it at that height.
    return path.translated(cx - r.center().x(), baseline);
}

// An ellipse centred at cx, cy with radii rx and ry, as a path for filling, clipping or combining.
QPainterPath ellipse(qreal cx, qreal cy, qreal rx, qreal ry)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), rx, ry);
    return p;
}

// Fills path with a radial gradient from light to dark, then outlines it if a width is given. The
// outline leaves its pen set and the brush cleared on the painter, and later drawing inherits both
// until it sets its own.
void fillShaded(QPainter& p, const QPainterPath& path, const QColor& light, const QColor& dark,
                const QColor& outline = Qt::transparent, qreal outlineWidth = 0)
{
    const QRectF r = path.boundingRect();
    // The highlight sits 35% across and 30% down the bounding box, toward the upper left, with a
    // radius of 0.85 of the larger side. For a 40×54 box at the origin, the centre is (14, 16.2)
    // and the radius 45.9.
    QRadialGradient g(r.left() + r.width() * 0.35, r.top() + r.height() * 0.3,
                      std::max(r.width(), r.height()) * 0.85);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.fillPath(path, g);
    if (outlineWidth > 0) {
        // The outline is stroked after the fill, so it lies on top.
        p.setPen(QPen(outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// A soft shadow: the path filled several times, each time slightly larger and fainter.
void softShadow(QPainter& p, const QPainterPath& path, QPointF offset, const QColor& colour,
                qreal spread)
{
    // save and restore keep the offset and the shadow's pen from reaching later drawing.
    p.save();
    p.translate(offset);
    p.setBrush(Qt::NoBrush);
    // Strokes of 2, 1.5, 1 and 0.5 times spread, widest first; where they overlap, the
    // quarter-strength alpha adds up, so the shadow is darkest nearest the shape. With spread 1.5
    // the widths are 3, 2.25, 1.5 and 0.75.
    for (int i = 4; i >= 1; --i) {
        QColor c = colour;
        c.setAlphaF(colour.alphaF() / 4);
        p.setPen(QPen(c, spread * i / 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    // Finally the path itself, in the full shadow colour.
    p.fillPath(path, colour);
    p.restore();
}

// A heart with its notch at top + 0.3·size, its tip at top + size and its lobes' outer points at
// cx ± 0.5·size; the right half mirrors the left.
QPainterPath heart(qreal cx, qreal top, qreal size)
{
    QPainterPath h;
    const qreal s = size;
    h.moveTo(cx, top + s * 0.3);
    h.cubicTo(cx - s * 0.1, top - s * 0.05, cx - s * 0.62, top + s * 0.0, cx - s * 0.5,
              top + s * 0.42);
    h.cubicTo(cx - s * 0.42, top + s * 0.65, cx - s * 0.1, top + s * 0.8, cx, top + s);
    h.cubicTo(cx + s * 0.1, top + s * 0.8, cx + s * 0.42, top + s * 0.65, cx + s * 0.5,
              top + s * 0.42);
    h.cubicTo(cx + s * 0.62, top + s * 0.0, cx + s * 0.1, top - s * 0.05, cx, top + s * 0.3);
    h.closeSubpath();
    return h;
}

// A star of points tips alternating with inner corners, one vertex every 180/points degrees from
// turn. Since y grows downward, −90 degrees points the first tip straight up; with four points,
// tips fall at −90, 0, 90 and 180 degrees, with the inner corners between them.
QPainterPath star(qreal cx, qreal cy, qreal outer, qreal inner, int points = 5, qreal turn = -90)
{
    QPainterPath s;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = qDegreesToRadians(turn + i * 180.0 / points);
        const QPointF pt(cx + r * std::cos(a), cy + r * std::sin(a));
        // The first vertex starts the path; the rest join it.
        i ? s.lineTo(pt) : s.moveTo(pt);
    }
    s.closeSubpath();
    return s;
}

// ---------------------------------------------------------------------------------------------
// The pictures.

// Pirot the clown, standing, waving and holding a balloon.
void drawClown(QPainter& p)
{
    // Stage light and floor shadow, fading into the box's silver at the edges.
    p.save();
    // The scale doubles every y distance, so the spotlight's circle of radius 84 becomes an
    // ellipse 168 wide and 336 tall, centred on (86, 172), about the whole 172×338 picture.
    p.translate(86, 172);
    p.scale(1, 2);
    QRadialGradient spot(0, 0, 84);
    spot.setColorAt(0, QColor(226, 226, 230));
    spot.setColorAt(1, kSilver);
    // In the scaled space this rectangle covers x 0 to 172 and y 0 to 344, the whole canvas.
    p.fillRect(QRectF(-86, -86, 172, 172), spot);
    p.restore();
    // Floor shadow under the shoes, fully transparent at radius 70 so its edge meets the silver.
    QRadialGradient floor(86, 326, 70);
    floor.setColorAt(0, QColor(120, 120, 128, 160));
    floor.setColorAt(1, QColor(120, 120, 128, 0));
    p.fillPath(ellipse(86, 326, 78, 10), floor);

    // Outline colour and width shared by most of the figure's parts.
    const QColor ink(40, 30, 40);
    const qreal line = 1.1;

    // Balloon string first, so the hand holds it.
    p.setPen(QPen(QColor(70, 70, 70), 0.8));
    // The string runs from the lower glove's position up to the balloon's knot.
    QPainterPath string;
    string.moveTo(150, 168);
    string.cubicTo(158, 140, 140, 110, 148, 76);
    p.drawPath(string);
    // Balloon.
    QPainterPath balloon = ellipse(146, 46, 21, 27);
    fillShaded(p, balloon, QColor(255, 140, 150), QColor(200, 20, 50), ink, line);
    QPainterPath knot;
    knot.moveTo(143, 74);
    knot.lineTo(149, 74);
    knot.lineTo(146, 79);
    knot.closeSubpath();
    p.fillPath(knot, QColor(190, 20, 45));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    // Highlight ellipse; the pen is cleared first so it gets no outline.
    p.drawEllipse(QPointF(138, 35), 4, 7);

    // Shoes.
    for (int side : {-1, 1}) {
        QPainterPath shoe;
        const qreal cx = 86 + side * 34;
        shoe.moveTo(cx - side * 12, 308);
        shoe.cubicTo(cx + side * 10, 300, cx + side * 40, 304, cx + side * 42, 318);
        shoe.cubicTo(cx + side * 42, 328, cx + side * 10, 330, cx - side * 14, 326);
        shoe.cubicTo(cx - side * 20, 322, cx - side * 18, 310, cx - side * 12, 308);
        fillShaded(p, shoe, QColor(255, 110, 90), QColor(170, 20, 20), ink, line);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawEllipse(QPointF(cx + side * 24, 311), 6, 2.5);
    }

    // Baggy trousers: blue with yellow dots, two legs and a round belly.
    QPainterPath trousers;
    // One outline for both legs: down the left side, across the left cuff, up to the crotch at
    // (86, 252), down again, across the right cuff and up the right side.
    trousers.moveTo(46, 176);
    trousers.cubicTo(30, 220, 40, 270, 52, 304);
    trousers.lineTo(80, 306);
    trousers.cubicTo(82, 280, 84, 262, 86, 252);
    trousers.cubicTo(88, 262, 90, 280, 92, 306);
    trousers.lineTo(120, 304);
    trousers.cubicTo(132, 270, 142, 220, 126, 176);
    trousers.closeSubpath();
    {
        QLinearGradient g(40, 0, 132, 0);
        g.setColorAt(0, QColor(30, 70, 190));
        g.setColorAt(0.45, QColor(70, 130, 240));
        g.setColorAt(1, QColor(25, 55, 160));
        p.fillPath(trousers, g);
        p.save();
        p.setClipPath(trousers);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 215, 40));
        // Nine rows of six dots, every other row shifted half a step; the clip keeps them inside
        // the trousers.
        for (int row = 0; row < 9; ++row)
            for (int col = 0; col < 6; ++col) {
                const qreal x = 38 + col * 18 + (row % 2) * 9, y = 182 + row * 15;
                p.drawEllipse(QPointF(x, y), 3.6, 3.6);
            }
        // Drops the clip before the outline, so the whole outline shows.
        p.restore();
        p.setPen(QPen(ink, line));
        p.setBrush(Qt::NoBrush);
        p.drawPath(trousers);
        // Cuffs.
        for (qreal cx : {66.0, 106.0}) {
            QPainterPath cuff;
            cuff.addRoundedRect(QRectF(cx - 16, 298, 32, 8), 3, 3);
            fillShaded(p, cuff, QColor(255, 230, 90), QColor(230, 160, 0), ink, line);
        }
    }

    // Shirt, green and white stripes, under the suspenders.
    QPainterPath shirt;
    shirt.moveTo(58, 140);
    shirt.cubicTo(48, 150, 46, 166, 46, 180);
    shirt.lineTo(126, 180);
    shirt.cubicTo(126, 166, 124, 150, 114, 140);
    shirt.closeSubpath();
    // The white lines below are clipped to this outline, so vertical lines ten units apart become
    // the shirt's stripes.
    p.fillPath(shirt, QColor(60, 180, 90));
    p.save();
    p.setClipPath(shirt);
    p.setPen(QPen(QColor(240, 250, 240), 4));
    for (int x = 40; x < 140; x += 10)
        p.drawLine(QPointF(x, 130), QPointF(x, 190));
    p.restore();
    // Trousers' waist band over the shirt.
    QPainterPath waist;
    // The band is drawn after the shirt, so it covers the shirt's lower edge and the top of the
    // trousers.
    waist.addRoundedRect(QRectF(44, 172, 84, 10), 4, 4);
    fillShaded(p, waist, QColor(80, 140, 245), QColor(25, 55, 160), ink, line);
    // Suspenders with yellow buttons.
    p.setPen(QPen(QColor(210, 30, 40), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(66, 142), QPointF(70, 176));
    p.drawLine(QPointF(106, 142), QPointF(102, 176));
    p.setPen(QPen(ink, 0.7));
    p.setBrush(QColor(255, 215, 40));
    p.drawEllipse(QPointF(70, 176), 3, 3);
    p.drawEllipse(QPointF(102, 176), 3, 3);

    // Arms: left waving up, right down to the balloon string. Striped sleeves.
    auto sleeve = [&](const QPainterPath& arm) {
        p.setPen(QPen(ink, 14.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arm);
        p.setPen(QPen(QColor(255, 200, 40), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(arm);
        // Flat caps keep the red stripes from spilling past the sleeve's round ends.
        p.setPen(QPen(QColor(230, 50, 60), 12, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin));
        QPen dash = p.pen();
        dash.setDashPattern({0.35, 0.35});
        p.setPen(dash);
        p.drawPath(arm);
    };
    QPainterPath leftArm;
    // The raised arm curves from the shoulder up to the hand at (24, 116).
    leftArm.moveTo(56, 148);
    leftArm.cubicTo(40, 150, 28, 140, 24, 116);
    sleeve(leftArm);
    QPainterPath rightArm;
    rightArm.moveTo(116, 148);
    rightArm.cubicTo(132, 152, 142, 160, 146, 170);
    sleeve(rightArm);
    // Gloves.
    auto glove = [&](qreal cx, qreal cy, qreal angle) {
        p.save();
        p.translate(cx, cy);
        p.rotate(angle);
        QPainterPath g;
        g.addRoundedRect(QRectF(-7, -10, 14, 17), 6.5, 6.5);
        g.addEllipse(QPointF(-7.5, 1), 4.2, 2.8); // thumb
        g.addRoundedRect(QRectF(-8, 5, 16, 6), 2, 2); // cuff
        // A winding fill plus simplified unites the overlapping shapes, so only the outer edge is
        // outlined.
        g.setFillRule(Qt::WindingFill);
        g = g.simplified();
        fillShaded(p, g, QColor(255, 255, 255), QColor(205, 210, 225), ink, line);
        p.setPen(QPen(QColor(150, 155, 175), 0.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-2.3, -9.5), QPointF(-2.3, -3));
        p.drawLine(QPointF(2.3, -9.5), QPointF(2.3, -3));
        p.drawLine(QPointF(-7, 5), QPointF(7, 5));
        p.restore();
    };
    // The raised hand is tilted slightly; the other is turned nearly upside down, its fingers
    // pointing down over the end of the string.
    glove(24, 108, -14);
    glove(148, 174, 170);

    // Ruffled collar: a band with a scalloped lower edge and pleat lines.
    QPainterPath collar = ellipse(86, 137, 52, 9);
    const int petals = 12;
    for (int i = 0; i < petals; ++i) {
        // Angles run from 172.5 to 7.5 degrees in steps of 15; their sines are positive, so every
        // scallop hangs below the band's centre line.
        const qreal a = qDegreesToRadians(180.0 - 180.0 * (i + 0.5) / petals);
        collar.addEllipse(QPointF(86 + 50 * std::cos(a), 140 + 7 * std::sin(a)), 6.2, 5.2);
    }
    collar.setFillRule(Qt::WindingFill);
    collar = collar.simplified();
    fillShaded(p, collar, QColor(255, 255, 255), QColor(200, 205, 230), ink, line);
    p.setPen(QPen(QColor(150, 160, 200), 0.8, Qt::SolidLine, Qt::RoundCap));
    // Eleven pleat lines at the angles between neighbouring scallops, each from near the lower
    // edge up to y 134.
    for (int i = 1; i < petals; ++i) {
        const qreal a = qDegreesToRadians(180.0 - 180.0 * i / petals);
        p.drawLine(QPointF(86 + 48 * std::cos(a), 141 + 7 * std::sin(a)),
                   QPointF(86 + 36 * std::cos(a), 134));
    }
    // Bow tie.
    QPainterPath bow;
    // Two triangles meeting at the knot point form the whole bow in one path.
    bow.moveTo(86, 142);
    bow.lineTo(70, 134);
    bow.lineTo(70, 152);
    bow.closeSubpath();
    bow.moveTo(86, 142);
    bow.lineTo(102, 134);
    bow.lineTo(102, 152);
    bow.closeSubpath();
    fillShaded(p, bow, QColor(170, 120, 255), QColor(90, 30, 170), ink, line);
    // The knot is drawn after the bow, so it covers the point where the triangles meet.
    fillShaded(p, ellipse(86, 143, 4.5, 5), QColor(200, 160, 255), QColor(110, 50, 190), ink, line);

    // Hair: orange curls on both sides.
    for (int side : {-1, 1})
        for (int i = 0; i < 5; ++i) {
            // Five curls per side, from y 70 to 110, their distance from the centre wobbling by up
            // to 6. They are drawn before the face, so it covers their inner halves.
            const qreal cx = 86 + side * (34 + 6 * std::sin(i * 1.3)), cy = 70 + i * 10;
            fillShaded(p, ellipse(cx, cy, 9, 8), QColor(255, 170, 60), QColor(210, 80, 10), ink,
                       0.9);
        }

    // Face.
    QPainterPath face = ellipse(86, 88, 33, 38);
    fillShaded(p, face, QColor(255, 250, 244), QColor(240, 220, 210), ink, line);
    // Ears.
    for (int side : {-1, 1}) {
        // The ears are centred on the face's edge and drawn after it, so they overlap the face.
        QPainterPath ear = ellipse(86 + side * 33, 92, 5, 8);
        fillShaded(p, ear, QColor(255, 225, 210), QColor(235, 180, 165), ink, line);
    }
    // Cheeks.
    QRadialGradient cheek(0, 0, 9);
    cheek.setColorAt(0, QColor(255, 120, 140, 170));
    cheek.setColorAt(1, QColor(255, 120, 140, 0));
    for (int side : {-1, 1}) {
        p.save();
        p.translate(86 + side * 19, 100);
        p.fillPath(ellipse(0, 0, 9, 9), cheek);
        p.restore();
    }
    // Eyes: blue stars painted round them, black pupils with a highlight.
    for (int side : {-1, 1}) {
        const qreal ex = 86 + side * 12, ey = 80;
        // A four-pointed star with tips up, down and to the sides; the same path is filled, then
        // outlined.
        p.fillPath(star(ex, ey, 10, 5, 4, -90), QColor(110, 170, 255));
        p.setPen(QPen(QColor(40, 90, 200), 0.7));
        p.setBrush(Qt::NoBrush);
        p.drawPath(star(ex, ey, 10, 5, 4, -90));
        // The pupil is shaded with no outline, so the pen from the star outline stays until the
        // highlight below clears it.
        fillShaded(p, ellipse(ex, ey, 3.6, 4.8), QColor(90, 80, 90), QColor(10, 5, 10));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(ex - 1.2, ey - 1.8), 1.3, 1.5);
        // Eyebrows raised high.
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles count in sixteenths of a degree: 120 degrees from 30 is the upper part of the
        // ellipse, so the brow arches upward.
        p.drawArc(QRectF(ex - 7, ey - 17, 14, 8), 30 * 16, 120 * 16);
    }
    // Big smile, red lips round a dark mouth with a tongue.
    QPainterPath lips;
    // The upper lip has two bumps that meet at (86, 104); the last curve swings down to form the
    // lower lip.
    lips.moveTo(62, 104);
    lips.cubicTo(70, 100, 78, 104, 86, 104);
    lips.cubicTo(94, 104, 102, 100, 110, 104);
    lips.cubicTo(108, 126, 64, 126, 62, 104);
    lips.closeSubpath();
    fillShaded(p, lips, QColor(255, 90, 90), QColor(200, 20, 30), ink, line);
    QPainterPath mouth;
    mouth.moveTo(68, 107);
    mouth.cubicTo(78, 108, 94, 108, 104, 107);
    mouth.cubicTo(100, 120, 72, 120, 68, 107);
    mouth.closeSubpath();
    p.fillPath(mouth, QColor(110, 20, 30));
    p.save();
    // Tongue and teeth are clipped to the mouth, so they never show past the lips.
    p.setClipPath(mouth);
    p.fillPath(ellipse(86, 119, 10, 6), QColor(250, 120, 140));
    p.fillRect(QRectF(74, 106, 24, 3), QColor(255, 255, 250));
    p.restore();
    // Nose: a shiny red ball.
    QPainterPath nose = ellipse(86, 95, 9, 8.5);
    fillShaded(p, nose, QColor(255, 150, 140), QColor(205, 10, 20), ink, line);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    // The shine sits up and to the left on the nose, matching fillShaded's light.
    p.drawEllipse(QPointF(83, 91.5), 2.6, 2);

    // Little cone hat with stripes and a pompom, set at a jaunty angle.
    p.save();
    // The hat is drawn about its own origin, the middle of its brim, then moved onto the head and
    // turned 12 degrees clockwise.
    p.translate(90, 54);
    p.rotate(12);
    QPainterPath hat;
    hat.moveTo(-20, 4);
    hat.lineTo(0, -38);
    hat.lineTo(20, 4);
    hat.quadTo(0, 10, -20, 4);
    hat.closeSubpath();
    {
        QLinearGradient g(-20, 0, 20, 0);
        g.setColorAt(0, QColor(255, 220, 60));
        g.setColorAt(1, QColor(240, 150, 0));
        p.fillPath(hat, g);
        p.save();
        p.setClipPath(hat);
        p.setPen(QPen(QColor(40, 160, 220), 4.5));
        // Diagonal stripes every 11 units; their ends lie well outside the hat, and the clip trims
        // them.
        for (int i = -60; i < 10; i += 11)
            p.drawLine(QPointF(-30, i), QPointF(30, i + 22));
        p.restore();
        p.setPen(QPen(ink, line));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hat);
    }
    QPainterPath pompom;
    // Eight circles around (0, −40), the hat's tip, merge into one bumpy pompom.
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(i * 45.0);
        pompom.addEllipse(QPointF(3.4 * std::cos(a), -40 + 3.4 * std::sin(a)), 3, 3);
    }
    pompom.setFillRule(Qt::WindingFill);
    pompom = pompom.simplified();
    fillShaded(p, pompom, QColor(255, 255, 255), QColor(200, 210, 240), ink, 0.9);
    // Ends the hat's translation and rotation.
    p.restore();
}

// An ear, seen from the side. The upper panel shows only the left 33 columns, so the ear is
// centred on those.
void drawEar(QPainter& p)
{
    // Fills exactly the picture's area with the grey, over the background render has already laid.
    p.fillRect(QRectF(0, 0, 39, 33), kSilver);
    // Shifts the whole drawing 2.5 units to the left.
    p.translate(-2.5, 0);
    const QColor ink(110, 50, 40);
    QPainterPath ear;
    // The outer ear's outline, going up the front, over the top and round to the lobe.
    ear.moveTo(13, 29);
    ear.cubicTo(8, 26, 9, 20, 10, 16);
    ear.cubicTo(8, 8, 13, 2, 20, 2.5);
    ear.cubicTo(27, 3, 31, 8, 29.5, 14);
    ear.cubicTo(28.5, 18, 25, 20, 23, 22.5);
    ear.cubicTo(21, 25, 21, 30, 16, 30.5);
    ear.cubicTo(14.5, 30.6, 13.5, 30, 13, 29);
    ear.closeSubpath();
    // Skin lit from near the top, deepening toward the edges.
    QRadialGradient skin(16, 10, 22);
    skin.setColorAt(0, QColor(255, 222, 196));
    skin.setColorAt(0.7, QColor(240, 178, 142));
    skin.setColorAt(1, QColor(214, 140, 110));
    p.fillPath(ear, skin);
    p.setPen(QPen(ink, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ear);
    // The rim's inner line, following the outline round the top and down the back.
    QPainterPath rim;
    rim.moveTo(13, 13);
    rim.cubicTo(12.5, 7.5, 17, 5.5, 21, 6);
    rim.cubicTo(25.5, 6.5, 27.5, 10, 26.5, 14);
    rim.cubicTo(25.8, 17, 23.5, 18.5, 21.5, 21);
    p.setPen(QPen(QColor(185, 105, 80), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(rim);
    // The hollow of the ear, darker, with the small flap in front of it.
    QRadialGradient hollow(17.5, 17.5, 6);
    hollow.setColorAt(0, QColor(170, 80, 60));
    hollow.setColorAt(1, QColor(230, 160, 125, 0));
    // The hollow fades to transparent at its rim, so the skin shows through.
    p.fillPath(ellipse(17.5, 17, 5.5, 6.5), hollow);
    p.setPen(QPen(QColor(175, 95, 70), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // An arc on the front side of the hollow, for the flap.
    p.drawArc(QRectF(11.8, 17, 5, 6), 100 * 16, 160 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 50, 40));
    p.drawEllipse(QPointF(18.6, 18.8), 1.5, 1.3);
}

// A desktop computer: monitor with a little viewfinder on a blue screen, and a keyboard.
void drawComputer(QPainter& p)
{
    // Grey under the whole 32×32 picture.
    p.fillRect(QRectF(0, 0, 32, 32), kSilver);
    const QColor ink(50, 50, 60);
    // Monitor.
    QPainterPath body;
    body.addRoundedRect(QRectF(3, 2, 26, 20), 2.5, 2.5);
    fillShaded(p, body, QColor(250, 246, 232), QColor(200, 192, 170), ink, 0.9);
    // The screen is inset 2.5 from the body on each side.
    QRectF screen(5.5, 4.5, 21, 14);
    QLinearGradient sky(0, screen.top(), 0, screen.bottom());
    sky.setColorAt(0, QColor(80, 170, 255));
    sky.setColorAt(1, QColor(20, 70, 190));
    p.setPen(QPen(QColor(60, 60, 70), 0.6));
    p.setBrush(sky);
    p.drawRoundedRect(screen, 1, 1);
    // Green hill and a sun on the screen, framed by red corner marks.
    QPainterPath hill;
    // The hill spans the screen's width and ends at its bottom edge.
    hill.moveTo(5.5, 18.5);
    hill.cubicTo(10, 12, 18, 13, 26.5, 16);
    hill.lineTo(26.5, 18.5);
    hill.closeSubpath();
    p.fillPath(hill, QColor(70, 200, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 60));
    p.drawEllipse(QPointF(21.5, 8), 2, 2);
    p.setPen(QPen(QColor(255, 60, 60), 0.9, Qt::SolidLine, Qt::SquareCap));
    // A frame inside the screen, with corner marks k long.
    const QRectF f(8.5, 6.5, 15, 10);
    const qreal k = 3;
    for (QPointF c : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight()}) {
        // sx and sy point from each corner toward the frame's centre, so every mark turns inward;
        // at the top-right corner sx is −1 and sy is 1.
        const qreal sx = c.x() < f.center().x() ? 1 : -1, sy = c.y() < f.center().y() ? 1 : -1;
        p.drawLine(c, c + QPointF(sx * k, 0));
        p.drawLine(c, c + QPointF(0, sy * k));
    }
    // Stand.
    QPainterPath stand;
    stand.moveTo(13, 22);
    stand.lineTo(19, 22);
    stand.lineTo(20, 25);
    stand.lineTo(12, 25);
    stand.closeSubpath();
    fillShaded(p, stand, QColor(235, 230, 215), QColor(180, 172, 150), ink, 0.7);
    // Keyboard.
    QPainterPath keyboard;
    keyboard.moveTo(4, 26);
    keyboard.lineTo(28, 26);
    keyboard.lineTo(30, 30.5);
    keyboard.lineTo(2, 30.5);
    keyboard.closeSubpath();
    fillShaded(p, keyboard, QColor(250, 246, 232), QColor(190, 182, 160), ink, 0.8);
    p.setPen(QPen(QColor(140, 135, 120), 0.6));
    // Two staggered rows of eight short key lines, three units apart.
    for (int i = 0; i < 8; ++i) {
        const qreal x = 5.5 + i * 3;
        p.drawLine(QPointF(x, 27.3), QPointF(x + 1.6, 27.3));
        p.drawLine(QPointF(x - 0.6, 29), QPointF(x + 1.2, 29));
    }
}

// The program's name as lettering: rainbow letters with a dark outline and a shadow, inside
// the red corner marks of a viewfinder.
void drawTitle(QPainter& p)
{
    p.fillRect(QRectF(0, 0, 180, 50), kSilver);
    // Comic Neue must be loaded by main beforehand; without it, another family takes its place.
    const QFont f = font("Comic Neue", 52, QFont::Bold);
    // Centred on the middle of the 180-wide picture with its baseline at 0; the next lines move it
    // down.
    QPainterPath text = centredText(f, "Vistrall", 90, 0);
    const QRectF r = text.boundingRect();
    // Moves the letters so their ink's vertical centre sits at y 25, the middle of the 50-high
    // picture.
    text.translate(0, 25 - r.center().y());
    softShadow(p, text, {2.2, 2.4}, QColor(60, 60, 80, 150), 1.5);
    // The rainbow spans exactly the letters' width, from red at the first letter's left edge to
    // violet at the last letter's right edge.
    QLinearGradient rainbow(text.boundingRect().left(), 0, text.boundingRect().right(), 0);
    rainbow.setColorAt(0.00, QColor(230, 40, 60));
    rainbow.setColorAt(0.22, QColor(250, 150, 20));
    rainbow.setColorAt(0.42, QColor(240, 210, 20));
    rainbow.setColorAt(0.62, QColor(40, 180, 70));
    rainbow.setColorAt(0.82, QColor(30, 130, 230));
    rainbow.setColorAt(1.00, QColor(140, 60, 200));
    // The outline is stroked before the fill, so the fill covers its inner half and only 1.3 units
    // show outside the letters.
    p.setPen(QPen(QColor(30, 25, 50), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(text);
    p.fillPath(text, rainbow);
    // A gloss on the upper half of the letters.
    QLinearGradient gloss(0, r.top(), 0, r.center().y());
    gloss.setColorAt(0, QColor(255, 255, 255, 150));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    // The gloss is clipped to the letters, and only the upper half of the picture is filled.
    p.save();
    p.setClipPath(text.translated(0, 0));
    p.fillRect(QRectF(0, 0, 180, 25), gloss);
    p.restore();
    // Viewfinder corners.
    p.setPen(QPen(QColor(200, 20, 30), 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const QRectF frame(3, 3, 174, 44);
    const qreal k = 9;
    // Four L-shaped marks, each its own subpath started with moveTo, so no lines run between them.
    QPainterPath corners;
    corners.moveTo(frame.left(), frame.top() + k);
    corners.lineTo(frame.topLeft());
    corners.lineTo(frame.left() + k, frame.top());
    corners.moveTo(frame.right() - k, frame.top());
    corners.lineTo(frame.topRight());
    corners.lineTo(frame.right(), frame.top() + k);
    corners.moveTo(frame.right(), frame.bottom() - k);
    corners.lineTo(frame.bottomRight());
    corners.lineTo(frame.right() - k, frame.bottom());
    corners.moveTo(frame.left() + k, frame.bottom());
    corners.lineTo(frame.bottomLeft());
    corners.lineTo(frame.left(), frame.bottom() - k);
    p.drawPath(corners);
}

// Ombrix, the maker's brand: a sun with a shadow moon passing before it, on a night-blue badge.
void drawOmbrix(QPainter& p)
{
    p.fillRect(QRectF(0, 0, 226, 131), kSilver);
    QPainterPath badge;
    badge.addRoundedRect(QRectF(4, 6, 218, 119), 18, 18);
    // The shadow is drawn before the badge, so the badge covers all of it but the offset edge.
    softShadow(p, badge, {2, 3}, QColor(70, 70, 90, 120), 2);
    QLinearGradient night(0, 6, 0, 125);
    night.setColorAt(0, QColor(70, 50, 160));
    night.setColorAt(1, QColor(25, 20, 75));
    p.fillPath(badge, night);
    p.setPen(QPen(QColor(255, 210, 90), 2));
    p.setBrush(Qt::NoBrush);
    // A gold border inset four units from the badge's edge, with a smaller radius so it runs
    // parallel.
    p.drawRoundedRect(QRectF(8, 10, 210, 111), 15, 15);
    // Stars.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 250, 220));
    const QPointF stars[]
        = {{22, 24}, {200, 22}, {190, 100}, {105, 20}, {30, 104}, {150, 30}, {208, 62}};
    // Alternates star sizes: the first, third, fifth and seventh have an outer radius of 3.2, the
    // others 2.2.
    int n = 0;
    for (QPointF s : stars)
        p.drawPath(star(s.x(), s.y(), n++ % 2 ? 2.2 : 3.2, 1, 4, -90));
    // Sun with rays.
    const QPointF sun(48, 64);
    // Twelve rays, one every 30 degrees, each drawn pointing up and turned about the sun's centre.
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(sun);
        p.rotate(i * 30);
        QPainterPath ray;
        ray.moveTo(-3.5, -25);
        ray.lineTo(0, -35);
        ray.lineTo(3.5, -25);
        ray.closeSubpath();
        p.fillPath(ray, QColor(255, 190, 40));
        p.restore();
    }
    // Light from the upper left of the sun.
    QRadialGradient sunFill(sun.x() - 6, sun.y() - 8, 30);
    sunFill.setColorAt(0, QColor(255, 250, 170));
    sunFill.setColorAt(0.6, QColor(255, 200, 40));
    sunFill.setColorAt(1, QColor(240, 120, 20));
    p.setBrush(sunFill);
    // The pen is still cleared from the stars, so the disc has no outline.
    p.drawEllipse(sun, 22, 22);
    // The shadow moon, with a thin lit rim.
    QPainterPath moon = ellipse(sun.x() + 10, sun.y() - 4, 17.5, 17.5);
    QPainterPath sunDisc = ellipse(sun.x(), sun.y(), 22, 22);
    QRadialGradient shade(sun.x() + 8, sun.y() - 10, 24);
    shade.setColorAt(0, QColor(80, 70, 150));
    shade.setColorAt(1, QColor(35, 28, 90));
    // Only the part of the moon inside the sun's disc is filled, so the moon never shows against
    // the night sky.
    p.fillPath(moon.intersected(sunDisc), shade);
    p.setPen(QPen(QColor(255, 240, 190, 200), 1));
    p.setBrush(Qt::NoBrush);
    // The rim follows the whole outline of that intersection, partly the moon's edge and partly
    // the sun's.
    p.drawPath(moon.intersected(sunDisc));
    // Name.
    const QFont nameFont = font("URW Gothic", 30, QFont::DemiBold);
    QPainterPath name = textPath(nameFont, "OMBRIX", {0, 0});
    const QRectF nr = name.boundingRect();
    // The name is centred at x 148, to the right of the sun, with its ink's bottom on y 74.
    name.translate(148 - nr.center().x(), 74 - nr.bottom());
    softShadow(p, name, {1.6, 2}, QColor(0, 0, 20, 160), 1.2);
    QLinearGradient gold(0, name.boundingRect().top(), 0, name.boundingRect().bottom());
    gold.setColorAt(0, QColor(255, 250, 210));
    gold.setColorAt(1, QColor(255, 200, 70));
    p.fillPath(name, gold);
    const QFont subFont = font("URW Gothic", 13.5, QFont::Normal);
    // The slogan is centred under the name with its baseline at 94; the heart below it starts at y
    // 101.
    QPainterPath sub = centredText(subFont, "programari amb cor", 148, 94);
    p.fillPath(sub, QColor(220, 215, 255));
    p.fillPath(heart(148, 101, 10), QColor(255, 90, 110));
}

// The squirrel of the Quirvel project, drawn on transparency (turned into the white key later).
void drawQuirvel(QPainter& p)
{
    // No background fill: the picture is rendered on transparency, and keyedOnWhite turns the
    // empty area into the key.
    const QColor ink(90, 45, 20);
    const QColor fur(220, 120, 40), furDark(160, 70, 20), furLight(255, 190, 110);
    // Bushy tail curling up behind.
    QPainterPath tail;
    // The tail's outline runs up and over from the back, curls in on itself and comes back down
    // the inside.
    tail.moveTo(54, 92);
    tail.cubicTo(80, 86, 96, 60, 88, 34);
    tail.cubicTo(82, 12, 56, 4, 44, 18);
    tail.cubicTo(36, 28, 44, 40, 54, 36);
    tail.cubicTo(62, 32, 58, 22, 52, 24);
    tail.cubicTo(70, 20, 76, 46, 66, 62);
    tail.cubicTo(60, 72, 50, 78, 44, 86);
    tail.closeSubpath();
    // The tail comes first, since everything else sits in front of it.
    fillShaded(p, tail, furLight, furDark, ink, 1.3);
    // Fur strokes on the tail.
    p.setPen(QPen(QColor(255, 220, 170, 200), 1.2, Qt::SolidLine, Qt::RoundCap));
    // Arcs in sixteenths of a degree, following the tail's curl.
    p.drawArc(QRectF(56, 20, 28, 50), -30 * 16, 110 * 16);
    p.drawArc(QRectF(50, 14, 30, 34), 20 * 16, 100 * 16);
    // Body, sitting.
    QPainterPath body;
    body.moveTo(26, 98);
    body.cubicTo(16, 80, 22, 56, 38, 52);
    body.cubicTo(52, 50, 60, 70, 58, 86);
    body.cubicTo(57, 94, 52, 99, 44, 100);
    body.closeSubpath();
    fillShaded(p, body, furLight, fur, ink, 1.3);
    QPainterPath belly = ellipse(34, 80, 9, 15);
    // A belly patch with no outline, lighter than the body.
    p.fillPath(belly, QColor(255, 232, 200));
    // Head.
    QPainterPath head = ellipse(30, 44, 15, 13);
    fillShaded(p, head, furLight, fur, ink, 1.3);
    // Ear with a tuft.
    QPainterPath ear;
    ear.moveTo(33, 34);
    ear.cubicTo(34, 24, 38, 20, 42, 18);
    ear.cubicTo(44, 24, 42, 32, 38, 35);
    ear.closeSubpath();
    fillShaded(p, ear, furLight, furDark, ink, 1.1);
    // Snout, eye, nose.
    QPainterPath snout = ellipse(19, 48, 7, 5.5);
    p.fillPath(snout, QColor(255, 225, 190));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 20, 20));
    p.drawEllipse(QPointF(27, 41), 3, 3.4);
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(QPointF(26, 39.8), 1.1, 1.2);
    p.setBrush(QColor(60, 30, 30));
    p.drawEllipse(QPointF(14, 46), 2.2, 1.8);
    p.setPen(QPen(ink, 1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(13, 45, 8, 6), 200 * 16, 110 * 16);
    // Paws holding a heart.
    p.fillPath(heart(26, 60, 16), QColor(230, 40, 70));
    p.setPen(QPen(QColor(150, 20, 40), 1));
    p.drawPath(heart(26, 60, 16));
    for (QPointF paw : {QPointF(19, 66), QPointF(33, 66)})
        fillShaded(p, ellipse(paw.x(), paw.y(), 4, 3.2), furLight, fur, ink, 1);
    // Feet.
    for (QPointF foot : {QPointF(24, 99), QPointF(44, 100)})
        fillShaded(p, ellipse(foot.x(), foot.y(), 8, 4), furLight, fur, ink, 1.1);

    // Lettering.
    const QFont nameFont = font("Comic Neue", 40, QFont::Bold);
    QPainterPath name = textPath(nameFont, "Quirvel", {0, 0});
    const QRectF nr = name.boundingRect();
    // The name is centred at x 156, in the space to the right of the figure, with its ink's bottom
    // on y 56.
    name.translate(156 - nr.center().x(), 56 - nr.bottom());
    softShadow(p, name, {1.8, 2}, QColor(20, 60, 70, 110), 1.2);
    QLinearGradient teal(0, name.boundingRect().top(), 0, name.boundingRect().bottom());
    teal.setColorAt(0, QColor(40, 190, 180));
    teal.setColorAt(1, QColor(0, 110, 120));
    p.setPen(QPen(QColor(0, 70, 80), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(name);
    p.fillPath(name, teal);
    const QFont small = font("Comic Neue", 15, QFont::Bold);
    // Two lines of smaller text, centred under the name at baselines 78 and 95.
    p.fillPath(centredText(small, QString::fromUtf8("accessibilitat"), 156, 78),
               QColor(200, 90, 20));
    p.fillPath(centredText(small, QString::fromUtf8("per a tothom"), 156, 95), QColor(200, 90, 20));
    // A row of small dots under the words, like braille.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 120, 130));
    const int dots[] = {1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0};
    // Twelve columns seven units apart from x 117.5; each has a top dot, and a lower dot where
    // dots holds 1.
    for (int i = 0; i < 12; ++i) {
        const qreal x = 117.5 + i * 7;
        p.drawEllipse(QPointF(x, 104), 1.3, 1.3);
        if (dots[i])
            p.drawEllipse(QPointF(x, 108.2), 1.3, 1.3);
    }
}

// The dedication: a small cream card with a heart and flowers.
void drawSelda(QPainter& p)
{
    p.fillRect(QRectF(0, 0, 150, 125), kSilver);
    QPainterPath card;
    // The card nearly fills the 150×125 picture, leaving room for its shadow.
    card.addRoundedRect(QRectF(3, 3, 143, 118), 10, 10);
    softShadow(p, card, {1.5, 2}, QColor(80, 80, 90, 110), 1.5);
    QLinearGradient paper(0, 3, 0, 121);
    paper.setColorAt(0, QColor(255, 252, 240));
    paper.setColorAt(1, QColor(252, 238, 215));
    p.fillPath(card, paper);
    // Two thin borders, the outer one inset 4 units and the inner one 6.5.
    p.setPen(QPen(QColor(214, 120, 140), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7, 7, 135, 110), 7, 7);
    p.setPen(QPen(QColor(214, 120, 140), 0.5));
    p.drawRoundedRect(QRectF(9.5, 9.5, 130, 105), 5, 5);
    // Heart with a glint.
    QPainterPath h = heart(75, 14, 24);
    fillShaded(p, h, QColor(255, 120, 140), QColor(200, 20, 60), QColor(140, 10, 40), 0.9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 180));
    p.drawEllipse(QPointF(68, 21), 3, 2);
    // Flowers either side of the heart.
    auto flower = [&](qreal cx, qreal cy, const QColor& petal) {
        for (int i = 0; i < 5; ++i) {
            const qreal a = qDegreesToRadians(i * 72.0 - 90);
            p.setBrush(petal);
            p.drawEllipse(QPointF(cx + 4 * std::cos(a), cy + 4 * std::sin(a)), 3.2, 3.2);
        }
        p.setBrush(QColor(255, 210, 50));
        p.drawEllipse(QPointF(cx, cy), 2.3, 2.3);
    };
    // Stems come first, from each flower toward the heart, so the flowers and leaves cover their
    // ends.
    p.setPen(QPen(QColor(90, 160, 70), 1.2));
    p.drawLine(QPointF(44, 30), QPointF(52, 38));
    p.drawLine(QPointF(106, 30), QPointF(98, 38));
    // The pen is cleared, so petals, centres and leaves are drawn without outlines.
    p.setPen(Qt::NoPen);
    flower(42, 26, QColor(160, 120, 230));
    flower(108, 26, QColor(120, 170, 250));
    p.setBrush(QColor(110, 180, 80));
    p.drawEllipse(QPointF(52, 36), 3, 1.6);
    p.drawEllipse(QPointF(98, 36), 3, 1.6);
    // Words.
    const QColor wine(140, 20, 60);
    // Z003 and URW Bookman are both families main warns about when they are missing.
    const QFont script = font("Z003", 27, QFont::Normal, true);
    // All three lines are centred on x 75.
    p.fillPath(centredText(script, QString::fromUtf8("Per a la Selda"), 75, 70), wine);
    const QFont line = font("URW Bookman", 12.5, QFont::Light, true);
    p.fillPath(centredText(line, QString::fromUtf8("que m’ensenya"), 75, 89), QColor(90, 60, 70));
    p.fillPath(centredText(line, QString::fromUtf8("a mirar el món"), 75, 104), QColor(90, 60, 70));
}

// The quotation of the memo's fifth block, set on an ivory card.
void drawIntelligence(QPainter& p)
{
    p.fillRect(QRectF(0, 0, 242, 131), kSilver);
    QPainterPath card;
    // The card leaves a margin of three for its shadow.
    card.addRoundedRect(QRectF(3, 3, 235, 124), 8, 8);
    softShadow(p, card, {1.5, 2}, QColor(80, 80, 90, 110), 1.5);
    QLinearGradient paper(0, 3, 0, 127);
    paper.setColorAt(0, QColor(255, 253, 244));
    paper.setColorAt(1, QColor(246, 238, 215));
    p.fillPath(card, paper);
    p.setPen(QPen(QColor(70, 90, 160), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6.5, 6.5, 228, 117), 5.5, 5.5);
    // Large opening and closing quotation marks.
    const QFont marks = font("P052", 54, QFont::Bold);
    p.fillPath(textPath(marks, QString::fromUtf8("“"), {10, 50}), QColor(210, 60, 60, 200));
    p.fillPath(textPath(marks, QString::fromUtf8("”"), {204, 106}), QColor(210, 60, 60, 200));
    const QFont text = font("P052", 16, QFont::Normal, true);
    const QColor navy(30, 40, 100);
    // Four lines with baselines at 32, 51.5, 71 and 90.5, centred at x 121; they hold non-ASCII
    // letters as UTF-8, hence fromUtf8 below.
    const char* lines[] = {"La intel·ligència no és", "saber-ho tot, sinó saber",
                           "mirar amb atenció allò", "que tens al davant."};
    for (int i = 0; i < 4; ++i)
        p.fillPath(centredText(text, QString::fromUtf8(lines[i]), 121, 32 + i * 19.5), navy);
    p.setPen(QPen(QColor(210, 60, 60, 160), 0.8));
    // A 50-unit rule centred on x 121, above the signature.
    p.drawLine(QPointF(96, 98), QPointF(146, 98));
    const QFont sign = font("URW Gothic", 13, QFont::DemiBold);
    p.fillPath(centredText(sign, "(Ombrix)", 121, 115), QColor(110, 50, 160));
}

// The program's icon: a viewfinder frame looking onto a sunny landscape.
void drawIcon(QPainter& p)
{
    // Painted in a square of 32 units; renderIcon scales it to every size, and writeIconSvg writes
    // it as vector shapes.
    QLinearGradient sky(0, 0, 0, 32);
    sky.setColorAt(0, QColor(40, 120, 230));
    sky.setColorAt(1, QColor(140, 200, 255));
    // The sky covers the whole square, so every pixel is opaque whatever background render was
    // given.
    p.fillRect(QRectF(0, 0, 32, 32), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 40));
    p.drawEllipse(QPointF(22, 10), 4.5, 4.5);
    QPainterPath hills;
    // The hills run from the left edge to the right and fill down to the bottom.
    hills.moveTo(0, 24);
    hills.cubicTo(8, 17, 16, 18, 22, 22);
    hills.cubicTo(26, 20, 30, 19, 32, 20);
    hills.lineTo(32, 32);
    hills.lineTo(0, 32);
    hills.closeSubpath();
    p.fillPath(hills, QColor(40, 170, 60));
    // Window frame.
    p.setPen(QPen(QColor(30, 30, 40), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // A stroke 3 wide, centred on a rectangle inset 1.5, covers exactly the outer three units of
    // each edge.
    p.drawRect(QRectF(1.5, 1.5, 29, 29));
    // Red corner marks of the viewfinder.
    p.setPen(QPen(QColor(230, 20, 30), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // A frame 20 units square, centred in the icon, with marks 5 long.
    const QRectF f(6, 6, 20, 20);
    const qreal k = 5;
    for (QPointF c : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight()}) {
        const qreal sx = c.x() < f.center().x() ? 1 : -1, sy = c.y() < f.center().y() ? 1 : -1;
        // Each corner is one path, so the mitre join gives it a sharp outer point that two
        // separate lines would not have.
        QPainterPath corner;
        corner.moveTo(c + QPointF(sx * k, 0));
        corner.lineTo(c);
        corner.lineTo(c + QPointF(0, sy * k));
        p.drawPath(corner);
    }
}

// Keys a picture drawn on transparency: its background becomes pure white, which the about box
// leaves unpainted, and its soft edges are blended on silver, where the box shows it.
QImage keyedOnWhite(const QImage& drawn)
{
    // RGB32: the output holds colours only, without alpha.
    QImage out(drawn.size(), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = QColor::fromRgba(drawn.pixel(x, y));
            // Nearly empty pixels, with alpha below 12 of 255, become the key, so a faint halo
            // leaves no grey specks around the picture.
            if (c.alpha() < 12) {
                out.setPixel(x, y, qRgb(255, 255, 255));
                continue;
            }
            // main passes this function the ARGB32 conversion, so the channels are the drawn
            // colours before alpha is applied.
            const qreal a = c.alphaF();
            // Blends onto the box's 192 grey: a red of 255 at half alpha gives 255·0.5 + 192·0.5 =
            // 223.5, which rounds to 224.
            QRgb blended
                = qRgb(qRound(c.red() * a + 192 * (1 - a)), qRound(c.green() * a + 192 * (1 - a)),
                       qRound(c.blue() * a + 192 * (1 - a)));
            if (blended == qRgb(255, 255, 255)) // the key colour is kept for the background alone
                blended = qRgb(254, 254, 254);
            out.setPixel(x, y, blended);
        }
    return out;
}

// ARGB32 with straight alpha, as keyedOnWhite reads it and as the PNGs are saved.
QImage unpremultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// The icon theme's sizes, in pixels; the scalable SVG serves all the others.
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The 32-pixel icon drawing, scaled to any size.
QImage renderIcon(int size)
{
    // Draws at four times size, with the 32-unit drawing scaled by size/32; for 256, the painter's
    // total scale is 4·8 = 32.
    return render({size, size}, Qt::transparent, [size](QPainter& p) {
        p.scale(size / 32.0, size / 32.0);
        drawIcon(p);
    });
}

// Writes the icon as an SVG of 32×32 with a matching view box, drawn directly, since vector output
// needs no oversizing. Returns false if the painter cannot start on the generator; otherwise
// returns whether it ends properly.
bool writeIconSvg(const QString& path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize({32, 32});
    svg.setViewBox(QRect(0, 0, 32, 32));
    svg.setTitle(QStringLiteral("Vistrall"));
    svg.setDescription(QStringLiteral("A viewfinder frame looking onto a sunny landscape"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    p.setRenderHints(QPainter::Antialiasing);
    drawIcon(p);
    return p.end();
}

} // namespace

// Builds every picture in memory, writes the nine BMP files and then the SVG and PNG icons; the
// exit status is 1 if any of them could not be written.
int main(int argc, char** argv)
{
    // Uses the offscreen platform unless one is already chosen, so the program runs with no
    // display; this must happen before QGuiApplication is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication must exist before fonts can be loaded and text drawn.
    QGuiApplication app(argc, argv);
    const QString root
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VISTRALL_SOURCE_ROOT);
    // Comic Neue is loaded from the root's copy before the check below, so it counts as present
    // when those files exist.
    for (const char* face : {"ComicNeue-Regular.otf", "ComicNeue-Bold.otf"})
        QFontDatabase::addApplicationFont(root + "/platform/fonts/" + face);
    // Only a warning: the pictures are still made, with whatever fonts the system puts in place.
    for (const char* family : {"Comic Neue", "URW Gothic", "URW Bookman", "P052", "Z003"})
        if (!QFontDatabase::hasFamily(family))
            std::fprintf(stderr, "warning: font family %s is missing; the pictures will differ\n",
                         family);

    const QString about = root + "/about/pictures/";
    const QString appDir = root + "/app/pictures/";
    // Creates the output folders and any missing parents; a folder that exists is left as it is.
    QDir().mkpath(about);
    QDir().mkpath(appDir);

    // Silver is the only reserved colour for the opaque 256-colour pictures.
    const QList<QRgb> silver{kSilver.rgb()};
    // One output file: its path, its finished image and the bit depth passed to writeBmp.
    struct Job {
        QString path;
        QImage image;
        int bits;
    };
    // Every image is drawn and quantised here, before any file is written. The ear and the
    // computer go out as 24-bit colour. The transparent picture reserves white first and then
    // silver, so the key takes index 0. The application icon is drawn on black, reduced to 16
    // colours with nothing reserved, and written at 4 bits.
    const QList<Job> jobs{
        {about + "PallassoPirot.bmp",
         toIndexed(render({172, 338}, kSilver, drawClown), 256, silver), 8},
        {about + "Orella.bmp", render({39, 33}, kSilver, drawEar), 24},
        {about + "Ordinador.bmp", render({32, 32}, kSilver, drawComputer), 24},
        {about + "Titol.bmp", toIndexed(render({180, 50}, kSilver, drawTitle), 256, silver), 8},
        {about + "Ombrix.bmp", toIndexed(render({226, 131}, kSilver, drawOmbrix), 256, silver), 8},
        {about + "Quirvel.bmp",
         toIndexed(keyedOnWhite(unpremultiplied(render({220, 112}, Qt::transparent, drawQuirvel))),
                   256, {qRgb(255, 255, 255), kSilver.rgb()}),
         8},
        {about + "Selda.bmp", toIndexed(render({150, 125}, kSilver, drawSelda), 256, silver), 8},
        {about + "Inteligencia.bmp",
         toIndexed(render({242, 131}, kSilver, drawIntelligence), 256, silver), 8},
        {appDir + "vistrall.bmp", toIndexed(render({32, 32}, Qt::black, drawIcon), 16, {}), 4},
    };
    // Failures are counted, so every file is still attempted after one fails.
    int failures = 0;
    for (const Job& job : jobs) {
        if (!writeBmp(job.path, job.image, job.bits)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(job.path));
            ++failures;
        }
    }

    // The icon theme's folder, created the same way as the others.
    const QString icons = root + "/data/icons/";
    QDir().mkpath(icons);
    QStringList written;
    // The SVG first, then one PNG per size; each is recorded only once it is written.
    if (writeIconSvg(icons + "vistrall.svg"))
        written << icons + "vistrall.svg";
    for (int size : kIconSizes) {
        const QString path = icons + QStringLiteral("vistrall-%1.png").arg(size);
        // Converted to straight alpha before saving.
        if (unpremultiplied(renderIcon(size)).save(path, "PNG"))
            written << path;
    }
    // Nine files are expected, the SVG plus eight PNGs; any shortfall counts as one failure,
    // however many are missing.
    if (written.size() != 1 + int(std::size(kIconSizes))) {
        std::fprintf(stderr, "cannot write every icon in %s\n", qPrintable(icons));
        ++failures;
    }
    // Returns 0 only when every BMP and every icon was written.
    return failures ? 1 : 0;
}
