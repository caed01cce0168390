/*
 * Supplies the pieces for proposing and reading save names: an ASCII-only upper-casing, a prefix
 * per mode and language, a zero-padded counter, and a format taken from the path's ending.
 */
#include "capture/SaveNames.h"

QString Majuscules(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString namePrefix(bool wholeScreen, bool castilian)
{
    if (wholeScreen)
        return castilian ? QStringLiteral("Pantalla entera ") : QStringLiteral("Pantalla sencera ");
    return castilian ? QStringLiteral("Trozo de pantalla ") : QStringLiteral("Troç de pantalla ");
}

QString defaultName(const QString& prefix, int counter)
{
    const QString number = QString::number(counter);
    // The padding counts every character of the number: counter 7 gives "0000" + "7", while -3
    // takes two places and gives "000-3".
    const QString zeros = QStringLiteral("00000").left(std::max<qsizetype>(0, 5 - number.size()));
    return prefix + zeros + number;
}

FileFormat formatForPath(const QString& path)
{
    // "shot.jpeg" ends in "PEG" and so gives None, while "x.Jpg" gives Jpg.
    const QString key = Majuscules(path.right(3));
    if (key == QLatin1String("BMP"))
        return FileFormat::Bmp;
    if (key == QLatin1String("JPG"))
        return FileFormat::Jpg;
    return FileFormat::None;
}
