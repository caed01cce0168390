/*
 * Registers Qt font substitutions so that later lookups of the design face names fall back to the
 * listed free faces.
 */
#include "platform/Fonts.h"

#include <QFont>

namespace platform {

void installDesignFonts()
{
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("DejaVu Sans"));
}

} // namespace platform
