#pragma once

#include "setwise/setwisescreen.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

// Recording of a channel: on or off, the stream, seconds kept before and after an event, and the
// week's schedule, one time span and record type a day (command 21).
class CSetwiseRecord : public CSetwiseScreen
{
    Q_OBJECT
public:
    explicit CSetwiseRecord(CSetwiseLink* link, QWidget* parent = nullptr);

    QCheckBox* chkEnabled = nullptr;
    QComboBox* cmbStream = nullptr;
    QSpinBox* spinPre = nullptr;
    QSpinBox* spinPost = nullptr;
    QComboBox* cmbDayType[7] = {};
    QSpinBox* spinDayStart[7] = {};
    QSpinBox* spinDayEnd[7] = {};

protected:
    void Show(const QByteArray& block) override;
    const char* Fill(QByteArray* block) override;
};
