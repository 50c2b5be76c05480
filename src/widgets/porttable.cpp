#include "widgets/porttable.h"

#include "widgets/checkboxheaderview.h"

#include <QHeaderView>

CPortTable::CPortTable(QWidget* parent) : QTableWidget(parent)
{
    verticalHeader()->hide();
}

void CPortTable::sortByColumn(int column, Qt::SortOrder order)
{
    const auto* header = qobject_cast<const CCheckBoxHeaderView*>(horizontalHeader());
    if (!header)
        return;
    for (int sortable : header->m_sortableColumns) {
        if (sortable == column)
            QTableView::sortByColumn(column, order);
    }
}

void CPortTable::slot_setAllChecked(bool checked)
{
    for (int row = 0; row < rowCount(); ++row) {
        if (QTableWidgetItem* cell = item(row, 0))
            cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void CPortTable::paintEvent(QPaintEvent* event)
{
    if (m_rowNumbers) {
        for (int row = 0; row < rowCount(); ++row) {
            QTableWidgetItem* cell = item(row, 0);
            const QString number = QString::number(row + 1);
            if (cell && cell->text() != number)
                cell->setText(number);
        }
    }
    QTableView::paintEvent(event);
}
