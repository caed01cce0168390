// The wrapping menu bar's rows, from its items' sizes and its width: no window needed.
#include "capture/MenuRows.h"

#include <QtTest>

namespace {

// The margins of the style the program mostly meets: 2 pixels before each row (one of them
// the spacing), 1 after, 1 above and 2 below.
MenuBarMargins margins()
{
    MenuBarMargins m;
    m.left = 2;
    m.right = 1;
    m.top = 1;
    m.bottom = 2;
    m.spacing = 1;
    m.emptyRowHeight = 13;
    return m;
}

// The rows as item numbers, "01|2": items 0 and 1 on the first row, 2 on the second.
QString rowsOf(const MenuRows& rows)
{
    QString out;
    for (qsizetype i = 0; i < rows.items.size(); ++i) {
        if (i > 0)
            out += rows.items[i].top() == rows.items[i - 1].top() ? "" : "|";
        out += QString::number(i);
    }
    return out;
}

} // namespace

class TstMenuRows : public QObject {
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<QString>("rows");
        // clang-format off
        // Five items of 20 take 2 + 5 * 20 + 4 spacings + 1 = 107 pixels on one row.
        QTest::newRow("one row, room to spare") << QList<int>{20, 20, 20, 20, 20} << 300 << "01234";
        QTest::newRow("one row, exactly")       << QList<int>{20, 20, 20, 20, 20} << 107 << "01234";
        QTest::newRow("a pixel short")          << QList<int>{20, 20, 20, 20, 20} << 106 << "0123|4";
        QTest::newRow("two rows")               << QList<int>{20, 20, 20, 20, 20} << 60  << "01|23|4";
        QTest::newRow("one a row")              << QList<int>{20, 20, 20, 20, 20} << 30  << "0|1|2|3|4";
        // An item wider than the bar keeps a row of its own and pushes the next one down.
        QTest::newRow("too wide, first")        << QList<int>{90, 10, 10}         << 40  << "0|12";
        QTest::newRow("too wide, between")      << QList<int>{10, 90, 10}         << 40  << "0|1|2";
        QTest::newRow("narrower than anything") << QList<int>{10, 10}             << 1   << "0|1";
        // Rows fill from the left again: a short item after a long row starts a new one.
        QTest::newRow("default captions")       << QList<int>{30, 101, 95, 43, 68} << 195 << "01|23|4";
        QTest::newRow("short captions")         << QList<int>{15, 27, 27, 15, 15} << 195 << "01234";
        // clang-format on
    }

    void rows()
    {
        QFETCH(QList<int>, widths);
        QFETCH(int, barWidth);
        QFETCH(QString, rows);
        QList<QSize> sizes;
        for (int w : widths)
            sizes << QSize(w, 18);
        const MenuRows laid = layOutMenuRows(sizes, barWidth, margins());
        QCOMPARE(rowsOf(laid), rows);
        const int rowCount = int(rows.count('|')) + 1;
        QCOMPARE(laid.height, 1 + rowCount * 18 + 2);
        for (qsizetype i = 0; i < laid.items.size(); ++i) {
            const QRect r = laid.items[i];
            QCOMPARE(r.size(), sizes[i]);
            // Each row starts at the left margin; the next item one spacing further on.
            const bool rowStart = i == 0 || r.top() != laid.items[i - 1].top();
            QCOMPARE(r.left(), rowStart ? 2 : laid.items[i - 1].right() + 1 + 1);
            // Only an item alone on its row may cross the right margin.
            if (r.right() >= barWidth - 1) {
                const bool alone = rowStart
                    && (i + 1 == laid.items.size() || laid.items[i + 1].top() != r.top());
                QVERIFY2(alone, qPrintable(QStringLiteral("item %1 crosses the edge").arg(i)));
            }
        }
    }

    // A row is as high as its highest item, and every item of it takes that height: the next
    // row starts below the highest.
    void rowHeightIsTheHighestItem()
    {
        const MenuRows laid
            = layOutMenuRows({QSize(20, 18), QSize(20, 25), QSize(20, 18)}, 50, margins());
        QCOMPARE(rowsOf(laid), QStringLiteral("01|2"));
        QCOMPARE(laid.items[0], QRect(2, 1, 20, 25));
        QCOMPARE(laid.items[1], QRect(23, 1, 20, 25));
        QCOMPARE(laid.items[2], QRect(2, 26, 20, 18));
        QCOMPARE(laid.height, 1 + 25 + 18 + 2);
    }

    void noItems()
    {
        const MenuRows laid = layOutMenuRows({}, 100, margins());
        QVERIFY(laid.items.isEmpty());
        QCOMPARE(laid.height, 1 + 13 + 2);
    }
};

QTEST_MAIN(TstMenuRows)
#include "tst_menurows.moc"
