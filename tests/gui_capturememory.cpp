// The memory captures are grabbed into: reused between copies, never under an image that is
// still held, at most one spare beside the clipboard's image, none once the spare's lifetime is
// over, made ready ahead of the first copy, and detached from the X server when the program ends
// while images that outlive it keep their pixels.
#include "capture/UniVistrall.h"
#include "platform/x11/CaptureMemory.h"
#include "platform/x11/Clipboard.h"
#include "platform/x11/WindowSystem.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <unistd.h>

using namespace testsupport;

namespace {

// Shared-memory segments this process made, and how many processes have each attached
// (the kernel's own count: 2 while the X server holds one too).
QList<int> attachCountsOfOurSegments()
{
    QFile f(QStringLiteral("/proc/sysvipc/shm"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    QList<int> counts;
    // Columns: key shmid perms size cpid lpid nattch ...
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() > 6 && cols[4].toLongLong() == getpid())
            counts.append(cols[6].toInt());
    }
    return counts;
}

QString describe(const platform::CaptureMemoryUse& use)
{
    return QStringLiteral("spare %1, in use %2, attached %3")
        .arg(use.spare)
        .arg(use.inUse)
        .arg(use.attached);
}

} // namespace

class GuiCaptureMemory : public QObject {
    Q_OBJECT

    std::unique_ptr<PatternWindow> pattern;
    std::unique_ptr<TFormPrincipal> form;

    void moveInterior(const QPoint& to)
    {
        const qreal ratio = form->windowHandle()->devicePixelRatio();
        for (int attempt = 0; attempt < 5 && form->captureRect().topLeft() != to; ++attempt) {
            const QPoint now = form->captureRect().topLeft();
            form->move(
                form->pos()
                + QPoint(qRound((to.x() - now.x()) / ratio), qRound((to.y() - now.y()) / ratio)));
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
        return shownOnScreen(expected);
    }

    static QImage asShown(const QImage& image)
    {
        return shownOnScreen(image.convertToFormat(QImage::Format_RGB32));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(showOverPattern(pattern, form, {4000, 4000}));
        if (platform::screenImageFormat() == QImage::Format_Indexed8)
            QSKIP("compares against the pattern's true colours");
    }

    // Copies in both modes, one after another: each leaves the clipboard's image and at most one
    // spare, and an image a copy made keeps its pixels while later copies run.
    void copiesReuseNoHeldMemory()
    {
        const QRect first = form->captureRect();
        form->MenuCopiarALaCarpetaClick();
        const QImage held = platform::clipboardImage(); // shares the clipboard's pixels
        QCOMPARE(differingPixels(asShown(held), expectedUnder(first)), 0);

        QRect last = first;
        for (int i = 0; i < 6; ++i) {
            const bool whole = i % 3 == 2;
            if (whole != form->MenuCopiarTotaLaPantalla->isChecked())
                form->MenuCopiarTotaLaPantallaClick();
            if (!whole)
                moveInterior(first.topLeft() + QPoint(37 * (i + 1), 23 * (i + 1)));
            form->MenuCopiarALaCarpetaClick();
            if (!whole)
                last = form->captureRect();
            const platform::CaptureMemoryUse use = platform::captureMemoryUse();
            // `held` and the clipboard's image hold one block each.
            QVERIFY2(use.spare <= 1 && use.inUse == 2, qPrintable(describe(use)));
        }
        if (form->MenuCopiarTotaLaPantalla->isChecked())
            form->MenuCopiarTotaLaPantallaClick();
        QVERIFY(waitFramed(form.get()));
        moveInterior(last.topLeft());
        form->MenuCopiarALaCarpetaClick();
        QCOMPARE(differingPixels(asShown(held), expectedUnder(first)), 0);
        QCOMPARE(differingPixels(asShown(clipboardFromOtherProgram()),
                                 expectedUnder(form->captureRect())),
                 0);
    }

    // Between copies nothing but the clipboard's image and one spare; the spare goes once its
    // lifetime after the last capture is over.
    void spareExpires()
    {
        for (int i = 0; i < 4; ++i)
            form->MenuCopiarALaCarpetaClick();
        platform::CaptureMemoryUse use = platform::captureMemoryUse();
        QVERIFY2(use.spare == 1 && use.inUse == 1, qPrintable(describe(use)));
        platform::setSpareCaptureLifetime(100);
        QTRY_VERIFY2_WITH_TIMEOUT(platform::captureMemoryUse().spare == 0,
                                  "waiting for the spare to expire", 10000);
        use = platform::captureMemoryUse();
        QVERIFY2(use.inUse == 1 && use.attached == 1, qPrintable(describe(use)));
        // Here and in the server; a dropped segment leaves the list once the server has let go.
        QTRY_COMPARE_WITH_TIMEOUT(attachCountsOfOurSegments(), QList<int>{2}, 10000);
        platform::setSpareCaptureLifetime(60 * 1000);
    }

    // Once the window is on the screen and the program idle, the memory of a whole-screen copy
    // is made ahead; the first copy then uses it.
    void preparedAhead()
    {
        // The clipboard lets go of its image after the spare's lifetime is over: its memory
        // goes too rather than become a spare.
        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY2_WITH_TIMEOUT(platform::captureMemoryUse().inUse == 0,
                                  "waiting for the clipboard to drop its image", 10000);
        QCOMPARE(platform::captureMemoryUse().spare, 0);
        platform::prepareCaptureMemoryWhenShown(form->windowHandle());
        QTRY_VERIFY2_WITH_TIMEOUT(platform::captureMemoryUse().spare == 1,
                                  "waiting for the memory to be prepared", 10000);
        form->MenuCopiarTotaLaPantallaClick();
        form->MenuCopiarALaCarpetaClick();
        form->MenuCopiarTotaLaPantallaClick();
        const platform::CaptureMemoryUse use = platform::captureMemoryUse();
        QVERIFY2(use.spare == 0 && use.inUse == 1, qPrintable(describe(use)));
        QCOMPARE(clipboardFromOtherProgram().size(), platform::primaryScreenRect().size());
    }

    // When the program ends, the server lets go of every segment while the connection is open;
    // an image that outlives that keeps its pixels.
    void detachedAtQuit()
    {
        const QRect r = form->captureRect();
        form->MenuCopiarALaCarpetaClick();
        form->MenuCopiarALaCarpetaClick();
        const QImage held = platform::clipboardImage();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec(); // ends with aboutToQuit, as the program does
        const platform::CaptureMemoryUse use = platform::captureMemoryUse();
        QVERIFY2(use.attached == 0 && use.spare == 0, qPrintable(describe(use)));
        // Ours alone: the server has let go of all of them.
        QTRY_VERIFY_WITH_TIMEOUT(!attachCountsOfOurSegments().contains(2), 10000);
        QVERIFY(attachCountsOfOurSegments().contains(1));
        QCOMPARE(differingPixels(asShown(held), expectedUnder(r)), 0);
    }
};

QTEST_MAIN(GuiCaptureMemory)
#include "gui_capturememory.moc"
