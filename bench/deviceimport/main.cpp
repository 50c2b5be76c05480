// An imported list of 10,000 devices added to a store that already holds 1,000, as one change
// (checked, stored, data.xml written once), against a reference of the same run: tinyxml2 building
// and printing the same 11,000 Device elements into a file. Also counts the writes of data.xml.
// Then the whole import through the Devices page (see pageimport.h): 10,000 devices against 100
// devices imported the same way in the same run; the page's delete of 10,000 devices (see
// pagedelete.h) against 100 deleted the same way; and the device table's actions at 10,000 rows
// (see tableactions.h). "--page-only", "--delete-only" or "--table-only" runs one of them.
#include "pagedelete.h"
#include "pageimport.h"
#include "tableactions.h"

#include "data/datahelpers.h"
#include "data/organizationdata.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kStored = 1000;
constexpr int kImported = 10000;
// Each timing is taken this many times and the smallest is kept, as other load on the machine can
// only add to it.
constexpr int kRuns = 3;

// Milliseconds of wall time. The steady clock does not jump when the system time is changed.
double Ms(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Index 10999, the last one imported, becomes 10.0.42.247. Different indices give different
// addresses, so no device in the list repeats another's.
QByteArray Address(int i)
{
    return "10." + QByteArray::number(i / 65536) + "." + QByteArray::number((i / 256) % 256) + "."
        + QByteArray::number(i % 256);
}

DEVICE_INFO Device(int i)
{
    DEVICE_INFO d;
    d.bIp = 0;
    d.Port = 8000;
    d.DevType = 2;
    d.TotalChannel = 4;
    DataHelpers::CopyText(d.Adress, Address(i).constData());
    DataHelpers::CopyText(d.DevName, ("Camera " + QByteArray::number(i)).constData());
    DataHelpers::CopyText(d.UserName, "admin");
    DataHelpers::CopyText(d.PassWord, "secret12");
    return d;
}

// A store of its own in the given folder, not the program's singleton, holding devices 0 to
// kStored - 1. Null when the file cannot be written in full, loading fails or the devices are not
// accepted.
std::unique_ptr<COrganizationData> MakeStore(const QString& folder)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"1\"/>\n<OrgInfo>\n"
                     "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/>\n</OrgInfo>\n";
    QFile file(folder + "/data.xml");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
        return nullptr;
    // The text has to be on disk before LoadAll opens the same path.
    file.close();
    auto store = std::make_unique<COrganizationData>(folder, false);
    if (store->LoadAll() != 0)
        return nullptr;
    QVector<DEVICE_INFO> stored;
    for (int i = 0; i < kStored; ++i)
        stored.append(Device(i));
    QVector<int> results;
    // The move is needed: the conditional expression builds a new unique_ptr, and one cannot be
    // copied from store.
    return store->AddDevices(stored, &results) == 0 ? std::move(store) : nullptr;
}

// The yardstick for the import: builds the elements for stored and imported devices together,
// prints them to memory and writes the result in one go. It does none of the store's checks, so
// the ratio shows what those and the rest of the store's work add.
void Reference(const QString& path)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* list = doc.NewElement("DeviceInfo");
    doc.InsertEndChild(list);
    for (int i = 0; i < kStored + kImported; ++i) {
        const DEVICE_INFO d = Device(i);
        tinyxml2::XMLElement* e = doc.NewElement("Device");
        // IDs start at 1 while the device index starts at 0.
        e->SetAttribute("ID", i + 1);
        e->SetAttribute("Adress", d.Adress);
        e->SetAttribute("Port", d.Port);
        e->SetAttribute("DevName", d.DevName);
        e->SetAttribute("UserName", d.UserName);
        e->SetAttribute("PassWord", d.PassWord);
        list->InsertEndChild(e);
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    QFile file(path);
    // CStrSize counts the terminating null, which does not belong in the file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(printer.CStr(), printer.CStrSize() - 1);
}

} // namespace

// Takes an optional device count from argv[1]. Anything below 100 is raised to 100, as is text
// that is not a number, since atoi turns it into 0.
int PageImport(int argc, char** argv)
{
    // The reference: 100 devices into 1,000, best of a few runs, scaled to the same count.
    constexpr int kSmall = 100;
    const int count = argc > 1 ? std::max(kSmall, std::atoi(argv[1])) : kImported;
    double small = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        const pageimport::Figures f = pageimport::Run(kStored, kSmall);
        // An incomplete run would give a time that is too short and spoil the reference, so the
        // bench ends here.
        if (!f.ok)
            return 1;
        // Import and the showing of logins are added up, just as they are for the large run below.
        small = std::min(small, f.importMs + f.loginsMs);
    }
    const pageimport::Figures f = pageimport::Run(kStored, count);
    std::printf(
        "page import of %d devices into %d: import %.0f ms, logins shown %.0f ms, total %.1f s; longest "
        "GUI stall %.0f ms; list rebuilds %d; rows %d, live tree devices %d, login requests %d; RSS +%ld MB%s\n",
        count, kStored, f.importMs, f.loginsMs, (f.importMs + f.loginsMs) / 1000, f.longestStallMs, f.listRebuilds,
        f.devicesShown, f.treeDevices, f.loginRequests, f.rssGrowthKb / 1024, f.ok ? "" : " (INCOMPLETE)");
    // If 100 devices take 20 ms, 10,000 are expected to take 2000 ms. A ratio near 1 means the
    // time grows in step with the count; well above 1 means the cost per device rises with the
    // size of the list.
    const double scaled = small * count / kSmall;
    std::printf("reference (%d devices the same way, %.1f ms, times %d): %.0f ms, ratio %.2f\n", kSmall, small,
                count / kSmall, scaled, (f.importMs + f.loginsMs) / scaled);
    // The exit code tells whether the import was complete; a slow ratio does not fail the run.
    return f.ok ? 0 : 1;
}

// Measures how deleting scales: a small store emptied several times against one large store
// emptied once. As in PageImport, only an incomplete run gives a failure code.
int PageDelete()
{
    // The reference: 100 devices deleted the same way, best of a few runs, scaled to the count.
    constexpr int kSmall = 100;
    double small = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        const pagedelete::Figures f = pagedelete::Run(kSmall);
        if (!f.ok)
            return 1;
        small = std::min(small, f.deleteMs);
    }
    const pagedelete::Figures f = pagedelete::Run(kImported);
    std::printf("page delete of all %d devices (ticked with the header's box, every one logged in, the live and a "
                "login tree shown): %.0f ms; longest GUI stall %.0f ms (target under 100 ms); data.xml written %d "
                "time(s) (target 1); rows left %d, live tree devices %d, login tree devices %d; taken off the "
                "login list %d, log records %d%s\n",
                kImported, f.deleteMs, f.longestStallMs, f.writes, f.rowsLeft, f.liveTreeDevices, f.loginTreeDevices,
                f.loginListRemovals, f.logRecords, f.ok ? "" : " (INCOMPLETE)");
    // With 15 ms for 100 devices the reference is 1500 ms; a large delete of 1200 ms then has a
    // ratio of 0.8.
    const double scaled = small * kImported / kSmall;
    std::printf("reference (%d devices the same way, %.1f ms, times %d): %.0f ms, ratio %.2f (target at most 1)\n",
                kSmall, small, kImported / kSmall, scaled, f.deleteMs / scaled);
    return f.ok ? 0 : 1;
}

// The page benches share one application and program tree; which: 0 all, 1 import, 2 delete,
// 3 table.
int PageBenches(int argc, char** argv, int which)
{
    // Has to come before the QApplication, which picks its platform plugin when constructed. A
    // value set by the caller is kept, so the pages can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes the options it knows out of argc and argv, so PageImport sees only what is left.
    QApplication app(argc, argv);
    if (!pageimport::Setup(argc, argv))
        return 1;
    int failed = 0;
    // The results are combined with |=, so a failed bench does not stop the next one but still
    // makes the exit code non-zero.
    if (which == 0 || which == 1)
        failed |= PageImport(argc, argv);
    if (which == 0 || which == 2)
        failed |= PageDelete();
    if (which == 0 || which == 3)
        failed |= tableactions::Run(kImported);
    return failed;
}

// Times the bare store import first and the page benches after it. If a store run fails, main
// returns 1 and the page benches do not start.
int main(int argc, char** argv)
{
    if (argc > 1) {
        const QByteArray only = argv[1];
        // An argument that is none of the three gives 0 and leads to the full run, where
        // PageImport may still read it as its device count.
        const int which = only == "--page-only" ? 1 : only == "--delete-only" ? 2 : only == "--table-only" ? 3 : 0;
        // Shifting by one puts the option in the place of the program name, so in "--page-only
        // 5000" the count becomes argv[1].
        if (which != 0)
            return PageBenches(argc - 1, argv + 1, which);
    }
    double best = 1e300;
    double reference = 1e300;
    int writes = 0;
    int count = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A new folder for each run, so every import starts from the same stored devices. It is
        // declared before the store and therefore outlives it, being removed only after the store
        // is gone.
        QTemporaryDir dir;
        auto store = dir.isValid() ? MakeStore(dir.path()) : nullptr;
        if (!store)
            return 1;
        QVector<DEVICE_INFO> list;
        // Starts where the stored devices end, at 1000, so none of the imported addresses is
        // already in the store.
        for (int i = kStored; i < kStored + kImported; ++i)
            list.append(Device(i));
        // Saves made while the store was being filled are subtracted, leaving those of the import
        // alone.
        const int savesBefore = store->DeviceDocument().SaveCount();
        QVector<int> results;
        int r = 0;
        // The result is carried out through r and checked after the clock has stopped.
        best = std::min(best, Ms([&] { r = store->AddDevices(list, &results); }));
        if (r != 0)
            return 1;
        writes = store->DeviceDocument().SaveCount() - savesBefore;
        count = store->DeviceCount();
        // Timed right after the import and in the same folder, so both write to the same disk
        // under similar load.
        reference = std::min(reference, Ms([&] { Reference(dir.filePath("reference.xml")); }));
    }
    std::printf("import of %d devices into %d: %.1f ms, data.xml written %d time(s), %d devices stored\n", kImported,
                kStored, best, writes, count);
    // With an import of 300 ms and a reference of 200 ms, the ratio is 1.50.
    std::printf("reference (tinyxml2 writes %d elements): %.1f ms, ratio %.2f\n", kStored + kImported, reference,
                best / reference);
    return PageBenches(argc, argv, 0);
}
