#pragma once

#include "pages/playback/localrecordsearch.h"
#include "pages/playback/playbackenv.h"
#include "pages/playback/recordquery.h"
#include "pages/playback/tickedchannels.h"
#include "widgets/devicenodekeeper.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QVector>
#include <QWidget>

#include <memory>

class CSearchEdit;
class DefDateTimeEdit;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
struct DEVICE_INFO;
struct ORG_INFO;

// The left-hand query panel of the playback page: the tree of organisations, devices and
// channels above the query conditions, and the search. Mode 0 (device panel) lists the logged-in
// devices with a check box on every channel and searches the devices one channel after the
// other; mode 1 (local panel) lists every device and searches the local recording index.
class CPlaybackMenuwnd : public QWidget
{
    Q_OBJECT

public:
    enum Mode {
        kDevicePanel = 0,
        kLocalPanel = 1
    };
    enum Role {
        kRoleId = Qt::UserRole + 1,
        kRoleDevice = Qt::UserRole + 2,
        kRoleKind = Qt::UserRole + 3
    };
    enum Kind {
        kOrgItem = 0,
        kDeviceItem = 1,
        kChannelItem = 2
    };
    static constexpr int kChannelRightPlayback = 0x2;

    CPlaybackMenuwnd(QWidget* parent, int mode, const CPlaybackEnv& env = CPlaybackEnv());
    ~CPlaybackMenuwnd() override;

    int Mode() const { return m_mode; }
    void SendNextQuery();
    // The local search again from a start time (the next page of a search that found more than
    // it lists); the end of the search stays.
    void SearchFrom(qint64 start);
    int GetQueryId(int index, bool strict) const { return m_query.GetQueryId(index, strict); }
    int CurrentQueryId() const { return m_query.CurrentQueryId(); }
    void EnableSearch(bool enable);
    // Fills the by-time play requests of the ticked channels that have a stored answer (at most
    // 9); several is set when more than one was filled.
    int GetTimePlayList(Time_Play_Info_t* requests, int hour, int minute, int second, bool* several);
    const PLAYBACK_QUERY_LIST* QueryList() const { return &m_query.List(); }
    const CTickedChannels& Ticked() const { return m_ticked; }
    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* SearchButton() const { return m_btnSearch; }
    QPushButton* ResultsButton() const { return m_btnSearchResults; }
    QTreeWidgetItem* FindDeviceItem(int deviceId, int orgId);
    QTreeWidgetItem* FindChannelItem(int deviceId, int channel);
    QDateTime Start() const { return m_start; }
    QDateTime End() const { return m_end; }
    int RecordTypeCode() const { return m_recordType; }
    // The local panel's search of the recording index (null on the device panel).
    CLocalRecordSearch* LocalSearch() const { return m_localSearch; }

signals:
    void sig_Searched(long lID, int nChannel, QString text, int source);
    void sig_ShowSearchResults();
    void sig_chanelListChange(long lDevID, int nChannel, QDateTime beg, QDateTime end, int nQueryID);
    void sig_ClearResult();
    void sig_InsertRecords(VG_Record_Result_Info recordInfo);
    void sig_EnableSearch(bool enable);
    void sig_setWndPose(int window, ulong pose, bool time);

public slots:
    void slot_insertDeviceToPlaybackDlg(long id);
    void slot_delDeviceToPlaybackDlg(long id, long orgId);
    void slot_InsertDevice(long id);
    void slot_InsertDevices(const QList<int>& ids);
    void slot_DelDevice(long id, long orgId);
    // Devices deleted as one change (the device is still in the store, which knows its group).
    void slot_DelDevices(const QVector<int>& ids);
    void slot_UpDateDevice(long id);
    void slot_DropDevice(long id, long orgId);
    void slot_AddGroupOrg(long id);
    void slot_DelGroup(long id);
    void slot_UpDateGroup(long id);
    void slot_DropGroup(long childId, long fatherId);
    void btnQueryCondition_click();
    void rdoRecord_click();
    void rdoPicture_click();
    void slot_OnChangeType(int index);
    void slot_btnSearch();
    void btnSearchResults_click();
    void slot_itemClick(QTreeWidgetItem* item, int column);
    void slot_itemChange(QTreeWidgetItem* item, int column);
    void slot_DataChange(const QDate& date);
    void slot_EnableSearch(bool enable);
    void slot_ShowLastQueryResult();
    void slot_refreshChannel(QTreeWidgetItem* item);
    void slot_chanelListChange(QTreeWidgetItem* item);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildForm();
    void FillRecordTypes();
    void ConnectWindow();
    void LoadGroups();
    int AddGroupItem(ORG_INFO& org);
    QTreeWidgetItem* FindGroupItem(QTreeWidgetItem* start, int orgId) const;
    void AddDeviceItem(QTreeWidgetItem* parent, const DEVICE_INFO* dev);
    int HasDeviceItem(int deviceId, int orgId);
    // The device's item when it hangs right under the group.
    QTreeWidgetItem* DeviceItemUnder(int deviceId, int orgId) const;
    void RemoveItem(QTreeWidgetItem* item, bool remove);
    void RemoveCheckedChannels(int deviceId);
    void LoadLoggedInDevices();
    void LoadAllDevices();
    bool HasPlaybackRight(int device, int channel) const;
    bool CheckTimes();
    bool CheckSingleQuery();
    bool CheckMultiQuery();
    void ClearQueryResults();
    void ApplyConditionStyle();
    QString DeviceText(const DEVICE_INFO* dev) const;
    // The local search's answer: the rows listed, or what the operator is told instead.
    void OnLocalAnswer(const CLocalRecordSearch::Answer& answer);
    void ShowSearching(bool searching);

    const int m_mode;
    CPlaybackEnv m_env;
    QMutex m_tickMutex;
    QDateTime m_start;
    QDateTime m_end;
    QTreeWidgetItem* m_root = nullptr;
    // Device id -> its item; the items keep it (CDeviceTreeItem).
    std::shared_ptr<QHash<int, QTreeWidgetItem*>> m_deviceItems = std::make_shared<QHash<int, QTreeWidgetItem*>>();
    int m_recordType = 0;
    int m_pictureMode = 0;
    CRecordQuery m_query;
    CTickedChannels m_ticked;
    CDeviceNodeKeeper m_kept{kRoleId, kRoleKind, kDeviceItem}; // nodes of logged-out devices
    bool m_conditionOpen = true;
    int m_timerId = 0;
    QString m_textColor;
    QString m_dimColor = QStringLiteral("#7e7e7e");
    QVector<VG_Record_File_Info> m_localRows;
    CLocalRecordSearch* m_localSearch = nullptr;
    // What the running local search was asked for, for the words said with its answer.
    struct LocalAsked
    {
        bool channel = false; // a channel was chosen in the tree
        int device = 0;
        int channelId = 0;
        QString timeText;
        bool picture = false;
    } m_localAsked;
    QVector<PLAYBACK_QUERY> m_pendingMulti;

    QPushButton* m_btnDevicetree = nullptr;
    QFrame* m_frameDevicetree = nullptr;
    CSearchEdit* m_lineSearch = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_btnQueryCondition = nullptr;
    QFrame* m_frameQueryCondition = nullptr;
    QRadioButton* m_rdoRecord = nullptr;
    QRadioButton* m_rdoPicture = nullptr;
    QLabel* m_labRecordType = nullptr;
    QComboBox* m_cmbRecordType = nullptr;
    QLabel* m_labStreamType = nullptr;
    QComboBox* m_cmbStreamType = nullptr;
    QLabel* m_labStartTime = nullptr;
    DefDateTimeEdit* m_editStart = nullptr;
    QLabel* m_labFinishTime = nullptr;
    DefDateTimeEdit* m_editFinish = nullptr;
    QLabel* m_spacebtn = nullptr;
    QPushButton* m_btnSearch = nullptr;
    QPushButton* m_btnSearchResults = nullptr;
};
