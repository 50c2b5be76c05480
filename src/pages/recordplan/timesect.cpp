/*
 * Builds a six-row grid for one day of periods, fills it from a RecordDay and turns the controls
 * back into one on OK. SetPeriods loads m_periods and the controls; slot_onBtnOk reads the
 * controls into a separate day and replaces m_periods only when no row has been refused. A caller
 * therefore loads the periods and the current day first, runs the dialog, and reads Periods() and
 * CopyFlag() once it was accepted. The day ticks live in the CDayCopyBoxes child, to which the day
 * methods forward.
 */
#include "pages/recordplan/timesect.h"

#include "core/initlanguage.h"
#include "widgets/messageseam.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace {

// Looks the text up at each call, so a caller gets it in the language set at that moment.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Type columns: header object name, text key and the type bit.
const char* const kTypeNames[3] = {"labRegular", "labMD", "labAlarm"};
// Shares its index with kTypeNames and kTypeBits: the box in column c has the header kTypeKeys[c]
// and stands for the bit kTypeBits[c]. Reordering one array alone would save a tick under the
// wrong type.
const char* const kTypeKeys[3] = {LANG_KEY("RecordPlan.Regular"), LANG_KEY("RecordPlan.MD"),
                                  LANG_KEY("RecordPlan.Alarm")};
const int kTypeBits[3] = {RecordRegular, RecordMD, RecordAlarm};
const char* const kSectKeys[CTimeSect::kRows] = {
    LANG_KEY("RecordPlan.Sect_1"), LANG_KEY("RecordPlan.Sect_2"), LANG_KEY("RecordPlan.Sect_3"),
    LANG_KEY("RecordPlan.Sect_4"), LANG_KEY("RecordPlan.Sect_5"), LANG_KEY("RecordPlan.Sect_6"),
};

// QTime is invalid for parts out of range, such as 12:75:00, and a time edit ignores an invalid
// time and would keep showing the one before. Midnight is shown instead.
QTime Shown(int hour, int minute, int second)
{
    const QTime t(hour, minute, second);
    return t.isValid() ? t : QTime(0, 0, 0);
}

} // namespace

CTimeSect::CTimeSect(QWidget* parent) : CTitleDialog(parent, true)
{
    QWidget* form = AddContentForm(QStringLiteral("CTimeSect"), QSize(514, 331), QStringLiteral("verticalLayout"));
    auto* grid = new QGridLayout(form);
    m_lbStart = new QLabel(form);
    m_lbStart->setObjectName(QStringLiteral("m_lbStart"));
    m_lbStop = new QLabel(form);
    m_lbStop->setObjectName(QStringLiteral("m_lbStop"));
    grid->addWidget(m_lbStart, 0, 1);
    grid->addWidget(m_lbStop, 0, 3);
    // Column 4 holds no widget: it is the gap between the times and the type boxes, which start at
    // column 5.
    grid->setColumnMinimumWidth(4, 12);
    for (int c = 0; c < 3; ++c) {
        m_typeLabels[c] = new QLabel(form);
        m_typeLabels[c]->setObjectName(QString::fromLatin1(kTypeNames[c]));
        m_typeLabels[c]->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_typeLabels[c], 0, 5 + c);
    }
    for (int r = 0; r < kRows; ++r) {
        m_lbSect[r] = new QLabel(form);
        m_lbSect[r]->setObjectName(QStringLiteral("m_lbSect_%1").arg(r + 1));
        // Until SetPeriods runs, a row spans 00:00:00 to 23:59:59 with no type ticked.
        m_edbeg[r] = new QTimeEdit(QTime(0, 0, 0), form);
        m_edbeg[r]->setObjectName(QStringLiteral("m_edbeg%1").arg(r + 1));
        m_edend[r] = new QTimeEdit(QTime(23, 59, 59), form);
        m_edend[r]->setObjectName(QStringLiteral("m_edend%1").arg(r + 1));
        for (QTimeEdit* e : {m_edbeg[r], m_edend[r]}) {
            e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            e->setMinimumHeight(23);
        }
        auto* dash = new QLabel(QStringLiteral("——"), form);
        dash->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_lbSect[r], r + 1, 0);
        grid->addWidget(m_edbeg[r], r + 1, 1);
        grid->addWidget(dash, r + 1, 2);
        grid->addWidget(m_edend[r], r + 1, 3);
        for (int c = 0; c < 3; ++c) {
            m_types[r][c] = new QCheckBox(form);
            m_types[r][c]->setObjectName(QStringLiteral("ckb%1%2").arg(r + 1).arg(c + 1));
            // Room around the indicator, so the box reads as a box and not a dot.
            m_types[r][c]->setMinimumSize(24, 22);
            m_types[r][c]->setToolTip(Tr(kTypeKeys[c]));
            grid->addWidget(m_types[r][c], r + 1, 5 + c, Qt::AlignCenter);
        }
    }

    m_days = new CDayCopyBoxes(form);
    // Spans the 8 columns of the grid: section, begin, dash, end, gap and three types. The period
    // rows take grid rows 1 to kRows, so this row comes right after them.
    grid->addWidget(m_days, kRows + 1, 0, 1, 8);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 20, 0, 0);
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
    grid->addLayout(buttons, kRows + 2, 0, 1, 8);

    // Must follow the creation of the labels and both buttons, since it sets their texts through
    // the member pointers.
    RetranslateTexts();
    connect(btnOk, &QPushButton::clicked, this, &CTimeSect::slot_onBtnOk);
    connect(btnCancel, &QPushButton::clicked, this, &CTimeSect::slot_onBtnCancel);
}

void CTimeSect::RetranslateTexts()
{
    SetTitle(Tr(LANG_KEY("RecordPlan.Record Plan Time")));
    m_lbStart->setText(Tr(LANG_KEY("RecordPlan.StartTime")));
    m_lbStop->setText(Tr(LANG_KEY("RecordPlan.StopTime")));
    for (int c = 0; c < 3; ++c)
        m_typeLabels[c]->setText(Tr(kTypeKeys[c]));
    for (int r = 0; r < kRows; ++r)
        m_lbSect[r]->setText(Tr(kSectKeys[r]));
    btnOk->setText(Tr(LANG_KEY("RecordPlan.OK")));
    btnCancel->setText(Tr(LANG_KEY("RecordPlan.Cancel")));
}

QCheckBox* CTimeSect::TypeBox(int row, int column) const
{
    return row >= 0 && row < kRows && column >= 0 && column < 3 ? m_types[row][column] : nullptr;
}

// The clamped times are stored in m_periods as well as shown. A period of 18:00:00 to 24:00:00
// becomes 18:00:00 to 23:59:59 here, and Periods() returns that until OK moves the end back to
// 24:00:00.
void CTimeSect::SetPeriods(const RecordDay& periods)
{
    m_periods = periods;
    for (int r = 0; r < kRows; ++r) {
        RecordPeriod& p = m_periods[size_t(r)];
        // A time edit cannot show 24:00:00.
        if (p.BeginHour >= 24) {
            p.BeginHour = 23;
            p.BeginMinute = 59;
            p.BeginSecond = 59;
        }
        if (p.EndHour >= 24) {
            p.EndHour = 23;
            p.EndMinute = 59;
            p.EndSecond = 59;
        }
        m_edbeg[r]->setTime(Shown(p.BeginHour, p.BeginMinute, p.BeginSecond));
        m_edend[r]->setTime(Shown(p.EndHour, p.EndMinute, p.EndSecond));
        for (int c = 0; c < 3; ++c)
            m_types[r][c]->setChecked((p.Type & kTypeBits[c]) != 0);
    }
}

void CTimeSect::SetCurrentDay(int day)
{
    m_days->SetCurrentDay(day);
}

void CTimeSect::slot_CheckAll()
{
    m_days->slot_CheckAll();
}

void CTimeSect::slot_buttonClicked(QAbstractButton* box)
{
    m_days->slot_buttonClicked(box);
}

void CTimeSect::ToEndOfDay(int& hour, int& minute, int& second)
{
    CTimeSections::ToEndOfDay(hour, minute, second);
}

// Refuses the whole day at the first row that begins after it ends: the dialog stays open and
// m_periods keeps what it had. Rows without a ticked type are checked too.
void CTimeSect::slot_onBtnOk()
{
    RecordDay read;
    for (int r = 0; r < kRows; ++r) {
        const QTime b = m_edbeg[r]->time();
        const QTime e = m_edend[r]->time();
        // Compares the times as entered, before the end is moved to 24:00:00, so 23:59:30 to
        // 23:59:10 is refused. Equal times pass.
        if (b > e) {
            CMessageSeam::Show(Tr(LANG_KEY("RecordPlan.The begin time should smaller than the end time")));
            return;
        }
        // Starts from zero, so the type holds just the bits of the ticked boxes and nothing of the
        // loaded type.
        int type = 0;
        for (int c = 0; c < 3; ++c)
            type |= m_types[r][c]->isChecked() ? kTypeBits[c] : 0;
        int eh = e.hour(), em = e.minute(), es = e.second();
        ToEndOfDay(eh, em, es);
        // Make takes seconds since midnight: a begin of 08:30:00 is 30600, and an end moved to
        // 24:00:00 is 24 * 3600 = 86400.
        read[size_t(r)] = RecordPeriod::Make(b.msecsSinceStartOfDay() / 1000, eh * 3600 + em * 60 + es, type);
        // Reserved has no control, so it is carried over from the same row of the loaded day. This
        // has to happen before Normalize, while row numbers still match.
        read[size_t(r)].Reserved = m_periods[size_t(r)].Reserved;
    }
    m_periods = read;
    // Comes before accept(), because the caller reads Periods() once the dialog has closed.
    CRecordDay::Normalize(m_periods);
    accept();
}

void CTimeSect::slot_onBtnCancel()
{
    reject();
}
