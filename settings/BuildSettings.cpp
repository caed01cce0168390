/*
 * Turns the build-time web address into a shorter form that drops a leading web scheme and any
 * trailing slashes.
 */
#include "settings/BuildSettings.h"

#include "settings/BuildConfig.h"

QString makerWebAddress() { return QString::fromUtf8(VISTRALL_WEB_ADDRESS); }

QString makerWebAddressShort()
{
    QString a = makerWebAddress();
    // Each scheme is tested once, in order, so at most one prefix per scheme is removed.
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")})
        if (a.startsWith(scheme))
            a.remove(0, scheme.size());
    // Repeated, so several closing slashes all go.
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}
