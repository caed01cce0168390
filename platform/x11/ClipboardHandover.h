#pragma once
#include <QImage>
#include <QtGlobal>

// What the program hands to the clipboard keeper on its standard input: this header, then the
// colour table (colourCount entries of QRgb), then height rows of bytesPerLine bytes each.
// Raw pixels keep the program's end quick; the keeper encodes only what is asked of it.
namespace platform {

struct HandoverHeader {
    char magic[8]; // "VSTKEEP1"
    quint32 owner; // the window that owns the clipboard now; the keeper takes over
                   // only from it, so a newer copy made elsewhere meanwhile is kept
    qint32 width;
    qint32 height;
    qint32 bytesPerLine;
    qint32 format; // QImage::Format
    qint32 colourCount;
    qint32 dotsPerMeterX; // kept, so that the files served are the very bytes the program
    qint32 dotsPerMeterY; // served while it ran
};

inline constexpr char handoverMagic[8] = {'V', 'S', 'T', 'K', 'E', 'E', 'P', '1'};

// The name of the keeper's executable, beside the program's or in the installed helper folder.
inline constexpr const char* keeperName = "vistrall-keeper";

} // namespace platform
