#pragma once

// Where the cells of a day bar lie: `cells` cells of `cellSeconds` seconds each, drawn from the
// left margin, each `Unit()` whole pixels wide. A bar too narrow for one pixel per cell has no
// usable cells: it takes no edits, so nothing divides by a zero width.
class CSectionBarGeometry
{
public:
    CSectionBarGeometry(int width, int cells, int cellSeconds, int margin = 10);

    int Width() const { return m_width; }
    int Unit() const { return m_unit; }
    bool IsUsable() const { return m_unit >= 1; }
    int Margin() const { return m_margin; }
    int Cells() const { return m_cells; }
    int CellSeconds() const { return m_cellSeconds; }
    // Width of the whole day in pixels.
    int Span() const { return m_cells * m_unit; }
    // Cell under x (x at or right of the margin); -1 on an unusable bar.
    int CellAt(int x) const;
    // Second of the day at which the pixel x (relative to the margin) of the drawn bar starts.
    int PixelOf(int seconds) const;

    // The range in seconds an edit from the press position to x covers: both are clamped to the
    // bar, the range runs from the press cell to the cell under x (one cell when they are the
    // same), in ascending order. False when there is nothing to edit.
    bool EditRange(int press, int x, int* from, int* to) const;

private:
    int m_width;
    int m_cells;
    int m_cellSeconds;
    int m_margin;
    int m_unit;
};
