#pragma once

#include "widgets/devicenodekeeper.h"

#include <QHash>
#include <QVector>
#include <QWidget>

class COrganizationData;
class COrganizationSignals;
class CDeviceTreeWidget;
class CSearchEdit;
class QTreeWidgetItem;
class QVBoxLayout;
struct DEVICE_INFO;
struct ORG_INFO;

// The panel in which a page picks a device, a video channel or an alarm input: a search box
// above the organisation tree of the store with the devices that are logged in. It follows the
// main window's device and organisation notices (COrganizationSignals). Items can be dragged
// out (tag "2"); nothing can be dropped in.
//
// Item data, column 0: Qt::UserRole + 1 organisation or device id, or channel / input index;
// Qt::UserRole + 2 the device id of a channel or input; Qt::UserRole + 3 the node kind.
class CLoginDeviceTree : public QWidget
{
    Q_OBJECT
public:
    enum TreeNodeKind {
        NodeOrganization = 0,
        NodeDevice = 1,
        NodeVideoChannel = 2,
        NodeAlarmInput = 3
    };
    enum ChannelType {
        ChannelVideo = 0,
        ChannelAlarmInput = 1,
        ChannelDevice = 2
    };
    static constexpr int RoleId = Qt::UserRole + 1;
    static constexpr int RoleDevice = Qt::UserRole + 2;
    static constexpr int RoleKind = Qt::UserRole + 3;

    // mode 0: devices with their video channels; 1: video channels then alarm inputs, created
    // once; 2: devices only. store and notices default to the process-wide ones.
    CLoginDeviceTree(QWidget* parent, int mode, COrganizationData* store = nullptr,
                     COrganizationSignals* notices = nullptr);
    ~CLoginDeviceTree() override;

    void SetDragEnabled(bool on);
    void SelectDevice(int deviceId);
    // Makes the node of a source (as sig_currentCHNNL names it) current without any signal;
    // false when the tree has no such node.
    bool SelectSource(int deviceId, int channel, int channelType);

    int Mode() const { return m_mode; }
    CSearchEdit* SearchEdit() const { return lineSearch; }
    CDeviceTreeWidget* Tree() const { return treeWidget; }
    QTreeWidgetItem* RootNode() const { return m_root; }

signals:
    void sig_currentCHNNL(int dev, int chn, int type);
    void sig_ChannelDouble(int dev, int chn);
    void sig_disable();

public slots:
    void slot_refreshChannel(QTreeWidgetItem* item);
    void slot_AddDevice(long deviceId);
    void slot_DelDevice(long deviceId, long orgId);
    void slot_DelDevices(const QVector<int>& deviceIds);
    void slot_LogoutDevice(long deviceId, long orgId);
    void slot_UpDateDevice(long deviceId);
    void slot_DropDevice(long deviceId, long orgId);
    void slot_DelGroup(long orgId);
    void slot_UpDateGroup(long orgId);
    void slot_AddGroupOrg(long orgId);
    void slot_DropGroup(long nchildID, long nfatherID);
    void slot_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void slot_itemDoubleClicked(QTreeWidgetItem* item, int column);

private:
    void BuildForm();
    void BuildOrganizations();
    void AddLoggedInDevices();
    // The organisation's node, made with every missing ancestor first; null when the store
    // does not lead from it to the root.
    QTreeWidgetItem* AddOrganizationItem(const ORG_INFO& org, int depth = 0);
    void AddDeviceItem(QTreeWidgetItem* organisationNode, const DEVICE_INFO* device);
    QTreeWidgetItem* FindOrganizationItem(int organisationId) const;
    bool HasDeviceItem(int deviceId, int organisationId) const;
    QTreeWidgetItem* FindDeviceItem(int deviceId, int organisationId) const;
    void DeleteItem(QTreeWidgetItem* node, bool deleteItself);
    void Forget(QTreeWidgetItem* node);
    void RefreshChannels(QTreeWidgetItem* deviceNode, const DEVICE_INFO* device);
    QTreeWidgetItem* NewChannelNode(QTreeWidgetItem* deviceNode, int kind, int index, const QString& text);

    QWidget* TreeWnd = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    CSearchEdit* lineSearch = nullptr;
    CDeviceTreeWidget* treeWidget = nullptr;

    QTreeWidgetItem* m_root = nullptr;
    bool m_building = false;
    QString m_channelWord; // "Channel", translated
    QString m_alarmWord;   // "Alarm Channel", translated
    const int m_mode;
    COrganizationData* const m_store;
    // Nodes by id, so that lookups do not walk a tree of thousands of devices; kept in step
    // with every node this panel makes and deletes.
    QHash<int, QTreeWidgetItem*> m_orgNodes;
    CDeviceNodeKeeper m_kept{RoleId, RoleKind, NodeDevice}; // nodes of logged-out devices
    QHash<int, QTreeWidgetItem*> m_deviceNodes;
};
