#pragma once

#include "pages/recordplan/recordday.h"
#include "widgets/daycopyboxes.h"
#include "widgets/titledialog.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimeEdit;

// Edits one day of the record plan to the second: six rows of begin, end and the three record
// types, and the days the result is copied to. Accepted only when no row begins after it ends;
// the rows are then packed by the record-plan merge, and an end of 23:59:xx becomes 24:00:00.
class CTimeSect : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kDays = 7;
    static constexpr int kRows = 6;

    explicit CTimeSect(QWidget* parent = nullptr);

    void SetPeriods(const RecordDay& periods);
    void SetCurrentDay(int day);
    int CurrentDay() const { return m_days->CurrentDay(); }
    const RecordDay& Periods() const { return m_periods; }
    bool CopyFlag(int day) const { return m_days->CopyFlag(day); }

    QTimeEdit* BeginEdit(int row) const { return row >= 0 && row < kRows ? m_edbeg[row] : nullptr; }
    QTimeEdit* EndEdit(int row) const { return row >= 0 && row < kRows ? m_edend[row] : nullptr; }
    // column 0 regular, 1 motion detection, 2 alarm
    QCheckBox* TypeBox(int row, int column) const;
    QCheckBox* DayBox(int day) const { return m_days->DayBox(day); }
    QCheckBox* CopyAllBox() const { return m_days->CopyAllBox(); }

    static void ToEndOfDay(int& hour, int& minute, int& second);

public slots:
    void slot_onBtnOk();
    void slot_onBtnCancel();
    void slot_CheckAll();
    void slot_buttonClicked(QAbstractButton* box);

private:
    void RetranslateTexts();

    CDayCopyBoxes* m_days = nullptr;
    RecordDay m_periods;

    QLabel* m_lbStart = nullptr;
    QLabel* m_lbStop = nullptr;
    QLabel* m_typeLabels[3] = {};
    QLabel* m_lbSect[kRows] = {};
    QTimeEdit* m_edbeg[kRows] = {};
    QTimeEdit* m_edend[kRows] = {};
    QCheckBox* m_types[kRows][3] = {};
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
