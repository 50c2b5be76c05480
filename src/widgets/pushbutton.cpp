/*
 * Wraps a tool button so that mouse presses and releases come out as numbered signals, after the
 * base class has handled the event.
 */
#include "widgets/pushbutton.h"

CPushButton::CPushButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // EmitChecked() therefore also checks this button, besides telling other receivers.
    connect(this, &CPushButton::sig_btnChecked, this, &CPushButton::setChecked);
}

void CPushButton::SetButtonId(int id)
{
    // The separate flag is needed because 0 is a usable id: the PTZ pad gives it to its up button.
    m_nId = id;
    m_bHasId = true;
}

void CPushButton::EmitChecked(bool checked)
{
    emit sig_btnChecked(checked);
}

void CPushButton::SetBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void CPushButton::setChecked(bool bcheck)
{
    SetBold(bcheck);
    QToolButton::setChecked(bcheck);
}

void CPushButton::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
    SetBold(true);
    if (m_bHasId)
        emit sig_btnClick(m_nId, 0);
}

void CPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    QToolButton::mouseReleaseEvent(event);
    SetBold(false);
    if (m_bHasId)
        emit sig_btnClick(m_nId, 1);
}

void CPushButton::enterEvent(QEnterEvent* event)
{
    // The base handler is left out, so QToolButton's own hover handling does not run.
    Q_UNUSED(event);
}

void CPushButton::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
}
