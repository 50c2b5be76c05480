#include "widgets/defdatetimeedit.h"

#include "widgets/definecalendar.h"
#include "widgets/skinstyle.h"

DefDateTimeEdit::DefDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    setCalendarPopup(true);
    m_pCalendar = new DefineCalendar(this);
    m_pCalendar->setLocale(QLocale(QLocale::English));
    setDisplayFormat(QStringLiteral("yyyy/M/d H:mm:ss"));
    setCalendarWidget(m_pCalendar);
    // A click on a day only selects it; the pop-up stays open until OK.
    disconnect(m_pCalendar, &QCalendarWidget::clicked, nullptr, nullptr);
    connect(m_pCalendar, &DefineCalendar::setFinished, this, &DefDateTimeEdit::getDateTime);
    setStyleSheet(ReadSkinStyle(QStringLiteral("Calendarsheet.qss")));
    setMinimumDate(DefineCalendar::FirstDate());
    setMaximumDate(DefineCalendar::LastDate());
    m_pCalendar->SetToday();
}

void DefDateTimeEdit::getDateTime(const QDateTime& dateTime)
{
    setDateTime(dateTime);
}
