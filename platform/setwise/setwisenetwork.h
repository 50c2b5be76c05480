#pragma once

#include "setwise/setwisescreen.h"

class QLineEdit;
class QSpinBox;

// The device's network settings: address, mask, gateway and port (command 41, whole device).
class CSetwiseNetwork : public CSetwiseScreen
{
    Q_OBJECT
public:
    explicit CSetwiseNetwork(CSetwiseLink* link, QWidget* parent = nullptr);

    // Four dotted decimal numbers 0-255, nothing else.
    static bool IsIPv4(const QString& text);
    // An IPv4 mask: ones, then only zeros.
    static bool IsMask(const QString& text);

    QLineEdit* lineIp = nullptr;
    QLineEdit* lineMask = nullptr;
    QLineEdit* lineGateway = nullptr;
    QSpinBox* spinPort = nullptr;

protected:
    void Show(const QByteArray& block) override;
    const char* Fill(QByteArray* block) override;
};
