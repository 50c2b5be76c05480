#pragma once

#include <QMetaType>
#include <QTreeWidgetItem>

#include <cstdint>

// Node record of a tree whose items take drops (the live view's organisation panel). The item
// carries the record by value under Role in column 0, so a drop never reads through an address
// that may already be freed.
struct TREE_NODE_INFO
{
    static constexpr int Role = Qt::UserRole + 1;
    static constexpr int NoKind = -1;

    int32_t kind = 0;        // 0 group, 1 device, 2 video channel, 3 alarm output, 4 group of another type
    int32_t id = 0;          // organisation id (groups) or device id
    int32_t index = 0;       // channel or alarm output index, from 0
    int32_t outputState = 0; // alarm outputs: 1 switched on

    // The record an item carries; kind NoKind when it carries none.
    static TREE_NODE_INFO Of(const QTreeWidgetItem* item);
    static void Set(QTreeWidgetItem* item, const TREE_NODE_INFO& info);
};
Q_DECLARE_METATYPE(TREE_NODE_INFO)

inline TREE_NODE_INFO TREE_NODE_INFO::Of(const QTreeWidgetItem* item)
{
    TREE_NODE_INFO info;
    const QVariant v = item ? item->data(0, Role) : QVariant();
    if (v.metaType() == QMetaType::fromType<TREE_NODE_INFO>())
        info = v.value<TREE_NODE_INFO>();
    else
        info.kind = NoKind;
    return info;
}

inline void TREE_NODE_INFO::Set(QTreeWidgetItem* item, const TREE_NODE_INFO& info)
{
    if (item)
        item->setData(0, Role, QVariant::fromValue(info));
}
