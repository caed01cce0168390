#include "platform/ui/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>

// Resources of a static library are linked in only when something refers to them.
static void loadFontResources() { Q_INIT_RESOURCE(fonts); }

namespace platform {

void installDesignFonts()
{
    // Comic Neue travels inside the program, so the credits look the same whatever fonts the
    // system has; without it fontconfig would pick any face for "Comic Sans MS".
    static bool registered = false;
    if (!registered) {
        registered = true;
        loadFontResources();
        for (const char* face :
             {":/platform/fonts/ComicNeue-Regular.otf", ":/platform/fonts/ComicNeue-Bold.otf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(face));
    }
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("DejaVu Sans"));
}

} // namespace platform
