// Trees that cut long names in the middle keep each row's whole name in its tool tip, however the
// row came: built before the tree showed it, added with its children, or renamed later.
#include "widgets/treenametips.h"

#include <QTreeWidget>
#include <QtTest>

class TestTreeNameTips : public QObject
{
    Q_OBJECT

    static QStringList Untipped(const QTreeWidget& tree)
    {
        // Collects text and tip of each row where they differ, so a failed comparison names the
        // rows at fault. The cast is needed because the iterator takes a non-const tree; nothing
        // is changed through it.
        QStringList missing;
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
            if ((*it)->toolTip(0) != (*it)->text(0))
                missing << (*it)->text(0) + QStringLiteral(" tipped '") + (*it)->toolTip(0) + QLatin1Char('\'');
        return missing;
    }

private slots:
    void everyRowTipped_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("rows there before") << 0;
        QTest::newRow("row added with its children") << 1;
        QTest::newRow("child added to a shown row") << 2;
        QTest::newRow("row renamed") << 3;
        QTest::newRow("rows inserted in the middle") << 4;
    }
    void everyRowTipped()
    {
        QFETCH(int, way);
        QTreeWidget tree;
        auto* first = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("NVR-Main")});
        new QTreeWidgetItem(first, QStringList{QStringLiteral("NVR-Main CH1")});
        // Only here do the rows exist before Install(); the other ways change the tree afterwards.
        if (way == 0) {
            CTreeNameTips::Install(&tree);
        } else {
            CTreeNameTips::Install(&tree);
            if (way == 1) {
                // Built outside the tree, so the child arrives along with its parent and needs its
                // tip too.
                auto* device = new QTreeWidgetItem(QStringList{QStringLiteral("DVR-Lobby")});
                new QTreeWidgetItem(device, QStringList{QStringLiteral("DVR-Lobby CH3")});
                tree.addTopLevelItem(device);
            } else if (way == 2) {
                first->addChild(new QTreeWidgetItem(QStringList{QStringLiteral("NVR-Main CH2")}));
            } else if (way == 3) {
                // The old tip would be "NVR-Main CH1", so it must follow the new text.
                first->child(0)->setText(0, QStringLiteral("Lobby entrance"));
            } else {
                // Two rows in one insertion at index 0, which pushes NVR-Main to index 2.
                tree.insertTopLevelItems(0,
                                         {new QTreeWidgetItem(QStringList{QStringLiteral("A")}),
                                          new QTreeWidgetItem(QStringList{QStringLiteral("B")})});
            }
        }
        // A plain QTreeWidget cuts at the right, so this mode comes from Install().
        QCOMPARE(tree.textElideMode(), Qt::ElideMiddle);
        QCOMPARE(Untipped(tree), QStringList());
    }
};

QTEST_MAIN(TestTreeNameTips)
#include "test_treenametips.moc"
