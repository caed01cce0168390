#include "settings/BuildSettings.h"

#include "settings/BuildConfig.h"

QString makerWebAddress() { return QString::fromUtf8(VISTRALL_WEB_ADDRESS); }

QString addressAsWritten(const QString& address)
{
    QString a = address;
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")})
        if (a.startsWith(scheme))
            a.remove(0, scheme.size());
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}

QString withAddress(const QString& credit, const QString& address)
{
    const QString written = addressAsWritten(address);
    return written.isEmpty() ? credit : credit + QStringLiteral(" · ") + written;
}
