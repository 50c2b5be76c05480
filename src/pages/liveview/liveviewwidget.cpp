/*
 * Runs one live page: a side column with channel tree, saved views and PTZ panel, beside a grid of
 * up to 75 video windows. What a window plays is kept in the application context's records, and
 * the grid mirrors their modes and buttons, so many methods update both. Grid signals carry a
 * window number, whereas main-window notices carry an address that each page filters for its own.
 * Operator actions go out as messages or device-handle calls. Windows waiting for a device are
 * only marked, and a one-second timer reopens them. Page 0 alone also runs tours, which borrow its
 * windows and layout and give them back.
 */
#include "pages/liveview/liveviewwidget.h"

#include "core/appcontext.h"
#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/onlinestatekeys.h"
#include "data/organizationdata.h"
#include "data/viewrecord.h"
#include "data/xmlviewinfo.h"
#include "logic/deviceref.h"
#include "handles/devicehandle.h"
#include "media/decodechannelpool.h"
#include "media/videowidget.h"
#include "pages/liveview/imageadjustdialog.h"
#include "pages/liveview/liveviewrules.h"
#include "pages/liveview/organizationswnd.h"
#include "pages/liveview/saveviewdialog.h"
#include "pages/liveview/viewtreewidget.h"
#include "pages/ptz/ptzwnd.h"
#include "pages/tour/processmonitorproject.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixdrawing.h"
#include "quadrix/quadrixsplit.h"
#include "widgets/keptsplitter.h"
#include "widgets/quadrixhost.h"
#include "widgets/skinstyle.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kWindows = CLiveViewRules::kWindows;
const QPoint kNoPoint(0, 0);

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// The tour button: a play mark, a stop mark while a tour runs, in the skin's text colour.
QIcon TourIcon(const QColor& ink)
{
    QIcon icon;
    // A checkable button shows the Off pixmap while unchecked and the On pixmap while checked, so
    // the mark follows the button's state without further code.
    for (const bool running : {false, true}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        if (running)
            p.drawRect(QRectF(4, 4, 8, 8));
        else
            p.drawPolygon(QPolygonF() << QPointF(4, 3) << QPointF(13, 8) << QPointF(4, 13));
        // The painter must end before the pixmap is copied into the icon.
        p.end();
        icon.addPixmap(pixmap, QIcon::Normal, running ? QIcon::On : QIcon::Off);
    }
    return icon;
}

// A transparent icon one pixel wide. Used with an icon size of 1 x 24, it makes the rows of a
// combo box tall enough without showing anything.
QIcon RowIcon()
{
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// Ids stored as the data of menu actions and read back in RunMenuAction. The scale ids are 12 plus
// the scale value, so 15 stands for scale 3. Id 14 lies in the range but has no menu entry.
enum WindowMenuId {
    kMenuPtz = 2,
    kMenuRegion = 3,
    kMenuClose = 4,
    kMenuCloseAll = 5,
    kMenuRecord = 6,
    kMenuRemoteMouse = 7,
    kMenuImageAdjust = 9,
    kMenuFullScreen = 10,
    kMenuQuitFullScreen = 11,
    kMenuScaleFirst = 12,
    kMenuScaleLast = 22,
    kMenuMainStream = 305,
    kMenuSubStream = 306,
    kMenuInstant = 413,
};

// The PTZ panel reaches the same store, handle, main-window road and notices as its page.
CPtzEnv PtzEnvOf(const CLiveViewEnv& env)
{
    CPtzEnv ptz;
    ptz.store = env.store;
    // The control function is filled just for an explicitly given handle, otherwise it stays
    // empty. The lambda keeps the raw pointer, so that handle has to outlive the panel.
    if (env.handle) {
        CDeviceHandle* h = env.handle;
        ptz.control = [h](int page, int command, int stop, int speed) { h->PtzControl(page, command, stop, speed); };
    }
    ptz.post = env.post;
    ptz.notice = env.inform;
    return ptz;
}

const char* const kStopRecordQuestion = LANG_KEY("LiveView.This operation will stop local record,continue or not?");

} // namespace

// Tells the grid how to create, label, refresh and reset its drawing widgets without knowing their
// class. It has to run before a page builds windows, because BindWindow looks for a CVideoWidget
// and records 0 for any other kind.
void CLiveViewWidget::InstallVideoWidgets()
{
    CQuadrixHost::Install();
    QuadrixDrawing::Seam seam;
    seam.create = [](QWidget* parent) -> QWidget* { return new CVideoWidget(parent); };
    seam.setMessage = [](QWidget* w, const QString& text) {
        if (auto* v = qobject_cast<CVideoWidget*>(w))
            v->SetMessage(text);
    };
    seam.enableRefresh = [](QWidget* w, bool enable) {
        if (auto* v = qobject_cast<CVideoWidget*>(w))
            v->EnableRefresh(enable);
    };
    // Message, refresh and picture are all put back, so a reused window shows nothing of its last
    // stream, and a refresh that was switched off does not carry over.
    seam.reset = [](QWidget* w) {
        if (auto* v = qobject_cast<CVideoWidget*>(w)) {
            v->SetMessage(QString());
            v->EnableRefresh(true);
            v->ClearPicture();
        }
    };
    QuadrixDrawing::SetSeam(seam);
}

// The page number is clamped to 0 to 3 before anything uses it, as it indexes the active-window
// array and forms the window addresses. The order of the body matters: the form creates the grid
// and the tree, the tool bar puts its controls into that grid, and the signals are connected once
// these objects exist.
CLiveViewWidget::CLiveViewWidget(int page, QWidget* parent, CLiveViewEnv env)
    : QWidget(parent), m_nPage(qBound(0, page, CLiveViewRules::kPages - 1)), m_env(std::move(env)),
      m_context(CAppContext::GetInstance())
{
    setObjectName(QStringLiteral("CLiveViewWidget"));
    m_pReconnectTimer = new QTimer(this);
    m_pReconnectTimer->setInterval(1000);
    setStyleSheet(ReadSkinStyle(QStringLiteral("liveviewsheet.qss")));
    BuildForm();
    // The grid builds its windows as they are first needed; each record names its window's
    // drawing widget from then on.
    for (int w = 0; w < kWindows; ++w)
        BindWindow(w);
    // Windows built later announce themselves here. Without this their records would keep id 0,
    // and messages would name no drawing widget.
    connect(m_pQuadrix, &CQuadrix::sig_windowBuilt, this, &CLiveViewWidget::BindWindow);

    // Runs before ConnectGrid, so no split signal reaches the page yet; setPageNum stores the new
    // count itself.
    setPageNum(4);
    UpdateToolButtons(nullptr);
    __WND_SHOW_MODE mode = WND_SHOW_NONE;
    m_pQuadrix->GetShowMode(mode);
    m_context->nLiveShowMode = int(mode);
    BuildToolBar();

    // Created without a parent, so the destructor has to delete it. It must exist before
    // ConnectMainWindow, which makes it the receiver of the colour notice.
    m_pImageAdjust = new CImageAdjustDialog(m_nPage, nullptr, m_env.handle);
    ConnectGrid();
    ConnectMainWindow();
    connect(m_pReconnectTimer, &QTimer::timeout, this, &CLiveViewWidget::slot_TimerOut);
    connect(this, &CLiveViewWidget::sig_RefreshInterface, this, &CLiveViewWidget::slo_RefreshInterface);
}

CLiveViewWidget::~CLiveViewWidget()
{
    // The tour plays on this page's windows: it ends with the page.
    if (m_nPage == 0 && btnTourPlan && btnTourPlan->isChecked())
        m_env.TourRunner()->Stop();
    delete m_pImageAdjust;
}

// IsBuilt is asked first because GetHWND would build the window as a side effect, and binding all
// 75 at start would then create every video widget. An unbuilt window is bound with id 0 and bound
// again when sig_windowBuilt arrives.
void CLiveViewWidget::BindWindow(int w)
{
    const auto* video = m_pQuadrix->IsBuilt(w) ? qobject_cast<CVideoWidget*>(m_pQuadrix->GetHWND(w)) : nullptr;
    m_context->BindLiveWndInfo(video ? quint64(video->WindowId()) : 0, w, m_nPage);
}

QString CLiveViewWidget::SelectedStyle(bool selected) const
{
    // The open section in the accent, the others on the header's grey; both texts stay readable
    // (4.5:1 or more) in either skin.
    const bool dark = m_context->nStyle == 1;
    const QString fill = selected ? (dark ? QStringLiteral("#2f6db5") : QStringLiteral("#0067b8"))
                                  : (dark ? QStringLiteral("#30343a") : QStringLiteral("#e3e8ef"));
    const QString hover = selected ? fill : (dark ? QStringLiteral("#3a3f47") : QStringLiteral("#d3e6f8"));
    const QString text = selected ? QStringLiteral("#ffffff")
                                  : (dark ? QStringLiteral("#d8dadf") : QStringLiteral("#1f2933"));
    return QStringLiteral("QPushButton{background-color:%1;color:%2;border:0px;border-radius:0px;padding-left:0px;}"
                          "QPushButton:hover{background-color:%3;}")
        .arg(fill, text, hover);
}

// Puts the side column and the grid into one splitter. The column stacks three header buttons,
// each followed by its frame. At first the tree is open, the views are built but hidden, and the
// PTZ frame is hidden and empty.
void CLiveViewWidget::BuildForm()
{
    resize(853, 587);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The tree and the grid share a splitter; the width the operator gives the tree is kept,
    // shared by the four live screens.
    auto* splitter = new CKeptSplitter(QStringLiteral("LiveView/TreeWidth"), kTreeWidth, kTreeMinWidth, kTreeMaxWidth,
                                       this);
    splitter->setObjectName(QStringLiteral("splitterTree"));
    splitter->setHandleWidth(kSplitterHandle);
    auto* left = new QWidget(splitter);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto makeButton = [&](const char* name, const char* key) {
        auto* b = new QPushButton(Tr(QString::fromLatin1(key)), left);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedHeight(40);
        return b;
    };
    auto makeFrame = [&](const char* name) {
        auto* f = new QFrame(left);
        f->setObjectName(QString::fromLatin1(name));
        auto* g = new QGridLayout(f);
        g->setContentsMargins(0, 0, 0, 0);
        return f;
    };
    btnOrganizations = makeButton("btnOrganizations", LANG_KEY("LiveView.Organizations"));
    frameOrganizations = makeFrame("frameOrganizations");
    btnView = makeButton("btnView", LANG_KEY("LiveView.View"));
    frameView = makeFrame("frameView");
    btnPTZ = makeButton("btnPTZ", LANG_KEY("LiveView.PTZ"));
    framePTZ = makeFrame("framePTZ");
    framePTZ->setMinimumSize(210, 280);
    framePTZ->setMaximumHeight(10000);
    for (QWidget* w : {static_cast<QWidget*>(btnOrganizations), static_cast<QWidget*>(frameOrganizations),
                       static_cast<QWidget*>(btnView), static_cast<QWidget*>(frameView), static_cast<QWidget*>(btnPTZ),
                       static_cast<QWidget*>(framePTZ)})
        column->addWidget(w);
    splitter->addWidget(left);
    layout->addWidget(splitter, 1);

    btnOrganizations->setStyleSheet(SelectedStyle(true));
    // The tree gets a copy of the page's environment, so it reaches the same store, handle and
    // main window as the page.
    m_pOrganizations = new COrganizationswnd(m_nPage, frameOrganizations, m_env);
    // Lets the tree ask for the first window on screen at the moment it needs it. On grid page 2
    // with 4 windows shown that is window 8. The null test covers the time before the grid is
    // created further down.
    m_pOrganizations->SetFirstShownWindow(
        [this] { return m_pQuadrix ? m_pQuadrix->PageNo() * m_pQuadrix->ShowWndNo() : 0; });
    static_cast<QGridLayout*>(frameOrganizations->layout())->addWidget(m_pOrganizations, 0, 0);
    btnView->setStyleSheet(SelectedStyle(false));
    m_pViewTree = new CViewTreeWidget(m_nPage, frameView, m_env);
    static_cast<QGridLayout*>(frameView->layout())->addWidget(m_pViewTree, 0, 0);
    connect(m_pViewTree, &CViewTreeWidget::sig_closeAllWnd, this, &CLiveViewWidget::slot_closeAllWnd);
    connect(m_pViewTree, &CViewTreeWidget::sig_setPageNum, this, &CLiveViewWidget::slot_setPageNum);
    frameView->hide();
    btnPTZ->setStyleSheet(SelectedStyle(false));
    // The PTZ panel is built when the operator first opens it.
    framePTZ->hide();

    widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto* area = new QGridLayout(widget_2);
    area->setContentsMargins(0, 0, 5, 0);
    area->setSpacing(2);
    area->setSizeConstraint(QLayout::SetMaximumSize);
    m_pQuadrix = new CQuadrix(widget_2, WND_TYPE_LIVE, kWindows);
    area->addWidget(m_pQuadrix, 0, 0);
    splitter->addWidget(widget_2);
    // The kept width is applied after both panes have been added, since a splitter can size only
    // the widgets it already holds.
    splitter->Restore();

    // Both headers lead to one slot, which flips between the two sections.
    connect(btnOrganizations, &QPushButton::clicked, this, &CLiveViewWidget::btnView_click);
    connect(btnView, &QPushButton::clicked, this, &CLiveViewWidget::btnView_click);
    connect(btnPTZ, &QPushButton::clicked, this, &CLiveViewWidget::btnPTZ_click);
}

// Builds the panel on first use and returns the same one afterwards. Code that merely wants to
// update it tests m_pPTZ and does not call this, so that the panel is not built by accident.
CPTZwnd* CLiveViewWidget::PtzPanel()
{
    if (m_pPTZ)
        return m_pPTZ;
    m_pPTZ = new CPTZwnd(m_nPage, framePTZ, PtzEnvOf(m_env));
    static_cast<QGridLayout*>(framePTZ->layout())->addWidget(m_pPTZ, 0, 0);
    connect(m_pPTZ, &CPTZwnd::sig_MoreFunctions, this, &CLiveViewWidget::btnMoreFunctions_click);
    connect(m_pPTZ, &CPTZwnd::sig_btnMouse, this, &CLiveViewWidget::slot_MousePtz);
    // It starts in line with the active window, as it would have followed it.
    m_pPTZ->RefreshForWindow(ActiveWindow());
    return m_pPTZ;
}

// Creates the map, tour and scale controls and hands them to the grid's own tool bar. Controls
// that do not apply to this page are hidden and not left out, so their pointers stay valid for the
// other methods.
void CLiveViewWidget::BuildToolBar()
{
    btnEmap = new QPushButton(this);
    btnEmap->setObjectName(QStringLiteral("btnEmap"));
    btnEmap->setFixedSize(18, 18);
    btnEmap->setCheckable(true);
    btnEmap->setToolTip(Tr(QStringLiteral(LANG_KEY("LiveView.open map"))));
    btnEmap->setIcon(QIcon(m_context->strResourceFolder + QStringLiteral("/Emap/map_scene.png")));
    btnEmap->setIconSize(QSize(14, 14));
    cmbTourPlan = new QComboBox(this);
    cmbTourPlan->setObjectName(QStringLiteral("cmbTourPlan"));
    cmbTourPlan->setIconSize(QSize(1, 24));
    btnTourPlan = new QPushButton(this);
    btnTourPlan->setObjectName(QStringLiteral("btnTourPlan"));
    btnTourPlan->setFixedSize(18, 18);
    btnTourPlan->setCheckable(true);
    btnTourPlan->setToolTip(Tr(QStringLiteral(LANG_KEY("LiveView.start tour"))));
    btnTourPlan->setIcon(TourIcon(m_context->nStyle == 2 ? QColor(0x3a, 0x40, 0x48) : QColor(0xd8, 0xda, 0xdf)));
    btnTourPlan->setIconSize(QSize(14, 14));
    m_pQuadrix->addWidget(btnEmap);
    m_pQuadrix->addWidget(btnTourPlan);
    m_pQuadrix->addWidget(cmbTourPlan);

    cmbScale = new QComboBox(this);
    cmbScale->setObjectName(QStringLiteral("cmbScale"));
    cmbScale->setIconSize(QSize(1, 24));
    const QIcon icon = RowIcon();
    cmbScale->addItem(icon, Tr(QStringLiteral(LANG_KEY("LiveView.Original"))), 0);
    cmbScale->addItem(icon, Tr(QStringLiteral(LANG_KEY("LiveView.Full-Win"))), 1);
    const char* const ratios[] = {"4:3", "3:4", "5:4", "4:5", "16:9", "9:16", "64:9", "9:64"};
    // The item data is the scale value, not the row: row 2, 4:3, carries 3, and row 9, 9:64,
    // carries 10. Value 2 has no row, in step with the menu's unused id 14.
    for (int i = 0; i < 8; ++i)
        cmbScale->addItem(icon, QString::fromLatin1(ratios[i]), i + 3);
    const int index = qBound(0, m_context->nScale, cmbScale->count() - 1);
    // Called by hand because the signal is connected further down, and because selecting a row
    // that is already current would emit nothing.
    slot_cmbScaleChanged(index);
    cmbScale->setCurrentIndex(index);
    m_pQuadrix->insertWidget(5, cmbScale);
    connect(cmbScale, qOverload<int>(&QComboBox::currentIndexChanged), this, &CLiveViewWidget::slot_cmbScaleChanged);

    // Tours belong to page 0. On other pages, or when the tour page does not exist, the controls
    // stay hidden and unconnected.
    if (m_nPage != 0 || !m_env.tourPageBuilt) {
        btnTourPlan->hide();
        cmbTourPlan->hide();
    } else {
        connect(btnTourPlan, &QPushButton::clicked, this, &CLiveViewWidget::slot_btnTourPlanClick);
        CLiveViewEnv::WindowListener listener;
        listener.tourPlansChanged = [this] { slot_updateCmbTourPlan(); };
        // A second listener for the same receiver. It is separate from the one in
        // ConnectMainWindow, since only the page with tour controls needs the plan list.
        m_env.ListenWindow(this, listener);
        slot_updateCmbTourPlan();
    }
    if (!m_env.mapPageBuilt)
        btnEmap->hide();
    connect(btnEmap, &QPushButton::clicked, this, [this] { m_env.ShowEmap(); });
}

// Joins the grid's signals to the page's slots. Window numbers in them count from 0 within this
// page, and the slots turn them into addresses where a message or the handle needs one.
void CLiveViewWidget::ConnectGrid()
{
    CQuadrix* q = m_pQuadrix;
    connect(q, &CQuadrix::sig_activeWnd, this, &CLiveViewWidget::slot_onActiveWnd);
    connect(q, &CQuadrix::sig_OnRightMouseClick, this, &CLiveViewWidget::slot_OnRBtnWnd);
    connect(q, &CQuadrix::sig_OnWndBtnClick, this, &CLiveViewWidget::slot_OnWndBtnClick);
    connect(q, &CQuadrix::sig_SendPtzCommand, this, &CLiveViewWidget::slot_OnPTZSend);
    connect(q, &CQuadrix::sig_RectanglePoint, this, &CLiveViewWidget::slot_RectanglePoint);
    connect(q, &CQuadrix::sig_ChangeWnd, this, &CLiveViewWidget::slot_ExchangeDisplay);
    connect(q, &CQuadrix::sig_SelectRegion, this, &CLiveViewWidget::slot_RealRange);
    connect(q, &CQuadrix::sig_wndNumberChanged, this, &CLiveViewWidget::onWndNumberChanged);
    // The window count follows the grid whoever changed its split: a restored layout and the
    // tour change it without the operator.
    connect(q, &CQuadrix::sig_splitChanged, this, &CLiveViewWidget::StoreSplit);
    connect(q, &CQuadrix::sig_VoiceChanged, this, &CLiveViewWidget::slot_setDecVoice);
    connect(q, &CQuadrix::sig_DbClickWnd, this, &CLiveViewWidget::slot_DbClickWnd);
    connect(q, &CQuadrix::sig_sendMouseMsg, this, &CLiveViewWidget::slot_MouseMsg);
    connect(q, &CQuadrix::sig_btnStopClick, this, &CLiveViewWidget::slot_btnStopClick);
    connect(q, &CQuadrix::sig_btnCloseClick, this, &CLiveViewWidget::slot_btnCloseClick);
    connect(q, &CQuadrix::sig_ReplaySeek, this, &CLiveViewWidget::slot_ReplaySeek);
    // Drops go straight to the tree, and in return the tree asks this page for a larger split
    // through sig_ChangeWndNum.
    connect(q, &CQuadrix::sig_DragEvent, m_pOrganizations, &COrganizationswnd::slot_DragEvent);
    connect(m_pOrganizations, &COrganizationswnd::sig_ChangeWndNum, this, &CLiveViewWidget::setPageNum);
}

// Fills a listener with lambdas that lead to this page's slots. The notices name windows by
// address, and those meant for other pages are dropped by AddressOnPage in the lambda or in the
// slot.
void CLiveViewWidget::ConnectMainWindow()
{
    CLiveViewEnv::WindowListener l;
    l.setWndTitle = [this](int address, int kind, const QString& text) { slot_SetWindTitle(address, kind, text); };
    l.setWndMessage = [this](int address, int kind, const QString& text) { slot_SetMessage(address, kind, text); };
    l.setActiveWnd = [this](int address) { slo_setActiceWnd(address); };
    l.buildWindow = [this](int address) {
        int w = 0;
        // GetHWND is called for its side effect: it builds the window, which in turn binds the new
        // drawing widget to the record before the stream opens.
        if (CLiveViewRules::AddressOnPage(address, m_nPage, &w))
            m_pQuadrix->GetHWND(w);
    };
    l.setFunctionParam = [this](int address, int mode) { slo_SetFunctionParam(address, mode); };
    l.resetWnd = [this](int address) { slot_resetWnd(address); };
    l.setWndBtnState = [this](int address, int button, int state) {
        int w = 0;
        if (CLiveViewRules::AddressOnPage(address, m_nPage, &w))
            m_pQuadrix->SetWndBtnState(w, Btn_type_EX(button), state);
    };
    l.refreshWnd = [this](int address, bool enable) { slot_OnRefreshWnd(address, enable); };
    l.startReconnectTimer = [this] { slot_startReconnectTimer(); };
    l.changeShowWnd = [this](int n) { slot_ChangeShowWnd(n); };
    l.setVoice = [this](int volume) { slot_setVoice(volume); };
    if (m_nPage == 0) {
        // Screen 0's layout is the one the next run takes back: restored from the main window,
        // and every change of it reported there as the pair the grid takes back.
        CQuadrix* grid = m_pQuadrix;
        l.changePageNo = [grid](int a, int b) { grid->slot_changePageNo(a, b); };
        connect(m_pQuadrix, &CQuadrix::sig_layoutChanged, this, [this](int a, int b) { m_env.ReportLayout(a, b); });
        // Reports the starting layout too, so the main window holds a valid pair even if the
        // operator does not change the split.
        m_env.ReportLayout(m_pQuadrix->nLayoutSplit, m_pQuadrix->nLayoutPage);
    }
    l.replayChange = [this](int address, bool on) { slot_ReplayChange(address, on); };
    l.replayPos = [this](int address, int a, int b) { slot_ReplayPos(address, a, long(b)); };
    m_env.ListenWindow(this, l);
    CLiveViewEnv::WindowListener adjust;
    CImageAdjustDialog* dialog = m_pImageAdjust;
    adjust.setColor = [dialog](int brightness, int contrast, int saturation, int hue) {
        dialog->slot_SetColorPose(brightness, contrast, saturation, hue);
    };
    // The dialog is its own receiver, so this connection ends with the dialog and the captured
    // pointer cannot outlast it.
    m_env.ListenWindow(m_pImageAdjust, adjust);
}

// ---- helpers

CPlayWndInfo* CLiveViewWidget::Record(int w) const
{
    // Signals and messages can bring a number outside the grid; callers get a null record for it,
    // and Playing treats null as not playing.
    if (w < 0 || w >= kWindows)
        return nullptr;
    return m_context->GetLiveWndInfo(m_nPage, w);
}

// State 1 is the one that counts as playing. Accepting null lets callers test the result of Record
// directly.
bool CLiveViewWidget::Playing(const CPlayWndInfo* r) const
{
    return r && r->nState == 1;
}

int CLiveViewWidget::Address(int w) const
{
    return CLiveViewRules::Address(m_nPage, w);
}

int CLiveViewWidget::ActiveWindow() const
{
    return m_context->nActiveLiveWnd[m_nPage];
}

// ---- split, scale, active window

void CLiveViewWidget::setPageNum(int n)
{
    m_pQuadrix->SetShowWndNo(CLiveViewRules::RoundSplit(n));
    // Stored even when the split stays: another screen may have stored its own since.
    StoreSplit();
}

// Copies the grid's count and show mode to the context, where the tree's stream choice and other
// code can read them without the grid. These two values are shared by the live pages, so the page
// that stored last decides them.
void CLiveViewWidget::StoreSplit()
{
    m_context->nLiveWndCount = m_pQuadrix->ShowWndNo();
    __WND_SHOW_MODE mode = WND_SHOW_NONE;
    m_pQuadrix->GetShowMode(mode);
    m_context->nLiveShowMode = int(mode);
}

int CLiveViewWidget::ShownWindowCount() const
{
    return m_pQuadrix->ShowWndNo();
}

// Returns the layout as 10 x split index + page, so 23 means split index 2 and grid page 3. While
// a tour runs on page 0 the answer describes the operator's layout and not the one the tour has
// set.
int CLiveViewWidget::OperatorLayout(int* windows) const
{
    int layout = 10 * m_pQuadrix->nLayoutSplit + m_pQuadrix->nLayoutPage;
    int count = ShownWindowCount();
    // A tour's split is the tour's: the operator's windows lie in the layout it found.
    const int lent = m_nPage == 0 ? m_context->nTourOperatorLayout : -1;
    const QList<int>& splits = CQuadrixSplit::Splits();
    // -1 means that nothing is lent. The index is also checked against the list of splits before
    // it is used, and a value that does not fit leaves the grid's current layout as the answer.
    if (lent >= 0 && lent / 10 < splits.size()) {
        layout = lent;
        count = CQuadrixSplit::Round(splits.at(lent / 10), m_pQuadrix->WindowCount());
    }
    if (windows)
        *windows = count;
    return layout;
}

void CLiveViewWidget::slot_setPageNum(int n)
{
    setPageNum(n);
}

// The count comes from the signal and the mode from the grid. The active window then has its
// stream reconsidered for the new size, provided its number lies below the new count.
void CLiveViewWidget::onWndNumberChanged(int n)
{
    m_context->nLiveWndCount = n;
    __WND_SHOW_MODE mode = WND_SHOW_NONE;
    m_pQuadrix->GetShowMode(mode);
    m_context->nLiveShowMode = int(mode);
    const int active = ActiveWindow();
    if (active < n)
        if (CDeviceHandle* h = m_env.Handle())
            h->SwitchStream(Address(active));
}

// An index outside the list, such as the -1 of an empty selection, falls back to scale 0. The -1
// passed on takes the place of a window number; the window menu passes its own window there.
void CLiveViewWidget::slot_cmbScaleChanged(int index)
{
    const int scale = cmbScale && index >= 0 && index < cmbScale->count() ? cmbScale->itemData(index).toInt() : 0;
    m_pQuadrix->setScaseType(WndScase(scale), -1);
}

void CLiveViewWidget::slot_onActiveWnd(int w)
{
    if (w < 0 || w >= kWindows)
        return;
    // Read before the new value is stored, because the sound rule below depends on whether the
    // window really changed.
    const int previous = ActiveWindow();
    m_context->nActiveLiveWnd[m_nPage] = w;
    emit sig_RefreshInterface(w);
    CPlayWndInfo* r = Record(w);
    if (!r)
        return;
    // While a talk is running, the sound of the windows is left alone.
    const bool talking = m_context->nTalkDevId != 0;
    CDeviceHandle* h = m_env.Handle();
    if (Playing(r)) {
        // Clicking the active window again must not reopen its sound. On a real change, the new
        // window is heard if its own sound flag is on, and otherwise everything falls silent. An
        // idle window also silences the page.
        if (!talking && w != previous) {
            if (r->bSoundOn && h) {
                h->OpenWindowAudio(r);
                h->GetDecodeVolume(r);
            } else {
                StopAllSound();
            }
        }
    } else if (!talking) {
        StopAllSound();
    }
}

// A window that is not playing passes null, which disables the tool buttons. The PTZ panel follows
// only if it has been built.
void CLiveViewWidget::slo_RefreshInterface(int w)
{
    CPlayWndInfo* r = Record(w);
    UpdateToolButtons(Playing(r) ? r : nullptr);
    if (m_pPTZ)
        m_pPTZ->RefreshForWindow(w);
}

// ---- double click, exchange, reconnect

void CLiveViewWidget::slot_DbClickWnd(int w)
{
    // In this mode the mouse belongs to the remote device, so the double click must not change the
    // local view as well.
    if (m_pQuadrix->mousMsg(w))
        return;
    CPlayWndInfo* r = Record(w);
    if (!r)
        return;
    // Ends the enlargement before the size changes. The button, the stream's region, the grid's
    // mode and the record's mode are four separate states, and all of them have to be put back
    // together.
    if (r->nFunctionMode == FUNCTION_REGION) {
        m_pQuadrix->setBtnCheck(w, BTN_REGION);
        slot_RealRange(w, kNoPoint, kNoPoint);
        m_pQuadrix->SetFunctionParam(w, FUNCTION_NONE);
        r->nFunctionMode = FUNCTION_NONE;
    }
    __WND_SHOW_MODE mode = WND_SHOW_NONE;
    m_pQuadrix->GetShowMode(mode);
    m_context->nLiveShowMode = int(mode);
    // The show mode was stored just above so that the context already holds the grid's new state
    // when the stream is chosen.
    if (CDeviceHandle* h = m_env.Handle())
        h->SwitchStream(Address(w));
}

// Exchanges two windows of this page. The request to move the streams goes out first, then the
// grid's local state is swapped to match. A refused exchange leaves everything as it was.
void CLiveViewWidget::slot_ExchangeDisplay(int a, int b)
{
    CPlayWndInfo* ra = Record(a);
    CPlayWndInfo* rb = Record(b);
    if (!ra || !rb || a == b || !CLiveViewRules::ExchangeAllowed(*ra, *rb, m_env.Store()))
        return;
    // The streams move into each other's drawing widgets: both windows exist from now on.
    m_pQuadrix->GetHWND(a);
    m_pQuadrix->GetHWND(b);
    Inner_Msg_t msg = CLiveViewRules::ExchangeMessage(*ra, *rb, Address(a), Address(b));
    m_env.Post(msg);
    // Each state is saved from window a before it is overwritten, as both sides would otherwise
    // end up with the value of b.
    const bool mouseA = m_pQuadrix->mousMsg(a);
    m_pQuadrix->setMousMsg(a, m_pQuadrix->mousMsg(b));
    m_pQuadrix->setMousMsg(b, mouseA);
    const bool recordA = m_pQuadrix->btncheck(a, BTN_RECORD);
    m_pQuadrix->SetBtnCheck(a, BTN_RECORD, m_pQuadrix->btncheck(b, BTN_RECORD));
    m_pQuadrix->SetBtnCheck(b, BTN_RECORD, recordA);
    // Region mode is not carried over. Both windows go back to the whole picture, since a region
    // chosen on one picture means nothing on the other. The records were checked for null above.
    for (int w : {a, b}) {
        m_pQuadrix->SetBtnCheck(w, BTN_REGION, false);
        slot_RealRange(w, kNoPoint, kNoPoint);
        m_pQuadrix->SetFunctionParam(w, FUNCTION_NONE);
        Record(w)->nFunctionMode = FUNCTION_NONE;
    }
    m_pQuadrix->ExchangeDisplay(a, b);
}

// Starting a running QTimer restarts its interval, so repeated calls could keep pushing the next
// tick away. The test prevents that.
void CLiveViewWidget::slot_startReconnectTimer()
{
    if (!m_pReconnectTimer->isActive())
        m_pReconnectTimer->start();
}

// Runs once a second while windows wait. ReconnectStep decides and posts, and the lambdas supply
// what it may not know about: the message route, recording and the text shown in the window.
void CLiveViewWidget::slot_TimerOut()
{
    CDeviceHandle* h = m_env.Handle();
    const bool waiting = CLiveViewRules::ReconnectStep(
        m_nPage, m_context, m_env.Store(), [this](Inner_Msg_t& m) { m_env.Post(m); },
        [h](const CPlayWndInfo* w) {
            if (h)
                h->StartRecord(w);
        },
        // The window says what it waits for until its picture is back, over whatever error ended
        // its stream.
        [this](int w, CLiveViewRules::WaitNotice notice) {
            using N = CLiveViewRules::WaitNotice;
            QString text;
            switch (notice) {
            case N::DeviceDeleted:
                // The window is reset before its text is set below, because resetting a drawing
                // widget also clears its message.
                slot_resetWnd(Address(w));
                text = CDeviceWindowNote::Text(CDeviceWindowNote::kDeleted);
                break;
            case N::DeviceOffline:
                text = CInitLanguage::GetInstance()->Translate(
                    QStringLiteral(LANG_KEY("Tip.Device offline: the window opens again when it is back.")));
                break;
            case N::LoggedOut: text = CDeviceWindowNote::Text(CDeviceWindowNote::kLoggedOut); break;
            case N::LoginRefused: text = COnlineStateKeys::RefusalWords(m_env.Store(), Record(w)->nDevId); break;
            // Covers Connecting, the one notice without a case of its own.
            default:
                text = CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Main.Connecting device now")));
                break;
            }
            m_pQuadrix->SetMessage(w, text);
        });
    // Stops when no window waits; slot_startReconnectTimer starts it again when one does.
    if (!waiting)
        m_pReconnectTimer->stop();
}

// ---- gestures, sound, replay

void CLiveViewWidget::slot_RectanglePoint(int w, QPoint start, QPoint end)
{
    CPlayWndInfo* r = Record(w);
    if (!Playing(r))
        return;
    Inner_Msg_t m = CLiveViewRules::RectangleMessage(*r, w, m_nPage, start, end);
    m_env.Post(m);
}

// Two equal points ask for the whole picture again, and this is how the other methods leave region
// mode. For a window that is not playing nothing is sent, so they can call it without checking
// first.
void CLiveViewWidget::slot_RealRange(int w, QPoint start, QPoint end)
{
    CPlayWndInfo* r = Record(w);
    if (!Playing(r))
        return;
    Inner_Msg_t m = CLiveViewRules::RegionMessage(*r, Address(w), start, end);
    m_env.Post(m);
}

// The volume is passed on just for a playing window whose own sound is on; moving the slider does
// not switch sound on.
void CLiveViewWidget::slot_setDecVoice(int w, int volume)
{
    CPlayWndInfo* r = Record(w);
    if (Playing(r) && r->bSoundOn)
        if (CDeviceHandle* h = m_env.Handle())
            h->SetDecodeVolume(r, volume);
}

// The stream is named by device and channel and not by window address, like closing and seeking
// below.
void CLiveViewWidget::slot_btnStopClick(int w, bool pause)
{
    CPlayWndInfo* r = Record(w);
    if (Playing(r))
        if (CDeviceHandle* h = m_env.Handle())
            h->StopWindow(r->nDevId, r->nChannel, pause);
}

void CLiveViewWidget::slot_btnCloseClick(int w)
{
    CPlayWndInfo* r = Record(w);
    if (Playing(r))
        if (CDeviceHandle* h = m_env.Handle())
            h->CloseWindow(r->nDevId, r->nChannel);
}

void CLiveViewWidget::slot_ReplaySeek(int w, int pos)
{
    CPlayWndInfo* r = Record(w);
    if (Playing(r))
        if (CDeviceHandle* h = m_env.Handle())
            h->SeekWindow(r->nDevId, r->nChannel, pos);
}

// ---- side panels

void CLiveViewWidget::btnView_click()
{
    // Exactly one of the two frames is visible at a time, and both the header colours and the
    // frames are derived from this single flag.
    m_bViewShown = !m_bViewShown;
    btnView->setStyleSheet(SelectedStyle(m_bViewShown));
    btnOrganizations->setStyleSheet(SelectedStyle(!m_bViewShown));
    frameOrganizations->setVisible(!m_bViewShown);
    frameView->setVisible(m_bViewShown);
}

void CLiveViewWidget::btnPTZ_click()
{
    m_bPtzOpen = !m_bPtzOpen;
    btnPTZ->setStyleSheet(SelectedStyle(m_bPtzOpen));
    // Built before the frame is shown, so the frame does not appear empty on the first opening.
    if (m_bPtzOpen)
        PtzPanel();
    framePTZ->setVisible(m_bPtzOpen);
}

void CLiveViewWidget::btnMoreFunctions_click()
{
    m_bPtzExpanded = !m_bPtzExpanded;
    // Raises the frame's minimum height by 40 pixels while the additional functions are open, and
    // lowers it again afterwards.
    framePTZ->setMinimumHeight(m_bPtzExpanded ? 320 : 280);
}

// ---- main-window signals

void CLiveViewWidget::slot_SetWindTitle(int address, int kind, const QString& text)
{
    int w = 0;
    // Titles of another kind, or for another page, are ignored. The PTZ panel is refreshed too
    // when the title belongs to the active window.
    if (kind == 0 && CLiveViewRules::AddressOnPage(address, m_nPage, &w)) {
        m_pQuadrix->SetTitle(w, text);
        if (w == ActiveWindow() && m_pPTZ)
            m_pPTZ->RefreshForWindow(w);
    }
}

// The main window's notices reach every live page that listens. AddressOnPage lets one page act:
// address 1003 is window 3 for page 1 and is ignored elsewhere.
void CLiveViewWidget::slo_setActiceWnd(int address)
{
    int w = 0;
    if (CLiveViewRules::AddressOnPage(address, m_nPage, &w))
        m_pQuadrix->SetActiveWnd(w);
}

void CLiveViewWidget::slo_SetFunctionParam(int address, int mode)
{
    int w = 0;
    if (CLiveViewRules::AddressOnPage(address, m_nPage, &w))
        m_pQuadrix->SetFunctionParam(w, mode);
}

// Clears the grid's window and, when it is the active one, disables the tool buttons and refreshes
// the PTZ panel. Otherwise they would still offer actions for the stream that has gone.
void CLiveViewWidget::slot_resetWnd(int address)
{
    int w = 0;
    if (!CLiveViewRules::AddressOnPage(address, m_nPage, &w))
        return;
    m_pQuadrix->ResetWnd(w);
    if (w == ActiveWindow()) {
        UpdateToolButtons(nullptr);
        if (m_pPTZ)
            m_pPTZ->RefreshForWindow(w);
    }
}

void CLiveViewWidget::slot_OnRefreshWnd(int address, bool enable)
{
    int w = 0;
    if (CLiveViewRules::AddressOnPage(address, m_nPage, &w))
        m_pQuadrix->EnableRefresh(w, enable);
}

void CLiveViewWidget::slot_ChangeShowWnd(int n)
{
    // Tours play on page 0, so the other pages keep the split their operator chose.
    if (m_nPage != 0)
        return;
    // The tour fills windows 0 .. n-1: the grid shows the page that holds them, whichever page
    // the operator was looking at.
    m_pQuadrix->slot_changePageNo(n);
    m_pQuadrix->ShowPage(0);
}

void CLiveViewWidget::slot_setVoice(int volume)
{
    m_pQuadrix->SetVoiceValue(-1, volume);
}

void CLiveViewWidget::slot_ReplayChange(int address, bool on)
{
    int w = 0;
    if (!CLiveViewRules::AddressOnPage(address, m_nPage, &w))
        return;
    if (on)
        m_pQuadrix->OpenPlayBackSlider(w);
    else
        m_pQuadrix->ClosePlayBackSlider(w);
}

void CLiveViewWidget::slot_ReplayPos(int address, int pos, long length)
{
    int w = 0;
    if (CLiveViewRules::AddressOnPage(address, m_nPage, &w))
        m_pQuadrix->SetPlayBackSliderPos(w, pos, length);
}

// An empty text clears the message. Only kind 0 is shown, the same as for titles.
void CLiveViewWidget::slot_SetMessage(int address, int kind, const QString& text)
{
    int w = 0;
    if (kind == 0 && CLiveViewRules::AddressOnPage(address, m_nPage, &w))
        m_pQuadrix->SetMessage(w, text);
}

// ---- window actions

void CLiveViewWidget::slot_OnWndBtnClick(int w, Btn_type_EX button)
{
    // Saving concerns the whole grid page, so it comes before the test for a playing window. The
    // button then matches no case in the switch below.
    if (button == BTN_SAVE_VIEW)
        SaveCurrentView();
    CPlayWndInfo* r = Record(w);
    if (!Playing(r))
        return;
    switch (button) {
    case BTN_RECORD:
        ToggleRecord(r);
        // The grid flipped the button on the click; it shows the recording the module reports,
        // which the answer to the request updates.
        SetRecordButtonState(w, r->bLocalRecord);
        break;
    case BTN_SNAPSHOT: Snapshot(r); break;
    case BTN_AUDIO: ToggleAudio(r); break;
    case BTN_INSTANT_PLAYBACK: ToggleInstantPlayback(r, w); break;
    case BTN_REGION:
        // The click has already flipped the button in the grid, so only the modes change here.
        // ToggleRegion does the same for the menu and has to flip the button as well.
        if (r->nFunctionMode != FUNCTION_REGION) {
            m_pQuadrix->SetFunctionParam(w, FUNCTION_REGION);
            r->nFunctionMode = FUNCTION_REGION;
        } else {
            slot_RealRange(w, kNoPoint, kNoPoint);
            m_pQuadrix->SetFunctionParam(w, FUNCTION_NONE);
            r->nFunctionMode = FUNCTION_NONE;
        }
        break;
    case BTN_STOP: CloseWindowVideo(r); break;
    default: break;
    }
}

// The store's entry for the channel decides the direction, not a flag of the window, so the button
// and the menu agree even when the replay was started or ended elsewhere.
void CLiveViewWidget::ToggleInstantPlayback(CPlayWndInfo* r, int w)
{
    CDeviceHandle* h = m_env.Handle();
    if (!h)
        return;
    if (m_env.Store()->IsInstantPlayback(CLiveViewRules::ChannelKey(r->nDevId, r->nChannel)))
        h->CloseWindow(r->nDevId, r->nChannel);
    else
        h->StartInstantReplay(r->nDevId, r->nChannel, Address(w));
}

// The menu's version of the region button. setBtnCheck takes no state and is called alike on
// entering and leaving, so it must run exactly once per toggle to keep the button in step with the
// mode.
void CLiveViewWidget::ToggleRegion(int w, CPlayWndInfo* r)
{
    m_pQuadrix->setBtnCheck(w, BTN_REGION);
    if (r->nFunctionMode == FUNCTION_REGION) {
        slot_RealRange(w, kNoPoint, kNoPoint);
        m_pQuadrix->SetFunctionParam(w, FUNCTION_NONE);
        r->nFunctionMode = FUNCTION_NONE;
    } else {
        m_pQuadrix->SetFunctionParam(w, FUNCTION_REGION);
        r->nFunctionMode = FUNCTION_REGION;
    }
}

// Builds the menu for a window's present state and hands it to the caller, who has to delete it.
// An idle window gets the scale list and the closing and full-screen entries. The result is null
// when the window plays but its device is no longer in the store.
QMenu* CLiveViewWidget::BuildWindowMenu(int w)
{
    CPlayWndInfo* r = Record(w);
    auto* menu = new QMenu(this);
    // The title line names the window in words ("Window 3"), not "Window:3".
    menu->addAction(Tr(QStringLiteral(LANG_KEY("LiveView.Window %1"))).arg(w + 1));
    // A null target means the main menu, so one helper also fills the submenus. The title line
    // above is added without it and so carries no id.
    auto add = [menu](QMenu* into, const QString& text, int id, bool checkable = false, bool checked = false) {
        QAction* a = (into ? into : menu)->addAction(text);
        a->setData(id);
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    auto addScale = [&]() {
        QMenu* scale = menu->addMenu(Tr(QStringLiteral(LANG_KEY("LiveView.Window Scale"))));
        const QString texts[] = {Tr(QStringLiteral(LANG_KEY("LiveView.Original"))),
                                 Tr(QStringLiteral(LANG_KEY("LiveView.Full-Win"))),
                                 QStringLiteral("4:3"),
                                 QStringLiteral("3:4"),
                                 QStringLiteral("5:4"),
                                 QStringLiteral("4:5"),
                                 QStringLiteral("16:9"),
                                 QStringLiteral("9:16"),
                                 QStringLiteral("64:9"),
                                 QStringLiteral("9:64")};
        // Id 14 is skipped to stay in step with the scale values: 4:3 has id 15, and 15 - 12 gives
        // 3. The same subtraction marks the current scale.
        const int ids[] = {12, 13, 15, 16, 17, 18, 19, 20, 21, 22};
        const int current = int(m_pQuadrix->getScaseType(w));
        for (int i = 0; i < 10; ++i)
            add(scale, texts[i], ids[i], true, ids[i] - 12 == current);
        menu->addSeparator();
    };
    auto addTail = [&](bool playing) {
        if (playing)
            add(nullptr, Tr(QStringLiteral(LANG_KEY("LiveView.Close Video"))), kMenuClose);
        add(nullptr, Tr(QStringLiteral(LANG_KEY("LiveView.Close All Video"))), kMenuCloseAll);
        if (m_pQuadrix->bFullScreen)
            add(nullptr, Tr(QStringLiteral(LANG_KEY("LiveView.Quit Full Screen"))), kMenuQuitFullScreen);
        else
            add(nullptr, Tr(QStringLiteral(LANG_KEY("LiveView.Full Screen"))), kMenuFullScreen);
    };
    if (!Playing(r)) {
        addScale();
        addTail(false);
        return menu;
    }
    CDeviceRef dev(m_env.Store()->GetDevice(r->nDevId));
    if (!dev) {
        // The menu is a child of the page and would otherwise stay until the page is destroyed.
        delete menu;
        return nullptr;
    }
    COrganizationData* store = m_env.Store();
    const QByteArray key = CLiveViewRules::ChannelKey(r->nDevId, r->nChannel);
    if (dev->DevFac != 12)
        add(nullptr, Tr(QStringLiteral(LANG_KEY("LiveView.Ptz simulate"))), kMenuPtz, true,
            r->nFunctionMode == FUNCTION_MOUSE_PTZ);
    if (dev->DevFac != 4 && dev->DevFac != 9)
        add(nullptr, Tr(QStringLiteral(LANG_KEY("LiveView.Region enlarge"))), kMenuRegion, true,
            r->nFunctionMode == FUNCTION_REGION);
    // The wording follows what the store says of the channel at this moment, so the menu is built
    // anew for each click.
    add(nullptr,
        Tr(store->IsChannelRecording(key) ? QStringLiteral(LANG_KEY("LiveView.Stop Record"))
                                          : QStringLiteral(LANG_KEY("LiveView.Start Record"))),
        kMenuRecord);
    // Channel numbers count from 0, so on a device with 8 channels this entry appears from number
    // 8 on.
    if (r->nChannel >= dev->TotalChannel)
        add(nullptr, Tr(QStringLiteral(LANG_KEY("LiveView.Open Remote Control"))), kMenuRemoteMouse);
    add(nullptr,
        Tr(store->IsInstantPlayback(key) ? QStringLiteral(LANG_KEY("LiveView.Close Instant playback"))
                                         : QStringLiteral(LANG_KEY("LiveView.Instant playback"))),
        kMenuInstant);
    add(nullptr, Tr(QStringLiteral(LANG_KEY("LiveView.Imag Adjust"))), kMenuImageAdjust);
    menu->addSeparator();
    QMenu* stream = menu->addMenu(Tr(QStringLiteral(LANG_KEY("LiveView.Stream Type"))));
    // Stream types 0 and 1 both count as the main stream and larger ones as the sub stream;
    // RunMenuAction uses the same border.
    add(stream, Tr(QStringLiteral(LANG_KEY("LiveView.Main Stream"))), kMenuMainStream, true, r->nStreamType <= 1);
    add(stream, Tr(QStringLiteral(LANG_KEY("LiveView.Extern Stream"))), kMenuSubStream, true, r->nStreamType > 1);
    addScale();
    addTail(true);
    return menu;
}

void CLiveViewWidget::slot_OnRBtnWnd(int w)
{
    // In remote mouse mode the right click is meant for the device, so no menu opens.
    if (m_pQuadrix->mousMsg(w))
        return;
    QMenu* menu = BuildWindowMenu(w);
    if (!menu)
        return;
    connect(menu, &QMenu::triggered, this, &CLiveViewWidget::slot_OnMenuTriggered);
    // Blocks until the menu closes. Deletion is then left to the event loop, so the menu is not
    // destroyed while its own events may still be in progress.
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

void CLiveViewWidget::slot_OnMenuTriggered(QAction* action)
{
    // The title line has no data and does nothing when clicked. Without the test its empty value
    // would be read as id 0.
    if (action && action->data().isValid())
        RunMenuAction(action->data().toInt());
}

// Carries out a menu id for the active window. Commands for the whole page, full screen and scale
// come first because they also work on an idle window; the rest need a playing one.
void CLiveViewWidget::RunMenuAction(int id)
{
    const int w = ActiveWindow();
    CPlayWndInfo* r = Record(w);
    if (id == kMenuCloseAll) {
        slot_closeAllWnd();
        return;
    }
    if (id == kMenuFullScreen || id == kMenuQuitFullScreen) {
        m_pQuadrix->ChangeFull(id == kMenuFullScreen);
        return;
    }
    if (id >= kMenuScaleFirst && id <= kMenuScaleLast) {
        if (id != 14)
            m_pQuadrix->setScaseType(WndScase(id - kMenuScaleFirst), w);
        return;
    }
    if (!Playing(r))
        return;
    switch (id) {
    case kMenuPtz:
        // The click came from the menu and not from the panel, so the panel's mouse button, if
        // there is one, is toggled separately to match.
        slot_MousePtz();
        if (m_pPTZ)
            m_pPTZ->ToggleMouseButton();
        break;
    case kMenuRegion: ToggleRegion(w, r); break;
    case kMenuClose: CloseWindowVideo(r); break;
    case kMenuRecord:
        ToggleRecord(r);
        SetRecordButtonState(w, r->bLocalRecord);
        break;
    case kMenuRemoteMouse: m_pQuadrix->setMousMsg(w, true); break;
    case kMenuImageAdjust: {
        m_context->nActiveLiveScreen = m_nPage;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect desk = screen->availableGeometry();
            m_pImageAdjust->move(desk.width() / 2 - m_pImageAdjust->width() / 2,
                                 desk.height() / 2 - m_pImageAdjust->height() / 2);
        }
        // Loaded before exec, which does not return until the dialog is closed.
        m_pImageAdjust->LoadWindow(w);
        m_pImageAdjust->exec();
        break;
    }
    case kMenuMainStream:
    case kMenuSubStream:
        // True only when the choice differs from the current stream. Main chosen at type 2
        // compares true with true and sends the request; main chosen at type 1 compares true with
        // false and sends nothing. The sub stream works the same way round.
        if ((id == kMenuMainStream) == (r->nStreamType > 1)) {
            Inner_Msg_t m = CLiveViewRules::StreamSwitchMessage(*r, w);
            m_env.Post(m);
        }
        break;
    case kMenuInstant: ToggleInstantPlayback(r, w); break;
    default: break;
    }
}

// Switches mouse PTZ for the active window, called from the panel's button and from the menu. It
// replaces region mode, because a window has one function mode at a time.
void CLiveViewWidget::slot_MousePtz()
{
    const int w = ActiveWindow();
    CPlayWndInfo* r = Record(w);
    if (!r)
        return;
    if (r->nPlayStatus == 0) {
        if (m_pPTZ)
            m_pPTZ->ToggleMouseButton(); // undo the panel's click: nothing to steer
        return;
    }
    if (r->nFunctionMode == FUNCTION_MOUSE_PTZ) {
        m_pQuadrix->SetFunctionParam(w, FUNCTION_NONE);
        r->nFunctionMode = FUNCTION_NONE;
        return;
    }
    // Remembered before the mode is overwritten, so the enlargement can be undone and its button
    // released afterwards.
    const bool wasRegion = r->nFunctionMode == FUNCTION_REGION;
    m_pQuadrix->SetFunctionParam(w, FUNCTION_MOUSE_PTZ);
    r->nFunctionMode = FUNCTION_MOUSE_PTZ;
    if (wasRegion) {
        slot_RealRange(w, kNoPoint, kNoPoint);
        m_pQuadrix->setBtnCheck(w, BTN_REGION);
    }
}

// Gestures without a PTZ code give a negative result and are dropped. The window number is not
// used: the command goes to the page.
void CLiveViewWidget::slot_OnPTZSend(int, int command, int type)
{
    const int code = CLiveViewRules::PtzCode(command);
    if (code < 0)
        return;
    if (CDeviceHandle* h = m_env.Handle())
        h->PtzControl(m_nPage, code, type, 0);
}

void CLiveViewWidget::slot_MouseMsg(int type, int downUp, QPoint pt)
{
    const int w = ActiveWindow();
    if (w < 0 || w >= m_context->nLiveWndCount || w >= kWindows)
        return;
    int width = 0, height = 0;
    m_pQuadrix->GetWindowRect(w, width, height);
    // A window without size has no meaningful position. The size is sent along with the point, so
    // the receiver can relate one to the other.
    if (width == 0 || height == 0)
        return;
    if (CDeviceHandle* h = m_env.Handle())
        h->OnMouseMsg(Address(w), type, downUp, pt.x(), pt.y(), width, height);
}

void CLiveViewWidget::slot_closeAllWnd()
{
    CloseWindows(false);
}

// With false every window of the page is closed, as for the operator's command. With true, windows
// whose state and play status are both 0 are skipped. Grid and record are marked as cleared even
// without a device handle.
void CLiveViewWidget::CloseWindows(bool inUseOnly)
{
    CDeviceHandle* h = m_env.Handle();
    for (int w = 0; w < kWindows; ++w) {
        CPlayWndInfo* r = Record(w);
        // A close of an idle window still clears its title later, over one reopened meanwhile.
        if (inUseOnly && (!r || (r->nState == 0 && r->nPlayStatus == 0)))
            continue;
        if (h)
            h->CloseRealPlay(Address(w), PLAY_TYPE_TREE);
        m_pQuadrix->SetFunctionParam(w, FUNCTION_CLEARED);
        if (r)
            r->nFunctionMode = FUNCTION_CLEARED;
    }
    // The operator closed everything: nothing a tour holds for him comes back either.
    if (m_nPage == 0)
        for (CLentWindow& lent : m_context->tourLent)
            lent = CLentWindow();
}

// The address is passed on, and StartManualRecord answers in two ways: by its return value at once
// and by the callback later. Both go through RecordRefused.
void CLiveViewWidget::ToggleRecord(CPlayWndInfo* r)
{
    CDeviceHandle* h = m_env.Handle();
    if (!r || !h)
        return;
    // The look at the record folder answers later; the widget may be gone by then.
    QPointer<CLiveViewWidget> alive(this);
    RecordRefused(h->StartManualRecord(Address(r->nWndIndex), [alive](int result) {
        if (alive)
            alive->RecordRefused(result);
    }));
}

// Codes -1 to -3 are turned into messages. Every other result, success included, passes silently,
// so calling this for both answers of ToggleRecord shows nothing when all went well.
void CLiveViewWidget::RecordRefused(int result)
{
    switch (result) {
    case -1: m_env.Inform(QStringLiteral(LANG_KEY("LiveView.The directory is not exist!"))); break;
    case -2: m_env.Inform(QStringLiteral(LANG_KEY("LiveView.There is no enough disk space!"))); break;
    case -3: m_env.Inform(QStringLiteral(LANG_KEY("LiveView.You have no right to record this channel."))); break;
    default: break;
    }
}

// Empty when the window is not playing, its device is gone, no picture folder is set or the path
// is too long. Callers test for that one value.
QString CLiveViewWidget::SnapshotFileName(int window, int* format) const
{
    CPlayWndInfo* r = Record(window);
    if (!Playing(r))
        return QString();
    CDeviceRef dev(m_env.Store()->GetDevice(r->nDevId));
    // The live module makes the folder, off the window's thread, once it knows its disk is there.
    const QString folder = m_context->strPicturePath;
    if (!dev || folder.isEmpty())
        return QString();
    return CLiveViewRules::SnapshotFileName(folder, *dev.get(), r->nChannel, m_env.Now(), m_context->nPicture, format);
}

void CLiveViewWidget::Snapshot(CPlayWndInfo* r)
{
    if (!Playing(r))
        return;
    // Filled together with the path, so the format given to the capture matches the file
    // extension.
    int format = 0;
    const QString path = SnapshotFileName(r->nWndIndex, &format);
    if (path.isEmpty())
        return;
    if (CDeviceHandle* h = m_env.Handle())
        h->CaptureWindow(Address(r->nWndIndex), path, format);
}

// At most one playing window of the page is left with its sound flag on. Switching on silences
// everything first, and switching off clears the window's flag and button.
void CLiveViewWidget::ToggleAudio(CPlayWndInfo* r)
{
    if (!Playing(r))
        return;
    CDeviceHandle* h = m_env.Handle();
    const int w = r->nWndIndex;
    if (r->bSoundOn) {
        if (h)
            h->CloseWindowAudio(r);
        StopAllSound();
        r->bSoundOn = false;
        SetAudioButtonState(w, false);
        m_env.FreshRtMonitor(w);
        return;
    }
    // A talk has priority over window sound. The button is put back to off because the grid may
    // already show it pressed from the click.
    if (m_context->nTalkDevId != 0) {
        SetAudioButtonState(w, false);
        m_env.FreshRtMonitor(w);
        return;
    }
    StopAllSound();
    r->bSoundOn = true;
    if (h) {
        h->OpenWindowAudio(r);
        h->GetDecodeVolume(r);
    }
    // Clears the flag and button of the other playing windows, so that activating one of them
    // later does not bring its sound back.
    for (int i = 0; i < kWindows; ++i) {
        if (i == w) {
            SetAudioButtonState(i, true);
            m_env.FreshRtMonitor(i);
        } else if (CPlayWndInfo* other = Record(i); Playing(other)) {
            other->bSoundOn = false;
            SetAudioButtonState(i, false);
        }
    }
}

void CLiveViewWidget::CloseWindowVideo(CPlayWndInfo* r)
{
    if (!r)
        return;
    const int w = r->nWndIndex;
    // The question is put only for a window that records locally; for others the first half of the
    // test is already true and Ask is not called.
    if (!r->bLocalRecord || m_env.Ask(QString::fromLatin1(kStopRecordQuestion)))
        if (CDeviceHandle* h = m_env.Handle())
            h->CloseRealPlay(Address(w), PLAY_TYPE_TREE);
    m_pQuadrix->SetFunctionParam(w, FUNCTION_CLEARED);
    r->nFunctionMode = FUNCTION_CLEARED;
}

// Saves the windows of the grid page on screen as a view. Only windows opened from the tree are
// included, so a tour's or an alarm's pictures do not become part of it.
void CLiveViewWidget::SaveCurrentView()
{
    QString name, group;
    bool accepted = false;
    if (m_saveViewAsker) {
        accepted = m_saveViewAsker(name, group);
    } else {
        CSaveViewDialog dialog(nullptr);
        // exec returns 1 when a QDialog is accepted. Name and group are read while the dialog
        // still exists.
        accepted = dialog.exec() == 1;
        name = dialog.ViewName();
        group = dialog.GroupId();
    }
    if (!accepted)
        return;
    CViewRecord view;
    view.Groudid = group;
    view.Name = name;
    const int split = m_context->nLiveWndCount;
    view.ScreenNumber = QString::number(split);
    // The windows of the grid page on screen, numbered from the first of that page.
    const int first = m_pQuadrix->PageNo() * m_pQuadrix->ShowWndNo();
    // Numbers are relative to the grid page, so windows 8 to 11 of a split of 4 are saved as 0 to
    // 3. The second test ends the loop at window 74 when the last grid page is not full.
    for (int k = 0; k < split && first + k < kWindows; ++k) {
        const CPlayWndInfo* r = Record(first + k);
        if (!r || r->nPlayType != PLAY_TYPE_TREE)
            continue;
        CViewWndRecord wnd;
        wnd.WndNo = QString::number(k);
        wnd.RealPlayType = QString::number(r->nStreamType);
        wnd.DevID = QString::number(r->nDevId);
        wnd.ChannelNo = QString::number(r->nChannel);
        wnd.PlayStatus = QString::number(r->nPlayStatus);
        wnd.ShowType = QStringLiteral("0");
        wnd.NerverFocus = QString::number(r->nNerverFocus);
        view.windows.append(wnd);
    }
    // A result other than 0 means the view was not stored. The views are refreshed either way,
    // after the operator has been told.
    if (XMLViewInfo::AddView(view) != 0)
        m_env.Inform(QStringLiteral(LANG_KEY("LiveView.The views could not be saved.")));
    m_env.UpdateView();
}

// Null disables the window tools and stops there. For a playing window the buttons are taken from
// its record, and any message over its picture is removed.
void CLiveViewWidget::UpdateToolButtons(const CPlayWndInfo* r)
{
    m_pQuadrix->SetToolBtnEnable(r != nullptr, r && r->bLocalChannel);
    if (!r)
        return;
    SetAudioButtonState(r->nWndIndex, r->bSoundOn);
    SetRecordButtonState(r->nWndIndex, r->bLocalRecord);
    m_pQuadrix->SetMessage(r->nWndIndex, QString());
}

void CLiveViewWidget::SetAudioButtonState(int window, bool on)
{
    if (m_pQuadrix)
        m_pQuadrix->SetWndBtnState(window, BTN_AUDIO, on ? 1 : 0);
}

void CLiveViewWidget::SetRecordButtonState(int window, bool on)
{
    if (m_pQuadrix)
        m_pQuadrix->SetWndBtnState(window, BTN_RECORD, on ? 1 : 0);
}

// ---- tour controls (first page only)

void CLiveViewWidget::StartTourPlan(int planId)
{
    if (m_nPage != 0 || !m_env.tourPageBuilt)
        return;
    // An unknown plan id leaves the list's current choice in place. A caller that wants exactly
    // one plan has to check first, as StartWaitingTour does.
    const int index = cmbTourPlan->findData(planId);
    if (index >= 0)
        cmbTourPlan->setCurrentIndex(index);
    // setChecked does not emit clicked, so the slot is called by hand. It reads the button's new
    // state and therefore takes this as a start.
    btnTourPlan->setChecked(true);
    slot_btnTourPlanClick();
}

// Remembers the plan until the page can be seen. A tour already running keeps its place, and a
// later call replaces the remembered plan.
void CLiveViewWidget::StartTourPlanWhenShown(int planId)
{
    if (m_nPage != 0 || !m_env.tourPageBuilt || btnTourPlan->isChecked())
        return;
    m_waitingTour = planId;
    if (isVisible())
        StartWaitingTour();
    else
        qInfo("tour plan %d of the last run waits for the live page to be shown", planId);
}

// The list replaces one still waiting. On a hidden page nothing is opened yet; showEvent does it
// later.
void CLiveViewWidget::RestoreWindowsWhenShown(const QVector<CRestoredWindow>& windows)
{
    m_waitingWindows = windows;
    if (isVisible())
        OpenWaitingWindows();
    else
        qInfo("%d live windows of the last run wait for the live page to be shown", int(windows.size()));
}

void CLiveViewWidget::OpenWaitingWindows()
{
    // The list is taken out before it is worked through, so showing the page again does not reopen
    // the same windows.
    const QVector<CRestoredWindow> windows = std::exchange(m_waitingWindows, {});
    bool any = false;
    // The operator |= evaluates the call each time, so every window is handled even after the
    // first has succeeded.
    for (const CRestoredWindow& w : windows)
        any |= ReopenIn(w.window, w.devId, w.channel, w.streamType, w.neverFocus);
    if (any)
        slot_startReconnectTimer();
}

// Marks the window as waiting and labels it, but opens nothing itself: the next reconnect tick
// does that once the device is logged in. The caller has to start the timer when this returns
// true.
bool CLiveViewWidget::ReopenIn(int w, int devId, int channel, int streamType, int neverFocus)
{
    CPlayWndInfo* r = Record(w);
    // A window the operator filled meanwhile keeps what he put there.
    if (!r || r->nState != 0 || !CDeviceRef(m_env.Store()->GetDevice(devId)))
        return false;
    r->MarkReopen(devId, channel, streamType, neverFocus, PLAY_TYPE_TREE);
    m_pQuadrix->SetTitle(w, m_env.Store()->GetChannelTitle(devId, channel));
    m_pQuadrix->SetMessage(w, Tr(QStringLiteral(LANG_KEY("Main.Connecting device now"))));
    return true;
}

void CLiveViewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The windows first: a restored tour then takes them as the operator's.
    if (!m_waitingWindows.isEmpty())
        OpenWaitingWindows();
    // Started once the page is up: the start lays the grid out and may refuse with a message.
    if (m_waitingTour >= 0)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                StartWaitingTour();
        });
}

// The id is taken and reset to -1 first, so a second delayed call, after the page was hidden and
// shown again, finds nothing left to start.
void CLiveViewWidget::StartWaitingTour()
{
    const int planId = m_waitingTour;
    m_waitingTour = -1;
    if (planId < 0 || btnTourPlan->isChecked())
        return;
    // Only the plan of the last run: deleted since, no other one starts in its place.
    if (cmbTourPlan->findData(planId) < 0) {
        qInfo("tour plan %d of the last run is gone: not started", planId);
        return;
    }
    StartTourPlan(planId);
}

// Left alone while a tour runs, since clearing the list would lose the selected plan. Stopping a
// tour calls this at the end, which catches up on changes made meanwhile.
void CLiveViewWidget::slot_updateCmbTourPlan()
{
    if (btnTourPlan->isChecked())
        return;
    cmbTourPlan->clear();
    cmbTourPlan->setIconSize(QSize(1, 24));
    const QIcon icon = RowIcon();
    XMLMonitorScheme& scheme = m_env.Store()->MonitorScheme();
    // Plans are named by their id, which is never handed out twice.
    for (const CMonitorPlan* plan = scheme.GetFirstPlan(); plan; plan = scheme.GetNextPlan())
        cmbTourPlan->addItem(icon, plan->GetName(), plan->GetId());
    // Without a plan there is nothing to start: say so instead of an empty list.
    const bool any = cmbTourPlan->count() > 0;
    if (!any)
        cmbTourPlan->addItem(icon, Tr(QStringLiteral(LANG_KEY("LiveView.No tour plan"))), -1);
    cmbTourPlan->setEnabled(any);
    btnTourPlan->setEnabled(any);
}

// Starts or stops according to the button's state after the click: checked means start.
// StartTourPlan and StopTour set that state themselves before they call this.
void CLiveViewWidget::slot_btnTourPlanClick()
{
    CMonitorPlan* plan = nullptr;
    if (cmbTourPlan->currentIndex() >= 0)
        plan = m_env.Store()->MonitorScheme().FindPlan(cmbTourPlan->currentData().toInt());
    CProcessMonitorProject* runner = m_env.TourRunner();
    if (btnTourPlan->isChecked()) {
        if (!plan) {
            btnTourPlan->setChecked(false);
            return;
        }
        // The plan is set before HasTasks is asked, because the answer concerns the plan the
        // runner now holds.
        runner->SetPlan(plan, true);
        // Nothing would show, yet the button would offer Stop: refused, and said why.
        if (!runner->HasTasks()) {
            btnTourPlan->setChecked(false);
            m_env.Inform(
                QStringLiteral(LANG_KEY("LiveView.This tour plan has no task. Add one on the Tour & Task page.")));
            return;
        }
        // The same runner is used for every start. The unique connection keeps StopTour from being
        // called several times after several starts.
        connect(runner, &CProcessMonitorProject::sig_planEmptied, this, &CLiveViewWidget::StopTour,
                Qt::UniqueConnection);
        // The windows and the split the tour takes are lent: kept to be given back.
        m_context->nTourOperatorLayout = 10 * m_pQuadrix->nLayoutSplit + m_pQuadrix->nLayoutPage;
        for (CLentWindow& lent : m_context->tourLent)
            lent = CLentWindow();
        // Started after the operator's layout is saved and the lent slots are emptied, since the
        // tour changes the split and fills those slots as it takes windows.
        runner->Start();
        m_context->nTourRunning = 1;
        m_context->strTourPlanName = plan->GetName();
        m_context->nTourPlanNo = plan->GetId();
        m_context->nTourPlanIdentity = plan->GetId();
        cmbTourPlan->setEnabled(false);
        btnTourPlan->setToolTip(Tr(QStringLiteral(LANG_KEY("LiveView.stop tour"))));
        return;
    }
    // The runner stops before the windows are given back, otherwise it could take them again. The
    // list is refreshed last because it refuses to change while the button is checked.
    runner->Stop();
    GiveBackTourWindows();
    m_context->nTourRunning = 0;
    m_context->strTourPlanName.clear();
    m_context->nTourPlanNo = -1;
    m_context->nTourPlanIdentity = 0;
    cmbTourPlan->setEnabled(true);
    btnTourPlan->setToolTip(Tr(QStringLiteral(LANG_KEY("LiveView.start tour"))));
    slot_updateCmbTourPlan();
}

// Restores the layout first and then marks each lent window for reopening. A saved 23 is split
// into index 2 and page 3. The saved layout is set to -1 and each slot emptied, so a second call
// gives nothing back.
void CLiveViewWidget::GiveBackTourWindows()
{
    const int layout = m_context->nTourOperatorLayout;
    m_context->nTourOperatorLayout = -1;
    if (layout >= 0) {
        m_pQuadrix->slot_changePageNo(layout / 10, layout % 10);
        StoreSplit();
    }
    bool any = false;
    for (int w = 0; w < kWindows; ++w) {
        CLentWindow& lent = m_context->tourLent[w];
        if (!lent.held)
            continue;
        // A window that is in use again or whose device is gone is not reopened, but its slot is
        // emptied all the same.
        any |= ReopenIn(w, lent.devId, lent.channel, lent.streamType, lent.neverFocus);
        lent = CLentWindow();
    }
    if (any)
        slot_startReconnectTimer();
}

// Asks only if closing would end a local recording or a talk started on this page; otherwise it
// returns true without a question. It changes nothing itself, so a refusal needs no undoing.
bool CLiveViewWidget::ConfirmClose()
{
    bool recording = false;
    for (int w = 0; w < kWindows && !recording; ++w)
        if (const CPlayWndInfo* r = Record(w); r && r->bLocalRecord)
            recording = true;
    const int talking = m_context->nTalkDevId;
    // A device id of 0 means that no talk is running. One started on another page is not this
    // page's to end.
    const bool endsTalk = talking != 0 && m_context->nTalkScreen == m_nPage;
    if (!endsTalk)
        return !recording
            || m_env.Ask(QStringLiteral(
                LANG_KEY("LiveView.Closing this page stops the local recordings of its windows. Close it?")));
    // The talk has no window of its own: the operator is told which device stops hearing him.
    QString name = m_env.Store()->GetDeviceTitle(talking);
    if (name.isEmpty())
        name = QString::number(talking);
    const char* key = LANG_KEY("LiveView.Closing this page ends the talk with %1. Close it?");
    if (recording)
        key = LANG_KEY("LiveView.Closing this page stops its local recordings and the talk with %1. Close it?");
    return m_env.Ask(QString::fromUtf8(key), name);
}

void CLiveViewWidget::PageClosed()
{
    // Nothing of the tour would be on screen, nor a button to stop it.
    m_waitingTour = -1;
    // Giving the tour's windows back marks them for reopening and may start the reconnect timer.
    // EndWindowsAndTalk therefore has to come afterwards, as it stops that timer.
    StopTour();
    EndWindowsAndTalk();
}

// Stops the runner directly and does not go through StopTour, so the lent windows are not given
// back and the saved operator layout stays in the context, where OperatorLayout still finds it.
void CLiveViewWidget::EndStreams()
{
    m_waitingTour = -1;
    if (m_nPage == 0 && btnTourPlan && btnTourPlan->isChecked())
        m_env.TourRunner()->Stop();
    EndWindowsAndTalk();
}

void CLiveViewWidget::EndWindowsAndTalk()
{
    // Nor of the windows: their streams and local recordings end, and none waits to reopen.
    m_pReconnectTimer->stop();
    // Idle windows are left out here, whereas the operator's command to close everything covers
    // all 75.
    CloseWindows(true);
    // A talk started from this page's tree: the operator could no longer see or stop it here.
    const int talking = m_context->nTalkDevId;
    if (talking != 0 && m_context->nTalkScreen == m_nPage)
        if (CDeviceHandle* h = m_env.Handle())
            h->StopTalk(talking);
}

// Does nothing unless a tour runs on page 0, so it can be called at any time. The button is
// unchecked first because the slot reads its state to tell stop from start.
void CLiveViewWidget::StopTour()
{
    if (m_nPage != 0 || !btnTourPlan || !btnTourPlan->isChecked())
        return;
    btnTourPlan->setChecked(false);
    slot_btnTourPlanClick();
}
