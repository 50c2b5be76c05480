#pragma once

#include <QPoint>
#include <QTreeWidget>

// The users and roles tree: roles at the top level, users as their children. A user is dragged
// onto another role (tag "1", only between trees of this class); the built-in administrator
// user stays where it is.
class CUsertreewidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CUsertreewidget(QWidget* parent = nullptr);

    static constexpr const char* kTag = "1";
    static constexpr const char* kAdministrator = "admin";

signals:
    void RclickDeviceTree(QTreeWidgetItem* item, int column);
    void sig_drop(QTreeWidgetItem* childpnode, QTreeWidgetItem* fatherpnode);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // True when a drag ran.
    bool StartItemDrag();
    bool FromUserTree(const QDropEvent* event) const;

    QPoint m_pressPos;
};
