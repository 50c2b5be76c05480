#pragma once

#include <QGroupBox>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

// The "copy to days" part of the day dialogs of a week schedule: a "copy to all days" box above
// seven day boxes (button-group ids Sunday 0 .. Saturday 6). The day being edited stays ticked
// and cannot be unticked; the copy flags follow the boxes.
class CDayCopyBoxes : public QGroupBox
{
    Q_OBJECT
public:
    static constexpr int kDays = 7;

    explicit CDayCopyBoxes(QWidget* parent = nullptr);

    void SetCurrentDay(int day);
    int CurrentDay() const { return m_current; }
    bool CopyFlag(int day) const { return day >= 0 && day < kDays && m_copy[day]; }
    QCheckBox* DayBox(int day) const { return day >= 0 && day < kDays ? m_days[day] : nullptr; }
    QCheckBox* CopyAllBox() const { return m_copyall_checkbox; }
    void RetranslateTexts();

public slots:
    void slot_CheckAll();
    void slot_buttonClicked(QAbstractButton* box);

private:
    void EnableOtherDays(int day);

    QButtonGroup* m_group = nullptr;
    QCheckBox* m_copyall_checkbox = nullptr;
    QCheckBox* m_days[kDays] = {};
    bool m_copy[kDays] = {};
    int m_current = 0;
};
