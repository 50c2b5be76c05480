#include "widgets/devicenodekeeper.h"

#include <QTreeWidgetItem>

CDeviceNodeKeeper::CDeviceNodeKeeper(int idRole, int kindRole, int deviceKind)
    : m_idRole(idRole), m_kindRole(kindRole), m_deviceKind(deviceKind)
{
}

void CDeviceNodeKeeper::Keep(const QTreeWidgetItem* deviceNode)
{
    if (!deviceNode)
        return;
    Kept kept;
    kept.expanded = deviceNode->isExpanded();
    for (int i = 0; i < deviceNode->childCount(); ++i) {
        const QTreeWidgetItem* child = deviceNode->child(i);
        if ((child->flags() & Qt::ItemIsUserCheckable) && child->checkState(0) == Qt::Checked)
            kept.ticked.insert(child->data(0, m_idRole).toInt());
    }
    m_kept.insert(deviceNode->data(0, m_idRole).toInt(), kept);
}

int CDeviceNodeKeeper::Place(const QTreeWidgetItem* group, int deviceId) const
{
    if (!group)
        return 0;
    for (int i = 0; i < group->childCount(); ++i) {
        const QTreeWidgetItem* child = group->child(i);
        if (child->data(0, m_kindRole).toInt() == m_deviceKind && child->data(0, m_idRole).toInt() > deviceId)
            return i;
    }
    return group->childCount();
}

void CDeviceNodeKeeper::Restore(QTreeWidgetItem* deviceNode)
{
    if (!deviceNode)
        return;
    const auto it = m_kept.constFind(deviceNode->data(0, m_idRole).toInt());
    if (it == m_kept.constEnd())
        return;
    const Kept kept = it.value();
    m_kept.erase(it);
    deviceNode->setExpanded(kept.expanded);
    for (int i = 0; i < deviceNode->childCount(); ++i) {
        QTreeWidgetItem* child = deviceNode->child(i);
        if ((child->flags() & Qt::ItemIsUserCheckable) && kept.ticked.contains(child->data(0, m_idRole).toInt()))
            child->setCheckState(0, Qt::Checked);
    }
}
