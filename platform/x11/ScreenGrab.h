#pragma once
#include <QImage>
#include <QRect>

namespace platform {

// Copies the screen pixels of rect into a new image of rect's size, in screenImageFormat().
// Pixels outside the screen are white. Uses shared memory when the server offers it: the
// server writes into pooled memory that the image then wraps (platform/x11/CaptureMemory.h). That
// memory is detached from the server, and the watch's connection closed, when the application
// is about to quit, while the X connection is still open. Throws Failure("Canvas does not
// allow drawing") when the screen cannot be read and Failure("Out of system resources") when the
// image cannot be had.
QImage captureScreen(const QRect& rect);

} // namespace platform
