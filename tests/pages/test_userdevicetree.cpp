// The channel-right tree offscreen against the data fixture: device 10 (IPC, 4 channels, "Site A"),
// device 11 (1 channel, "Floor & 1" under "Site A"), device 12 (recorder, 16 channels, root),
// device 14 (2 channels) under "Site B", whose parent is missing from the store.
#include <QtTest>

#include "handlefixture.h"
#include "widgetfixture.h"

#include "pages/users/userdevicetree.h"
#include "widgets/organizationsignals.h"
#include "widgets/searchedit.h"
#include "widgets/skinicons.h"

#include <QTreeWidget>

namespace {
QStringList Listed(const CUserDeviceTree& tree)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(tree.Tree()); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        const int kind = item->data(0, CUserDeviceTree::kRoleKind).toInt();
        const int id = item->data(0, CUserDeviceTree::kRoleId).toInt();
        if (kind == 0)
            out << QStringLiteral("o%1").arg(id);
        else if (kind == 1)
            out << QStringLiteral("d%1").arg(id);
        else
            out << QStringLiteral("%1:%2").arg(item->data(0, CUserDeviceTree::kRoleDevice).toInt()).arg(id);
    }
    return out;
}
QTreeWidgetItem* Channel(const CUserDeviceTree& tree, int device, int channel)
{
    for (QTreeWidgetItemIterator it(tree.Tree()); *it; ++it)
        if ((*it)->data(0, CUserDeviceTree::kRoleKind).toInt() == 2
            && (*it)->data(0, CUserDeviceTree::kRoleDevice).toInt() == device
            && (*it)->data(0, CUserDeviceTree::kRoleId).toInt() == channel)
            return *it;
    return nullptr;
}
QString Range(int device, int from, int to)
{
    QStringList keys;
    for (int i = from; i <= to; ++i)
        keys << QStringLiteral("%1:%2").arg(device).arg(i);
    return keys.join(QLatin1Char(' '));
}
} // namespace

class TestUserDeviceTree : public QObject
{
    Q_OBJECT
    handlefixture::Store m_store;

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        QVERIFY(m_store.Load());
    }

    void listing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<ChannelRight>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all channels") << 0 << CRightsModel::AllChannels()
                                      << QStringLiteral("o0 o1 o3 d11 11:0 d10 ") + Range(10, 0, 3)
                + QStringLiteral(" o4 d12 ") + Range(12, 0, 15);
        QTest::newRow("one preview channel")
            << 0 << ChannelRight{{"12:0", "1"}} << QStringLiteral("o0 o1 o3 o4 d12 12:0");
        QTest::newRow("preview map, playback tree")
            << 1 << ChannelRight{{"12:0", "1"}} << QStringLiteral("o0 o1 o3 o4");
        QTest::newRow("playback bit") << 1 << ChannelRight{{"10:2", "3"}, {"12:5", "2"}}
                                      << QStringLiteral("o0 o1 o3 d10 10:2 o4 d12 12:5");
        QTest::newRow("no channels") << 0 << CRightsModel::NoChannels() << QStringLiteral("o0 o1 o3 o4");
        QTest::newRow("unknown device") << 0 << ChannelRight{{"99:0", "31"}} << QStringLiteral("o0 o1 o3 o4");
    }
    void listing()
    {
        QFETCH(int, kind);
        QFETCH(ChannelRight, shown);
        QFETCH(QString, expected);
        CUserDeviceTree tree(nullptr, m_store.store.get());
        tree.SetRights(kind, 0, shown, shown);
        // Organisations are listed whether empty or not; "Site B" (2) hangs below a missing parent.
        QCOMPARE(Listed(tree).join(QLatin1Char(' ')), expected);
        for (QTreeWidgetItemIterator it(tree.Tree()); *it; ++it)
            QVERIFY((*it)->data(0, Qt::CheckStateRole).isNull());
        ChannelRight collected;
        tree.CollectChecked(collected);
        QVERIFY(collected.isEmpty());
    }

    void namesAndIcons()
    {
        CUserDeviceTree tree(nullptr, m_store.store.get());
        tree.SetRights(0, 0, CRightsModel::AllChannels(), CRightsModel::AllChannels());
        QTreeWidgetItem* ch = Channel(tree, 12, 2);
        QVERIFY(ch);
        QCOMPARE(ch->text(0), CInitLanguage::GetInstance()->Translate(QStringLiteral("Channel")) + QStringLiteral("3"));
        // Device 12 has no name: its address stands in.
        QCOMPARE(ch->parent()->text(0), QStringLiteral("10.0.0.2"));
        QCOMPARE(ch->parent()->parent()->text(0), QStringLiteral("Root"));
        QVERIFY(!ch->icon(0).isNull());
        QVERIFY(!ch->parent()->icon(0).isNull());
    }

    void partialTicks()
    {
        CUserDeviceTree tree(nullptr, m_store.store.get());
        tree.SetRights(0, 1, CRightsModel::AllChannels(), {{"10:0", "1"}, {"10:1", "1"}, {"12:3", "2"}});
        QCOMPARE(Channel(tree, 10, 0)->checkState(0), Qt::Checked);
        QCOMPARE(Channel(tree, 10, 1)->checkState(0), Qt::Checked);
        QCOMPARE(Channel(tree, 10, 2)->checkState(0), Qt::Unchecked);
        QTreeWidgetItem* device = Channel(tree, 10, 0)->parent();
        QCOMPARE(device->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(device->parent()->checkState(0), Qt::PartiallyChecked);           // Site A
        QCOMPARE(device->parent()->parent()->checkState(0), Qt::PartiallyChecked); // Root
        // 12:3 carries only the playback bit: nothing ticked on device 12 in the preview tree.
        QCOMPARE(Channel(tree, 12, 3)->checkState(0), Qt::Unchecked);
        QCOMPARE(Channel(tree, 12, 3)->parent()->checkState(0), Qt::Unchecked);
        ChannelRight collected;
        tree.CollectChecked(collected);
        QCOMPARE(collected, (ChannelRight{{"10:0", "1"}, {"10:1", "1"}}));
    }

    void tickingPropagates_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::newRow("preview") << 0 << "1";
        QTest::newRow("playback") << 1 << "2";
        QTest::newRow("ptz") << 3 << "8";
    }
    void tickingPropagates()
    {
        QFETCH(int, kind);
        QFETCH(QString, value);
        CUserDeviceTree tree(nullptr, m_store.store.get());
        tree.SetRights(kind, 1, CRightsModel::AllChannels(), CRightsModel::NoChannels());
        QTreeWidgetItem* siteA = Channel(tree, 10, 0)->parent()->parent();
        QCOMPARE(siteA->text(0), QStringLiteral("Site A"));
        siteA->setCheckState(0, Qt::Checked); // as a click on the box does
        ChannelRight collected;
        tree.CollectChecked(collected);
        ChannelRight expected;
        for (int i = 0; i < 4; ++i)
            expected.insert(QStringLiteral("10:%1").arg(i), value);
        expected.insert(QStringLiteral("11:0"), value);
        QCOMPARE(collected, expected);
        QCOMPARE(siteA->parent()->checkState(0), Qt::PartiallyChecked);
        // Unticking one channel makes its device and organisations partial, the others stay.
        Channel(tree, 10, 3)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(Channel(tree, 10, 3)->parent()->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(siteA->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(Channel(tree, 11, 0)->parent()->checkState(0), Qt::Checked);
        // Ticking the device again ticks all four channels.
        Channel(tree, 10, 3)->parent()->setCheckState(0, Qt::Checked);
        QCOMPARE(siteA->checkState(0), Qt::Checked);
        // A search that hides channels does not drop their ticks.
        tree.SearchBox()->setText(QStringLiteral("Cloud"));
        ChannelRight again;
        tree.CollectChecked(again);
        QCOMPARE(again, expected);
    }

    void notices()
    {
        CUserDeviceTree tree(nullptr, m_store.store.get());
        tree.SetRights(0, 1, CRightsModel::AllChannels(), {{"10:0", "1"}});
        COrganizationSignals* s = COrganizationSignals::GetInstance();
        // A deleted device leaves; its organisation stays.
        emit s->sig_DelDevice(10, 1);
        QVERIFY(!Channel(tree, 10, 0));
        QVERIFY(tree.FindOrgItem(1));
        QCOMPARE(tree.FindOrgItem(1)->checkState(0), Qt::Unchecked);
        // A device the store has again comes back through its notice.
        emit s->sig_AddDevice(10);
        QVERIFY(Channel(tree, 10, 3));
        emit s->sig_AddDevice(10);
        QCOMPARE(Listed(tree).count(QStringLiteral("d10")), 1);
        // A list added as one change arrives in one notice; shown devices are not doubled.
        emit s->sig_DelDevice(10, 1);
        emit s->sig_AddDevices(QVector<int>{10, 10, 77});
        QVERIFY(Channel(tree, 10, 3));
        QCOMPARE(Listed(tree).count(QStringLiteral("d10")), 1);
        // Unknown ids change nothing.
        const QStringList before = Listed(tree);
        emit s->sig_DelDevice(77, 1);
        emit s->sig_DelGroupOrg(55);
        emit s->sig_DropGroup(1, 55);
        emit s->sig_UpdateDevice(77);
        QCOMPARE(Listed(tree), before);
        // An organisation never moves below itself; a move elsewhere works.
        emit s->sig_DropGroup(1, 3);
        QCOMPARE(Listed(tree), before);
        emit s->sig_DropGroup(3, 4);
        QCOMPARE(tree.FindOrgItem(3)->parent(), tree.FindOrgItem(4));
        // Deleting the root organisation starts the tree afresh from the store.
        emit s->sig_DelGroupOrg(0);
        QVERIFY(tree.FindOrgItem(0));
        QVERIFY(Channel(tree, 12, 15));
    }

    void refreshMatchesByChannel()
    {
        // Channels 1 and 3 listed: a refresh keeps exactly those, with their ticks.
        CUserDeviceTree tree(nullptr, m_store.store.get());
        tree.SetRights(0, 1, {{"10:1", "1"}, {"10:3", "1"}}, {{"10:3", "1"}});
        QTreeWidgetItem* device = Channel(tree, 10, 1)->parent();
        tree.slot_refreshChannel(device);
        QCOMPARE(Listed(tree).filter(QStringLiteral("10:")), (QStringList{"10:1", "10:3"}));
        QCOMPARE(Channel(tree, 10, 3)->checkState(0), Qt::Checked);
        QVERIFY(tree.ListsChannel(QStringLiteral("10:3")));
        QVERIFY(!tree.ListsChannel(QStringLiteral("10:2")));
    }
};

QTEST_MAIN(TestUserDeviceTree)
#include "test_userdevicetree.moc"
