// The viewfinder on a Wayland desktop (sway, GNOME or KDE Plasma with Xwayland,
// tools/waysession): it runs through Xwayland, its interior shows the window beneath, and the
// copies hold exactly what the desktop shows (read by its own screenshot tool: grim,
// gnome-screenshot, spectacle), whether the window beneath is an X11 or a Wayland window.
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
#include <QDirIterator>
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

// Waits for the screen are bounded by the clock (QTRY counts its polls, and a screenshot on a
// loaded machine takes a second or more).
constexpr int ShotPatienceMs = 120000;

QString desktop() { return qEnvironmentVariable("WAYSESSION_DESKTOP", QStringLiteral("sway")); }

// The output as the desktop's own screenshot tool shows it.
QImage referenceShot()
{
    const QString file = tempDir() + QStringLiteral("/reference.png");
    QFile::remove(file);
    if (desktop() == QLatin1String("gnome"))
        run(QStringLiteral("gnome-screenshot"), {"-f", file});
    else if (desktop() == QLatin1String("kde"))
        run(QStringLiteral("spectacle"), {"-b", "-n", "-f", "-o", file});
    else
        run(QStringLiteral("grim"), {file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// The pattern of a pattern window whose top-left pixel lies at origin, seen in r.
QImage patternImage(const QRect& r, QPoint origin = {})
{
    QImage image(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            image.setPixel(x, y, patternPixel(r.x() + x - origin.x(), r.y() + y - origin.y()));
    return image;
}

// Files in the user's picture folder and the wlroots portal's fixed picture file.
QStringList picturesLeft()
{
    QStringList files;
    QDirIterator it(QDir::homePath() + QStringLiteral("/Pictures"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    if (QFile::exists(QStringLiteral("/tmp/out.png")))
        files << QStringLiteral("/tmp/out.png");
    return files;
}

// A Wayland-native window (Qt's Wayland platform) with the pattern, covering the output.
class WaylandPatternWindow {
public:
    explicit WaylandPatternWindow(QSize size)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        proc_.setProcessEnvironment(env);
        QStringList args{QString::number(size.width()), QString::number(size.height())};
        // Over GNOME's top bar and without KWin's title bar; on sway an ordinary window (sway
        // shows a full-screen one above floating windows, the viewfinder among them).
        if (desktop() != QLatin1String("sway"))
            args.prepend(QStringLiteral("--fullscreen"));
        proc_.start(QStringLiteral(WAYLAND_PATTERN_WINDOW), args);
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

    // Where the pattern lies on the screen: its rectangle and its window's origin. A desktop may
    // keep a window off its panel (GNOME's top bar), so the X11 one is asked where it is.
    QRect patternRect_;
    QPoint patternOrigin_;

    // Waits until the desktop's screenshot tool shows the pattern all over its rectangle.
    bool patternShown()
    {
        QDeadlineTimer deadline(ShotPatienceMs);
        while (!deadline.hasExpired()) {
            if (differingPixels(referenceShot().copy(patternRect_),
                                patternImage(patternRect_, patternOrigin_))
                == 0)
                return true;
            QTest::qWait(200);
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
        const bool sway = desktop() == QLatin1String("sway");
        if (!sway && shell != QLatin1String("xwayland"))
            QSKIP("only sway tells which protocol a window came by");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!userChoice.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), userChoice);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VISTRALL_EXE), {});
        QVERIFY(program.waitForStarted());
        // The compositor's view of the main window: which protocol it came by. A first start
        // on a loaded machine can take long.
        QString seen;
        QDeadlineTimer deadline(ShotPatienceMs);
        while (seen.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(100);
            if (!sway) {
                // Elsewhere: the main window among Xwayland's windows.
                // xdotool reads the title as it is stored: xwininfo shows none in the C
                // locale, which cannot hold the title's middle dot.
                if (!run("xdotool", {"search", "--name", "^Vistrall - "}).trimmed().isEmpty())
                    seen = QStringLiteral("xwayland");
                continue;
            }
            std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
                if (node.value("name").toString().startsWith(QStringLiteral("Vistrall - ")))
                    seen = node.value("shell").toString();
                for (const char* key : {"nodes", "floating_nodes"})
                    for (const QJsonValue& child : node.value(key).toArray())
                        walk(child.toObject());
            };
            walk(QJsonDocument::fromJson(run("swaymsg", {"-t", "get_tree"})).object());
        }
        const bool ended = program.state() == QProcess::NotRunning;
        program.kill();
        program.waitForFinished();
        if (seen != shell)
            qWarning("the program %s; it said: %s", ended ? "had ended" : "still ran",
                     program.readAll().constData());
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
        // A screenshot of the user's own, from before.
        QDir().mkpath(QDir::homePath() + QStringLiteral("/Pictures"));
        const QString own = QDir::homePath() + QStringLiteral("/Pictures/Screenshot.png");
        QImage(8, 8, QImage::Format_RGB32).save(own);
        QFile(own).setFileTime(QDateTime::currentDateTime().addDays(-1),
                               QFileDevice::FileModificationTime);
        const QStringList picturesBefore = picturesLeft();
        std::unique_ptr<PatternWindow> x11Pattern;
        std::unique_ptr<WaylandPatternWindow> waylandPattern;
        if (waylandNative) {
            waylandPattern = std::make_unique<WaylandPatternWindow>(output);
            QVERIFY(waylandPattern->ready());
            patternOrigin_ = {};
            patternRect_ = QRect(QPoint(), output);
        } else {
            x11Pattern = std::make_unique<PatternWindow>(0, 0, output.width(), output.height());
            QVERIFY(x11Pattern->ready());
            patternOrigin_ = x11Pattern->origin();
            patternRect_ = QRect(patternOrigin_, output) & QRect(QPoint(), output);
        }
        QVERIFY2(patternShown(), "the pattern window on the screen");

        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        // The program places its window again once the manager announces its frame.
        QVERIFY(waitFramed(&form));

        // See-through: the desktop shows the pattern inside the interior, where the program
        // says the interior is (so the desktop has drawn the window where it now stands).
        QRect interior;
        QVERIFY(waitUntil(
            [&] {
                interior = form.captureRect();
                return differingPixels(referenceShot().copy(interior),
                                       patternImage(interior, patternOrigin_))
                    == 0
                    && form.captureRect() == interior;
            },
            QStringLiteral("the pattern under the interior"), ShotPatienceMs));
        QVERIFY(interior.width() > 100 && interior.height() > 50);
        QVERIFY(patternRect_.contains(interior));
        // ... and the viewfinder around it.
        const QRect frame = form.frameGeometry();
        QVERIFY(differingPixels(referenceShot().copy(frame), patternImage(frame, patternOrigin_))
                > 0);

        // Framed copy: exactly what the desktop's tool shows under the interior.
        form.MenuCopiarALaCarpetaClick();
        QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), interior.size());
        QCOMPARE(differingPixels(pasted, referenceShot().copy(interior)), 0);
        QCOMPARE(differingPixels(pasted, patternImage(interior, patternOrigin_)), 0);

        // Whole screen: the output without the viewfinder, which comes back.
        form.MenuCopiarTotaLaPantallaClick();
        form.MenuCopiarALaCarpetaClick();
        form.MenuCopiarTotaLaPantallaClick();
        QVERIFY(form.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), output);
        QCOMPARE(
            differingPixels(pasted.copy(patternRect_), patternImage(patternRect_, patternOrigin_)),
            0);
        // Compared with the tool over the pattern (a panel's clock may turn meanwhile), outside
        // wherever the viewfinder is now and its shadow (KWin's reaches 68 px below the frame).
        const QRect back = form.frameGeometry().adjusted(-128, -128, 128, 128);
        QImage shot = referenceShot();
        for (QImage* image : {&shot, &pasted}) {
            QPainter painter(image);
            painter.fillRect(back, Qt::black);
        }
        QCOMPARE(differingPixels(pasted.copy(patternRect_), shot.copy(patternRect_)), 0);
        FormPrincipal = nullptr;

        // The pictures the portal wrote for the copies are gone; nothing else was touched.
        QCOMPARE(picturesLeft(), picturesBefore);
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

    // GNOME keeps the user's Deny in its permission store and then fails every request at once.
    // The failure says so and where to turn; the stored answer is left as the user chose it.
    void storedRefusalNamed()
    {
        if (desktop() != QLatin1String("gnome"))
            QSKIP("GNOME's permission store");
        auto store = [](const QString& answer) {
            QDBusMessage set = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                QStringLiteral("SetPermission"));
            set << QStringLiteral("screenshot") << true << QStringLiteral("screenshot") << QString()
                << QStringList{answer};
            return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
        };
        auto stored = [] {
            return run(
                QStringLiteral("gdbus"),
                {"call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore",
                 "--object-path", "/org/freedesktop/impl/portal/PermissionStore", "--method",
                 "org.freedesktop.impl.portal.PermissionStore.Lookup", "screenshot", "screenshot"});
        };
        QVERIFY(store(QStringLiteral("no")));
        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString failure = failureOf([&] { form.MenuCopiarALaCarpetaClick(); });
        const bool storedNo = stored().contains("'': ['no']");
        QVERIFY(store(QStringLiteral("yes")));
        FormPrincipal = nullptr;
        QVERIFY2(failure.startsWith(
                     QStringLiteral("The desktop does not allow applications to take screenshots")),
                 qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("permission store")));
        QVERIFY(failure.contains(QStringLiteral("Troubleshooting")));
        QVERIFY(storedNo);
    }

    // An output scale of 2 (tools/waysession --scale 2): the portal's picture has twice the
    // X screen's pixels; the copy still has the interior's size and shows what lies under it.
    void copyAtOutputScale()
    {
        const QSize output = qApp->primaryScreen()->size();
        if (referenceShot().size() == output)
            QSKIP("needs a scaled output (tools/waysession --scale 2)");
        PatternWindow pattern(0, 0, output.width(), output.height());
        QVERIFY(pattern.ready());
        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(waitFramed(&form));
        const QRect interior = form.captureRect();
        // The pattern is on the screen once a corner away from the viewfinder shows it.
        const QRect corner(0, 0, 64, 32);
        QVERIFY(waitUntil(
            [&] {
                return differingPixels(platform::captureRect(corner), patternImage(corner)) == 0;
            },
            QStringLiteral("the pattern in the corner"), ShotPatienceMs));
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
