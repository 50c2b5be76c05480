#pragma once

#include <QDateTimeEdit>

class DefineCalendar;

// Date-time field of the query pages (the program's one date form, 2000-01-01 to 2050-01-01) whose
// drop-down is a DefineCalendar; the calendar's OK carries its day and time into the field. The
// calendar, a few dozen widgets, is built when it first opens (or is asked for), not with the field.
class DefDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit DefDateTimeEdit(QWidget* parent = nullptr);

    // The calendar, built now if it was not yet.
    DefineCalendar* Calendar();
    bool CalendarBuilt() const { return m_pCalendar != nullptr; }

public slots:
    void getDateTime(const QDateTime& dateTime);

protected:
    // Qt reads a press on a pop-up field's frame or padding as a spin step (the combo box's
    // sub-controls share the spin box's numbers), so a click beside the text changed the date.
    // Such a press goes to the text at the nearest point instead; the arrow still opens the calendar.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FollowTime(QTime t);
    bool OnArrow(const QPoint& pos) const;
    // Sends the event to the text field at the point of it nearest to the event's.
    void ToText(QMouseEvent* event);

    DefineCalendar* m_pCalendar = nullptr;
    bool m_pressToText = false;
};
