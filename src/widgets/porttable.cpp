/*
 * Adds drawn row numbers, a sort filter and tick-all to a table widget. Once numbering is on,
 * column 0 is painted by a delegate, and ShownText() asks that delegate for the same text.
 */
#include "widgets/porttable.h"

#include "widgets/checkboxheaderview.h"
#include "widgets/rownumberdelegate.h"
#include "widgets/tablepositions.h"

#include <QHeaderView>

CPortTable::CPortTable(QWidget* parent) : QTableWidget(parent)
{
    verticalHeader()->hide();
}

void CPortTable::EnableRowNumbers()
{
    // A second call would create another delegate for the same column.
    if (m_rowNumbers)
        return;
    m_rowNumbers = true;
    setItemDelegateForColumn(0, new CRowNumberDelegate(this));
}

QString CPortTable::ShownText(int row, int column) const
{
    if (m_rowNumbers && column == 0)
        return CRowNumberDelegate::Text(model()->index(row, column));
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void CPortTable::sortByColumn(int column, Qt::SortOrder order)
{
    const auto* header = qobject_cast<const CCheckBoxHeaderView*>(horizontalHeader());
    if (!header)
        return;
    for (int sortable : header->m_sortableColumns) {
        if (sortable != column)
            continue;
        // Sorting goes through the table's CTablePositions if it has one. The fallback names
        // QTableView because the bare name would call this method again.
        if (CTablePositions* positions = CTablePositions::Of(this))
            positions->SortByColumn(column, order);
        else
            QTableView::sortByColumn(column, order);
    }
}

void CPortTable::slot_setAllChecked(bool checked)
{
    for (int row = 0; row < rowCount(); ++row) {
        // Rows without an item in column 0 are skipped.
        if (QTableWidgetItem* cell = item(row, 0))
            cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}
