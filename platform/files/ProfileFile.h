#pragma once
#include <QByteArray>
#include <QString>

// A small INI ("profile") file service. Bytes in, bytes out: section, key and value are
// Windows-1252 byte strings and the file keeps them as they are.
namespace platform {

// The rules, on the file's bytes (no file access):
// Value of key in section, or def when the section or key is missing; at most limit - 1 bytes.
QByteArray profileRead(const QByteArray& file, const QByteArray& section, const QByteArray& key,
                       const QByteArray& def, int limit);
// The file's bytes after setting key to value in section.
QByteArray profileWrite(const QByteArray& file, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value);

// The same on a file: a missing or unreadable file, or anything but a regular file (a FIFO, a
// device, a socket), reads as empty and is never opened for writing. A write replaces the file
// atomically; it returns false when the file could not be written (the old one stays) and
// refuses section and key names holding "[", "]" or "=", which could not be read back.
QByteArray readProfileString(const QString& path, const QByteArray& section, const QByteArray& key,
                             const QByteArray& def, int limit);
bool writeProfileString(const QString& path, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value);

// Where the program's settings file lives: $XDG_CONFIG_HOME (else ~/.config) / fileName.
QString profilePath(const QString& fileName);

} // namespace platform
