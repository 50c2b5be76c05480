#include "pages/alarmconfig/deftimeset.h"

#include "core/initlanguage.h"
#include "pages/alarmconfig/defenceday.h"
#include "widgets/messageseam.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Day boxes by button-group id (Sunday 0 .. Saturday 6): object name and text key.
const char* const kDayBoxes[DefenceTime::Days][2] = {
    {"m_ckSun", LANG_KEY("RecordPlan.Sunday")},    {"m_skMon", LANG_KEY("RecordPlan.Monday")},
    {"m_cktue", LANG_KEY("RecordPlan.Tuesday")},   {"m_ckwed", LANG_KEY("RecordPlan.Webnesday")},
    {"m_cksurs", LANG_KEY("RecordPlan.Thursday")}, {"m_ckfr", LANG_KEY("RecordPlan.Friday")},
    {"m_cksat", LANG_KEY("RecordPlan.Saturday")},
};

const char* const kSectKeys[DefenceTime::Sections] = {
    LANG_KEY("RecordPlan.Sect_1"), LANG_KEY("RecordPlan.Sect_2"), LANG_KEY("RecordPlan.Sect_3"),
    LANG_KEY("RecordPlan.Sect_4"), LANG_KEY("RecordPlan.Sect_5"), LANG_KEY("RecordPlan.Sect_6"),
};

QTimeEdit* NewTimeEdit(QWidget* parent, const QString& name, const QTime& time)
{
    auto* edit = new QTimeEdit(time, parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setMinimumHeight(23);
    return edit;
}

QTime ShownTime(int hour, int minute, int second)
{
    if (hour >= 24)
        return QTime(23, 59, 59);
    const QTime t(hour, minute, second);
    return t.isValid() ? t : QTime(0, 0, 0);
}

} // namespace

CDefTimeSet::CDefTimeSet(QWidget* parent) : CTitleDialog(parent, true)
{
    QWidget* form = AddContentForm(QStringLiteral("CDefTimeSet"), QSize(314, 330), QStringLiteral("verticalLayout"));
    auto* grid = new QGridLayout(form);
    m_lbStart = new QLabel(form);
    m_lbStart->setObjectName(QStringLiteral("m_lbStart"));
    m_lbStart->setFixedHeight(20);
    m_lbStop = new QLabel(form);
    m_lbStop->setObjectName(QStringLiteral("m_lbStop"));
    m_lbStop->setFixedHeight(20);
    grid->addWidget(m_lbStart, 0, 1);
    grid->addWidget(m_lbStop, 0, 3);
    for (int r = 0; r < DefenceTime::Sections; ++r) {
        m_lbSect[r] = new QLabel(form);
        m_lbSect[r]->setObjectName(QStringLiteral("m_lbSect_%1").arg(r + 1));
        m_lbSect[r]->setMinimumWidth(80);
        m_edbeg[r] = NewTimeEdit(form, QStringLiteral("m_edbeg%1").arg(r + 1), QTime(0, 0, 0));
        m_edend[r] = NewTimeEdit(form, QStringLiteral("m_edend%1").arg(r + 1), QTime(23, 59, 59));
        auto* dash = new QLabel(QStringLiteral("——"), form);
        dash->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_lbSect[r], r + 1, 0);
        grid->addWidget(m_edbeg[r], r + 1, 1);
        grid->addWidget(dash, r + 1, 2);
        grid->addWidget(m_edend[r], r + 1, 3);
    }

    auto* box = new QGroupBox(form);
    box->setMinimumHeight(80);
    box->setMaximumHeight(100);
    auto* boxGrid = new QGridLayout(box);
    m_copyall_checkbox = new QCheckBox(box);
    m_copyall_checkbox->setObjectName(QStringLiteral("m_copyall_checkbox"));
    boxGrid->addWidget(m_copyall_checkbox, 0, 0, 1, 4, Qt::AlignLeft);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(false);
    for (int d = 0; d < DefenceTime::Days; ++d) {
        m_days[d] = new QCheckBox(box);
        m_days[d]->setObjectName(QString::fromLatin1(kDayBoxes[d][0]));
        m_group->addButton(m_days[d], d);
        boxGrid->addWidget(m_days[d], d < 4 ? 1 : 2, d < 4 ? d : d - 4);
    }
    grid->addWidget(box, DefenceTime::Sections + 1, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnOk, btnCancel}) {
        b->setMinimumSize(70, 24);
        b->setMaximumWidth(80);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, DefenceTime::Sections + 2, 0, 1, 4);

    RetranslateTexts();
    connect(btnOk, &QPushButton::clicked, this, &CDefTimeSet::slot_onBtnOk);
    connect(btnCancel, &QPushButton::clicked, this, &CDefTimeSet::slot_onBtnCancel);
    connect(m_copyall_checkbox, &QCheckBox::clicked, this, &CDefTimeSet::slot_CheckAll);
    connect(m_group, &QButtonGroup::buttonClicked, this, &CDefTimeSet::slot_buttonClicked);
}

void CDefTimeSet::RetranslateTexts()
{
    SetTitle(Tr(LANG_KEY("EventCfg.Defence Time")));
    m_lbStart->setText(Tr(LANG_KEY("RecordPlan.StartTime")));
    m_lbStop->setText(Tr(LANG_KEY("RecordPlan.StopTime")));
    for (int r = 0; r < DefenceTime::Sections; ++r)
        m_lbSect[r]->setText(Tr(kSectKeys[r]));
    m_copyall_checkbox->setText(Tr(LANG_KEY("RecordPlan.CopyAll")));
    for (int d = 0; d < DefenceTime::Days; ++d)
        m_days[d]->setText(Tr(kDayBoxes[d][1]));
    btnOk->setText(Tr(LANG_KEY("RecordPlan.OK")));
    btnCancel->setText(Tr(LANG_KEY("RecordPlan.Cancel")));
}

QTimeEdit* CDefTimeSet::BeginEdit(int row) const
{
    return row >= 0 && row < DefenceTime::Sections ? m_edbeg[row] : nullptr;
}

QTimeEdit* CDefTimeSet::EndEdit(int row) const
{
    return row >= 0 && row < DefenceTime::Sections ? m_edend[row] : nullptr;
}

QCheckBox* CDefTimeSet::DayBox(int day) const
{
    return day >= 0 && day < DefenceTime::Days ? m_days[day] : nullptr;
}

void CDefTimeSet::SetSections(const DEFENCE_SECTION sections[DefenceTime::Sections])
{
    for (int r = 0; r < DefenceTime::Sections; ++r) {
        m_sections[r] = sections[r];
        const DEFENCE_SECTION& s = m_sections[r];
        m_edbeg[r]->setTime(ShownTime(s.BeginHour, s.BeginMin, s.BeginSec));
        m_edend[r]->setTime(ShownTime(s.EndHour, s.EndMin, s.EndSec));
    }
}

void CDefTimeSet::SetCurrentDay(int day)
{
    if (day < 0 || day >= DefenceTime::Days)
        day = 0;
    m_nCurrentDay = day;
    m_days[day]->setChecked(true);
    m_copy[day] = true;
    EnableOtherDays(day);
}

void CDefTimeSet::EnableOtherDays(int day)
{
    for (int d = 0; d < DefenceTime::Days; ++d)
        m_days[d]->setEnabled(d != day);
}

void CDefTimeSet::slot_CheckAll()
{
    const bool all = m_copyall_checkbox->isChecked();
    for (int d = 0; d < DefenceTime::Days; ++d) {
        if (d == m_nCurrentDay)
            continue;
        m_days[d]->setChecked(all);
        m_copy[d] = all;
    }
    EnableOtherDays(m_nCurrentDay);
}

void CDefTimeSet::slot_buttonClicked(QAbstractButton* box)
{
    const int day = m_group->id(box);
    if (day < 0 || day >= DefenceTime::Days)
        return;
    m_copy[day] = box->isChecked();
    bool all = box->isChecked();
    for (bool flag : m_copy)
        all = all && flag;
    m_copyall_checkbox->setChecked(all);
}

void CDefTimeSet::ToEndOfDay(int& hour, int& minute, int& second)
{
    if (hour == 23 && minute == 59) {
        hour = 24;
        minute = 0;
        second = 0;
    }
}

void CDefTimeSet::MergeSection(DEFENCE_SECTION sections[DefenceTime::Sections], const DEFENCE_SECTION& range)
{
    CDefenceDay::Merge(sections, range);
}

void CDefTimeSet::Normalize()
{
    DEFENCE_SECTION packed[DefenceTime::Sections];
    for (const DEFENCE_SECTION& s : m_sections)
        MergeSection(packed, s);
    for (int r = 0; r < DefenceTime::Sections; ++r)
        m_sections[r] = packed[r];
}

void CDefTimeSet::slot_onBtnOk()
{
    DEFENCE_SECTION read[DefenceTime::Sections];
    for (int r = 0; r < DefenceTime::Sections; ++r) {
        const QTime b = m_edbeg[r]->time();
        const QTime e = m_edend[r]->time();
        if (b > e) {
            CMessageSeam::Show(Tr(LANG_KEY("RecordPlan.The begin time should smaller than the end time")));
            return;
        }
        DEFENCE_SECTION& s = read[r];
        s.BeginHour = b.hour();
        s.BeginMin = b.minute();
        s.BeginSec = b.second();
        s.EndHour = e.hour();
        s.EndMin = e.minute();
        s.EndSec = e.second();
        ToEndOfDay(s.EndHour, s.EndMin, s.EndSec);
    }
    for (int r = 0; r < DefenceTime::Sections; ++r)
        m_sections[r] = read[r];
    Normalize();
    accept();
}

void CDefTimeSet::slot_onBtnCancel()
{
    reject();
}
