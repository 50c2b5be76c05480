// demodata: lists the devices of a simulator roster in <dist>/Organization/data.xml (only when
// there is no data.xml yet), or prints the roster's service endpoint for Config.ini.
#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "roster.h"
#include "data/xmldeviceinfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

namespace {
template <size_t N>
void Copy(char (&dst)[N], const QString& src)
{
    const QByteArray b = src.toUtf8();
    const size_t n = std::min(N - 1, size_t(b.size()));
    std::memcpy(dst, b.constData(), n);
    dst[n] = 0;
}

// The demo logs in as the roster's first administrator (else its first user).
const RosterUser* LoginUser(const RosterDevice& d)
{
    for (const RosterUser& u : d.users)
        if (u.name == QLatin1String("admin"))
            return &u;
    return d.users.isEmpty() ? nullptr : &d.users.first();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Demo data for the device simulator's roster"));
    p.addHelpOption();
    QCommandLineOption roster(QStringLiteral("roster"), QStringLiteral("Roster file."), QStringLiteral("file"));
    QCommandLineOption dist(QStringLiteral("dist"), QStringLiteral("Run-time tree (holds bin/ and Organization/)."),
                            QStringLiteral("folder"));
    QCommandLineOption service(QStringLiteral("print-service"), QStringLiteral("Print the service address and port."));
    p.addOptions({roster, dist, service});
    p.process(app);

    Roster r;
    QString error;
    if (!p.isSet(roster) || !r.Load(p.value(roster), error)) {
        std::fprintf(stderr, "demodata: %s\n", p.isSet(roster) ? qPrintable(error) : "--roster <file> is required");
        return 2;
    }
    if (p.isSet(service)) {
        std::printf("%s %d\n", qPrintable(r.serviceAddress), r.servicePort);
        return 0;
    }
    if (!p.isSet(dist)) {
        std::fprintf(stderr, "demodata: --dist <folder> is required\n");
        return 2;
    }
    const QDir root(p.value(dist));
    const QString folder = root.filePath(QStringLiteral("Organization"));
    if (QFileInfo::exists(folder + QStringLiteral("/data.xml"))) {
        std::printf("demodata: %s/data.xml exists; left as it is\n", qPrintable(folder));
        return 0;
    }
    // Language and resources of the run-time tree (the root group's name is translated).
    const QString bin = root.filePath(QStringLiteral("bin"));
    CAppContext::SetProgramFolder(bin);
    CInitLanguage::GetInstance()->Init(bin);
    CInitLanguage::GetInstance()->SelectLanguage(folder + QStringLiteral("/Config.ini"));
    if (!QDir().mkpath(folder) || XMLDeviceInfo::CreateDefaultFile(folder) != 0) {
        std::fprintf(stderr, "demodata: cannot create %s/data.xml\n", qPrintable(folder));
        return 3;
    }
    COrganizationData store(folder, false);
    if (store.LoadAll() != 0) {
        std::fprintf(stderr, "demodata: %s\n", qPrintable(store.DataFileError()));
        return 3;
    }
    // The last device with a dynamic-DNS id is listed by that id, so the demo shows a device
    // found through the dynamic-DNS service (Config.ini [DDNS] points at the simulator).
    int bySerial = -1;
    for (int i = 0; i < r.devices.size(); ++i)
        if (!r.devices[i].ddnsId.isEmpty())
            bySerial = i;
    int added = 0;
    for (int i = 0; i < r.devices.size(); ++i) {
        const RosterDevice& d = r.devices[i];
        DEVICE_INFO dev;
        Copy(dev.DevName, d.id);
        Copy(dev.Adress, d.address);
        dev.Port = d.port;
        if (const RosterUser* u = LoginUser(d)) {
            Copy(dev.UserName, u->name);
            Copy(dev.PassWord, u->password);
        }
        dev.TotalChannel = d.channels;
        dev.DigitChannel = d.type == DEVICE_TYPE_NVR ? d.channels : 0; // as the device reports at login
        dev.AlarmChannel = d.alarmIn;
        dev.AlarmOutChannel = d.alarmOut;
        dev.DevType = d.type;
        dev.DevFac = d.sdk;
        dev.bIp = ADD_METHOD_IP;
        if (i == bySerial) {
            dev.bIp = ADD_METHOD_SERIAL;
            Copy(dev.MAC, d.ddnsId);
        }
        dev.OrgID = 0;
        if (store.AddDevice(&dev) > 0)
            ++added;
        else
            std::fprintf(stderr, "demodata: device %s not added (a duplicate?)\n", qPrintable(d.id));
    }
    if (store.SaveDataFileNow() != 0) {
        std::fprintf(stderr, "demodata: cannot save: %s\n", qPrintable(store.DataFileError()));
        return 3;
    }
    std::printf("demodata: %d devices written to %s/data.xml\n", added, qPrintable(folder));
    return 0;
}
