/*
 * Builds the capture of rect from the desktop's piece of it, on white where rect leaves the
 * desktop.
 */
#include "platform/portal/Piece.h"

#include <QPainter>

namespace platform {

QImage pasteOnWhite(const QRect& rect, const QRect& visible, QImage piece, QImage::Format format)
{
    // All of it on the screen at its size: the piece is the result.
    if (visible == rect && piece.size() == rect.size())
        return piece.convertToFormat(format);
    QImage result(rect.size(), format);
    if (result.isNull())
        return result;
    if (visible != rect)
        result.fill(Qt::white);
    if (visible.isEmpty() || piece.isNull())
        return result;
    piece.setDevicePixelRatio(1);
    if (piece.size() != visible.size())
        piece = piece.scaled(visible.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&result);
    // Source copies the piece's pixels, alpha included, instead of blending them over the white.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // rect at (-10,0) with visible at (0,0): the piece lands at (10,0) in the result.
    painter.drawImage(visible.topLeft() - rect.topLeft(), piece);
    return result;
}

} // namespace platform
