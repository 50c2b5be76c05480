#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QTreeWidget>

// A tree that starts its own item drags and takes drops only from trees of the same tag. A drop
// target is raised to its organisation level by the node kind (TREE_NODE_INFO of the item) and
// reported with sig_drop; the owner moves the node in the store and in the tree.
// Tags: "0" the live view's organisation panel, "1" the view tree, "2" the organisation device
// tree (which refuses drops). Names too long for the tree are cut in the middle.
class CDeviceTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CDeviceTreeWidget(QWidget* parent = nullptr);

    // Every drag-enter, drag-move and drop event is left unhandled from now on.
    void DisableDrop();
    bool IsDropDisabled() const { return m_dropDisabled; }
    // Whether a left-button move may start a drag out of the tree.
    void SetDragAllowed(bool allowed) { m_dragAllowed = allowed; }
    bool IsDragAllowed() const { return m_dragAllowed; }

    QString m_strTreeTag = QStringLiteral("0");

signals:
    void rightClicked(QModelIndex index);
    void sig_drop(QTreeWidgetItem* childpnode, QTreeWidgetItem* fatherpnode);
    void sig_RclickAddGroup();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void StartItemDrag();
    bool TakesDrop(const QDropEvent* event) const;
    void AcceptWhenTaken(QDragMoveEvent* event);

    QPoint m_pressPos;
    bool m_dragAllowed = true;
    bool m_dropDisabled = false;
};
