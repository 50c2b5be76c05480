/*
 * Maps one channel's alarm settings between a 64-byte block and the widgets of a form. The
 * constructor builds the fixed rows, and Reload fits the row of output boxes to the device before
 * the base class goes on. Show and Fill mirror each other over the same block layout, and both
 * take the position of a box in chkOutputs as its bit in outputMask.
 */
#include "setwise/setwisealarm.h"

#include "setwise/setwiselink.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

namespace {

// The order and width of the fields are the layout of the block itself, so a new field has to come
// out of reserved: 7 + 9 values of 4 bytes make the 64.
struct AlarmBlock
{
    int32_t channel, motionEnabled, sensitivity, outputMask, recordLink, buzzer, holdSeconds;
    int32_t reserved[9];
};
static_assert(sizeof(AlarmBlock) == 64, "alarm block");

// Also keeps the shifts in Show and Fill well inside 32 bits.
constexpr int kMaxOutputs = 16;

} // namespace

CSetwiseAlarm::CSetwiseAlarm(CSetwiseLink* link, QWidget* parent)
    : CSetwiseScreen(link, SETWISE_ALARM, true, QStringLiteral("Alarm"), parent)
{
    chkMotion = new QCheckBox(this);
    chkMotion->setObjectName(QStringLiteral("chkAlarmMotion"));
    Caption(chkMotion, "Setwise.Detect motion");
    AddRow(chkMotion);
    spinSensitivity = new QSpinBox(this);
    spinSensitivity->setObjectName(QStringLiteral("spinAlarmSensitivity"));
    spinSensitivity->setRange(1, 6);
    AddRow("Setwise.Sensitivity (1-6):", spinSensitivity);
    m_outputsBox = new QWidget(this);
    m_outputsBox->setObjectName(QStringLiteral("widgetAlarmOutputs"));
    m_outputsRow = new QHBoxLayout(m_outputsBox);
    m_outputsRow->setContentsMargins(0, 0, 0, 0);
    m_outputsRow->addStretch();
    AddRow("Setwise.Alarm outputs:", m_outputsBox);
    chkRecord = new QCheckBox(this);
    chkRecord->setObjectName(QStringLiteral("chkAlarmRecord"));
    Caption(chkRecord, "Setwise.Record the channel");
    AddRow(chkRecord);
    chkBuzzer = new QCheckBox(this);
    chkBuzzer->setObjectName(QStringLiteral("chkAlarmBuzzer"));
    Caption(chkBuzzer, "Setwise.Sound the buzzer");
    AddRow(chkBuzzer);
    spinHold = new QSpinBox(this);
    spinHold->setObjectName(QStringLiteral("spinAlarmHold"));
    spinHold->setRange(5, 600);
    AddRow("Setwise.Hold the alarm (seconds):", spinHold);
    FinishForm();
}

void CSetwiseAlarm::Reload(int channels, int outputs)
{
    const int wanted = qBound(0, outputs, kMaxOutputs);
    // Surplus boxes go from the end, so those left keep their bit, their number and their checked
    // state.
    while (chkOutputs.size() > wanted)
        delete chkOutputs.takeLast();
    while (chkOutputs.size() < wanted) {
        auto* box = new QCheckBox(QString::number(chkOutputs.size() + 1), m_outputsBox);
        box->setObjectName(QStringLiteral("chkAlarmOutput%1").arg(chkOutputs.size()));
        // The index is the count before the append, which puts the box after the others and ahead
        // of the stretch.
        m_outputsRow->insertWidget(chkOutputs.size(), box);
        chkOutputs.append(box);
    }
    // Comes last, as Show and Fill go by the number of boxes.
    CSetwiseScreen::Reload(channels, outputs);
}

void CSetwiseAlarm::Show(const QByteArray& block)
{
    const AlarmBlock a = CSetwiseLink::Read<AlarmBlock>(block);
    chkMotion->setChecked(a.motionEnabled != 0);
    // The spin box clamps to its range: a 0 from the device shows as 1, and Fill then writes 1.
    spinSensitivity->setValue(a.sensitivity);
    for (int i = 0; i < chkOutputs.size(); ++i)
        chkOutputs[i]->setChecked((a.outputMask >> i) & 1);
    chkRecord->setChecked(a.recordLink != 0);
    chkBuzzer->setChecked(a.buzzer != 0);
    spinHold->setValue(a.holdSeconds);
}

const char* CSetwiseAlarm::Fill(QByteArray* block)
{
    // Starts from the block as it stands, so reserved values go back unchanged.
    AlarmBlock a = CSetwiseLink::Read<AlarmBlock>(*block);
    a.channel = Channel();
    a.motionEnabled = chkMotion->isChecked() ? 1 : 0;
    a.sensitivity = spinSensitivity->value();
    // With 4 boxes, the first and third checked, mask is 5. If the device had 50, clearing the low
    // four bits leaves 48, and the result is 53.
    int32_t mask = 0;
    for (int i = 0; i < chkOutputs.size(); ++i)
        if (chkOutputs[i]->isChecked())
            mask |= int32_t(1) << i;
    // Outputs beyond what the screen shows stay as the device has them.
    a.outputMask = (a.outputMask & ~((int32_t(1) << chkOutputs.size()) - 1)) | mask;
    a.recordLink = chkRecord->isChecked() ? 1 : 0;
    a.buzzer = chkBuzzer->isChecked() ? 1 : 0;
    a.holdSeconds = spinHold->value();
    CSetwiseLink::Write(block, a);
    return nullptr;
}
