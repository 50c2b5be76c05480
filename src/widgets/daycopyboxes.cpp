/*
 * Keeps seven day boxes, their copy flags and a box for all days in step. Clicks arrive in two
 * slots that update flags and boxes together, and the day being edited is left out of bulk
 * changes. Call SetCurrentDay before use: until then no box is ticked or locked.
 */
#include "widgets/daycopyboxes.h"

#include "core/initlanguage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>

namespace {

// Day boxes by button-group id: object name and text key.
const char* const kDayBoxes[CDayCopyBoxes::kDays][2] = {
    {"m_ckSun", LANG_KEY("RecordPlan.Sunday")},    {"m_skMon", LANG_KEY("RecordPlan.Monday")},
    {"m_cktue", LANG_KEY("RecordPlan.Tuesday")},   {"m_ckwed", LANG_KEY("RecordPlan.Webnesday")},
    {"m_cksurs", LANG_KEY("RecordPlan.Thursday")}, {"m_ckfr", LANG_KEY("RecordPlan.Friday")},
    {"m_cksat", LANG_KEY("RecordPlan.Saturday")},
};

} // namespace

CDayCopyBoxes::CDayCopyBoxes(QWidget* parent) : QGroupBox(parent)
{
    setMinimumHeight(80);
    setMaximumHeight(100);
    auto* grid = new QGridLayout(this);
    m_copyall_checkbox = new QCheckBox(this);
    m_copyall_checkbox->setObjectName(QStringLiteral("m_copyall_checkbox"));
    grid->addWidget(m_copyall_checkbox, 0, 0, 1, 4, Qt::AlignLeft);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(false);
    for (int d = 0; d < kDays; ++d) {
        m_days[d] = new QCheckBox(this);
        m_days[d]->setObjectName(QString::fromLatin1(kDayBoxes[d][0]));
        m_group->addButton(m_days[d], d);
        // Four days fill row 1 and three fill row 2, so id 4 lands in row 2, column 0.
        grid->addWidget(m_days[d], d < 4 ? 1 : 2, d < 4 ? d : d - 4);
    }
    RetranslateTexts();
    // clicked is sent for user clicks but not for setChecked(), so the slots can set each other's
    // boxes without calling one another.
    connect(m_copyall_checkbox, &QCheckBox::clicked, this, &CDayCopyBoxes::slot_CheckAll);
    connect(m_group, &QButtonGroup::buttonClicked, this, &CDayCopyBoxes::slot_buttonClicked);
}

void CDayCopyBoxes::RetranslateTexts()
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    m_copyall_checkbox->setText(language->Translate(QStringLiteral(LANG_KEY("RecordPlan.CopyAll"))));
    for (int d = 0; d < kDays; ++d)
        m_days[d]->setText(language->Translate(QString::fromLatin1(kDayBoxes[d][1])));
}

void CDayCopyBoxes::SetCurrentDay(int day)
{
    // A day out of range falls back to 0.
    if (day < 0 || day >= kDays)
        day = 0;
    m_current = day;
    m_days[day]->setChecked(true);
    m_copy[day] = true;
    EnableOtherDays(day);
}

void CDayCopyBoxes::EnableOtherDays(int day)
{
    for (int d = 0; d < kDays; ++d)
        m_days[d]->setEnabled(d != day);
}

void CDayCopyBoxes::slot_CheckAll()
{
    const bool all = m_copyall_checkbox->isChecked();
    for (int d = 0; d < kDays; ++d) {
        // The edited day keeps its tick and flag even when all the others are cleared.
        if (d == m_current)
            continue;
        m_days[d]->setChecked(all);
        m_copy[d] = all;
    }
    EnableOtherDays(m_current);
}

void CDayCopyBoxes::slot_buttonClicked(QAbstractButton* box)
{
    const int day = m_group->id(box);
    if (day < 0 || day >= kDays)
        return;
    m_copy[day] = box->isChecked();
    bool all = box->isChecked();
    // The flag just stored takes part too, so the upper box is ticked only when all seven flags
    // are set, and one cleared day unticks it.
    for (bool flag : m_copy)
        all = all && flag;
    m_copyall_checkbox->setChecked(all);
}
