// The copied capture outlives the program: after Cop and the program's end, any program pastes
// exactly what it pasted while the program ran, until another program copies something; then
// nothing of ours is left running. With a clipboard manager, the manager ends up holding it.
#include "capture/UniVistrall.h"
#include "capture/WrappingMenuBar.h"
#include "platform/x11/Clipboard.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

using namespace testsupport;

namespace {

// What another program finds on the clipboard.
struct Pasted {
    QByteArray targets, png;
    QImage image, bmp;
};

Pasted paste()
{
    Pasted p;
    p.targets
        = run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}, nullptr, {}, 120000);
    p.png = run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, nullptr, {}, 120000);
    p.image = QImage::fromData(p.png, "PNG");
    p.bmp = clipboardFromOtherProgram("image/bmp");
    return p;
}

// Our processes (the program and its keeper) running on this test's X server, zombies aside.
QStringList ourProcesses()
{
    QStringList found;
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QByteArray name = line.mid(open + 1, close - open - 1);
        if ((name != "Vistrall" && name != "vistrall-keeper") || line.mid(close + 2, 1) == "Z")
            continue;
        QFile environ("/proc/" + pid + "/environ");
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(display))
            found << QString::fromLatin1(name + " " + pid.toLatin1());
    }
    return found;
}

// Another program takes the clipboard (xclip stays behind serving it, as it does).
void copyElsewhere() { run("xclip", {"-selection", "clipboard", "-i"}, nullptr, "some text"); }

} // namespace

class GuiClipboard : public QObject {
    Q_OBJECT

    std::unique_ptr<PatternWindow> pattern;
    QPoint copyItem, exitItem; // centres of Cop and S in the program's window

    // Starts the program over the pattern and copies with Cop; returns its window.
    QString startAndCopy(QProcess& app)
    {
        app.start(VISTRALL_EXE);
        if (!app.waitForStarted())
            return {};
        // Click Cop until the clipboard offers the image: the window appears after the splash
        // and may still be settling. Activation is asked for, not awaited: it may not come.
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && app.state() == QProcess::Running) {
            const QString wid = QString::fromLatin1(
                run("xdotool", {"search", "--onlyvisible", "--name", "^Vistrall - "})
                    .split('\n')
                    .first());
            if (!wid.isEmpty()) {
                run("xdotool", {"windowactivate", wid});
                run("xdotool",
                    {"mousemove", "--window", wid, QString::number(copyItem.x()),
                     QString::number(copyItem.y()), "click", "1"});
                if (run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"})
                        .contains("image/png"))
                    return wid;
            }
            QTest::qWait(100);
        }
        return {};
    }

    // Ends the program the given way; returns how long it took to go, in ms (-1 if it did not).
    qint64 endProgram(QProcess& app, const QString& wid, const QString& how)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            // A click that went through the interior may have raised the window beneath.
            run("xdotool", {"windowactivate", wid});
            if (how == "SIGTERM") {
                app.terminate(); // as a session's end or a task manager asks
            } else if (how == "menu S") {
                run("xdotool",
                    {"mousemove", "--window", wid, QString::number(exitItem.x()),
                     QString::number(exitItem.y()), "click", "1"});
            } else {
                run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
            }
            // The event loop runs while xdotool does: the program may be reaped already.
            if (app.state() == QProcess::NotRunning || app.waitForFinished(5000))
                return t.elapsed();
        }
        return -1;
    }

    // Starts the test's clipboard manager; false when it did not come up.
    static bool startManager(QProcess& manager, QByteArray& said)
    {
        manager.start(CLIPBOARD_MANAGER);
        if (!manager.waitForStarted())
            return false;
        QDeadlineTimer deadline(30000);
        while (!(said += manager.readAll()).contains("ready") && !deadline.hasExpired())
            QTest::qWait(20);
        return said.contains("ready");
    }

    // Waits until the manager serves the clipboard it saved; checks it fetched the targets.
    static void awaitManagerServing(QProcess& manager, QByteArray& said)
    {
        QTRY_VERIFY2_WITH_TIMEOUT((said += manager.readAll()).contains("serving"),
                                  qPrintable("the manager never took the clipboard over: " + said),
                                  60000);
        const QRegularExpressionMatch saved
            = QRegularExpression("saved (\\d+)").match(QString::fromLatin1(said));
        QVERIFY(saved.hasMatch());
        QVERIFY2(saved.captured(1).toInt() >= 2, qPrintable(said));
    }

    static void compareWithWhileRunning(const Pasted& before, const Pasted& after)
    {
        QVERIFY(!before.image.isNull());
        QCOMPARE(after.targets, before.targets);
        QCOMPARE(after.image.size(), before.image.size());
        QCOMPARE(differingPixels(after.image, before.image), 0);
        QCOMPARE(after.png, before.png); // the very bytes, not only the pixels
        QCOMPARE(differingPixels(after.bmp, before.image), 0);
    }

private slots:
    void initTestCase()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen->geometry().size() * screen->devicePixelRatio();
        pattern = std::make_unique<PatternWindow>(0, 0, size.width(), size.height());
        QVERIFY(pattern->ready());
        // Where the program's menu items lie: the same window, laid out the same way here.
        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(waitFramed(&form));
        const QPoint bar = form.MainMenu1->mapTo(&form, QPoint(0, 0));
        copyItem = bar + form.MainMenu1->actionGeometry(form.MenuCopiarALaCarpeta).center();
        exitItem = bar + form.MainMenu1->actionGeometry(form.MenuSortir).center();
        FormPrincipal = nullptr;
        // The in-process case finds the keeper beside this test, as the program finds it.
        const QString beside = QCoreApplication::applicationDirPath() + "/vistrall-keeper";
        QFile::remove(beside);
        QVERIFY(QFile::link(KEEPER_EXE, beside));
    }

    void survivesTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("menu S") << "menu S";
        QTest::newRow("close box") << "close box";
        QTest::newRow("asked to end") << "SIGTERM";
    }
    void survivesTheProgram()
    {
        QFETCH(QString, how);
        QProcess app;
        const QString wid = startAndCopy(app);
        QVERIFY2(!wid.isEmpty(), "the program's copy never reached the clipboard");
        const Pasted before = paste();

        const qint64 ms = endProgram(app, wid, how);
        QVERIFY2(ms >= 0, "the program did not end");
        QCOMPARE(app.exitCode(), 0);
        qInfo("program ended %lld ms after the exit command", ms);

        compareWithWhileRunning(before, paste());
        // Still there for a second paste.
        QCOMPARE(paste().png, before.png);

        copyElsewhere();
        QTRY_VERIFY2_WITH_TIMEOUT(
            ourProcesses().isEmpty(),
            qPrintable("still running after another program copied: " + ourProcesses().join(", ")),
            30000);
        QCOMPARE(run("xclip", {"-selection", "clipboard", "-o"}), QByteArray("some text"));
    }

    // The freedesktop way: the manager is asked to save the content and ends up serving it;
    // nothing of ours is left running.
    void clipboardManagerTakesItOver()
    {
        QProcess manager;
        QByteArray said;
        QVERIFY2(startManager(manager, said), "the clipboard manager did not start");

        QProcess app;
        const QString wid = startAndCopy(app);
        QVERIFY2(!wid.isEmpty(), "the program's copy never reached the clipboard");
        const Pasted before = paste();
        QVERIFY(endProgram(app, wid, "menu S") >= 0);

        awaitManagerServing(manager, said);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(ourProcesses().isEmpty(),
                                  qPrintable("still running: " + ourProcesses().join(", ")), 30000);
        const Pasted after = paste();
        QCOMPARE(differingPixels(after.image, before.image), 0);
        QCOMPARE(differingPixels(after.bmp, before.image), 0);
        manager.kill();
        manager.waitForFinished();
        copyElsewhere();
    }

    // The whole screen (at 3840 x 2160 in the large run): tens of megabytes go over by the
    // incremental transfer, to a paste or to a clipboard manager, and the hand-over at the end
    // stays quick. In process: the window, the copy, then what the program does at its end.
    void wholeScreenHandedOver_data()
    {
        QTest::addColumn<bool>("withManager");
        QTest::newRow("no clipboard manager") << false;
        QTest::newRow("clipboard manager") << true;
    }
    void wholeScreenHandedOver()
    {
        QFETCH(bool, withManager);
        QProcess manager;
        QByteArray said;
        if (withManager)
            QVERIFY2(startManager(manager, said), "the clipboard manager did not start");
        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(waitFramed(&form));
        form.MenuCopiarTotaLaPantalla->trigger();
        form.MenuCopiarALaCarpeta->trigger();
        const Pasted before = paste();
        QVERIFY(!before.image.isNull());
        QCOMPARE(before.image.size(),
                 form.screen()->geometry().size() * form.screen()->devicePixelRatio());
        form.close();

        QElapsedTimer t;
        t.start();
        platform::keepClipboardAfterExit();
        qInfo("hand-over of a %dx%d capture took %lld ms", before.image.width(),
              before.image.height(), t.elapsed());
        FormPrincipal = nullptr;
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());

        if (withManager) {
            awaitManagerServing(manager, said);
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY2_WITH_TIMEOUT(ourProcesses().isEmpty(),
                                      qPrintable("still running: " + ourProcesses().join(", ")),
                                      30000);
            const Pasted after = paste();
            QCOMPARE(differingPixels(after.image, before.image), 0);
            QCOMPARE(differingPixels(after.bmp, before.image), 0);
            manager.kill();
            manager.waitForFinished();
        } else {
            compareWithWhileRunning(before, paste());
        }
        copyElsewhere();
        QTRY_VERIFY2_WITH_TIMEOUT(ourProcesses().isEmpty(),
                                  qPrintable("still running: " + ourProcesses().join(", ")), 30000);
    }
};

QTEST_MAIN(GuiClipboard)
#include "gui_clipboard.moc"
