/*
 * Runs item drags from press to drop without moving a node itself. A left press notes the item and
 * the point, a move past the start distance hands the current item and the tree's tag to
 * TreeDrag::Run, and the receiving tree compares that tag with its own. The drop then works out
 * the target node and leaves the move to whoever listens to sig_drop.
 */
#include "widgets/devicetreewidget.h"

#include "widgets/mymimedata.h"
#include "widgets/treedrag.h"
#include "widgets/treenodeinfo.h"

#include <QApplication>
#include <QDropEvent>
#include <QMouseEvent>

CDeviceTreeWidget::CDeviceTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    // The tree drags by itself (StartItemDrag); the view's own dragging stays off.
    setDragEnabled(false);
    setAcceptDrops(true);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A name too long for the column keeps both its ends (a recorder's name and the channel's
    // number); the whole name is in the row's tool tip.
    setTextElideMode(Qt::ElideMiddle);
}

// There is no way back from this. Dragging out of the tree is governed by m_dragAllowed and goes
// on as before.
void CDeviceTreeWidget::DisableDrop()
{
    m_dropDisabled = true;
    setDragEnabled(false);
}

// The tests want exactly one button down, so a press while another is held does neither. A right
// press on an item reports its index, and one on empty space asks for a new group.
void CDeviceTreeWidget::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    if (event->buttons() == Qt::LeftButton) {
        if (QTreeWidgetItem* item = itemAt(pos)) {
            setCurrentItem(item);
            // setDragDropMode(DragDrop) switches the view's own dragging on; it goes off here,
            // before a move could start a second drag beside StartItemDrag.
            setDragEnabled(false);
            if (indexAt(pos).isValid())
                m_pressPos = pos;
        }
    } else if (event->buttons() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(pos)) {
            setCurrentItem(item);
            if (currentIndex().isValid())
                emit rightClicked(currentIndex());
        } else {
            emit sig_RclickAddGroup();
        }
    }
}

// The distance is the sum of both axes: from (10, 10) to (16, 14) it is 6 + 4 = 10, enough for a
// start distance of 10.
void CDeviceTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_dragAllowed
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        StartItemDrag();
    QTreeView::mouseMoveEvent(event);
}

void CDeviceTreeWidget::StartItemDrag()
{
    // An item without an icon cannot be dragged.
    QTreeWidgetItem* item = currentItem();
    if (!item || item->icon(0).isNull())
        return;
    TreeDrag::Run(this, item, m_strTreeTag);
}

// The drag's text carries the source tree's tag, so two different trees with the same tag exchange
// items.
bool CDeviceTreeWidget::TakesDrop(const QDropEvent* event) const
{
    return qobject_cast<CDeviceTreeWidget*>(TreeDrag::Source(event)) && event->mimeData()
        && event->mimeData()->text() == m_strTreeTag;
}

void CDeviceTreeWidget::AcceptWhenTaken(QDragMoveEvent* event)
{
    if (m_dropDisabled)
        return;
    if (TakesDrop(event) && itemAt(event->position().toPoint())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void CDeviceTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptWhenTaken(event);
}

void CDeviceTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptWhenTaken(event);
}

void CDeviceTreeWidget::dropEvent(QDropEvent* event)
{
    if (m_dropDisabled || !TakesDrop(event))
        return;
    // Accepted before the payload is looked at, so a drop that moves nothing is still used up
    // here.
    event->setDropAction(Qt::MoveAction);
    event->accept();

    const auto* payload = qobject_cast<const MyMimeData*>(event->mimeData());
    QTreeWidgetItem* dragged = payload ? payload->Item() : nullptr;
    if (!dragged)
        return; // the item went away while it was dragged
    if (TREE_NODE_INFO::Of(dragged).kind == 2)
        return; // channels are never moved inside a tree

    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (!target)
        return;
    const int kind = TREE_NODE_INFO::Of(target).kind;
    // A channel rises two levels and a node of kind 1 one level; other kinds are the target
    // themselves. A drop on a channel of a device in group G thus reports G. A missing parent
    // gives null, and nothing is reported.
    if (kind == 2)
        target = target->parent() ? target->parent()->parent() : nullptr;
    else if (kind == 1)
        target = target->parent();
    if (target && target != dragged)
        emit sig_drop(dragged, target);
}
