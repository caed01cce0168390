// The two languages: every caption the program sets, the check marks, the save dialog's title
// and the value written, from the design state and from the other language.
#include "about/Unitabout.h"
#include "capture/UniVistrall.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

using namespace testsupport;

namespace {

struct Captions {
    QStringList bar, options;
    QString language, catala, castellano, title, dialogTitle;
    bool catalaChecked, castellanoChecked;
};

// Reads menu-bar texts in bar order, then the options submenu's, so the verify functions can
// compare whole lists and catch a missing, extra or reordered item.
Captions read(TFormPrincipal& f)
{
    Captions c;
    for (QAction* a : f.menuBar()->actions())
        c.bar << a->text();
    for (QAction* a : f.MenuOpcions->actions())
        c.options << a->text();
    c.language = f.MenuLlenguatge->title();
    c.catala = f.MenuCatala->text();
    c.castellano = f.MenuCastellano->text();
    c.title = f.windowTitle();
    c.dialogTitle = f.SaveDialog.Title;
    c.catalaChecked = f.MenuCatala->isChecked();
    c.castellanoChecked = f.MenuCastellano->isChecked();
    return c;
}

// The window title is the same in both languages: this prefix followed by creditLine().
const QString caption = QStringLiteral("Vistrall - ") + creditLine();

// With design true the menu bar still has the short captions ("S", "Cop", ...); after any language
// choice, even of Catalan itself, it has the full Catalan captions. Everything else is checked the
// same way in both cases.
void verifyCatalan(const Captions& c, bool design)
{
    QCOMPARE(c.bar,
             design ? QStringList({"S", "Cop", "Des", "O", "P"})
                    : QStringList({"Sortir", "Copiar a la carpeta", "Desar en un fitxer", "Opcions",
                                   "Parlant de..."}));
    QCOMPARE(c.options,
             QStringList({"Llenguatge", "Sempre visible", "Copiar o desar tota la pantalla"}));
    QCOMPARE(c.title, caption);
    QCOMPARE(c.dialogTitle, QStringLiteral("Vistrall - Desar"));
    QCOMPARE(c.catala, QStringLiteral("Català"));
    // The two language items keep their own names in either language.
    QCOMPARE(c.castellano, QStringLiteral("Castellano"));
    // Exactly one of the two language items is checked.
    QVERIFY(c.catalaChecked && !c.castellanoChecked);
}

void verifyCastilian(const Captions& c)
{
    QCOMPARE(c.bar,
             QStringList({"Salir", "Copiar en el portapapeles", "Guardar en un archivo", "Opciones",
                          "Acerca de..."}));
    QCOMPARE(c.options,
             QStringList({"Lenguaje", "Siempre visible", "Copiar o guardar toda la pantalla"}));
    QCOMPARE(c.title, caption);
    QCOMPARE(c.dialogTitle, QStringLiteral("Vistrall - Guardar"));
    QCOMPARE(c.catala, QStringLiteral("Català"));
    QCOMPARE(c.castellano, QStringLiteral("Castellano"));
    QVERIFY(!c.catalaChecked && c.castellanoChecked);
}

} // namespace

class GuiLanguage : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so every test starts with no settings file and settingsFile() shows
    // only what that test wrote.
    void init()
    {
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                      + "/Vistrall.ini");
    }

    void designState()
    {
        TFormPrincipal f;
        verifyCatalan(read(f), true);
    }

    void switching()
    {
        TFormPrincipal f;
        // trigger() goes through the menu action, while the MenuXxxClick() calls further down call
        // the handlers directly; both paths are exercised.
        f.MenuCastellano->trigger(); // from the design state
        verifyCastilian(read(f));
        QCOMPARE(settingsFile(), QByteArray("[Vistrall]\r\nLlengua=Castellano\r\n"));
        f.MenuCatala->trigger(); // from Castilian
        verifyCatalan(read(f), false);
        // Compared byte for byte, including the CRLF line ends and the single byte after "Catal".
        QCOMPARE(settingsFile(), QByteArray("[Vistrall]\r\nLlengua=Catal\xE0\r\n"));
        // The language in force chosen again: everything again, the same value written again.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                      + "/Vistrall.ini");
        // Catalan is already in force here, yet the file was removed: the file reappearing proves
        // that choosing the current language writes the setting again.
        f.MenuCatala->trigger();
        verifyCatalan(read(f), false);
        QCOMPARE(settingsFile(), QByteArray("[Vistrall]\r\nLlengua=Catal\xE0\r\n"));
        f.MenuCastellanoClick();
        // A second click on the language already in force must leave every caption and check mark
        // as it was.
        f.MenuCastellanoClick();
        verifyCastilian(read(f));
        f.MenuCatalaClick(); // straight from the design state too
        // A fresh form, so this click starts from the design state and must still give the full
        // captions, not the short ones.
        TFormPrincipal g;
        g.MenuCatalaClick();
        verifyCatalan(read(g), false);
    }

    void aboutBoxStaysCatalan()
    {
        TFormPrincipal f;
        // Created before the switch, so the check shows that an existing credits box keeps its
        // Catalan title.
        TAboutBox box(&f);
        const QString title = box.windowTitle();
        f.MenuCastellanoClick();
        QCOMPARE(box.windowTitle(), title);
        QCOMPARE(title, QStringLiteral("Parlant de..."));
    }
};

QTEST_MAIN(GuiLanguage)
#include "gui_language.moc"
