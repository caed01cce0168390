/*
 * Wraps the toolkit's application clipboard: it places an image, asks whether a bitmap is offered,
 * and reads one back, throwing Failure when none comes.
 */
#include "platform/Clipboard.h"

#include "platform/Failure.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

void placeImageOnClipboard(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

bool clipboardOffersImage()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A null mimeData counts as offering no image.
    return data && data->hasImage();
}

QImage clipboardImage()
{
    QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        throw Failure("Unsupported clipboard format");
    return image;
}

} // namespace platform
