// The viewfinder on a Wayland desktop (sway with Xwayland, tools/waysession): it runs through
// Xwayland, its interior shows the window beneath, and the copies hold exactly what the
// compositor shows (read by grim), whether the window beneath is an X11 or a Wayland window.
// Run without the desktop portal, a copy ends in the failure box naming what is missing.
#include "capture/UniVistrall.h"
#include "platform/Capture.h"
#include "platform/system/Session.h"
#include "platform/x11/Clipboard.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPainter>
#include <QWindow>
#include <QtTest>

using namespace testsupport;

namespace {

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");

// The output as the compositor shows it.
QImage grimShot()
{
    const QString file = tempDir() + QStringLiteral("/grim.png");
    run(QStringLiteral("grim"), {file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

QImage patternImage(const QRect& r)
{
    QImage image(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            image.setPixel(x, y, patternPixel(r.x() + x, r.y() + y));
    return image;
}

// A Wayland-native window (Qt's Wayland platform) with the pattern, covering the output.
class WaylandPatternWindow {
public:
    explicit WaylandPatternWindow(QSize size)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        proc_.setProcessEnvironment(env);
        proc_.start(QStringLiteral(WAYLAND_PATTERN_WINDOW),
                    {QString::number(size.width()), QString::number(size.height())});
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && !out_.contains("ready\n")) {
            QTest::qWait(10);
            out_ += proc_.readAllStandardOutput();
        }
    }
    ~WaylandPatternWindow()
    {
        proc_.kill();
        proc_.waitForFinished();
    }
    bool ready() const { return out_.contains("ready\n"); }

private:
    QProcess proc_;
    QByteArray out_;
};

} // namespace

class WlCapture : public QObject {
    Q_OBJECT

    // Waits until grim shows the pattern everywhere outside `except`.
    bool patternShownOutside(const QRect& except)
    {
        const QSize output = qApp->primaryScreen()->size();
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QImage shot = grimShot();
            QImage expected = patternImage(QRect(QPoint(), output));
            QPainter(&shot).fillRect(except, Qt::black);
            QPainter(&expected).fillRect(except, Qt::black);
            if (differingPixels(shot, expected) == 0)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(platform::waylandSession());
        // Chosen by the program before the application object was made.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // The program itself, started in the session: through Xwayland unless the user chose.
    void platformChoice_data()
    {
        QTest::addColumn<QString>("userChoice");
        QTest::addColumn<QString>("shell");
        QTest::newRow("none: Xwayland") << QString() << QStringLiteral("xwayland");
        QTest::newRow("wayland kept") << QStringLiteral("wayland") << QStringLiteral("xdg_shell");
    }
    void platformChoice()
    {
        QFETCH(QString, userChoice);
        QFETCH(QString, shell);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!userChoice.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), userChoice);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VISTRALL_EXE), {});
        QVERIFY(program.waitForStarted());
        // The compositor's view of the main window: which protocol it came by.
        QString seen;
        QDeadlineTimer deadline(30000);
        while (seen.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(100);
            std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
                if (node.value("name").toString().startsWith(QStringLiteral("Vistrall - ")))
                    seen = node.value("shell").toString();
                for (const char* key : {"nodes", "floating_nodes"})
                    for (const QJsonValue& child : node.value(key).toArray())
                        walk(child.toObject());
            };
            walk(QJsonDocument::fromJson(run("swaymsg", {"-t", "get_tree"})).object());
        }
        program.kill();
        program.waitForFinished();
        QCOMPARE(seen, shell);
    }

    void copiesOverWindow_data()
    {
        QTest::addColumn<bool>("waylandNative");
        QTest::newRow("X11 window beneath") << false;
        QTest::newRow("Wayland window beneath") << true;
    }
    void copiesOverWindow()
    {
        QFETCH(bool, waylandNative);
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(Portal))
            QSKIP("needs the desktop portal");
        const QSize output = qApp->primaryScreen()->size();
        std::unique_ptr<PatternWindow> x11Pattern;
        std::unique_ptr<WaylandPatternWindow> waylandPattern;
        if (waylandNative) {
            waylandPattern = std::make_unique<WaylandPatternWindow>(output);
            QVERIFY(waylandPattern->ready());
        } else {
            x11Pattern = std::make_unique<PatternWindow>(0, 0, output.width(), output.height());
            QVERIFY(x11Pattern->ready());
            QCOMPARE(x11Pattern->origin(), QPoint(0, 0));
        }
        QVERIFY2(patternShownOutside({}), "the pattern window covering the output");

        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect interior = form.captureRect();
        QVERIFY(interior.width() > 100 && interior.height() > 50);

        // See-through: the compositor shows the pattern inside the interior.
        const QRect frame = form.frameGeometry();
        QTRY_COMPARE_WITH_TIMEOUT(
            differingPixels(grimShot().copy(interior), patternImage(interior)), 0, 30000);
        // ... and the viewfinder around it.
        QVERIFY(differingPixels(grimShot().copy(frame), patternImage(frame)) > 0);

        // Framed copy: exactly what grim shows under the interior.
        form.MenuCopiarALaCarpetaClick();
        QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), interior.size());
        QCOMPARE(differingPixels(pasted, grimShot().copy(interior)), 0);
        QCOMPARE(differingPixels(pasted, patternImage(interior)), 0);

        // Whole screen: the output without the viewfinder, which comes back.
        form.MenuCopiarTotaLaPantallaClick();
        form.MenuCopiarALaCarpetaClick();
        form.MenuCopiarTotaLaPantallaClick();
        QVERIFY(form.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), output);
        QCOMPARE(differingPixels(pasted, patternImage(QRect(QPoint(), output))), 0);
        // sway applies its window rules once per X window: shown again, the viewfinder is
        // tiled, wherever the layout puts it. Compare outside wherever grim shows it.
        const QRect back = form.frameGeometry();
        QImage shot = grimShot();
        for (QImage* image : {&shot, &pasted}) {
            QPainter painter(image);
            painter.fillRect(back, Qt::black);
        }
        QCOMPARE(differingPixels(pasted, shot), 0);
        FormPrincipal = nullptr;
    }

    // While the portal works the windows repaint, but neither another capture nor a request to
    // close the window is taken: what the copy's caller holds stays.
    void waitTakesNoCommand()
    {
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(Portal))
            QSKIP("needs the desktop portal");
        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        form.centralWidget()->installEventFilter(&counter);
        QString nested = QStringLiteral("not run");
        int paintsDuring = -1;
        QTimer::singleShot(0, [&] {
            form.centralWidget()->repaint();
            paintsDuring = counter.paints;
            nested = failureOf([&] { form.MenuCopiarALaCarpetaClick(); });
            form.close();
        });
        form.MenuCopiarALaCarpetaClick();
        QCOMPARE(nested, QStringLiteral("A screen capture is already running"));
        QVERIFY(paintsDuring > 0);
        QVERIFY(form.isVisible());
        QVERIFY(form.ImatgeBmp && form.ImatgeJpg); // the close handler did not run
        FormPrincipal = nullptr;
    }

    // An output scale of 2 (tools/waysession --scale 2): the portal's picture has twice the
    // X screen's pixels; the copy still has the interior's size and shows what lies under it.
    void copyAtOutputScale()
    {
        const QSize output = qApp->primaryScreen()->size();
        if (grimShot().size() == output)
            QSKIP("needs a scaled output (tools/waysession --scale 2)");
        PatternWindow pattern(0, 0, output.width(), output.height());
        QVERIFY(pattern.ready());
        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect interior = form.captureRect();
        // The pattern is on the screen once a corner away from the viewfinder shows it.
        const QRect corner(0, 0, 64, 32);
        QTRY_COMPARE_WITH_TIMEOUT(
            differingPixels(platform::captureRect(corner), patternImage(corner)), 0, 30000);
        form.MenuCopiarALaCarpetaClick();
        const QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), interior.size());
        QCOMPARE(differingPixels(pasted, patternImage(interior)), 0);
        FormPrincipal = nullptr;
    }

    void failureBoxWithoutPortal()
    {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(Portal))
            QSKIP("needs a session without the desktop portal (tools/waysession --no-portal)");
        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QImage before(7, 5, QImage::Format_RGB32);
        before.fill(qRgb(10, 200, 30));
        platform::placeImageOnClipboard(before);

        for (bool wholeScreen : {false, true}) {
            if (wholeScreen)
                form.MenuCopiarTotaLaPantallaClick();
            QStringList texts;
            QTimer watcher;
            connect(&watcher, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box && box->isVisible()) {
                    texts << box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            });
            watcher.start(50);
            form.MenuCopiarALaCarpeta->trigger();
            QTest::qWait(200);
            QCOMPARE(texts,
                     QStringList{"The desktop portal's Screenshot service is not available."});
            // Nothing else changed: the clipboard holds what it held, the window is back.
            QCOMPARE(differingPixels(clipboardFromOtherProgram(), before), 0);
            QVERIFY(form.isVisible());
        }
        FormPrincipal = nullptr;
    }
};

int main(int argc, char** argv)
{
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    WlCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "wl_capture.moc"
