/*
 * Runs the PTZ panel of one live screen: motion and lens buttons, a speed slider and a stack of
 * function pages. Most clicks pass the rights check in MayControl and leave through SendCommand,
 * which carries no preset, cruise, speed or aux number; the change slots keep those in the shared
 * CAppContext. Preset edits are posted as messages instead. Replies arrive in OnPtzReply, which
 * reads the store again and updates lists and toggles. RefreshForWindow brings the whole panel in
 * line with a given window.
 */
#include "pages/ptz/ptzwnd.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"
#include "logic/configurerecords.h"
#include "logic/deviceref.h"
#include "pages/ptz/ptzicons.h"
#include "pages/ptz/ptzrules.h"
#include "pages/ptz/toollistdialog.h"
#include "widgets/ptzbuttons.h"
#include "widgets/pushbutton.h"
#include "widgets/skinstyle.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QIcon RowIcon()
{
    // The pixmap is invisible; its height of 24, together with the matching icon size, makes the
    // list rows taller.
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

QComboBox* NumberList(QWidget* parent, const char* name, int count)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setIconSize(QSize(1, 24));
    const QIcon icon = RowIcon();
    // Row i - 1 holds number i. The slots rely on this when they turn a row into a preset or
    // cruise number with index + 1.
    for (int i = 1; i <= count; ++i)
        box->addItem(icon, QString::number(i));
    return box;
}

} // namespace

// The page is clamped because it indexes the per-screen arrays of the context, such as nPtzSpeed
// and nActiveLiveWnd.
CPTZwnd::CPTZwnd(int page, QWidget* parent, CPtzEnv env)
    : QWidget(parent), m_nPage(qBound(0, page, CAppContext::kLiveScreens - 1)), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CPTZwnd"));
    BuildForm();
    BuildFunctionPages();
    CAppContext* ctx = m_env.Context();
    // Matches row 0, which both lists show at the start. Their change slots are not connected yet,
    // so nothing else would write these numbers. They are not kept per page, so panels on the same
    // context share them.
    ctx->nPresetNo = 1;
    ctx->nCruiseNo = 1;
    // The slider shows the speed the requests carry.
    const int speed = qBound(1, ctx->nPtzSpeed[m_nPage], CPtzRules::kSpeeds);
    // Written back so that the stored and the shown speed agree: a stored 0 becomes 1 and a 12
    // becomes 8.
    ctx->nPtzSpeed[m_nPage] = speed;
    StepSlider->setValue(speed);
    // Set by hand here, because StepValueChanged is connected only in the call below.
    StepSlider->setToolTip(QString::number(speed));

    // Comes last so that filling the lists and setting the slider above does not run any slot.
    Connect();
}

CToollistdialog* CPTZwnd::TourDialog()
{
    // Built when the operator first edits a cruise.
    if (m_pTourDialog)
        return m_pTourDialog;
    // The dialog has no parent widget, so the panel owns it through m_pTourDialog and deletes it
    // in the destructor. It gets its own copy of the environment.
    m_pTourDialog = new CToollistdialog(m_nPage, nullptr, m_env);
    m_pTourDialog->resize(468, 387);
    m_pTourDialog->setModal(true);
    connect(m_pTourDialog, &CToollistdialog::sig_comTourIDChanged, this, &CPTZwnd::slot_comTourIDChanged);
    connect(m_pTourDialog, &CToollistdialog::sig_upTourname, this, &CPTZwnd::slot_upTourname);
    return m_pTourDialog;
}

CPTZwnd::~CPTZwnd()
{
    delete m_pTourDialog;
}

QPushButton* CPTZwnd::SmallButton(const char* name, const char* tipKey, int glyph, bool checkable, int onGlyph)
{
    // The panel is only the first parent. Adding the button to a layout moves it into the frame or
    // function page that the layout belongs to, so disabling FunWidget also disables the buttons
    // on its pages.
    auto* b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(18, 18);
    b->setIconSize(QSize(14, 14));
    b->setCheckable(checkable);
    // A click leaves the keyboard focus where it was, for example in the preset name edit.
    b->setFocusPolicy(Qt::NoFocus);
    const QColor color = CPtzIcons::SkinColor();
    // A checkable button without an onGlyph falls back to the plain icon and shows its state by
    // the background colour alone.
    if (checkable && onGlyph >= 0)
        b->setIcon(CPtzIcons::Toggle(CPtzIcons::Glyph(glyph), CPtzIcons::Glyph(onGlyph), color));
    else
        b->setIcon(CPtzIcons::Make(CPtzIcons::Glyph(glyph), color));
    if (tipKey)
        b->setToolTip(Tr(tipKey));
    return b;
}

void CPTZwnd::BuildForm()
{
    resize(212, 282);
    // The skin is read once while the form is built, so the style sheet keeps these colours for
    // the life of the panel.
    const bool dark = IsDarkSkin();
    // Without padding the 14 pixel icons fit the 18 pixel buttons. The text button
    // btnMoreFunctions gets its own padding through the more specific id selector.
    setStyleSheet(QStringLiteral("QPushButton{padding:0px;}"
                                 "QPushButton#btnMoreFunctions{padding:2px 6px;border:0px;background:transparent;}"
                                 "QPushButton:checked{background-color:%1;}"
                                 "QFrame#frame{border:1px solid %2;}")
                      .arg(dark ? QStringLiteral("#2f6db5") : QStringLiteral("#9cc8f0"),
                           dark ? QStringLiteral("#3a3f47") : QStringLiteral("#c9d1db")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setFixedWidth(210);
    frame->setMinimumHeight(280);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    // With its functions open the panel fills the live page's column at 1024x768: rows close
    // enough that its last buttons keep a margin above the window's edge.
    column->setContentsMargins(6, 4, 6, 8);
    column->setSpacing(4);

    // Both states use the same glyph, so only the checked background tells them apart.
    btnMouse = SmallButton("btnMouse", LANG_KEY("LiveView.Mouse Simulator"), CPtzIcons::Mouse, true, CPtzIcons::Mouse);
    auto* row0 = new QHBoxLayout;
    row0->addStretch();
    row0->addWidget(btnMouse);
    column->addLayout(row0);

    btnptz = new CPTZButtons(frame);
    btnptz->setObjectName(QStringLiteral("btnptz"));
    auto* row1 = new QHBoxLayout;
    row1->addStretch();
    row1->addWidget(btnptz);
    row1->addStretch();
    column->addLayout(row1);

    labStep = new QLabel(Tr(LANG_KEY("LiveView.Step")), frame);
    labStep->setObjectName(QStringLiteral("labStep"));
    labStep->setAlignment(Qt::AlignCenter);
    labStep->setMinimumWidth(60);
    StepSlider = new QSlider(Qt::Horizontal, frame);
    StepSlider->setObjectName(QStringLiteral("StepSlider"));
    // The range equals the bounds used in the constructor and in slot_SpeedValueChange, so a
    // clamped speed always has a slider position.
    StepSlider->setRange(1, CPtzRules::kSpeeds);
    StepSlider->setSingleStep(1);
    StepSlider->setPageStep(1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(labStep);
    row2->addWidget(StepSlider, 1);
    column->addLayout(row2);

    btnZoomInc = SmallButton("btnZoomInc", LANG_KEY("LiveView.Zoom+"), CPtzIcons::ZoomIn);
    btnFocusInc = SmallButton("btnFocusInc", LANG_KEY("LiveView.Focus+"), CPtzIcons::FocusIn);
    btnApertureInc = SmallButton("btnApertureInc", LANG_KEY("LiveView.Aperture+"), CPtzIcons::IrisOpen);
    btnZoomDec = SmallButton("btnZoomDec", LANG_KEY("LiveView.Zoom-"), CPtzIcons::ZoomOut);
    btnFocusDec = SmallButton("btnFocusDec", LANG_KEY("LiveView.Focus-"), CPtzIcons::FocusOut);
    btnApertureDec = SmallButton("btnApertureDec", LANG_KEY("LiveView.Aperture-"), CPtzIcons::IrisClose);
    for (const auto& buttons : {std::initializer_list<QPushButton*>{btnZoomInc, btnFocusInc, btnApertureInc},
                                std::initializer_list<QPushButton*>{btnZoomDec, btnFocusDec, btnApertureDec}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(28);
        row->addStretch();
        for (QPushButton* b : buttons)
            row->addWidget(b);
        row->addStretch();
        column->addLayout(row);
    }

    btnMoreFunctions = new QPushButton(Tr(LANG_KEY("LiveView.More Functions")), frame);
    btnMoreFunctions->setObjectName(QStringLiteral("btnMoreFunctions"));
    btnMoreFunctions->setFocusPolicy(Qt::NoFocus);
    // This checkable button holds the open or closed state of the function area; btnMoreFunctions
    // merely flips it.
    btnicon = SmallButton("btnicon", nullptr, CPtzIcons::ArrowDown, true, CPtzIcons::ArrowUp);
    btnicon->setToolTip(Tr(LANG_KEY("LiveView.More Functions")));
    auto* row5 = new QHBoxLayout;
    row5->addWidget(btnMoreFunctions);
    row5->addWidget(btnicon);
    row5->addStretch();
    column->addLayout(row5);

    comFunlist = new QComboBox(frame);
    comFunlist->setObjectName(QStringLiteral("comFunlist"));
    comFunlist->setMinimumSize(180, 23);
    comFunlist->setIconSize(QSize(1, 24));
    const QIcon icon = RowIcon();
    // The order has to match the order in which BuildFunctionPages adds its pages, because
    // comFunlistChanged uses the row directly as the page index: row 0 is presets, row 1 cruises,
    // up to row 6 for auto focus.
    for (const char* key : {LANG_KEY("LiveView.Prewset point"), LANG_KEY("LiveView.Tour"), LANG_KEY("LiveView.Pan"),
                            LANG_KEY("LiveView.Scan"), LANG_KEY("LiveView.Patten"), LANG_KEY("LiveView.Aux"),
                            LANG_KEY("LiveView.Auto Fous")})
        comFunlist->addItem(icon, Tr(key));
    column->addWidget(comFunlist);

    FunWidget = new QStackedWidget(frame);
    FunWidget->setObjectName(QStringLiteral("FunWidget"));
    FunWidget->setMinimumHeight(60);
    column->addWidget(FunWidget);
    column->addStretch();
    // The function area starts closed, in line with the unchecked btnicon.
    comFunlist->hide();
    FunWidget->hide();
}

void CPTZwnd::BuildFunctionPages()
{
    // Appends the page to FunWidget, so the order of the calls below decides each page's index.
    // FunWidget has to exist already, which is why BuildForm runs first.
    auto newPage = [this](const char* name) {
        auto* w = new QWidget(FunWidget);
        w->setObjectName(QString::fromLatin1(name));
        FunWidget->addWidget(w);
        return w;
    };
    // The stretch at the end keeps the buttons together at the left edge.
    auto buttonRow = [](QBoxLayout* into, std::initializer_list<QWidget*> widgets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        for (QWidget* w : widgets)
            row->addWidget(w);
        row->addStretch();
        into->addLayout(row);
    };

    pagePrewset = newPage("pagePrewset");
    {
        auto* l = new QVBoxLayout(pagePrewset);
        l->setContentsMargins(0, 4, 0, 0);
        comPrewset = NumberList(pagePrewset, "comPrewset", CPtzRules::kPresets);
        // The number list of the edit mode. Its texts stay bare numbers, and btnPrewsetSave_click
        // uses them to build the named text for comPrewset.
        comPrewset2 = NumberList(pagePrewset, "comPrewset2", CPtzRules::kPresets);
        comPrewset2->setFixedWidth(60);
        linePrewset = new QLineEdit(pagePrewset);
        linePrewset->setObjectName(QStringLiteral("linePrewset"));
        linePrewset->setPlaceholderText(Tr(LANG_KEY("LiveView.Enter preset name")));
        auto* lists = new QHBoxLayout;
        lists->addWidget(comPrewset, 1);
        lists->addWidget(comPrewset2);
        lists->addWidget(linePrewset, 1);
        l->addLayout(lists);
        btnPrewsetLocate = SmallButton("btnPrewsetLocate", LANG_KEY("LiveView.Locate"), CPtzIcons::Locate);
        btnPrewsetSet = SmallButton("btnPrewsetSet", LANG_KEY("LiveView.Set preset"), CPtzIcons::SetPreset);
        btnPrewsetBack = SmallButton("btnPrewsetBack", LANG_KEY("LiveView.Back"), CPtzIcons::Back);
        btnPrewsetSave = SmallButton("btnPrewsetSave", LANG_KEY("LiveView.Save"), CPtzIcons::Save);
        btnPrewsetDelete = SmallButton("btnPrewsetDelete", LANG_KEY("LiveView.Delete"), CPtzIcons::Delete);
        buttonRow(l, {btnPrewsetLocate, btnPrewsetSet, btnPrewsetBack, btnPrewsetSave, btnPrewsetDelete});
        l->addStretch();
        // The page starts in its browse state, the same one LeavePresetEdit returns to: named
        // list, locate and set shown, edit widgets hidden.
        comPrewset2->hide();
        linePrewset->hide();
        btnPrewsetBack->hide();
        btnPrewsetSave->hide();
        btnPrewsetDelete->hide();
    }

    pageTour = newPage("pageTour");
    {
        auto* l = new QVBoxLayout(pageTour);
        l->setContentsMargins(0, 4, 0, 0);
        comTour = NumberList(pageTour, "comTour", CPtzRules::kCruises);
        l->addWidget(comTour);
        btnTourstart = SmallButton("btnTourstart", LANG_KEY("LiveView.start"), CPtzIcons::Start, true, CPtzIcons::Stop);
        btnTourCruise = SmallButton("btnTourCruise", LANG_KEY("LiveView.Cruise config"), CPtzIcons::List);
        buttonRow(l, {btnTourstart, btnTourCruise});
        l->addStretch();
    }

    pagePan = newPage("pagePan");
    {
        auto* l = new QVBoxLayout(pagePan);
        l->setContentsMargins(0, 4, 0, 0);
        btnPanstart = SmallButton("btnPanstart", LANG_KEY("LiveView.Pan start"), CPtzIcons::Start, true,
                                  CPtzIcons::Stop);
        buttonRow(l, {btnPanstart});
        l->addStretch();
    }

    pageScan = newPage("pageScan");
    {
        auto* l = new QVBoxLayout(pageScan);
        l->setContentsMargins(0, 4, 0, 0);
        btnScanleft = SmallButton("btnScanleft", LANG_KEY("LiveView.Set left"), CPtzIcons::Left, true, CPtzIcons::Left);
        btnScanright = SmallButton("btnScanright", LANG_KEY("LiveView.Set right"), CPtzIcons::Right, true,
                                   CPtzIcons::Right);
        btnScanstart = SmallButton("btnScanstart", LANG_KEY("LiveView.Scan start"), CPtzIcons::Start, true,
                                   CPtzIcons::Stop);
        buttonRow(l, {btnScanleft, btnScanright, btnScanstart});
        l->addStretch();
    }

    pagePatten = newPage("pagePatten");
    {
        auto* l = new QVBoxLayout(pagePatten);
        l->setContentsMargins(0, 4, 0, 0);
        comPatten = NumberList(pagePatten, "comPatten", 5);
        l->addWidget(comPatten);
        btnPattenset = SmallButton("btnPattenset", LANG_KEY("LiveView.Start Set Patten"), CPtzIcons::Record, true,
                                   CPtzIcons::Stop);
        btnPattenstart = SmallButton("btnPattenstart", LANG_KEY("LiveView.Start Patten"), CPtzIcons::Start, true,
                                     CPtzIcons::Stop);
        buttonRow(l, {btnPattenset, btnPattenstart});
        l->addStretch();
    }

    pageAux = newPage("pageAux");
    {
        auto* l = new QVBoxLayout(pageAux);
        l->setContentsMargins(0, 4, 0, 0);
        labAuxOrder = new QLabel(Tr(LANG_KEY("LiveView.Aux Order")), pageAux);
        labAuxOrder->setObjectName(QStringLiteral("labAuxOrder"));
        lineAuxOrder = new QLineEdit(pageAux);
        lineAuxOrder->setObjectName(QStringLiteral("lineAuxOrder"));
        lineAuxOrder->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), lineAuxOrder));
        // Nine digits reach at most 999999999, which fits an int, so toInt in lineAuxChange cannot
        // overflow.
        lineAuxOrder->setMaxLength(9);
        auto* row = new QHBoxLayout;
        row->addWidget(labAuxOrder);
        row->addWidget(lineAuxOrder, 1);
        l->addLayout(row);
        btnOpenAux = SmallButton("btnOpenAux", LANG_KEY("LiveView.Open Aux"), CPtzIcons::Power, true, CPtzIcons::Power);
        buttonRow(l, {btnOpenAux});
        l->addStretch();
    }

    pageAutoFous = newPage("pageAutoFous");
    {
        auto* l = new QVBoxLayout(pageAutoFous);
        l->setContentsMargins(0, 4, 0, 0);
        btnAutoFous = SmallButton("btnAutoFous", LANG_KEY("LiveView.Auto Fous"), CPtzIcons::AutoFocus);
        buttonRow(l, {btnAutoFous});
        l->addStretch();
    }
    comFunlist->setCurrentIndex(0);
    FunWidget->setCurrentIndex(0);
}

void CPTZwnd::Connect()
{
    // The nine direction buttons report press and release through one signal that carries the
    // command and the stop flag, so they need no lookup by sender.
    for (CPushButton* b : {btnptz->m_pUp, btnptz->m_pDown, btnptz->m_pLeft, btnptz->m_pRight, btnptz->m_pUpLeft,
                           btnptz->m_pUpRight, btnptz->m_pDownLeft, btnptz->m_pDownRight, btnptz->m_pCenter})
        connect(b, &CPushButton::sig_btnClick, this, &CPTZwnd::slot_btnClicked);
    for (QPushButton* b : {btnZoomInc, btnZoomDec, btnFocusInc, btnFocusDec, btnApertureInc, btnApertureDec}) {
        // Press and release share one slot, which tells them apart by whether the button is down.
        connect(b, &QPushButton::pressed, this, &CPTZwnd::slot_btnDecInc);
        connect(b, &QPushButton::released, this, &CPTZwnd::slot_btnDecInc);
    }
    connect(StepSlider, &QSlider::valueChanged, this, &CPTZwnd::slot_SpeedValueChange);
    connect(StepSlider, &QSlider::valueChanged, this, &CPTZwnd::StepValueChanged);
    // Passing this as the receiver ends the connection together with the panel, so the captured
    // pointer is not used after that.
    CPtzEnv::ConnectReplies(
        this, [this](const Inner_Msg_t& request, const Inner_Msg_t& reply) { slot_ptzOnLogicMsgAck(request, reply); });
    connect(btnMoreFunctions, &QPushButton::clicked, this, &CPTZwnd::btnMoreFunctions_click);
    connect(btnicon, &QPushButton::clicked, this, &CPTZwnd::btnMoreFunctions_click);
    connect(comFunlist, qOverload<int>(&QComboBox::currentIndexChanged), this, &CPTZwnd::comFunlistChanged);
    // Forwards a user's click as the panel's own signal. Changing the check state from code does
    // not emit clicked, so ToggleMouseButton and RefreshForWindow do not trigger it.
    connect(btnMouse, &QPushButton::clicked, this, &CPTZwnd::sig_btnMouse);

    connect(btnPrewsetLocate, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetLocate_click);
    connect(btnPrewsetSet, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetSet_click);
    connect(btnPrewsetBack, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetBack_click);
    connect(btnPrewsetSave, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetSave_click);
    connect(btnPrewsetDelete, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetDelete_click);
    // This signal also fires when code changes the row. The setCurrentIndex calls in the preset
    // slots depend on that to keep nPresetNo up to date.
    connect(comPrewset, qOverload<int>(&QComboBox::currentIndexChanged), this, &CPTZwnd::comPrewsetChanged);
    connect(comPrewset2, qOverload<int>(&QComboBox::currentIndexChanged), this, &CPTZwnd::comPrewset2Changed);
    connect(comTour, qOverload<int>(&QComboBox::currentIndexChanged), this, &CPTZwnd::comTourChanged);
    connect(btnTourstart, &QPushButton::clicked, this, &CPTZwnd::btnTourstart_click);
    connect(btnTourCruise, &QPushButton::clicked, this, &CPTZwnd::btnTourCruise_click);
    connect(btnPanstart, &QPushButton::clicked, this, &CPTZwnd::btnPanstart_click);
    connect(btnScanleft, &QPushButton::clicked, this, &CPTZwnd::btnScanleft_click);
    connect(btnScanright, &QPushButton::clicked, this, &CPTZwnd::btnScanright_click);
    connect(btnScanstart, &QPushButton::clicked, this, &CPTZwnd::btnScanstart_click);
    connect(btnPattenset, &QPushButton::clicked, this, &CPTZwnd::btnPattenset_click);
    connect(btnPattenstart, &QPushButton::clicked, this, &CPTZwnd::btnPattenstart_click);
    connect(lineAuxOrder, &QLineEdit::textChanged, this, &CPTZwnd::lineAuxChange);
    connect(btnOpenAux, &QPushButton::clicked, this, &CPTZwnd::btnOpenAux_click);
    connect(btnAutoFous, &QPushButton::clicked, this, &CPTZwnd::btnAutoFous_click);
}

// ---------------------------------------------------------------- helpers

CPlayWndInfo* CPTZwnd::ActiveRecord() const
{
    CAppContext* ctx = m_env.Context();
    // The active window is looked up on every call and not cached, so a command goes by the window
    // that is active at the moment of the click.
    const int w = ctx->nActiveLiveWnd[m_nPage];
    if (w < 0 || w >= CAppContext::kLiveWindows)
        return nullptr;
    CPlayWndInfo* r = ctx->GetLiveWndInfo(m_nPage, w);
    // Callers get null for a window out of range, a missing record and a record whose state is not
    // 1 alike, and treat them all as nothing to control.
    return r && r->nState == 1 ? r : nullptr;
}

bool CPTZwnd::MayControl(bool notify) const
{
    const CPlayWndInfo* r = ActiveRecord();
    // Having no usable window is refused silently; a notice appears only when the channel's PTZ
    // right is missing.
    if (!r)
        return false;
    if (m_env.HasPtzRight(r->nDevId, r->nChannel))
        return true;
    if (notify)
        m_env.Notice(QStringLiteral(LANG_KEY("Tip.No PTZ right for this channel.")));
    return false;
}

// For checkable buttons. Qt has already flipped the button when its clicked slot runs, so a
// refusal flips it back. setChecked does not emit clicked, so the slot is not entered again. After
// a false result, isChecked() holds the state the user asked for.
bool CPTZwnd::Refused(QPushButton* toggle)
{
    if (MayControl(true))
        return false;
    toggle->setChecked(!toggle->isChecked());
    return true;
}

void CPTZwnd::SendCommand(int command, int stop)
{
    // The speed argument is always 0 here; the slider's value is kept in the context under
    // nPtzSpeed.
    m_env.Control(m_nPage, command, stop, 0);
}

QString CPTZwnd::ItemName(const QString& itemText)
{
    return CPtzRules::ItemName(itemText);
}

// ---------------------------------------------------------------- motion and lens

void CPTZwnd::slot_btnClicked(int nCommand, int nStop)
{
    // A refused press says so once; its release stays quiet.
    if (!MayControl(nStop == 0))
        return;
    // A stop flag of 0 starts the movement and any other value ends it. Lens buttons arrive here
    // too, through slot_btnDecInc.
    SendCommand(nCommand, nStop);
}

void CPTZwnd::slot_btnDecInc()
{
    // A sender that is not one of the six lens buttons, or no push button at all, leaves code at
    // -1 and sends nothing.
    auto* b = qobject_cast<QPushButton*>(sender());
    int code = -1;
    if (b == btnZoomInc)
        code = PTZ_ZOOM_IN;
    else if (b == btnZoomDec)
        code = PTZ_ZOOM_OUT;
    else if (b == btnFocusInc)
        code = PTZ_FOCUS_NEAR;
    else if (b == btnFocusDec)
        code = PTZ_FOCUS_FAR;
    else if (b == btnApertureInc)
        code = PTZ_IRIS_OPEN;
    else if (b == btnApertureDec)
        code = PTZ_IRIS_CLOSE;
    if (code < 0)
        return;
    // Qt sets the down state before it emits either signal. Holding btnZoomInc therefore sends
    // PTZ_ZOOM_IN with 0 on the press and with 1 on the release.
    slot_btnClicked(code, b->isDown() ? 0 : 1);
}

void CPTZwnd::slot_SpeedValueChange(int nValue)
{
    m_env.Context()->nPtzSpeed[m_nPage] = qBound(1, nValue, CPtzRules::kSpeeds);
}

void CPTZwnd::StepValueChanged(int nValue)
{
    StepSlider->setToolTip(QString::number(nValue));
}

void CPTZwnd::btnMoreFunctions_click()
{
    // A click on btnicon has already toggled it. btnMoreFunctions is not checkable, so its click
    // has to flip btnicon by hand before the state is read.
    if (sender() == btnMoreFunctions)
        btnicon->setChecked(!btnicon->isChecked());
    const bool open = btnicon->isChecked();
    comFunlist->setVisible(open);
    FunWidget->setVisible(open);
    // Sent after the visibility has changed, so a receiver sees the panel in its new state.
    emit sig_MoreFunctions();
}

void CPTZwnd::comFunlistChanged(int index)
{
    FunWidget->setCurrentIndex(index);
}

void CPTZwnd::ToggleMouseButton()
{
    btnMouse->setChecked(!btnMouse->isChecked());
}

// ---------------------------------------------------------------- window state

void CPTZwnd::SetControlsEnabled(bool enable, int sdkNumber)
{
    // btnicon, the slider and comFunlist are not in this set, so the function area can still be
    // opened and closed while the controls are off.
    for (QWidget* w : std::initializer_list<QWidget*>{btnMouse, btnptz, btnZoomInc, btnZoomDec, btnFocusInc,
                                                      btnFocusDec, btnApertureInc, btnApertureDec, btnMoreFunctions})
        w->setEnabled(enable);
    // With sdkNumber 1 the function pages stay disabled even when enable is true, while motion and
    // lens buttons follow enable.
    FunWidget->setEnabled(sdkNumber == 1 ? false : enable);
}

void CPTZwnd::ClearFunctionToggles()
{
    // setChecked does not emit clicked, so clearing the toggles sends no stop command to the
    // device.
    for (QPushButton* b : {btnTourstart, btnPanstart, btnScanstart, btnPattenstart, btnOpenAux})
        b->setChecked(false);
}

void CPTZwnd::RefreshToggles(int device, int channel)
{
    PTZ_STATE state;
    // A result of 0 means the store knows the channel. In the other case state is left unread and
    // all toggles stay cleared.
    const bool known = m_env.Store()->GetPtzState(CPtzRules::ChannelKey(device, channel), &state) == 0;
    ClearFunctionToggles();
    if (!known)
        return;
    // At most one toggle ends up checked, because the store keeps a single function per channel.
    switch (CPtzRules::ToggleOfMode(state.Function)) {
    case CPtzRules::kToggleScan: btnScanstart->setChecked(true); break;
    case CPtzRules::kTogglePattern: btnPattenstart->setChecked(true); break;
    case CPtzRules::kToggleCruise: btnTourstart->setChecked(true); break;
    case CPtzRules::kTogglePan: btnPanstart->setChecked(true); break;
    default: break;
    }
}

void CPTZwnd::RefreshForWindow(int window)
{
    // A window out of range, or one without a record, leaves the panel as it was.
    if (window < 0 || window >= CAppContext::kLiveWindows)
        return;
    CPlayWndInfo* r = m_env.Context()->GetLiveWndInfo(m_nPage, window);
    if (!r)
        return;
    // A window that shows no running channel disables the controls and clears the toggles, so none
    // is left over from the window before.
    if (r->nState != 1) {
        SetControlsEnabled(false, 0);
        ClearFunctionToggles();
        return;
    }
    // A device the store does not know counts as 2, which keeps the function pages enabled.
    int sdk = 2;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(r->nDevId));
        if (dev)
            sdk = dev->DevFac;
    }
    SetControlsEnabled(true, sdk);
    // The store keeps no aux state, so the aux toggle starts unchecked; a running pan shows on
    // its own toggle.
    RefreshToggles(r->nDevId, r->nChannel);
    btnMouse->setChecked(r->nFunctionMode == 1);
    // The list shows the presets the store knows for this channel, never another channel's names;
    // a channel whose names the store lacks asks its camera for them, and the answer fills them in.
    ResetPresetTexts();
    // Passing true allows a request to the camera if the store has no list for this channel.
    RefreshPresetList(window, true);
}

// ---------------------------------------------------------------- replies

void CPTZwnd::slot_ptzOnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    OnPtzReply(request, reply);
}

// Acts on the request, which names the channel, and takes the new values from the store; the reply
// itself is only handed on to the cruise dialog.
void CPTZwnd::OnPtzReply(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    CAppContext* ctx = m_env.Context();
    switch (request.code) {
    case InnerMsgCode::kReadPresets:
    case InnerMsgCode::kSavePreset:
    case InnerMsgCode::kDeletePreset: {
        const InnerMsgCodec::PresetRequest preset = InnerMsgCodec::DecodePresetRequest(request);
        // The list is refreshed only when the channel is in this page's active window, since other
        // channels' names are not on display. The refresh passes false: a reply that still finds
        // no list in the store must not post the next query, or the two would follow each other
        // endlessly.
        const CPlayWndInfo* r = ctx->FindLiveWndInfo(preset.deviceId, preset.channel);
        if (r && r->nPageNo == m_nPage && r->nWndIndex == ctx->nActiveLiveWnd[m_nPage])
            RefreshPresetList(r->nWndIndex, false);
        break;
    }
    case InnerMsgCode::kReadCruises:
    case InnerMsgCode::kAddCruisePoint:
    case InnerMsgCode::kDeleteCruisePoint:
        // Only the cruise editor asks for these.
        if (m_pTourDialog)
            m_pTourDialog->OnPtzReply(request, reply);
        break;
    case InnerMsgCode::kPtzFunction:
        // Only the panel whose active window shows that channel follows its state.
        if (CPtzRules::RefreshesToggles(request)) {
            const InnerMsgCodec::PtzCommand command = InnerMsgCodec::DecodePtzCommand(request);
            // The user may have switched windows since the request was sent, so the reply's
            // channel is compared with the window that is active now.
            const CPlayWndInfo* active = ActiveRecord();
            if (active && active->nDevId == command.deviceId && active->nChannel == command.channel)
                RefreshToggles(command.deviceId, command.channel);
        }
        break;
    default: break;
    }
    // Runs after every reply, whatever its code. If RefreshToggles has just cleared btnTourstart
    // because the store no longer reports a cruise, comFunlist, which btnTourstart_click had
    // locked, opens again here.
    bool running = false;
    for (QPushButton* b : {btnTourstart, btnPanstart, btnScanstart, btnPattenstart, btnOpenAux})
        running = running || b->isChecked();
    if (!running) {
        comFunlist->setEnabled(true);
        comPatten->setEnabled(true);
    }
}

// ---------------------------------------------------------------- presets

void CPTZwnd::ResetPresetTexts()
{
    // Puts the bare numbers back, row 0 as "1", and leaves the selected row alone.
    for (int i = 0; i < comPrewset->count(); ++i)
        comPrewset->setItemText(i, QString::number(i + 1));
}

void CPTZwnd::SetPresetItemText(const PRESET_POINT& point)
{
    // Preset numbers count from 1 and rows from 0. A number such as 0 or 129 has no row and is
    // ignored.
    const int n = point.PresetNo;
    if (n <= 0 || n > CPtzRules::kPresets)
        return;
    // The name may fill its array without a closing NUL, so strnlen keeps the read within the
    // field.
    const QString name = QString::fromUtf8(point.Name, int(strnlen(point.Name, sizeof point.Name)));
    comPrewset->setItemText(n - 1, CPtzRules::ItemText(n, name));
}

// Fills the preset names from the store. Without a running window or a known device the rows fall
// back to bare numbers; without a stored list the camera is asked, if request allows it, and the
// reply calls this method again.
void CPTZwnd::RefreshPresetList(int window, bool request)
{
    const CPlayWndInfo* r = window >= 0 && window < CAppContext::kLiveWindows
        ? m_env.Context()->GetLiveWndInfo(m_nPage, window)
        : nullptr;
    if (!r || r->nState != 1) {
        ResetPresetTexts();
        return;
    }
    COrganizationData* store = m_env.Store();
    CDeviceRef dev(store->GetDevice(r->nDevId));
    if (!dev) {
        ResetPresetTexts();
        return;
    }
    // Only devices with DevFac 2 have their names read; for others the texts are left as they are.
    if (dev->DevFac != 2)
        return;
    const QByteArray key = CPtzRules::ChannelKey(r->nDevId, r->nChannel);
    auto list = std::make_unique<PRESET_LIST_BUFFER>();
    std::memset(list.get(), 0, sizeof(PRESET_LIST_BUFFER));
    if (store->GetPresetList(key, list.get())) {
        // A list that is known but empty is an answer in itself: the rows go back to numbers and
        // no query is posted.
        if (list->Count <= 0) {
            ResetPresetTexts();
            return;
        }
        // Only presets in the list get a new text, and rows without an entry keep theirs. That is
        // why RefreshForWindow resets all rows first when the channel may have changed. The bound
        // of 256 holds even if Count is larger.
        for (int i = 0; i < list->Count && i < 256; ++i)
            SetPresetItemText(list->Items[i]);
        return;
    }
    // The right is checked without a notice, because a change of window brings us here and not a
    // command from the user.
    if (request && m_env.HasPtzRight(r->nDevId, r->nChannel)) {
        Inner_Msg_t m = CPtzRules::QueryPresets(r->nDevId, r->nChannel, true);
        m_env.Post(m);
    }
}

void CPTZwnd::comPrewsetChanged(int index)
{
    // Row 0 is preset 1. The number waits in the context, since PTZ_CALL_PRESET is sent without
    // one.
    m_env.Context()->nPresetNo = index + 1;
}

void CPTZwnd::comPrewset2Changed(int index)
{
    // Keeps the hidden named list on the same row, which also updates nPresetNo through
    // comPrewsetChanged. The name edit is then loaded from that row, replacing any text that was
    // not saved.
    comPrewset->setCurrentIndex(index);
    linePrewset->setText(ItemName(comPrewset->itemText(index)));
}

void CPTZwnd::btnPrewsetLocate_click()
{
    // A single command without a matching stop, as a click has no release to report.
    if (MayControl(true))
        SendCommand(PTZ_CALL_PRESET, 0);
}

void CPTZwnd::btnPrewsetSet_click()
{
    // Set explicitly, because the next line triggers comPrewset2Changed only when the row really
    // changes; reopening the edit on the same preset would otherwise show the old text.
    linePrewset->setText(ItemName(comPrewset->currentText()));
    comPrewset2->setCurrentIndex(comPrewset->currentIndex());
    linePrewset->show();
    comPrewset2->show();
    comPrewset->hide();
    btnPrewsetLocate->hide();
    btnPrewsetSet->hide();
    btnPrewsetBack->show();
    btnPrewsetSave->show();
    btnPrewsetDelete->show();
}

void CPTZwnd::LeavePresetEdit()
{
    // The mirror image of btnPrewsetSet_click. A widget added to the edit mode has to be switched
    // in both places.
    comPrewset->show();
    btnPrewsetLocate->show();
    btnPrewsetSet->show();
    comPrewset2->hide();
    linePrewset->hide();
    btnPrewsetBack->hide();
    btnPrewsetSave->hide();
    btnPrewsetDelete->hide();
}

void CPTZwnd::btnPrewsetBack_click()
{
    LeavePresetEdit();
}

void CPTZwnd::btnPrewsetSave_click()
{
    const CPlayWndInfo* r = ActiveRecord();
    // MayControl also answers false without a running window, so r is tested first: in that case
    // the save changes only the list text and sends nothing.
    if (r && !MayControl(true))
        return; // refused: the list keeps its text, the edit stays open
    const int index = comPrewset2->currentIndex();
    comPrewset->setCurrentIndex(index);
    // The list shows the name as the device keeps it.
    const QString name = CPtzRules::BoundNameText(linePrewset->text());
    // Number, blank and name, such as "5 Gate"; ItemName later splits the text at that first
    // blank.
    comPrewset->setItemText(index, comPrewset2->itemText(index) + QLatin1Char(' ') + name);
    if (r) {
        // The name is already bounded, so the camera gets the same text the list shows. An empty
        // one is replaced by the preset number inside SavePreset.
        Inner_Msg_t m = CPtzRules::SavePreset(r->nDevId, r->nChannel, index + 1, name, StepSlider->value(),
                                              m_env.Context()->nActiveLiveWnd[m_nPage]);
        m_env.Post(m);
    }
    LeavePresetEdit();
}

void CPTZwnd::btnPrewsetDelete_click()
{
    const CPlayWndInfo* r = ActiveRecord();
    // The right is checked before the question, so a user without it is not asked to confirm
    // something that would then be refused.
    if (r && !MayControl(true))
        return;
    // A deleted preset is gone from the camera: asked first; a No leaves the edit open.
    if (!m_env.Ask(QStringLiteral(LANG_KEY("LiveView.Are you sure to delete the preset?"))))
        return;
    const int index = comPrewset2->currentIndex();
    comPrewset->setCurrentIndex(index);
    // Drops the name but keeps the row, because the row position stands for the preset number.
    comPrewset->setItemText(index, QString::number(index + 1));
    if (r) {
        Inner_Msg_t m = CPtzRules::DeletePreset(r->nDevId, r->nChannel, index + 1, linePrewset->text(),
                                                m_env.Context()->nActiveLiveWnd[m_nPage]);
        m_env.Post(m);
    }
    LeavePresetEdit();
}

// ---------------------------------------------------------------- cruise

void CPTZwnd::comTourChanged(int index)
{
    // Takes the number from the first word of the text, so "3 Night" gives 3. If that is no
    // positive number, the row position is used.
    const int number = comTour->itemText(index).section(QLatin1Char(' '), 0, 0).toInt();
    m_env.Context()->nCruiseNo = number > 0 ? number : index + 1;
}

void CPTZwnd::btnTourstart_click()
{
    if (Refused(btnTourstart))
        return;
    // The button has already changed when this runs: checked means start with stop flag 0,
    // unchecked means stop with flag 1.
    const bool start = btnTourstart->isChecked();
    btnTourstart->setToolTip(Tr(start ? LANG_KEY("LiveView.stop") : LANG_KEY("LiveView.start")));
    // Both lists are locked while the cruise runs, so the stop button stays in view and nCruiseNo
    // keeps naming the cruise that was started.
    comFunlist->setEnabled(!start);
    comTour->setEnabled(!start);
    SendCommand(PTZ_RUN_CRUISE, start ? 0 : 1);
}

void CPTZwnd::btnTourCruise_click()
{
    CToollistdialog* dialog = TourDialog();
    // Row and name are copied over on each opening, because the dialog is kept between uses and
    // may still show an earlier cruise.
    dialog->SelectTour(comTour->currentIndex());
    dialog->SetTourName(ItemName(comTour->currentText()));
    const CPlayWndInfo* r = ActiveRecord();
    if (!r)
        return;
    // Only checks that the store still knows the device; otherwise the editor does not open.
    CDeviceRef dev(m_env.Store()->GetDevice(r->nDevId));
    if (!dev)
        return;
    if (!MayControl(true))
        return;
    // The dialog has to know its channel before it runs, since RunDialog by default returns only
    // when the dialog is closed.
    dialog->SetChannel(m_env.Context()->nActiveLiveWnd[m_nPage], r->nDevId, r->nChannel);
    m_env.RunDialog(dialog);
}

void CPTZwnd::slot_comTourIDChanged(int index)
{
    // m_pTourDialog is set here, because the signal is connected only after TourDialog has created
    // the dialog.
    m_pTourDialog->SetTourName(ItemName(comTour->itemText(index)));
}

void CPTZwnd::slot_upTourname(int index, const QString& name)
{
    if (index < 0 || index >= comTour->count())
        return;
    // Selecting the row also updates nCruiseNo through comTourChanged, so the cruise just edited
    // is the one that the start button runs next.
    comTour->setCurrentIndex(index);
    comTour->setItemText(index, CPtzRules::ItemText(index + 1, name));
}

// ---------------------------------------------------------------- pan, scan, pattern

void CPTZwnd::btnPanstart_click()
{
    if (Refused(btnPanstart))
        return;
    const bool start = btnPanstart->isChecked();
    btnPanstart->setToolTip(Tr(start ? LANG_KEY("LiveView.Pan stop") : LANG_KEY("LiveView.Pan start")));
    comFunlist->setEnabled(!start);
    SendCommand(PTZ_PAN_START, 0);
}

void CPTZwnd::btnScanleft_click()
{
    // Unchecking sends nothing to the device. It only takes back the mark, and that only as long
    // as no right limit depends on it.
    if (!btnScanleft->isChecked()) {
        // The left limit stays while a right limit is set.
        if (btnScanright->isChecked())
            btnScanleft->setChecked(true);
        return;
    }
    if (Refused(btnScanleft))
        return;
    SendCommand(PTZ_SCAN_LEFT_LIMIT, 0);
}

void CPTZwnd::btnScanright_click()
{
    // Clearing the right mark sends nothing and frees the left one to be cleared or set again.
    if (!btnScanright->isChecked())
        return;
    if (!btnScanleft->isChecked()) {
        btnScanright->setChecked(false); // the left limit comes first
        return;
    }
    if (Refused(btnScanright))
        return;
    SendCommand(PTZ_SCAN_RIGHT_LIMIT, 0);
}

void CPTZwnd::btnScanstart_click()
{
    if (Refused(btnScanstart))
        return;
    const bool start = btnScanstart->isChecked();
    btnScanstart->setToolTip(Tr(start ? LANG_KEY("LiveView.Scan stop") : LANG_KEY("LiveView.Scan start")));
    comFunlist->setEnabled(!start);
    // The limits cannot be changed while the scan between them is running.
    btnScanleft->setEnabled(!start);
    btnScanright->setEnabled(!start);
    SendCommand(PTZ_SCAN_START, start ? 0 : 1);
}

void CPTZwnd::btnPattenset_click()
{
    if (Refused(btnPattenset))
        return;
    const bool recording = btnPattenset->isChecked();
    btnPattenset->setToolTip(
        Tr(recording ? LANG_KEY("LiveView.Stop Set Patten") : LANG_KEY("LiveView.Start Set Patten")));
    comFunlist->setEnabled(!recording);
    comPatten->setEnabled(!recording);
    // Running a pattern is blocked while one is being recorded, and the locked list keeps the same
    // pattern selected until recording ends.
    btnPattenstart->setEnabled(!recording);
    // Recording has separate start and stop commands, both with stop flag 0, unlike the pattern
    // run below, which sends one command with the flag set to 0 or 1.
    SendCommand(recording ? PTZ_PATTERN_SET_START : PTZ_PATTERN_SET_STOP, 0);
}

void CPTZwnd::btnPattenstart_click()
{
    if (Refused(btnPattenstart))
        return;
    const bool start = btnPattenstart->isChecked();
    btnPattenstart->setToolTip(Tr(start ? LANG_KEY("LiveView.Stop Patten") : LANG_KEY("LiveView.Start Patten")));
    comFunlist->setEnabled(!start);
    // Keeps the pattern selection unchanged until the stop is sent.
    comPatten->setEnabled(!start);
    SendCommand(PTZ_PATTERN_RUN_START, start ? 0 : 1);
}

// ---------------------------------------------------------------- aux, auto focus

void CPTZwnd::lineAuxChange(const QString& text)
{
    // An empty edit gives 0, but btnOpenAux_click refuses an empty edit, so that 0 is not sent as
    // a typed number.
    m_env.Context()->nAuxValue = text.toInt();
}

void CPTZwnd::btnOpenAux_click()
{
    if (lineAuxOrder->text().isEmpty()) {
        // Nothing was sent, so the toggle goes back to what the device has.
        btnOpenAux->setChecked(!btnOpenAux->isChecked());
        m_env.Notice(QStringLiteral(LANG_KEY("LiveView.Please input a command number!")));
        return;
    }
    // Checked after the empty edit, so one click shows at most one notice.
    if (Refused(btnOpenAux))
        return;
    const bool on = btnOpenAux->isChecked();
    btnOpenAux->setToolTip(Tr(on ? LANG_KEY("LiveView.Close Aux") : LANG_KEY("LiveView.Open Aux")));
    comFunlist->setEnabled(!on);
    // The number is locked while the output is on, so the command that switches it off goes to the
    // same aux number.
    lineAuxOrder->setEnabled(!on);
    SendCommand(PTZ_AUX_OUTPUT, on ? 0 : 1);
}

void CPTZwnd::btnAutoFous_click()
{
    if (MayControl(true))
        SendCommand(PTZ_AUTO_FOCUS, 0);
}
