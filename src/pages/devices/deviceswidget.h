#pragma once

#include "pages/devices/devicesenv.h"

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QVector>
#include <QWidget>

struct DEVICE_INFO;
class CCheckBoxHeaderView;
class CDeviceDeleteRun;
class CIconButton;
class CPortTable;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

// The Devices page: the registered devices in three tables (local, nuvola, CirrusCloud) with
// their state, two counters, the tool-bar commands and each row's modify, configuration, log in
// or out and delete buttons. Rows follow the main window's device signals.
class CDevicesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CDevicesWidget(QWidget* parent = nullptr, CDevicesEnv env = {});
    ~CDevicesWidget() override;

    // Item data roles of a row: the device id in column 1, the group id in column 7, the login
    // button in column 0 and the configuration button in column 8.
    static constexpr int kIdRole = Qt::WhatsThisRole;
    static constexpr int kConfigRole = Qt::FontRole;
    static constexpr int kOperationColumn = 9;
    // The device id on a row's operation cell, so that a row button finds its row by key.
    static constexpr const char* kCellDeviceProperty = "deviceId";
    // Tables up to this many rows (about what a tall screen shows) get every row's buttons at
    // once; longer ones as rows come into view.
    static constexpr int kEagerButtonRows = 40;

    CIconButton* btnAutoSearch = nullptr;
    CIconButton* btnAdd = nullptr;
    CIconButton* btnDelete = nullptr;
    CIconButton* btnImport = nullptr;
    CIconButton* btnBackup = nullptr;
    QPushButton* btnUpStatus = nullptr;
    QLabel* numAllCDevices = nullptr;
    QLabel* numOnlineCDevices = nullptr;
    QProgressBar* deleteProgress = nullptr; // shown while ticked devices are being deleted
    QWidget* tabwidget = nullptr;
    QTabWidget* widgetDevice = nullptr;
    CPortTable* tableAll = nullptr;
    CPortTable* tableNuvo = nullptr;
    CPortTable* tableCir = nullptr;
    QStackedWidget* nuvoSwnd = nullptr;
    QStackedWidget* CirSwnd = nullptr;
    CCheckBoxHeaderView* m_pHeader = nullptr;

    // How often the tables were rebuilt from the store.
    int RebuildCount() const { return m_rebuilds; }
    int FindLocalRow(long id) const;
    int FindNuvoRow(long id) const;
    int FindCirRow(long id) const;
    int OnlineDeviceCount() const;
    // Whether ticked devices are being deleted (a slice at a time).
    bool Deleting() const { return m_deleteRun != nullptr; }

public slots:
    void updateLocalTableWidgetinfo();
    void AdjustColumnWidths();
    void DeleteRow(int row);
    void slot_AddDevice(long id);
    // Devices added as one change (an import): rows appended at once, counters once.
    void slot_AddDevices(const QVector<int>& ids);
    void slot_DelDevice(long id, long orgId);
    // Devices deleted as one change: their rows go, a run of neighbouring rows at a time, and
    // the counters and the check-all box follow once.
    void slot_DelDevices(const QVector<int>& ids);
    void slot_UpdateDevice(long id);
    void slot_LonginDevice(long id);
    void slot_LongoutDevice(long id, long orgId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void btnAutoSearch_click();
    void btnAdd_click();
    void btnCheckDelete_click();
    void btnImport_click();
    void btnBackup_click();
    void btnModify_click();
    void btnConfig_click();
    void btnLogInOrOut_click();
    void btnDelete_click();
    void slot_HeardCheck(bool checked);
    void slot_setHeardCheck(int row, int column);
    void slot_LoginSuccess();
    void slot_LoginCirSuccess();
    void slot_EditGroupOrg(long orgId);
    void btnUpStatus_click();
    void slot_DevStutasResult(int value);
    void EnsureShownRowButtons();
    void ShowDeleteProgress(int done, int total);
    void DeleteFinished(int result);

private:
    // The account page named after the account that logged in, then shown.
    void ShowAccount(QStackedWidget* area, const char* labelName);
    CPortTable* Table(int kind) const;
    void InsertRow(int kind, int row, const DEVICE_INFO& device);
    // Fills a row that exists and is still empty (its buttons come with EnsureRowButtons).
    void FillRow(int kind, int row, const DEVICE_INFO& device);
    // The modify, configuration, log in or out and delete buttons of a row.
    void AddRowButtons(int kind, int row, const DEVICE_INFO& device);
    // Gives the rows in view (every row of a short table) their buttons.
    void EnsureRowButtons(int kind);
    // Appends rows for the devices, each table grown once.
    void AppendRows(const QVector<const DEVICE_INFO*>& devices);
    // Whether the local table's row of the device counts as online now (from the store); keeps
    // the online counter without walking every row on each login.
    void NoteOnline(long id, const DEVICE_INFO* device);
    int FindRow(int kind, long id) const;
    int KindOfTable(const QTableWidget* table) const;
    // The table that lists the device (CDeviceRules::TableOf).
    int KindOf(const DEVICE_INFO& device) const;
    void WriteRow(int kind, int row, const DEVICE_INFO& device, bool building);
    QString MacText(const DEVICE_INFO& device) const;
    // loggingIn: the operator's login of the device is under way. device: whose state it is (0:
    // none named), for the tool tip of a refusal.
    void SetState(QTableWidgetItem* item, int kind, int code, int loginHandle, bool building, bool loggingIn = false,
                  int device = 0);
    // The online (0) or offline (1) picture of the state column.
    const QIcon& StateIcon(int column);
    void SetShownLogin(int kind, int row, bool in);
    void ClearTables();
    // The check-all box from the ticked rows.
    void ShowHeaderCheck();
    // Deletes the devices a slice at a time, the progress shown, the window answering.
    void StartDelete(const QVector<int>& ids);
    // Takes the row's device off the page's own records (row index, online and ticked sets).
    void ForgetRow(long id);
    void UpdateCounters();
    // Reads every local row's online state from the store again.
    void RecountOnline();
    // The table and row of a clicked row button; false when it sits in no row.
    bool RowOfButton(QObject* button, CPortTable** table, int* row) const;
    long RowDeviceId(CPortTable* table, int row) const;
    QString ModelText(int sdkNo) const;
    QString GroupName(int orgId, bool* found) const;
    bool HasGroup(int orgId) const;

    CDevicesEnv m_env;
    CDevicesSignals* m_signals = nullptr;
    int m_rebuilds = 0;
    // Device id -> its row's id item (column 1); the item moves with its row when sorted.
    QHash<long, QTableWidgetItem*> m_rowItems;
    // Local devices that count as online, as last read from the store.
    QSet<long> m_online;
    // Local devices whose row is ticked, so the check-all box follows a tick without a walk.
    QSet<long> m_ticked;
    CDeviceDeleteRun* m_deleteRun = nullptr;
    QIcon m_stateIcons[2];
    QString m_stateIconsFolder;
};
