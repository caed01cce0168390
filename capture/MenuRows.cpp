/*
 * Flows menu-bar item sizes into rows of rectangles and works out a total height; each row is
 * stretched to its tallest item once the next row begins or the input ends.
 */
#include "capture/MenuRows.h"

#include <algorithm>

MenuRows layOutMenuRows(const QList<QSize>& items, int width, const MenuBarMargins& margins)
{
    MenuRows rows;
    const int right = width - margins.right;
    int x = margins.left, y = margins.top, rowHeight = 0;
    qsizetype rowStart = 0;
    auto endRow = [&] {
        for (qsizetype i = rowStart; i < rows.items.size(); ++i)
            rows.items[i].setHeight(rowHeight);
    };
    for (const QSize& s : items) {
        // With width 100 and margins 5, right is 95: after a 50-wide item at 5, x is 57 with
        // spacing 2, so a second 50-wide item (57+50=107) wraps.
        if (x > margins.left && x + s.width() > right) {
            endRow();
            y += rowHeight;
            x = margins.left;
            rowHeight = 0;
            rowStart = rows.items.size();
        }
        rows.items << QRect(QPoint(x, y), s);
        x += s.width() + margins.spacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    if (items.isEmpty())
        rowHeight = margins.emptyRowHeight;
    endRow();
    rows.height = y + rowHeight + margins.bottom;
    return rows;
}
