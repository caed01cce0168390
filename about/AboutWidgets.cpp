/*
 * Paints the two custom controls of the about box. Bevel draws a one-pixel frame whose light and
 * dark edges swap with raised_. OkButton lets the style draw only the empty button bevel, then
 * paints a two-tone check glyph and the caption itself.
 */
#include "about/AboutWidgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace AboutWidgets {

void Bevel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Shrinking by one pixel puts the right and bottom lines on the last pixel inside the widget
    // rather than one past it.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const QColor topLeft = raised_ ? QColor(Qt::white) : ShadowGrey;
    const QColor bottomRight = raised_ ? ShadowGrey : QColor(Qt::white);
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void OkButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    // The text and icon are cleared so that the style paints a bare bevel; the saved caption is
    // drawn later, beside the glyph.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    // While the button is held down, the glyph and the caption move one pixel right and one pixel
    // down.
    const int shift = isDown() ? 1 : 0;
    const int glyph = 18;
    const QRectF g(2 + shift, (height() - glyph) / 2.0 + shift, glyph, glyph);
    QPainterPath check;
    check.moveTo(g.left() + 0.20 * glyph, g.top() + 0.52 * glyph);
    check.lineTo(g.left() + 0.42 * glyph, g.top() + 0.74 * glyph);
    check.lineTo(g.left() + 0.82 * glyph, g.top() + 0.24 * glyph);
    p.setRenderHint(QPainter::Antialiasing);
    // A wide dark stroke and then a narrower bright one on the same path give the check a dark
    // outline.
    p.setPen(QPen(QColor(0, 90, 0), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
    p.setPen(QPen(QColor(40, 190, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
    p.setRenderHint(QPainter::Antialiasing, false);

    // The caption's area starts one pixel past the glyph. With shift 0, g spans x 2 to 20, so the
    // text runs from x 21 to the right edge.
    const QRect text(int(g.right()) + 1, shift, width() - int(g.right()) - 1, height());
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(text, Qt::AlignCenter | Qt::TextShowMnemonic, caption);
}

} // namespace AboutWidgets
