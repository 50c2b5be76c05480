#include "pagedelete.h"

#include "benchpage.h"

#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"
#include "mainwindow/organizationservice.h"
#include "pages/devices/devicesenv.h"
#include "pages/devices/devicessignals.h"
#include "pages/devices/deviceswidget.h"
#include "pages/liveview/liveviewenv.h"
#include "pages/liveview/organizationswnd.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/devicetreewidget.h"
#include "widgets/iconbutton.h"
#include "widgets/logindevicetree.h"
#include "widgets/organizationsignals.h"
#include "widgets/porttable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <memory>

namespace pagedelete {

Figures Run(int count)
{
    Figures out;
    COrganizationData* store = benchpage::MakeStore(count);
    if (!store)
        return out;
    // Every device logged in: each is logged out and its windows closed as it goes.
    {
        QVector<int> ids;
        COrganizationData::DeviceWalk walk(store);
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
            ids.append(d->ID);
        for (int id : ids)
            benchpage::StoreLoggedIn(store, id, 4);
    }

    // The main window's side: the organisation service over the store, its signals relayed to
    // the page, the login list's requests counted as the login module would take them.
    benchpage::MainWindowSide side;
    const CDevicesEnv env = side.Env();
    auto page = std::make_unique<CDevicesWidget>(nullptr, env);
    page->resize(1200, 700);
    page->show();

    CLiveViewEnv liveEnv;
    liveEnv.post = [](Inner_Msg_t*) { return 0; };
    liveEnv.listenWindow = [](QObject*, const CLiveViewEnv::WindowListener&) {};
    auto liveTree = std::make_unique<COrganizationswnd>(0, nullptr, liveEnv);
    liveTree->show();
    auto loginTree = std::make_unique<CLoginDeviceTree>(nullptr, 0, store, COrganizationSignals::GetInstance());
    loginTree->show();
    QCoreApplication::processEvents();

    // Tick every row through the header's box.
    CCheckBoxHeaderView* header = page->m_pHeader;
    emit header->sig_HeardCheck(true);
    QCoreApplication::processEvents();

    benchpage::StallProbe stalls;
    const int savesBefore = store->DeviceDocument().SaveCount();
    stalls.Start();
    QElapsedTimer clock;
    clock.start();
    page->btnDelete->click();
    while (page->Deleting())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    out.deleteMs = double(clock.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();
    stalls.Stop();
    out.longestStallMs = stalls.LongestMs();
    out.writes = store->DeviceDocument().SaveCount() - savesBefore;
    out.rowsLeft = page->tableAll->rowCount();
    out.liveTreeDevices = benchpage::TreeDevices(liveTree->Tree());
    int nodes = 0;
    for (QTreeWidgetItemIterator it(loginTree->Tree()); *it; ++it)
        nodes += (*it)->data(0, CLoginDeviceTree::RoleKind).toInt() == CLoginDeviceTree::NodeDevice ? 1 : 0;
    out.loginTreeDevices = nodes;
    out.loginListRemovals = side.Posted(InnerMsgCode::kRemoveRetryLogin);
    // Written with the change: there as soon as the delete is done.
    out.logRecords = side.LogRecords(count);
    out.ok = out.rowsLeft == 0 && out.liveTreeDevices == 0 && out.loginTreeDevices == 0
        && out.loginListRemovals == count && out.logRecords == count && store->DeviceCount() == 0;
    liveTree.reset();
    loginTree.reset();
    page.reset();
    return out;
}

} // namespace pagedelete
