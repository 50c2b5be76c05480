#include "widgets/devicetreeitem.h"

CDeviceTreeItem::CDeviceTreeItem(int deviceId, std::shared_ptr<Index> index)
    : m_deviceId(deviceId), m_index(std::move(index))
{
    m_index->insert(m_deviceId, this);
}

CDeviceTreeItem::~CDeviceTreeItem()
{
    // Only its own entry: a newer item of the same device may have taken the id over.
    auto it = m_index->find(m_deviceId);
    if (it != m_index->end() && it.value() == this)
        m_index->erase(it);
}
