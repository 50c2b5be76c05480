/*
 * Turns a tree item into a persistent model index and back again. SetItem() walks from the item up
 * to the top level to find its rows, then follows them down through the tree's model. Item() does
 * the reverse when the payload is read, so rows inserted or removed above the item in the meantime
 * do no harm.
 */
#include "widgets/mymimedata.h"

#include <QTreeWidget>

#include <vector>

MyMimeData::MyMimeData() : m_formats{QStringLiteral("mydata")}
{
}

void MyMimeData::SetItem(QTreeWidgetItem* item)
{
    // Cleared before the early return, so a null item or one outside any tree leaves an empty
    // payload, not the previous item.
    m_tree = nullptr;
    m_index = QPersistentModelIndex();
    QTreeWidget* tree = item ? item->treeWidget() : nullptr;
    if (!tree)
        return;
    // Rows from the top level down to the item.
    std::vector<int> rows;
    for (QTreeWidgetItem* node = item; node; node = node->parent()) {
        QTreeWidgetItem* parent = node->parent();
        rows.push_back(parent ? parent->indexOfChild(node) : tree->indexOfTopLevelItem(node));
    }
    QAbstractItemModel* model = tree->model();
    QModelIndex index;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        index = model->index(*row, 0, index);
    m_tree = tree;
    m_index = QPersistentModelIndex(index);
}

QTreeWidgetItem* MyMimeData::Item() const
{
    if (!m_tree || !m_index.isValid() || m_index.model() != m_tree->model())
        return nullptr;
    std::vector<int> rows;
    for (QModelIndex index = m_index; index.isValid(); index = index.parent())
        rows.push_back(index.row());
    QTreeWidgetItem* item = nullptr;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        item = item ? item->child(*row) : m_tree->topLevelItem(*row);
        if (!item)
            return nullptr;
    }
    return item;
}

bool MyMimeData::hasFormat(const QString& format) const
{
    return m_formats.contains(format) || QMimeData::hasFormat(format);
}
