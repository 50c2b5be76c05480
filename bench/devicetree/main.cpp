// The organisation device tree with 10,000 logged-in devices (4 channels each) in 500 groups:
// building it from the store and filtering it as the operator types, against a plain
// QTreeWidget of the same items built from the same store in the same run. Then 10,000 devices
// of one group logging in one after another, in no particular order, into the two trees that
// show devices as they log in (the pages' login tree and the playback page's device tree),
// against a plain QTreeWidget given the same nodes in the same order ("--logins-only": that part
// alone).
#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "pages/playback/playbackenv.h"
#include "pages/playback/playbackmenuwnd.h"
#include "widgets/devicetreewidget.h"
#include "widgets/logindevicetree.h"
#include "widgets/organizationsignals.h"
#include "widgets/searchedit.h"
#include "widgets/skinicons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

constexpr int kGroups = 500;
constexpr int kDevices = 10000;
constexpr int kRuns = 3;

double BestMs(const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Device i of 4 channels: "<name> 0000i" at 10.x.y.z:8000.
DEVICE_INFO NumberedDevice(int i, const char* name, int type, int org)
{
    DEVICE_INFO dev;
    std::snprintf(dev.DevName, sizeof(dev.DevName), "%s %05d", name, i);
    std::snprintf(dev.Adress, sizeof(dev.Adress), "10.%d.%d.%d", i / 65536, (i / 256) % 256, i % 256);
    dev.Port = 8000;
    dev.TotalChannel = 4;
    dev.DevType = type;
    dev.DevFac = 1;
    dev.OrgID = org;
    return dev;
}

// A store over a data.xml of the root group alone.
std::unique_ptr<COrganizationData> RootOnlyStore(const QString& folder)
{
    QFile file(folder + "/data.xml");
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrgInfo>\n"
               "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/>\n</OrgInfo>\n");
    file.close();
    auto store = std::make_unique<COrganizationData>(folder, false);
    return store->LoadAll() == 0 ? std::move(store) : nullptr;
}

// 25 regions under the root, 19 sites under each: 500 groups; devices spread evenly.
std::unique_ptr<COrganizationData> MakeStore(const QString& folder)
{
    auto store = RootOnlyStore(folder);
    if (!store)
        return nullptr;
    std::vector<int> groups;
    int region = 0;
    while (int(groups.size()) < kGroups) {
        ORG_INFO org;
        org.OrgID = 0;
        std::snprintf(org.OrgName, sizeof(org.OrgName), "Region %d", region++);
        const int regionId = store->AddOrganization(&org);
        groups.push_back(regionId);
        for (int s = 0; s < 19 && int(groups.size()) < kGroups; ++s) {
            ORG_INFO site;
            site.OrgID = regionId;
            std::snprintf(site.OrgName, sizeof(site.OrgName), "Site %d-%d", region, s);
            groups.push_back(store->AddOrganization(&site));
        }
    }
    for (int i = 0; i < kDevices; ++i) {
        DEVICE_INFO dev = NumberedDevice(i, "Camera", 2, groups[size_t(i % kGroups)]);
        const int id = store->AddDevice(&dev);
        store->UpdateDevice(id, [](DEVICE_INFO& d) { d.LoginHandle = 1; });
    }
    return store;
}

QString Text(const char* field, size_t size)
{
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
}

// A plain tree's device node with its channels, as the trees make them.
QTreeWidgetItem* PlainDeviceItem(const DEVICE_INFO* dev, const QIcon& deviceIcon, const QIcon& channelIcon)
{
    auto* item = new QTreeWidgetItem(0);
    const QString name = Text(dev->DevName, sizeof(dev->DevName));
    item->setText(0, name);
    item->setToolTip(0, name);
    item->setData(0, Qt::UserRole + 1, int(dev->ID));
    item->setData(0, Qt::UserRole + 3, 1);
    item->setIcon(0, deviceIcon);
    for (int c = 0; c < dev->TotalChannel; ++c) {
        auto* channel = new QTreeWidgetItem(1);
        channel->setText(0, QStringLiteral("Channel") + QString::number(c + 1));
        channel->setData(0, Qt::UserRole + 1, c);
        channel->setData(0, Qt::UserRole + 2, int(dev->ID));
        channel->setData(0, Qt::UserRole + 3, 2);
        channel->setIcon(0, channelIcon);
        item->addChild(channel);
    }
    return item;
}

// The reference: the same nodes with the same texts, data and icons, built from the same store
// by the shortest route (groups in id order, parents first thanks to the store's id order).
void BuildPlainTree(QTreeWidget* tree, COrganizationData* store)
{
    QHash<int, QTreeWidgetItem*> groups;
    QTreeWidgetItem* root = nullptr;
    const QIcon groupIcon = CSkinIcons::GetInstance()->GetTreeImage(0, 0);
    ORG_INFO org;
    for (int r = store->GetFirstOrganization(&org); r == 0; r = store->GetNextOrganization(&org)) {
        auto* item = new QTreeWidgetItem(0);
        const QString name = Text(org.OrgName, sizeof(org.OrgName));
        item->setText(0, name);
        item->setToolTip(0, name);
        item->setData(0, Qt::UserRole + 1, qlonglong(org.ID));
        item->setData(0, Qt::UserRole + 3, 0);
        item->setIcon(0, groupIcon);
        groups.insert(org.ID, item);
        if (org.OrgID == org.ID)
            root = item;
        else if (QTreeWidgetItem* parent = groups.value(org.OrgID))
            parent->addChild(item);
    }
    const QIcon deviceIcon = CSkinIcons::GetInstance()->GetTreeImage(3, 0);
    const QIcon channelIcon = CSkinIcons::GetInstance()->GetTreeImage(2, 1);
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* dev = walk.First(); dev; dev = walk.Next()) {
        QTreeWidgetItem* item = PlainDeviceItem(dev, deviceIcon, channelIcon);
        if (QTreeWidgetItem* parent = groups.value(dev->OrgID))
            parent->addChild(item);
    }
    tree->addTopLevelItem(root);
}

int CountItems(QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

// Typing into the box and the repaint that shows the result.
double TypeMs(CLoginDeviceTree* panel, const QString& text)
{
    const auto start = std::chrono::steady_clock::now();
    panel->SearchEdit()->setText(text);
    panel->Tree()->viewport()->repaint();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

constexpr int kLogins = 10000;

// A store of one group holding kLogins devices, none logged in.
std::unique_ptr<COrganizationData> MakeOneGroupStore(const QString& folder)
{
    auto store = RootOnlyStore(folder);
    if (!store)
        return nullptr;
    QVector<DEVICE_INFO> list;
    for (int i = 0; i < kLogins; ++i)
        list.append(NumberedDevice(i, "Door", 1, 0));
    QVector<int> ids;
    return store->AddDevices(list, &ids) == 0 ? std::move(store) : nullptr;
}

void SetLoggedIn(COrganizationData* store, const QVector<int>& ids, bool in)
{
    for (int id : ids)
        store->UpdateDevice(
            id, [in](DEVICE_INFO& d) { d.LoginHandle = in ? 1 : 0; }, false);
}

int CountKind(QTreeWidget* tree, int role, int kind)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        n += (*it)->data(0, role).toInt() == kind ? 1 : 0;
    return n;
}

// Logins in the given order into a tree built with every device logged out: best of a few runs,
// each on a fresh tree; nodes counts the device nodes shown afterwards.
double LoginMs(COrganizationData* store, const QVector<int>& ids, const QVector<int>& order,
               const std::function<std::unique_ptr<QWidget>(COrganizationSignals*)>& make,
               const std::function<int(QWidget*)>& devices, int* nodes)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        SetLoggedIn(store, ids, false);
        COrganizationSignals notices;
        std::unique_ptr<QWidget> tree = make(&notices);
        tree->resize(260, 700);
        tree->show();
        QCoreApplication::processEvents();
        SetLoggedIn(store, ids, true);
        const auto start = std::chrono::steady_clock::now();
        for (int id : order)
            emit notices.sig_LoginDevice(id);
        QCoreApplication::processEvents(); // the tree lays its new nodes out
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        *nodes = devices(tree.get());
    }
    return best;
}

// The reference: the same device nodes with their channels appended to the one group of a
// shown plain QTreeWidget, in the same order.
double PlainLoginMs(COrganizationData* store, const QVector<int>& order)
{
    const QIcon deviceIcon = CSkinIcons::GetInstance()->GetTreeImage(1, 0);
    const QIcon channelIcon = CSkinIcons::GetInstance()->GetTreeImage(2, 1);
    return BestMs([&] {
        QTreeWidget tree;
        auto* root = new QTreeWidgetItem(&tree);
        root->setText(0, QStringLiteral("Root"));
        tree.resize(260, 700);
        tree.show();
        QCoreApplication::processEvents();
        for (int id : order) {
            const DEVICE_INFO* dev = store->GetDevice(id);
            QTreeWidgetItem* item = PlainDeviceItem(dev, deviceIcon, channelIcon);
            dev->Release();
            root->addChild(item);
        }
        QCoreApplication::processEvents();
    });
}

int LoginRound(COrganizationData* store, const QVector<int>& ids, const QVector<int>& order, const char* how);

int LoginBench(const QString& folder)
{
    std::unique_ptr<COrganizationData> store = MakeOneGroupStore(folder);
    if (!store || store->DeviceCount() != kLogins) {
        std::fprintf(stderr, "could not build the one-group store\n");
        return 1;
    }
    QVector<int> ids;
    {
        COrganizationData::DeviceWalk walk(store.get());
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
            ids.append(d->ID);
    }
    QVector<int> order = ids;
    std::shuffle(order.begin(), order.end(), std::mt19937(20240301));
    CAppContext::GetInstance()->bAdministrator = true; // every channel may be played back

    std::printf("logins of %d devices into one group (login tree, playback page's device tree, plain tree):\n",
                kLogins);
    int failed = 0;
    for (const bool shuffled : {false, true}) {
        const QVector<int>& sequence = shuffled ? order : ids;
        failed |= LoginRound(store.get(), ids, sequence, shuffled ? "in no particular order" : "in the list's order");
    }
    return failed;
}

int LoginRound(COrganizationData* store, const QVector<int>& ids, const QVector<int>& order, const char* how)
{
    const double plain = PlainLoginMs(store, order);
    int loginNodes = 0;
    const double login = LoginMs(
        store, ids, order,
        [&](COrganizationSignals* notices) {
            return std::unique_ptr<QWidget>(new CLoginDeviceTree(nullptr, 0, store, notices));
        },
        [](QWidget* w) {
            return CountKind(static_cast<CLoginDeviceTree*>(w)->Tree(), CLoginDeviceTree::RoleKind,
                             CLoginDeviceTree::NodeDevice);
        },
        &loginNodes);
    int playbackNodes = 0;
    const double playback = LoginMs(
        store, ids, order,
        [&](COrganizationSignals* notices) {
            CPlaybackEnv env;
            env.store = store;
            env.windowSignals = notices;
            return std::unique_ptr<QWidget>(new CPlaybackMenuwnd(nullptr, CPlaybackMenuwnd::kDevicePanel, env));
        },
        [](QWidget* w) {
            return CountKind(static_cast<CPlaybackMenuwnd*>(w)->Tree(), CPlaybackMenuwnd::kRoleKind,
                             CPlaybackMenuwnd::kDeviceItem);
        },
        &playbackNodes);
    std::printf("  %-22s plain QTreeWidget %7.1f ms   CLoginDeviceTree %7.1f ms (ratio %.2f)   CPlaybackMenuwnd "
                "%7.1f ms (ratio %.2f)   (target: each within 100 ms)%s\n",
                how, plain, login, login / plain, playback, playback / plain,
                loginNodes == kLogins && playbackNodes == kLogins ? "" : "   (DEVICES MISSING)");
    return loginNodes == kLogins && playbackNodes == kLogins ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("app/bin");
    QDir(dir.path()).mkpath("app/Organization");
    CAppContext::SetProgramFolder(dir.filePath("app/bin"));
    QApplication app(argc, argv);
    QDir(dir.path()).mkpath("onegroup");
    if (argc > 1 && QByteArray(argv[1]) == "--logins-only")
        return LoginBench(dir.filePath("onegroup"));

    QDir(dir.path()).mkpath("store");
    std::unique_ptr<COrganizationData> store = MakeStore(dir.filePath("store"));
    if (!store || store->DeviceCount() != kDevices) {
        std::fprintf(stderr, "could not build the store\n");
        return 1;
    }
    COrganizationSignals notices;

    int plainItems = 0;
    const double plainBuild = BestMs([&] {
        QTreeWidget tree;
        BuildPlainTree(&tree, store.get());
        plainItems = CountItems(&tree);
    });
    int panelItems = 0;
    const double panelBuild = BestMs([&] {
        CLoginDeviceTree panel(nullptr, 0, store.get(), &notices);
        panelItems = CountItems(panel.Tree());
    });
    std::printf("tree of %d devices in %d groups (%d nodes; reference %d)\n", kDevices, kGroups, panelItems,
                plainItems);
    std::printf("build:  plain QTreeWidget %8.1f ms   CLoginDeviceTree %8.1f ms   ratio %.2f (target <= 2)\n",
                plainBuild, panelBuild, panelBuild / plainBuild);

    CLoginDeviceTree panel(nullptr, 0, store.get(), &notices);
    panel.resize(260, 700);
    panel.show();
    QCoreApplication::processEvents();
    // A search typed letter by letter, a broad one that keeps almost everything, and clearing it.
    double worst = 0;
    for (const char* text : {"C", "Ca", "Cam", "Came", "Camera 0", "Camera 01", "Camera 012", "Camera 0123", "Site 7-1",
                             "Channel", "", "Region 3", "", "Camera 04321", ""}) {
        const double ms = TypeMs(&panel, QString::fromLatin1(text));
        worst = std::max(worst, ms);
        std::printf("search: %-14s %8.1f ms\n", (QByteArray("\"") + text + "\"").constData(), ms);
    }
    std::printf("search: worst %.1f ms (target < 100 ms)\n", worst);

    return LoginBench(dir.filePath("onegroup"));
}
