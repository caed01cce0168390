#pragma once
#include <QImage>
#include <QRect>

namespace platform {

// The capture of rect in an image of rect's size and format: piece, the desktop's pixels of
// visible (where rect lies on the desktop), at visible's place, scaled to visible's size when
// the desktop gave it at another scale; white wherever rect leaves the desktop. A null image
// when there is no memory for it.
QImage pasteOnWhite(const QRect& rect, const QRect& visible, QImage piece, QImage::Format format);

} // namespace platform
