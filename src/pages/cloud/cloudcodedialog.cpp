/*
 * Builds a form for an account name, a verification code and a password, and turns its two actions
 * into requests for the logic layer. Both follow one path: read the fields, let CCloudRules name a
 * problem, then either show it or post the request. Asking for a code locks its button until
 * slot_code runs, which the cooldown timer also triggers. Sending the form closes the dialog
 * without waiting for the outcome.
 */
#include "pages/cloud/cloudcodedialog.h"

#include "core/initlanguage.h"
#include "pages/cloud/cloudrules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}
} // namespace

// env is moved into m_env, so the body has to read m_env and not the parameter. m_texts copies the
// const char pointers, not the strings behind them; after construction just its two request codes
// are read.
CCloudCodeDialog::CCloudCodeDialog(QWidget* parent, CCloudEnv env, const Texts& texts)
    : CTitleDialog(parent, true), m_env(std::move(env)), m_texts(texts)
{
    QWidget* form = AddContentForm(texts.formName, texts.formSize, QStringLiteral("layoutForm"));
    auto* verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    auto* gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    verticalLayout->addLayout(gridLayout);

    // The three helpers make form the parent of what they create, so the widgets are deleted with
    // it and the member pointers must not be deleted separately.
    auto label = [form](const char* name, const char* key) {
        auto* l = new QLabel(Tr(QString::fromLatin1(key)), form);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumHeight(23);
        return l;
    };
    auto line = [form](const char* name) {
        auto* e = new QLineEdit(form);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumHeight(23);
        return e;
    };
    auto button = [form](const char* name, const char* key) {
        auto* b = new QPushButton(Tr(QString::fromLatin1(key)), form);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(75, 23);
        return b;
    };
    labPhone = label("labPhone", LANG_KEY("Device.phone/email:"));
    linePhone = line("linePhone");
    // Room for a whole e-mail address.
    linePhone->setMinimumWidth(190);
    btnGetcode = button("btnGetcode", LANG_KEY("Device.Get verification code:"));
    labCode = label("labCode", LANG_KEY("Device.verification code:"));
    lineCode = line("lineCode");
    labPassword = label("labPassword", texts.passwordLabel);
    linePassword = line("linePassword");
    linePassword->setEchoMode(QLineEdit::Password);
    gridLayout->addWidget(labPhone, 0, 0);
    gridLayout->addWidget(linePhone, 0, 1);
    gridLayout->addWidget(btnGetcode, 0, 2);
    gridLayout->addWidget(labCode, 1, 0);
    gridLayout->addWidget(lineCode, 1, 1);
    gridLayout->addWidget(labPassword, 2, 0);
    gridLayout->addWidget(linePassword, 2, 1);
    int row = 3;
    // Without this block lineConfirm stays null, which btnOK_clicked takes as the sign that no
    // repeat is asked for. The button row then sits in row 3 instead of row 4.
    if (texts.confirmPassword) {
        labConfirm = label("labConfirm", LANG_KEY("Device.confirm password:"));
        lineConfirm = line("lineConfirm");
        lineConfirm->setEchoMode(QLineEdit::Password);
        gridLayout->addWidget(labConfirm, row, 0);
        gridLayout->addWidget(lineConfirm, row, 1);
        ++row;
    }
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOK = button("btnOK", texts.okText);
    btnCancel = button("btnCancel", LANG_KEY("Device.Cancel"));
    horizontalLayout->addWidget(btnOK);
    horizontalLayout->addWidget(btnCancel);
    gridLayout->addLayout(horizontalLayout, row, 0, 1, 3);

    SetTitle(Tr(QString::fromLatin1(texts.title)));
    setWindowTitle(Title());

    // A repeating timer polls the clock of m_env rather than firing once after the full wait, so
    // an injected clock decides when the cooldown ends.
    m_pCooldown = new QTimer(this);
    m_pCooldown->setObjectName(QStringLiteral("codeTimer"));
    m_pCooldown->setInterval(m_env.pollMs);
    connect(m_pCooldown, &QTimer::timeout, this, &CCloudCodeDialog::CheckCooldown);
    connect(btnGetcode, &QPushButton::clicked, this, &CCloudCodeDialog::btnGetCode);
    connect(btnOK, &QPushButton::clicked, this, &CCloudCodeDialog::btnOK_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &CCloudCodeDialog::btnCancel_clicked);
}

CCloudCodeDialog::~CCloudCodeDialog() = default;

void CCloudCodeDialog::btnGetCode()
{
    const QString phone = linePhone->text();
    // An empty string means the request may go out; otherwise it is a translation key, which is
    // why TellKey shows it and not Tell.
    const QString problem = CCloudRules::CodeRequestProblem(phone);
    if (!problem.isEmpty()) {
        m_env.TellKey(problem);
        return;
    }
    Inner_Msg_t msg = CCloudRules::Request(m_texts.codeRequest, phone);
    m_env.Post(msg);
    btnGetcode->setEnabled(false);
    // Without any answer (no cloud SDK, platform gone) the button comes back after a while.
    m_codeDeadline = m_env.NowMs() + CCloudRules::kCodeCooldownMs;
    m_pCooldown->start();
}

void CCloudCodeDialog::btnOK_clicked()
{
    const QString phone = linePhone->text();
    const QString code = lineCode->text();
    const QString password = linePassword->text();
    // confirm is a local copy because SubmitProblem receives its address; a null address tells it
    // that there is no repeated password to compare.
    const QString confirm = lineConfirm ? lineConfirm->text() : QString();
    const QString problem = CCloudRules::SubmitProblem(phone, code, password, lineConfirm ? &confirm : nullptr);
    if (!problem.isEmpty()) {
        m_env.TellKey(problem);
        return;
    }
    // Here the password comes before the code, while SubmitProblem takes the code first. Both are
    // strings, so the compiler would not notice a swap.
    Inner_Msg_t msg = CCloudRules::Request(m_texts.submitRequest, phone, password, code);
    m_env.Post(msg);
    // Accepted whatever Post returned: the dialog result says that a request was issued, not that
    // the platform agreed.
    accept();
}

void CCloudCodeDialog::btnCancel_clicked()
{
    close();
}

void CCloudCodeDialog::slot_code()
{
    // Runs for an answer as well as for an expired cooldown. Stopping a stopped timer does
    // nothing, so an answer that comes after the deadline merely enables the button again.
    m_pCooldown->stop();
    btnGetcode->setEnabled(true);
}

void CCloudCodeDialog::CheckCooldown()
{
    // The button returns at the first tick at or after the deadline, so it can be about one pollMs
    // interval late.
    if (m_env.NowMs() >= m_codeDeadline)
        slot_code();
}
