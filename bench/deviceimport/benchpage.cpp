/*
 * Sets up a temporary program folder in which the Devices page can run without the real main
 * window, and provides the probes that measure it. Setup comes first: it makes the folder, points
 * the application context at it and loads language and style. MakeStore then replaces the store
 * singleton with one filled from generated devices. MainWindowSide puts the organisation service
 * on top of that store, passes the global organisation signals on to a relay, and gives the page
 * callbacks that lead back into the service. The counts of posted messages and log records show
 * afterwards what an operation caused.
 */
#include "benchpage.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/startup.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"
#include "widgets/organizationsignals.h"
#include "widgets/treenodeinfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVector>

#include <algorithm>
#include <limits>
#include <vector>

namespace benchpage {
namespace {

// Created on the first call and kept until the process ends, when QTemporaryDir removes the folder
// and what the benches wrote into it.
QTemporaryDir& Root()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QString Folder()
{
    return Root().path();
}

// Resident memory in kB, or 0 when the status file cannot be opened or has no such line. From
// "VmRSS:   123456 kB", mid(6) cuts the label, trimmed() the padding, and the first word left is
// 123456.
long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The iterator visits nested items too, so devices inside groups are counted; kind 1 marks a
// device.
int TreeDevices(QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        n += TREE_NODE_INFO::Of(*it).kind == 1 ? 1 : 0;
    return n;
}

// The index is spread over the last three address bytes: 70000 becomes 10.1.17.112. Addresses stay
// valid and distinct for i from 0 to 16,777,215.
DEVICE_INFO Device(int i)
{
    DEVICE_INFO d;
    d.bIp = ADD_METHOD_IP;
    d.Port = 8000;
    d.DevType = 2;
    d.DevFac = 0;
    const QByteArray address = "10." + QByteArray::number(i / 65536) + "." + QByteArray::number((i / 256) % 256) + "."
        + QByteArray::number(i % 256);
    DataHelpers::CopyText(d.Adress, address.constData());
    DataHelpers::CopyText(d.DevName, ("Camera " + QByteArray::number(i)).constData());
    DataHelpers::CopyText(d.UserName, "admin");
    DataHelpers::CopyText(d.PassWord, "secret12");
    return d;
}

void StoreLoggedIn(COrganizationData* store, int id, int channels)
{
    store->UpdateDevice(
        id,
        [channels](DEVICE_INFO& d) {
            d.LoginHandle = 1;
            d.OnlineState = ONLINE_STATE_ONLINE;
            d.TotalChannel = channels;
        },
        false);
    // The online state in the record and the store's device state are separate values, so both
    // have to be set.
    store->SetDeviceState(id, 2);
}

COrganizationData* MakeStore(int stored)
{
    // The old instance goes before its files do, so that GetInstance below starts from the new
    // data.xml. A store pointer from an earlier call must not be used after this.
    COrganizationData::DestroyInstance();
    const QString folder = CAppContext::GetInstance()->strDataFolder;
    QFile::remove(folder + QStringLiteral("/data.xml"));
    QFile::remove(folder + QStringLiteral("/ProcessInfo.db")); // the records of this run alone
    QFile file(folder + QStringLiteral("/data.xml"));
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"1\"/>\n<OrgInfo>\n"
               "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/>\n</OrgInfo>\n");
    // Closing flushes the text to disk; LoadAll reads the file by itself.
    file.close();
    COrganizationData* store = COrganizationData::GetInstance();
    store->SetCurrentUserName(QStringLiteral("admin")); // the record tables are the user's
    if (store->LoadAll() != 0)
        return nullptr;
    QVector<DEVICE_INFO> list;
    for (int i = 0; i < stored; ++i)
        list.append(Device(i));
    QVector<int> results;
    return store->AddDevices(list, &results) == 0 ? store : nullptr;
}

namespace {

// The callback keeps the pointer, so the hash must live as long as the service that posts through
// it. Calls meant for the GUI thread run at once in the caller's thread, which suits a bench that
// works on that thread.
COrganizationService::Host CountingHost(QHash<int, int>* posted)
{
    COrganizationService::Host host;
    host.post = [posted](Inner_Msg_t* m) {
        ++(*posted)[m->code];
        return 0;
    };
    host.onGuiThread = [](std::function<void()> call) { call(); };
    return host;
}

} // namespace

StallProbe::StallProbe()
{
    m_ticker.setInterval(10);
    // While the event loop is blocked no tick arrives, so the next one measures the whole gap: a
    // 250 ms block reads as about 250, an idle loop as about 10. A stall counts only once a tick
    // follows it, so let events run once more before Stop.
    QObject::connect(&m_ticker, &QTimer::timeout, [this] {
        m_longest = std::max(m_longest, double(m_pulse.nsecsElapsed()) / 1e6);
        m_pulse.restart();
    });
}

void StallProbe::Start()
{
    m_longest = 0;
    m_ticker.start();
    m_pulse.start();
}

// Signal-to-signal connections: what the service announces globally reaches the page through
// relay, which Env names as its signal source.
MainWindowSide::MainWindowSide() : service(CountingHost(&m_posted), COrganizationSignals::GetInstance())
{
    COrganizationSignals* org = COrganizationSignals::GetInstance();
    QObject::connect(org, &COrganizationSignals::sig_AddDevice, &relay, &CDevicesSignals::sig_AddDevice);
    QObject::connect(org, &COrganizationSignals::sig_AddDevices, &relay, &CDevicesSignals::sig_AddDevices);
    QObject::connect(org, &COrganizationSignals::sig_UpdateDevice, &relay, &CDevicesSignals::sig_UpdateDevice);
    QObject::connect(org, &COrganizationSignals::sig_LoginDevice, &relay, &CDevicesSignals::sig_LoginDevice);
    QObject::connect(org, &COrganizationSignals::sig_DelDevice, &relay, &CDevicesSignals::sig_DelDevice);
    QObject::connect(org, &COrganizationSignals::sig_DelDevices, &relay, &CDevicesSignals::sig_DelDevices);
}

// Asks for one record more than expected, so a surplus shows: with most at 10,000, a result of
// 10,001 means too many were written.
int MainWindowSide::LogRecords(int most) const
{
    std::vector<OPERATION_ENTRY> entries(size_t(most) + 1);
    return COrganizationData::GetInstance()->ProcessInfoDb().QueryOperations(
        QString(), 0, std::numeric_limits<qint32>::max(), entries.data(), most + 1);
}

// The device callbacks capture this, so the object has to outlive every page that uses the
// environment.
CDevicesEnv MainWindowSide::Env()
{
    CDevicesEnv env;
    env.signalSource = &relay;
    env.addDevices = [this](QVector<DEVICE_INFO>& devices, QVector<int>* results, const CDevicesEnv::Progress& progress,
                            const QStringList& records) {
        return service.AddDevices(devices, results, progress, records);
    };
    env.deleteDevices = [this](const QVector<DEVICE_INFO>& devices, bool save) {
        return service.DeleteDevices(devices, save);
    };
    env.deleteDevice = [this](const DEVICE_INFO& device) { return service.DeleteDevice(device); };
    // Messages the page posts itself are dropped here and do not appear in Posted, which counts
    // the service's messages.
    env.post = [](Inner_Msg_t*) { return 0; };
    // Every question is answered with yes, so a delete goes ahead without anyone at the screen.
    env.ask = [](const QString&) { return true; };
    env.tell = [](const QString&) {};
    env.notice = [](const QString&) {};
    return env;
}

bool Setup()
{
    if (!Root().isValid())
        return false;
    const QString root = Root().path();
    QDir(root).mkpath(QStringLiteral("bin"));
    QDir(root).mkpath(QStringLiteral("Organization"));
    QFile config(root + QStringLiteral("/Organization/Config.ini"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("[style]\nstyle=1\n[System]\nLanguage=English\n");
    // Closed before SelectLanguage reads the language choice back from it.
    config.close();
    CAppContext::SetProgramFolder(root + QStringLiteral("/bin"));
    CAppContext* ctx = CAppContext::GetInstance();
    CInitLanguage* language = CInitLanguage::GetInstance();
    if (!language->Init(QStringLiteral(LUMORA_DIST_DIR "/bin")) || !language->SelectLanguage(config.fileName()))
        return false;
    const QString skin = QStringLiteral(LUMORA_DIST_DIR "/ResourcesBlank");
    ctx->nStyle = 1;
    ctx->strResourceFolder = skin;
    ctx->strQssFolder = skin + QStringLiteral("/Qss");
    // Goes through qApp, so the QApplication must already exist when Setup is called.
    qApp->setStyleSheet(LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder));
    ctx->strUserName = QStringLiteral("admin"); // the live tree shows every device
    ctx->bAdministrator = true;
    ctx->nMenuRight = 0xffff;
    return true;
}

} // namespace benchpage
