#include "platform/portal/Piece.h"

#include <QTest>

// A Wayland desktop gives the pixels of a capture where it lies on the desktop, at its outputs'
// scale; the capture has the asked size, with the piece in its place and white off the desktop.
class PastePieceTest : public QObject {
    Q_OBJECT

private slots:
    void piecePlaced_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("scale"); // of the piece the desktop gives
        QTest::newRow("inside") << QRect(10, 20, 30, 40) << 1;
        QTest::newRow("off the top-left") << QRect(-7, -5, 30, 20) << 1;
        QTest::newRow("off the bottom-right") << QRect(90, 70, 30, 20) << 1;
        QTest::newRow("at scale 2") << QRect(-7, 70, 30, 20) << 2;
        QTest::newRow("wholly off") << QRect(120, 0, 10, 10) << 1;
    }
    void piecePlaced()
    {
        QFETCH(QRect, rect);
        QFETCH(int, scale);
        const QRect visible = rect & QRect(0, 0, 100, 80);
        // A piece of one colour, so that scaling it gives that colour exactly.
        QImage piece;
        if (!visible.isEmpty()) {
            piece = QImage(visible.size() * scale, QImage::Format_RGB32);
            piece.fill(qRgb(10, 120, 230));
        }
        const QImage result = platform::pasteOnWhite(rect, visible, piece, QImage::Format_RGB32);
        QCOMPARE(result.size(), rect.size());
        QCOMPARE(result.format(), QImage::Format_RGB32);
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x) {
                const bool on = visible.contains(rect.topLeft() + QPoint(x, y));
                QCOMPARE(QColor(result.pixel(x, y)), on ? QColor(10, 120, 230) : QColor(Qt::white));
            }
    }
};

QTEST_APPLESS_MAIN(PastePieceTest)
#include "tst_pastepiece.moc"
