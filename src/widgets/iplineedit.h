#pragma once

#include <QLineEdit>

class COneIPLineEdit;

// IPv4 address field: four octet fields side by side in one framed line edit, with a dot
// painted between neighbours. The focus moves on as soon as an octet cannot grow further.
class CIPLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CIPLineEdit(QWidget* parent = nullptr);

    bool SetOctet(int value, int index);
    qint64 GetOctet(int index) const;
    QString GetIPText() const;
    bool HasEmptyOctet() const;
    COneIPLineEdit* Octet(int index) const;

    // Whether an octet holding text moves the focus on: three digits, or two digits that
    // cannot take a third (30 to 99, 26 to 29).
    static bool OctetComplete(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    COneIPLineEdit* m_octets[4] = {nullptr, nullptr, nullptr, nullptr};
};
