// Makes one device change through the organisation service over a data folder and is killed the
// moment the call returns, as a crash or a kill -9 right after the change would end the client.
//   changecrashhelper <data folder> add | delete | delete-unsaved | first-slice | modify | group [when]
// when: "written" kills it the moment data.xml has been replaced, "before" just before the write
// (both inside the call); without it the kill comes when the call returns.
#include "changelogfixture.h"

#include "data/datafile.h"

#include "logic/deviceref.h"
#include "mainwindow/organizationservice.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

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
    if (action == "add") {
        DEVICE_INFO d;
        std::snprintf(d.Adress, sizeof d.Adress, "10.9.9.9");
        d.Port = 80;
        d.OrgID = 1;
        if (service.AddDevice(d, QStringLiteral("Device.Add device,Ip:10.9.9.9")) != 0)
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
