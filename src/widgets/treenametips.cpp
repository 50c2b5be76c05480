/*
 * Keeps the column 0 tool tip of each row equal to its text. Existing rows are handled once at
 * installation, later ones through the model's signals; the object is a child of the tree and ends
 * with it.
 */
#include "widgets/treenametips.h"

#include <QAbstractItemModel>
#include <QTreeWidget>
#include <QTreeWidgetItem>

void CTreeNameTips::Install(QTreeWidget* tree)
{
    new CTreeNameTips(tree);
}

CTreeNameTips::CTreeNameTips(QTreeWidget* tree) : QObject(tree), m_tree(tree)
{
    tree->setTextElideMode(Qt::ElideMiddle);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        TipRows(tree->topLevelItem(i));
    QAbstractItemModel* model = tree->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // A top-level row has an invalid parent index, which yields no item.
        QTreeWidgetItem* owner = m_tree->itemFromIndex(parent);
        for (int row = first; row <= last; ++row)
            TipRows(owner ? owner->child(row) : m_tree->topLevelItem(row));
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // An empty role list means anything may have changed. Setting a tool tip changes
                // data too, so this test keeps the handler from answering itself.
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole))
                    return;
                for (int row = from.row(); row <= to.row(); ++row)
                    if (QTreeWidgetItem* item = m_tree->itemFromIndex(from.siblingAtRow(row)))
                        if (item->toolTip(0) != item->text(0))
                            item->setToolTip(0, item->text(0));
            });
}

void CTreeNameTips::TipRows(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (item->toolTip(0) != item->text(0))
        item->setToolTip(0, item->text(0));
    // An item can be inserted with children already attached, and the signal names only the item.
    for (int i = 0; i < item->childCount(); ++i)
        TipRows(item->child(i));
}
