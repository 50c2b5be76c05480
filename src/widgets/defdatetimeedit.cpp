#include "widgets/defdatetimeedit.h"

#include "core/timetext.h"
#include "widgets/definecalendar.h"
#include "widgets/skinstyle.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimeEdit>

DefDateTimeEdit::DefDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    setCalendarPopup(true);
    m_pCalendar = new DefineCalendar(this);
    m_pCalendar->setLocale(QLocale(QLocale::English));
    setDisplayFormat(QLatin1String(CTimeText::kEditDateTime));
    setCalendarWidget(m_pCalendar);
    // A click on a day only selects it; the pop-up stays open until OK.
    disconnect(m_pCalendar, &QCalendarWidget::clicked, nullptr, nullptr);
    connect(m_pCalendar, &DefineCalendar::setFinished, this, &DefDateTimeEdit::getDateTime);
    setStyleSheet(ReadSkinStyle(QStringLiteral("Calendarsheet.qss")));
    setMinimumDate(DefineCalendar::FirstDate());
    setMaximumDate(DefineCalendar::LastDate());
    m_pCalendar->SetToday();
    // The pop-up's time field shows the field's own time, so that picking a day keeps the time
    // the operator set (and a field never set keeps its 00:00:00, the start of the day).
    FollowTime(time());
    connect(this, &QDateTimeEdit::timeChanged, this, &DefDateTimeEdit::FollowTime);
}

void DefDateTimeEdit::FollowTime(QTime t)
{
    m_pCalendar->TimeEdit()->setTime(t);
}

void DefDateTimeEdit::getDateTime(const QDateTime& dateTime)
{
    setDateTime(dateTime);
}

bool DefDateTimeEdit::OnArrow(const QPoint& pos) const
{
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = true;
    opt.frame = true;
    opt.subControls = QStyle::SC_All;
    return style()->hitTestComplexControl(QStyle::CC_ComboBox, &opt, pos, this) == QStyle::SC_ComboBoxArrow;
}

void DefDateTimeEdit::ToText(QMouseEvent* event)
{
    QLineEdit* text = lineEdit();
    const QRect r = text->geometry();
    const QPoint pos = event->position().toPoint();
    const QPoint nearest(qBound(r.left(), pos.x(), r.right()), qBound(r.top(), pos.y(), r.bottom()));
    QMouseEvent moved(event->type(), QPointF(text->mapFrom(this, nearest)), event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(text, &moved);
    event->accept();
}

void DefDateTimeEdit::mousePressEvent(QMouseEvent* event)
{
    m_pressToText = event->button() == Qt::LeftButton && !OnArrow(event->position().toPoint());
    if (!m_pressToText) {
        QDateTimeEdit::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    ToText(event);
}

void DefDateTimeEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressToText)
        ToText(event);
    else
        QDateTimeEdit::mouseMoveEvent(event);
}

void DefDateTimeEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressToText) {
        QDateTimeEdit::mouseReleaseEvent(event);
        return;
    }
    m_pressToText = false;
    ToText(event);
    // The clicked section is taken whole, so that typed digits replace it; with only the cursor
    // placed, a digit went in beside the old ones and the field refused the number.
    if (!lineEdit()->hasSelectedText())
        setSelectedSection(currentSection());
}
