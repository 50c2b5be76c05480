/*
 * Sends hand-made mouse, drag-enter and drop events straight to the viewports of device and user
 * trees, then checks which drags start and what the drop signals report. Before each test a
 * recording function goes into TreeDrag, so a drag that starts is noted in m_drag and QDrag's
 * blocking loop is never entered from it. The fixtures fill a tree with fixed, expanded rows whose
 * positions the events are aimed at. Drops need no drag at all: a payload is built around a row
 * and delivered directly, and a signal spy shows the outcome.
 */
#include "widgets/devicetreewidget.h"
#include "widgets/mymimedata.h"
#include "widgets/treedrag.h"
#include "widgets/treenodeinfo.h"
#include "widgets/usertreewidget.h"

#include <QDrag>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Drags out of the trees and the drop rules by tree tag, source and node kind.
class TestTreeDrag : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void payloadReportsItsFormatAndForgetsGoneItems();
    void dropRules_data();
    void dropRules();
    void disabledDropAndGoneItemAreIgnored();
    void dragStartsAtTheStartDistance_data();
    void dragStartsAtTheStartDistance();
    void rightClicks();
    void userTreeDragsUsersOnly_data();
    void userTreeDragsUsersOnly();
    void userDropReportsTheRole();

private:
    // Values copied out of the QDrag while the runner has it, so a test can compare them after the
    // mouse event returns without touching the QDrag again. The item is a plain pointer that still
    // belongs to its tree.
    struct Drag
    {
        // Drags started since init(); 0 proves that a mouse move started none.
        int count = 0;
        QString text;
        QTreeWidgetItem* item = nullptr;
        QPixmap picture;
        QPoint hotSpot;
    };
    Drag m_drag;
};

namespace {

// Solid red, so that the drag picture can be checked for the icon by reading a single pixel.
QIcon TestIcon()
{
    QPixmap p(16, 16);
    p.fill(Qt::red);
    return QIcon(p);
}

// The parent takes ownership of the new item; with a null parent the caller has to put it into a
// tree. Icon and node info are set before the item is attached. The kinds in use are 0 and 4 for
// organisations, 1 for a device and 2 for a channel.
QTreeWidgetItem* Node(QTreeWidgetItem* parent, const QString& text, int kind, int id)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, TestIcon());
    TREE_NODE_INFO::Set(item, TREE_NODE_INFO{kind, id, 0, 0});
    if (parent)
        parent->addChild(item);
    return item;
}

// Root > Site > Dev > Ch, and Root > Other, in a shown tree.
struct OrgTree
{
    // The tree owns the rows and must outlive this struct's use. Expanding matters because a row
    // under a collapsed parent has no visual rectangle to aim at. The fixed size leaves room below
    // the five rows, and tests use (150, 290) as empty space.
    explicit OrgTree(QTreeWidget* tree) : tree(tree)
    {
        root = Node(nullptr, "Root", 0, 1);
        tree->addTopLevelItem(root);
        site = Node(root, "Site", 0, 2);
        // Kind 4 where Site has 0, so the drop rows cover both organisation kinds.
        other = Node(root, "Other", 4, 3);
        device = Node(site, "Dev", 1, 10);
        // Has the same id as its device, 10; only the kind tells the two apart.
        channel = Node(device, "Ch", 2, 10);
        tree->expandAll();
        tree->resize(300, 300);
        tree->show();
    }
    // Looks through all levels and returns the first match, or null if there is none. That is
    // enough because names are unique within one fixture.
    QTreeWidgetItem* ByName(const QString& name) const
    {
        const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // In viewport coordinates, which is what the event helpers expect.
    QPoint Centre(const QTreeWidgetItem* item) const { return tree->visualItemRect(item).center(); }

    // None of these pointers is owned. Tests that delete the channel must not use that member
    // afterwards.
    QTreeWidget* tree;
    QTreeWidgetItem* root;
    QTreeWidgetItem* site;
    QTreeWidgetItem* other;
    QTreeWidgetItem* device;
    QTreeWidgetItem* channel;
};

// The caller keeps the payload, since the drag events only hold a raw pointer to it; it has to
// live until DeliverDrop() returns.
std::unique_ptr<MyMimeData> Payload(const QString& text, QTreeWidgetItem* item)
{
    auto payload = std::make_unique<MyMimeData>();
    payload->setText(text);
    payload->SetItem(item);
    return payload;
}

// Delivers enter and drop at pos of the target's viewport; returns whether the enter was accepted.
bool DeliverDrop(QTreeWidget* target, const QMimeData* payload, QPoint pos)
{
    // A drop event starts out ignored, so an accepted one means a handler took it. The viewport is
    // the receiver because a scroll area gets its drag events through it.
    QDragEnterEvent enter(pos, Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &enter);
    // Sent even if the enter was refused, which a real drag would not do. A test that then counts
    // no signals therefore shows that the drop handler refuses by itself too.
    QDropEvent drop(QPointF(pos), Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &drop);
    return enter.isAccepted();
}

// For a press, button is the one that changed and buttons the state after it. For a move, button
// is NoButton and buttons tells what is held. Delivery is synchronous, so signals and m_drag can
// be checked right after the call.
void SendMouse(QWidget* viewport, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

void TestTreeDrag::init()
{
    // Runs before each data row as well, so counts never carry over from one row to the next.
    m_drag = Drag();
    TreeDrag::SetRunner([this](QDrag* drag) {
        ++m_drag.count;
        // Gives null for any other mime class, in which case the recorded item stays null as well.
        const auto* payload = qobject_cast<MyMimeData*>(drag->mimeData());
        m_drag.text = drag->mimeData()->text();
        m_drag.item = payload ? payload->Item() : nullptr;
        m_drag.picture = drag->pixmap();
        m_drag.hotSpot = drag->hotSpot();
        return Qt::IgnoreAction;
    });
}

void TestTreeDrag::cleanup()
{
    // The runner captures this object, so it must not stay behind. QtTest calls cleanup() even
    // after a failed check has left the test early.
    TreeDrag::SetRunner(nullptr);
}

void TestTreeDrag::payloadReportsItsFormatAndForgetsGoneItems()
{
    auto tree = std::make_unique<QTreeWidget>();
    OrgTree t(tree.get());
    auto payload = Payload("0", t.channel);
    QVERIFY(payload->hasFormat("mydata"));
    QVERIFY(payload->hasFormat("text/plain"));
    QVERIFY(!payload->hasFormat("application/x-other"));
    QCOMPARE(payload->Item(), t.channel);
    QCOMPARE(payload->SourceTree(), tree.get());

    // A sibling inserted before it does not confuse the payload.
    t.device->insertChild(0, new QTreeWidgetItem(QStringList{"new"}));
    QCOMPARE(payload->Item(), t.channel);

    // Deleting an item also takes it out of its parent, and the payload has to notice that instead
    // of returning a dangling pointer.
    delete t.channel;
    QCOMPARE(payload->Item(), nullptr);

    // Here the whole tree goes, not one row, so both the item and the source tree must read as
    // null. From the reset on, every pointer in t dangles.
    auto second = Payload("0", t.device);
    tree.reset();
    QCOMPARE(second->Item(), nullptr);
    QCOMPARE(second->SourceTree(), nullptr);

    // An item outside any tree gives an empty payload.
    QTreeWidgetItem loose(QStringList{"loose"});
    QCOMPARE(Payload("0", &loose)->Item(), nullptr);
}

// Source tree class, payload text, target tag, dragged node, target node, and the father that
// sig_drop reports ("" for no signal).
void TestTreeDrag::dropRules_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("targetTag");
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QString>("father");
    QTest::addColumn<bool>("entered");

    // Ch has kind 2 and its parent Dev kind 1, so the nearest organisation upwards is Site. It is
    // reported although Dev is already there.
    QTest::newRow("device onto channel: its organisation") << "self"
                                                           << "0"
                                                           << "0"
                                                           << "Dev"
                                                           << "Ch"
                                                           << "Site" << true;
    QTest::newRow("device onto device: its organisation") << "self"
                                                          << "0"
                                                          << "0"
                                                          << "Dev"
                                                          << "Dev"
                                                          << "Site" << true;
    QTest::newRow("device onto organisation: itself") << "self"
                                                      << "0"
                                                      << "0"
                                                      << "Dev"
                                                      << "Other"
                                                      << "Other" << true;
    // Both trees have a Site and an Other, so the reported pointers must come from the right one:
    // the dragged item from the source, the father from the target.
    QTest::newRow("organisation onto organisation") << "device"
                                                    << "0"
                                                    << "0"
                                                    << "Site"
                                                    << "Other"
                                                    << "Other" << true;
    // Entering is accepted and only the drop is without effect; the same holds for the next two
    // rows.
    QTest::newRow("organisation onto itself") << "self"
                                              << "0"
                                              << "0"
                                              << "Site"
                                              << "Site"
                                              << "" << true;
    // Dev belongs to Site, which is the dragged item itself, so there is no father to report.
    QTest::newRow("organisation onto its own device") << "self"
                                                      << "0"
                                                      << "0"
                                                      << "Site"
                                                      << "Dev"
                                                      << "" << true;
    QTest::newRow("channel is never moved") << "self"
                                            << "0"
                                            << "0"
                                            << "Ch"
                                            << "Other"
                                            << "" << true;
    // Refused on entering, because the payload text "2" differs from the target's tag "0".
    QTest::newRow("tag 2 refused by tag 0") << "device"
                                            << "2"
                                            << "0"
                                            << "Dev"
                                            << "Other"
                                            << "" << false;
    QTest::newRow("tag 1 taken by tag 1") << "device"
                                          << "1"
                                          << "1"
                                          << "Dev"
                                          << "Other"
                                          << "Other" << true;
    // Text and tag agree here and in the next row, so only the class of the source tree can cause
    // the refusal.
    QTest::newRow("plain tree refused") << "plain"
                                        << "0"
                                        << "0"
                                        << "Dev"
                                        << "Other"
                                        << "" << false;
    QTest::newRow("user tree refused") << "user"
                                       << "0"
                                       << "0"
                                       << "Dev"
                                       << "Other"
                                       << "" << false;
}

void TestTreeDrag::dropRules()
{
    QFETCH(QString, source);
    QFETCH(QString, text);
    QFETCH(QString, targetTag);
    QFETCH(QString, dragged);
    QFETCH(QString, onto);
    QFETCH(QString, father);
    QFETCH(bool, entered);

    // "self": dragged within the target tree; otherwise out of a second tree of that class.
    std::unique_ptr<QTreeWidget> from;
    // "self" matches no branch and leaves the pointer null, which makes the target tree its own
    // source below.
    if (source == "device")
        from = std::make_unique<CDeviceTreeWidget>();
    else if (source == "user")
        from = std::make_unique<CUsertreewidget>();
    else if (source == "plain")
        from = std::make_unique<QTreeWidget>();
    CDeviceTreeWidget target;
    target.m_strTreeTag = targetTag;
    OrgTree targetTree(&target);
    std::unique_ptr<OrgTree> otherTree = from ? std::make_unique<OrgTree>(from.get()) : nullptr;
    const OrgTree& sourceTree = otherTree ? *otherTree : targetTree;
    // Row rectangles are only relied on once the window is up and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&target));

    QSignalSpy drops(&target, &CDeviceTreeWidget::sig_drop);
    auto payload = Payload(text, sourceTree.ByName(dragged));
    // The dragged row is looked up in the source tree, but the position always in the target tree.
    QCOMPARE(DeliverDrop(&target, payload.get(), targetTree.Centre(targetTree.ByName(onto))), entered);
    if (father.isEmpty()) {
        QCOMPARE(drops.count(), 0);
    } else {
        QCOMPARE(drops.count(), 1);
        // Compared as pointers, since equal names in two trees would hide a mix-up.
        QCOMPARE(drops.at(0).at(0).value<QTreeWidgetItem*>(), sourceTree.ByName(dragged));
        QCOMPARE(drops.at(0).at(1).value<QTreeWidgetItem*>(), targetTree.ByName(father));
    }
}

void TestTreeDrag::disabledDropAndGoneItemAreIgnored()
{
    CDeviceTreeWidget tree;
    OrgTree t(&tree);
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy drops(&tree, &CDeviceTreeWidget::sig_drop);

    // Empty space under the cursor: not entered, nothing reported.
    auto payload = Payload("0", t.device);
    QVERIFY(!DeliverDrop(&tree, payload.get(), QPoint(150, 290)));
    QCOMPARE(drops.count(), 0);

    // The dragged item went away during the drag: the drop is taken but reports nothing.
    auto gone = Payload("0", t.channel);
    // Must come after the payload is built, so that the payload holds an item which then
    // disappears.
    delete t.channel;
    QVERIFY(DeliverDrop(&tree, gone.get(), t.Centre(t.other)));
    QCOMPARE(drops.count(), 0);

    tree.DisableDrop();
    // Dev onto Other is a pair that is otherwise accepted, so the refusal comes from DisableDrop()
    // alone.
    QVERIFY(!DeliverDrop(&tree, payload.get(), t.Centre(t.other)));
    QCOMPARE(drops.count(), 0);
    // Dragging out is not affected by refusing drops.
    QVERIFY(tree.IsDragAllowed());
}

void TestTreeDrag::dragStartsAtTheStartDistance_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<int>("drags");
    // Taken from the platform, so the rows hold for any setting. With a distance of 10, a move of
    // 9 starts nothing and a move of 10 starts a drag. The last two rows go 5 further, so distance
    // cannot be what stops them.
    const int d = QApplication::startDragDistance();
    QTest::newRow("one pixel short") << d - 1 << true << true << 0;
    QTest::newRow("at the distance") << d << true << true << 1;
    QTest::newRow("drag not allowed") << d + 5 << false << true << 0;
    QTest::newRow("item without icon") << d + 5 << true << false << 0;
}

void TestTreeDrag::dragStartsAtTheStartDistance()
{
    QFETCH(int, distance);
    QFETCH(bool, allowed);
    QFETCH(bool, icon);
    QFETCH(int, drags);

    CDeviceTreeWidget tree;
    tree.m_strTreeTag = "2";
    OrgTree t(&tree);
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.SetDragAllowed(allowed);
    // The fixture gives every node an icon, so it has to be removed afterwards.
    if (!icon)
        t.device->setIcon(0, QIcon());

    const QPoint press = t.Centre(t.device);
    // The press comes first because it sets the current item and the point the move is measured
    // from.
    SendMouse(tree.viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(tree.currentItem(), t.device);
    // Purely sideways, so the length of the move is exactly the distance of the row.
    SendMouse(tree.viewport(), QEvent::MouseMove, press + QPoint(distance, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m_drag.count, drags);
    if (drags) {
        // The payload text is the tag of the tree dragged from, set to "2" above.
        QCOMPARE(m_drag.text, QString("2"));
        QCOMPARE(m_drag.item, t.device);
        QCOMPARE(m_drag.picture.height(), 22);
        QVERIFY(m_drag.picture.width() >= 40);
        QCOMPARE(m_drag.hotSpot, QPoint(12, 11));
        const QImage image = m_drag.picture.toImage();
        // The icon sits near the left edge; the plate is opaque (no compositor shows alpha) and
        // the name is drawn on it in another colour.
        QCOMPARE(image.pixelColor(12, 11), QColor(Qt::red));
        QCOMPARE(image.pixelColor(image.width() - 3, 2).alpha(), 255);
        // Sampled close to the top right corner, outside the area scanned for text, so it gives
        // the background colour.
        const QColor plate = image.pixelColor(image.width() - 3, 2);
        bool text = false;
        for (int x = 24; x < image.width() - 4 && !text; ++x)
            for (int y = 4; y < 18 && !text; ++y)
                text = image.pixelColor(x, y) != plate;
        QVERIFY(text);
    }
}

void TestTreeDrag::rightClicks()
{
    CDeviceTreeWidget tree;
    OrgTree t(&tree);
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy item(&tree, &CDeviceTreeWidget::rightClicked);
    QSignalSpy empty(&tree, &CDeviceTreeWidget::sig_RclickAddGroup);

    // A right press on a row also makes it current, and the signal carries that row's index.
    SendMouse(tree.viewport(), QEvent::MouseButtonPress, t.Centre(t.other), Qt::RightButton, Qt::RightButton);
    QCOMPARE(item.count(), 1);
    QCOMPARE(tree.currentItem(), t.other);
    QCOMPARE(item.at(0).at(0).value<QModelIndex>().data().toString(), QString("Other"));
    QCOMPARE(empty.count(), 0);

    // Below the rows the other signal fires, and the first count staying at 1 shows that a press
    // raises only one of the two.
    SendMouse(tree.viewport(), QEvent::MouseButtonPress, QPoint(150, 290), Qt::RightButton, Qt::RightButton);
    QCOMPARE(empty.count(), 1);
    QCOMPARE(item.count(), 1);
}

namespace {

// Roles at the top level, users below.
struct UserTree
{
    // The roles get icons too, so a missing icon cannot explain why a role is not dragged. No node
    // info is set; a role and a user differ by their level in the tree.
    explicit UserTree(CUsertreewidget* tree) : tree(tree)
    {
        admins = new QTreeWidgetItem(QStringList{"Administrators"});
        operators = new QTreeWidgetItem(QStringList{"Operators"});
        tree->addTopLevelItems({admins, operators});
        for (QTreeWidgetItem* role : {admins, operators})
            role->setIcon(0, TestIcon());
        admin = User(admins, "admin");
        ann = User(operators, "ann");
        bob = User(operators, "bob");
        tree->expandAll();
        tree->resize(300, 300);
        tree->show();
    }
    // The role must not be null; it takes ownership of the new item.
    static QTreeWidgetItem* User(QTreeWidgetItem* role, const QString& name)
    {
        auto* item = new QTreeWidgetItem(QStringList{name});
        item->setIcon(0, TestIcon());
        role->addChild(item);
        return item;
    }
    CUsertreewidget* tree;
    QTreeWidgetItem* admins;
    QTreeWidgetItem* operators;
    QTreeWidgetItem* admin;
    QTreeWidgetItem* ann;
    QTreeWidgetItem* bob;
};

} // namespace

void TestTreeDrag::userTreeDragsUsersOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("drags");
    QTest::newRow("a user") << "ann" << 1;
    // Sits at the same level as ann and has an icon as well, yet must not be dragged.
    QTest::newRow("the built-in administrator") << "admin" << 0;
    QTest::newRow("a role") << "Operators" << 0;
}

void TestTreeDrag::userTreeDragsUsersOnly()
{
    QFETCH(QString, name);
    QFETCH(int, drags);
    CUsertreewidget tree;
    UserTree t(&tree);
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // value(0) yields null for an empty list, so a wrong name fails the next check instead of
    // crashing.
    QTreeWidgetItem* item = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(item);
    const QPoint press = tree.visualItemRect(item).center();
    SendMouse(tree.viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(tree.currentItem(), item);
    // Moves down, past the start distance, and may end over another row; the item recorded must
    // still be the one pressed.
    SendMouse(tree.viewport(), QEvent::MouseMove, press + QPoint(0, QApplication::startDragDistance() + 2),
              Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m_drag.count, drags);
    if (drags) {
        // The test sets no tag; "1" is what a user tree puts into its payload by itself.
        QCOMPARE(m_drag.text, QString("1"));
        QCOMPARE(m_drag.item, item);
    }
}

void TestTreeDrag::userDropReportsTheRole()
{
    CUsertreewidget source;
    UserTree s(&source);
    CUsertreewidget target;
    UserTree t(&target);
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    QSignalSpy drops(&target, &CUsertreewidget::sig_drop);

    auto payload = Payload("1", s.ann);
    // The target row is a user, so its parent role is reported: Administrators of the target tree,
    // though ann comes from Operators of the source.
    QVERIFY(DeliverDrop(&target, payload.get(), target.visualItemRect(t.admin).center()));
    QCOMPARE(drops.count(), 1);
    QCOMPARE(drops.at(0).at(0).value<QTreeWidgetItem*>(), s.ann);
    QCOMPARE(drops.at(0).at(1).value<QTreeWidgetItem*>(), t.admins);

    // Onto a role: that role. A drag from a device tree or with another text is refused.
    DeliverDrop(&target, payload.get(), target.visualItemRect(t.operators).center());
    QCOMPARE(drops.count(), 2);
    QCOMPARE(drops.at(1).at(1).value<QTreeWidgetItem*>(), t.operators);

    CDeviceTreeWidget devices;
    OrgTree d(&devices);
    // Right text but wrong source class; the payload after it has the right source but the wrong
    // text. Each fails on one condition only.
    auto foreign = Payload("1", d.device);
    QVERIFY(!DeliverDrop(&target, foreign.get(), target.visualItemRect(t.operators).center()));
    auto wrongText = Payload("0", s.ann);
    QVERIFY(!DeliverDrop(&target, wrongText.get(), target.visualItemRect(t.operators).center()));
    // Still 2, although both refused payloads were also dropped.
    QCOMPARE(drops.count(), 2);
}

// Supplies main() and the QApplication that widgets need, so this test builds as its own program.
// The moc include has to follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTreeDrag)
#include "test_treedrag.moc"
