// Load and save of a data.xml with 10,000 devices in 500 groups, against tinyxml2 parsing and
// printing the same file alone, and device look-ups against a bare hash map of the same keys.
#include "data/datahelpers.h"
#include "data/organizationdata.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kGroups = 500;
constexpr int kDevices = 10000;
constexpr int kRuns = 5;
constexpr int kLookups = 200000;

// The minimum of kRuns runs, so work must be repeatable: each call starts from what the previous
// one left.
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

long PeakKb()
{
    // The high-water mark of the process never falls, so a later reading shows only growth beyond
    // the earlier peaks.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray Address(int i)
{
    return "10." + QByteArray::number(i / 65536) + "." + QByteArray::number((i / 256) % 256) + "."
        + QByteArray::number(i % 256);
}

// Root with 20 groups of 24 and 19 sub-groups: 500 groups below the root, devices spread over them.
QByteArray MakeFile()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"20000\"/>\n<OrgInfo>\n"
                     "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\">\n";
    int id = 1;
    std::vector<int> groups;
    // Each round adds one site and up to 24 rooms, 25 groups in all, so 20 rounds reach 500
    // exactly. Ids run from 1 to 500, below the device ids that start at 1000.
    while (int(groups.size()) < kGroups) {
        const int top = id++;
        groups.push_back(top);
        xml += "        <Org ID=\"" + QByteArray::number(top) + "\" OrgID=\"0\" OrgName=\"Site "
            + QByteArray::number(top) + "\" OrgType=\"0\">\n";
        for (int s = 0; s < 24 && int(groups.size()) < kGroups; ++s) {
            const int sub = id++;
            groups.push_back(sub);
            xml += "            <Org ID=\"" + QByteArray::number(sub) + "\" OrgID=\"" + QByteArray::number(top)
                + "\" OrgName=\"Room " + QByteArray::number(sub) + "\" OrgType=\"0\"/>\n";
        }
        xml += "        </Org>\n";
    }
    xml += "    </Org>\n</OrgInfo>\n<DeviceInfo>\n";
    // Devices go round the groups in turn: device 500 lands in the first group again, which makes
    // 20 devices per group.
    for (int i = 0; i < kDevices; ++i) {
        xml += "    <Device ID=\"" + QByteArray::number(1000 + i) + "\" bIp=\"0\" MAC=\"\" DevName=\"Camera "
            + QByteArray::number(i) + "\" Adress=\"" + Address(i) + "\" Port=\"8000\" UserName=\"admin\""
            + " PassWord=\"secret\" TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"1\" DevFac=\"1\""
            + " DevType=\"2\" OrgID=\"" + QByteArray::number(groups[i % kGroups]) + "\"/>\n";
    }
    xml += "</DeviceInfo>\n<VideoChannelInfo>\n";
    // Every fourth device gets a row for its channel 0, in the device's own group: 2,500 rows.
    for (int i = 0; i < kDevices; i += 4)
        xml += "    <Video ID=\"" + QByteArray::number(1000 + i) + "\" ChannelNo=\"0\" OrgID=\""
            + QByteArray::number(groups[i % kGroups]) + "\"/>\n";
    return xml + "</VideoChannelInfo>\n";
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    const QByteArray xml = MakeFile();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
            return 1;
    }
    std::printf("data.xml: %d devices, %d groups, %lld bytes\n", kDevices, kGroups, (long long)xml.size());
    // Taken once the generated text is in memory, so that text belongs to the baseline.
    const long startKb = PeakKb();

    // Reference: tinyxml2 alone reads and parses, then prints and writes, the same file.
    const double refLoad = BestMs([&] {
        // The document lives inside the timed work, so freeing it is part of the load figure.
        tinyxml2::XMLDocument doc;
        const QByteArray data = ReadAll(path);
        doc.Parse(data.constData(), size_t(data.size()));
    });
    // Parsed outside the timing, so the save figure covers only printing and writing. It also
    // stays alive while the store loads.
    tinyxml2::XMLDocument refDoc;
    refDoc.Parse(xml.constData(), size_t(xml.size()));
    const QString refPath = dir.filePath("reference.xml");
    const double refSave = BestMs([&] {
        tinyxml2::XMLPrinter printer;
        refDoc.Print(&printer);
        QFile f(refPath);
        f.open(QIODevice::WriteOnly);
        // CStrSize counts the terminating zero, which does not belong in the file.
        f.write(printer.CStr(), printer.CStrSize() - 1);
    });
    const long refKb = PeakKb();

    COrganizationData store(dir.path(), false);
    const double load = BestMs([&] { store.LoadAll(); });
    const long loadKb = PeakKb();
    // The look-ups below use their results without a null test, so they may run only when all
    // devices were loaded.
    if (store.DeviceCount() != kDevices) {
        std::printf("load failed: %d devices\n", store.DeviceCount());
        return 1;
    }
    const double save = BestMs([&] { store.SaveDataFileNow(); });

    // Look-ups: the store against a bare hash map of the same keys.
    std::unordered_map<std::string, int> bare;
    std::vector<QByteArray> keys;
    for (int i = 0; i < kDevices; ++i) {
        keys.push_back(Address(i) + ":8000");
        bare[keys.back().toStdString()] = 1000 + i;
    }
    // Summing the results keeps the look-ups from being optimized away.
    long sink = 0;
    // The time includes building a std::string for each key, so the reference is a little more
    // than the bare find.
    const double refLookup = BestMs([&] {
        for (int i = 0; i < kLookups; ++i)
            sink += bare.find(keys[size_t(i % kDevices)].toStdString())->second;
    });
    const double byAddress = BestMs([&] {
        for (int i = 0; i < kLookups; ++i) {
            const DEVICE_INFO* d = store.GetDeviceByAddress(keys[size_t(i % kDevices)].constData());
            sink += d->ID;
            // Each look-up is paired with one Release, whose cost is part of the figure.
            d->Release();
        }
    });
    const double byId = BestMs([&] {
        for (int i = 0; i < kLookups; ++i) {
            const DEVICE_INFO* d = store.GetDevice(1000 + i % kDevices);
            sink += d->ID;
            d->Release();
        }
    });

    std::printf("reference  tinyxml2 load %8.2f ms  save %8.2f ms\n", refLoad, refSave);
    std::printf("store      LoadAll       %8.2f ms  (x%.2f)   save %8.2f ms  (x%.2f)\n", load, load / refLoad, save,
                save / refSave);
    // Milliseconds times 1e6 are nanoseconds: 2 ms for 200,000 look-ups is 10 ns each.
    std::printf("look-ups   %d by address %.1f ns each (x%.2f of a bare hash map), by id %.1f ns each\n", kLookups,
                byAddress * 1e6 / kLookups, byAddress / refLookup, byId * 1e6 / kLookups);
    // The store's share is the rise of the peak above the one tinyxml2 left, so it reads 0 if the
    // store fits within that.
    std::printf(
        "peak memory: start %ld KB, after tinyxml2 %ld KB, after store load %ld KB (store adds %ld KB, x%.2f of "
        "tinyxml2's)\n",
        startKb, refKb, loadKb, loadKb - refKb,
        refKb > startKb ? double(loadKb - refKb) / double(refKb - startKb) : 0.0);
    return sink == 0 ? 1 : 0;
}
