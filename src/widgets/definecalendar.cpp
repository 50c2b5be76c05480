/*
 * Puts a bar above and a bar below Qt's month grid and keeps the year and month boxes in step with
 * the grid's page. A change in a box goes through ComboBoxSlots and UpdatePage to the grid, and a
 * page turned in the grid comes back through CurPageChange; the circle ends because setting an
 * index or page already in force emits nothing. The selected day lives in the base class and the
 * time of day in m_pTime, and the two meet when OK emits setFinished.
 */
#include "widgets/definecalendar.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "widgets/skinstyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
QPushButton* MakeArrow(QWidget* parent, const QString& picture)
{
    auto* button = new QPushButton(parent);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(20, 20));
    button->setIcon(QIcon(SkinPath(picture)));
    // Clicking an arrow leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

// The range is set first because UpdateYear fills the year box from it, and the bars are built
// before UpdateYear and CurPageChange because both write to the boxes.
DefineCalendar::DefineCalendar(QWidget* parent) : QCalendarWidget(parent)
{
    setMinimumDate(FirstDate());
    setMaximumDate(LastDate());
    BuildBars();
    setMinimumHeight(240);
    setNavigationBarVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Ties the calendar's size to its layout's size hint, so it makes room for the added bars and
    // cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(this, &QCalendarWidget::currentPageChanged, this, &DefineCalendar::CurPageChange);
    UpdateYear();
    // UpdateYear leaves the year box on 2000, and filling the months leaves January; this moves
    // both to the page the grid shows.
    CurPageChange(yearShown(), monthShown());
}

// Qt deletes these widgets through their parents. The signals are connected last, so filling the
// boxes does not run the slots.
void DefineCalendar::BuildBars()
{
    m_pTop = new QWidget(this);
    m_pYearBack = MakeArrow(m_pTop, QStringLiteral("/Playback/al.png"));
    m_pYear = new QComboBox(m_pTop);
    m_pYearForward = MakeArrow(m_pTop, QStringLiteral("/Playback/ar.png"));
    m_pMonthBack = MakeArrow(m_pTop, QStringLiteral("/Playback/al.png"));
    m_pMonth = new QComboBox(m_pTop);
    m_pMonthForward = MakeArrow(m_pTop, QStringLiteral("/Playback/ar.png"));
    m_pBottom = new QWidget(this);
    m_pTimeLabel = new QLabel(m_pBottom);
    m_pTime = new QTimeEdit(m_pBottom);
    m_pClear = new QPushButton(m_pBottom);
    m_pToday = new QPushButton(m_pBottom);
    m_pOk = new QPushButton(m_pBottom);

    // Plain list views, so that the style sheet reaches the drop-down lists.
    m_pYear->setView(new QListView(m_pYear));
    m_pMonth->setView(new QListView(m_pMonth));

    // The order matters: entry 0 is January, and the other methods take the month as index + 1.
    const char* const months[] = {
        LANG_KEY("MyCtrl.Jan"), LANG_KEY("MyCtrl.Feb"), LANG_KEY("MyCtrl.Mar"), LANG_KEY("MyCtrl.Apr"),
        LANG_KEY("MyCtrl.May"), LANG_KEY("MyCtrl.Jun"), LANG_KEY("MyCtrl.Jul"), LANG_KEY("MyCtrl.Aug"),
        LANG_KEY("MyCtrl.Sep"), LANG_KEY("MyCtrl.Oct"), LANG_KEY("MyCtrl.Nov"), LANG_KEY("MyCtrl.Dec"),
    };
    for (const char* key : months)
        m_pMonth->addItem(Translate(QString::fromLatin1(key)));

    auto* top = new QHBoxLayout(m_pTop);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(0);
    top->addWidget(m_pYearBack);
    top->addWidget(m_pYear);
    top->addWidget(m_pYearForward);
    top->addStretch(1);
    top->addWidget(m_pMonthBack);
    top->addWidget(m_pMonth);
    top->addWidget(m_pMonthForward);

    m_pTimeLabel->setText(Translate("MyCtrl.Time"));
    m_pTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    // Typed or stepped with the keys and the wheel; spin arrows would crowd the bar.
    m_pTime->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pClear->setText(Translate("MyCtrl.Clear"));
    m_pToday->setText(Translate("MyCtrl.Today"));
    m_pOk->setText(Translate("MyCtrl.Ok"));
    for (QPushButton* button : {m_pClear, m_pToday, m_pOk})
        button->setFixedSize(50, 24);
    auto* bottom = new QHBoxLayout(m_pBottom);
    bottom->setSpacing(0);
    bottom->addWidget(m_pTimeLabel);
    bottom->addWidget(m_pTime);
    bottom->addSpacing(4);
    bottom->addStretch(1);
    bottom->addWidget(m_pClear);
    bottom->addWidget(m_pToday);
    bottom->addWidget(m_pOk);

    // QCalendarWidget lays itself out in a vertical box, so the bars can go above and below its
    // grid. Without that layout they would remain children with no place in it.
    auto* own = qobject_cast<QVBoxLayout*>(layout());
    if (own) {
        own->insertWidget(0, m_pTop);
        own->addWidget(m_pBottom);
    }

    m_pTop->setObjectName(QStringLiteral("CalTopWidget"));
    for (QPushButton* button : {m_pYearBack, m_pYearForward, m_pMonthBack, m_pMonthForward})
        button->setObjectName(QStringLiteral("CalPushBtnT1"));
    m_pYear->setObjectName(QStringLiteral("CalComboBox"));
    m_pMonth->setObjectName(QStringLiteral("CalComboBox"));
    m_pBottom->setObjectName(QStringLiteral("CalBottomWidget"));
    m_pTimeLabel->setObjectName(QStringLiteral("CalLabel"));
    m_pTime->setObjectName(QStringLiteral("CalTimeEdit"));
    for (QPushButton* button : {m_pClear, m_pToday, m_pOk})
        button->setObjectName(QStringLiteral("CalPushBtnT2"));

    for (QPushButton* button : {m_pYearBack, m_pYearForward, m_pMonthBack, m_pMonthForward, m_pOk})
        connect(button, &QPushButton::clicked, this, &DefineCalendar::BtnSlots);
    connect(m_pToday, &QPushButton::clicked, this, &DefineCalendar::SetToday);
    connect(m_pClear, &QPushButton::clicked, this, &DefineCalendar::ClearTime);
    connect(m_pYear, qOverload<int>(&QComboBox::currentIndexChanged), this, &DefineCalendar::ComboBoxSlots);
    connect(m_pMonth, qOverload<int>(&QComboBox::currentIndexChanged), this, &DefineCalendar::ComboBoxSlots);
}

// Adds one entry a year, 51 for 2000 to 2050. The list must start at kFirstYear, since other
// methods use year - kFirstYear as the index. The box ends on its first year, so the shown year
// has to be selected again afterwards.
void DefineCalendar::UpdateYear()
{
    // Clearing and refilling change the current index; unblocked, that would pull the grid to
    // 2000.
    const QSignalBlocker block(m_pYear);
    m_pYear->clear();
    // Years are numbers, not texts to translate.
    for (int year = minimumDate().year(); year <= maximumDate().year(); ++year)
        m_pYear->addItem(QString::number(year));
}

void DefineCalendar::UpdatePage()
{
    bool ok = false;
    const int year = m_pYear->currentText().toInt(&ok, 10);
    // An empty year box gives no number, and the page stays as it is.
    if (!ok)
        return;
    setCurrentPage(year, m_pMonth->currentIndex() + 1);
}

void DefineCalendar::ComboBoxSlots(int index)
{
    Q_UNUSED(index);
    UpdatePage();
}

// Setting the year box can itself turn the page, using the month box's old value. With the boxes
// on January 2000 and a page of June 2024, index 24 first shows January 2024, then index 5 brings
// June back. This works because month is a copy that the nested call does not touch.
void DefineCalendar::CurPageChange(int year, int month)
{
    m_pYear->setCurrentIndex(year - kFirstYear);
    m_pMonth->setCurrentIndex(month - 1);
}

// Serves the arrows and OK, told apart by sender(), so a direct call does nothing.
void DefineCalendar::BtnSlots()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    if (button == m_pOk) {
        const QDate date = selectedDate();
        // The date is the selected day, not the page: with 5 March selected and June showing, OK
        // still reports 5 March.
        emit setFinished(QDateTime(date, m_pTime->time()));
        emit clicked(date);
        emit activated(date);
        return;
    }
    // The arrows stop at the ends of their lists and do not carry over: forward from December
    // stays on December of the same year.
    if (button == m_pYearBack)
        m_pYear->setCurrentIndex(qMax(0, m_pYear->currentIndex() - 1));
    else if (button == m_pYearForward)
        m_pYear->setCurrentIndex(qMin(m_pYear->count() - 1, m_pYear->currentIndex() + 1));
    else if (button == m_pMonthBack)
        m_pMonth->setCurrentIndex(qMax(0, m_pMonth->currentIndex() - 1));
    else if (button == m_pMonthForward)
        m_pMonth->setCurrentIndex(qMin(m_pMonth->count() - 1, m_pMonth->currentIndex() + 1));
    UpdatePage();
}

// Fills in the present day and time but does not emit setFinished; that waits for OK.
void DefineCalendar::SetToday()
{
    // Read once, so the day and the time cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    setSelectedDate(now.date());
    // Turns the page to today's month even when today was already selected and another month was
    // showing.
    m_pYear->setCurrentIndex(now.date().year() - kFirstYear);
    m_pMonth->setCurrentIndex(now.date().month() - 1);
    m_pTime->setTime(now.time());
}

// Sets midnight; the selected day and the page stay.
void DefineCalendar::ClearTime()
{
    m_pTime->setTime(QTime(0, 0, 0, 0));
}

void DefineCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    const int style = CAppContext::GetInstance()->nStyle;
    // Tested before the month, so the selected day stands out even when it shows as a neighbouring
    // month's day. The painter is shared between cells, hence save and restore.
    if (date == selectedDate()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(style == 2 ? QColor(0, 120, 215) : QColor(198, 1, 35));
        painter->drawRect(rect);
        painter->setPen(Qt::white);
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    } else if (date.year() == yearShown() && date.month() == monthShown()) {
        QCalendarWidget::paintCell(painter, rect, date);
    } else {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // Days of the neighbouring months are filled and greyed: near black in style 1, grey-blue
        // in the others.
        painter->setBrush(style == 1 ? QColor(25, 28, 32) : QColor(174, 182, 197));
        painter->drawRect(rect);
        painter->setPen(QColor(65, 65, 65));
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
}
