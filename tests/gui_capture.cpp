// The copy command on a real X server: what another program pastes afterwards is exactly the
// screen under the interior (or the whole screen), whatever the window's place, size or scale.
#include "capture/UniVistrall.h"
#include "platform/Clipboard.h"
#include "platform/Failure.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QWindow>
#include <QtTest>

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
            const QRect now = form->RectangleDeCaptura();
            if (now == QRect(x, y, w, h))
                return;
            form->resize(form->width() + qRound((w - now.width()) / ratio),
                         form->height() + qRound((h - now.height()) / ratio));
            form->move(form->pos() + QPoint(qRound((x - now.x()) / ratio),
                                            qRound((y - now.y()) / ratio)));
            QTest::qWait(300);
        }
    }

    QImage expectedUnder(const QRect& r)
    {
        QImage expected(r.size(), QImage::Format_RGB32);
        const QPoint o = pattern->origin();
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                expected.setPixel(x, y, patternPixel(r.x() + x - o.x(), r.y() + y - o.y()));
        return expected;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(showOverPattern(pattern, form, {4000, 4000}));
        // Run again with Xft.dpi 192: the interface is scaled and every size doubles.
        if (run("xrdb", {"-query"}).contains("Xft.dpi:\t192"))
            QCOMPARE(form->windowHandle()->devicePixelRatio(), 2.0);
    }

    void framedCopy()
    {
        const qreal ratio = form->windowHandle()->devicePixelRatio();
        placeInterior(137, 93, 2 * 117 + 1, 2 * 43 + 1);
        const QRect r = form->RectangleDeCaptura();
        // In device pixels: the interior drawn by the toolkit is ratio times its layout size.
        QCOMPARE(r.size(), QSize(qRound(form->centralWidget()->width() * ratio) - qRound(6 * ratio),
                                 // the rim is on three sides: the hole starts right below the menu bar
                                 qRound(form->centralWidget()->height() * ratio) - qRound(3 * ratio)));
        form->MenuCopiarALaCarpeta->trigger();
        const QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), r.size());
        QCOMPARE(differingPixels(pasted, expectedUnder(r)), 0);
        QCOMPARE(differingPixels(pasted, rootScreenshot().copy(r)), 0);
        QCOMPARE(differingPixels(clipboardFromOtherProgram("image/bmp"), pasted), 0);
    }

    void twoCopiesInARow()
    {
        placeInterior(301, 211, 160, 70);
        form->MenuCopiarALaCarpetaClick();
        const QRect first = form->RectangleDeCaptura();
        placeInterior(402, 333, 90, 40);
        form->MenuCopiarALaCarpetaClick();
        const QRect second = form->RectangleDeCaptura();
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
        const qreal ratio = form->windowHandle()->devicePixelRatio();
        const QSize screen = qApp->primaryScreen()->size() * ratio;
        QCOMPARE(pasted.size(), screen);
        // No viewfinder in it: below the title bars the screen is the pattern everywhere.
        const QPoint o = pattern->origin();
        const QRect below(o.x(), o.y(), screen.width() - o.x(), screen.height() - o.y());
        QCOMPARE(differingPixels(pasted.copy(below), expectedUnder(below)), 0);
    }

    void partlyOffScreen()
    {
        const qreal ratio = form->windowHandle()->devicePixelRatio();
        const QSize screen = qApp->primaryScreen()->size() * ratio;
        placeInterior(screen.width() - 60, screen.height() - 25, 100, 50);
        const QRect r = form->RectangleDeCaptura();
        QVERIFY(r.right() >= screen.width() && r.bottom() >= screen.height());
        form->MenuCopiarALaCarpetaClick();
        const QImage pasted = clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.size(), r.size());
        const QImage expected = expectedUnder(r);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                const bool on = QRect(QPoint(), screen).contains(r.topLeft() + QPoint(x, y));
                QCOMPARE(pasted.pixel(x, y), on ? expected.pixel(x, y) : qRgb(255, 255, 255));
            }
        form->move(100, 100);
        QTest::qWait(300);
    }

    void zeroSizeInterior()
    {
        form->resize(form->width(), form->menuWidget()->height());
        QTest::qWait(300);
        QCOMPARE(form->RectangleDeCaptura().height(), 0);
        form->MenuCopiarALaCarpetaClick(); // no error
        QVERIFY(platform::clipboardOffersImage());
        QVERIFY_THROWS_EXCEPTION(platform::Failure, platform::clipboardImage());
        QVERIFY(clipboardFromOtherProgram().isNull());
        form->resize(form->width(), form->menuWidget()->height() + 50);
        QTest::qWait(300);
    }
};

QTEST_MAIN(GuiCapture)
#include "gui_capture.moc"
