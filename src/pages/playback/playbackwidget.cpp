/*
 * Builds the playback page and routes what passes between its grid, panels, dialogs and the
 * playback handle. Operator actions reach slots that look up a window record through Wnd and call
 * the handle; the module's answers enter at OnPlaybackAck and its events at OnPlaybackNotify.
 * Windows that cannot play yet are kept in m_channelWaits (a download holds the channel) or in
 * m_resume (a lost stream or a logged-out device), and one timer step, slot_ResumeStep, serves
 * both. A new playback in a window must first pass CancelResume, or an old wait could still act on
 * it.
 */
#include "pages/playback/playbackwidget.h"

#include "core/appcontext.h"
#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "core/toolfunction.h"
#include "data/onlinestatekeys.h"
#include "data/organizationdata.h"
#include "handles/playbackhandle.h"
#include "logic/deviceref.h"
#include "logic/playsessionmap.h"
#include "media/videowidget.h"
#include "pages/playback/capturenames.h"
#include "pages/playback/downloaddialog.h"
#include "pages/playback/playbackfilelooks.h"
#include "pages/playback/playbackmenuwnd.h"
#include "pages/playback/playbackrules.h"
#include "pages/playback/recordquery.h"
#include "pages/playback/seachresultsdialog.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixtimebar.h"
#include "widgets/iconbutton.h"
#include "widgets/keptsplitter.h"
#include "widgets/organizationsignals.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <utility>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

using InnerMsgCodec::kDownloadFile;
using InnerMsgCodec::kDownloadTime;
using InnerMsgCodec::kRemoteFile;
using InnerMsgCodec::kRemoteTime;
// Ordinary file progress runs to 1000, so reaching 1000 does not yet count as finished; the code
// waits for the end mark of 10000.
constexpr int kFinished = CPlaybackRules::kFileEnd;
// Play and pause states of a playback window record.
constexpr int kIdle = 0;
// kIdle, kRemote and kLocal are values of a record's nState, kPlaying is one of nPauseState and
// kRegionMode one of nFunctionMode. That kRemote and kRegionMode are both 2 has no meaning.
constexpr int kRemote = 2;
constexpr int kLocal = 3;
constexpr int kPlaying = 1;
constexpr int kRegionMode = 2;
// The playback module's answer to an open of a device channel that another job holds.
constexpr int kChannelBusy = -10;

const char* const kMultiplaying = "PlayBack.Multiplaying now,please first close multiplay!";
const char* const kSelectWindow = "PlayBack.Please select one Window!";
const char* const kCaptureFailed = LANG_KEY("toolFuction.Capture error:Unknown error!");
const char* const kNoFolder = LANG_KEY("PlayBack.The capture folder cannot be made!");

// Accepts null, so Wnd's result can be passed unchecked. Only nState is looked at: a paused window
// counts as playing here.
bool IsPlaying(const CPlayWndInfo* w)
{
    return w && (w->nState == kRemote || w->nState == kLocal);
}

// Right-click menu entries: action data, text (translated when it has an area word), scale.
struct ScaleEntry
{
    int data;
    const char* text;
    WndScase scale;
};
// A chosen menu action is matched to its entry by the data number alone. The numbers must differ
// from each other and from the menu codes 3, 10 and 11 below, which are compared first.
const ScaleEntry kScales[] = {
    {12, "LiveView.Original", SCASE_ORIGINAL},
    {13, "LiveView.Full-Win", SCASE_FULL},
    {15, "4:3", SCASE_4_3},
    {16, "3:4", SCASE_3_4},
    {17, "5:4", SCASE_5_4},
    {18, "4:5", SCASE_4_5},
    {19, "16:9", SCASE_16_9},
    {20, "9:16", SCASE_9_16},
    {21, "64:9", SCASE_64_9},
    {22, "9:64", SCASE_9_64},
};
enum : int {
    kMenuRegion = 3,
    kMenuFull = 10,
    kMenuQuitFull = 11
};

} // namespace

// Some of the order here is needed: the bar is filled and the grid built before ConnectGrid uses
// the grid, and the panels exist before the results dialog takes the device panel's query list and
// before the signals between them are connected.
CPlayBackWidget::CPlayBackWidget(QWidget* parent, const CPlaybackEnv& env) : QWidget(parent), m_env(env)
{
    // Registered types can be copied into queued signals, which is how Qt delivers a signal
    // emitted on another thread.
    qRegisterMetaType<VG_Record_Result_Info>("VG_Record_Result_Info");
    qRegisterMetaType<Series_Play_Info_t>("Series_Play_Info_t");
    qRegisterMetaType<Inner_Msg_t>("Inner_Msg_t");
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    // Gives the bar its full day of grey before BuildGrid hands its data to the grid; an empty
    // vector would have nothing to point at.
    CPlaybackRules::ClearTimeBar(m_timeBar);
    // The resume logic gets its time through this callback, in milliseconds, from the same
    // m_env.Now that stamps progress and capture names here.
    m_resume = CPlaybackResume([this] { return m_env.Now().toMSecsSinceEpoch(); });
    m_fileLooks = new CPlaybackFileLooks(m_env.holdFileLook, this);
    setObjectName(QStringLiteral("CPlayBackWidget"));
    setWindowTitle(QStringLiteral("CPlayBackWidget"));
    resize(856, 558);
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_3"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    outer->addWidget(central);
    auto* h = new QHBoxLayout(central);
    h->setObjectName(QStringLiteral("horizontalLayout"));
    h->setSpacing(0);
    h->setContentsMargins(1, 1, 1, 1);
    // The device panel and the grid share a splitter: long channel names are read by widening
    // the panel, and the width given is kept.
    auto* splitter = new CKeptSplitter(QStringLiteral("PlayBack/TreeWidth"), kPanelWidth, kPanelWidth, kPanelMaxWidth,
                                       central);
    splitter->setObjectName(QStringLiteral("splitterPanel"));
    splitter->setHandleWidth(2);
    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("widget"));
    auto* v = new QVBoxLayout(left);
    v->setObjectName(QStringLiteral("verticalLayout"));
    v->setSpacing(0);
    v->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QHBoxLayout;
    tabs->setObjectName(QStringLiteral("horizontalLayout_2"));
    tabs->setSpacing(0);
    m_btnDevice = new CIconButton(left);
    m_btnDevice->setObjectName(QStringLiteral("btnDevice"));
    m_btnDevice->setFixedHeight(40);
    m_btnDevice->setText(Tr("PlayBack.Device"));
    m_btnLocal = new CIconButton(left);
    m_btnLocal->setObjectName(QStringLiteral("btnLocal"));
    m_btnLocal->setFixedHeight(40);
    m_btnLocal->setText(Tr("PlayBack.Local"));
    tabs->addWidget(m_btnDevice);
    tabs->addWidget(m_btnLocal);
    v->addLayout(tabs);
    m_stack = new QStackedWidget(left);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    v->addWidget(m_stack, 1);
    splitter->addWidget(left);

    auto* right = new QWidget(splitter);
    right->setObjectName(QStringLiteral("widget_2"));
    BuildGrid(right);
    splitter->addWidget(right);
    h->addWidget(splitter, 1);
    splitter->Restore();

    auto* devicePage = new QWidget;
    devicePage->setObjectName(QStringLiteral("DevicePage"));
    auto* localPage = new QWidget;
    localPage->setObjectName(QStringLiteral("LocalPage"));
    m_devicePanel = new CPlaybackMenuwnd(devicePage, CPlaybackMenuwnd::kDevicePanel, m_env);
    m_localPanel = new CPlaybackMenuwnd(localPage, CPlaybackMenuwnd::kLocalPanel, m_env);
    for (auto pair : {std::make_pair(devicePage, m_devicePanel), std::make_pair(localPage, m_localPanel)}) {
        auto* g = new QGridLayout(pair.first);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(pair.second);
        m_stack->addWidget(pair.first);
    }
    m_results = new CSeachResultsDialog(this, m_env);
    m_results->resize(600, 400);
    // Made without a parent, so the destructor has to delete it.
    m_download = new CDownloadDialog(nullptr, m_env);
    m_download->resize(750, 500);
    m_results->SetQueryList(m_devicePanel->QueryList());
    m_results->SetDownloadSink([this](const DOWNLOAD_TASK& task) { return HandOverDownload(task); });
    // Lets the download list ask whether a window waits for a channel. The lambda reads
    // m_channelWaits through this, which holds because the destructor deletes the dialog before
    // the page's members go.
    m_download->SetPlaybackWaits([this](int device, int channel) {
        for (const Time_Play_Info_t& r : std::as_const(m_channelWaits))
            if (r.deviceId == device && r.channel == channel)
                return true;
        return false;
    });
    ShowPanel(true);

    connect(m_btnDevice, &QPushButton::clicked, this, &CPlayBackWidget::btnDeviceOrbtnLocal_click);
    connect(m_btnLocal, &QPushButton::clicked, this, &CPlayBackWidget::btnDeviceOrbtnLocal_click);
    connect(this, &CPlayBackWidget::sig_btnDownload_click, this, &CPlayBackWidget::slo_btnDownload_click);
    connect(m_results, &CSeachResultsDialog::sig_btnDownload_click, this, &CPlayBackWidget::slo_btnDownload_click);
    // The page connects several of its own signals to its own slots. With the default connection
    // type an emit on the page's thread is a direct call, and one from another thread is queued to
    // the page's thread, where widgets may be touched.
    connect(this, &CPlayBackWidget::sig_Messagebox, this, &CPlayBackWidget::slot_Messagebox);
    connect(this, &CPlayBackWidget::sig_ShowDevRecords, m_results, &CSeachResultsDialog::slot_InsertRecords);
    connect(this, &CPlayBackWidget::sig_ClearSearchResult, m_results, &CSeachResultsDialog::slot_ClearResult);
    connect(this, &CPlayBackWidget::sig_FlushDownLoadStatus, this, &CPlayBackWidget::slot_FlushDownLoadStatus);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_Searched, m_results, &CSeachResultsDialog::slot_onSearched);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_Searched, this, &CPlayBackWidget::slot_onSearched);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_setWndPose, this, &CPlayBackWidget::slot_SetWndPose);
    connect(this, &CPlayBackWidget::sig_wndPose, this, &CPlayBackWidget::slot_SetWndPose);
    connect(this, &CPlayBackWidget::sig_SetSpeedInfo, this, &CPlayBackWidget::slot_SetSpeedInfo);
    connect(this, &CPlayBackWidget::sig_SetWndBtnStatus, this, &CPlayBackWidget::slot_SetWndBtnStatus);
    connect(this, &CPlayBackWidget::sig_ResetWndBtnStatus, this, &CPlayBackWidget::slot_ResetWndBtnStatus);
    connect(this, &CPlayBackWidget::sig_SetWndMessage, this, &CPlayBackWidget::slot_SetWndMessage);
    connect(m_download, &CDownloadDialog::sig_OpenDownFile, this, &CPlayBackWidget::slot_OpenDownFile);
    ConnectGrid();
    // The main window tells the page when a window's picture may be painted over, and whether
    // the tool buttons act.
    CPlaybackEnv::WindowListener listener;
    listener.refreshWnd = [this](int window, bool enable) { slot_OnRefreshWnd(window, enable); };
    listener.toolButtons = [this](bool enable, bool audio) { slot_SetToolBtnEnable(enable, audio); };
    m_env.ListenWindow(this, listener);
    // A deleted device's windows forget it; a logged-out one's wait for its next login.
    if (COrganizationSignals* org = m_env.WindowSignals()) {
        connect(org, &COrganizationSignals::sig_DeviceWindowsNote, this, &CPlayBackWidget::slot_DeviceWindowsNote);
        connect(org, &COrganizationSignals::sig_LoginDevice, this, &CPlayBackWidget::slot_DeviceLoggedIn);
    }
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_ShowSearchResults, this, &CPlayBackWidget::slot_ShowSearchResult);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_chanelListChange, m_results,
            &CSeachResultsDialog::slot_chanelListChange);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_chanelListChange, this, &CPlayBackWidget::slot_chanelListChange);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_ClearResult, m_results, &CSeachResultsDialog::slot_ClearResult);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_ShowSearchResults, this, &CPlayBackWidget::slot_ShowSearchResult);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_ClearResult, m_results, &CSeachResultsDialog::slot_ClearResult);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_Searched, m_results, &CSeachResultsDialog::slot_onSearched);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_InsertRecords, m_results, &CSeachResultsDialog::slot_InsertRecords);
    connect(m_results, &CSeachResultsDialog::sig_searchLocalFrom, m_localPanel, &CPlaybackMenuwnd::SearchFrom);
    connect(m_results, &CSeachResultsDialog::sig_startfilePlayback, this, &CPlayBackWidget::slot_StartFilePlayback);
    connect(m_results, &CSeachResultsDialog::sig_ShowDevQueryResult, m_devicePanel,
            &CPlaybackMenuwnd::slot_ShowLastQueryResult);
    // Comes last, as the choice of view reads the active window's record and m_deviceShown, which
    // ShowPanel set above.
    UpdatePlaybackViewType();
}

CPlayBackWidget::~CPlayBackWidget()
{
    // The window records outlive the page: they must not keep pointing at its cells.
    CAppContext* ctx = m_env.Context();
    for (int i = 0; i < kWindows; ++i) {
        // A record is released only while it still holds this cell's window id; one bound
        // elsewhere since is left as it is.
        CPlayWndInfo* w = ctx->GetPlaybackWndInfo(i);
        const auto* video = qobject_cast<CVideoWidget*>(m_quadrix->GetHWND(i));
        if (w && video && w->nNativeWnd == quint64(video->WindowId()))
            ctx->BindPlaybackWndInfo(0, i);
    }
    delete m_download;
}

void CPlayBackWidget::BuildGrid(QWidget* area)
{
    auto* g = new QGridLayout(area);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(2);
    m_quadrix = new CQuadrix(area, WND_TYPE_PLAYBACK, kWindows);
    m_quadrix->setObjectName(QStringLiteral("playbackQuadrix"));
    g->addWidget(m_quadrix, 0, 0);
    m_quadrix->SetShowWndNo(kWindows);
    CAppContext* ctx = m_env.Context();
    for (int i = 0; i < kWindows; ++i) {
        QWidget* cell = m_quadrix->GetHWND(i);
        if (!cell)
            continue;
        const auto* video = qobject_cast<CVideoWidget*>(cell);
        // This id ties a record to its cell, and the play requests copy it into windowId and
        // displayId. A cell that is no video widget binds 0, the value with which the destructor
        // releases a record.
        ctx->BindPlaybackWndInfo(video ? quint64(video->WindowId()) : 0, i);
    }
    m_quadrix->ResetWnd(0);
    ShowTimeBar(m_timeBar.constData());
}

void CPlayBackWidget::ConnectGrid()
{
    CQuadrix* q = m_quadrix;
    connect(q, &CQuadrix::sig_btnDownload_click, this, &CPlayBackWidget::slo_btnDownload_click);
    connect(q, &CQuadrix::sig_activeWnd, this, &CPlayBackWidget::slot_onActiveWnd);
    connect(q, &CQuadrix::sig_SliderMoved, this, &CPlayBackWidget::slot_SliderMoved);
    connect(q, &CQuadrix::sig_VoiceChanged, this, &CPlayBackWidget::slot_VoiceChange);
    connect(q, &CQuadrix::sig_OnWndBtnClick, this, &CPlayBackWidget::slot_BtnClicked);
    connect(q, &CQuadrix::sig_OnRightMouseClick, this, &CPlayBackWidget::slot_OnRBtnWnd);
    connect(q, &CQuadrix::sig_RectanglePoint, this, &CPlayBackWidget::slot_RectanglePoint);
    connect(q, &CQuadrix::sig_SelectRegion, this, &CPlayBackWidget::slot_PlaybackRange);
    connect(q, &CQuadrix::sig_TimerSliderdbClicked, this, &CPlayBackWidget::slot_StartTimePlayback);
    connect(q, &CQuadrix::sig_TimerSliderReleased, this, &CPlayBackWidget::slot_SeekTimePlayback);
    connect(q, &CQuadrix::sig_DbClickWnd, this, &CPlayBackWidget::slot_DbClickWnd);
}

// Callers take null as "no such window" and pass raw indexes, such as the -1 in ShowChannelTitle
// or the window numbers decoded from a reply. The lookup therefore has to answer null for an index
// without a record.
CPlayWndInfo* CPlayBackWidget::Wnd(int window) const
{
    return m_env.Context()->GetPlaybackWndInfo(window);
}

CPlaybackHandle* CPlayBackWidget::Handle() const
{
    return m_env.Handle();
}

// Also false without a handle, so a caller that goes on to play must still test Handle itself.
bool CPlayBackWidget::SyncPlay() const
{
    const CPlaybackHandle* h = Handle();
    return h && h->SynchronousMode();
}

int CPlayBackWidget::ActiveWnd() const
{
    return m_env.Context()->nActivePlaybackWnd;
}

void CPlayBackWidget::ShowPanel(bool device)
{
    m_deviceShown = device;
    // Index 0 is the device page and 1 the local page, the order in which the constructor adds
    // them to the stack.
    m_stack->setCurrentIndex(device ? 0 : 1);
    const QString on = m_env.Context()->nStyle == 1 ? QStringLiteral("#ebebeb") : QStringLiteral("#000000");
    const QString off = QStringLiteral("#7e7e7e");
    m_btnDevice->setStyleSheet(QStringLiteral("color:%1;").arg(device ? on : off));
    m_btnLocal->setStyleSheet(QStringLiteral("color:%1;").arg(device ? off : on));
}

void CPlayBackWidget::btnDeviceOrbtnLocal_click()
{
    // Either button switches to the other panel.
    ShowPanel(!m_deviceShown);
    // Source 0 goes with the device panel and 1 with the local one. The view is chosen anew as
    // well, because an idle window shows the time view beside the device panel and the file view
    // beside the local one.
    m_results->SetRecordSource(m_deviceShown ? 0 : 1);
    UpdatePlaybackViewType();
}

void CPlayBackWidget::slo_btnDownload_click()
{
    m_download->show();
    // Clears only the minimized bit, so a maximized list stays maximized.
    m_download->setWindowState(m_download->windowState() & ~Qt::WindowMinimized);
    // With the results open, their screen decides, as the list is then placed beside them. When no
    // screen is known, the frame of the main window serves as the area.
    const QScreen* shown = m_results->isVisible() ? m_results->screen() : m_download->screen();
    PlaceDownloadList(shown ? shown->availableGeometry() : window()->frameGeometry());
    m_download->raise();
    if (!m_results->isVisible())
        m_download->activateWindow();
}

void CPlayBackWidget::PlaceDownloadList(const QRect& area)
{
    // Wide enough for whole values; the frame is the window and its (thin or absent) frame.
    const QRect frame = m_download->frameGeometry();
    // Places are worked out in frame sizes, but resize takes the size without the frame, so the
    // border is taken off again before each resize. A frame of 766 by 539 around a 750 by 500
    // window gives a border of 16 by 39.
    const QSize border = frame.size() - m_download->size();
    const QSize least(qMin(m_download->UsableWidth() + border.width(), area.width()), 260);
    // expandedTo only enlarges: a list the operator made wider or taller than it needs keeps that
    // size as its wish.
    QRect wanted(frame.topLeft(), frame.size().expandedTo(least));
    if (!m_results->isVisible()) {
        // Already large enough, so the list stays where the operator left it.
        if (wanted.size() == frame.size())
            return;
        // Widened, it stays on the screen.
        wanted.moveLeft(qBound(area.left(), wanted.left(), qMax(area.left(), area.right() + 1 - wanted.width())));
        m_download->resize(wanted.size() - border);
        m_download->move(wanted.topLeft());
        return;
    }
    // Beside the results, not over them: the operator goes on picking rows there. The whole
    // screen counts, as the main window seldom has room for both; when it has not, both give
    // way, each keeping what it needs.
    const QRect results = m_results->frameGeometry();
    const QSize resultsBorder = results.size() - m_results->size();
    // Width and height follow different rules: the usable width is capped at the area, while the
    // height is whatever the dialog's hint and border ask for, but at least 260.
    const QSize resultsLeast(qMin(m_results->UsableWidth() + resultsBorder.width(), area.width()),
                             qMax(260, m_results->minimumSizeHint().height() + resultsBorder.height()));
    const QPair<QRect, QRect> places = CPlaybackRules::ShareArea(results, resultsLeast, wanted, least, area);
    // ShareArea hands the results' place back unchanged when the list fits beside them, and then
    // the dialog is not touched.
    if (places.first != results) {
        m_results->resize(places.first.size() - resultsBorder);
        m_results->move(places.first.topLeft());
    }
    m_download->resize(places.second.size() - border);
    m_download->move(places.second.topLeft());
}

void CPlayBackWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The results came away with the page: they come back with it.
    if (std::exchange(m_resultsAway, false))
        m_results->show();
}

// A spontaneous hide comes from the window system, for instance when the main window is minimized,
// and leaves the results alone. Only a hide by the program itself, such as a change of tab, takes
// them away.
void CPlayBackWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The results float above the main window: another tab must not find them over it.
    if (!event->spontaneous() && m_results->isVisible()) {
        // Set only for results that were visible, so showEvent brings back nothing the operator
        // had closed. showEvent clears the flag as it reads it, so one hide leads to one return.
        m_resultsAway = true;
        m_results->hide();
    }
}

void CPlayBackWidget::slot_ShowSearchResult()
{
    // Over the middle of the page; the dialog keeps itself on the main window.
    const QPoint at = mapToGlobal(QPoint(0, 0));
    // A page 856 wide and a dialog 600 wide give an offset of 128. The offset is negative when the
    // dialog is the larger one.
    m_results->move(at.x() + (width() - m_results->width()) / 2, at.y() + (height() - m_results->height()) / 2);
    m_results->show();
    m_results->raise();
    m_results->activateWindow();
}

void CPlayBackWidget::slot_onSearched(long, int, QString, int)
{
    m_quadrix->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
}

void CPlayBackWidget::slot_Messagebox(QString text)
{
    m_env.InformText(text);
}

void CPlayBackWidget::slot_onActiveWnd(int nIndex)
{
    CAppContext* ctx = m_env.Context();
    // Read before the context changes, since the window that was active has to be silenced further
    // down.
    const int previous = ctx->nActivePlaybackWnd;
    CPlayWndInfo* w = Wnd(nIndex);
    if (!w)
        return;
    // An index without a record has returned above, so such a call leaves the active window as it
    // was.
    ctx->nActivePlaybackWnd = nIndex;
    CPlaybackHandle* h = Handle();
    if (w->nState == kIdle) {
        if (h)
            h->SetSound(nIndex, false);
        m_quadrix->SetWndBtnState(nIndex, BTN_AUDIO, 0);
        m_quadrix->ResetWnd(nIndex);
    } else {
        // Only the active window sounds, unless a voice talk owns the sound.
        if (ctx->nTalkDevId == 0 && h) {
            // Noted before the SetSound calls, so the decision rests on the state the window had
            // when it was activated.
            const bool soundOn = w->bSoundOn;
            if (previous != nIndex)
                h->SetSound(previous, false);
            // The button goes to 0 first and to 1 only after the handle has accepted the sound; a
            // refusal leaves it up.
            m_quadrix->SetWndBtnState(nIndex, BTN_AUDIO, 0);
            if (soundOn && h->SetSound(nIndex, true)) {
                m_quadrix->SetWndBtnState(nIndex, BTN_AUDIO, 1);
                m_quadrix->SetVoiceValue(nIndex, h->GetVolume(nIndex));
            }
        }
        // A playback by time keeps its own day's bar in its record, so activating the window
        // brings that bar back. File and local playbacks leave the shown bar alone.
        if (w->nState == kRemote && w->bByTime && w->Frame())
            ShowTimeBar(reinterpret_cast<const unsigned*>(w->Frame()));
        m_quadrix->SetWndBtnState(nIndex, BTN_PAUSE, w->nPauseState != kPlaying ? 1 : 0);
        m_quadrix->SetWndBtnState(nIndex, BTN_RECORD, w->bLocalRecord ? 1 : 0);
        m_quadrix->SetToolBtnEnable(true, true);
        // Sessions with SDK number 4 or 9 get -1 on the record button. This comes after the 0 or 1
        // set above, which would otherwise overwrite it. The same two numbers have no region entry
        // in the right-click menu.
        Series_Play_Info_t s;
        if (m_env.Sessions()->GetSession(w->nSessionId, s) == 0 && (s.playSdkNumber == 4 || s.playSdkNumber == 9))
            m_quadrix->SetWndBtnState(nIndex, BTN_RECORD, -1);
    }
    UpdatePlaybackViewType();
}

void CPlayBackWidget::UpdatePlaybackViewType()
{
    const CPlayWndInfo* w = Wnd(ActiveWnd());
    PlaybackViewType view = PLAYBACK_VIEW_TIME;
    // Remote files and local playbacks need the file view. An idle window follows the panel that
    // is shown, and a window without a record gets the time view.
    if (w && ((w->nState == kRemote && !w->bByTime) || w->nState == kLocal || (w->nState == kIdle && !m_deviceShown)))
        view = PLAYBACK_VIEW_FILE;
    m_quadrix->ChangePlaybackViewType(view);
}

// The bare pointer carries no length: callers pass a full day of 86400 entries, either the page's
// bar or the one saved in a window record.
void CPlayBackWidget::ShowTimeBar(const unsigned* bar)
{
    // The grid keeps its own copy: the page's bar and a window's copy may change afterwards.
    m_quadrix->SetTimerPeriod(bar);
}

void CPlayBackWidget::slot_SetSpeedInfo(int nWndNo, int nSpeed)
{
    if (Wnd(nWndNo))
        m_quadrix->SetSpeedInfo(nWndNo, nSpeed);
}

void CPlayBackWidget::slot_SetWndBtnStatus(int nWndNo, Btn_type_EX nType, int nStatus)
{
    if (Wnd(nWndNo))
        m_quadrix->SetWndBtnState(nWndNo, nType, nStatus);
}

void CPlayBackWidget::slot_SetWndMessage(int nWndNo, QString text)
{
    if (Wnd(nWndNo))
        m_quadrix->SetMessage(nWndNo, text);
}

void CPlayBackWidget::slot_ResetWndBtnStatus(int nWndNo)
{
    if (!Wnd(nWndNo))
        return;
    // The reset comes first so that the message set below is the one that stays. The tests run
    // from channel wait over resume state to deleted device, and only the first that applies is
    // shown.
    m_quadrix->ResetWnd(nWndNo);
    // A window that waits keeps saying so, and one whose device was deleted says that (a close's
    // late answer resets it).
    if (m_channelWaits.contains(nWndNo))
        ShowChannelWait(nWndNo);
    else if (m_resume.StateOf(nWndNo) != CPlaybackResume::kNone)
        m_quadrix->SetMessage(nWndNo, ResumeText(nWndNo));
    else if (m_deviceNotes.contains(nWndNo))
        m_quadrix->SetMessage(nWndNo, m_deviceNotes.value(nWndNo));
}

void CPlayBackWidget::slot_SetToolBtnEnable(bool enable, bool bAudio)
{
    m_quadrix->SetToolBtnEnable(enable, bAudio);
}

void CPlayBackWidget::slot_OnRefreshWnd(int nWnd, bool bEnable)
{
    const CPlayWndInfo* w = Wnd(nWnd);
    // In pause state 2 the main window's wish is dropped, not kept for later, and the cell keeps
    // the refresh setting it has.
    if (!w || w->nPauseState == 2)
        return;
    m_quadrix->EnableRefresh(nWnd, bEnable);
}

// Asks for the reset through the signal, so it also works from another thread; the slot then does
// the work and puts back the text of a window that waits. The range test lets callers pass an
// index that names no window.
void CPlayBackWidget::ResetWndBtnStatus(int window)
{
    if (window >= 0 && window < kWindows)
        emit sig_ResetWndBtnStatus(window);
}

void CPlayBackWidget::FlushDownLoadStatus(ulong lPlayID, int nType, const QString& strinfo)
{
    emit sig_FlushDownLoadStatus(lPlayID, nType, strinfo);
}

void CPlayBackWidget::ShowWndMessage(int window, QString text)
{
    const CPlayWndInfo* w = Wnd(window);
    if (!w)
        return;
    // An idle window gets an empty text, so a message that comes after the end of a playback
    // clears the cell and does not label it. ShowWndText is the one that writes in any state.
    emit sig_SetWndMessage(window, w->nState != kIdle ? text : QString());
}

void CPlayBackWidget::ShowWndText(int window, QString text)
{
    if (Wnd(window))
        emit sig_SetWndMessage(window, text);
}

bool CPlayBackWidget::AddToDownloadList(const DOWNLOAD_TASK& task)
{
    return m_download->AddTask(task);
}

// Passes on the list's full answer, which AddTimeClip needs to tell a task the operator declined
// from one that was refused.
DownloadAdd CPlayBackWidget::HandOverDownload(const DOWNLOAD_TASK& task)
{
    return m_download->Add(task);
}

// A download by time is described by channel and range, so the task repeats the clip's bounds
// beside its single entry. The size is set to 0 and not taken from the clip.
DOWNLOAD_TASK CPlayBackWidget::TimeClipTask(const VG_Record_File_Info& clip)
{
    DOWNLOAD_TASK task;
    task.entryFlag = true;
    task.entries = {clip};
    task.deviceId = clip.deviceId;
    task.channel = clip.channel;
    task.startTime = clip.startTime;
    task.endTime = clip.endTime;
    task.size = 0;
    task.kind = DOWNLOAD_TASK::kByTime;
    return task;
}

// True only when the list took the clip. A refusal is reported here, so a caller need not show a
// message of its own.
bool CPlayBackWidget::AddTimeClip(const VG_Record_File_Info& clip)
{
    const DownloadAdd added = HandOverDownload(TimeClipTask(clip));
    if (added == DownloadAdd::Declined)
        return false; // the operator's answer: nothing to report
    if (added == DownloadAdd::Refused) {
        m_env.Inform(QStringLiteral(LANG_KEY("PlayBack.Some records cannot be downloaded: the device is gone or you "
                                             "have no backup right for the channel.")));
        return false;
    }
    m_env.Hint(Tr("PlayBack.Insert to the download list!"), 0);
    // Runs slo_btnDownload_click through the page's own signal, which shows the list and places
    // it.
    emit sig_btnDownload_click();
    return true;
}

// ---- starting playback

void CPlayBackWidget::slot_StartFilePlayback(Series_Play_Info_t info)
{
    CPlaybackHandle* h = Handle();
    if (!h)
        return;
    // A single file does not join windows that play together: they are all stopped, and their
    // waits cancelled, before it starts.
    if (h->SynchronousMode())
        StopWindows(ActiveWnd(), true);
    const int active = ActiveWnd();
    CPlayWndInfo* w = Wnd(active);
    if (!w) {
        slot_Messagebox(Tr(kSelectWindow));
        return;
    }
    // Has to come before the open. A wait left in place could reopen the old stream in this
    // window, or put its text over the new picture.
    CancelResume(active);
    info.windowIndex = active;
    info.windowId = qint32(w->nNativeWnd);
    info.displayId = info.windowId;
    // Either the flag or the first entry can mark a picture. The list may be empty, so that is
    // tested before first() is called.
    const bool picture = info.picture || (!info.entries.isEmpty() && info.entries.first().picture != 0);
    if (info.source == 0) {
        if (!picture) {
            m_quadrix->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
            h->PlayRemoteFile(&info);
            m_quadrix->SetToolBtnEnable(true, true);
            return;
        }
        // The picture is fetched into the page's private folder and shown when it is complete.
        const QString target = PictureTarget(info.entries.value(info.entryIndex).startTime);
        if (target.isEmpty())
            return;
        // The flag makes OnPlaybackProgress keep this session out of the download list and open
        // the file at the end mark. The target path is stored under the session id, which is read
        // from info only after the handle has accepted the download.
        info.openPicture = true;
        if (h->DownloadLocalFile(&info, target))
            m_pictures.insert(info.sessionId, target);
        return;
    }
    if (!picture) {
        m_quadrix->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
        if (h->PlayLocalFile(info))
            ShowLocalTitle(active, info.entries.value(info.entryIndex));
        return;
    }
    if (!info.entries.isEmpty())
        OpenPicture(QString::fromUtf8(info.entries.first().filePath));
}

QString CPlayBackWidget::PictureTarget(int stamp)
{
    // Made for the first picture and then kept; QTemporaryDir removes the folder with its pictures
    // when the page goes. An invalid folder is dropped again, so the next picture makes a new
    // attempt.
    if (!m_pictureDir) {
        m_pictureDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("lumora-pictures-XXXXXX")));
        if (!m_pictureDir->isValid()) {
            m_pictureDir.reset();
            return QString();
        }
    }
    // The number climbs past names already on disk: once picture_500_0.jpg exists, another picture
    // with stamp 500 is named picture_500_1.jpg. The stamp is printed unsigned, so no minus sign
    // gets into the name.
    for (int n = 0;; ++n) {
        const QString path = m_pictureDir->filePath(QStringLiteral("picture_%1_%2.jpg").arg(quint32(stamp)).arg(n));
        if (!QFileInfo::exists(path))
            return path;
    }
}

void CPlayBackWidget::OpenPicture(const QString& path)
{
    // Only an existing regular picture file is handed to the desktop, looked at off the window's
    // thread: a folder that does not answer holds the look, and the operator hears after a while
    // that the picture waits for it.
    const quint64 round = ++m_lookRound;
    // The round stays in the set until its answer arrives, which is how the timer below tells
    // whether to hint. AskFileToPlay draws from the same counter, so the two do not take each
    // other's numbers.
    m_picturesLooked.insert(round);
    m_fileLooks->LookAtPicture(path, [this, round](const QString& picture) {
        m_picturesLooked.remove(round);
        if (picture.isEmpty()) {
            emit sig_Messagebox(Tr("PlayBack.The picture cannot be opened!"));
            return;
        }
        m_env.OpenUrl(QUrl::fromLocalFile(picture));
    });
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    // The hint does not end the look: the picture still opens when the answer comes, however late
    // that is.
    QTimer::singleShot(CPlaybackHandle::kSlowOpenMs, this, [this, round, folder] {
        if (m_picturesLooked.contains(round))
            m_env.Hint(
                Tr("PlayBack.Waiting: the folder %1 does not answer yet; the picture opens once it does.").arg(folder),
                0);
    });
}

void CPlayBackWidget::AskFileToPlay(int window)
{
    if (m_chooserWaits != 0)
        return; // asked already
    // The dialog reads the folder it starts in: the record folder once it exists (nothing was
    // recorded before that), else the download folder, else the nearest existing folder above the
    // record folder. It is looked at off the window's thread first; when that does not answer
    // soon, the dialog starts in the home folder (the folder found before may be the one that
    // does not answer now).
    const quint64 round = ++m_lookRound;
    // The look and the timer race for this round. Whichever comes first sets m_chooserWaits back
    // to 0; the other then finds a different value and leaves, so one request opens one dialog.
    m_chooserWaits = round;
    const CAppContext* ctx = m_env.Context();
    m_fileLooks->LookAtFolders(
        {ctx->Text(&CAppContext::strHandleRecordPath), ctx->Text(&CAppContext::strRemoteRecordPath)},
        [this, round, window](const QString& folder) {
            if (m_chooserWaits != round)
                return;
            // Cleared before the dialog opens: if the dialog runs an event loop of its own, the
            // timer can fire inside it and must not open a second one.
            m_chooserWaits = 0;
            ChooseFileIn(window, folder);
        });
    QTimer::singleShot(kChooserWaitMs, this, [this, round, window] {
        if (m_chooserWaits != round)
            return;
        m_chooserWaits = 0;
        ChooseFileIn(window, QDir::homePath());
    });
}

void CPlayBackWidget::ChooseFileIn(int window, const QString& folder)
{
    // Things may have changed while the folder was looked at.
    if (!Wnd(window))
        return;
    if (SyncPlay()) {
        emit sig_Messagebox(Tr(kMultiplaying));
        return;
    }
    const QString path = m_env.ChooseFile(this, Tr("PlayBack.Select Files"), folder,
                                          QStringLiteral("records (*.dav *.h264 *.264 *.h265 *.265 *.avi *.mp4)"));
    // Asked again after the dialog, since windows may have been started together while it was
    // open.
    if (!path.isEmpty() && !SyncPlay())
        PlayLocalPath(window, path);
}

// Answers a double click on the time bar. A window that plays remotely seeks. Otherwise, if
// windows play together, they are all stopped and this double click starts nothing. Only in the
// remaining case are the device panel's channels opened.
void CPlayBackWidget::slot_StartTimePlayback()
{
    CPlaybackHandle* h = Handle();
    const int active = ActiveWnd();
    CPlayWndInfo* w = Wnd(active);
    if (!w) {
        slot_Messagebox(Tr(kSelectWindow));
        return;
    }
    if (!h)
        return;
    const bool remote = w->nState == kRemote;
    if (h->SynchronousMode()) {
        if (remote) {
            slot_SeekTimePlayback(active);
            m_quadrix->SetToolBtnEnable(true, true);
        } else {
            StopWindows(active, true);
        }
        return;
    }
    if (remote) {
        slot_SeekTimePlayback(active);
        return;
    }
    // The channels to play come from the device panel, so nothing starts while the local panel is
    // shown.
    if (!m_deviceShown)
        return;
    short hour = 0, minute = 0, second = 0, endH = 0, endM = 0, endS = 0;
    m_quadrix->GetSelectedTime(hour, minute, second, endH, endM, endS);
    Time_Play_Info_t requests[kWindows];
    bool several = false;
    const int n = m_devicePanel->GetTimePlayList(requests, hour, minute, second, &several);
    if (n <= 0)
        return;
    // A single channel plays in the active window under a one-window layout. Several fill the
    // windows from 0 up, whichever window is active.
    if (n == 1) {
        CancelResume(active);
        requests[0].windowIndex = active;
        requests[0].windowId = qint32(w->nNativeWnd);
        requests[0].displayId = requests[0].windowId;
        m_quadrix->SetShowWndNo(1);
        m_quadrix->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
        if (WaitForChannel(requests[0])) {
            // The wait is already recorded when the window stops, so a reset that follows the stop
            // finds it and keeps the waiting text.
            h->StopWindow(active);
            return;
        }
        h->PlayRemoteByTime(&requests[0], false);
        if (w->Frame())
            ShowTimeBar(reinterpret_cast<const unsigned*>(w->Frame()));
        return;
    }
    QVector<Time_Play_Info_t> list;
    QList<int> waiting;
    // The loop also ends at kWindows, the size of requests, whatever count the panel returned.
    for (int i = 0; i < n && i < kWindows; ++i) {
        const CPlayWndInfo* target = Wnd(i);
        // Old waits go before WaitForChannel may enter a new one; the other way round, the new
        // wait would be removed at once.
        CancelResume(i);
        requests[i].windowIndex = i;
        requests[i].windowId = target ? qint32(target->nNativeWnd) : 0;
        requests[i].displayId = requests[i].windowId;
        if (WaitForChannel(requests[i]))
            waiting.append(i);
        else
            list.append(requests[i]);
    }
    m_quadrix->SetShowWndNo(CPlaybackRules::TimePlayLayout(n));
    m_quadrix->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
    h->PlayRemoteByTimeList(list);
    // A window that waits for its channel belongs to the windows started together: it joins them
    // where they are once it plays.
    for (int i : waiting) {
        h->StopWindow(i);
        h->JoinTogether(i);
    }
    m_quadrix->SetToolBtnEnable(true, true);
}

// True means that the request was stored and the caller must not open it; false means that no
// download holds the channel and nothing was stored.
bool CPlayBackWidget::WaitForChannel(const Time_Play_Info_t& request)
{
    CDownloadQueue& queue = m_download->Queue();
    // The queue is first asked to give the channel up, and only then whether a download still runs
    // on it. Asked the other way round, a download that can give way would make the window wait.
    queue.LetChannelGo(request.deviceId, request.channel);
    if (queue.RunningOn(request.deviceId, request.channel) == 0)
        return false;
    // Stored by window, so a newer request replaces an older one. The whole request is kept,
    // because StartWaitingPlaybacks opens the playback from it later.
    m_channelWaits.insert(request.windowIndex, request);
    ShowChannelWait(request.windowIndex);
    StartStepTimer();
    return true;
}

void CPlayBackWidget::ShowChannelWait(int window)
{
    const auto it = m_channelWaits.constFind(window);
    if (it == m_channelWaits.constEnd())
        return;
    COrganizationData* store = m_env.Store();
    if (store)
        m_quadrix->SetTitle(window, store->GetChannelTitle(it->deviceId, it->channel));
    m_quadrix->SetMessage(window,
                          Tr(LANG_KEY("PlayBack.This channel is being downloaded (download list).")) + QLatin1Char('\n')
                              + Tr(LANG_KEY("PlayBack.It plays when the download ends, or at once when you "
                                            "pause the download.")));
}

// Gives the moment at which a late window joins the others. If its request says 1000 and another
// window of the group has meanwhile reached 1120, it starts at 1120, provided its own range covers
// that. With no such window it starts where it was asked to.
qint32 CPlayBackWidget::TogetherTime(const Time_Play_Info_t& request) const
{
    const CPlaybackHandle* h = Handle();
    if (!h || !h->StartedTogether(request.windowIndex))
        return request.playFrom;
    for (int i = 0; i < kWindows; ++i) {
        const CPlayWndInfo* w = Wnd(i);
        const auto reached = m_reached.constFind(i);
        // A reached time counts only together with the session it was noted for: m_reached can
        // still hold the position of a window's earlier playback.
        if (i == request.windowIndex || !h->StartedTogether(i) || !w || w->nState != kRemote || !w->bByTime
            || reached == m_reached.constEnd() || reached->first != w->nSessionId)
            continue;
        // The end is excluded: a playback that reports rangeEnd is stopped, so one opened there
        // would have nothing to play.
        if (reached->second >= request.rangeStart && reached->second < request.rangeEnd)
            return qint32(reached->second);
    }
    return request.playFrom;
}

void CPlayBackWidget::StartWaitingPlaybacks()
{
    CPlaybackHandle* h = Handle();
    CDownloadQueue& queue = m_download->Queue();
    // The keys are copied, because the loop removes entries from the map.
    const QList<int> windows = m_channelWaits.keys();
    for (int window : windows) {
        Time_Play_Info_t r = m_channelWaits.value(window);
        const CPlayWndInfo* w = Wnd(window);
        // The operator has since given the window another playback: it no longer waits.
        if (!w || w->nState != kIdle) {
            m_channelWaits.remove(window);
            emit sig_SetWndMessage(window, QString());
            continue;
        }
        // Asked anew at every step, so a window starts within about a second of the download
        // leaving the channel.
        queue.LetChannelGo(r.deviceId, r.channel);
        if (!h || queue.RunningOn(r.deviceId, r.channel) != 0)
            continue;
        // Removed before the open, so a reset caused by it no longer finds a wait and puts the
        // waiting text back.
        m_channelWaits.remove(window);
        r.playFrom = TogetherTime(r);
        m_quadrix->SetMessage(window, QString());
        h->PlayRemoteByTime(&r, true);
        m_quadrix->SetToolBtnEnable(true, true);
        // Only the active window decides the view and the time bar; any other window that starts
        // here leaves both as they are.
        if (window == ActiveWnd()) {
            UpdatePlaybackViewType();
            if (const CPlayWndInfo* played = Wnd(window); played && played->Frame())
                ShowTimeBar(reinterpret_cast<const unsigned*>(played->Frame()));
        }
    }
}

void CPlayBackWidget::slot_SeekTimePlayback(int nWndIndex)
{
    CPlaybackHandle* h = Handle();
    const CPlayWndInfo* w = Wnd(nWndIndex);
    Time_Play_Info_t r;
    if (!h || !w || w->nState != kRemote || m_env.Sessions()->GetRequest(w->nSessionId, r) != 0)
        return;
    short hour = 0, minute = 0, second = 0, endH = 0, endM = 0, endS = 0;
    m_quadrix->GetSelectedTime(hour, minute, second, endH, endM, endS);
    // The slider gives only a time of day; the day is the one on which the request's range ends.
    // With a range that ends at 18:00 and the slider on 09:30:00, the playback goes to 09:30:00 of
    // that same day.
    r.playFrom = qint32(CPlaybackRules::AtTimeOfDay(r.rangeEnd, hour, minute, second, QTimeZone::systemTimeZone()));
    h->SeekAllByTime(r);
}

void CPlayBackWidget::slot_SliderMoved(int nWndNo, int nValue)
{
    CPlaybackHandle* h = Handle();
    if (!h)
        return;
    // The grid's slider and the players count positions on different scales.
    const int position = CPlaybackRules::FromSlider(nValue);
    // Windows that play together all go to the same position, whichever slider was moved.
    if (h->SynchronousMode()) {
        for (int i = 0; i < kWindows; ++i)
            h->SeekRemote(i, position);
        return;
    }
    h->SeekRemote(nWndNo, position);
}

void CPlayBackWidget::slot_VoiceChange(int nWndNo, int nValue)
{
    if (CPlaybackHandle* h = Handle())
        h->SetVolume(nWndNo, nValue);
}

void CPlayBackWidget::slot_OpenDownFile(QString path)
{
    const int active = ActiveWnd();
    if (!Wnd(active))
        return;
    if (SyncPlay()) {
        emit sig_Messagebox(Tr(kMultiplaying));
        return;
    }
    if (path.isEmpty())
        return;
    m_quadrix->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
    PlayLocalPath(active, path);
    m_quadrix->SetToolBtnEnable(true, true);
}

void CPlayBackWidget::PlayLocalPath(int window, const QString& path)
{
    CPlaybackHandle* h = Handle();
    const CPlayWndInfo* w = Wnd(window);
    const QByteArray utf8 = path.toUtf8();
    if (!h || !w)
        return;
    CancelResume(window); // a local file plays there now
    VG_Record_File_Info e;
    // A path the entry cannot hold whole would open another file.
    if (utf8.size() >= int(sizeof e.filePath)) {
        emit sig_Messagebox(Tr("PlayBack.The file path is too long!"));
        return;
    }
    // The test above uses >=, so at least one byte of the field stays free behind the copied path
    // for its terminator.
    std::memcpy(e.filePath, utf8.constData(), size_t(utf8.size()));
    Series_Play_Info_t info;
    info.source = 1;
    info.entries = {e};
    info.windowIndex = window;
    info.windowId = qint32(w->nNativeWnd);
    info.displayId = info.windowId;
    // The title changes only when the handle took the file, so a refused one does not rename the
    // window.
    if (h->PlayLocalFile(info))
        ShowLocalTitle(window, e);
    m_quadrix->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
}

void CPlayBackWidget::ShowLocalTitle(int window, const VG_Record_File_Info& entry)
{
    // A recording of a known channel is named as its live window is; any other file by its name.
    COrganizationData* store = m_env.Store();
    QString title = store && entry.deviceId > 0 ? store->GetChannelTitle(entry.deviceId, entry.channel) : QString();
    // qstrnlen stops at the size of the field, so a path that fills it without a terminator is not
    // read past its end.
    if (title.isEmpty())
        title = QFileInfo(QString::fromUtf8(entry.filePath, int(qstrnlen(entry.filePath, sizeof entry.filePath))))
                    .fileName();
    m_quadrix->SetTitle(window, title);
}

void CPlayBackWidget::DelDeviceFromDevWidget(long lDevID, long lOrgID)
{
    m_devicePanel->slot_DelDevice(lDevID, lOrgID);
    // Takes the same way as the organization's sig_DeviceWindowsNote, so a deletion has the same
    // effect on the windows however the page hears of it.
    slot_DeviceWindowsNote({int(lDevID)}, CDeviceWindowNote::kDeleted);
}

void CPlayBackWidget::slot_DeviceWindowsNote(const QVector<int>& deviceIds, int kind)
{
    const QSet<int> devices(deviceIds.begin(), deviceIds.end());
    if (kind == CDeviceWindowNote::kDeleted)
        ForgetDevices(devices);
    else if (kind == CDeviceWindowNote::kLoggedOut || CDeviceWindowNote::IsRefused(kind))
        // A refused device has no session to try: its windows (a lost stream's tries too) wait
        // for its next login and say why it does not come.
        for (int device : devices)
            WaitForLogin(device);
}

void CPlayBackWidget::ForgetDevices(const QSet<int>& devices)
{
    CPlaybackHandle* h = Handle();
    for (int i = 0; i < kWindows; ++i) {
        const CPlayWndInfo* w = Wnd(i);
        if (!w)
            continue;
        // A window is concerned if it plays from one of the devices or only waits for one, be it
        // to resume a stream or for a busy channel.
        const bool plays = w->nState == kRemote && devices.contains(w->nDevId);
        const bool waits = devices.contains(m_resume.DeviceOf(i))
            || (m_channelWaits.contains(i) && devices.contains(m_channelWaits.value(i).deviceId));
        if (!plays && !waits)
            continue;
        // Only this window stops: the others started with it play on.
        CancelResume(i);
        if (plays && h)
            h->StopWindow(i);
        // The last position goes too, so that no later start in this window takes it up.
        m_reached.remove(i);
        // The order matters: CancelResume removes an earlier note, so the new one is entered after
        // it, and before the reset that displays it.
        m_deviceNotes.insert(i, CDeviceWindowNote::Text(CDeviceWindowNote::kDeleted));
        ResetWndBtnStatus(i);
    }
    StopIdleStepTimer();
}

void CPlayBackWidget::WaitForLogin(int device)
{
    CPlaybackHandle* h = Handle();
    // Waits under way (a lost stream's tries) wait for the login instead.
    for (int session : m_resume.LoggedOut(device))
        if (h)
            h->StopRemoteByTime(session, 0, false);
    for (int i = 0; i < kWindows; ++i) {
        const CPlayWndInfo* w = Wnd(i);
        Time_Play_Info_t r;
        // Only playbacks by time are carried over to the next login; a remote file playback is not
        // touched here.
        if (!w || w->nState != kRemote || !w->bByTime || w->nDevId != device
            || m_env.Sessions()->GetRequest(w->nSessionId, r) != 0)
            continue;
        // Read before the stop further down, which ends the session that the record names.
        const int session = w->nSessionId;
        // take also removes the entry and gives a pair of zeros when there is none. A window that
        // reached 5000 in this session goes on from 5000; an entry left by an earlier session does
        // not match, and playFrom is used.
        const QPair<int, qint64> reached = m_reached.take(i);
        m_resume.WaitForLogin(r, reached.first == session ? reached.second : r.playFrom);
        // The window keeps its place among the windows started together.
        if (h)
            h->StopRemoteByTime(session, 0, false);
    }
    // These windows now show the login text. A stream's old failure reason left in m_lostWhy could
    // come back once the window waits for a new try.
    for (int i = 0; i < kWindows; ++i)
        if (m_resume.StateOf(i) == CPlaybackResume::kLoggedOut && m_resume.DeviceOf(i) == device)
            m_lostWhy.remove(i);
    ShowResumeState();
    StopIdleStepTimer();
}

void CPlayBackWidget::slot_DeviceLoggedIn(long device)
{
    m_resume.LoggedIn(int(device));
    if (!m_resume.Active())
        return;
    // After the login the first step runs at once and not a second later; the timer then takes
    // care of further tries.
    StartStepTimer();
    slot_ResumeStep();
}

// ---- window buttons and menu

void CPlayBackWidget::slot_BtnClicked(int nWndNo, Btn_type_EX nType)
{
    // Layout buttons concern the whole grid, so they are dealt with before any window record is
    // looked at. Every other button gives 0 here and goes on.
    const int layout = CPlaybackRules::LayoutOfButton(nType);
    if (layout > 0) {
        m_quadrix->SetShowWndNo(layout);
        return;
    }
    CPlayWndInfo* w = Wnd(nWndNo);
    // An idle window gets its buttons back but still reaches the switch: region, open file, stop
    // and stop-all also act on a window that plays nothing.
    if (!w || w->nState == kIdle)
        m_quadrix->ResetWnd(nWndNo);
    if (!w)
        return;
    const bool playing = IsPlaying(w);
    switch (nType) {
    case BTN_REGION: ToggleRegion(nWndNo); break;
    case BTN_OPEN_FILE: {
        if (SyncPlay()) {
            emit sig_Messagebox(Tr(kMultiplaying));
            break;
        }
        AskFileToPlay(nWndNo);
        break;
    }
    case BTN_PAUSE:
        if (playing)
            PauseWindows(nWndNo);
        break;
    case BTN_STOP:
        // Stands outside the test for playing: for an idle window that waits for a channel, a
        // login or a new try, Stop means giving up the wait.
        CancelResume(nWndNo);
        if (playing)
            StopWindows(nWndNo, false);
        break;
    case BTN_CLOSE:
        // "Stop all", whichever window is active and whether or not they were started together.
        StopWindows(nWndNo, true);
        break;
    case BTN_FASTER:
    case BTN_SLOWER:
        if (playing)
            ChangeSpeed(nWndNo, nType == BTN_FASTER);
        break;
    case BTN_SNAPSHOT:
        if (playing)
            Snapshot(nWndNo);
        break;
    case BTN_RECORD:
        if (playing)
            ClipRecord(nWndNo);
        break;
    case BTN_AUDIO:
        if (playing)
            ToggleSound(nWndNo);
        break;
    case BTN_TIME_CLIP:
        if (w->nState == kRemote && w->bByTime)
            TimeClip(nWndNo);
        break;
    default: break;
    }
}

void CPlayBackWidget::ToggleRegion(int window)
{
    CPlayWndInfo* w = Wnd(window);
    if (!w)
        return;
    // The mode is held twice, in the grid and in the record's nFunctionMode, and the two have to
    // change together. The record's copy decides which way the next call switches.
    if (w->nFunctionMode != kRegionMode) {
        m_quadrix->SetFunctionParam(window, kRegionMode);
        w->nFunctionMode = kRegionMode;
        return;
    }
    // Leaving the mode sends a region whose corners are both (0, 0), which encloses nothing,
    // before the mode itself is cleared.
    slot_PlaybackRange(window, QPoint(0, 0), QPoint(0, 0));
    m_quadrix->SetFunctionParam(window, 0);
    w->nFunctionMode = 0;
}

void CPlayBackWidget::PauseWindows(int window)
{
    CPlaybackHandle* h = Handle();
    if (!h)
        return;
    if (!h->SynchronousMode()) {
        // Here the state is read before PauseResume, so a window that plays now gets its button
        // pressed. The loop below reads the state after the call, which is why its comparison is
        // the other way round. The record must exist; slot_BtnClicked calls this only for a window
        // it found playing.
        const CPlayWndInfo* w = Wnd(window);
        m_quadrix->SetWndBtnState(window, BTN_PAUSE, w->nPauseState == kPlaying ? 1 : 0);
        h->PauseResume(window);
        return;
    }
    for (int i = 0; i < kWindows; ++i) {
        h->PauseResume(i);
        const CPlayWndInfo* w = Wnd(i);
        if (w && w->nState != kIdle)
            m_quadrix->SetWndBtnState(i, BTN_PAUSE, w->nPauseState != kPlaying ? 1 : 0);
    }
}

void CPlayBackWidget::ChangeSpeed(int window, bool faster)
{
    CPlaybackHandle* h = Handle();
    if (!h)
        return;
    const bool all = h->SynchronousMode();
    // Played together, all windows from 0 to 8 are covered; otherwise the bounds enclose one
    // window, so window 3 gives a single pass with i = 3.
    for (int i = all ? 0 : window; i < (all ? kWindows : window + 1); ++i) {
        // The speed is shown only where the handle reports a change, and it is read from the
        // record after the call.
        if (faster ? h->PlayFaster(i) : h->PlaySlower(i))
            emit sig_SetSpeedInfo(i, Wnd(i)->nSpeed);
    }
}

// With all set, window is ignored, and every wait ends together with the playbacks. A single stop
// does not touch waits, which is why the Stop button calls CancelResume itself.
void CPlayBackWidget::StopWindows(int window, bool all)
{
    CPlaybackHandle* h = Handle();
    if (!h)
        return;
    if (!all) {
        h->StopWindow(window);
        ResetWndBtnStatus(window);
        return;
    }
    // Waits and notes go first; the resets at the end would otherwise find them and write their
    // texts back into the windows.
    for (int i = 0; i < kWindows; ++i)
        CancelResume(i);
    h->StopAll();
    for (int i = 0; i < kWindows; ++i)
        ResetWndBtnStatus(i);
}

void CPlayBackWidget::Snapshot(int window)
{
    CPlaybackHandle* h = Handle();
    const int format = m_env.Context()->nPicture;
    QString path;
    if (!h)
        return;
    // The operator learns where the picture went, or why none was written, once the handle wrote
    // it off the window's thread.
    if (const char* failure = MakeCaptureFileName(CCaptureNames::kSnapshot, window, path, format)) {
        m_env.Hint(Tr(failure), 0);
        return;
    }
    // The answer can come after the page is gone. The lambda therefore holds a QPointer, which
    // turns null when the page is destroyed, and its own copy of the path.
    QPointer<CPlayBackWidget> alive(this);
    if (!h->CapturePicture(window, path, format, [alive, path](int result) {
            if (alive)
                alive->CaptureAnswered(result, path);
        }))
        m_env.Hint(Tr(kCaptureFailed), 0);
}

void CPlayBackWidget::CaptureAnswered(int result, const QString& path)
{
    // On success the hint is the path itself. A folder that could not be made has its own text;
    // every other failure shares the general one.
    if (result == CPlaybackHandle::kCaptured)
        m_env.Hint(path, 1);
    else
        m_env.Hint(Tr(result == CPlaybackHandle::kCaptureNoFolder ? kNoFolder : kCaptureFailed), 0);
}

// One button serves three cases: a start not answered yet (the window is in m_clipStarts), a clip
// that runs (bLocalRecord is set), and neither, in which case a new clip is asked for.
void CPlayBackWidget::ClipRecord(int window)
{
    CPlaybackHandle* h = Handle();
    CPlayWndInfo* w = Wnd(window);
    if (!h || !w)
        return;
    QPointer<CPlayBackWidget> alive(this);
    if (m_clipStarts.contains(window)) {
        // The start is still on its way: the button stays up until it answers.
        m_quadrix->SetWndBtnState(window, BTN_RECORD, 0);
        return;
    }
    if (w->bLocalRecord) {
        // Record and button go to off without waiting for the module. The answer only decides
        // whether the finished clip's path is shown.
        const QString path = m_clipPaths.take(window);
        w->bLocalRecord = false;
        m_quadrix->SetWndBtnState(window, BTN_RECORD, 0);
        h->SetClipRecord(window, QString(), 0, false, [alive, path](int result) {
            if (alive && result == CPlaybackHandle::kCaptured)
                alive->m_env.Hint(path, 1);
        });
        return;
    }
    const int format = m_env.Context()->nRecord;
    QString path;
    // Shown as up until the start is confirmed, as the click itself may have pressed the button.
    m_quadrix->SetWndBtnState(window, BTN_RECORD, 0);
    if (const char* failure = MakeCaptureFileName(CCaptureNames::kClip, window, path, format)) {
        m_env.Hint(Tr(failure), 0);
        return;
    }
    // The button is pressed once the clip really started.
    const bool asked = h->SetClipRecord(window, path, format, true, [alive, window, path](int result) {
        if (!alive)
            return;
        alive->m_clipStarts.remove(window);
        CPlayWndInfo* now = alive->Wnd(window);
        // A start that succeeded for a window without a record is passed on as refused. With
        // kCaptured, CaptureAnswered would announce the path as a success.
        if (result != CPlaybackHandle::kCaptured || !now) {
            alive->CaptureAnswered(result == CPlaybackHandle::kCaptured ? CPlaybackHandle::kCaptureRefused : result,
                                   path);
            return;
        }
        now->bLocalRecord = true;
        alive->m_clipPaths.insert(window, path);
        alive->m_quadrix->SetWndBtnState(window, BTN_RECORD, 1);
    });
    if (!asked) {
        m_env.Hint(Tr(kCaptureFailed), 0);
        return;
    }
    // Entered after the call and removed by the answer, so the handle must answer only after
    // SetClipRecord has returned. An answer from inside the call would leave the window marked as
    // starting.
    m_clipStarts.insert(window);
}

void CPlayBackWidget::ToggleSound(int window)
{
    CPlaybackHandle* h = Handle();
    const CPlayWndInfo* w = Wnd(window);
    if (!h || !w)
        return;
    // Settled before the call, because the handle may change the record's bSoundOn.
    const bool on = !w->bSoundOn;
    h->SetSound(window, on);
    m_quadrix->SetWndBtnState(window, BTN_AUDIO, on ? 1 : 0);
    // Reads the record again after SetSound; the volume is shown only if the sound is on by now.
    if (w->bSoundOn)
        m_quadrix->SetVoiceValue(window, h->GetVolume(window));
}

void CPlayBackWidget::TimeClip(int window)
{
    CPlaybackHandle* h = Handle();
    const CPlayWndInfo* w = Wnd(window);
    if (!h || !w)
        return;
    VG_Record_File_Info clip;
    clip.deviceId = w->nDevId;
    clip.channel = quint8(w->nChannel);
    // The dialog works on the played day.
    clip.startTime = qint32(w->nStartTime);
    // The dialog starts from an empty range, with both ends at the playback's start time, and gets
    // the clip by pointer to fill in.
    clip.endTime = clip.startTime;
    clip.fileSize = 0;
    // If the dialog is cancelled, the playback goes on: nothing has been stopped up to here.
    if (!m_env.AskClip(&clip))
        return;
    // The window's playback ends, so that the download may fetch the same channel.
    h->StopWindow(window);
    ResetWndBtnStatus(window);
    AddTimeClip(clip);
}

// Returns null on success and a text key for Tr on failure. path is written only in the last step,
// so a failed call leaves the caller's string as it was.
const char* CPlayBackWidget::MakeCaptureFileName(int kind, int window, QString& path, int format)
{
    const CPlayWndInfo* w = Wnd(window);
    if (!w)
        return kCaptureFailed;
    CCaptureNames::Window names;
    names.local = w->nState == kLocal;
    names.window = window;
    names.channel = w->nChannel;
    // Only a remote playback must supply a device name; a local file passes without one.
    if (w->nState == kRemote && !w->GetDeviceName(names.device))
        return kCaptureFailed;
    CAppContext* ctx = m_env.Context();
    QString folder;
    if (kind == CCaptureNames::kSnapshot)
        folder = ctx->strPicturePath;
    else if (kind == CCaptureNames::kClip)
        folder = ctx->strHandleRecordPath;
    else
        return kCaptureFailed;
    // The handle makes the folder off the window's thread, where a folder that stops answering
    // holds only its own look.
    if (folder.isEmpty())
        return kNoFolder;
    if (kind == CCaptureNames::kClip) {
        Series_Play_Info_t s;
        // The SDK number is looked up for file sessions only. A playback by time is named without
        // it, and so is a file whose session is no longer known.
        if (!w->bByTime && m_env.Sessions()->GetSession(w->nSessionId, s) == 0) {
            names.sessionKnown = true;
            names.sdkNumber = s.playSdkNumber;
        }
    }
    path = QDir(folder).filePath(CCaptureNames::Name(kind, names, m_env.Now(), format));
    return nullptr;
}

void CPlayBackWidget::slot_OnRBtnWnd(int nWnd)
{
    QMenu menu(this);
    const CPlayWndInfo* w = Wnd(nWnd);
    if (w && w->nState != kIdle) {
        Series_Play_Info_t s;
        // An unknown session counts as SDK number 0 and so keeps the region entry.
        const int sdk = m_env.Sessions()->GetSession(w->nSessionId, s) == 0 ? s.playSdkNumber : 0;
        if (sdk != 4 && sdk != 9) {
            QAction* region = menu.addAction(Tr("PlayBack.Region enlarge"));
            region->setData(kMenuRegion);
            region->setCheckable(true);
            region->setChecked(w->nFunctionMode == kRegionMode);
        }
    }
    QMenu* scales = menu.addMenu(Tr("LiveView.Window Scale"));
    const WndScase current = m_quadrix->getScaseType(nWnd);
    for (const ScaleEntry& e : kScales) {
        // A text with a dot, such as LiveView.Original, is a key to translate; one without, such
        // as 16:9, is shown as it stands.
        const QString text = QString::fromLatin1(e.text).contains(QLatin1Char('.')) ? Tr(e.text)
                                                                                    : QString::fromLatin1(e.text);
        QAction* a = scales->addAction(text);
        a->setData(e.data);
        a->setCheckable(true);
        a->setChecked(e.scale == current);
    }
    QAction* full = m_quadrix->bFullScreen ? menu.addAction(Tr("LiveView.Quit Full Screen"))
                                           : menu.addAction(Tr("LiveView.Full Screen"));
    full->setData(m_quadrix->bFullScreen ? kMenuQuitFull : kMenuFull);
    // RunMenu returns the chosen action, which is used right here, as the menu and its actions end
    // with this function. Null means that nothing was chosen.
    if (QAction* chosen = m_env.RunMenu(&menu, QCursor::pos()))
        slot_OnMenuTriggered(chosen);
}

void CPlayBackWidget::slot_OnMenuTriggered(QAction* action)
{
    if (!action)
        return;
    // The menu acts on the active window, whichever window was right-clicked.
    const int window = ActiveWnd();
    const int data = action->data().toInt();
    const CPlayWndInfo* w = Wnd(window);
    if (data == kMenuRegion) {
        if (w && w->nState != kIdle) {
            // The mode is changed from the menu, without a click on the grid's own button, so the
            // button's check has to be switched along with it.
            m_quadrix->setBtnCheck(window, BTN_REGION);
            ToggleRegion(window);
        }
        return;
    }
    if (data == kMenuFull || data == kMenuQuitFull) {
        m_quadrix->ChangeFull(data == kMenuFull);
        return;
    }
    // What remains are the scale numbers, 12 to 22 without 14; a number found in no entry changes
    // nothing.
    for (const ScaleEntry& e : kScales)
        if (e.data == data)
            m_quadrix->setScaseType(e.scale, window);
}

void CPlayBackWidget::slot_RectanglePoint(int nWndIndex, QPoint start, QPoint end)
{
    if (CPlaybackHandle* h = Handle())
        h->DrawZoomRect(nWndIndex, start.x(), start.y(), end.x(), end.y());
}

void CPlayBackWidget::slot_PlaybackRange(int nWndIndex, QPoint start, QPoint end)
{
    if (CPlaybackHandle* h = Handle())
        h->SetZoomRegion(nWndIndex, start, end);
}

void CPlayBackWidget::slot_DbClickWnd(int nWndIndex)
{
    CPlayWndInfo* w = Wnd(nWndIndex);
    // A double click matters only in region mode, which it ends in the same steps as ToggleRegion.
    // The button was not clicked, so its check is switched here as well.
    if (!w || w->nFunctionMode != kRegionMode)
        return;
    slot_PlaybackRange(nWndIndex, QPoint(0, 0), QPoint(0, 0));
    m_quadrix->SetFunctionParam(nWndIndex, 0);
    w->nFunctionMode = 0;
    m_quadrix->setBtnCheck(nWndIndex, BTN_REGION);
}

// ---- replies and notifications of the playback module

QStringList CPlayBackWidget::UnfinishedDownloads() const
{
    return m_download->UnfinishedDownloads();
}

QStringList CPlayBackWidget::DeviceDownloads(int deviceId, bool deleted) const
{
    return m_download->DeviceDownloads(deviceId, deleted);
}

// Only asks, and says yes at once when no download runs. The downloads themselves are stopped in
// PageClosed, so an operator who answers no loses nothing.
bool CPlayBackWidget::ConfirmClose()
{
    // The download list belongs to the page: closed, nothing would show these downloads run.
    const QStringList running = m_download->RunningDownloads();
    if (running.isEmpty())
        return true;
    QString question = Tr(LANG_KEY("PlayBack.Closing this page stops these downloads:"));
    for (const QString& line : running)
        question += QStringLiteral("\n  ") + line;
    question += QStringLiteral("\n")
        + Tr(LANG_KEY("PlayBack.What they wrote so far stays in %1. Close the page?"))
              .arg(QDir::toNativeSeparators(m_env.Context()->strRemoteRecordPath));
    return m_env.AskText(question);
}

void CPlayBackWidget::PageClosed()
{
    // As the Stop-all button does: the playbacks end, and so do their waits to play again.
    StopWindows(0, true);
    // Without waits there are no steps to take. The timer object stays, and StartStepTimer can
    // start it again.
    if (m_resumeTimer)
        m_resumeTimer->stop();
    m_download->StopRunningDownloads();
    // Its rows would play a file into the closed page's windows.
    m_download->hide();
}

void CPlayBackWidget::slot_FlushDownLoadStatus(ulong lPlayID, int nType, QString strinfo)
{
    m_download->SetDownloadStatus(lPlayID, nType, strinfo);
}

void CPlayBackWidget::slot_chanelListChange(long lDevID, int nChannel, QDateTime, QDateTime, int nQueryID)
{
    VG_Record_Result_Info info;
    m_env.Sessions()->GetRecordList(nQueryID, info);
    // The shown answer is that channel's: the time bar is copied only into its own playback.
    m_lastDevice = int(lDevID);
    m_lastChannel = nChannel;
    ShowQueryRecords(info);
}

void CPlayBackWidget::ClearTimeBar()
{
    CPlaybackRules::ClearTimeBar(m_timeBar);
}

void CPlayBackWidget::ShowQueryRecords(const VG_Record_Result_Info& info)
{
    // The results list gets the records in any case; what follows concerns only the time bar.
    emit sig_ShowDevRecords(info);
    CPlayWndInfo* w = Wnd(ActiveWnd());
    const bool byTime = w && w->nState == kRemote && w->bByTime;
    // A running time playback keeps its own day on the bar.
    if (byTime && !w->IsChannel(m_lastDevice, m_lastChannel))
        return;
    // Greyed first, as the records are then drawn over it; without this, marks of the previous
    // answer would stay between the new ones.
    ClearTimeBar();
    CPlaybackHandle::BuildTimeBar(m_timeBar.data(), info.entries, QTimeZone::systemTimeZone());
    // The window's record gets a copy, from which slot_onActiveWnd shows the bar again when the
    // operator comes back to this window.
    if (byTime)
        w->SaveFrame(reinterpret_cast<const uchar*>(m_timeBar.constData()));
    ShowTimeBar(m_timeBar.constData());
}

void CPlayBackWidget::slot_SetWndPose(int nWndNo, ulong nPose, bool bTime)
{
    ShowWndPosition(nWndNo, nPose, bTime);
}

void CPlayBackWidget::ShowWndPosition(int window, ulong pose, bool byTime)
{
    if (!Wnd(window))
        return;
    // pose has two meanings: for a file it is per mille or the end mark, for a playback by time it
    // is a moment in seconds since the epoch.
    if (!byTime) {
        m_quadrix->SetProgressValue(window, CPlaybackRules::ToSlider(int(pose)));
        return;
    }
    const int second = CPlaybackRules::SecondOfDay(qint64(pose), QTimeZone::systemTimeZone());
    // 45296 seconds since midnight split into 12, 34 and 56: 45296 / 3600 is 12, 45296 / 60 is 754
    // and 754 % 60 is 34, and 45296 % 60 is 56.
    short h = short(second / 3600), m = short(second / 60 % 60), s = short(second % 60);
    m_quadrix->SetTimerSliderPose(h, m, s);
    // The played time, also for a pointer resting on the bar.
    m_quadrix->TimeBar()->setToolTip(QTime(h, m, s).toString(QStringLiteral("HH:mm:ss")));
}

// Takes the module's answer to an earlier request. The branch follows the request's code, and the
// request's own data names the session and windows. The result is 0 except for the answer to a
// query that is no longer known, which gives -1.
int CPlayBackWidget::OnPlaybackAck(Inner_Msg_t request, Inner_Msg_t reply)
{
    using namespace InnerMsgCode;
    const InnerMsgCodec::PlaybackRequest sent = InnerMsgCodec::DecodePlaybackRequest(request);
    switch (request.code) {
    case kPlaybackQuery: return OnQueryResult(request, reply);
    case kPlaybackOpen:
        // A download the module cannot start fails its row; the handle removes the session.
        if ((sent.mode == kDownloadFile || sent.mode == kDownloadTime) && reply.result != 0)
            emit sig_FlushDownLoadStatus(ulong(sent.id), DOWNLOAD_TASK::kFailed, QString());
        if (sent.mode == kRemoteTime && reply.result == kChannelBusy) {
            // The channel was taken meanwhile: a download of it makes the window wait for it.
            Time_Play_Info_t r;
            // Request and window are looked up before HandleReply, because the handle removes a
            // session whose open failed and the request could not be found afterwards.
            const bool known = m_env.Sessions()->GetRequest(sent.id, r) == 0;
            const CPlayWndInfo* w = known ? Wnd(r.windowIndex) : nullptr;
            // Tells whether the window still belongs to this open; one that has been given another
            // playback meanwhile must not be made to wait.
            const bool own = w && w->nSessionId == sent.id;
            m_env.HandleReply(request, reply);
            // WaitForChannel stores nothing when no download holds the channel, so a window whose
            // channel is busy for another reason stays idle without a wait.
            if (own && Wnd(r.windowIndex)->nState == kIdle)
                WaitForChannel(r);
            return 0;
        }
        // Has to run before the title: ShowChannelTitle compares the session with the one in the
        // window's record.
        m_env.HandleReply(request, reply);
        if (reply.result == 0 && (sent.mode == kRemoteFile || sent.mode == kRemoteTime))
            ShowChannelTitle(sent.id, sent.mode);
        // A playback going on after a lost stream that the device refuses waits for its next try.
        if (sent.mode == kRemoteTime && m_resume.OpenAnswered(sent.id, reply.result == 0) && reply.result != 0)
            ShowResumeState();
        return 0;
    case kPlaybackClose:
        m_env.HandleReply(request, reply);
        // A window that a close left idle gets its buttons back; one that already plays
        // something else keeps them.
        if (sent.mode == kRemoteFile || sent.mode == kRemoteTime) {
            // A close can name two windows, the second as partner; an index without a record is
            // passed over.
            for (int window : {sent.window, sent.partner}) {
                const CPlayWndInfo* w = Wnd(window);
                if (w && w->nState == kIdle)
                    ResetWndBtnStatus(window);
            }
        }
        return 0;
    case kPlaybackSeek: OnSeekReply(request); return 0;
    case kPlaybackPause:
        // The download list learns whether the module still holds the session.
        if (sent.mode == kDownloadFile || sent.mode == kDownloadTime)
            m_download->ReportPauseAnswer(ulong(sent.id), reply.result);
        return 0;
    default: // speed replies change nothing
        return 0;
    }
}

// After a seek the window plays at normal speed and unpaused, and record and buttons are brought
// in line with that. Clearing bSeeking lets OnPlaybackProgress move the slider again, which it
// does not do while a seek is under way. For the partner window only the speed is set.
void CPlayBackWidget::OnSeekReply(const Inner_Msg_t& request)
{
    const InnerMsgCodec::PlaybackRequest sent = InnerMsgCodec::DecodePlaybackRequest(request);
    if (CPlayWndInfo* w = Wnd(sent.window)) {
        w->nSpeed = CPlaybackHandle::kNormalSpeed;
        w->nPauseState = kPlaying;
        w->bSeeking = false;
        emit sig_SetSpeedInfo(sent.window, CPlaybackHandle::kNormalSpeed);
        emit sig_SetWndBtnStatus(sent.window, BTN_PAUSE, 0);
    }
    if (CPlayWndInfo* partner = Wnd(sent.partner)) {
        partner->nSpeed = CPlaybackHandle::kNormalSpeed;
        emit sig_SetSpeedInfo(sent.partner, CPlaybackHandle::kNormalSpeed);
    }
}

int CPlayBackWidget::OnQueryResult(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    CPlaySessionMap* sessions = m_env.Sessions();
    const int queryId = InnerMsgCodec::DecodePlaybackRequest(request).id;
    PLAYBACK_QUERY q;
    if (sessions->GetQuery(queryId, q) != 0)
        return -1;
    // Noted before the records are shown, because ShowQueryRecords compares this channel with the
    // one the active window plays.
    m_lastDevice = q.deviceId;
    m_lastChannel = q.channel;
    const QString address = QString::fromUtf8(Inner_Msg_t::BlockText(q.address));
    const bool deviceQuery = q.singleChannel == CRecordQuery::kDevicePanel;
    // An answer to a search the panel has since replaced is dropped.
    if (deviceQuery && queryId != m_devicePanel->CurrentQueryId()) {
        sessions->RemoveQuery(queryId);
        sessions->RemoveRecordList(queryId);
        // This answer ends here without SendNextQuery, so searching has to be allowed again at
        // this point.
        m_devicePanel->EnableSearch(true);
        return 0;
    }
    // The channel is named as its windows name it; a device the store no longer has by its address.
    QString title = m_env.Store() ? m_env.Store()->GetChannelTitle(q.deviceId, q.channel) : QString();
    // Channels count from 0 but are shown from 1, so channel 3 appears as the address followed by
    // :4.
    if (title.isEmpty())
        title = address + QLatin1Char(':') + QString::number(q.channel + 1);
    const QString prefix = title + QLatin1Char(':');
    VG_Record_Result_Info info;
    // There are four outcomes: a failed query, a record list that is missing, records found and
    // none found. The first two remove the query from the session map; the other two keep it, so
    // its list can still be fetched by id.
    if (reply.result != 0) {
        sessions->RemoveQuery(queryId);
        sessions->RemoveRecordList(queryId);
        emit sig_Messagebox(prefix + Tr("PlayBack.Query Failed!"));
    } else if (sessions->GetRecordList(queryId, info) != 0) {
        sessions->RemoveQuery(queryId);
        sessions->RemoveRecordList(queryId);
    } else if (!info.entries.isEmpty()) {
        // Only the answer to the panel's first query is drawn at once. Those of other channels
        // stay stored until slot_chanelListChange fetches them by their query id.
        if (deviceQuery && queryId == m_devicePanel->GetQueryId(0, false))
            ShowQueryRecords(info);
    } else {
        emit sig_ClearSearchResult();
        ClearTimeBar();
        ShowTimeBar(m_timeBar.constData());
        emit sig_Messagebox(prefix + (q.pictureMode ? Tr("PlayBack.No Picture!") : Tr("PlayBack.No record!")));
    }
    // Each answer that gets here sends the panel's next query, a failed or empty one too; without
    // that, one bad channel would hold up the rest of the search.
    if (deviceQuery)
        m_devicePanel->SendNextQuery();
    return 0;
}

void CPlayBackWidget::OnPlaybackNotify(Inner_Msg_t msg)
{
    if (msg.code == NOTIFY_PLAYBACK_EVENT) {
        const int event = InnerMsgCodec::DecodePlaybackEvent(msg).event;
        if (event == InnerMsgCodec::kEventProgress)
            OnPlaybackProgress(msg);
        else if (event == InnerMsgCodec::kEventFailed)
            OnPlaybackEnd(msg);
    }
    // Runs last and for every message, so the page has looked up sessions and windows before the
    // handle deals with the same event.
    m_env.HandleNotify(msg);
}

// Sorts a position report by kind of session. Both playback branches first check that the window's
// record still names this session, so a late report of a replaced playback moves nothing.
void CPlayBackWidget::OnPlaybackProgress(const Inner_Msg_t& msg)
{
    const InnerMsgCodec::PlaybackEvent e = InnerMsgCodec::DecodePlaybackEvent(msg);
    const int kind = e.mode;
    const int session = e.session;
    const int position = e.value;
    CPlaySessionMap* sessions = m_env.Sessions();
    CPlaybackHandle* h = Handle();
    switch (kind) {
    case kRemoteFile: {
        Series_Play_Info_t s;
        CPlayWndInfo* w = sessions->GetSession(session, s) == 0 ? Wnd(s.windowIndex) : nullptr;
        if (!w || w->nSessionId != session)
            return;
        const qint64 now = m_env.Now().toSecsSinceEpoch();
        // The slider follows only the active window, and only once a seek is answered and its
        // settle time is over; a report from before the seek would pull it back.
        if (s.windowIndex == ActiveWnd() && !w->bSeeking && CPlaybackRules::SeekSettled(w->nSeekTime, now)) {
            // Zero stands for no seek, so the following reports pass SeekSettled without a
            // comparison of times.
            w->nSeekTime = 0;
            emit sig_wndPose(s.windowIndex, ulong(position), false);
        }
        if (position == kFinished && h) {
            // In a series of three entries, index 2 is the last (2 + 1 >= 3); after index 0 or 1
            // the handle goes on with the next file.
            const bool last = s.entryIndex + 1 >= s.entries.size();
            h->PlayNextFile(session, last, -1, 0, false);
        }
        return;
    }
    case kRemoteTime: {
        Time_Play_Info_t r;
        const CPlayWndInfo* w = sessions->GetRequest(session, r) == 0 ? Wnd(r.windowIndex) : nullptr;
        if (!w || w->nSessionId != session)
            return;
        // This position is where a lost or logged-out playback goes on later, and where windows
        // that join late start. The cast through quint32 keeps a time beyond the signed 32-bit
        // range from turning negative.
        m_reached.insert(r.windowIndex, {session, qint64(quint32(position))});
        // A playback that went on after a lost stream plays again: its notice goes.
        if (m_resume.Playing(session)) {
            m_lostWhy.remove(r.windowIndex);
            emit sig_SetWndMessage(r.windowIndex, QString());
        }
        if (r.windowIndex == ActiveWnd() && !w->bSeeking)
            emit sig_wndPose(r.windowIndex, ulong(quint32(position)), true);
        if (position == r.rangeEnd && h)
            h->StopRemoteByTime(session, 0, false);
        return;
    }
    case kDownloadFile: {
        Series_Play_Info_t s;
        if (sessions->GetSession(session, s) != 0)
            return;
        // Pictures to be opened stay out of the download list: their reports are passed over until
        // the end mark, which stops the session.
        if (!s.openPicture) {
            m_download->ReportProgress(ulong(session), position, ulong(quint32(e.total)));
        } else if (position == kFinished) {
            m_env.StopFile(session);
            // take removes the entry, so a repeated end mark finds an empty path and does not open
            // the picture twice.
            const QString picture = m_pictures.take(session);
            if (!picture.isEmpty())
                OpenPicture(picture);
        }
        return;
    }
    case kDownloadTime: m_download->ReportProgress(ulong(session), position, ulong(quint32(e.total))); return;
    default: return;
    }
}

void CPlayBackWidget::ShowChannelTitle(int session, int mode)
{
    // Stays -1 when the session is unknown, and the missing record then ends the function.
    int window = -1;
    if (mode == kRemoteTime) {
        Time_Play_Info_t r;
        if (m_env.Sessions()->GetRequest(session, r) == 0)
            window = r.windowIndex;
    } else {
        Series_Play_Info_t s;
        if (m_env.Sessions()->GetSession(session, s) == 0)
            window = s.windowIndex;
    }
    const CPlayWndInfo* w = Wnd(window);
    COrganizationData* store = m_env.Store();
    if (!w || w->nSessionId != session)
        return;
    // The window plays again: what it said about a deleted device goes.
    if (m_deviceNotes.remove(window) > 0)
        emit sig_SetWndMessage(window, QString());
    // A playback window is named as a live window of the same channel is.
    if (store)
        m_quadrix->SetTitle(window, store->GetChannelTitle(w->nDevId, w->nChannel));
}

// Handles the loss of a playback by time: the request goes to m_resume with the place to go on
// from, the old session is closed and the step timer sees to the tries. A session its window no
// longer plays is ignored.
void CPlayBackWidget::LoseTimePlayback(int session, const QString& reason)
{
    CPlaybackHandle* h = Handle();
    Time_Play_Info_t r;
    if (!h || m_env.Sessions()->GetRequest(session, r) != 0)
        return;
    const CPlayWndInfo* w = Wnd(r.windowIndex);
    if (!w || w->nSessionId != session)
        return;
    const int window = r.windowIndex;
    const QPair<int, qint64> reached = m_reached.take(window);
    // A playback asked for from 1000 whose last report was 1450 goes on from 1450. If this session
    // never reported, it starts at 1000 again. It is handed over before the stop, as the request
    // is found through the session.
    m_resume.Lost(r, reached.first == session ? reached.second : r.playFrom);
    m_lostWhy.insert(window, reason);
    h->StopRemoteByTime(session, 0, false);
    StartStepTimer();
    ShowResumeState();
}

void CPlayBackWidget::StartStepTimer()
{
    if (!m_resumeTimer) {
        m_resumeTimer = new QTimer(this);
        m_resumeTimer->setObjectName(QStringLiteral("resumeTimer"));
        m_resumeTimer->setInterval(1000);
        connect(m_resumeTimer, &QTimer::timeout, this, &CPlayBackWidget::slot_ResumeStep);
    }
    // A running timer is not restarted; otherwise frequent calls would keep pushing the next step
    // back.
    if (!m_resumeTimer->isActive())
        m_resumeTimer->start();
}

// Has to be called after the waits were removed or changed, as it judges by what is left. Both
// kinds of wait share the timer, so neither alone may stop it.
void CPlayBackWidget::StopIdleStepTimer()
{
    // Waits for a login or for nothing need no steps.
    if (!m_resume.Active() && m_channelWaits.isEmpty() && m_resumeTimer)
        m_resumeTimer->stop();
}

// Clears all that a window may be waiting for or announcing: the channel wait, the note of a
// deleted device and the resume state. A window with none of them is left unchanged, so callers
// need not ask first.
void CPlayBackWidget::CancelResume(int window)
{
    if (m_channelWaits.remove(window) > 0) {
        const CPlayWndInfo* w = Wnd(window);
        // The wait has already been taken out here, so the reset of an idle window no longer
        // writes the waiting text back.
        if (w && w->nState == kIdle) {
            if (CPlaybackHandle* h = Handle())
                h->StopWindow(window); // it leaves the windows started together
            ResetWndBtnStatus(window);
        } else {
            emit sig_SetWndMessage(window, QString()); // something else plays there now
        }
    }
    if (m_deviceNotes.remove(window) > 0)
        emit sig_SetWndMessage(window, QString());
    if (m_resume.StateOf(window) == CPlaybackResume::kNone)
        return;
    m_resume.Cancel(window);
    m_lostWhy.remove(window);
    emit sig_SetWndMessage(window, QString());
}

// One step, taken each second and right after a login: waits overtaken by another playback go,
// overdue opens are closed, due ones are sent, and then the texts and the channel waits follow.
// Overdue comes before Due, so a try that just failed is settled before new ones are picked.
void CPlayBackWidget::slot_ResumeStep()
{
    COrganizationData* store = m_env.Store();
    // A window the operator has since given another playback no longer waits.
    for (int i = 0; i < kWindows; ++i) {
        const CPlayWndInfo* w = Wnd(i);
        const CPlaybackResume::State state = m_resume.StateOf(i);
        // kOpening is left out on purpose: in that state the window can be busy because of its own
        // resumed open, which must not cancel itself.
        if ((state == CPlaybackResume::kWaiting || state == CPlaybackResume::kLoggedOut) && w && w->nState != kIdle)
            CancelResume(i);
    }
    CPlaybackHandle* h = Handle();
    // A resumed open that brought no picture in time is closed; it was a failed try.
    for (int session : m_resume.Overdue())
        if (h)
            h->StopRemoteByTime(session, 0, false);
    // Only devices the store reports as logged in are tried; without a store the answer is no for
    // each of them.
    const QList<Time_Play_Info_t> due = m_resume.Due(
        [store](int device) { return store && store->GetDeviceState(device) == DEVICE_STATE_LOGGED_IN; });
    // Each request is copied, because PlayRemoteByTime takes a pointer to it and requestId is read
    // afterwards.
    for (Time_Play_Info_t r : due) {
        // A window of the windows started together stays one of them.
        const bool sent = h && h->PlayRemoteByTime(&r, true);
        // The id lets OpenAnswered and Playing recognize this open later; 0 stands for a try that
        // could not be sent.
        m_resume.Opening(r.windowIndex, sent ? r.requestId : 0);
    }
    ShowResumeState();
    StartWaitingPlaybacks();
    StopIdleStepTimer();
}

QString CPlayBackWidget::ResumeText(int window) const
{
    const CPlaybackResume::State state = m_resume.StateOf(window);
    const QString connecting = Tr("Main.Connecting device now");
    // The first open after a login is no try of a lost stream.
    const int count = m_resume.TriesOf(window);
    // Built with its leading blank, so it can be appended as it is, and nothing is left over when
    // there is no count to show.
    const QString tries = count == 0
        ? QString()
        : QLatin1Char(' ') + Tr(LANG_KEY("PlayBack.(try %1 of %2)")).arg(count).arg(CStreamRetry::kMaxTries);
    switch (state) {
    case CPlaybackResume::kNone: return QString();
    case CPlaybackResume::kWaiting: return m_lostWhy.value(window) + QLatin1Char('\n') + connecting + tries;
    case CPlaybackResume::kOpening: return connecting + tries;
    case CPlaybackResume::kLoggedOut: {
        // A device that refused its login waits for the operator's, with other credentials.
        const QString refused = COnlineStateKeys::RefusalWords(m_env.Store(), m_resume.DeviceOf(window));
        return refused.isEmpty() ? CDeviceWindowNote::Text(CDeviceWindowNote::kLoggedOut) : refused;
    }
    // Leaves the switch for the text below. A new state without a return of its own would also be
    // shown as given up.
    case CPlaybackResume::kGaveUp: break;
    }
    return m_lostWhy.value(window) + QLatin1Char('\n')
        + Tr(LANG_KEY("PlayBack.Gave up after %1 tries.")).arg(m_resume.TriesOf(window));
}

// Windows without a resume state are skipped, not cleared: their text is taken away where the wait
// ends, in CancelResume or OnPlaybackProgress.
void CPlayBackWidget::ShowResumeState()
{
    for (int i = 0; i < kWindows; ++i)
        if (m_resume.StateOf(i) != CPlaybackResume::kNone)
            emit sig_SetWndMessage(i, ResumeText(i));
}

// Handles a session the module reports as failed. A playback by time is kept for further tries, a
// file playback ends, and a download fails its row with the reason. Sessions that are no longer
// known are ignored.
void CPlayBackWidget::OnPlaybackEnd(const Inner_Msg_t& msg)
{
    const InnerMsgCodec::PlaybackEvent e = InnerMsgCodec::DecodePlaybackEvent(msg);
    const int kind = e.mode;
    const int session = e.session;
    CPlaySessionMap* sessions = m_env.Sessions();
    CPlaybackHandle* h = Handle();
    Series_Play_Info_t s;
    Time_Play_Info_t r;
    const QString reason = GetSdkErrorText(msg.code, msg.result, e.mode);
    switch (kind) {
    case kRemoteFile:
        // Passed as the last file whatever entry was playing, so a failure ends the series and
        // does not move on to the next file.
        if (h && sessions->GetSession(session, s) == 0)
            h->PlayNextFile(session, true, -1, 0, false);
        break;
    case kDownloadFile:
        if (sessions->GetSession(session, s) == 0) {
            // This picture will not arrive, so its path is forgotten; an ordinary download has no
            // entry here.
            m_pictures.remove(session);
            emit sig_FlushDownLoadStatus(ulong(session), DOWNLOAD_TASK::kFailed, reason);
        }
        break;
    case kRemoteTime: LoseTimePlayback(session, reason); break;
    case kDownloadTime:
        if (sessions->GetRequest(session, r) == 0)
            emit sig_FlushDownLoadStatus(ulong(session), DOWNLOAD_TASK::kFailed, reason);
        break;
    default: break;
    }
}
