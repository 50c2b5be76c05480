/*
 * Lays out a login form, fills it from the remembered settings and runs the wait for a login
 * answer. StartLogin checks the input, stores the remember choices, locks the form and posts the
 * request. From then on m_waiting, m_deadline and the polling timer describe the wait, and EndWait
 * reverses the lock. CheckTimeout ends a wait that got no answer. The settings group and the login
 * request code come from the constructor, so the same form can serve different logins.
 */
#include "pages/cloud/cloudloginpanel.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "pages/cloud/cloudremember.h"
#include "pages/cloud/cloudrules.h"
#include "widgets/skinicons.h"
#include "widgets/waitingdialog.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Equals the width of the icon labels, so typed text begins where the icon ends.
constexpr int kIconWidth = 41;

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}
} // namespace

CCloudLoginPanel::CCloudLoginPanel(QWidget* parent, CCloudEnv env, const QString& formName, const QSize& formSize,
                                   const QString& group, qint32 loginCode)
    : QWidget(parent), m_env(std::move(env)), m_group(group), m_loginCode(loginCode)
{
    setObjectName(formName);
    resize(formSize);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // The inner panel holds the whole form at a fixed 511 by 331, which the absolute positions
    // below rely on. It is also what StartLogin disables, while the outer widget stays enabled.
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    widget->setMinimumSize(511, 331);
    widget->setMaximumSize(511, 331);
    verticalLayout->addWidget(widget);

    lineUserName = new QLineEdit(widget);
    lineUserName->setObjectName(QStringLiteral("lineUserName"));
    lineUserName->setGeometry(130, 10, 241, 41);
    QFont big = lineUserName->font();
    big.setPointSize(12);
    lineUserName->setFont(big);
    // The icon label shares its left corner with the field and covers the first 41 pixels of it.
    labUserName = new QLabel(widget);
    labUserName->setObjectName(QStringLiteral("labUserName"));
    labUserName->setGeometry(130, 10, 41, 41);
    linePassword = new QLineEdit(widget);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setGeometry(130, 60, 241, 41);
    linePassword->setFrame(true);
    linePassword->setEchoMode(QLineEdit::Password);
    linePassword->setDragEnabled(false);
    linePassword->setReadOnly(false);
    labPassword = new QLabel(widget);
    labPassword->setObjectName(QStringLiteral("labPassword"));
    labPassword->setGeometry(130, 60, 41, 41);
    checkRemember = new QCheckBox(widget);
    checkRemember->setObjectName(QStringLiteral("checkRemember"));
    checkRemember->setGeometry(130, 120, 151, 31);
    checkAutoLogin = new QCheckBox(widget);
    checkAutoLogin->setObjectName(QStringLiteral("checkAutoLogin"));
    checkAutoLogin->setGeometry(280, 120, 151, 31);
    butLogin = new QPushButton(widget);
    butLogin->setObjectName(QStringLiteral("butLogin"));
    butLogin->setGeometry(150, 210, 211, 51);
    labDeviceLogin = new QLabel(widget);
    labDeviceLogin->setObjectName(QStringLiteral("labDeviceLogin"));
    labDeviceLogin->setGeometry(20, 266, 471, 28);
    labDeviceLogin->setAlignment(Qt::AlignCenter);
    labDeviceLogin->setWordWrap(true);

    // Step 1: the busy indicator on the inner panel, freed with it.
    m_pWaiting = new CWaitingDialog(widget);
    m_pWaiting->setGeometry(200, 130, 80, 80);
    // It lies over the remember boxes: shown only while a login waits.
    m_pWaiting->hide();

    // Step 2: typed text starts right of the icons.
    lineUserName->setTextMargins(kIconWidth, 0, 0, 0);
    linePassword->setTextMargins(kIconWidth, 0, 0, 0);
    CAppContext* ctx = CAppContext::GetInstance();
    // The icon pictures are strips of four columns; style 1 takes the first column, other styles
    // the last.
    const int column = ctx->nStyle == 1 ? 0 : 3;
    labUserName->setPixmap(
        CSkinIcons::GetSpriteColumn(ctx->strResourceFolder + QStringLiteral("/TabImages/UserName.png"), 4, column));
    labPassword->setPixmap(
        CSkinIcons::GetSpriteColumn(ctx->strResourceFolder + QStringLiteral("/TabImages/Password.png"), 4, column));
    // The icons lie over the left ends of the fields.
    labUserName->raise();
    labPassword->raise();

    // Step 3.
    checkRemember->setText(Tr(QStringLiteral(LANG_KEY("Device.Remember Username"))));
    checkAutoLogin->setText(Tr(QStringLiteral(LANG_KEY("Device.Remember Password"))));
    butLogin->setText(Tr(QStringLiteral(LANG_KEY("Login.Login"))));
    setWindowTitle(QString());
    labDeviceLogin->setText(Tr(QStringLiteral(LANG_KEY("Device.Shared devices log in as user:"))) + QLatin1Char(' ')
                            + CCloudRemember::CloudDeviceUser(m_env.ConfigPath()));

    // Step 4.
    const CLOUD_REMEMBER saved = CCloudRemember::Read(m_env.ConfigPath(), m_group);
    // The box states are restored on their own, and a saved name or password is filled in only
    // when its flag is set.
    checkRemember->setChecked(saved.rememberUser);
    if (saved.rememberUser)
        lineUserName->setText(saved.user);
    checkAutoLogin->setChecked(saved.rememberPass);
    if (saved.rememberPass)
        linePassword->setText(saved.password);

    m_pTimeout = new QTimer(this);
    m_pTimeout->setObjectName(QStringLiteral("waitTimer"));
    // The interval sets how often the clock is checked, not how long a login may take; the limit
    // is m_deadline.
    m_pTimeout->setInterval(m_env.pollMs);
    connect(m_pTimeout, &QTimer::timeout, this, &CCloudLoginPanel::CheckTimeout);
}

CCloudLoginPanel::~CCloudLoginPanel() = default;

// Returns true once the request has been handed to Post, which says nothing about the login
// itself. False means the input was rejected and the form left as it was, with no settings written
// and no wait begun.
bool CCloudLoginPanel::StartLogin()
{
    const QString account = lineUserName->text();
    const QString password = linePassword->text();
    const QString problem = CCloudRules::LoginProblem(account, password);
    if (!problem.isEmpty()) {
        m_env.TellKey(problem);
        return false;
    }
    CLOUD_REMEMBER typed;
    typed.rememberUser = checkRemember->isChecked();
    typed.user = account;
    typed.rememberPass = checkAutoLogin->isChecked();
    typed.password = password;
    // Written before the platform answers, so the settings follow the latest attempt that passed
    // the input check, even if that login then fails.
    CCloudRemember::Write(m_env.ConfigPath(), m_group, typed);

    m_pWaiting->SetShowWhenStopped(true);
    m_pWaiting->StartSpin();
    m_pWaiting->show();
    // Raised because the indicator overlaps the remember boxes and has to lie above its sibling
    // widgets.
    m_pWaiting->raise();
    // Disabling the panel also disables its child widgets, so the button cannot start a second
    // login during the wait.
    widget->setEnabled(false);
    // The wait is set up before the request is posted. An answer handled while Post is still
    // running could then be ended by EndWait; set afterwards, the flag and timer would start a
    // wait for an answer that had already come.
    m_waiting = true;
    m_deadline = m_env.NowMs() + CCloudRules::kLoginTimeoutMs;
    m_pTimeout->start();

    Inner_Msg_t msg = CCloudRules::Request(m_loginCode, account, password);
    // The return value is not used: a request that could not be posted ends through the timeout
    // like one that got no answer.
    m_env.Post(msg);
    return true;
}

void CCloudLoginPanel::EndWait()
{
    // Takes back what StartLogin set up: timer, flag, indicator and lock. The typed text stays, so
    // the user can try again at once. Calling it with no wait running leaves the form idle and
    // enabled.
    m_pTimeout->stop();
    m_waiting = false;
    m_pWaiting->StopSpin();
    m_pWaiting->SetShowWhenStopped(false);
    m_pWaiting->hide();
    widget->setEnabled(true);
}

void CCloudLoginPanel::CheckTimeout()
{
    // The deadline counts as reached when the clock equals it, and a tick outside a wait has no
    // effect.
    if (!m_waiting || m_env.NowMs() < m_deadline)
        return;
    // No answer: the request was dropped (no cloud SDK) or the platform is gone.
    EndWait();
    // Shown after EndWait because the default message box is modal and keeps handling events: a
    // timer still running would call CheckTimeout again and open another box on top.
    m_env.TellKey(QStringLiteral(LANG_KEY("Network error")));
}
