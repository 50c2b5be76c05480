/*
 * Runs its own drag and drop in place of the tree view's: a left press is remembered, a move
 * beyond the start distance hands the current item to TreeDrag, and the tree dropped on announces
 * the dragged item and its target through sig_drop. dropEvent moves no item itself; that is left
 * to the signal's receiver.
 */
#include "widgets/usertreewidget.h"

#include "widgets/mymimedata.h"
#include "widgets/treedrag.h"

#include <QApplication>
#include <QDropEvent>
#include <QMouseEvent>

CUsertreewidget::CUsertreewidget(QWidget* parent) : QTreeWidget(parent)
{
    // Here the view's drag flag is the switch that lets a drag start (mouseMoveEvent).
    setDragEnabled(true);
    setAcceptDrops(true);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void CUsertreewidget::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first because it makes the pressed item current, and both the
    // right-click signal and StartItemDrag read currentItem.
    QTreeView::mousePressEvent(event);
    if (event->buttons() == Qt::LeftButton) {
        m_pressPos = event->position().toPoint();
    } else if (event->buttons() == Qt::RightButton) {
        if (QTreeWidgetItem* item = currentItem())
            emit RclickDeviceTree(item, 0);
    }
}

void CUsertreewidget::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && dragEnabled()
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()
        && StartItemDrag())
        return; // the view's own drag would start a second one with the same press
    QTreeView::mouseMoveEvent(event);
}

bool CUsertreewidget::StartItemDrag()
{
    QTreeWidgetItem* item = currentItem();
    // Only a child item with an icon can be dragged; for others the move falls through to the base
    // class.
    if (!item || item->icon(0).isNull() || !item->parent() || item->text(0) == QLatin1String(kAdministrator))
        return false;
    TreeDrag::Run(this, item, QString::fromLatin1(kTag));
    return true;
}

bool CUsertreewidget::FromUserTree(const QDropEvent* event) const
{
    return event->mimeData() && event->mimeData()->text() == QLatin1String(kTag)
        && qobject_cast<CUsertreewidget*>(TreeDrag::Source(event));
}

void CUsertreewidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (FromUserTree(event) && itemAt(event->position().toPoint())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void CUsertreewidget::dragMoveEvent(QDragMoveEvent* event)
{
    // Leaves out the source tree itself, which dragEnterEvent does take.
    if (FromUserTree(event) && TreeDrag::Source(event) != this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void CUsertreewidget::dropEvent(QDropEvent* event)
{
    if (!FromUserTree(event))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (!target)
        return;
    // A drop on a child counts as a drop on its parent, so a user can be dropped on any member of
    // the role.
    if (target->parent())
        target = target->parent();
    const auto* payload = qobject_cast<const MyMimeData*>(event->mimeData());
    QTreeWidgetItem* dragged = payload ? payload->Item() : nullptr;
    if (dragged)
        emit sig_drop(dragged, target);
}
