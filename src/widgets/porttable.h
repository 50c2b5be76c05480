#pragma once

#include <QTableWidget>

// A result table without a vertical header that can number its rows in column 0 and tick or
// clear column 0 of every row at once. Its horizontal header is a CCheckBoxHeaderView, which
// decides which columns sort.
class CPortTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit CPortTable(QWidget* parent = nullptr);

    // Column 0 shows 1..n in the current order; stays on. The numbers are drawn, not stored:
    // the items keep their own text and a paint changes nothing.
    void EnableRowNumbers();
    bool RowNumbersEnabled() const { return m_rowNumbers; }
    // What the cell shows: its row number in a numbered column 0, else the item's text.
    QString ShownText(int row, int column) const;

public slots:
    // Sorts only when the column is in the header's sortable list.
    void sortByColumn(int column, Qt::SortOrder order);
    void slot_setAllChecked(bool checked);

private:
    bool m_rowNumbers = false;
};
