#pragma once

#include "pages/liveview/liveviewenv.h"
#include "widgets/devicework.h"
#include "widgets/treenodeinfo.h"

#include <QHash>
#include <QModelIndex>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class CAppContext;
class CChannelNameWidget;
class CDeviceTreeWidget;
class CSearchEdit;
class QAction;
class QFrame;
class QMenu;
class QTreeWidgetItem;
struct DEVICE_INFO;
struct ORG_INFO;

// The device side panel of a live page: groups, their devices and, for logged-in devices, the
// video channels and alarm outputs the user may see. A double click or a drop on a grid window
// opens a channel; the menus log devices in and out, open and close channels and edit groups.
// Every panel finds its own items by walking its tree (no item address is kept in the store).
class COrganizationswnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RoleIconRow = Qt::UserRole + 2;
    // The state of a device row's icon (its picture comes from row and state).
    static constexpr int RoleIconState = Qt::UserRole + 3;
    // Action ids of the menus.
    enum MenuId {
        kRemoteConfig = 300,
        kSyncTime = 301,
        kTalk = 302,
        kRefreshNames = 303,
        kChannelNames = 304,
        kMainStream = 305,
        kSubStream = 306,
        kOpenAll = 307,
        kOpenAllMain = 308,
        kOpenAllSub = 309,
        kCloseAll = 310,
        kDeleteGroup = 319,
        kAddGroup = 320,
        kEditGroup = 321,
        kLogin = 328,
        kLogout = 329,
        kRestart = 330,
    };

    COrganizationswnd(int pageIndex, QWidget* parent = nullptr, CLiveViewEnv env = {});
    ~COrganizationswnd() override;

    int PageIndex() const { return m_nPage; }
    // Tells the panel the first window of the grid page on screen (the grid pages through its
    // windows a split at a time); without it the first page is assumed.
    void SetFirstShownWindow(std::function<int()> probe) { m_firstShown = std::move(probe); }
    CDeviceTreeWidget* Tree() const { return Devicetree; }
    CSearchEdit* SearchEdit() const { return lineSearch; }
    QTreeWidgetItem* RootItem() const { return m_root; }

    // The current user's preview right on a device ("id") or a channel ("id:channel").
    bool HasPreviewRight(const QString& key, bool device) const;
    QTreeWidgetItem* FindGroupItem(QTreeWidgetItem* from, int orgId) const;
    QTreeWidgetItem* FindDeviceItem(int deviceId, int orgId) const;
    QTreeWidgetItem* FindChannelItem(int deviceId, int channel) const;
    int EnsureGroupItem(ORG_INFO& org, QTreeWidgetItem** item = nullptr);
    QTreeWidgetItem* CreateDeviceItem(QTreeWidgetItem* groupItem, int deviceId);
    static bool IsAncestorItem(QTreeWidgetItem* a, QTreeWidgetItem* b);
    // Cloud groups take no drops and give no devices away.
    bool IsCloudGroup(int orgId) const;
    // Text of channel i after the channel-name rule.
    QString ChannelName(int deviceId, int channel, int videoChannels) const;

    // The menu an item offers, as action ids in order (empty: no menu).
    QList<int> MenuIds(QTreeWidgetItem* item) const;
    // Carries out a menu action on the current item.
    void RunMenuAction(int id);

    // Drops every item and builds the tree again (after a user change: other rights).
    void RebuildTree();

signals:
    void OnCreateDevChannelItem(QTreeWidgetItem* pItem, long lDevID, int nChannelNo, int nAlarmChannel, bool bIpc);
    void OnSetDevImage(long lID, int nImage, bool bIpc);
    void OnDeleteDevTreeItem(long lDevID, bool bDeleteItem);
    void sig_ChangeWndNum(int num);

public slots:
    void slot_AddDevice(long lDevID);
    // Devices added as one change: the tree walked once for all of them.
    void slot_AddDevices(const QVector<int>& ids);
    // Devices deleted as one change: their items go, as sig_DelDevTreeItem takes each.
    void slot_DelDevices(const QVector<int>& ids);
    void slot_UpdateDevice(long lDevID);
    void slot_DropDevice(long lDevID, long lOrgID);
    void slot_AddGroupOrg(long lOrgID);
    void slot_EditGroup(long lID);
    void slot_DropGroup(long nchildID, long nfatherID);
    void slot_DeleteDevTreeItem(long lID, bool bDeleteItem);
    void slot_DeleteOrgItem(long lDevID, bool bDelete);
    void slot_DeleteDevTreeItem(QTreeWidgetItem* pCurNode, bool bDeleteItem);
    void slot_CreateDevChannelItem(QTreeWidgetItem* pParent, long lDevID, int nChannelNo, int nAlarmChannel, bool bIpc);
    void slot_SetDevImage(long lID, int nImage, bool bIpc);
    void slot_SetChannelImage(long lID, int nChannel, int nImage, bool bIpc, bool bAlarm);
    void slot_OnLogicMsgNotify(const Inner_Msg_t& msg);
    // The talking device changed: every device row shows again whether it talks.
    void slot_TalkChanged();

    void OnNMDblclkTree1(const QModelIndex& index);
    void slot_DragEvent(QTreeWidgetItem* item, int window);
    void slot_drag(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    void slot_rightclick(const QModelIndex& index);
    void slot_RClickAddGroup();
    void Onmenutriggered(QAction* action);
    void slot_AddGroup_click();
    void slot_EditGroup_click();
    void slot_DelGroup_click();
    void slot_RefreshChannelName(long lDevID);
    void slot_GetChannelNameRes(long lDevID, int nResult);
    void slot_SetChannelResult(long lDevID, int nResult);

public:
    // The channel names dialog, created on its first use and kept; null before.
    CChannelNameWidget* ChannelNamesDialog() const { return m_channelNames; }

private:
    // What the tree needs of a device it adds, read under the device's lock.
    struct AddedDevice
    {
        int orgId = 0;
        bool network = false; // added by address (bIp 9): has channel rows and a state picture
        bool online = false;
        int channels = 0;
        int alarmOutputs = 0;
        bool camera = false;
    };
    bool ReadAddedDevice(int deviceId, AddedDevice* out) const;
    // Before a log out or restart of a device (lead: its question's key): the operator is asked
    // when it would stop a local recording, the talk, a playback, a download or a tour window,
    // which are named; true to go on.
    bool MayStopDeviceWork(const DEVICE_INFO& dev, const char* lead);
    // Where the question finds what runs on the devices.
    CDeviceWork::Sources WorkSources() const;
    void ShowAddedDevice(QTreeWidgetItem* item, int deviceId, const AddedDevice& device);
    void BuildTree();
    void AddLoggedInChannels();
    void ConnectMainWindow();
    QTreeWidgetItem* DeviceItemOf(int deviceId) const;
    QTreeWidgetItem* ItemOfIndex(const QModelIndex& index) const;
    void ActOnItem(QTreeWidgetItem* item, int window);
    void ShowOrHideChannel(const DEVICE_INFO& dev, int channel, bool cameraItem, int window);
    void ChooseStream(int id, const DEVICE_INFO& dev, int channel);
    void OpenAll(int id, const DEVICE_INFO& dev);
    bool IsPolling(int window) const;
    int ActiveWindow() const;
    int ShownWindows() const;
    int FirstShownWindow() const;
    // The active window when it is on screen, else the first window on screen.
    int ShownActiveWindow() const;
    void SetItemIcon(QTreeWidgetItem* item, int row, int state) const;
    void SetDeviceText(QTreeWidgetItem* item, const QString& text) const;
    // A device row's icon and tool tip, with the talk badge and its line while the device talks.
    void ShowTalk(QTreeWidgetItem* item) const;
    QMenu* BuildMenu(const QList<int>& ids) const;
    static bool IsCamera(const DEVICE_INFO& dev);
    int AlarmOutputs(const DEVICE_INFO& dev) const;
    void FreeChildren(QTreeWidgetItem* item);

    int m_nPage;
    CLiveViewEnv m_env;
    std::function<int()> m_firstShown;
    CAppContext* m_context;
    QFrame* frameTree = nullptr;
    CSearchEdit* lineSearch = nullptr;
    CDeviceTreeWidget* Devicetree = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    // Device id -> its item; the items keep it (CDeviceTreeItem).
    std::shared_ptr<QHash<int, QTreeWidgetItem*>> m_deviceItems = std::make_shared<QHash<int, QTreeWidgetItem*>>();
    CChannelNameWidget* m_channelNames = nullptr;
};
