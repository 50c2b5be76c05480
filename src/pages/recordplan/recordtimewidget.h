#pragma once

#include "pages/recordplan/recordday.h"
#include "pages/recordplan/recordplanenv.h"

#include <QWidget>

class CRecordTable;
class QCheckBox;
class QLabel;
class QPushButton;

// The week of the record plan: seven day bars (Sunday first) edited with the mouse or, per day,
// in the time-section dialog, and saved into the plan document (backupPeriod.xml) of the store.
class CRecordTimeWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDays = 7;

    explicit CRecordTimeWidget(const CRecordPlanEnv& env = CRecordPlanEnv(), QWidget* parent = nullptr);

    CRecordTable* Table(int day) const { return day >= 0 && day < kDays ? m_tables[day] : nullptr; }
    QPushButton* SetButton(int day) const { return day >= 0 && day < kDays ? m_setButtons[day] : nullptr; }
    QCheckBox* FilterBox(int type) const;
    QPushButton* SaveButton() const { return btnSave; }
    void SetRecordType(int type);
    // Runs the time-section dialog for the day; on OK its periods go to every day ticked there.
    void EditDay(int day);
    // Writes the week into the plan document (backupPeriod.xml); it then counts as saved. False
    // when the file could not be written: the document in memory keeps the saved week and the page
    // says what failed.
    bool WritePlan();
    // After the page put the file written last back to its old content: the week saved before
    // that write counts as saved again, in memory too.
    void TakeBackWrite();
    // The bars differ from the week last loaded or written.
    bool HasUnsavedChanges() const;
    // The week last loaded or written has a period of any type: the backup program has something
    // to record by.
    bool SavedHasPeriods() const;
    // The bars go back to the week last loaded or written.
    void DiscardChanges();

signals:
    // The Save button: the page saves both documents.
    void sig_save();
    // A bar changed, or the week was written or put back.
    void sig_changed();

public slots:
    void slot_ckbclick();
    void slot_setclick();
    void slot_btnSaveclick();

private:
    void LoadRecordPlan();
    // The plan document in memory holds week.
    void FillDocument(const RecordDay (&week)[kDays]);

    CRecordPlanEnv m_env;
    CRecordTable* m_tables[kDays] = {};
    RecordDay m_saved[kDays];
    RecordDay m_previous[kDays]; // saved before the last write, for TakeBackWrite
    QLabel* m_labels[kDays] = {};
    QPushButton* m_setButtons[kDays] = {};
    QCheckBox* ckbRegular = nullptr;
    QCheckBox* ckbMD = nullptr;
    QCheckBox* ckbAlarm = nullptr;
    QPushButton* btnSave = nullptr;
};
