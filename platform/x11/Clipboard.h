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

// Called once the program's windows are gone, just before it ends: when the clipboard still
// holds our capture, a small keeper process takes it over and serves it until another program
// copies something (and hands it to a clipboard manager when one runs). Returns at once after
// the keeper owns the clipboard, or after a short wait when it cannot be started.
void keepClipboardAfterExit();

} // namespace platform
