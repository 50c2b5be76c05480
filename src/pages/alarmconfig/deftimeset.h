#pragma once

#include "data/alarmlinktypes.h"
#include "widgets/daycopyboxes.h"
#include "widgets/titledialog.h"

class QCheckBox;
class QAbstractButton;
class QLabel;
class QPushButton;
class QTimeEdit;

// Edits one day of an arming schedule to the second: six rows of begin and end, and the days the
// result is copied to. Accepted only when no row begins after it ends; the rows are then packed
// (touching and overlapping rows join) and an end of 23:59:xx becomes 24:00:00.
class CDefTimeSet : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDefTimeSet(QWidget* parent = nullptr);

    void SetSections(const DEFENCE_SECTION sections[DefenceTime::Sections]);
    void SetCurrentDay(int day);
    int CurrentDay() const { return m_days->CurrentDay(); }
    const DEFENCE_SECTION* Sections() const { return m_sections; }
    bool CopyFlag(int day) const { return m_days->CopyFlag(day); }

    QTimeEdit* BeginEdit(int row) const;
    QTimeEdit* EndEdit(int row) const;
    QCheckBox* DayBox(int day) const { return m_days->DayBox(day); }
    QCheckBox* CopyAllBox() const { return m_days->CopyAllBox(); }

    static void ToEndOfDay(int& hour, int& minute, int& second);
    static void MergeSection(DEFENCE_SECTION sections[DefenceTime::Sections], const DEFENCE_SECTION& range);

public slots:
    void slot_onBtnOk();
    void slot_onBtnCancel();
    void slot_CheckAll();
    void slot_buttonClicked(QAbstractButton* box);

private:
    void RetranslateTexts();
    void Normalize();

    CDayCopyBoxes* m_days = nullptr;
    DEFENCE_SECTION m_sections[DefenceTime::Sections];

    QLabel* m_lbStart = nullptr;
    QLabel* m_lbStop = nullptr;
    QLabel* m_lbSect[DefenceTime::Sections] = {};
    QTimeEdit* m_edbeg[DefenceTime::Sections] = {};
    QTimeEdit* m_edend[DefenceTime::Sections] = {};
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
