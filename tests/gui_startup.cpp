// Start-up: the one-second splash and the options restored from the settings file.
#include "about/Unitabout.h"
#include "app/Startup.h"
#include "capture/UniVistrall.h"
#include "settings/Settings.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

using namespace testsupport;

namespace {

// The settings file that restoreOptions and the option handlers read and write, in the per-user
// generic config directory.
QString iniPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + "/Vistrall.ini";
}

// Leaves exactly these bytes on disk, removing any earlier file first so one row's settings never
// reach the next.
void writeIni(const QByteArray& bytes)
{
    QFile::remove(iniPath());
    // Only a null array means no file: QByteArray() is null, while an empty but non-null array
    // would still leave an empty file behind.
    if (bytes.isNull())
        return;
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Each test builds its own TFormPrincipal on the stack, points the global FormPrincipal at it
// while the code under test runs, and sets the global back to null before the form goes away.
class GuiStartup : public QObject {
    Q_OBJECT

private slots:
    // An accepted value needs the exact uppercase accented spelling, though the key matches in any
    // case and blanks around the value are ignored. An accepted file stays byte for byte as it
    // was. A missing, empty or differently spelled value means off, and the file is rewritten with
    // the key set to NO.
    void restoreAlwaysVisible_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("above");
        QTest::addColumn<QByteArray>("after");
        // Files are written and expected with CRLF line endings, so the comparison of the
        // rewritten file covers those too.
        const QByteArray sec = "[Vistrall]\r\n";
        QTest::newRow("no file") << QByteArray() << false << sec + "Sempre Visible=NO\r\n";
        QTest::newRow("S\xC3\x8D") << sec + "Sempre Visible=S\xCD\r\n"
                                   << true << sec + "Sempre Visible=S\xCD\r\n";
        QTest::newRow("NO") << sec + "Sempre Visible=NO\r\n"
                            << false << sec + "Sempre Visible=NO\r\n";
        QTest::newRow("empty") << sec + "Sempre Visible=\r\n"
                               << false << sec + "Sempre Visible=NO\r\n";
        QTest::newRow("no accent") << sec + "Sempre Visible=SI\r\n"
                                   << false << sec + "Sempre Visible=NO\r\n";
        QTest::newRow("lower case") << sec + "Sempre Visible=s\xED\r\n"
                                    << false << sec + "Sempre Visible=NO\r\n";
        QTest::newRow("key case, blanks") << sec + "SEMPRE visible =  S\xCD  \r\n"
                                          << true << sec + "SEMPRE visible =  S\xCD  \r\n";
    }
    // restoreOptions runs after the file is in place and before show.
    void restoreAlwaysVisible()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, above);
        QFETCH(QByteArray, after);
        writeIni(file);
        TFormPrincipal f;
        FormPrincipal = &f;
        restoreOptions();
        f.show();
        QVERIFY(waitFramed(&f));
        // The above state is checked both on the menu item and on the mapped window's
        // _NET_WM_STATE. QTRY polls the window state because the window manager applies it
        // asynchronously.
        QCOMPARE(f.MenuSempreVisible->isChecked(), above);
        QTRY_COMPARE(
            xprop(f.windowHandle()->winId(), "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"),
            above);
        QCOMPARE(settingsFile(), after);
        FormPrincipal = nullptr;
    }

    // Only the exact capitalised value turns Castilian on, and surrounding blanks, key case and
    // double quotes are tolerated. The last two rows are over-long lines of 59 and 63 bytes, and
    // both must leave Catalan selected.
    void restoreLanguage_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("castilian");
        QTest::newRow("no key") << QByteArray() << false;
        QTest::newRow("Castellano") << QByteArray("Llengua=Castellano") << true;
        QTest::newRow("blanks, key case") << QByteArray("  LLENGUA  =  Castellano  ") << true;
        QTest::newRow("quoted") << QByteArray("Llengua=\"Castellano\"") << true;
        QTest::newRow("lower case") << QByteArray("Llengua=castellano") << false;
        QTest::newRow("Catal\xC3\xA0") << QByteArray("Llengua=Catal\xE0") << false;
        QTest::newRow("cut keeps inner blanks")
            << QByteArray("Llengua=Castellano") + QByteArray(40, ' ') + "x" << false;
        QTest::newRow("cut at 49")
            << QByteArray("Llengua=") + QByteArray(45, 'x') + "Castellano" << false;
    }
    // Every file has the above option on, and the row's language line, if any, is appended after
    // it.
    void restoreLanguage()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, castilian);
        QByteArray file = "[Vistrall]\r\nSempre Visible=S\xCD\r\n";
        if (!line.isEmpty())
            file += line + "\r\n";
        writeIni(file);
        TFormPrincipal f;
        FormPrincipal = &f;
        restoreOptions();
        // The two language items are exclusive, so each row checks that exactly one of them is
        // marked.
        QCOMPARE(f.MenuCastellano->isChecked(), castilian);
        QCOMPARE(f.MenuCatala->isChecked(), !castilian);
        // The first menu-bar caption follows the language, which shows that restoring also
        // relabels the menus.
        QCOMPARE(f.menuBar()->actions().first()->text(),
                 castilian ? QStringLiteral("Salir") : QStringLiteral("S"));
        // Castilian is written back, under the file's own spelling of the key; the design state
        // writes nothing.
        const QByteArray key = line.startsWith("  LLENGUA") ? "LLENGUA" : "Llengua";
        // A Castilian row rewrites its line in normalised form. For example, "  LLENGUA  =
        // Castellano  " comes back as "LLENGUA=Castellano", and a quoted value loses its quotes.
        QCOMPARE(settingsFile(),
                 castilian ? "[Vistrall]\r\nSempre Visible=S\xCD\r\n" + key + "=Castellano\r\n"
                           : file);
        // With no language key at all, the global records the value read as "NO".
        if (line.isEmpty())
            QCOMPARE(LlenguaLlegida, QByteArray("NO"));
        FormPrincipal = nullptr;
    }

    // showSplash blocks for about a second. The timer set up below samples the box at 600 ms, so
    // it can only fire if showSplash keeps the event loop running.
    void splash()
    {
        writeIni("[Vistrall]\r\nSempre Visible=S\xCD\r\n");
        TFormPrincipal f;
        FormPrincipal = &f;
        AboutBox = new TAboutBox(&f);
        // The full height is taken before the splash so the shrunken splash height and the
        // restored height can be compared with it.
        const int full = AboutBox->height();

        struct During {
            // The defaults are the opposite of the expected values, so a sampler that never ran
            // fails every check, not just the seen check.
            bool seen = false, visible = false, button = true, timer = true;
            int height = 0;
            QPoint topLeft, client;
        } during;
        QTimer::singleShot(600, [&] {
            during.seen = true;
            during.visible = AboutBox->isVisible();
            during.button = AboutBox->OKButton->isVisible();
            during.timer = AboutBox->Timer1->isActive();
            during.height = AboutBox->height();
            during.topLeft = AboutBox->frameGeometry().topLeft();
            during.client = AboutBox->geometry().topLeft();
        });
        QElapsedTimer t;
        t.start();
        showSplash();
        // Accepting 999 ms allows for millisecond rounding in QElapsedTimer.
        QVERIFY(t.elapsed() >= 999);
        QVERIFY(during.seen);
        QVERIFY(during.visible);
        QVERIFY(!during.button);
        QVERIFY(!during.timer);
        // During the splash the box is exactly 28 pixels shorter than its full height.
        QCOMPARE(during.height, full - 28);
        // Centred at that height.
        const QRect screen = qApp->primaryScreen()->geometry();
        // The frame's extra size is the frame geometry minus the client size, so it covers both
        // the title bar and the borders.
        const QSize frame = AboutBox->frameGeometry().size() - AboutBox->size();
        // For example, with a 1024×768 screen, a box 400 wide and 300 high, and a 2×24 frame: x =
        // (1024−400−2)/2 = 311 and y = (768−272−24)/2 = 236.
        QCOMPARE(during.topLeft,
                 QPoint((screen.width() - AboutBox->width() - frame.width()) / 2,
                        (screen.height() - (full - 28) - frame.height()) / 2));

        // Afterwards: hidden, full height, the button back, the pictures still.
        QVERIFY(!AboutBox->isVisible());
        QCOMPARE(AboutBox->height(), full);
        // isHidden is used instead of isVisible because the box itself is hidden now, so isVisible
        // would be false even with the button restored.
        QVERIFY(!AboutBox->OKButton->isHidden());
        QVERIFY(!AboutBox->Timer1->isActive());
        // isVisibleTo(AboutBox) checks the pictures' own state, ignoring that their parent is
        // hidden.
        QVERIFY(AboutBox->ImageQuirvel->isVisibleTo(AboutBox));
        QVERIFY(AboutBox->ImageOrella->isVisibleTo(AboutBox));

        // The first showing from the menu keeps the splash's top-left, at full height. (Compared
        // by client area: just after mapping Qt may not know the frame's size yet.)
        QPoint shown;
        bool button = false, timer = false;
        // The sampler clicks OK to end the menu's showing, and the checks that follow trigger rely
        // on that click having happened.
        QTimer::singleShot(800, [&] {
            shown = AboutBox->geometry().topLeft();
            button = AboutBox->OKButton->isVisible();
            timer = AboutBox->Timer1->isActive();
            AboutBox->OKButton->click();
        });
        f.show();
        QVERIFY(waitFramed(&f));
        f.MenuAbout->trigger();
        // Client areas are compared, so the second showing must land on the splash's client
        // top-left.
        QCOMPARE(shown, during.client);
        QVERIFY(button);
        QVERIFY(timer);
        // Closing the box with OK stops the timer that was running while the box was shown.
        QVERIFY(!AboutBox->Timer1->isActive());
        FormPrincipal = nullptr;
    }
};

QTEST_MAIN(GuiStartup)
#include "gui_startup.moc"
