#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG encoder holding its source and the compressed data of its last save (quality 100,
// baseline, colour, sequential).
class JpegImage {
public:
    static constexpr int CompressionQuality = 100;

    // Takes image as its new source and drops the compressed data of any earlier save.
    void Assign(const QImage& image);

    // Creates the file, compresses the source in memory, then writes it in one go. A failure
    // leaves any file already at path as it was.
    void SaveToFile(const QString& path);

    const QByteArray& Data() const { return data_; }

private:
    QImage source_;
    QByteArray data_;
};
