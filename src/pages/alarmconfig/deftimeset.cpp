/*
 * Edits the six sections of one day in time fields and hands them back when accepted. SetSections
 * fills m_sections and the fields; OK reads all fields into a local array, checks them, stores
 * them in m_sections, packs them and only then accepts. The caller reads Sections() and the copy
 * flags afterwards, and a cancelled dialog leaves m_sections as SetSections set it.
 */
#include "pages/alarmconfig/deftimeset.h"

#include "core/initlanguage.h"
#include "pages/alarmconfig/defenceday.h"
#include "widgets/messageseam.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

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

// QTime ends at 23:59:59, so an end of 24:00:00 is shown as that last second, and slot_onBtnOk
// turns it back into 24:00:00. Fields that form no valid time, such as 12:75:00, are shown as
// midnight.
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
    // Grid row 0 holds the two headings, so section r sits in row r + 1, while object names and
    // shown numbers count from 1.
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

    // Placed under the heading and the six section rows, across all four columns.
    m_days = new CDayCopyBoxes(form);
    grid->addWidget(m_days, DefenceTime::Sections + 1, 0, 1, 4);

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

    // Sets text on the labels and buttons, so it has to run after all of them are made.
    RetranslateTexts();
    connect(btnOk, &QPushButton::clicked, this, &CDefTimeSet::slot_onBtnOk);
    connect(btnCancel, &QPushButton::clicked, this, &CDefTimeSet::slot_onBtnCancel);
}

void CDefTimeSet::RetranslateTexts()
{
    SetTitle(Tr(LANG_KEY("EventCfg.Defence Time")));
    m_lbStart->setText(Tr(LANG_KEY("RecordPlan.StartTime")));
    m_lbStop->setText(Tr(LANG_KEY("RecordPlan.StopTime")));
    for (int r = 0; r < DefenceTime::Sections; ++r)
        m_lbSect[r]->setText(Tr(kSectKeys[r]));
    btnOk->setText(Tr(LANG_KEY("RecordPlan.OK")));
    btnCancel->setText(Tr(LANG_KEY("RecordPlan.Cancel")));
}

QTimeEdit* CDefTimeSet::BeginEdit(int row) const
{
    // A row outside 0 to 5 gives null, which callers have to check.
    return row >= 0 && row < DefenceTime::Sections ? m_edbeg[row] : nullptr;
}

QTimeEdit* CDefTimeSet::EndEdit(int row) const
{
    return row >= 0 && row < DefenceTime::Sections ? m_edend[row] : nullptr;
}

void CDefTimeSet::SetSections(const DEFENCE_SECTION sections[DefenceTime::Sections])
{
    for (int r = 0; r < DefenceTime::Sections; ++r) {
        // The stored values are kept beside the fields, so 24:00:00 stays exact here although its
        // field shows 23:59:59.
        m_sections[r] = sections[r];
        const DEFENCE_SECTION& s = m_sections[r];
        m_edbeg[r]->setTime(ShownTime(s.BeginHour, s.BeginMin, s.BeginSec));
        m_edend[r]->setTime(ShownTime(s.EndHour, s.EndMin, s.EndSec));
    }
}

void CDefTimeSet::SetCurrentDay(int day)
{
    m_days->SetCurrentDay(day);
}

void CDefTimeSet::slot_CheckAll()
{
    m_days->slot_CheckAll();
}

void CDefTimeSet::slot_buttonClicked(QAbstractButton* box)
{
    m_days->slot_buttonClicked(box);
}

void CDefTimeSet::ToEndOfDay(int& hour, int& minute, int& second)
{
    CTimeSections::ToEndOfDay(hour, minute, second);
}

void CDefTimeSet::MergeSection(DEFENCE_SECTION sections[DefenceTime::Sections], const DEFENCE_SECTION& range)
{
    CDefenceDay::Merge(sections, range);
}

// Rebuilds the rows by merging them one by one into an array that starts out empty. Merge skips an
// empty row, so unused rows between used ones leave no gap, and rows that touch or overlap end up
// as one section.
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
    // Filled completely before m_sections is touched: when row 4 is wrong, the good values of rows
    // 1 to 3 are not taken over either.
    DEFENCE_SECTION read[DefenceTime::Sections];
    for (int r = 0; r < DefenceTime::Sections; ++r) {
        const QTime b = m_edbeg[r]->time();
        const QTime e = m_edend[r]->time();
        // Equal times pass, which unused rows need because they show 00:00:00 in both fields.
        if (b > e) {
            CMessageSeam::Show(Tr(LANG_KEY("RecordPlan.The begin time should smaller than the end time")));
            // The dialog stays open with the fields as typed, so the user can correct them.
            return;
        }
        DEFENCE_SECTION& s = read[r];
        s.BeginHour = b.hour();
        s.BeginMin = b.minute();
        s.BeginSec = b.second();
        s.EndHour = e.hour();
        s.EndMin = e.minute();
        s.EndSec = e.second();
        // Only the end is rounded up: an end of 23:59:59 becomes 24:00:00, so the section reaches
        // the end of the day, while a begin stays as typed.
        ToEndOfDay(s.EndHour, s.EndMin, s.EndSec);
    }
    for (int r = 0; r < DefenceTime::Sections; ++r)
        m_sections[r] = read[r];
    // Has to come before accept(), because the caller reads Sections() once the dialog has
    // returned.
    Normalize();
    accept();
}

void CDefTimeSet::slot_onBtnCancel()
{
    reject();
}
