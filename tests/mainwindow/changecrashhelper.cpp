// Makes one device change through the organisation service over a data folder and is killed the
// moment the call returns, as a crash or a kill -9 right after the change would end the client.
//   changecrashhelper <data folder> add | delete | delete-unsaved | first-slice | modify | group [when]
// when: "written" kills it the moment data.xml has been replaced, "before" just before the write
// (both inside the call); without it the kill comes when the call returns.
//   changecrashhelper <data folder> held-retried | held-killed | held-unjournalled | full-disk
// held-*: says "ready" once loaded and waits for a line (the test holds the log database), makes a
// row delete, a rename and a ticked delete of two, says "made"; held-killed is killed then, while
// the database is held; held-unjournalled the same with a folder at the journal's name, saying
// "told <n>" (the warnings the operator got) before "made"; held-retried waits for a line (the database is free), lets the retry write
// the records and is killed. full-disk: a delete and an add on a full disk, the disk freed, the
// autosave writes data.xml, killed at once.
#include "changelogfixture.h"

#include "data/datafile.h"
#include "filesizelimit.h"

#include "logic/deviceref.h"
#include "mainwindow/organizationservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Until done() holds, at most a minute (a busy machine included); false when it never did.
bool WaitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void AwaitLine()
{
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        std::exit(5);
}

DEVICE_INFO NewDevice()
{
    DEVICE_INFO d;
    std::snprintf(d.Adress, sizeof d.Adress, "10.9.9.9");
    d.Port = 80;
    d.OrgID = 1;
    return d;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QByteArray action = argv[2];
    CAppContext::SetProgramFolder(folder + QStringLiteral("/../bin"));
    COrganizationData* store = changelogfixture::Load(folder);
    if (!store)
        return 3;
    COrganizationService::Host host;
    host.post = [](Inner_Msg_t*) { return 0; };
    QStringList told;
    host.tell = [&told](const QString& text) { told << text; };
    COrganizationService service(host);

    const QByteArray when = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    if (when == "written" || when == "before") {
        const bool before = when == "before";
        store->DeviceDocument().SetWriter([before](const QString& path, const QByteArray& text) {
            if (before)
                std::raise(SIGKILL);
            const bool written = CDataFile::WritePrivate(path, text.constData(), text.size());
            if (written)
                std::raise(SIGKILL);
            return written;
        });
    }
    QVector<DEVICE_INFO> all;
    {
        COrganizationData::DeviceWalk walk(store);
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
            all.append(*d);
    }
    CPendingOperations& pending = store->ProcessInfoDb().Pending();
    if (action == "held-retried" || action == "held-killed" || action == "held-unjournalled") {
        pending.SetRetryMs(3600 * 1000);
        if (action == "held-unjournalled"
            && !QDir().mkdir(folder + QLatin1Char('/') + QLatin1String(CPendingOperations::kJournalName)))
            return 10;
        Say("ready");
        AwaitLine();
        service.DeleteDevice(all[0]);
        DEVICE_INFO d = all.value(1);
        std::snprintf(d.DevName, sizeof d.DevName, "Renamed");
        const QString record = QStringLiteral("Device.Modify device:") + QString::fromLatin1(d.Adress);
        service.UpdateDevice(d, &record);
        service.DeleteDevices(all.mid(2, 2), true);
        if (service.WaitingRecords() != 4)
            return 6;
        if (action == "held-unjournalled")
            Say(QByteArray("told " + QByteArray::number(told.size())).constData());
        Say("made");
        if (action == "held-retried") {
            AwaitLine();
            pending.SetRetryMs(10);
            if (!WaitFor([&] { return service.WaitingRecords() == 0; }))
                return 7;
        }
    } else if (action == "full-disk") {
        pending.SetRetryMs(3600 * 1000); // the autosave alone writes data.xml
        {
            CFileSizeLimit full(0);
            if (!full.IsSet())
                return 8;
            service.DeleteDevice(all[0]);
            // Kept for the session; the add says data.xml did not take it.
            if (service.AddDevice(NewDevice(), QStringLiteral("Device.Add device,Ip:10.9.9.9"))
                != int(XMLDeviceInfo::FILE_ERROR))
                return 4;
        }
        XMLDeviceInfo& doc = store->DeviceDocument();
        const int saves = doc.SaveCount();
        doc.RequestSave();
        if (!WaitFor([&] { return doc.SaveCount() > saves; }))
            return 9;
    } else if (action == "add") {
        if (service.AddDevice(NewDevice(), QStringLiteral("Device.Add device,Ip:10.9.9.9")) != 0)
            return 4;
    } else if (action == "delete" || action == "delete-unsaved") {
        if (action == "delete-unsaved")
            store->DeviceDocument().SetWriter([](const QString&, const QByteArray&) { return false; });
        service.DeleteDevices(all, true);
    } else if (action == "modify") {
        DEVICE_INFO d = all.value(5);
        std::snprintf(d.DevName, sizeof d.DevName, "Renamed");
        const QString record = QStringLiteral("Device.Modify device:") + QString::fromLatin1(d.Adress);
        if (service.UpdateDevice(d, &record) != 0)
            return 4;
    } else if (action == "group") {
        ORG_INFO org;
        if (store->GetOrganization(2, &org) != 0)
            return 4;
        service.DeleteGroupOrg(org);
    } else if (action == "first-slice") {
        service.DeleteDevices(all.mid(0, all.size() / 2), false);
    } else {
        return 2;
    }
    std::raise(SIGKILL);
    return 0;
}
