#pragma once

#include <QHash>
#include <QTreeWidgetItem>

#include <memory>

// A device's item in an organisation tree (live page, playback). It enters itself in an index by
// device id and leaves it when it is deleted, however that happens (the tree cleared, its group
// removed), so the tree finds a device's item without walking every item of its group.
class CDeviceTreeItem : public QTreeWidgetItem
{
public:
    using Index = QHash<int, QTreeWidgetItem*>;

    CDeviceTreeItem(int deviceId, std::shared_ptr<Index> index);
    ~CDeviceTreeItem() override;
    CDeviceTreeItem(const CDeviceTreeItem&) = delete;
    CDeviceTreeItem& operator=(const CDeviceTreeItem&) = delete;

private:
    int m_deviceId;
    std::shared_ptr<Index> m_index; // shared: the tree's items may outlive the panel's members
};
