#pragma once

#include "setwise/setwisescreen.h"

#include <QList>

class QCheckBox;
class QHBoxLayout;
class QSpinBox;

// Motion detection of a channel and what an alarm there sets off: alarm outputs, recording, the
// buzzer and how long the alarm is held (command 22).
class CSetwiseAlarm : public CSetwiseScreen
{
    Q_OBJECT
public:
    explicit CSetwiseAlarm(CSetwiseLink* link, QWidget* parent = nullptr);

    void Reload(int channels, int outputs) override;

    QCheckBox* chkMotion = nullptr;
    QSpinBox* spinSensitivity = nullptr;
    QList<QCheckBox*> chkOutputs; // one per alarm output of the device (at most 16)
    QCheckBox* chkRecord = nullptr;
    QCheckBox* chkBuzzer = nullptr;
    QSpinBox* spinHold = nullptr;

protected:
    void Show(const QByteArray& block) override;
    const char* Fill(QByteArray* block) override;

private:
    QWidget* m_outputsBox = nullptr;
    QHBoxLayout* m_outputsRow = nullptr;
};
