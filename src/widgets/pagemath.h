#pragma once

// The paging bar's figures for a table that holds all its rows: a page is as many rows as fit
// into the table's height, and turning a page moves the vertical scroll bar. All divisions
// truncate toward zero.
class CPageMath
{
public:
    struct Table
    {
        int rows = 0;      // top-level rows of the model
        int height = 0;    // height of the table widget
        int rowHeight = 0; // height of row 0
        int maximum = 0;   // vertical scroll bar maximum
        int value = 0;     // vertical scroll bar value
    };
    static constexpr int NoMove = -1;

    // Rows a page holds: height / rowHeight - 1, never below 0 (a hidden first row or a table
    // lower than one row holds none).
    static int RowsPerPage(const Table& t);
    static int PageCount(const Table& t);
    static int CurrentPage(const Table& t);

    // The scroll bar position that each move sets, within 0..maximum as the scroll bar keeps
    // it, or NoMove.
    static int GoToPage(const Table& t, int page);
    static int PreviousPage(const Table& t);
    static int NextPage(const Table& t);
    static int FirstPage(const Table& t);
    static int LastPage(const Table& t);

private:
    // Scroll-bar units per page; 0 when paging by the scroll bar is not possible.
    static int Step(const Table& t);
};
