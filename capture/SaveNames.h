#pragma once
#include <QString>

// Copy of s with a-z turned to A-Z; every other character, accented letters included, as is.
QString Majuscules(const QString& s);

// Start of a proposed file name: by capture mode first, then language. Ends with a blank.
QString namePrefix(bool wholeScreen, bool castilian);

// prefix, then the number with leading zeros up to five digits ("Troç de pantalla 00001").
QString defaultName(const QString& prefix, int counter);

enum class FileFormat { None, Bmp, Jpg };
// Chosen by the path's last three characters in any letter case ("BMP", "JPG"), not by a dot.
FileFormat formatForPath(const QString& path);
