#pragma once

#include <QObject>

class QTreeWidget;
class QTreeWidgetItem;

// Makes a tree show names too long for it as the device trees do: cut in the middle, so a
// recorder's name and the channel's number both stay in sight, with each row's whole name in its
// tool tip. Rows added or renamed later get their tool tips too.
class CTreeNameTips : public QObject
{
    Q_OBJECT
public:
    static void Install(QTreeWidget* tree);

private:
    explicit CTreeNameTips(QTreeWidget* tree);
    void TipRows(QTreeWidgetItem* item);

    QTreeWidget* m_tree;
};
