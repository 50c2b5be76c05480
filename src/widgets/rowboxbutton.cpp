/*
 * Draws a check box in the middle of a push button, matching those of the item view around it.
 * View() finds that view, BoxRect() asks its style for the box size, and paintEvent() lets the
 * same style draw the box. Without a view, the button's own style does both.
 */
#include "widgets/rowboxbutton.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>

namespace {
// The option a row's check box is drawn with, in a cell of the given rectangle.
QStyleOptionViewItem RowBoxOption(const QAbstractItemView* view, const QRect& cell, bool ticked, bool enabled)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = cell;
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = ticked ? Qt::Checked : Qt::Unchecked;
    // initFrom() copies the view's own state. Its focus, hover and enabled bits must not show in
    // the box, so they are cleared and only the wanted ones set again.
    option.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange | QStyle::State_MouseOver
                      | QStyle::State_HasFocus | QStyle::State_Selected | QStyle::State_Enabled);
    option.state |= ticked ? QStyle::State_On : QStyle::State_Off;
    if (enabled)
        option.state |= QStyle::State_Enabled;
    return option;
}
} // namespace

CRowBoxButton::CRowBoxButton(QWidget* parent) : QPushButton(parent)
{
}

void CRowBoxButton::SetTicked(bool ticked)
{
    if (m_ticked == ticked)
        return;
    m_ticked = ticked;
    update();
}

QRect CRowBoxButton::RowBoxIn(const QAbstractItemView* view, const QModelIndex& index)
{
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    // visualRect() is in viewport coordinates, and so is the result.
    opt.rect = view->visualRect(index);
    // Text and check state are filled in as for a real row, because the style places the box as
    // part of the whole item's layout.
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = index.data().toString();
    opt.checkState = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
}

QAbstractItemView* CRowBoxButton::View() const
{
    // A cell widget's parent is the view's viewport, not the view itself, so the search climbs
    // until a view turns up.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            return view;
    return nullptr;
}

QRect CRowBoxButton::BoxRect() const
{
    const QAbstractItemView* view = View();
    QSize size;
    if (view) {
        // The 100x100 cell is only scratch space: the position in it is dropped and the size kept.
        const QStyleOptionViewItem option = RowBoxOption(view, QRect(QPoint(0, 0), QSize(100, 100)), m_ticked, true);
        size = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view).size();
    } else {
        size = QSize(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
                     style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
    }
    // A button smaller than the box shrinks it. A 13x13 box in a 40x20 button lands at (13, 3).
    size = size.boundedTo(this->size());
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void CRowBoxButton::paintEvent(QPaintEvent*)
{
    // QPushButton's painting is not called, so neither its frame nor a caption appears.
    QPainter painter(this);
    const QRect box = BoxRect();
    if (const QAbstractItemView* view = View()) {
        QStyleOptionViewItem option = RowBoxOption(view, box, m_ticked, isEnabled());
        // The view is passed as the widget, so that the style treats the box as one of the view's
        // own.
        view->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &painter, view);
        return;
    }
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = box;
    // Both bits are cleared first, so that exactly one is set afterwards. The enabled state from
    // initFrom() stays, which greys a disabled box.
    option.state &= ~(QStyle::State_On | QStyle::State_Off);
    option.state |= m_ticked ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
}
