#pragma once

#include "pages/recordplan/recordplanenv.h"
#include "widgets/pageleavecalls.h"

#include <QWidget>

class CChannelWidget;
class CIconButton;
class CLoginDeviceTree;
class CRecordTimeWidget;
class QLabel;
class QPushButton;
class QStackedWidget;

// The record plan page: which channels the backup program records (channel management) and the
// week it records them (record plan), with the run button that starts, pauses and resumes the
// backup program. The program reads both from the saved documents, so a save in either view
// writes the other view's unsaved edits too, and leaving the page or the program with edits not
// saved asks first. After a save it offers to restart the program so it takes up the change.
class CRecordPlanWidget : public QWidget, public CPageLeaveCalls
{
    Q_OBJECT
public:
    explicit CRecordPlanWidget(const CRecordPlanEnv& env = CRecordPlanEnv(), QWidget* parent = nullptr);

    QPushButton* RunButton() const { return btnRun; }
    QLabel* RunLabel() const { return labRun; }
    CIconButton* ChannelTab() const { return btnChannelManagement; }
    CIconButton* PlanTab() const { return btnRecordPlan; }
    QStackedWidget* Views() const { return stackedWidget; }
    CLoginDeviceTree* Tree() const { return treeWidget; }
    CChannelWidget* Channels() const { return ChannelWidget; }
    CRecordTimeWidget* Week() const { return TimeWidget; }
    QPushButton* SaveButton() const { return btnSave; }
    // Either view holds edits not saved yet.
    bool HasUnsavedChanges() const;
    bool ConfirmLeave() override;

signals:
    void sig_SendBackUpProgressInfo(int nType);

public slots:
    void slot_ChangeBackUpBtn();
    void slot_btnRunclick();
    void slot_tabclick();
    void slot_ChannelDouble(int deviceId, int channel);
    void slot_btnSaveclick();
    void slot_save();

private:
    // Writes what is unsaved in either view, and a view named here whatever it holds, as one: both
    // files or neither. False, and the operator told which file failed, when not all were written.
    bool WriteUnsaved(bool channelsAnyway = false, bool planAnyway = false);
    // The restart question (asked always, or only while the backup program runs) and the log line.
    void AfterSave(bool askAlways);

    CRecordPlanEnv m_env;
    bool m_startFailed = false;
    bool m_notTakenUp = false;
    int m_lastState = 0;
    QLabel* labRun = nullptr;
    QPushButton* btnRun = nullptr;
    CIconButton* btnChannelManagement = nullptr;
    CIconButton* btnRecordPlan = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    CLoginDeviceTree* treeWidget = nullptr;
    CChannelWidget* ChannelWidget = nullptr;
    QPushButton* btnSave = nullptr;
    CRecordTimeWidget* TimeWidget = nullptr;
};
