#include "widgets/devicenodekeeper.h"

#include <QTreeWidgetItem>

#include <algorithm>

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
    const int count = group->childCount();
    // The device id of a child; false for another node (a sub-group).
    auto idOf = [&](int index, int* id) {
        const QTreeWidgetItem* child = group->child(index);
        if (child->data(0, m_kindRole).toInt() != m_deviceKind)
            return false;
        *id = child->data(0, m_idRole).toInt();
        return true;
    };
    int place = count;
    int low = 0;
    int high = count;
    // Known ids just below low and at high, once probes have seen them.
    bool belowKnown = false;
    bool aboveKnown = false;
    qint64 below = 0;
    qint64 above = 0;
    // Devices mostly log in in the order of their ids (the login list's order): a device that
    // goes after the last child is placed without a search.
    int last = 0;
    if (count > 0 && idOf(count - 1, &last)) {
        if (last <= deviceId)
            return count;
        place = high = count - 1;
        above = last;
        aboveKnown = true;
    }
    // The device nodes stand in id order among the children: the first one with a higher id is
    // found by probes that aim where the id should stand between the ids seen so far (a group's
    // ids are mostly close to consecutive), every other probe halving, so that uneven ids still
    // take few probes. A probe on another node moves on to the next device node.
    bool aim = true;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (aim && belowKnown && aboveKnown && above > below) {
            const qint64 guess = low + (qint64(deviceId) - below) * (high - low) / (above - below);
            middle = int(std::clamp<qint64>(guess, low, high - 1));
        }
        aim = !aim;
        int probe = middle;
        int id = 0;
        while (probe < high && !idOf(probe, &id))
            ++probe;
        if (probe == high) {
            high = middle;
        } else if (id > deviceId) {
            place = high = probe;
            above = id;
            aboveKnown = true;
        } else {
            low = probe + 1;
            below = id;
            belowKnown = true;
        }
    }
    return place;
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
