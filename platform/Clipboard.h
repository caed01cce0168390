#pragma once
#include <QImage>

// The system clipboard, holding one bitmap.
namespace platform {

// Empties the clipboard and places image on it. A null image leaves the bitmap format offered
// with no image behind it, as a capture without area does.
void placeImageOnClipboard(const QImage& image);

// True when the clipboard offers a bitmap (this program's or another's).
bool clipboardOffersImage();

// The clipboard's bitmap; throws Failure("Unsupported clipboard format") when it yields none.
QImage clipboardImage();

} // namespace platform
