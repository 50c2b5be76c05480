#include "widgets/tablepositions.h"

#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

CTablePositions* CTablePositions::Install(QTableWidget* table)
{
    if (CTablePositions* existing = Of(table))
        return existing;
    return new CTablePositions(table);
}

CTablePositions* CTablePositions::Of(const QTableWidget* table)
{
    return table ? table->findChild<CTablePositions*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CTablePositions::CTablePositions(QTableWidget* table) : QObject(table), m_table(table)
{
    QAbstractItemModel* model = table->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (last + 1 < m_table->rowCount()) // rows added at the end move nothing
            Moved(first);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int) { Moved(first); });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) { Moved(std::min(start, row)); });
    connect(model, &QAbstractItemModel::columnsInserted, this, [this] { Moved(0); });
    connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { Moved(0); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Moved(0); });
}

void CTablePositions::Moved(int fromRow)
{
    if (m_batches > 0) {
        m_pendingFrom = m_pendingFrom < 0 ? fromRow : std::min(m_pendingFrom, fromRow);
        return;
    }
    Relearn(fromRow);
}

void CTablePositions::Relearn(int fromRow)
{
    const int rows = m_table->rowCount();
    const int columns = m_table->columnCount();
    if (fromRow < 0 || fromRow >= rows || m_table->isSortingEnabled())
        return;
    ++m_relearns;
    // Taking an item out and putting it back where it was is what teaches it its cell; nothing
    // changes for the view or the page, so the model says nothing meanwhile.
    const QSignalBlocker quiet(m_table->model());
    for (int row = fromRow; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (QTableWidgetItem* item = m_table->takeItem(row, column))
                m_table->setItem(row, column, item);
        }
    }
}

CTablePositions::Batch::Batch(QTableWidget* table) : m_positions(Install(table))
{
    ++m_positions->m_batches;
}

CTablePositions::Batch::~Batch()
{
    if (--m_positions->m_batches > 0 || m_positions->m_pendingFrom < 0)
        return;
    const int from = m_positions->m_pendingFrom;
    m_positions->m_pendingFrom = -1;
    m_positions->Relearn(from);
}
