#include "widgets/defdatetimeedit.h"

#include "core/timetext.h"
#include "widgets/definecalendar.h"
#include "widgets/skinstyle.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimeEdit>

DefDateTimeEdit::DefDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    // Qt builds its pop-up only when it opens and then takes the calendar set before; ours is set
    // just before that (Calendar()), never Qt's own.
    setCalendarPopup(true);
    setDisplayFormat(QLatin1String(CTimeText::kEditDateTime));
    setStyleSheet(ReadSkinStyle(QStringLiteral("Calendarsheet.qss")));
    setMinimumDate(DefineCalendar::FirstDate());
    setMaximumDate(DefineCalendar::LastDate());
    // A new field holds today at the start of the day.
    setDate(QDate::currentDate());
    connect(this, &QDateTimeEdit::timeChanged, this, &DefDateTimeEdit::FollowTime);
}

DefineCalendar* DefDateTimeEdit::Calendar()
{
    if (m_pCalendar)
        return m_pCalendar;
    m_pCalendar = new DefineCalendar(this);
    m_pCalendar->setLocale(QLocale(QLocale::English));
    m_pCalendar->SetToday();
    setCalendarWidget(m_pCalendar);
    // A click on a day only selects it; the pop-up stays open until OK.
    disconnect(m_pCalendar, &QCalendarWidget::clicked, nullptr, nullptr);
    connect(m_pCalendar, &DefineCalendar::setFinished, this, &DefDateTimeEdit::getDateTime);
    // The pop-up's time field shows the field's own time, so that picking a day keeps the time
    // the operator set (and a field never set keeps its 00:00:00, the start of the day).
    FollowTime(time());
    return m_pCalendar;
}

void DefDateTimeEdit::FollowTime(QTime t)
{
    if (m_pCalendar)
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
        if (event->button() == Qt::LeftButton && !isReadOnly())
            Calendar();
        QDateTimeEdit::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    ToText(event);
}

void DefDateTimeEdit::keyPressEvent(QKeyEvent* event)
{
    // The keys that open Qt's pop-up (as a combo box's do) find the calendar built.
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_F4 || (alt && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)))
        Calendar();
    QDateTimeEdit::keyPressEvent(event);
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
