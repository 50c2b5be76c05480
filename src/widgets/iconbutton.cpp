/*
 * Swaps the button's icon as the pointer enters, presses, releases and leaves, with ShowColumn()
 * cutting the wanted column out of the strip. The pointer handlers change nothing while the button
 * is disabled or before SetIconPath() has run.
 */
#include "widgets/iconbutton.h"

#include "core/appcontext.h"
#include "widgets/skinstyle.h"
#include "widgets/skinicons.h"

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent), m_nNormal(IsDarkSkin() ? 0 : 3)
{
    connect(this, &QPushButton::clicked, this, &CIconButton::btnclick);
}

void CIconButton::ShowColumn(int column)
{
    const QPixmap pixmap = CSkinIcons::GetSpriteColumn(m_strPath, 4, column);
    setIcon(QIcon(pixmap));
    if (!pixmap.isNull())
        setIconSize(pixmap.size());
    m_nShown = column;
}

void CIconButton::SetIconPath(const QString& path)
{
    m_strPath = path;
    ShowColumn(m_nNormal);
    m_bPathSet = true;
}

void CIconButton::btnclick()
{
    if (isChecked())
        ShowColumn(1);
}

void CIconButton::enterEvent(QEnterEvent* event)
{
    Q_UNUSED(event);
    m_bHover = true;
    if (Active() && !isDown())
        ShowColumn(1);
}

void CIconButton::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    m_bHover = false;
    if (Active())
        ShowColumn(m_nNormal);
}

void CIconButton::mousePressEvent(QMouseEvent* event)
{
    if (Active())
        ShowColumn(2);
    QPushButton::mousePressEvent(event);
}

void CIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (Active())
        ShowColumn(m_bHover ? 1 : m_nNormal);
    // The base class emits clicked() from here, so btnclick() runs after the column chosen above
    // and a checked button ends on column 1.
    QPushButton::mouseReleaseEvent(event);
}
