/*
 * Shows a week of arming times as seven bars and opens a dialog to set one day exactly. SetTimes
 * hands each bar a pointer into the caller's table, so bars and dialog results change the same
 * data and no copy has to be written back. The table must therefore outlive its use here, or be
 * replaced by another SetTimes call first.
 */
#include "pages/alarmconfig/defencetimewidget.h"

#include "core/initlanguage.h"
#include "pages/alarmconfig/deftimeset.h"
#include "pages/alarmconfig/timewidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace {

struct DayRow
{
    // The label, bar and button fields become object names; key is the text to translate and row
    // the grid row.
    const char* label;
    const char* key;
    const char* bar;
    const char* button;
    int row;
};

// The index is the day number used for DefenceTime::Day, 0 being Sunday. Grid row 0 holds the
// caption, and row 6 is left free, so Friday follows Thursday at row 7.
const DayRow kDays[DefenceTime::Days] = {
    {"labSun", LANG_KEY("EventCfg.Sunday"), "timeSun", "btnSetSun", 1},
    {"labMon", LANG_KEY("EventCfg.Monday"), "timeMon", "btnSetMon", 2},
    {"labTues", LANG_KEY("EventCfg.Tuesday"), "timeTues", "btnSetTues", 3},
    {"labWed", LANG_KEY("EventCfg.Webnesday"), "timeWeb", "btnSetWed", 4},
    {"labThurs", LANG_KEY("EventCfg.Thursday"), "timeThurs", "btnSetThurs", 5},
    {"labFri", LANG_KEY("EventCfg.Friday"), "timeFri", "btnSetFri", 7},
    {"labSatur", LANG_KEY("EventCfg.Saturday"), "timeSatur", "btnSetSatur", 8},
};

constexpr int kBarHeight = 24;
constexpr int kRowGap = 15;

} // namespace

CDefenceTimeWidget::CDefenceTimeWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CDefenceTimeWidget"));
    resize(586, 400);
    setFixedHeight(400);
    setMaximumWidth(600);
    CInitLanguage* lang = CInitLanguage::GetInstance();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(kRowGap);
    auto* week = new QLabel(lang->Translate(QStringLiteral("EventCfg.Week Plan")), this);
    week->setObjectName(QStringLiteral("labweek"));
    week->setFixedHeight(kBarHeight);
    grid->addWidget(week, 0, 0);
    for (int d = 0; d < DefenceTime::Days; ++d) {
        const DayRow& r = kDays[d];
        auto* label = new QLabel(lang->Translate(QString::fromLatin1(r.key)), this);
        label->setObjectName(QString::fromLatin1(r.label));
        auto* bar = new CTimeWidget(this);
        bar->setObjectName(QString::fromLatin1(r.bar));
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(r.button));
        button->setFixedSize(18, 18);
        // A name as high as its bar, so each row is exactly one bar high.
        label->setFixedHeight(kBarHeight);
        grid->addWidget(label, r.row, 0);
        // Sunday's bar carries the hour scale above a bar as high as the others: it reaches up
        // into the caption's row, and its bar part lies on Sunday's row.
        bar->setFixedHeight(d == 0 ? 2 * kBarHeight + kRowGap : kBarHeight);
        if (d == 0) {
            bar->SetHourScale(true);
            // Spans rows 0 and 1, whose heights and gap add up to the height of this bar: 24 + 15
            // + 24 = 63.
            grid->addWidget(bar, 0, 1, 2, 1, Qt::AlignBottom);
        } else {
            grid->addWidget(bar, r.row, 1);
        }
        grid->addWidget(button, r.row, 2);
        m_bars << bar;
        m_buttons << button;
        connect(button, &QPushButton::clicked, this, &CDefenceTimeWidget::slot_setclick);
    }
    grid->setRowMinimumHeight(6, 0);
    grid->setColumnStretch(1, 1);
    // The rows keep their height in a taller widget; the room left over stays below the week.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  kDays[DefenceTime::Days - 1].row + 1, 0);
}

void CDefenceTimeWidget::SetTimes(DefenceTime* times)
{
    m_pTimes = times;
    for (int d = 0; d < DefenceTime::Days; ++d) {
        // Without a table each bar gets a null day, and OpenSectionDialog refuses to open.
        m_bars[d]->SetDay(times ? times->Day[d] : nullptr);
        m_bars[d]->NormalizePeriods();
        m_bars[d]->Refresh();
    }
}

void CDefenceTimeWidget::slot_setclick()
{
    // A call that does not come from one of the set buttons finds index -1 and opens Sunday.
    const int day = m_buttons.indexOf(qobject_cast<QPushButton*>(sender()));
    OpenSectionDialog(day < 0 ? 0 : day);
}

void CDefenceTimeWidget::OpenSectionDialog(int day)
{
    if (!m_pTimes || day < 0 || day >= DefenceTime::Days)
        return;
    CDefTimeSet dialog(nullptr);
    dialog.SetSections(m_pTimes->Day[day]);
    dialog.SetCurrentDay(day);
    // A runner must return a QDialog result code; any value but Accepted leaves the table as it
    // was.
    const int result = m_runDialog ? m_runDialog(&dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    for (int d = 0; d < DefenceTime::Days; ++d) {
        // The day the dialog was opened for gets no special treatment: it is written only when its
        // own copy flag is set.
        if (!dialog.CopyFlag(d))
            continue;
        for (int s = 0; s < DefenceTime::Sections; ++s)
            m_pTimes->Day[d][s] = dialog.Sections()[s];
        // The bar already points at the changed day, so a repaint is enough.
        m_bars[d]->Refresh();
    }
}
