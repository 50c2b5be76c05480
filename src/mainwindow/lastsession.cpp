#include "mainwindow/lastsession.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "handles/devicehandle.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/organizationservice.h"
#include "mainwindow/sessionfiles.h"
#include "mainwindow/tabrules.h"
#include "mainwindow/tabwindows.h"
#include "widgets/liveviewpagecalls.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTabWidget>

#include <algorithm>

namespace {
constexpr int kLiveScreen0 = 0;
// Channels accepted from preview.xml for a device whose channel count is not known yet.
constexpr int kMaxChannelsUnknown = 256;
} // namespace

CLastSession::CLastSession(Window window, COrganizationService* organization)
    : m_window(std::move(window)), m_organization(organization)
{
}

QStringList CLastSession::Save(bool overloaded)
{
    CAppContext* ctx = CAppContext::GetInstance();
    QStringList failed;
    COrganizationData* store = COrganizationData::GetInstance();
    // A failed write that leaves nothing unsaved loses nothing: only changes still waiting count.
    if (store->SaveDeviceFile() != 0 && store->DeviceDocument().IsDirty())
        failed << store->DataFilePath();
    // Records that waited for a write of data.xml go with this one.
    if (m_organization)
        m_organization->SaveDevices();
    if (ctx->strDataFolder.isEmpty())
        return failed;
    const QString user = ctx->Text(&CAppContext::strUserName);
    if (ctx->nInit == 2) {
        CSessionFiles::Page page;
        page.no = -1;
        QTabWidget* tabs = m_window.tabs;
        page.current = tabs->currentIndex();
        page.x = tabs->pos().x();
        page.y = tabs->pos().y();
        for (int i = 0; i < tabs->count(); ++i) {
            const int type = m_window.tabTypeOf(i);
            // A tab that names no page is not kept; "Current" keeps pointing at its page.
            if (type < 0) {
                if (i < tabs->currentIndex())
                    --page.current;
                continue;
            }
            page.tabs.append(type);
        }
        QVector<CSessionFiles::Page> pages{page};
        if (m_window.detachedPages)
            pages += m_window.detachedPages();
        const QString path = ctx->strDataFolder + QStringLiteral("/LastPage.xml");
        // The other users' tabs stay for them.
        CSessionFiles::PageParts parts;
        CSessionFiles::ReadLastPageParts(path, &parts);
        CSessionFiles::SetPart(&parts, user, pages);
        if (!CSessionFiles::WriteLastPageParts(path, parts))
            failed << path;
    }
    // The live layout is the operator's work: it is saved whatever the load at the close (an
    // older file kept instead brought back some earlier layout, or none, without a word).
    if (overloaded && ctx->bRecoverPreview)
        qInfo("preview.xml saved although the processor or memory meter counted an overload at exit");
    // A user who may not open the live page saw none of the windows and changed none: the file
    // keeps what it holds for them and for everybody else.
    if (ctx->bRecoverPreview && CTabRules::HasMenuRight(TAB_LIVE, ctx->nMenuRight)) {
        const QString path = ctx->strDataFolder + QStringLiteral("/preview.xml");
        CSessionFiles::PreviewParts parts = CSessionFiles::ReadPreviewParts(path);
        CSessionFiles::SetPart(&parts, user, CurrentPreview());
        if (!CSessionFiles::WritePreviewParts(path, parts))
            failed << path;
    }
    return failed;
}

CSessionFiles::Preview CLastSession::CurrentPreview() const
{
    CAppContext* ctx = CAppContext::GetInstance();
    CSessionFiles::Preview preview;
    preview.valid = true;
    preview.screenNumber = 10 * m_layoutA + m_layoutB;
    auto* live = dynamic_cast<CLiveViewPageCalls*>(CGuiCenter::GetInstance()->PeekPage(TAB_LIVE, kLiveScreen0));
    const bool tour = ctx->nTourRunning == 1 && ctx->nTourPlanNo != -1;
    // A restored tour still waiting for its page is kept for the next run as well.
    const int waiting = live ? live->WaitingTourPlan() : -1;
    if (tour || waiting >= 0) {
        preview.tour = true;
        preview.tourName = QString::number(tour ? ctx->nTourPlanNo : waiting);
    }
    // The operator's layout and windows: a tour's own windows come back as the tour, which
    // starts again over the operator's windows it had taken.
    int count = 0;
    QVector<CRestoredWindow> unseen;
    if (live) {
        preview.screenNumber = live->OperatorLayout(&count);
        count = qBound(0, count, CSessionFiles::kMaxWnds);
        // Windows of the last run the page was not shown with yet: the operator has not seen them.
        unseen = live->WaitingWindows();
    } else {
        count = LiveWindowCount(nullptr);
    }
    for (int i = 0; i < count; ++i) {
        const CPlayWndInfo* wnd = ctx->GetLiveWndInfo(kLiveScreen0, i);
        const auto waitingHere = std::find_if(unseen.cbegin(), unseen.cend(),
                                              [i](const CRestoredWindow& w) { return w.window == i; });
        const auto keep = [&preview, i](int devId, int channel, int streamType, int playStatus, int neverFocus) {
            CSessionFiles::Wnd w;
            w.wndNo = i;
            w.realPlayType = streamType;
            w.devId = quint32(devId);
            w.channelNo = channel;
            w.playStatus = playStatus;
            w.neverFocus = quint32(neverFocus);
            preview.wnds.append(w);
        };
        if (wnd && wnd->nState == 1 && wnd->nPlayType != PLAY_TYPE_TOUR) {
            keep(wnd->nDevId, wnd->nChannel, wnd->nStreamType, wnd->nPlayStatus, wnd->nNerverFocus);
        } else if (waitingHere != unseen.cend()) {
            keep(waitingHere->devId, waitingHere->channel, waitingHere->streamType, 1, waitingHere->neverFocus);
        } else if (tour && ctx->tourLent[i].held) {
            const CLentWindow& lent = ctx->tourLent[i];
            keep(lent.devId, lent.channel, lent.streamType, 1, lent.neverFocus);
        }
    }
    return preview;
}

int CLastSession::LiveWindowCount(QWidget* live)
{
    // Screen 0's own grid: the shared count follows whichever screen changed its split last.
    if (auto* page = dynamic_cast<CLiveViewPageCalls*>(live))
        return qBound(0, page->ShownWindowCount(), CSessionFiles::kMaxWnds);
    return qBound(0, CAppContext::GetInstance()->nLiveWndCount, CSessionFiles::kMaxWnds);
}

void CLastSession::Restore()
{
    CAppContext* ctx = CAppContext::GetInstance();
    const QString user = ctx->Text(&CAppContext::strUserName);
    if (ctx->nInit == 0) {
        m_window.addNewTab();
    } else if (ctx->nInit == 1) {
        m_window.addNewTab();
        m_window.openPage(TAB_LIVE);
    } else {
        RestoreTabs(user);
    }
    if (ctx->bRecoverPreview)
        RestorePreview(user);
    m_organization->AutoLoginAllDevices();
}

void CLastSession::RestoreTabs(const QString& user)
{
    CAppContext* ctx = CAppContext::GetInstance();
    CSessionFiles::PageParts parts;
    const QVector<CSessionFiles::Page>* pages = nullptr;
    if (!ctx->strDataFolder.isEmpty()
        && CSessionFiles::ReadLastPageParts(ctx->strDataFolder + QStringLiteral("/LastPage.xml"), &parts))
        pages = CSessionFiles::PartOf(parts, user);
    if (!pages) {
        m_window.addNewTab();
        return;
    }
    QTabWidget* tabs = m_window.tabs;
    bool moved = false;
    for (const CSessionFiles::Page& page : *pages) {
        if (page.no >= 17)
            continue;
        if (page.no >= 0) {
            if (m_window.restoreDetached)
                m_window.restoreDetached(page);
            continue;
        }
        const int base = tabs->count();
        int current = page.current;
        int opened = 0;
        for (int type : page.tabs) {
            // The file is outside input: it never opens more tabs than the tab rules allow.
            if (m_window.openTabCount() >= CTabWindows::kMaxTabs)
                break;
            if (m_window.openPage(type) == 1)
                ++opened;
            else if (current >= opened)
                --current;
        }
        if (page.no < 0) {
            if (current >= 0 && base + current < tabs->count())
                tabs->setCurrentIndex(base + current);
            if (!moved) {
                // A position that would put the window off every screen is not taken back.
                QList<QRect> screens;
                for (QScreen* screen : QGuiApplication::screens())
                    screens << screen->availableGeometry();
                if (CTabRules::PositionVisible(QPoint(page.x, page.y), tabs->size(), screens))
                    tabs->move(page.x, page.y);
                moved = true;
            }
        }
    }
    if (tabs->count() == 0)
        m_window.addNewTab();
}

void CLastSession::RestorePreview(const QString& user)
{
    CAppContext* ctx = CAppContext::GetInstance();
    // Nothing plays where it can be neither seen nor stopped: the windows and the tour stay in the
    // file for when this user may open the page, or for the user who left them.
    if (!CTabRules::HasMenuRight(TAB_LIVE, ctx->nMenuRight)) {
        qInfo("preview.xml: the live windows of the last run are not restored: no right to the live page");
        return;
    }
    QWidget* live = CGuiCenter::GetInstance()->GetLivePage(kLiveScreen0);
    const CSessionFiles::PreviewParts parts = CSessionFiles::ReadPreviewParts(ctx->strDataFolder
                                                                              + QStringLiteral("/preview.xml"));
    const CSessionFiles::Preview* found = CSessionFiles::PartOf(parts, user);
    if (!found || !found->valid)
        return;
    const CSessionFiles::Preview& preview = *found;
    if (preview.screenNumber >= 0) {
        m_layoutA = preview.screenNumber / 10;
        m_layoutB = preview.screenNumber % 10;
        m_window.changePageNo(m_layoutA, m_layoutB);
    }
    COrganizationData* store = COrganizationData::GetInstance();
    // The windows of the layout just restored, not of the grid before it.
    const int count = LiveWindowCount(live);
    QSet<int> filled;
    QVector<CRestoredWindow> windows;
    // Each window is judged on its own: one that cannot come back never stops the later ones.
    for (const CSessionFiles::Wnd& w : preview.wnds) {
        if (!w.complete || w.playStatus != 1)
            continue;
        const auto skip = [&w](const char* why) {
            qInfo("preview.xml: window %d (device %u, channel %d) not restored: %s", w.wndNo, w.devId, w.channelNo,
                  why);
        };
        if (w.wndNo < 0 || w.wndNo >= count) {
            skip("beyond the layout");
            continue;
        }
        if (filled.contains(w.wndNo)) {
            skip("the window is listed twice");
            continue;
        }
        if (!m_window.hasPreviewRight(w.devIdText + QLatin1Char(':') + w.channelText)) {
            skip("no preview right");
            continue;
        }
        const DEVICE_INFO* dev = store->GetDevice(int(w.devId));
        if (!dev) {
            skip("no such device");
            continue;
        }
        // A channel the device does not have is not restored (and never titled after it).
        const int channels = dev->TotalChannel + dev->DigitChannel;
        dev->Release();
        if (w.channelNo < 0 || w.channelNo >= (channels > 0 ? channels : kMaxChannelsUnknown)) {
            skip("no such channel");
            continue;
        }
        if (!ctx->GetLiveWndInfo(kLiveScreen0, w.wndNo))
            continue;
        filled.insert(w.wndNo);
        m_organization->AutoLogin(int(w.devId));
        CRestoredWindow restored;
        restored.window = w.wndNo;
        restored.devId = int(w.devId);
        restored.channel = w.channelNo;
        restored.streamType = w.realPlayType;
        restored.neverFocus = int(w.neverFocus);
        windows.append(restored);
    }
    // Both open where they can be seen and stopped: when the live page is on screen, which the
    // start page chosen may leave for the operator to open.
    auto* page = dynamic_cast<CLiveViewPageCalls*>(live);
    if (!page)
        return;
    if (!windows.isEmpty())
        page->RestoreWindowsWhenShown(windows);
    if (preview.tour) {
        bool ok = false;
        const int plan = preview.tourName.toInt(&ok);
        if (ok)
            page->StartTourPlanWhenShown(plan);
    }
}
