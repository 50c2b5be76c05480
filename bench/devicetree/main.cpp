// The organisation device tree with 10,000 logged-in devices (4 channels each) in 500 groups:
// building it from the store and filtering it as the operator types, against a plain
// QTreeWidget of the same items built from the same store in the same run.
#include "core/appcontext.h"
#include "data/organizationdata.h"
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

// 25 regions under the root, 19 sites under each: 500 groups; devices spread evenly.
std::unique_ptr<COrganizationData> MakeStore(const QString& folder)
{
    QFile file(folder + "/data.xml");
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrgInfo>\n"
               "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/>\n</OrgInfo>\n");
    file.close();
    auto store = std::make_unique<COrganizationData>(folder, false);
    if (store->LoadAll() != 0)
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
        DEVICE_INFO dev;
        std::snprintf(dev.DevName, sizeof(dev.DevName), "Camera %05d", i);
        std::snprintf(dev.Adress, sizeof(dev.Adress), "10.%d.%d.%d", i / 65536, (i / 256) % 256, i % 256);
        dev.Port = 8000;
        dev.TotalChannel = 4;
        dev.DevType = 2;
        dev.DevFac = 1;
        dev.OrgID = groups[size_t(i % kGroups)];
        const int id = store->AddDevice(&dev);
        store->UpdateDevice(id, [](DEVICE_INFO& d) { d.LoginHandle = 1; });
    }
    return store;
}

QString Text(const char* field, size_t size)
{
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("app/bin");
    QDir(dir.path()).mkpath("app/Organization");
    CAppContext::SetProgramFolder(dir.filePath("app/bin"));
    QApplication app(argc, argv);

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
    return 0;
}
