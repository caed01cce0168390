/*
 * Builds default capture file names and picks a file format from a path's ending, giving
 * FormatDeFitxer::Cap when that ending is neither BMP nor JPG.
 */
#include "capture/Noms.h"

QString Majuscules(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString PrefixDelNom(bool pantallaSencera, bool castella)
{
    if (pantallaSencera)
        return castella ? QStringLiteral("Pantalla entera ") : QStringLiteral("Pantalla sencera ");
    return castella ? QStringLiteral("Trozo de pantalla ") : QStringLiteral("Troç de pantalla ");
}

QString NomPerDefecte(const QString& prefix, int comptador)
{
    const QString number = QString::number(comptador);
    // Counter 42 gives "42" and three zeros, so "00042"; a six-digit counter such as 123456 gets
    // no zeros and is not cut.
    const QString zeros = QStringLiteral("00000").left(std::max<qsizetype>(0, 5 - number.size()));
    return prefix + zeros + number;
}

FormatDeFitxer FormatPerLaRuta(const QString& path)
{
    // A path with no dot, such as "ABMP", still counts as BMP; a path shorter than three
    // characters is compared whole.
    const QString key = Majuscules(path.right(3));
    if (key == QLatin1String("BMP"))
        return FormatDeFitxer::Bmp;
    if (key == QLatin1String("JPG"))
        return FormatDeFitxer::Jpg;
    return FormatDeFitxer::Cap;
}
