#pragma once

#include <QObject>

class QTableWidget;

// Keeps a QTableWidget's items knowing their own cells. Each item caches its cell; a row
// inserted above it, removed above it or a sort leaves that cache stale, and from then on every
// item->row() and every change of the item's text, check or icon makes the table search all of
// its cells for the item. After each such change this re-learns the cells of the rows that moved
// (once at the end of a Batch), so those stay single steps on a sorted or thinned table of
// thousands of rows.
//
// For tables that sort on request (sortByColumn): with Qt's automatic sorting on, putting an item
// back would move its row, so nothing is re-learned while that is on.
class CTablePositions : public QObject
{
    Q_OBJECT
public:
    // Follows the table (owned by it) from now on; returns the installed object.
    static CTablePositions* Install(QTableWidget* table);
    static CTablePositions* Of(const QTableWidget* table);

    // Structural changes made while a Batch lives are re-learnt once, when the last one ends.
    class Batch
    {
    public:
        explicit Batch(QTableWidget* table);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        CTablePositions* m_positions;
    };

    // Re-learns the cells of the rows from the given one to the last.
    void Relearn(int fromRow);
    // Sorts the rows by the items of a column in the order QTableWidget's sort gives (rows without
    // an item there last, ties kept in their order), with cell widgets, the current cell and the
    // selection following their rows. Each moved item goes straight to its new cell, so nothing is
    // re-learnt afterwards and no list of every cell is built (Qt's sort lists each cell's index
    // twice, megabytes of fresh memory for a table of thousands of rows). With Qt's automatic
    // sorting on, Qt sorts.
    void SortByColumn(int column, Qt::SortOrder order);
    // How many times cells were re-learnt (tests and benches see the batching work).
    int RelearnCount() const { return m_relearns; }

private:
    explicit CTablePositions(QTableWidget* table);
    void Moved(int fromRow);

    QTableWidget* m_table;
    int m_batches = 0;
    int m_pendingFrom = -1;
    int m_relearns = 0;
    bool m_sorting = false;
};
