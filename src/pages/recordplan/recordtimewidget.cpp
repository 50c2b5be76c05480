/*
 * Edits the week of the record plan, one bar per day, and moves it to and from the store's
 * document. The bars hold what is on screen, m_saved what the last load or write left as saved,
 * and m_previous what was saved before the last write. Its save button only emits sig_save; the
 * owner then calls WritePlan, and TakeBackWrite if that write has to be undone. Edits touch only
 * the bars until then, so unsaved changes are found by comparing bars with m_saved.
 */
#include "pages/recordplan/recordtimewidget.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "pages/recordplan/recordtable.h"
#include "pages/recordplan/timesect.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Per day (Sunday 0 .. Saturday 6): label, bar and set button names, and the label's key.
struct DayNames
{
    const char* label;
    const char* table;
    const char* button;
    const char* key;
};
// The position in this table is the day number passed to FindWeek and AddWeek, so reordering the
// rows would show and save periods under the wrong day.
const DayNames kDayNames[CRecordTimeWidget::kDays] = {
    {"labSun", "tableSun", "btnSetSun", LANG_KEY("RecordPlan.Sunday")},
    {"labMon", "tableMon", "btnSetMon", LANG_KEY("RecordPlan.Monday")},
    {"labTues", "tableTues", "btnSetTues", LANG_KEY("RecordPlan.Tuesday")},
    {"labWed", "tableWed", "btnSetWed", LANG_KEY("RecordPlan.Webnesday")},
    {"labThurs", "tableThurs", "btnSetThurs", LANG_KEY("RecordPlan.Thursday")},
    {"labFri", "tableFri", "btnSetFri", LANG_KEY("RecordPlan.Friday")},
    {"labSatur", "tableSatur", "btnSetSatur", LANG_KEY("RecordPlan.Saturday")},
};

} // namespace

CRecordTimeWidget::CRecordTimeWidget(const CRecordPlanEnv& env, QWidget* parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("CRecordTimeWidget"));
    resize(647, 388);
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    filters->addStretch();
    ckbRegular = new QCheckBox(Tr(LANG_KEY("RecordPlan.Regular")), this);
    ckbRegular->setObjectName(QStringLiteral("ckbRegular"));
    ckbMD = new QCheckBox(Tr(LANG_KEY("RecordPlan.MD")), this);
    ckbMD->setObjectName(QStringLiteral("ckbMD"));
    ckbAlarm = new QCheckBox(Tr(LANG_KEY("RecordPlan.Alarm")), this);
    ckbAlarm->setObjectName(QStringLiteral("ckbAlarm"));
    for (QCheckBox* box : {ckbRegular, ckbMD, ckbAlarm}) {
        filters->addWidget(box);
        connect(box, &QCheckBox::clicked, this, &CRecordTimeWidget::slot_ckbclick);
    }
    // Does not run slot_ckbclick, which listens to clicked. The bars agree all the same, because a
    // new CRecordTable starts with RecordRegular.
    ckbRegular->setChecked(true);
    layout->addLayout(filters);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    for (int d = 0; d < kDays; ++d) {
        m_labels[d] = new QLabel(Tr(kDayNames[d].key), this);
        m_labels[d]->setObjectName(QString::fromLatin1(kDayNames[d].label));
        m_labels[d]->setMinimumHeight(23);
        m_tables[d] = new CRecordTable(this);
        m_tables[d]->setObjectName(QString::fromLatin1(kDayNames[d].table));
        // Only the top row draws the hours. All bars share one grid column and so one width, which
        // makes its numbers hold for the rows below.
        m_tables[d]->SetHourScale(d == 0);
        connect(m_tables[d], &CRecordTable::sig_changed, this, &CRecordTimeWidget::sig_changed);
        m_setButtons[d] = new QPushButton(this);
        m_setButtons[d]->setObjectName(QString::fromLatin1(kDayNames[d].button));
        m_setButtons[d]->setFixedSize(18, 18);
        m_setButtons[d]->setToolTip(Tr(LANG_KEY("RecordPlan.Record Plan Time")));
        connect(m_setButtons[d], &QPushButton::clicked, this, &CRecordTimeWidget::slot_setclick);
        grid->addWidget(m_labels[d], d, 0);
        grid->addWidget(m_tables[d], d, 1);
        grid->addWidget(m_setButtons[d], d, 2);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnSave = new QPushButton(Tr(LANG_KEY("RecordPlan.Save")), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setMinimumSize(75, 23);
    bottom->addWidget(btnSave);
    layout->addLayout(bottom);
    connect(btnSave, &QPushButton::clicked, this, &CRecordTimeWidget::slot_btnSaveclick);

    // Comes last because it fills the bars created above.
    LoadRecordPlan();
}

// Knows single types only; a combination of type bits gives null.
QCheckBox* CRecordTimeWidget::FilterBox(int type) const
{
    switch (type) {
    case RecordRegular: return ckbRegular;
    case RecordMD: return ckbMD;
    case RecordAlarm: return ckbAlarm;
    default: return nullptr;
    }
}

// Changes what the next press draws or erases; the periods already on the bars stay as they are.
void CRecordTimeWidget::SetRecordType(int type)
{
    for (CRecordTable* t : m_tables)
        t->SetRecordType(type);
}

void CRecordTimeWidget::slot_ckbclick()
{
    auto* clicked = qobject_cast<QCheckBox*>(sender());
    if (!clicked)
        return;
    // Makes the three boxes exclusive. Clicking the ticked box would untick it, and this ticks it
    // again, so one type is always chosen.
    for (QCheckBox* box : {ckbRegular, ckbMD, ckbAlarm})
        box->setChecked(box == clicked);
    SetRecordType(clicked == ckbRegular ? RecordRegular : clicked == ckbMD ? RecordMD : RecordAlarm);
}

void CRecordTimeWidget::LoadRecordPlan()
{
    CXmlBackupPeriodTimeManager& plan = m_env.Store()->BackupPeriods();
    for (int d = 0; d < kDays; ++d) {
        RecordDay day;
        // A day missing from the document gives a null week and is loaded as an empty day.
        CXmlBackupWeek* week = plan.FindWeek(d);
        size_t slot = 0;
        for (CXmlBackupPeriod* p = week ? week->GetFirstPeriod() : nullptr; p && slot < day.size();
             p = week->GetNextPeriod()) {
            // A period without length takes no slot, so the rest close up: document periods 0, 1
            // and 2 with 1 empty land in slots 0 and 1. Periods beyond the day's slots are not
            // loaded.
            if (p->StartTime == p->EndTime)
                continue;
            day[slot] = RecordPeriod::Make(p->StartTime, p->EndTime, p->type);
            ++slot;
        }
        // Must come before SetSlots, which emits sig_changed: a listener that asks for unsaved
        // changes would otherwise compare the new bar with the old saved day.
        m_saved[d] = day;
        m_tables[d]->SetSlots(day);
    }
}

// Compares contents and keeps no edit flag, so an edit that is drawn and then exactly undone no
// longer counts as a change.
bool CRecordTimeWidget::HasUnsavedChanges() const
{
    for (int d = 0; d < kDays; ++d)
        if (!(m_tables[d]->Slots() == m_saved[d]))
            return true;
    return false;
}

bool CRecordTimeWidget::SavedHasPeriods() const
{
    // Looks at the saved week and not at the bars. One slot with a type and a positive length is
    // enough.
    for (const RecordDay& day : m_saved)
        for (const RecordPeriod& p : day)
            if (p.Type != 0 && p.End() > p.Begin())
                return true;
    return false;
}

// Only the bars need resetting, since the store's document did not receive the edits. Each bar
// emits sig_changed, so listeners hear of it once per day.
void CRecordTimeWidget::DiscardChanges()
{
    for (int d = 0; d < kDays; ++d)
        m_tables[d]->SetSlots(m_saved[d]);
}

void CRecordTimeWidget::slot_btnSaveclick()
{
    emit sig_save();
}

// Rebuilds the document in memory from the given week and does not write the file. Clearing first
// is what removes periods erased on the bars.
void CRecordTimeWidget::FillDocument(const RecordDay (&week)[kDays])
{
    CXmlBackupPeriodTimeManager& plan = m_env.Store()->BackupPeriods();
    plan.Clear();
    for (int d = 0; d < kDays; ++d) {
        CXmlBackupWeek* doc = plan.AddWeek(d);
        const RecordDay& day = week[d];
        for (int j = 0; j < int(day.size()); ++j) {
            const RecordPeriod& p = day[size_t(j)];
            // The slot index becomes the period's number and empty slots are passed over, so a day
            // using slots 0 and 2 is stored with the numbers 0 and 2.
            if (p.End() > p.Begin() && !doc->FindPeriod(j))
                doc->AddPeriod(j, 2, p.Begin(), p.End(), p.Type);
        }
    }
}

bool CRecordTimeWidget::WritePlan()
{
    RecordDay shown[kDays];
    // Copied once, so that the week put into the document is the same one later recorded as saved.
    for (int d = 0; d < kDays; ++d)
        shown[d] = m_tables[d]->Slots();
    FillDocument(shown);
    // Save reports success as 0. On failure the bars keep the edits and m_saved is unchanged, so
    // the week still counts as unsaved and can be written again.
    if (m_env.Store()->BackupPeriods().Save() != 0) {
        // The program reads the file next: memory keeps what the file holds.
        FillDocument(m_saved);
        return false;
    }
    for (int d = 0; d < kDays; ++d) {
        // The old saved day has to be moved to m_previous before it is overwritten, or
        // TakeBackWrite would have nothing to return to.
        m_previous[d] = m_saved[d];
        m_saved[d] = shown[d];
    }
    // Emitted only after all days are copied, so listeners see the week as fully saved.
    emit sig_changed();
    return true;
}

// Valid only after a successful WritePlan: before the first one m_previous is still empty, and
// this would blank the saved week. It restores m_saved and the document in memory, not the file.
// The bars keep the edits, which therefore count as unsaved again.
void CRecordTimeWidget::TakeBackWrite()
{
    for (int d = 0; d < kDays; ++d)
        m_saved[d] = m_previous[d];
    FillDocument(m_saved);
    emit sig_changed();
}

void CRecordTimeWidget::slot_setclick()
{
    for (int d = 0; d < kDays; ++d)
        if (sender() == m_setButtons[d])
            EditDay(d);
}

void CRecordTimeWidget::EditDay(int day)
{
    if (day < 0 || day >= kDays)
        return;
    CTimeSect dialog(this);
    // The dialog is given the day's periods to start from, and the bars change only once it is
    // accepted; rejecting it leaves the week as it was.
    dialog.SetPeriods(m_tables[day]->Slots());
    dialog.SetCurrentDay(day);
    if (m_env.Run(&dialog) != QDialog::Accepted)
        return;
    // A day ticked for copying has its periods replaced as a whole, not merged. The edited day is
    // included whatever its own flag says. Nothing is saved yet: the changed bars count as unsaved
    // edits.
    for (int d = 0; d < kDays; ++d)
        if (d == day || dialog.CopyFlag(d))
            m_tables[d]->SetSlots(dialog.Periods());
}
