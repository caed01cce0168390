/*
 * Holds a source image and encodes it to JPEG only when saved, writing through a replacement file
 * that is committed last.
 */
#include "capture/JpegImage.h"

#include "platform/files/FileWrite.h"
#include "platform/formats/ImageFiles.h"

void JpegImage::Assign(const QImage& image)
{
    source_ = image;
    data_.clear();
}

void JpegImage::SaveToFile(const QString& path)
{
    platform::FileReplacement file(path);
    file.create();
    data_ = platform::encodeJpeg(source_);
    file.write(data_);
    file.commit();
}
