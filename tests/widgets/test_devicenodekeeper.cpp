// Where a returning device's node goes among its group's children, and how many children the
// keeper reads to find that place in a long group.
#include "widgets/devicenodekeeper.h"

#include <QRandomGenerator>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

namespace {

constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 3;
constexpr int kGroup = 0;
constexpr int kDevice = 1;

// A child that counts the reads of its data, so a test sees how much of a group a look-up walks.
class CountingItem : public QTreeWidgetItem
{
public:
    CountingItem(int kind, int id, int* reads) : m_reads(reads)
    {
        setData(0, kIdRole, id);
        setData(0, kKindRole, kind);
    }
    QVariant data(int column, int role) const override
    {
        ++*m_reads;
        return QTreeWidgetItem::data(column, role);
    }

private:
    int* m_reads;
};

// "g5" a group of id 5, "d7" a device of id 7.
QTreeWidgetItem* Group(const QStringList& children, int* reads)
{
    auto* group = new QTreeWidgetItem;
    for (const QString& c : children)
        group->addChild(new CountingItem(c.startsWith('g') ? kGroup : kDevice, c.mid(1).toInt(), reads));
    return group;
}

} // namespace

class TestDeviceNodeKeeper : public QObject
{
    Q_OBJECT

private slots:
    void placeAmongChildren_data();
    void placeAmongChildren();
    void placeInLongGroupReadsFewChildren_data();
    void placeInLongGroupReadsFewChildren();
    void placeAgreesWithTheRule_data();
    void placeAgreesWithTheRule();
};

void TestDeviceNodeKeeper::placeAmongChildren_data()
{
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("place");
    const QStringList mixed{"g1", "g2", "d3", "d8", "g4", "d12", "d20", "g9"};
    QTest::newRow("empty group") << QStringList() << 5 << 0;
    QTest::newRow("only groups") << QStringList{"g1", "g2"} << 5 << 2;
    QTest::newRow("before every device") << mixed << 2 << 2;
    QTest::newRow("between devices") << mixed << 5 << 3;
    QTest::newRow("across a group between devices") << mixed << 10 << 5;
    QTest::newRow("before the last device") << mixed << 15 << 6;
    QTest::newRow("after every device: last child") << mixed << 30 << 8;
    QTest::newRow("same id goes after it") << mixed << 8 << 5;
    QTest::newRow("one device, lower") << QStringList{"d4"} << 1 << 0;
    QTest::newRow("one device, higher") << QStringList{"d4"} << 9 << 1;
    QTest::newRow("groups after the devices") << QStringList{"d1", "d2", "g7", "g8"} << 3 << 4;
    QTest::newRow("groups before the devices") << QStringList{"g7", "g8", "d10", "d11"} << 3 << 2;
}

void TestDeviceNodeKeeper::placeAmongChildren()
{
    QFETCH(QStringList, children);
    QFETCH(int, device);
    QFETCH(int, place);
    int reads = 0;
    std::unique_ptr<QTreeWidgetItem> group(Group(children, &reads));
    CDeviceNodeKeeper keeper(kIdRole, kKindRole, kDevice);
    QCOMPARE(keeper.Place(group.get(), device), place);
    QCOMPARE(keeper.Place(nullptr, device), 0);
}

// A group of thousands of devices (logins into one big group): the place is found by halving,
// not by reading every child before it.
void TestDeviceNodeKeeper::placeInLongGroupReadsFewChildren_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("place");
    QTest::addColumn<bool>("uneven");
    // Devices 2, 4, ..., 20000 with a sub-group in front; or, uneven, the squares 1, 4, 9, ...
    QTest::newRow("first") << 1 << 1 << false;
    QTest::newRow("middle") << 9999 << 5000 << false;
    QTest::newRow("last") << 20001 << 10001 << false;
    QTest::newRow("uneven, near the start") << 50 << 8 << true;
    QTest::newRow("uneven, middle") << 25000000 << 5001 << true;
    QTest::newRow("uneven, before the last") << 99999999 << 10000 << true;
}

void TestDeviceNodeKeeper::placeInLongGroupReadsFewChildren()
{
    QFETCH(int, device);
    QFETCH(int, place);
    QFETCH(bool, uneven);
    constexpr int kDevices = 10000;
    int reads = 0;
    QStringList children{"g1"};
    for (int i = 1; i <= kDevices; ++i)
        children << QStringLiteral("d%1").arg(uneven ? i * i : 2 * i);
    std::unique_ptr<QTreeWidgetItem> group(Group(children, &reads));
    CDeviceNodeKeeper keeper(kIdRole, kKindRole, kDevice);
    reads = 0;
    QCOMPARE(keeper.Place(group.get(), device), place);
    // Two reads (kind, id) per probe, at most twice log2(10,001) probes, and the odd group passed
    // over.
    QVERIFY2(reads <= 64, qPrintable(QString::number(reads)));
}

void TestDeviceNodeKeeper::placeAgreesWithTheRule_data()
{
    QTest::addColumn<uint>("seed");
    for (uint seed : {1u, 2u, 3u, 7u, 42u, 1234u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Groups of devices in id order among sub-groups anywhere, with gaps and repeated ids: the place
// found is the one the rule gives by walking the children.
void TestDeviceNodeKeeper::placeAgreesWithTheRule()
{
    QFETCH(uint, seed);
    QRandomGenerator random(seed);
    CDeviceNodeKeeper keeper(kIdRole, kKindRole, kDevice);
    for (int round = 0; round < 200; ++round) {
        QStringList children;
        int id = int(random.bounded(5));
        const int count = int(random.bounded(60));
        for (int i = 0; i < count; ++i) {
            if (random.bounded(4) == 0) {
                children << QStringLiteral("g%1").arg(random.bounded(1000));
                continue;
            }
            id += int(random.bounded(random.bounded(2) ? 3 : 400)); // gaps large and small, or none
            children << QStringLiteral("d%1").arg(id);
        }
        int reads = 0;
        std::unique_ptr<QTreeWidgetItem> group(Group(children, &reads));
        const int device = int(random.bounded(id + 10));
        int walked = group->childCount();
        for (int i = 0; i < group->childCount(); ++i) {
            const QTreeWidgetItem* c = group->child(i);
            if (c->data(0, kKindRole).toInt() == kDevice && c->data(0, kIdRole).toInt() > device) {
                walked = i;
                break;
            }
        }
        QVERIFY2(keeper.Place(group.get(), device) == walked,
                 qPrintable(children.join(' ') + QStringLiteral(" / %1").arg(device)));
    }
}

QTEST_MAIN(TestDeviceNodeKeeper)
#include "test_devicenodekeeper.moc"
