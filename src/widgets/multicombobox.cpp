/*
 * Shows each item's checked flag as an icon, and changes flag and icon together in ToggleItem so
 * that they do not drift apart.
 */
#include "widgets/multicombobox.h"

#include "core/appcontext.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QMouseEvent>

CMultiComboBox::CMultiComboBox(QWidget* parent) : QComboBox(parent)
{
}

QIcon CMultiComboBox::CheckIcon(bool checked) const
{
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    return QIcon(folder + (checked ? QStringLiteral("/Dialog/Checked.png") : QStringLiteral("/Dialog/Unchecked.png")));
}

int CMultiComboBox::IconWidth() const
{
    return iconSize().width();
}

void CMultiComboBox::AddCheckItem(const QString& text, bool checked)
{
    addItem(CheckIcon(checked), text, checked);
}

bool CMultiComboBox::IsItemChecked(int index) const
{
    return itemData(index, Qt::UserRole).toBool();
}

void CMultiComboBox::ToggleItem(int index)
{
    // Covers -1 too, which is what an empty box or a list without a current row passes in.
    if (index < 0 || index >= count())
        return;
    const bool checked = !IsItemChecked(index);
    setItemData(index, checked, Qt::UserRole);
    setItemIcon(index, CheckIcon(checked));
}

void CMultiComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->position().x() < IconWidth()) {
        ToggleItem(currentIndex());
        return;
    }
    QComboBox::mousePressEvent(event);
}

void CMultiComboBox::hidePopup()
{
    const int x = mapFromGlobal(QCursor::pos()).x();
    // Picking a row makes Qt call hidePopup, so the click is caught here. With icons 16 wide,
    // cursor positions 0 to 15 from the box's left edge toggle the row.
    if (x >= 0 && x < IconWidth() && view()->isVisible()) {
        ToggleItem(view()->currentIndex().row());
        return; // the list stays open
    }
    QComboBox::hidePopup();
}
