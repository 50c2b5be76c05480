#pragma once

#include <QHash>
#include <QSet>

class QTreeWidgetItem;

// What a device tree keeps of a device's node while the device is logged out, so that the node
// comes back as it was when the device logs in again: open or closed, with the same channels
// ticked. Devices stand among their group's children in id order, so a returning device finds
// its place again whatever came and went meanwhile. The tree names its item roles.
class CDeviceNodeKeeper
{
public:
    CDeviceNodeKeeper(int idRole, int kindRole, int deviceKind);

    // Notes the node's expansion and its ticked children; the tree drops the node afterwards.
    void Keep(const QTreeWidgetItem* deviceNode);
    // A device deleted for good comes back, if ever, as a new one.
    void Forget(int deviceId) { m_kept.remove(deviceId); }
    bool Has(int deviceId) const { return m_kept.contains(deviceId); }
    // The index under group at which the device's node goes: before the first device node with a
    // higher id, else after the last child. Found in a few probes (the device nodes stand in id
    // order), so thousands of logins into one group do not each walk it.
    int Place(const QTreeWidgetItem* group, int deviceId) const;
    // Opens the node and ticks its channels as they were kept (the node must be in its tree by
    // now, and its channel children made); the kept state is used up.
    void Restore(QTreeWidgetItem* deviceNode);

private:
    struct Kept
    {
        bool expanded = false;
        QSet<int> ticked;
    };
    const int m_idRole;
    const int m_kindRole;
    const int m_deviceKind;
    QHash<int, Kept> m_kept;
};
