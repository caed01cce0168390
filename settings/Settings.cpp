#include "settings/Settings.h"

#include "platform/files/ProfileFile.h"

#include <algorithm>
#include <cstring>

char ValorLlegit[256];
QByteArray LlenguaLlegida;

namespace {

const char Section[] = "Vistrall";

QString settingsFile() { return platform::profilePath(QStringLiteral("Vistrall.ini")); }

} // namespace

QByteArray LlegirValor(const QByteArray& key, const QByteArray& def, int limit)
{
    limit = std::clamp(limit, 0, int(sizeof ValorLlegit));
    try {
        const QByteArray value
            = platform::readProfileString(settingsFile(), Section, key, def, limit);
        const size_t n = std::min(size_t(value.size()), size_t(std::max(limit - 1, 0)));
        std::memcpy(ValorLlegit, value.constData(), n);
        ValorLlegit[n] = '\0';
    } catch (...) {
        ValorLlegit[0] = '\0'; // out of memory: read as nothing rather than stop the program
    }
    // The buffer is a C string: a NUL inside the value ends it.
    return QByteArray(ValorLlegit);
}

void EscriureValor(const QByteArray& key, const QByteArray& value)
{
    try {
        platform::writeProfileString(settingsFile(), Section, key, value);
    } catch (...) {
        // A setting that cannot be saved is simply not remembered.
    }
}
