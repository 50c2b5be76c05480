/*
 * Does the arithmetic of a window grid and keeps no state but the constant split list. A requested
 * count goes through Round first; the resulting split then selects the show mode, the cells and
 * the page count. Layout builds on Cell and Board, which work in whole board units, and scales
 * them to pixels.
 */
#include "quadrixsplit.h"

#include <QtMath>

const QList<int>& CQuadrixSplit::Splits()
{
    static const QList<int> splits{1, 4, 6, 8, 9, 16, 25, 36, 64};
    return splits;
}

int CQuadrixSplit::Round(int n, int windowCount)
{
    const int cap = qMax(1, windowCount);
    int best = 1;
    for (int split : Splits()) {
        if (split > cap)
            break;
        // Taken before the test against n, so a request too large for the cap still gets the
        // largest split allowed: n = 10 with 10 windows gives 9.
        best = split;
        if (split >= n)
            break;
    }
    return best;
}

int CQuadrixSplit::Index(int split)
{
    return int(Splits().indexOf(split));
}

__WND_SHOW_MODE CQuadrixSplit::ShowMode(int split)
{
    const int index = Index(split);
    // Relies on Splits() and the enum having the same order: 6 is at index 2, and WND_SHOW_6 is 3.
    return index < 0 ? WND_SHOW_NONE : __WND_SHOW_MODE(index + 1);
}

int CQuadrixSplit::Board(int split)
{
    if (split == 6)
        return 3;
    if (split == 8)
        return 4;
    return qMax(1, int(qCeil(qSqrt(double(split)))));
}

QRect CQuadrixSplit::Cell(int split, int k)
{
    const int board = Board(split);
    if (split == 6 || split == 8) {
        // One large block in the top-left corner, the others along the right and bottom edges.
        const int big = board - 1;
        if (k == 0)
            return QRect(0, 0, big, big);
        const int i = k - 1;
        if (i < big)
            return QRect(big, i, 1, 1);
        // The bottom row runs right to left from the corner: for split 6, k = 3, 4, 5 land in
        // columns 2, 1, 0.
        return QRect(board - 1 - (i - big), big, 1, 1);
    }
    return QRect(k % board, k / board, 1, 1);
}

QList<QRect> CQuadrixSplit::Layout(int split, const QRect& area, int spacing)
{
    const int board = Board(split);
    QList<QRect> cells;
    // The extra spacing cancels the one taken off the last cell: width 100, spacing 2, board 3
    // gives edges 0, 34, 68, 102, so the last cell ends at 100.
    auto edge = [&](int units, int length) { return units * (length + spacing) / board; };
    for (int k = 0; k < split; ++k) {
        const QRect c = Cell(split, k);
        const int x0 = edge(c.x(), area.width());
        const int y0 = edge(c.y(), area.height());
        const int x1 = edge(c.x() + c.width(), area.width()) - spacing;
        const int y1 = edge(c.y() + c.height(), area.height()) - spacing;
        cells << QRect(area.x() + x0, area.y() + y0, qMax(0, x1 - x0), qMax(0, y1 - y0));
    }
    return cells;
}

int CQuadrixSplit::PageCount(int split, int windowCount)
{
    if (split <= 0)
        return 1;
    return qMax(1, (windowCount + split - 1) / split);
}
