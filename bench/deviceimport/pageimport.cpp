#include "pageimport.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/startup.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"
#include "mainwindow/organizationservice.h"
#include "pages/devices/deviceimport.h"
#include "pages/devices/devicelistcodec.h"
#include "pages/devices/devicesenv.h"
#include "pages/devices/devicessignals.h"
#include "pages/devices/deviceswidget.h"
#include "pages/liveview/liveviewenv.h"
#include "pages/liveview/organizationswnd.h"
#include "widgets/devicetreewidget.h"
#include "widgets/filelineedit.h"
#include "widgets/iconbutton.h"
#include "widgets/logindevicetree.h"
#include "widgets/organizationsignals.h"
#include "widgets/porttable.h"
#include "widgets/treenodeinfo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <memory>
#include <thread>

namespace pageimport {
namespace {

constexpr char kPassphrase[] = "bench passphrase";

QTemporaryDir& Root()
{
    static QTemporaryDir dir;
    return dir;
}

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

// A data.xml with the stored devices in the root group, loaded as the program's store.
COrganizationData* MakeStore(int stored)
{
    COrganizationData::DestroyInstance();
    const QString folder = CAppContext::GetInstance()->strDataFolder;
    QFile::remove(folder + QStringLiteral("/data.xml"));
    QFile file(folder + QStringLiteral("/data.xml"));
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"1\"/>\n<OrgInfo>\n"
               "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/>\n</OrgInfo>\n");
    file.close();
    COrganizationData* store = COrganizationData::GetInstance();
    if (store->LoadAll() != 0)
        return nullptr;
    QVector<DEVICE_INFO> list;
    for (int i = 0; i < stored; ++i)
        list.append(Device(i));
    QVector<int> results;
    return store->AddDevices(list, &results) == 0 ? store : nullptr;
}

int TreeDevices(QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        n += TREE_NODE_INFO::Of(*it).kind == 1 ? 1 : 0;
    return n;
}

} // namespace

bool Setup(int argc, char** argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (!Root().isValid())
        return false;
    const QString root = Root().path();
    QDir(root).mkpath(QStringLiteral("bin"));
    QDir(root).mkpath(QStringLiteral("Organization"));
    QFile config(root + QStringLiteral("/Organization/Config.ini"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("[style]\nstyle=1\n[System]\nLanguage=English\n");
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
    qApp->setStyleSheet(LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder));
    ctx->strUserName = QStringLiteral("admin"); // the live tree shows every device
    ctx->bAdministrator = true;
    ctx->nMenuRight = 0xffff;
    return true;
}

Figures Run(int stored, int count)
{
    Figures out;
    COrganizationData* store = MakeStore(stored);
    if (!store)
        return out;
    const QString path = Root().filePath(QStringLiteral("devices.xml"));
    {
        QVector<DEVICE_INFO> list;
        for (int i = stored; i < stored + count; ++i)
            list.append(Device(i));
        QString error;
        if (!CDeviceListCodec::Write(
                path,
                CDeviceListCodec::Encode(list, QString::fromLatin1(kPassphrase), CDeviceListCodec::kMinIterations),
                &error))
            return out;
    }

    // The main window's side: the organisation service over the store, its signals, and the
    // login list (requests counted, as the login module would take them).
    int loginRequests = 0;
    COrganizationService::Host host;
    host.post = [&loginRequests](Inner_Msg_t* m) {
        loginRequests += m->code == InnerMsgCode::kAddRetryLogin ? 1 : 0;
        return 0;
    };
    host.onGuiThread = [](std::function<void()> call) { call(); };
    COrganizationSignals* org = COrganizationSignals::GetInstance();
    COrganizationService service(host, org);

    CDevicesSignals relay;
    QObject::connect(org, &COrganizationSignals::sig_AddDevice, &relay, &CDevicesSignals::sig_AddDevice);
    QObject::connect(org, &COrganizationSignals::sig_AddDevices, &relay, &CDevicesSignals::sig_AddDevices);
    QObject::connect(org, &COrganizationSignals::sig_UpdateDevice, &relay, &CDevicesSignals::sig_UpdateDevice);
    QObject::connect(org, &COrganizationSignals::sig_LoginDevice, &relay, &CDevicesSignals::sig_LoginDevice);

    CDevicesEnv env;
    env.signalSource = &relay;
    env.addDevices = [&service](QVector<DEVICE_INFO>& devices, QVector<int>* results,
                                const CDevicesEnv::Progress& progress) {
        return service.AddDevices(devices, results, progress);
    };
    env.post = [](Inner_Msg_t*) { return 0; };
    env.pushMessage = [](const Inner_Msg_t&) {};
    env.ask = [](const QString&) { return true; };
    env.tell = [](const QString&) {};
    env.notice = [](const QString&) {};
    env.run = [&path](QDialog* d) {
        auto* dialog = qobject_cast<CDeviceImport*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->lineLocalPath->setText(path);
        dialog->linePassphrase->setText(QString::fromLatin1(kPassphrase));
        return int(QDialog::Accepted);
    };
    auto page = std::make_unique<CDevicesWidget>(nullptr, env);
    page->resize(1200, 700);
    page->show();

    CLiveViewEnv liveEnv;
    liveEnv.post = [](Inner_Msg_t*) { return 0; };
    CLiveViewEnv::WindowListener listener;
    liveEnv.listenWindow = [&listener](QObject*, const CLiveViewEnv::WindowListener& l) { listener = l; };
    auto liveTree = std::make_unique<COrganizationswnd>(0, nullptr, liveEnv);
    liveTree->show();
    auto loginTree = std::make_unique<CLoginDeviceTree>(nullptr, 0, store, org);
    loginTree->show();
    QCoreApplication::processEvents();

    // The GUI thread's pulse: the longest gap between two ticks is how long the window stood still.
    QElapsedTimer pulse;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(pulse.nsecsElapsed()) / 1e6);
        pulse.restart();
    });

    const long rssBefore = RssKb();
    const int rebuildsBefore = page->RebuildCount();
    ticker.start();
    pulse.start();
    QElapsedTimer clock;
    clock.start();
    page->btnImport->click();
    out.importMs = double(clock.nsecsElapsed()) / 1e6;
    out.listRebuilds = page->RebuildCount() - rebuildsBefore;

    // The login module logs the devices in one after another on its own thread (the store learns
    // each device's channels), and the main window hears each through the message thread and
    // announces it as it does for any login.
    QVector<int> ids;
    {
        COrganizationData::DeviceWalk walk(store);
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
            ids.append(d->ID);
        ids = ids.mid(stored); // the imported ones, whose ids come after the stored ones
    }
    clock.restart();
    int shown = 0;
    QObject receiver;
    std::thread loginModule([&] {
        for (int id : ids) {
            store->UpdateDevice(
                id,
                [](DEVICE_INFO& d) {
                    d.LoginHandle = 1;
                    d.OnlineState = ONLINE_STATE_ONLINE;
                    d.TotalChannel = 4;
                },
                false); // as the login module stores what it learned
            store->SetDeviceState(id, 2);
            QMetaObject::invokeMethod(
                &receiver,
                [&, id] {
                    service.LoginDevice(id);
                    if (listener.logicMsgNotify)
                        listener.logicMsgNotify(
                            InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, id, 0}));
                    ++shown;
                },
                Qt::QueuedConnection);
        }
    });
    while (shown < ids.size())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    loginModule.join();
    QCoreApplication::processEvents();
    out.loginsMs = double(clock.nsecsElapsed()) / 1e6;
    ticker.stop();
    out.longestStallMs = longest;
    out.rssGrowthKb = RssKb() - rssBefore;
    out.loginRequests = loginRequests;
    out.devicesShown = page->tableAll->rowCount();
    out.treeDevices = TreeDevices(liveTree->Tree());
    out.ok = out.devicesShown == stored + count && out.loginRequests == count;
    liveTree.reset();
    loginTree.reset();
    page.reset();
    return out;
}

} // namespace pageimport
