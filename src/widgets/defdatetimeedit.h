#pragma once

#include <QDateTimeEdit>

class DefineCalendar;

// Date-time field of the query pages ("yyyy/M/d H:mm:ss", 2000-01-01 to 2050-01-01) whose
// drop-down is a DefineCalendar; the calendar's OK carries its day and time into the field.
class DefDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit DefDateTimeEdit(QWidget* parent = nullptr);

    DefineCalendar* Calendar() const { return m_pCalendar; }

public slots:
    void getDateTime(const QDateTime& dateTime);

private:
    DefineCalendar* m_pCalendar = nullptr;
};
