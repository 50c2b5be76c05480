/*
 * Shows the login form in a self-painted, frameless window and passes the entries to CLoginCheck,
 * which decides on them and times the wait after failures. ExecWithAutoLogin first tries the saved
 * login if asked to, then falls back to the dialog; both ways lead through TryLogin. Two pieces of
 * state tie the slots together: m_remembered, which stands in for the password field until the
 * operator types, and the remaining wait, which UpdateWait turns into the countdown text and the
 * state of the login button.
 */
#include "pages/login/login.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "pages/login/forgotpwd.h"
#include "pages/login/passwordreset.h"
#include "widgets/messageseam.h"
#include "widgets/skinstyle.h"
#include "widgets/skinicons.h"
#include "widgets/titledialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Has to match the width of the two icon labels placed over the fields in BuildForm, or typed text
// would run under the icons.
constexpr int kIconWidth = 41;
constexpr int kMaxUserNameLength = 64;
constexpr int kMaxPasswordLength = 90;

} // namespace

// BuildForm comes first because everything after it works on the widgets it creates. The saved
// settings are filled in before the signals are connected, so restoring them triggers no slot.
CLogin::CLogin(QWidget* parent, CAttemptThrottle::Clock clock) : QDialog(parent), m_check(std::move(clock))
{
    setObjectName(QStringLiteral("CLogin"));
    BuildForm();
    m_pOuterLayout = new QVBoxLayout(this);
    m_pOuterLayout->setContentsMargins(0, 0, 0, 0);
    m_pOuterLayout->setSpacing(0);
    // BuildForm creates the form without a parent; adding it to the dialog's layout makes the
    // dialog its owner.
    m_pOuterLayout->addWidget(m_pForm);

    CAppContext* ctx = CAppContext::GetInstance();
    if (ctx->nStyle == 2)
        butclose->move(710, 20);
    setStyleSheet(ReadSkinStyle(QStringLiteral("loginsheet.qss")));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);

    checkAutoLogin->setText(Translate(QStringLiteral("Login.Auto Login")));
    checkRemember->setText(Translate(QStringLiteral("Login.Remember Password")));
    butLogin->setText(Translate(QStringLiteral("Login.Login")));
    butForget->setText(Translate(QStringLiteral("Login.Forget Password")));
    // Room for the icon label that covers the left end of each field. On the right, the password
    // field gives up the part from the eye onward: it ends at x 497 and the eye starts at 471, so
    // 497 - 471 + 1 = 27 pixels.
    lineUserName->setTextMargins(kIconWidth, 0, 0, 0);
    // The eye lies inside the password field: text and placeholder end before it.
    linePassword->setTextMargins(kIconWidth, 0, linePassword->geometry().right() - btnSee->geometry().left() + 1, 0);
    const int column = ctx->nStyle == 1 ? 0 : 3;
    labUserName->setPixmap(CSkinIcons::GetSpriteColumn(SkinPath(QStringLiteral("/TabImages/UserName.png")), 4, column));
    labPassword->setPixmap(CSkinIcons::GetSpriteColumn(SkinPath(QStringLiteral("/TabImages/Password.png")), 4, column));
    butForget->hide();

    const LOGIN_SETTINGS saved = CLoginCheck::ReadSettings(CLoginCheck::ConfigPath());
    lineUserName->setText(saved.user);
    lineUserName_Changed(saved.user);
    if (saved.remember) {
        checkRemember->setChecked(true);
        // A remembered password never enters the field, so nothing can reveal it: the field shows a
        // placeholder and the eye stays off until the operator types a password of their own.
        m_remembered = saved.password;
        // With "remember" saved but no password, m_remembered stays empty and the field acts as an
        // ordinary empty one with the eye enabled.
        if (!m_remembered.isEmpty())
            ShowRemembered(true);
    }
    if (saved.autoLogin)
        checkAutoLogin->setChecked(true);

    // Lets the transparent parts of the background picture, or the corners outside the panel drawn
    // in its place, show what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    m_background.load(SkinPath(QStringLiteral("/TabImages/bg.png")));
    resize(m_background.isNull() ? QSize(754, 461) : m_background.size());
    labImageCode->hide();
    lineImageCode->hide();
    lineImageCode->setPlaceholderText(Translate(QStringLiteral("Enter image code")));
    btnSee->setCheckable(true);

    connect(btnSee, &QPushButton::clicked, this, &CLogin::btnSee_click);
    connect(butclose, &QPushButton::clicked, this, &CLogin::butclose_click);
    connect(checkAutoLogin, &QCheckBox::clicked, this, &CLogin::autologin_click);
    connect(checkRemember, &QCheckBox::clicked, this, &CLogin::remember_click);
    connect(butForget, &QPushButton::clicked, this, &CLogin::butForget_click);
    connect(butLogin, &QPushButton::clicked, this, &CLogin::butLogin_click);
    connect(lineUserName, &QLineEdit::textChanged, this, &CLogin::lineUserName_Changed);
    // textEdited fires for the operator's typing but not for setText, so only a real edit of
    // either field drops the remembered password.
    connect(linePassword, &QLineEdit::textEdited, this, &CLogin::ForgetRememberedPassword);
    connect(lineUserName, &QLineEdit::textEdited, this, &CLogin::ForgetRememberedPassword);
    m_pWaitTimer = new QTimer(this);
    // Four updates a second keep the shown seconds close to the clock and free the button soon
    // after the wait ends.
    m_pWaitTimer->setInterval(250);
    connect(m_pWaitTimer, &QTimer::timeout, this, &CLogin::UpdateWait);
}

CLogin::~CLogin() = default;

void CLogin::BuildForm()
{
    m_pForm = new QWidget();
    m_pForm->setObjectName(QStringLiteral("CLoginClass"));
    m_pForm->resize(754, 461);
    auto* layout = new QHBoxLayout(m_pForm);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_pForm);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(centralWidget);

    // The fields and buttons stand on the form's middle (x 377), under the logo.
    auto place = [this](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, width, height);
    };
    lineUserName = new QLineEdit(centralWidget);
    place(lineUserName, "lineUserName", 257, 130, 241, 41);
    QFont font = lineUserName->font();
    font.setPointSize(12);
    lineUserName->setFont(font);
    lineUserName->setMaxLength(kMaxUserNameLength);
    linePassword = new QLineEdit(centralWidget);
    place(linePassword, "linePassword", 257, 180, 241, 41);
    linePassword->setEchoMode(QLineEdit::Password);
    // Stops selected text from being dragged out of the field, also while the eye shows it in
    // plain.
    linePassword->setDragEnabled(false);
    linePassword->setMaxLength(kMaxPasswordLength);
    // The icon labels, and the eye further down, are created after the fields they overlap: later
    // siblings lie on top, so the fields would otherwise cover them.
    labUserName = new QLabel(centralWidget);
    place(labUserName, "labUserName", 257, 130, 41, 41);
    labUserName->setAlignment(Qt::AlignCenter);
    labPassword = new QLabel(centralWidget);
    place(labPassword, "labPassword", 257, 180, 41, 41);
    labPassword->setAlignment(Qt::AlignCenter);
    checkRemember = new QCheckBox(centralWidget);
    place(checkRemember, "checkRemember", 257, 240, 150, 31);
    checkAutoLogin = new QCheckBox(centralWidget);
    place(checkAutoLogin, "checkAutoLogin", 417, 240, 121, 31);
    butLogin = new QPushButton(centralWidget);
    place(butLogin, "butLogin", 272, 330, 211, 51);
    butLogin->setDefault(true);
    butForget = new QPushButton(centralWidget);
    place(butForget, "butForget", 312, 420, 131, 23);
    // Once clicked it must not become the button Enter presses: Enter always logs in.
    butForget->setAutoDefault(false);
    butclose = new QPushButton(centralWidget);
    place(butclose, "butclose", 720, 10, 23, 23);
    butclose->setFocusPolicy(Qt::NoFocus);
    labImageCode = new QLabel(centralWidget);
    place(labImageCode, "labImageCode", 520, 130, 121, 41);
    labImageCode->setScaledContents(true);
    lineImageCode = new QLineEdit(centralWidget);
    place(lineImageCode, "lineImageCode", 520, 190, 121, 31);
    labWait = new QLabel(centralWidget);
    place(labWait, "labWait", 177, 385, 400, 30);
    labWait->setAlignment(Qt::AlignCenter);
    labWait->setWordWrap(true);
    labWait->setStyleSheet(QStringLiteral("color:red;"));
    btnSee = new QPushButton(centralWidget);
    place(btnSee, "btnSee", 471, 190, 20, 20);
    // Without focus of its own, the eye can be clicked while the cursor stays in the password
    // field.
    btnSee->setFocusPolicy(Qt::NoFocus);

    // Type the name, Tab to the password, Enter logs in.
    QWidget::setTabOrder(lineUserName, linePassword);
    QWidget::setTabOrder(linePassword, checkRemember);
    QWidget::setTabOrder(checkRemember, checkAutoLogin);
    QWidget::setTabOrder(checkAutoLogin, butLogin);
}

// A failed automatic login is not final: TryLogin reports it and the dialog then opens as usual,
// with the focus on the first field that needs typing. The remember box and a remembered password
// are left alone even when automatic is false.
int CLogin::ExecWithAutoLogin(bool automatic)
{
    // Asked for: the box shows what a switch of user meant to save.
    if (!automatic)
        checkAutoLogin->setChecked(false);
    if (automatic && checkAutoLogin->isChecked() && TryLogin(true))
        return 1;
    if (lineUserName->text().isEmpty())
        lineUserName->setFocus();
    else
        linePassword->setFocus();
    return exec() == QDialog::Accepted ? 1 : 0;
}

// Makes one attempt and reports its outcome to the operator; true means logged in. A remembered
// password goes before the field, which is empty as long as m_remembered is set, since typing
// clears it.
bool CLogin::TryLogin(bool automatic)
{
    LOGIN_SETTINGS typed;
    typed.user = lineUserName->text();
    typed.password = m_remembered.isEmpty() ? linePassword->text() : m_remembered;
    typed.remember = checkRemember->isChecked();
    typed.autoLogin = checkAutoLogin->isChecked();
    switch (m_check.Login(typed, automatic)) {
    case CLoginCheck::Accepted:
        // Failing to save the settings costs only a message; the login itself still counts.
        if (!m_check.SettingsSaved())
            CMessageSeam::Show(Translate(QStringLiteral("Login.The login settings could not be saved.")));
        return true;
    case CLoginCheck::TooSoon:
        UpdateWait();
        CMessageSeam::Show(WaitText());
        return false;
    case CLoginCheck::Refused: break;
    }
    // After repeated failures the button rests until the wait is over and the dialog counts it
    // down, from the moment the wait starts: also while the error box is up.
    UpdateWait();
    // A failed login is where a forgotten administrator password shows; the button goes again
    // as soon as the user name changes.
    butForget->setVisible(CPasswordReset::Offered(typed.user));
    CMessageSeam::Show(Translate(QStringLiteral("Login.Login failed-invalid user name or password!")));
    return false;
}

// Rounds the milliseconds up to whole seconds: 1500 gives 2499 / 1000 = 2, and 1 still gives 1, so
// the text does not show 0 while a wait is on.
QString CLogin::WaitText() const
{
    return Translate(QStringLiteral("Login.Too many failed attempts. Please wait %1 seconds and try again."))
        .arg((m_check.MsUntilAllowed() + 999) / 1000);
}

// Can be called at any time, by the timer or by hand, because it derives everything from the time
// left and counts no ticks itself. The timer is started only when idle, as another start would
// begin its interval anew, and the first call after the wait stops it.
void CLogin::UpdateWait()
{
    const bool waiting = m_check.MsUntilAllowed() > 0;
    labWait->setText(waiting ? WaitText() : QString());
    butLogin->setEnabled(!waiting);
    if (waiting && !m_pWaitTimer->isActive())
        m_pWaitTimer->start();
    else if (!waiting)
        m_pWaitTimer->stop();
}

// Also runs when the user name is edited, so that the stored password is not sent with another
// name. After the first edit it returns early, which spares the restyling on each further key.
void CLogin::ForgetRememberedPassword()
{
    if (m_remembered.isEmpty())
        return;
    m_remembered.clear();
    ShowRemembered(false);
}

void CLogin::ShowRemembered(bool remembered)
{
    linePassword->setPlaceholderText(remembered ? Translate(QStringLiteral("Login.Remembered password")) : QString());
    // The skins set the placeholder a size smaller than typed text, so that it fits before the eye.
    linePassword->setProperty("remembered", remembered);
    // Style rules that depend on a property are not evaluated again when it changes; taking the
    // style off and putting it back applies them.
    linePassword->style()->unpolish(linePassword);
    linePassword->style()->polish(linePassword);
    btnSee->setEnabled(!remembered);
}

void CLogin::btnSee_click()
{
    // The click has already toggled the checkable button, so it is set back to match the field,
    // which stays masked.
    if (!m_remembered.isEmpty()) {
        btnSee->setChecked(false);
        return;
    }
    linePassword->setEchoMode(btnSee->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void CLogin::butclose_click()
{
    close();
}

// The dialog has no parent that would delete it, so it is deleted here once exec() returns. How it
// ended makes no difference to what follows.
void CLogin::butForget_click()
{
    auto* dialog = new CForgotpwd();
    // As tall as its pages need: no empty band above the buttons.
    dialog->resize(541, dialog->sizeHint().height());
    dialog->exec();
    delete dialog;
    // Back to the password, so the new one is typed there and Enter logs in.
    activateWindow();
    linePassword->setFocus();
}

// Together with remember_click this keeps a rule for the operator's clicks: automatic login is not
// ticked without "remember". Both slots hang on clicked, which setChecked does not emit, so
// neither sets off the other.
void CLogin::autologin_click()
{
    if (checkAutoLogin->isChecked())
        checkRemember->setChecked(true);
}

void CLogin::remember_click()
{
    if (!checkRemember->isChecked())
        checkAutoLogin->setChecked(false);
}

void CLogin::butLogin_click()
{
    // UpdateWait disables the button during a wait, but slot_HTTPS_error enables it regardless of
    // one. A click that arrives then only refreshes the countdown, without an attempt or a message
    // box.
    if (m_check.MsUntilAllowed() > 0) {
        UpdateWait();
        return;
    }
    if (!TryLogin(false))
        return;
    // Hiding the dialog already tells exec() to end, but its loop returns only after this slot, so
    // accept() still sets the result that ExecWithAutoLogin reads.
    hide();
    accept();
}

void CLogin::slot_HTTPS_Resp(int type, QByteArray bytearray)
{
    Q_UNUSED(type);
    Q_UNUSED(bytearray);
}

void CLogin::slot_HTTPS_error()
{
    butLogin->setEnabled(true);
}

void CLogin::lineUserName_Changed(const QString& text)
{
    Q_UNUSED(text);
    butForget->hide();
}

// Keeps the grip point relative to the window's corner. A press at (30, 20) that is later dragged
// to screen position (500, 300) puts the corner at (470, 280) in mouseMoveEvent.
void CLogin::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bDrag = true;
    m_pressPos = event->position().toPoint();
}

void CLogin::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDrag)
        move(event->globalPosition().toPoint() - m_pressPos);
}

// Releasing whichever button ends the drag, as does the pointer leaving the window in leaveEvent.
void CLogin::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_bDrag = false;
}

void CLogin::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    m_bDrag = false;
}

// Centres the dialog only while nobody has placed it. The move() here sets WA_Moved, so a later
// show, such as after minimizing, leaves the window where it was dragged.
void CLogin::showEvent(QShowEvent* event)
{
    // Qt's own placement allows for a window manager's frame, which this frameless dialog lacks.
    const bool placedByQt = !testAttribute(Qt::WA_Moved);
    QDialog::showEvent(event);
    if (const QScreen* shown = screen(); shown && placedByQt)
        move(CTitleDialog::CentreIn(frameGeometry().size(), shown->availableGeometry()));
}

void CLogin::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_background.isNull()) {
        painter.drawPixmap(0, 0, m_background);
    } else {
        // A skin without its picture still gets a finished-looking panel.
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(0x2b, 0x2f, 0x35));
        fill.setColorAt(1, QColor(0x1b, 0x1d, 0x21));
        QPainterPath panel;
        // Half a pixel inward puts the one-pixel outline on pixel centres: at a width of 754 it
        // runs from 0.5 to 753.5. On whole coordinates it would blur over two pixels and be cut at
        // the window's edge.
        panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(panel, fill);
        painter.setPen(QColor(0x3c, 0x41, 0x49));
        painter.drawPath(panel);
    }
    QDialog::paintEvent(event);
}
