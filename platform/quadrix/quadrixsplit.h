#pragma once

#include "quadrixtypes.h"

#include <QList>
#include <QRect>

// The grid's splits, without widgets: which counts exist, where each cell of a split sits, and how
// windows are paged through a split.
class CQuadrixSplit
{
public:
    // The splits the grid offers, smallest first.
    static const QList<int>& Splits();
    // The split shown for a requested count: the smallest offered split that holds n, capped at
    // the grid's window count (never below 1).
    static int Round(int n, int windowCount);
    // Position of a split in Splits(); -1 for a count that is not offered.
    static int Index(int split);
    static __WND_SHOW_MODE ShowMode(int split);

    // Cell k of a split on a square board of Board(split) x Board(split) units: row, column and
    // span. 6 and 8 give the first window a larger block.
    static int Board(int split);
    static QRect Cell(int split, int k);
    // The cell rectangles of a split inside `area`, spacing pixels apart.
    static QList<QRect> Layout(int split, const QRect& area, int spacing);

    // Pages of a split over the grid's windows and the page that holds window w.
    static int PageCount(int split, int windowCount);
    static int PageOf(int split, int w) { return split > 0 ? w / split : 0; }
};
