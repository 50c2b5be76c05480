/*
 * Converts between pixels, whole cells and seconds of a day bar. The cell width is rounded down in
 * the constructor, so leftover pixels stay unused at the right end.
 */
#include "pages/alarmconfig/sectionbargeometry.h"

#include <algorithm>
#include <utility>

CSectionBarGeometry::CSectionBarGeometry(int width, int cells, int cellSeconds, int margin)
    : m_width(width), m_cells(cells > 0 ? cells : 1), m_cellSeconds(cellSeconds), m_margin(margin),
      m_unit(std::max(0, (width - margin) / m_cells))
{
}

int CSectionBarGeometry::CellAt(int x) const
{
    if (!IsUsable())
        return -1;
    return (x - m_margin) / m_unit;
}

int CSectionBarGeometry::PixelOf(int seconds) const
{
    // Computed in 64 bits, because 86400 seconds times a span above 24855 pixels would overflow an
    // int.
    const long long day = static_cast<long long>(m_cells) * m_cellSeconds;
    return day > 0 ? static_cast<int>(static_cast<long long>(seconds) * Span() / day) : 0;
}

bool CSectionBarGeometry::EditRange(int press, int x, int* from, int* to) const
{
    if (!IsUsable())
        return false;
    const int right = m_margin + Span();
    if (x < m_margin) {
        x = m_margin;
        if (press == x)
            return false;
    }
    press = std::clamp(press, m_margin, right);
    if (x > right) {
        x = right;
        if (press == x)
            return false;
    }
    int c0 = CellAt(press);
    int c1 = CellAt(x);
    // A click is widened to one cell: with 10-pixel cells of 900 s and margin 10, a press and x at
    // 25 give cell 1 and the range 900 to 1800. At the right edge CellAt gives m_cells, which has
    // no cell to widen to.
    if (c0 == c1 && c1 != m_cells)
        ++c1;
    if (c0 == c1)
        return false;
    if (c0 > c1)
        std::swap(c0, c1);
    *from = c0 * m_cellSeconds;
    *to = c1 * m_cellSeconds;
    return true;
}
