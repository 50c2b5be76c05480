#pragma once

#include "data/alarmlinkitem.h"
#include "pages/alarmconfig/eventcfgenv.h"

#include <QWidget>

#include <memory>

class CDefenceTimeWidget;
class CLoginDeviceTree;
class CQuadrix;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidgetItem;

// The event configuration page: pick an alarm source (a video channel, an alarm input or a
// device), then for each alarm type of that source whether linkage is on, the notify options,
// the record option, the channels that open in the alarm video grid (the policy table over a grid
// laid out as the alarm pop-up's) and the week arming schedule. Every edit goes into a working
// copy of the source; "Save" puts the copy into the alarm-link store and writes alarmlink.xml.
class CEventCfg : public QWidget
{
    Q_OBJECT
public:
    explicit CEventCfg(QWidget* parent = nullptr, CEventCfgEnv env = CEventCfgEnv());
    ~CEventCfg() override;

    // Policy table columns.
    enum Column {
        ColWindow,
        ColDevice,
        ColChannel,
        ColPreset,
        ColStream,
        ColStay,
        ColOperation,
        ColumnCount
    };

    void AddAlarmTypeRow(const QString& key, int alarmType);
    void RefreshArmedMarks();
    void AddPolicyRow(const ALARM_LINK_POLICY& policy);
    void RemovePolicyRow(int row);
    int FindPolicyRow(int window) const;

    // Edits of the shown source that "Save" has not stored yet.
    bool HasUnsavedEdits() const;

    // For tests: the working copy and the configuration shown.
    const CAlarmLinkItem* WorkingCopy() const { return m_work.get(); }
    CAlarmEventConfig* CurrentConfig() const { return m_cfg; }
    CQuadrix* Grid() const { return m_pQuadrix; }
    CLoginDeviceTree* SourceTree() const { return m_pTree; }
    CLoginDeviceTree* ChannelTree() const { return m_pLinkTree; }
    CDefenceTimeWidget* DefenceTime() const { return m_pDefence; }
    QCheckBox* RecordBox() const { return m_pRecord; }
    QComboBox* RecordTimeBox() const { return m_pRecordTime; }
    QLabel* RecordNote() const { return m_pRecordNote; }

public slots:
    void slot_disable();
    void slot_currentCHNNL(int device, int channel, int channelType);
    void slot_currentRowChanged(int row);
    void slot_btnDeleteclick();
    void slot_DragEvent(QTreeWidgetItem* item, int window);
    void slot_ChangeWnd(int from, int to);
    void slot_itemChange(QTableWidgetItem* item);
    void slot_btnOpenclick();
    void slot_btnEmapclick();
    void slot_btnPictureclick();
    void slot_btnSoundclick();
    void slot_cbkStatechange(int state);
    void slot_wndNumberChanged(int count);
    void slot_cmbcurrentChanged(int index);
    void slot_currentItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
    void slot_btnSaveclick();

private:
    void BuildForm();
    void BuildPolicyTable();
    void ApplyStyle();
    void FillAlarmTypes(int channelType);
    void LoadSource(int device, int channel, int channelType);
    bool IsShownSource(int device, int channel, int channelType) const;
    // The tree goes back to the shown source, whose edits stay on screen.
    void ReturnToSource();
    // Puts the working copy into the store and writes the document; false when nothing was written.
    bool SaveWorkingCopy();
    void ClearPolicyRows();
    QString DeviceName(int device, bool* found) const;
    QPushButton* MarkerOfRow(int row) const;
    bool PolicyOfRow(int row, ALARM_LINK_POLICY* out) const;
    // Adds a policy to the configuration and shows it; the one that held its window leaves.
    void PlacePolicy(const ALARM_LINK_POLICY& policy);

    CEventCfgEnv m_env;
    CQuadrix* m_pQuadrix = nullptr;
    CLoginDeviceTree* m_pTree = nullptr;
    CLoginDeviceTree* m_pLinkTree = nullptr;
    std::unique_ptr<CAlarmLinkItem> m_work;
    // The source as loaded or last saved, with the defaults of every type shown since: what the
    // working copy is compared with to find unsaved edits.
    std::unique_ptr<CAlarmLinkItem> m_base;
    bool m_hasSource = false;
    CAlarmEventConfig* m_cfg = nullptr;
    QCheckBox* m_pRecord = nullptr;
    QComboBox* m_pRecordTime = nullptr;
    QLabel* m_pRecordNote = nullptr;
    bool m_buildingRows = false;

    QWidget* treewidget = nullptr;
    QWidget* listWnd = nullptr;
    QWidget* eventWnd = nullptr;
    QLabel* labAlarmEvent = nullptr;
    QListWidget* listWidget = nullptr;
    QLabel* labAlarmType = nullptr;
    QPushButton* btnOpen = nullptr;
    QTabWidget* tabWidget = nullptr;
    QPushButton* btnEmap = nullptr;
    QPushButton* btnPicture = nullptr;
    QPushButton* btnSound = nullptr;
    QTableWidget* tableWidget = nullptr;
    CDefenceTimeWidget* m_pDefence = nullptr;
    QPushButton* btnSave = nullptr;
};
