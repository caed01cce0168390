// Two monitors on one X screen, as `xrandr --setmonitor` (or a tiled panel) makes them: one CRTC,
// two RandR monitors. The primary one, on either side, is the program's screen: the viewfinder's
// first place, the dialogs' places and the whole-screen copy are all on it, and the copy is
// exactly that monitor.
#include "about/Unitabout.h"
#include "capture/UniVistrall.h"
#include "platform/ui/SaveDialog.h"
#include "platform/x11/WindowSystem.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace testsupport;

namespace {

// The monitors as xrandr lists them: name and rectangle, the primary one first.
struct Monitor {
    QString name;
    QRect rect;
    bool primary = false;
};

QList<Monitor> listMonitors()
{
    // " 0: *R 1024/270x768/200+1024+0  screen"
    static const QRegularExpression line(
        QStringLiteral(R"(^\s*\d+:\s+([*+]*)(\S+)\s+(\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+))"));
    QList<Monitor> found;
    for (const QByteArray& l : run(QStringLiteral("xrandr"), {"--listmonitors"}).split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(l));
        if (!m.hasMatch())
            continue;
        const Monitor mon{m.captured(2),
                          QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(),
                                m.captured(4).toInt()),
                          m.captured(1).contains('*')};
        if (mon.primary)
            found.prepend(mon);
        else
            found.append(mon);
    }
    return found;
}

// The frame of the modal window that open() shows, once the window manager has framed it and it
// has stayed in place for longer than the program follows it (a second); then it is closed.
QRect modalFrame(const std::function<void()>& open)
{
    QRect seen, last;
    int steady = 0, ticks = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        const QRect frame = modal->frameGeometry();
        steady = frame != modal->geometry() && frame == last ? steady + 1 : 0;
        last = frame;
        if (steady < 30 && ++ticks < 400)
            return;
        seen = frame;
        modal->reject();
    });
    watcher.start(50);
    open();
    return seen;
}

// Where a frame of size goes on screen: centred across, 1/aboveShare of the free height above.
QPoint placed(const QRect& screen, const QSize& size, int aboveShare)
{
    return screen.topLeft()
        + QPoint(std::max(0, (screen.width() - size.width()) / 2),
                 std::max(0, (screen.height() - size.height()) / aboveShare));
}

} // namespace

class GuiMonitors : public QObject {
    Q_OBJECT

    std::unique_ptr<PatternWindow> pattern;
    QRect screen; // the whole X screen

private slots:
    void initTestCase()
    {
        const QList<Monitor> before = listMonitors();
        QCOMPARE(before.size(), 1);
        screen = before.first().rect;
        QVERIFY(screen.width() >= 1024);
        // The pattern over the whole X screen, across both monitors.
        pattern = std::make_unique<PatternWindow>(0, 0, screen.width(), screen.height());
        QVERIFY(pattern->ready());
    }

    void primaryMonitorIsTheScreen_data()
    {
        QTest::addColumn<bool>("primaryRight");
        QTest::newRow("primary on the right") << true;
        QTest::newRow("primary on the left") << false;
    }

    void primaryMonitorIsTheScreen()
    {
        QFETCH(bool, primaryRight);
        // Both halves of the one output, made afresh; the primary named with a star.
        run("xrandr", {"--delmonitor", "Left"});
        run("xrandr", {"--delmonitor", "Right"});
        const int half = screen.width() / 2;
        const QString size = QStringLiteral("%1/270x%2/200").arg(half).arg(screen.height());
        run("xrandr", {"--setmonitor", primaryRight ? "Left" : "*Left", size + "+0+0", "screen"});
        run("xrandr",
            {"--setmonitor", primaryRight ? "*Right" : "Right",
             size + QStringLiteral("+%1+0").arg(half), "none"});
        const QList<Monitor> monitors = listMonitors();
        QCOMPARE(monitors.size(), 2);
        QVERIFY(monitors.first().primary);
        const QRect primary = monitors.first().rect;
        QCOMPARE(primary.x(), primaryRight ? half : 0);
        // Qt hears of the change from the server in its own time.
        QVERIFY(waitUntil([&] { return QGuiApplication::primaryScreen()->geometry() == primary; },
                          "Qt's primary screen to become the primary monitor"));
        QCOMPARE(platform::primaryScreenRect(), primary);

        // The first showing centres the viewfinder's frame on the primary monitor.
        TFormPrincipal form;
        FormPrincipal = &form;
        auto* about = new TAboutBox(&form);
        about->setObjectName(QStringLiteral("AboutBox"));
        form.show();
        QVERIFY(waitFramed(&form));
        const QRect frame = form.frameGeometry();
        QCOMPARE(frame.topLeft(), placed(primary, frame.size(), 2));

        // The credits box, centred; the save dialog, with a third of the free height above it.
        const QRect aboutFrame = modalFrame([&] { form.MenuAboutClick(); });
        QCOMPARE(aboutFrame.topLeft(), placed(primary, aboutFrame.size(), 2));
        platform::SaveDialog dialog;
        dialog.FileName = QStringLiteral("x");
        const QRect saveFrame = modalFrame([&] { dialog.Execute(&form); });
        QCOMPARE(saveFrame.topLeft(), placed(primary, saveFrame.size(), 3));

        // The whole-screen copy is the primary monitor, pixel for pixel, without the viewfinder.
        form.MenuCopiarTotaLaPantallaClick();
        form.MenuCopiarALaCarpeta->trigger();
        QTRY_VERIFY(form.isVisible());
        const QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), primary.size());
        QImage expected(primary.size(), QImage::Format_RGB32);
        const QPoint o = pattern->origin();
        for (int y = 0; y < primary.height(); ++y)
            for (int x = 0; x < primary.width(); ++x)
                expected.setPixel(x, y,
                                  patternPixel(primary.x() + x - o.x(), primary.y() + y - o.y()));
        // Inside the pattern's frame the screen is the pattern everywhere.
        const QRect below
            = (QRect(o, screen.bottomRight()) & primary).translated(-primary.topLeft());
        QCOMPARE(differingPixels(pasted.copy(below), shownOnScreen(expected).copy(below)), 0);
        FormPrincipal = nullptr;
    }

    void cleanupTestCase()
    {
        run("xrandr", {"--delmonitor", "Left"});
        run("xrandr", {"--delmonitor", "Right"});
    }
};

QTEST_MAIN(GuiMonitors)
#include "gui_monitors.moc"
