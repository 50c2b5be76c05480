/*
 * Combines four child fields into one address field. The outer line edit draws the frame and the
 * dots and passes its focus to the first octet, while an event filter on the children handles
 * selection, clearing and moving on. The address lives only in the children's texts, so the
 * getters read from there.
 */
#include "widgets/iplineedit.h"

#include "widgets/oneiplineedit.h"

#include <QEvent>
#include <QPainter>

CIPLineEdit::CIPLineEdit(QWidget* parent) : QLineEdit(parent)
{
    for (auto& octet : m_octets) {
        octet = new COneIPLineEdit(this);
        octet->installEventFilter(this);
    }
}

COneIPLineEdit* CIPLineEdit::Octet(int index) const
{
    return index >= 0 && index < 4 ? m_octets[index] : nullptr;
}

bool CIPLineEdit::SetOctet(int value, int index)
{
    if (index < 0 || index > 3)
        return false;
    m_octets[index]->setText(QString::number(value));
    return true;
}

// An empty octet reads as 0, just like a typed "0"; HasEmptyOctet() tells them apart. -1 means a
// bad index.
qint64 CIPLineEdit::GetOctet(int index) const
{
    if (index < 0 || index > 3)
        return -1;
    return m_octets[index]->text().toLongLong();
}

QString CIPLineEdit::GetIPText() const
{
    QStringList parts;
    for (const auto* octet : m_octets)
        parts << octet->text();
    return parts.join(QLatin1Char('.'));
}

bool CIPLineEdit::HasEmptyOctet() const
{
    for (const auto* octet : m_octets)
        if (octet->text().isEmpty())
            return true;
    return false;
}

bool CIPLineEdit::OctetComplete(const QString& text)
{
    if (text.size() == 3)
        return true;
    if (text.size() != 2)
        return false;
    // "25" stays because 250 to 255 are still possible, while "26" moves on.
    return text.at(0) > QLatin1Char('2') || (text.at(0) == QLatin1Char('2') && text.at(1) > QLatin1Char('5'));
}

void CIPLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    const int w = width();
    const int h = height();
    // The five spare pixels are the gaps around four fields. At a width of 125, s is 30, the
    // fields start at 1, 32, 63 and 94, and the dots fall between them at 31, 62 and 93.
    const int s = (w - 5) / 4;
    for (int i = 0; i < 4; ++i) {
        m_octets[i]->setFrame(false);
        m_octets[i]->setGeometry(s * i + i + 1, 1, s, h - 2);
    }
    QPainter painter(this);
    // The field's text colour (white in the dark skin), so the dots also show on a light field.
    painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (int j = 0; j < 3; ++j)
        painter.drawPoint((j + 1) * s + j + 1, h / 2 + 4);
}

void CIPLineEdit::focusInEvent(QFocusEvent* event)
{
    Q_UNUSED(event);
    m_octets[0]->setFocus();
}

bool CIPLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (watched == m_octets[i])
            index = i;
    if (index < 0)
        return false;
    COneIPLineEdit* octet = m_octets[index];
    switch (event->type()) {
    // Returning true ends the event here, so the octet's own focus handling doesn't run after the
    // selection.
    case QEvent::FocusIn: octet->selectAll(); return true;
    case QEvent::KeyPress:
        // Runs before the octet sees the key, so typing 5 over a lone "0" gives "5" and not "05".
        if (octet->text() == QLatin1String("0"))
            octet->clear();
        return false;
    case QEvent::KeyRelease:
        // Checked on release, when the typed digit is already in the text.
        if (index < 3 && OctetComplete(octet->text()))
            m_octets[index + 1]->setFocus();
        return false;
    default: return false;
    }
}
