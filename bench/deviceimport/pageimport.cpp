#include "pageimport.h"

#include "benchpage.h"

#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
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

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <thread>

namespace pageimport {
namespace {

constexpr char kPassphrase[] = "bench passphrase";

} // namespace

bool Setup(int argc, char** argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return benchpage::Setup();
}

Figures Run(int stored, int count)
{
    Figures out;
    COrganizationData* store = benchpage::MakeStore(stored);
    if (!store)
        return out;
    const QString path = benchpage::Folder() + QStringLiteral("/devices.xml");
    {
        QVector<DEVICE_INFO> list;
        for (int i = stored; i < stored + count; ++i)
            list.append(benchpage::Device(i));
        QString error;
        if (!CDeviceListCodec::Write(
                path,
                CDeviceListCodec::Encode(list, QString::fromLatin1(kPassphrase), CDeviceListCodec::kMinIterations),
                &error))
            return out;
    }

    // The main window's side: the organisation service over the store, its signals, and the
    // login list (requests counted, as the login module would take them).
    benchpage::MainWindowSide side;
    COrganizationService& service = side.service;
    CDevicesEnv env = side.Env();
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
    auto loginTree = std::make_unique<CLoginDeviceTree>(nullptr, 0, store, COrganizationSignals::GetInstance());
    loginTree->show();
    QCoreApplication::processEvents();

    // The GUI thread's pulse: the longest gap between two ticks is how long the window stood still.
    benchpage::StallProbe stalls;

    const long rssBefore = benchpage::RssKb();
    const int rebuildsBefore = page->RebuildCount();
    stalls.Start();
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
            benchpage::StoreLoggedIn(store, id, 4);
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
    stalls.Stop();
    out.longestStallMs = stalls.LongestMs();
    out.rssGrowthKb = benchpage::RssKb() - rssBefore;
    out.loginRequests = side.Posted(InnerMsgCode::kAddRetryLogin);
    out.devicesShown = page->tableAll->rowCount();
    out.treeDevices = benchpage::TreeDevices(liveTree->Tree());
    out.ok = out.devicesShown == stored + count && out.loginRequests == count;
    liveTree.reset();
    loginTree.reset();
    page.reset();
    return out;
}

} // namespace pageimport
