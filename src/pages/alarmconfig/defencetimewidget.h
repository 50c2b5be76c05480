#pragma once

#include "data/alarmlinktypes.h"

#include <QList>
#include <QWidget>

#include <functional>

class CDefTimeSet;
class CTimeWidget;
class QLabel;
class QPushButton;

// The week of an arming schedule: seven day bars (Sunday first, with the hour scale) and a set
// button per day that opens the section dialog for that day. The bars edit the caller's table in
// place.
class CDefenceTimeWidget : public QWidget
{
    Q_OBJECT
public:
    using DialogRunner = std::function<int(CDefTimeSet* dialog)>;

    explicit CDefenceTimeWidget(QWidget* parent = nullptr);

    // Points the bars at the days of times (not owned), packs each day and repaints.
    void SetTimes(DefenceTime* times);
    DefenceTime* Times() const { return m_pTimes; }
    void OpenSectionDialog(int day);
    // How the section dialog is run (default: exec()); tests answer it.
    void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

    CTimeWidget* Bar(int day) const { return m_bars.value(day); }
    QPushButton* SetButton(int day) const { return m_buttons.value(day); }

public slots:
    void slot_setclick();

private:
    QList<CTimeWidget*> m_bars;
    QList<QPushButton*> m_buttons;
    DefenceTime* m_pTimes = nullptr;
    DialogRunner m_runDialog;
};
