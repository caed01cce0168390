// The copy command on a real X server: what another program pastes afterwards is exactly the
// screen under the interior (or the whole screen), whatever the window's place, size or scale.
#include "capture/UniVistrall.h"
#include "platform/system/Failure.h"
#include "platform/x11/Clipboard.h"
#include "platform/x11/WindowPlacement.h"
#include "platform/x11/WindowSystem.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

#include <signal.h>

using namespace testsupport;

class GuiCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<PatternWindow> pattern;
    std::unique_ptr<TFormPrincipal> form;

    // Moves and sizes the window so that its interior is w x h device pixels at (x, y).
    void placeInterior(int x, int y, int w, int h)
    {
        const qreal ratio = form->windowHandle()->devicePixelRatio();
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QRect now = form->captureRect();
            if (now == QRect(x, y, w, h))
                return;
            form->resize(form->width() + qRound((w - now.width()) / ratio),
                         form->height() + qRound((h - now.height()) / ratio));
            form->move(form->pos()
                       + QPoint(qRound((x - now.x()) / ratio), qRound((y - now.y()) / ratio)));
            QVERIFY(waitApplied(form.get()));
        }
    }

    // Moves the window by its title bar, as a user does, by about `by` device pixels. KWin and
    // mutter keep a window that moves itself inside the screen, not one the user drags.
    void dragTitleBar(QPoint by)
    {
        // Where the server has the window: a manager that refused a move may not have told
        // the toolkit so.
        const QPoint client = platform::windowOrigin(form->windowHandle());
        const int title = platform::frameExtents(form->windowHandle()).value_or(QMargins()).top();
        QVERIFY2(title >= 10, "no title bar");
        const QPoint grip = client + QPoint(form->captureRect().width() / 3, -title / 2);
        auto at = [](QPoint p) {
            run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
        };
        at(grip);
        run("xdotool", {"mousedown", "1"});
        at(grip + QPoint(1, 0)); // some start the move with the first motion
        for (int step = 1; step <= 5; ++step)
            at(grip + by * step / 5);
        // mutter holds a window at the screen's edge until the pointer has gone 32 px past it,
        // as a user pushing a window off the screen does: past the end and back.
        const auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
        at(grip + by + QPoint(sign(by.x()), sign(by.y())) * 40);
        at(grip + by);
        run("xdotool", {"mouseup", "1"});
        QVERIFY(waitSteady([&] { return QVariant(form->captureRect()); }, 300,
                           "the dragged window to stay in place"));
    }

    static bool paletteDisplay()
    {
        return platform::screenImageFormat() == QImage::Format_Indexed8;
    }

    // The pattern of `under` (the big one by default) as the screen shows it in r. On a palette
    // display the colours are the colour map's: there the screen as another client reads it.
    QImage expectedUnder(const QRect& r, PatternWindow* under = nullptr)
    {
        if (paletteDisplay())
            return rootScreenshot().copy(r);
        QImage expected(r.size(), QImage::Format_RGB32);
        const QPoint o = (under ? under : pattern.get())->origin();
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                expected.setPixel(x, y, patternPixel(r.x() + x - o.x(), r.y() + y - o.y()));
        return shownOnScreen(expected);
    }

    // The screen shows the pattern in r and the viewfinder's rim on every side of it: the hole,
    // as the server shapes it, is exactly r.
    void holeIsExactly(const QRect& r)
    {
        if (paletteDisplay())
            return;
        const QRect ring = r.adjusted(-1, -1, 1, 1);
        const QImage expected = expectedUnder(ring);
        // A compositor shows the hole with a later frame, after the animation of the window's
        // showing where there is one (mutter's).
        QImage shot;
        int wrong = -1;
        waitUntil(
            [&] {
                shot = shownOnScreen(rootScreenshot());
                wrong = differingPixels(shot.copy(r), expected.copy(r.translated(-ring.topLeft())));
                return wrong == 0;
            },
            QStringLiteral("the hole on the screen"), 20000);
        QCOMPARE(wrong, 0);
        const QList<QPair<QPoint, QPoint>> sides{{{0, 0}, {1, 0}},
                                                 {{0, ring.height() - 1}, {1, 0}},
                                                 {{0, 0}, {0, 1}},
                                                 {{ring.width() - 1, 0}, {0, 1}}};
        for (const auto& [start, step] : sides) {
            const int length = step.x() ? ring.width() : ring.height();
            int asPattern = 0;
            for (int i = 0; i < length; ++i) {
                const QPoint p = start + step * i;
                asPattern += (shot.pixel(ring.topLeft() + p) & 0xFFFFFF)
                    == (expected.pixel(p) & 0xFFFFFF);
            }
            // A flat rim matches a pixel of the pattern now and then, never a whole side.
            QVERIFY2(asPattern * 10 < length,
                     qPrintable(QStringLiteral("the hole reaches beyond %1,%2 %3x%4")
                                    .arg(r.x())
                                    .arg(r.y())
                                    .arg(r.width())
                                    .arg(r.height())));
        }
    }

    // Pixels of a 32-bit copy whose fourth byte is not opaque. The screen leaves anything there,
    // and a painter given the copy would take it for alpha.
    static int notOpaque(const QImage& image)
    {
        if (image.format() != QImage::Format_RGB32)
            return 0;
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(row[x]) != 0xFF;
        }
        return n;
    }

    // The primary screen in device pixels, as another client reads the root window.
    static QSize rootSize() { return rootScreenshot().size(); }

    // The screen less the panels the window manager keeps above every window (fluxbox's
    // toolbar): there the screen, and so the copy, shows the panel rather than the pattern.
    static QRect workArea()
    {
        const QByteArray prop = run(QStringLiteral("xprop"), {"-root", "_NET_WORKAREA"});
        const QList<QByteArray> v = prop.mid(prop.indexOf('=') + 1).split(',');
        const QRect screen(QPoint(), rootSize());
        if (!prop.contains('=') || v.size() < 4)
            return screen;
        return QRect(v[0].trimmed().toInt(), v[1].trimmed().toInt(), v[2].trimmed().toInt(),
                     v[3].trimmed().toInt())
            & screen;
    }

    // True while the viewfinder (and its frame) is on the screen, as the server sees it.
    bool viewable()
    {
        return run("xwininfo", {"-id", QString::number(form->windowHandle()->winId())})
            .contains("IsViewable");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(showOverPattern(pattern, form, {4000, 4000}));
        // Run again with Xft.dpi 192: the interface is scaled and every size doubles.
        if (run("xrdb", {"-query"}).contains("Xft.dpi:\t192"))
            QCOMPARE(form->windowHandle()->devicePixelRatio(), 2.0);
    }

    // Each test starts in framed mode, also after one that failed half-way.
    void init()
    {
        if (form && form->MenuCopiarTotaLaPantalla->isChecked())
            form->MenuCopiarTotaLaPantallaClick();
    }

    void framedCopy()
    {
        placeInterior(137, 93, 2 * 117 + 1, 2 * 43 + 1);
        const QRect r = form->captureRect();
        // Exactly the hole as the server shapes it, at any scale (edges rounded one by one).
        holeIsExactly(r);
        form->MenuCopiarALaCarpeta->trigger();
        const QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), r.size());
        QCOMPARE(differingPixels(pasted, expectedUnder(r)), 0);
        QCOMPARE(differingPixels(pasted, shownOnScreen(rootScreenshot().copy(r))), 0);
        QCOMPARE(differingPixels(clipboardFromOtherProgram("image/bmp"), pasted), 0);
        QCOMPARE(notOpaque(QGuiApplication::clipboard()->image()), 0);
    }

    void twoCopiesInARow()
    {
        placeInterior(301, 211, 160, 70);
        holeIsExactly(form->captureRect());
        form->MenuCopiarALaCarpetaClick();
        const QRect first = form->captureRect();
        placeInterior(402, 333, 300, 60);
        holeIsExactly(form->captureRect());
        form->MenuCopiarALaCarpetaClick();
        const QRect second = form->captureRect();
        QVERIFY(first.size() != second.size());
        QCOMPARE(differingPixels(clipboardFromOtherProgram(), expectedUnder(second)), 0);
    }

    void wholeScreen()
    {
        placeInterior(250, 180, 150, 90);
        const QRect frame = form->frameGeometry();
        form->MenuCopiarTotaLaPantallaClick();
        form->MenuCopiarALaCarpeta->trigger();
        form->MenuCopiarTotaLaPantallaClick();
        QVERIFY(form->isVisible());
        QTRY_COMPARE(form->frameGeometry(), frame);
        const QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        const QSize screen = rootSize();
        QCOMPARE(platform::primaryScreenRect(), QRect(QPoint(), screen));
        QCOMPARE(pasted.size(), screen);
        // No viewfinder in it: wherever the pattern shows (inside its frame) the copy is the
        // pattern.
        const QRect shown = pattern->rect() & workArea();
        QCOMPARE(differingPixels(pasted.copy(shown), expectedUnder(shown)), 0);
        QCOMPARE(notOpaque(QGuiApplication::clipboard()->image()), 0);
    }

    // Over a window that paints only some time after it is exposed, as busy applications do, the
    // copy waits for it, three times in a row. Where the server first clears the window to its
    // background the screen looks drawn again at once: the copy must still hold the window's
    // own pixels, or be refused. A painter that never comes (a stopped program) gets a refusal.
    void wholeScreenOverLateRepaint_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<bool>("whiteFirst");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("25 ms, over what was there") << 25 << false << false;
        QTest::newRow("150 ms, over the server's white") << 150 << true << false;
        QTest::newRow("stopped, over the server's white") << 150 << true << true;
    }

    void wholeScreenOverLateRepaint()
    {
        QFETCH(int, lateMs);
        QFETCH(bool, whiteFirst);
        QFETCH(bool, stopped);
        const QRect lateRect(60, 80, 560, 420);
        PatternWindow late(lateRect.x(), lateRect.y(), lateRect.width(), lateRect.height(), lateMs,
                           whiteFirst);
        QVERIFY(late.ready());
        // The viewfinder, kept on top (raised where no window manager keeps it so), stands well
        // inside the late window (which a tiling manager puts beside the big one).
        if (!form->MenuSempreVisible->isChecked())
            form->MenuSempreVisibleClick();
        const QRect inside = late.rect() & QRect(QPoint(), rootSize());
        const QPoint o = inside.topLeft();
        placeInterior(o.x() + 120, o.y() + 200, 150, 90);
        form->raise();
        const QRect frame = form->frameGeometry();
        const qreal ratio = form->windowHandle()->devicePixelRatio();
        const QRect frameDevice(qFloor(frame.x() * ratio), qFloor(frame.y() * ratio),
                                qCeil(frame.width() * ratio), qCeil(frame.height() * ratio));
        QVERIFY2(inside.contains(frameDevice), "the viewfinder is not over the late window");
        // Painted once it is framed: the pattern is all over it above the viewfinder, clear of
        // the shadow that KWin and mutter draw round a frame (up to 40 px out).
        const int shadow = 48;
        const QRect above(inside.topLeft(), QPoint(inside.right(), frameDevice.top() - shadow - 1));
        QVERIFY(!above.isEmpty());
        const auto painted = [&] {
            return differingPixels(shownOnScreen(rootScreenshot()).copy(above),
                                   expectedUnder(above, &late))
                == 0;
        };
        // It paints once after its first exposure. Once, under picom on a loaded machine, that
        // paint never reached the screen: a second paint gives the compositor new damage.
        if (!waitUntil(painted, "the late window painted", 15000)) {
            late.paintNow();
            QVERIFY(waitUntil(painted, "the late window painted a second time"));
        }
        if (stopped)
            QVERIFY(::kill(pid_t(late.pid()), SIGSTOP) == 0);
        const QRect place = form->captureRect();
        if (!form->MenuCopiarTotaLaPantalla->isChecked())
            form->MenuCopiarTotaLaPantallaClick();
        int exact = 0;
        for (int round = 0; round < 3; ++round) {
            QTRY_VERIFY2(viewable(), "the viewfinder back on the screen");
            // Back where the user put it (mutter once put it a title bar higher each time).
            QTRY_COMPARE(form->captureRect(), place);
            platform::placeImageOnClipboard(QImage());
            const QString failure = failureOf([&] { form->MenuCopiarALaCarpetaClick(); });
            const QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
            if (!failure.isEmpty()) {
                // Refused: told so, and no image handed over.
                QCOMPARE(failure, QStringLiteral("Canvas does not allow drawing"));
                QVERIFY(pasted.isNull());
                continue;
            }
            QCOMPARE(pasted.size(), rootSize());
            QCOMPARE(differingPixels(pasted.copy(inside), expectedUnder(inside, &late)), 0);
            ++exact;
        }
        if (stopped)
            ::kill(pid_t(late.pid()), SIGCONT);
        form->MenuCopiarTotaLaPantallaClick();
        QTRY_VERIFY2(viewable(), "the viewfinder back on the screen");
        // A painter that comes in time is waited for. A stopped one leaves the server's white
        // on a plain screen (refused every time); under a compositor the screen keeps its
        // content, and a copy of it is right.
        if (!stopped)
            QVERIFY(exact > 0);
        if (lateMs < 100)
            QCOMPARE(exact, 3);
    }

    // A frozen window manager keeps the frame on the screen: no clean screen can be had, the
    // user is told so, and the window comes back once the manager runs again.
    void wholeScreenWithFrozenWindowManager()
    {
        const qint64 wm = windowManagerPid();
        if (!wm)
            QSKIP("no window manager on this display");
        QTRY_VERIFY2(viewable(), "the viewfinder on the screen");
        platform::placeImageOnClipboard(QImage());
        form->MenuCopiarTotaLaPantallaClick();
        QVERIFY(::kill(pid_t(wm), SIGSTOP) == 0);
        const QString failure = failureOf([&] { form->MenuCopiarALaCarpetaClick(); });
        ::kill(pid_t(wm), SIGCONT);
        form->MenuCopiarTotaLaPantallaClick();
        QCOMPARE(failure, QStringLiteral("Canvas does not allow drawing"));
        QVERIFY(form->isVisible());
        QTRY_VERIFY2(viewable(), "the viewfinder back on the screen after the manager woke");
        QVERIFY(clipboardFromOtherProgram().isNull()); // no wrong image handed over
    }

    void partlyOffScreen()
    {
        const QSize screen = rootSize();
        // Wide enough for a title bar with room to grip beside its buttons.
        placeInterior(screen.width() - 220, screen.height() - 25, 260, 50);
        if (form->captureRect().right() < screen.width()
            || form->captureRect().bottom() < screen.height())
            dragTitleBar(QPoint(screen.width() - 220, screen.height() - 25)
                         - form->captureRect().topLeft());
        const QRect r = form->captureRect();
        QVERIFY(r.right() >= screen.width() && r.bottom() >= screen.height());
        form->MenuCopiarALaCarpetaClick();
        const QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), r.size());
        const QImage expected = expectedUnder(r);
        // Under a panel, or the border a tiling manager draws round the pattern, the hole shows
        // that: the copy is the screen there.
        const QRect work = workArea() & pattern->rect();
        const QImage shot = shownOnScreen(rootScreenshot()).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                const QPoint p = r.topLeft() + QPoint(x, y);
                const bool on = QRect(QPoint(), screen).contains(p);
                QCOMPARE(pasted.pixel(x, y),
                         !on                    ? qRgb(255, 255, 255)
                             : work.contains(p) ? expected.pixel(x, y)
                                                : shot.pixel(p));
            }
        form->move(100, 100);
        QVERIFY(waitApplied(form.get()));
    }

    void zeroSizeInterior()
    {
        // KWin keeps a window at least as high as its title bar (41 px), more than the menu bar
        // at the usual width: at the least width the bar wraps onto enough rows.
        const int width = form->width();
        form->resize(form->minimumWidth(), form->height());
        QVERIFY(waitApplied(form.get()));
        form->resize(form->width(), form->menuWidget()->height());
        QVERIFY(waitApplied(form.get()));
        QCOMPARE(form->captureRect().height(), 0);
        form->MenuCopiarALaCarpetaClick(); // no error
        QVERIFY(platform::clipboardOffersImage());
        QVERIFY_THROWS_EXCEPTION(platform::Failure, platform::clipboardImage());
        QVERIFY(clipboardFromOtherProgram().isNull());
        form->resize(width, form->menuWidget()->height() + 50);
        QVERIFY(waitApplied(form.get()));
    }
};

QTEST_MAIN(GuiCapture)
#include "gui_capture.moc"
