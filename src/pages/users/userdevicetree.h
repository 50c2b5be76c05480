#pragma once

#include "pages/users/rightsmodel.h"

#include <QVector>
#include <QWidget>

class COrganizationData;
class CSearchEdit;
class QTreeWidget;
class QTreeWidgetItem;
struct DEVICE_INFO;
struct ORG_INFO;

// The organisation tree down to the channels for one channel-right kind: it lists the channels
// a rights map grants (the shown map) and, when editable, lets the operator tick those that get
// the right (the ticked map gives the starting ticks). It follows the main window's notices about
// devices and organisations.
class CUserDeviceTree : public QWidget
{
    Q_OBJECT
public:
    // Item data in column 0.
    static constexpr int kRoleId = Qt::UserRole + 1;     // organisation id, device id or channel index
    static constexpr int kRoleDevice = Qt::UserRole + 2; // device id of a channel item
    static constexpr int kRoleKind = Qt::UserRole + 3;   // 0 organisation, 1 device, 2 channel
    enum ItemKind {
        OrgItem = 0,
        DeviceItem = 1,
        ChannelItem = 2
    };

    // store: null means the process-wide one.
    explicit CUserDeviceTree(QWidget* parent = nullptr, COrganizationData* store = nullptr);
    ~CUserDeviceTree() override;

    void SetRights(int kind, int editable, const ChannelRight& shown, const ChannelRight& ticked);
    // Ticked channels (also those the search hides) as key -> the kind's bit; existing keys replaced.
    void CollectChecked(ChannelRight& map) const;
    // which: 1 the shown map, 2 the ticked map.
    bool HasChannelRight(const QString& key, int which) const;
    // True when a channel item of the key is in the tree.
    bool ListsChannel(const QString& key) const;

    int Kind() const { return m_kind; }
    bool IsEditable() const { return m_editable != 0; }
    QTreeWidget* Tree() const { return m_tree; }
    CSearchEdit* SearchBox() const { return m_search; }
    QTreeWidgetItem* FindOrgItem(int orgId) const;
    QTreeWidgetItem* FindDeviceItem(int deviceId, int orgId) const;

public slots:
    void slot_refreshChannel(QTreeWidgetItem* item);
    void onTreeItemCheckChange(QTreeWidgetItem* item, int column);
    void slot_AddDevice(long deviceId);
    // Devices added as one change: the tree walked once for all of them.
    void slot_AddDevices(const QVector<int>& deviceIds);
    void slot_DelDevice(long deviceId, long orgId);
    // Devices deleted as one change: the tree walked once for all of them.
    void slot_DelDevices(const QVector<int>& deviceIds);
    void slot_UpDateDevice(long deviceId);
    void slot_DropDevice(long deviceId, long orgId);
    void slot_DelGroup(long orgId);
    void slot_UpDateGroup(long orgId);
    void slot_AddGroupOrg(long orgId);
    void slot_DropGroup(long nchildID, long nfatherID);

private:
    COrganizationData* Store() const;
    void Rebuild();
    QTreeWidgetItem* AddOrgItem(const ORG_INFO& org);
    void AddDeviceItem(QTreeWidgetItem* orgItem, const DEVICE_INFO* dev);
    QTreeWidgetItem* FindOrgItemFrom(QTreeWidgetItem* start, int orgId) const;
    void NewItem(QTreeWidgetItem* item) const;
    void SetCheck(QTreeWidgetItem* item, Qt::CheckState state);
    void PropagateDown(QTreeWidgetItem* item, Qt::CheckState state);
    void PropagateUp(QTreeWidgetItem* item);

    COrganizationData* m_store;
    CSearchEdit* m_search = nullptr;
    QTreeWidget* m_tree = nullptr;
    int m_kind = 0;
    int m_editable = 0;
    QTreeWidgetItem* m_root = nullptr;
    ChannelRight m_shown;
    ChannelRight m_ticked;
    bool m_propagating = false;
};
