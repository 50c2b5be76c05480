/*
 * Edits the recording settings and week schedule of one channel, held in a packed 64-byte block.
 * The constructor builds one row of choosers for each day, and the day number indexes the
 * captions, the three control arrays and the block's day entries alike. Show copies a block into
 * the controls, bringing odd values into range, and Fill checks the day spans before it copies the
 * controls back. The base screen decides when either runs.
 */
#include "setwise/setwiserecord.h"

#include "setwise/setwiselink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace {

#pragma pack(push, 1)
// One day's single span in whole hours, four bytes in the block.
struct RecordDay
{
    uint8_t type, startHour, endHour, pad;
};
struct RecordBlock
{
    int32_t channel, enabled, stream, preSeconds, postSeconds;
    RecordDay day[7];
    int32_t reserved[4];
};
#pragma pack(pop)
// Five numbers of 4 bytes, seven days of 4 bytes and four reserved numbers: 20 + 28 + 16 = 64.
static_assert(sizeof(RecordBlock) == 64, "record block");

// In the order of the block's day entries, so day[0] is Monday.
const char* const kDays[7] = {"Setwise.Monday", "Setwise.Tuesday",  "Setwise.Wednesday", "Setwise.Thursday",
                              "Setwise.Friday", "Setwise.Saturday", "Setwise.Sunday"};

} // namespace

CSetwiseRecord::CSetwiseRecord(CSetwiseLink* link, QWidget* parent)
    : CSetwiseScreen(link, SETWISE_RECORD, true, QStringLiteral("Record"), parent)
{
    chkEnabled = new QCheckBox(this);
    chkEnabled->setObjectName(QStringLiteral("chkRecordEnabled"));
    Caption(chkEnabled, "Setwise.Record this channel");
    AddRow(chkEnabled);
    cmbStream = new QComboBox(this);
    cmbStream->setObjectName(QStringLiteral("cmbRecordStream"));
    AddItems(cmbStream, {"Setwise.Main stream", "Setwise.Sub stream"});
    AddRow("Setwise.Stream:", cmbStream);
    spinPre = new QSpinBox(this);
    spinPre->setObjectName(QStringLiteral("spinRecordPre"));
    spinPre->setRange(0, 30);
    AddRow("Setwise.Seconds before an event:", spinPre);
    spinPost = new QSpinBox(this);
    spinPost->setObjectName(QStringLiteral("spinRecordPost"));
    spinPost->setRange(0, 300);
    AddRow("Setwise.Seconds after an event:", spinPost);

    auto* week = new QWidget(this);
    week->setObjectName(QStringLiteral("widgetRecordWeek"));
    auto* grid = new QGridLayout(week);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int d = 0; d < 7; ++d) {
        auto* day = new QLabel(week);
        day->setObjectName(QStringLiteral("labRecordDay%1").arg(d));
        Caption(day, kDays[d]);
        cmbDayType[d] = new QComboBox(week);
        cmbDayType[d]->setObjectName(QStringLiteral("cmbRecordType%1").arg(d));
        // The position of an item is the type number stored in the block, 0 to 3, so the order
        // must not change.
        AddItems(cmbDayType[d], {"Setwise.No recording", "Setwise.Regular", "Setwise.Motion", "Setwise.Alarm"});
        spinDayStart[d] = new QSpinBox(week);
        spinDayStart[d]->setObjectName(QStringLiteral("spinRecordStart%1").arg(d));
        spinDayStart[d]->setRange(0, 23);
        spinDayStart[d]->setSuffix(QStringLiteral(":00"));
        spinDayEnd[d] = new QSpinBox(week);
        spinDayEnd[d]->setObjectName(QStringLiteral("spinRecordEnd%1").arg(d));
        // Starts run from 0 to 23 and ends from 1 to 24, so a whole day is 0:00 to 24:00.
        spinDayEnd[d]->setRange(1, 24);
        spinDayEnd[d]->setSuffix(QStringLiteral(":00"));
        grid->addWidget(day, d, 0);
        grid->addWidget(cmbDayType[d], d, 1);
        grid->addWidget(spinDayStart[d], d, 2);
        grid->addWidget(spinDayEnd[d], d, 3);
    }
    // The choosers keep their natural widths; what is left stays empty at the right.
    grid->setColumnStretch(4, 1);
    AddRow(week);
    FinishForm();
}

void CSetwiseRecord::Show(const QByteArray& block)
{
    const RecordBlock r = CSetwiseLink::Read<RecordBlock>(block);
    chkEnabled->setChecked(r.enabled != 0);
    // Any stream number other than 1 shows as the main stream.
    cmbStream->setCurrentIndex(r.stream == 1 ? 1 : 0);
    spinPre->setValue(r.preSeconds);
    spinPost->setValue(r.postSeconds);
    for (int d = 0; d < 7; ++d) {
        // A type above 3 shows as the last item, since an index outside the list would leave the
        // box without a choice.
        cmbDayType[d]->setCurrentIndex(qBound(0, int(r.day[d].type), 3));
        spinDayStart[d]->setValue(r.day[d].startHour);
        // The spin box raises an end hour of 0 to 1, its lowest value.
        spinDayEnd[d]->setValue(r.day[d].endHour);
    }
}

const char* CSetwiseRecord::Fill(QByteArray* block)
{
    // Every day is checked, even one set to no recording. A span over midnight is refused: 22:00
    // to 6:00 fails because 6 <= 22.
    for (int d = 0; d < 7; ++d)
        if (spinDayEnd[d]->value() <= spinDayStart[d]->value())
            return "Setwise.A day's recording must end after it starts.";
    RecordBlock r = CSetwiseLink::Read<RecordBlock>(*block);
    r.channel = Channel();
    r.enabled = chkEnabled->isChecked() ? 1 : 0;
    r.stream = cmbStream->currentIndex() == 1 ? 1 : 0;
    r.preSeconds = spinPre->value();
    r.postSeconds = spinPost->value();
    // The old pad byte is read before the entry is replaced, so it goes back unchanged.
    for (int d = 0; d < 7; ++d)
        r.day[d] = RecordDay{uint8_t(cmbDayType[d]->currentIndex()), uint8_t(spinDayStart[d]->value()),
                             uint8_t(spinDayEnd[d]->value()), r.day[d].pad};
    CSetwiseLink::Write(block, r);
    return nullptr;
}
