#pragma once
#include <QList>
#include <QRect>
#include <QSize>

// The space a menu bar keeps round its items, in pixels.
struct MenuBarMargins {
    int left = 0; // before the first item of every row
    int right = 0; // after the last item of a row, at most
    int top = 0; // above the first row
    int bottom = 0; // below the last row
    int spacing = 0; // between two items of a row
    int emptyRowHeight = 0; // the height of a bar with no items
};

// Where the items of a menu bar go.
struct MenuRows {
    QList<QRect> items; // one rectangle an item, in the order the items were given
    int height = 0; // the bar's height
};

// Lays the items (their sizes, in order) left to right on as many rows as a bar `width` wide
// needs: an item that would cross the right margin starts a new row, and one wider than the
// whole bar has a row of its own. Every item of a row is as high as the row's highest.
MenuRows layOutMenuRows(const QList<QSize>& items, int width, const MenuBarMargins& margins);
