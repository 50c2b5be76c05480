/*
 * Tests the device tree over a small organisation store that is rebuilt from XML before each test.
 * Two objects drive the tree: the store, which it reads when it is built and when a notice
 * arrives, and the notice object, whose signals tell it what changed. A test therefore changes the
 * store first and then emits the matching signal, or changes the store before building the tree.
 * Some tests emit a signal without a store change to see how the tree reacts to the notice alone.
 * The remaining tests cover selection signals, double clicks, dragging out and the search filter.
 */
#include "datafixture.h"
#include "widgetfixture.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "widgets/devicetreewidget.h"
#include "widgets/logindevicetree.h"
#include "widgets/organizationsignals.h"
#include "widgets/mymimedata.h"
#include "widgets/searchedit.h"
#include "widgets/treedrag.h"
#include "widgets/skinicons.h"

#include <QDrag>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <cstring>
#include <memory>

// The organisation device tree over a fixture store, in its three modes, following the main
// window's notices; and the search box that filters it.
class TestLoginDeviceTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void organisationsAreBuiltTopDown();
    void modes_data();
    void modes();
    void loginAndLogoutFollowTheNotices();
    void reconnectKeepsPlaceAndExpansion();
    void channelCountChanges_data();
    void channelCountChanges();
    void channelNamesFromTheTable();
    void longNamesKeepBothEnds_data();
    void longNamesKeepBothEnds();
    void modeTwoDeletingCurrentSelectsRoot();
    void groupsFollowTheNotices();
    void deviceDropFollowsBeforeTheStoreMoves();
    void selectionSignals();
    void doubleClickOnChannelOnly();
    void iconsAndDraggingOut();
    void search_data();
    void search();
    void searchButtonWithEmptyBoxChangesNothing();

private:
    // Builds and shows a tree on the current store and notices. It keeps pointers to both, so a
    // test must drop its tree before the next init replaces them; a local unique_ptr does that.
    std::unique_ptr<CLoginDeviceTree> Tree(int mode);
    // Changes the store only. A tree that already exists shows nothing of it until a notice is
    // emitted.
    void LogIn(int id, bool in = true);
    // Gives the node only if its text is unique in the tree. Null means none or several, so a
    // channel text such as the first channel's cannot be looked up while two devices are shown.
    QTreeWidgetItem* Find(CLoginDeviceTree* tree, const QString& text) const;
    QStringList Children(const QTreeWidgetItem* item) const;
    // Channel texts count from 1, while the ids behind them count from 0: ChannelWord(1) is the
    // channel with id 0.
    QString ChannelWord(int n) const
    {
        return CInitLanguage::GetInstance()->Translate("Device.Channel") + QString::number(n);
    }

    // Declared first so that it is destroyed last, after the store whose files lie in it.
    QTemporaryDir m_dir;
    std::unique_ptr<COrganizationData> m_store;
    std::unique_ptr<COrganizationSignals> m_notices;
};

namespace {

// The values are pasted into the XML without escaping, so a name must not contain quotes,
// ampersands or angle brackets.
QByteArray DeviceXml(int id, const char* name, const char* address, int channels, int alarms, int type, int org)
{
    return QByteArray("<Device ID=\"") + QByteArray::number(id) + "\" bIp=\"0\" MAC=\"\" DevName=\"" + name
        + "\" Adress=\"" + address + "\" Port=\"8000\" UserName=\"admin\" PassWord=\"x\" TotalChannel=\""
        + QByteArray::number(channels) + "\" DigitChannel=\"0\" AlarmChannel=\"" + QByteArray::number(alarms)
        + "\" DevFac=\"1\" DevType=\"" + QByteArray::number(type) + "\" OrgID=\"" + QByteArray::number(org) + "\"/>\n";
}

// Root(0) > North(7) > Depot(5), Root > South(8). Depot has the lower id, so the store walks it
// before its parent.
QByteArray StoreXml()
{
    // Gate (20) sits in Depot with 4 channels and 2 alarm inputs, the unnamed 21 in South with 2
    // channels, and Yard (22) directly under the root with 1 channel. None of them counts as
    // logged in until LogIn sets a handle.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="100"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0">
        <Org ID="7" OrgID="0" OrgName="North" OrgType="0">
            <Org ID="5" OrgID="7" OrgName="Depot" OrgType="0"/>
        </Org>
        <Org ID="8" OrgID="0" OrgName="South" OrgType="0"/>
    </Org>
</OrgInfo>
<DeviceInfo>
)") + DeviceXml(20, "Gate", "10.0.0.1", 4, 2, 2, 5)
        + DeviceXml(21, "", "10.0.0.2", 2, 0, 1, 8) + DeviceXml(22, "Yard", "10.0.0.3", 1, 1, 4, 0) + "</DeviceInfo>\n";
}

} // namespace

// Tree pictures, one colour each, in the resource folder of the temporary program tree.
const QList<QPair<QString, QColor>> kTreePictures = {{"Group", Qt::yellow},
                                                     {"DVROnline", Qt::blue},
                                                     {"IPCOnline", Qt::green},
                                                     {"CameraOnline", Qt::cyan},
                                                     {"AlarmIn", Qt::red}};

void TestLoginDeviceTree::initTestCase()
{
    // The program folder has to be redirected before any picture is written or loaded, since the
    // pictures are looked up beneath it.
    QVERIFY(widgetfixture::UseTemporaryProgramFolder(m_dir));
    // A data folder without a skin setting takes the dark skin's resource folder.
    QVERIFY(QDir(m_dir.path()).mkpath("app/ResourcesBlank/TreeIcon"));
    for (const auto& picture : kTreePictures) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(picture.second);
        QVERIFY(image.save(m_dir.filePath("app/ResourcesBlank/TreeIcon/" + picture.first + ".png")));
    }
    // Loading comes after the loop because the files must exist by then.
    CSkinIcons::GetInstance()->LoadTreeAndTabImages();
}

// Runs before each test and each data row, so no test sees store changes or notice connections
// left by another.
void TestLoginDeviceTree::init()
{
    // The old store is released before its folder is deleted and written anew.
    m_store.reset();
    const QString folder = m_dir.filePath("store");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(DataFixture::Write(folder + "/data.xml", StoreXml()));
    m_store = std::make_unique<COrganizationData>(folder, false);
    QCOMPARE(m_store->LoadAll(), 0);
    m_notices = std::make_unique<COrganizationSignals>();
}

std::unique_ptr<CLoginDeviceTree> TestLoginDeviceTree::Tree(int mode)
{
    auto tree = std::make_unique<CLoginDeviceTree>(nullptr, mode, m_store.get(), m_notices.get());
    tree->show();
    return tree;
}

void TestLoginDeviceTree::LogIn(int id, bool in)
{
    // A handle other than 0 is what makes a device count as logged in; the value 100 itself has no
    // meaning here.
    QCOMPARE(m_store->UpdateDevice(id, [in](DEVICE_INFO& d) { d.LoginHandle = in ? 100 : 0; }), 0);
}

QTreeWidgetItem* TestLoginDeviceTree::Find(CLoginDeviceTree* tree, const QString& text) const
{
    const auto found = tree->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

QStringList TestLoginDeviceTree::Children(const QTreeWidgetItem* item) const
{
    // A null item gives an empty list.
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

void TestLoginDeviceTree::organisationsAreBuiltTopDown()
{
    auto tree = Tree(0);
    QCOMPARE(tree->Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->RootNode();
    QCOMPARE(tree->Tree()->topLevelItem(0), root);
    QCOMPARE(root->text(0), QString("Root"));
    QCOMPARE(Children(root), QStringList({"North", "South"}));
    QCOMPARE(Children(Find(tree.get(), "North")), QStringList({"Depot"}));
    // No device is logged in: organisations only.
    QCOMPARE(Children(Find(tree.get(), "Depot")), QStringList());
    // Devices 20 and 21 belong to these two groups but have no login handle, so neither group has
    // children.
    QCOMPARE(Children(Find(tree.get(), "South")), QStringList());

    QTreeWidgetItem* depot = Find(tree.get(), "Depot");
    // RoleKind tells the node types apart: 0 is an organisation, 1 a device, 2 a video channel and
    // 3 an alarm input.
    QCOMPARE(depot->data(0, CLoginDeviceTree::RoleKind).toInt(), 0);
    QCOMPARE(depot->data(0, CLoginDeviceTree::RoleId).toLongLong(), 5LL);
    QCOMPARE(depot->toolTip(0), QString("Depot"));
    QVERIFY(tree->Tree()->IsDropDisabled());
    // This tag is the text a drag from this tree carries, by which a drop target can recognise the
    // source.
    QCOMPARE(tree->Tree()->m_strTreeTag, QString("2"));
    QVERIFY(tree->Tree()->isHeaderHidden());
}

void TestLoginDeviceTree::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("underGate");
    QTest::addColumn<QList<int>>("kinds");
    // Alarm texts have a space before the number and channel texts have none, so the two are put
    // together differently below.
    const QString alarm = CInitLanguage::GetInstance()->Translate("Device.Alarm Channel");
    const QString ch = CInitLanguage::GetInstance()->Translate("Device.Channel");
    QTest::newRow("0: video channels") << 0 << QStringList{ch + "1", ch + "2", ch + "3", ch + "4"}
                                       << QList<int>{2, 2, 2, 2};
    QTest::newRow("1: channels then alarm inputs")
        << 1 << QStringList{ch + "1", ch + "2", ch + "3", ch + "4", alarm + " 1", alarm + " 2"}
        << QList<int>{2, 2, 2, 2, 3, 3};
    QTest::newRow("2: devices only") << 2 << QStringList() << QList<int>();
}

void TestLoginDeviceTree::modes()
{
    QFETCH(int, mode);
    QFETCH(QStringList, underGate);
    QFETCH(QList<int>, kinds);
    // Both logins come before the tree is built, so this covers the first build; the notices have
    // their own test.
    LogIn(20);
    LogIn(21);
    auto tree = Tree(mode);

    QTreeWidgetItem* gate = Find(tree.get(), "Gate");
    QVERIFY(gate);
    QCOMPARE(gate->parent(), Find(tree.get(), "Depot"));
    QCOMPARE(gate->data(0, CLoginDeviceTree::RoleKind).toInt(), 1);
    QCOMPARE(gate->data(0, CLoginDeviceTree::RoleId).toInt(), 20);
    QCOMPARE(Children(gate), underGate);
    for (int i = 0; i < kinds.size(); ++i) {
        const QTreeWidgetItem* node = gate->child(i);
        QCOMPARE(node->type(), 1);
        QCOMPARE(node->data(0, CLoginDeviceTree::RoleKind).toInt(), kinds.at(i));
        QCOMPARE(node->data(0, CLoginDeviceTree::RoleDevice).toInt(), 20);
        // Alarm inputs start again from 0 after Gate's four channels: child 4 has id 0 and child 5
        // has id 1.
        QCOMPARE(node->data(0, CLoginDeviceTree::RoleId).toInt(), kinds.at(i) == 2 ? i : i - 4);
    }
    // A device without a name shows its address; a device that is not logged in is absent.
    QTreeWidgetItem* unnamed = Find(tree.get(), "10.0.0.2");
    QVERIFY(unnamed);
    QCOMPARE(unnamed->parent(), Find(tree.get(), "South"));
    QCOMPARE(unnamed->toolTip(0), QString("10.0.0.2"));
    QVERIFY(!Find(tree.get(), "Yard"));
}

void TestLoginDeviceTree::loginAndLogoutFollowTheNotices()
{
    auto tree = Tree(0);
    LogIn(22);
    emit m_notices->sig_LoginDevice(22);
    // A repeated login notice must not add a second node.
    emit m_notices->sig_LoginDevice(22);
    QCOMPARE(Children(tree->RootNode()), QStringList({"North", "South", "Yard"}));
    QCOMPARE(Children(Find(tree.get(), "Yard")), QStringList({ChannelWord(1)}));

    // An unknown device changes nothing.
    emit m_notices->sig_LoginDevice(999);
    // The store has no device 999, so there is nothing to read for it and no node to change.
    emit m_notices->sig_UpdateDevice(999);
    emit m_notices->sig_DelDevice(999, 0);
    QCOMPARE(Children(tree->RootNode()), QStringList({"North", "South", "Yard"}));

    emit m_notices->sig_LogoutDevice(22, 0);
    QVERIFY(!Find(tree.get(), "Yard"));
    // Yard is the only device shown so far, so its channel text was unique and a null result means
    // the channel went with its device.
    QVERIFY(!Find(tree.get(), ChannelWord(1)));

    LogIn(20);
    emit m_notices->sig_LoginDevice(20);
    QVERIFY(Find(tree.get(), "Gate"));
    // Only the notice is sent; the store still holds Gate with its handle. That is why the login
    // notice below can bring it back.
    emit m_notices->sig_DelDevice(20, 5);
    QVERIFY(!Find(tree.get(), "Gate"));
    // Logged in again after a delete: one fresh node.
    emit m_notices->sig_LoginDevice(20);
    QCOMPARE(Children(Find(tree.get(), "Depot")), QStringList({"Gate"}));
}

// A device that logs out and back in returns where it stood among its group's devices, open if it
// was open; one deleted meanwhile comes back closed.
void TestLoginDeviceTree::reconnectKeepsPlaceAndExpansion()
{
    // Moving device 21 to the root makes it a neighbour of Yard. It stands before Yard, so a node
    // simply appended on its return would show up as a wrong order.
    QCOMPARE(m_store->UpdateDevice(21, [](DEVICE_INFO& d) { d.OrgID = 0; }), 0);
    LogIn(21);
    LogIn(22);
    auto tree = Tree(0);
    const QStringList order{"North", "South", "10.0.0.2", "Yard"};
    QCOMPARE(Children(tree->RootNode()), order);
    Find(tree.get(), "10.0.0.2")->setExpanded(true);

    // The second round checks that the remembered state survives being used once.
    for (int round = 0; round < 2; ++round) {
        emit m_notices->sig_LogoutDevice(21, 0);
        QCOMPARE(Children(tree->RootNode()), QStringList({"North", "South", "Yard"}));
        emit m_notices->sig_LoginDevice(21);
        QCOMPARE(Children(tree->RootNode()), order);
        QTreeWidgetItem* back = Find(tree.get(), "10.0.0.2");
        QVERIFY(back->isExpanded());
        QCOMPARE(Children(back), QStringList({ChannelWord(1), ChannelWord(2)}));
        // Yard was never opened, so an expanded Yard would mean the state was given back to the
        // wrong node.
        QVERIFY(!Find(tree.get(), "Yard")->isExpanded());
    }

    emit m_notices->sig_LogoutDevice(21, 0);
    // The delete arrives while the device is already out of the tree, and it must still clear the
    // remembered expansion.
    emit m_notices->sig_DelDevice(21, 0);
    emit m_notices->sig_LoginDevice(21);
    QCOMPARE(Children(tree->RootNode()), order);
    QVERIFY(!Find(tree.get(), "10.0.0.2")->isExpanded());
}

void TestLoginDeviceTree::channelCountChanges_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("newCount");
    QTest::addColumn<int>("expected");
    QTest::newRow("mode 0, 4 to 8") << 0 << 8 << 8;
    QTest::newRow("mode 0, 4 to 2") << 0 << 2 << 2;
    QTest::newRow("mode 0, 4 to 0") << 0 << 0 << 0;
    // Mode 1 keeps its 4 channels and 2 alarm inputs, 6 nodes in all, although the store now says
    // 8 channels.
    QTest::newRow("mode 1 keeps its nodes") << 1 << 8 << 6;
    QTest::newRow("mode 2 makes none") << 2 << 8 << 0;
}

void TestLoginDeviceTree::channelCountChanges()
{
    QFETCH(int, mode);
    QFETCH(int, newCount);
    QFETCH(int, expected);
    LogIn(20);
    auto tree = Tree(mode);
    QTreeWidgetItem* gate = Find(tree.get(), "Gate");
    QVERIFY(gate);
    if (mode == 0) {
        // Texts given by the operator elsewhere survive the refresh.
        gate->child(0)->setText(0, "kept");
    }
    // Names learned after the first build apply to new nodes only.
    VG_CHANNELNAME_CFG names;
    // Zeroing the table first leaves a terminator behind each short name copied into it.
    std::memset(&names, 0, sizeof(names));
    for (int i = 0; i < 8; ++i)
        std::strcpy(names.Entries[i].Name, QByteArray("cam " + QByteArray::number(i)).constData());
    QCOMPARE(m_store->SetChannelNames(20, names), 0);
    QCOMPARE(m_store->UpdateDevice(20,
                                   [newCount](DEVICE_INFO& d) {
                                       d.TotalChannel = newCount;
                                       std::strcpy(d.DevName, "Main gate");
                                   }),
             0);
    // Names and count are both in the store before this single notice, so the tree sees the two
    // changes together.
    emit m_notices->sig_UpdateDevice(20);

    // The pointer taken before the notice is used again on purpose: the device node must be
    // updated in place, not replaced.
    QCOMPARE(gate->text(0), QString("Main gate"));
    QCOMPARE(gate->toolTip(0), QString("Main gate"));
    QCOMPARE(gate->childCount(), expected);
    if (mode == 0) {
        QStringList want;
        // For 8 channels this gives "kept", the words for 2 to 4, then "cam 4" to "cam 7". For 2
        // channels only "kept" and the word for 2 remain, since the surplus is removed from the
        // end.
        for (int i = 0; i < newCount; ++i)
            want << (i == 0 ? QString("kept") : i < 4 ? ChannelWord(i + 1) : QString("cam %1").arg(i));
        QCOMPARE(Children(gate), want);
        for (int i = 0; i < newCount; ++i)
            QCOMPARE(gate->child(i)->data(0, CLoginDeviceTree::RoleId).toInt(), i);
    }
}

void TestLoginDeviceTree::channelNamesFromTheTable()
{
    // 66 channels: the table names channels 0..63 (an empty name stays empty), the rest are numbered.
    VG_CHANNELNAME_CFG names;
    // The zeroed entries 1 to 62 are empty names, which differ from having no entry: such a
    // channel shows an empty text and not a number.
    std::memset(&names, 0, sizeof(names));
    std::strcpy(names.Entries[0].Name, "Front door");
    // The field is filled to its last byte, so reading the name has to stop at the field's size of
    // 128 and cannot rely on a terminator.
    std::memset(names.Entries[63].Name, 'x', sizeof(names.Entries[63].Name)); // no terminator
    QCOMPARE(m_store->SetChannelNames(20, names), 0);
    QCOMPARE(m_store->UpdateDevice(20,
                                   [](DEVICE_INFO& d) {
                                       d.TotalChannel = 66;
                                       d.LoginHandle = 7;
                                   }),
             0);
    auto tree = Tree(0);
    QTreeWidgetItem* gate = Find(tree.get(), "Gate");
    QVERIFY(gate);
    QCOMPARE(gate->childCount(), 66);
    QCOMPARE(gate->child(0)->text(0), QString("Front door"));
    QCOMPARE(gate->child(1)->text(0), QString());
    QCOMPARE(gate->child(63)->text(0), QString(128, 'x'));
    // The table ends at channel 63, so channel 64 falls back to the numbered word, 64 + 1 = 65.
    QCOMPARE(gate->child(64)->text(0), ChannelWord(65));
    QCOMPARE(gate->child(65)->text(0), ChannelWord(66));
}

// In a narrow panel (the e-map page's 230 pixels) a long name is cut in the middle, so the
// recorder's name and the channel's end both show, and every row's tool tip holds its whole
// name: groups (also renamed ones), devices, channels and alarm inputs.
void TestLoginDeviceTree::longNamesKeepBothEnds_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("devices and channels") << 0;
    QTest::newRow("channels and alarm inputs") << 1;
}

void TestLoginDeviceTree::longNamesKeepBothEnds()
{
    QFETCH(int, mode);
    const QString longName = "Car park level two, north-east ramp beside the lifts CH1";
    VG_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof(names));
    std::strcpy(names.Entries[0].Name, longName.toUtf8().constData());
    QCOMPARE(m_store->SetChannelNames(20, names), 0);
    LogIn(20);
    auto tree = Tree(mode);
    tree->resize(230, 400);
    ORG_INFO depot;
    // The whole record is read before the name is changed, so that writing it back keeps the other
    // fields, the parent among them.
    QCOMPARE(m_store->GetOrganization(5, &depot), 0);
    std::strcpy(depot.OrgName, "Depot beside the north gate, loading bays one to four");
    QCOMPARE(m_store->ModifyOrganization(depot), 0);
    emit m_notices->sig_EditGroupOrg(5);
    // An item inside a closed branch has no row rectangle, so the tree is opened before the
    // channel's row is measured.
    tree->Tree()->expandAll();
    QCOMPARE(tree->Tree()->textElideMode(), Qt::ElideMiddle);

    QTreeWidgetItem* channel = Find(tree.get(), longName);
    QVERIFY(channel);
    // The name is longer than its row: without the cut in the middle its end would be lost.
    const QRect row = tree->Tree()->visualItemRect(channel);
    QVERIFY(tree->Tree()->fontMetrics().horizontalAdvance(longName) > row.width());
    int rows = 0;
    for (QTreeWidgetItemIterator it(tree->Tree()); *it; ++it, ++rows)
        QVERIFY2((*it)->toolTip(0) == (*it)->text(0), qPrintable("no whole name in the tool tip of " + (*it)->text(0)));
    // Guards against a loop that checked next to nothing. Mode 0 has 9 rows here: 4 groups, Gate
    // and its 4 channels. Mode 1 adds 2 alarm inputs.
    QVERIFY(rows >= 6);
}

void TestLoginDeviceTree::modeTwoDeletingCurrentSelectsRoot()
{
    LogIn(20);
    auto tree = Tree(2);
    tree->SelectDevice(20);
    QCOMPARE(tree->Tree()->currentItem(), Find(tree.get(), "Gate"));
    // The spy starts after the selection, so it records only what the deletion causes.
    QSignalSpy disabled(tree.get(), &CLoginDeviceTree::sig_disable);
    emit m_notices->sig_DelDevice(20, 5);
    QVERIFY(!Find(tree.get(), "Gate"));
    QCOMPARE(tree->Tree()->currentItem(), tree->RootNode());
    // Moving to the root, an organisation, reports that no source is selected. How often the
    // signal comes on the way is left open.
    QVERIFY(disabled.count() >= 1);
}

void TestLoginDeviceTree::groupsFollowTheNotices()
{
    LogIn(20);
    auto tree = Tree(1);

    ORG_INFO yard;
    // When adding, OrgID names the parent, here South. The new group's own id is what
    // AddOrganization returns.
    yard.OrgID = 8;
    std::strcpy(yard.OrgName, "Yard side");
    const int id = m_store->AddOrganization(&yard);
    QVERIFY(id > 0);
    emit m_notices->sig_AddGroupOrg(id);
    // Announced twice on purpose: the second notice must not make a second node.
    emit m_notices->sig_AddGroupOrg(id);
    QCOMPARE(Children(Find(tree.get(), "South")), QStringList({"Yard side"}));

    ORG_INFO renamed;
    QCOMPARE(m_store->GetOrganization(id, &renamed), 0);
    std::strcpy(renamed.OrgName, "Back yard");
    QCOMPARE(m_store->ModifyOrganization(renamed), 0);
    emit m_notices->sig_EditGroupOrg(id);
    QTreeWidgetItem* back = Find(tree.get(), "Back yard");
    QVERIFY(back);

    // North (with Depot and Gate) moves under the new group; a group never moves under itself.
    emit m_notices->sig_DropGroup(7, id);
    QCOMPARE(Find(tree.get(), "North")->parent(), back);
    // Depot (5) is under North, and North is now under the new group. This move would make the
    // group its own descendant and cut the branch off from the root, so it is ignored.
    emit m_notices->sig_DropGroup(id, 5);
    QCOMPARE(back->parent(), Find(tree.get(), "South"));
    // The root stays on top for the same reason: South (8) is below it.
    emit m_notices->sig_DropGroup(0, 8);
    QCOMPARE(tree->Tree()->topLevelItem(0), tree->RootNode());

    emit m_notices->sig_DelGroupOrg(7);
    QVERIFY(!Find(tree.get(), "North"));
    QVERIFY(!Find(tree.get(), "Gate"));
    // The deleted nodes are forgotten: notices about them change nothing.
    emit m_notices->sig_UpdateDevice(20);
    emit m_notices->sig_EditGroupOrg(5);
    QCOMPARE(Children(back), QStringList());

    // Deleting the root organisation empties the panel.
    emit m_notices->sig_DelGroupOrg(0);
    QCOMPARE(tree->Tree()->topLevelItemCount(), 0);
    // The root pointer is cleared together with the node, so callers of RootNode have to expect
    // null after this.
    QCOMPARE(tree->RootNode(), nullptr);
}

void TestLoginDeviceTree::deviceDropFollowsBeforeTheStoreMoves()
{
    LogIn(20);
    auto tree = Tree(0);
    // The main window announces the move while the store still names the old organisation.
    emit m_notices->sig_DropDevice(20, 8);
    QTreeWidgetItem* gate = Find(tree.get(), "Gate");
    QCOMPARE(gate->parent(), Find(tree.get(), "South"));
    // The device moves with its four channels.
    QCOMPARE(gate->childCount(), 4);
    // With an unknown target group the node stays where it is instead of being taken out of the
    // tree.
    emit m_notices->sig_DropDevice(20, 12345);
    QCOMPARE(gate->parent(), Find(tree.get(), "South"));
}

void TestLoginDeviceTree::selectionSignals()
{
    LogIn(20);
    auto tree = Tree(1);
    QSignalSpy current(tree.get(), &CLoginDeviceTree::sig_currentCHNNL);
    QSignalSpy disabled(tree.get(), &CLoginDeviceTree::sig_disable);
    QTreeWidgetItem* gate = Find(tree.get(), "Gate");

    tree->Tree()->setCurrentItem(gate->child(2));
    // The signal carries device, index and source kind: 0 is a video channel, 1 an alarm input and
    // 2 the device itself. These numbers are not those of RoleKind, which uses 2, 3 and 1 for the
    // same nodes. Each takeFirst also empties the spy, so a stray extra signal would show up in
    // the later counts.
    QCOMPARE(current.takeFirst(), QList<QVariant>({20, 2, 0}));
    tree->Tree()->setCurrentItem(gate->child(5)); // the second alarm input
    // Child 5 comes after four channels, so its index among the alarm inputs is 5 - 4 = 1.
    QCOMPARE(current.takeFirst(), QList<QVariant>({20, 1, 1}));
    tree->Tree()->setCurrentItem(gate);
    QCOMPARE(current.takeFirst(), QList<QVariant>({20, 0, 2}));
    QCOMPARE(disabled.count(), 0);

    tree->Tree()->setCurrentItem(Find(tree.get(), "Depot"));
    // An organisation is no source, and neither is an empty selection; both give sig_disable and
    // leave sig_currentCHNNL silent.
    QCOMPARE(disabled.count(), 1);
    tree->Tree()->setCurrentItem(nullptr);
    QCOMPARE(disabled.count(), 2);
    QCOMPARE(current.count(), 0);

    // A source named as the signal names it becomes current again without a signal; one the
    // tree does not show changes nothing.
    QVERIFY(tree->SelectSource(20, 2, 0));
    QCOMPARE(tree->Tree()->currentItem(), gate->child(2));
    QVERIFY(tree->SelectSource(20, 1, 1));
    QCOMPARE(tree->Tree()->currentItem(), gate->child(5));
    QVERIFY(tree->SelectSource(20, 0, 2));
    QCOMPARE(tree->Tree()->currentItem(), gate);
    // Gate has channels 0 to 3 only, and there is no device 99. Both calls return false and leave
    // the current item alone.
    QVERIFY(!tree->SelectSource(20, 9, 0));
    QVERIFY(!tree->SelectSource(99, 0, 2));
    QCOMPARE(tree->Tree()->currentItem(), gate);
    QCOMPARE(current.count(), 0);
    QCOMPARE(disabled.count(), 2);
}

void TestLoginDeviceTree::doubleClickOnChannelOnly()
{
    LogIn(20);
    auto tree = Tree(1);
    QVERIFY(QTest::qWaitForWindowExposed(tree.get()));
    tree->Tree()->expandAll();
    QSignalSpy doubled(tree.get(), &CLoginDeviceTree::sig_ChannelDouble);
    QTreeWidgetItem* gate = Find(tree.get(), "Gate");
    // The device last: a double click on it folds its children away.
    for (QTreeWidgetItem* item : {gate->child(4), gate->child(3), gate}) {
        // Worked out anew for each item, because a double click can fold the tree and shift its
        // rows.
        const QPoint pos = tree->Tree()->visualItemRect(item).center();
        QWidget* viewport = tree->Tree()->viewport();
        // A double click reaches a widget as press, release, double click and release, so the
        // whole sequence is sent.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
        }
    }
    // Only child 3, a video channel, is reported. Child 4 is an alarm input and the last item is
    // the device.
    QCOMPARE(doubled.count(), 1);
    QCOMPARE(doubled.at(0), QList<QVariant>({20, 3}));
}

void TestLoginDeviceTree::iconsAndDraggingOut()
{
    LogIn(20);
    LogIn(21);
    auto tree = Tree(1);
    QVERIFY(QTest::qWaitForWindowExposed(tree.get()));
    tree->Tree()->expandAll();
    QTreeWidgetItem* gate = Find(tree.get(), "Gate");
    // Each test picture has a single colour, so one pixel from the middle is enough to tell which
    // picture was used.
    auto colour = [](const QTreeWidgetItem* item) { return item->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8); };
    QCOMPARE(colour(tree->RootNode()), QColor(Qt::yellow));
    QCOMPARE(colour(gate), QColor(Qt::green)); // an IP camera
    QCOMPARE(colour(Find(tree.get(), "10.0.0.2")), QColor(Qt::blue));
    QCOMPARE(colour(gate->child(0)), QColor(Qt::cyan));
    QCOMPARE(colour(gate->child(4)), QColor(Qt::red));

    // What a drop target elsewhere reads from a dragged channel: tag "2", kind, device, index.
    QString tag;
    int kind = -1, device = -1, channel = -1, drags = 0;
    // The replacement runner keeps a drag from entering the platform's own drag loop, which would
    // wait for a real mouse. The values are copied out here, while the drag and its data exist.
    TreeDrag::SetRunner([&](QDrag* drag) {
        ++drags;
        tag = drag->mimeData()->text();
        const QTreeWidgetItem* item = qobject_cast<MyMimeData*>(drag->mimeData())->Item();
        kind = item->data(0, CLoginDeviceTree::RoleKind).toInt();
        device = item->data(0, CLoginDeviceTree::RoleDevice).toInt();
        channel = item->data(0, CLoginDeviceTree::RoleId).toInt();
        return Qt::IgnoreAction;
    });
    QWidget* viewport = tree->Tree()->viewport();
    auto dragChannel = [&] {
        const QPoint pos = tree->Tree()->visualItemRect(gate->child(2)).center();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, pos);
        // 30 pixels is well past Qt's default distance for starting a drag, which is 10. The left
        // button is given as held, as it is in a real drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(pos + QPoint(0, 30)),
                         QPointF(viewport->mapToGlobal(pos + QPoint(0, 30))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        // Ends the press, so the next call begins with no button down.
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, pos);
    };
    dragChannel();
    QCOMPARE(drags, 1);
    QCOMPARE(tag, QString("2"));
    QCOMPARE(kind, 2);
    QCOMPARE(device, 20);
    QCOMPARE(channel, 2);

    tree->SetDragEnabled(false);
    dragChannel();
    // The same movement again starts no drag, so the count stays at 1.
    QCOMPARE(drags, 1);
    // The runner refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    TreeDrag::SetRunner(nullptr);
}

void TestLoginDeviceTree::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("shown");

    const QString ch = CInitLanguage::GetInstance()->Translate("Device.Channel");
    // Listed in the order the tree is walked: a parent, then its whole branch, then the next
    // sibling. Yard is missing because it is not logged in.
    const QStringList all{"Root",   "North",  "Depot", "Gate",     ch + "1", ch + "2",
                          ch + "3", ch + "4", "South", "10.0.0.2", ch + "1", ch + "2"};
    QTest::newRow("typing nothing shows all") << "" << false << all;
    QTest::newRow("substring: ancestors and descendants")
        << "Dep" << false << QStringList{"Root", "North", "Depot", "Gate", ch + "1", ch + "2", ch + "3", ch + "4"};
    QTest::newRow("substring in two branches")
        << "a" << false << QStringList{"Root",   "North",  "Depot", "Gate",     ch + "1", ch + "2",
                                       ch + "3", ch + "4", "South", "10.0.0.2", ch + "1", ch + "2"};
    QTest::newRow("case-sensitive") << "gate" << false << QStringList();
    QTest::newRow("exact match") << "Gate" << true << QStringList{"Root",   "North",  "Depot",  "Gate",
                                                                  ch + "1", ch + "2", ch + "3", ch + "4"};
    QTest::newRow("exact needs the whole text") << "Gat" << true << QStringList();
    // The match lies below South, so South and Root stay as the way to it, and the device's
    // channels stay with it.
    QTest::newRow("leaf match keeps its ancestors")
        << "10.0.0" << false << QStringList{"Root", "South", "10.0.0.2", ch + "1", ch + "2"};
}

void TestLoginDeviceTree::search()
{
    QFETCH(QString, text);
    QFETCH(bool, exact);
    QFETCH(QStringList, shown);
    LogIn(20);
    LogIn(21);
    auto tree = Tree(0);
    CSearchEdit* box = tree->SearchEdit();
    // Start from a filtered tree, so the filter must also show again what it hid before.
    box->setText("South");
    // The two searches start differently: changing the text filters by substring, while the button
    // asks for the whole text. With signals blocked the text changes silently, so the result comes
    // from the button alone.
    if (exact) {
        box->blockSignals(true);
        box->setText(text);
        box->blockSignals(false);
        box->SearchButton()->click();
    } else {
        box->setText(text);
    }
    QStringList visible;
    for (QTreeWidgetItemIterator it(tree->Tree()); *it; ++it) {
        if (widgetfixture::Shown(*it))
            visible << (*it)->text(0);
        // A shown parent must also be open, otherwise a match below it would pass the filter and
        // still be out of sight.
        if ((*it)->childCount() > 0 && widgetfixture::Shown(*it))
            QVERIFY2((*it)->isExpanded(), qPrintable((*it)->text(0)));
    }
    QCOMPARE(visible, shown);
}

void TestLoginDeviceTree::searchButtonWithEmptyBoxChangesNothing()
{
    LogIn(20);
    auto tree = Tree(0);
    CSearchEdit* box = tree->SearchEdit();
    box->setText("Depot");
    QTreeWidgetItem* south = Find(tree.get(), "South");
    // Confirms that the filter has hidden South; otherwise the last check would prove nothing.
    QVERIFY(!widgetfixture::Shown(south));
    // Clearing the box normally would run the typing filter with an empty text and show all nodes
    // again. Blocking its signals leaves the button as the only thing under test.
    box->blockSignals(true);
    box->clear();
    box->blockSignals(false);
    box->SearchButton()->click();
    // South stays hidden: a click with an empty box keeps the earlier filter and does not reset
    // it.
    QVERIFY(!widgetfixture::Shown(south));
    QCOMPARE(box->placeholderText(), CInitLanguage::GetInstance()->Translate("MyCtrl.Input Search Criteria"));
}

QTEST_MAIN(TestLoginDeviceTree)
#include "test_logindevicetree.moc"
