/*
 * Holds the user at a modal password box until the logged-in user's password is typed. A click on
 * OK enciphers the input and compares it with the stored cipher text: a match sets m_bUnlocked and
 * accepts, a miss sets m_retryAt and starts a timer that polls until the next try is allowed.
 * m_bUnlocked is the flag that reject, closeEvent and the loop of LockUntilUnlocked consult, so no
 * other way of ending the dialog gets past the lock.
 */
#include "mainwindow/lockdialog.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "data/xmluserinfo.h"
#include "widgets/skinstyle.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// The empty Clock makes Now fall back to the system time.
CLockDialog::CLockDialog(QWidget* parent) : CLockDialog(parent, &XMLUserInfo::GetUserPassword, Clock())
{
}

CLockDialog::CLockDialog(QWidget* parent, PasswordSource source, Clock clock)
    : CTitleDialog(parent, true), m_source(std::move(source)), m_clock(std::move(clock))
{
    QWidget* central = AddContentForm(QStringLiteral("CLockDialogClass"), QSize(340, 180),
                                      QStringLiteral("horizontalLayout_2"), true);

    auto* row = new QWidget(central);
    row->setObjectName(QStringLiteral("layoutWidget"));
    row->setGeometry(30, 40, 271, 22);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setObjectName(QStringLiteral("horizontalLayout"));
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_pLabPassword = new QLabel(row);
    m_pLabPassword->setObjectName(QStringLiteral("labPassword"));
    m_pLabPassword->setText(Translate("Main.Input password to unlock:"));
    rowLayout->addWidget(m_pLabPassword);
    m_pPassword = new QLineEdit(row);
    m_pPassword->setObjectName(QStringLiteral("linePassword"));
    m_pPassword->setEchoMode(QLineEdit::Password);
    rowLayout->addWidget(m_pPassword);

    m_pError = new QLabel(central);
    m_pError->setObjectName(QStringLiteral("labError"));
    m_pError->setGeometry(60, 70, 201, 20);
    m_pError->setStyleSheet(QStringLiteral("color:red;"));
    m_pError->setAlignment(Qt::AlignCenter);

    m_pOk = new QPushButton(central);
    m_pOk->setObjectName(QStringLiteral("btnOk"));
    m_pOk->setGeometry(220, 100, 75, 23);
    m_pOk->setFixedSize(75, 23);
    m_pOk->setText(Translate("MyCtrl.OK"));
    m_pOk->setDefault(true);

    SetTitle(Translate("Main.Lock Screen"));
    SetCloseButtonVisible(false);

    m_pWait = new QTimer(this);
    m_pWait->setObjectName(QStringLiteral("retryWait"));
    // A poll rather than a single shot: OK comes back at the first tick at or after m_retryAt, so
    // up to about 200 ms late.
    m_pWait->setInterval(200);
    connect(m_pWait, &QTimer::timeout, this, &CLockDialog::UpdateRetryWait);
    connect(m_pOk, &QPushButton::clicked, this, &CLockDialog::slo_btnOk_click);
    m_pPassword->setFocus();
}

CLockDialog::~CLockDialog() = default;

// m_retryAt is a point on this same scale, so both must come from one clock.
qint64 CLockDialog::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

qint64 CLockDialog::RetryDelayMs(int failures)
{
    if (failures <= 0)
        return 0;
    constexpr qint64 kMaxMs = 30000;
    // Doubles from one second: 1 failure gives 1000 ms, 5 give 16000, and 6 give 32000, which qMin
    // cuts to 30000. Higher counts skip the shift, which would overflow once the count grew large.
    return failures > 6 ? kMaxMs : qMin(kMaxMs, qint64(1000) << (failures - 1));
}

bool CLockDialog::PasswordMatches(const QString& typed) const
{
    // The typed password is enciphered the way the stored one was and the cipher texts are
    // compared, so the stored password is never deciphered.
    const QString user = CAppContext::GetInstance()->strUserName;
    if (user.isEmpty() || !m_source)
        return false;
    const QString stored = m_source(user);
    QString cipher;
    // A user without a stored password, or a failed encryption, counts as a mismatch; two empty
    // texts must not compare as equal.
    if (stored.isEmpty() || EncryptPasswordToHex(typed, cipher, user) != 1)
        return false;
    // Both sides are hex text, where upper and lower case digits mean the same.
    return cipher.compare(stored, Qt::CaseInsensitive) == 0;
}

void CLockDialog::slo_btnOk_click()
{
    // Checked here as well as through the disabled button, so a call by another route cannot
    // shorten the wait. m_retryAt starts at 0, which lets the first try through.
    if (Now() < m_retryAt)
        return;
    // An empty input is not counted as a failure and starts no wait.
    if (m_pPassword->text().isEmpty()) {
        m_pError->setText(Translate("Main.Please input password!"));
        return;
    }
    if (PasswordMatches(m_pPassword->text())) {
        // Set before accept, so that whatever runs while the dialog ends already finds it
        // unlocked.
        m_bUnlocked = true;
        m_nFailures = 0;
        accept();
        return;
    }
    m_pError->setText(Translate("Main.Invalid Password!"));
    ++m_nFailures;
    // Uses the count just raised: the third miss in a row waits 4000 ms.
    m_retryAt = Now() + RetryDelayMs(m_nFailures);
    m_pOk->setEnabled(false);
    m_pWait->start();
}

void CLockDialog::UpdateRetryWait()
{
    if (Now() < m_retryAt)
        return;
    m_pWait->stop();
    m_pOk->setEnabled(true);
}

void CLockDialog::reject()
{
    // Esc and every other way of dismissing end nothing while locked.
    if (m_bUnlocked)
        CTitleDialog::reject();
}

void CLockDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would turn Esc into a reject; the key is swallowed before it gets there.
    if (event->key() == Qt::Key_Escape)
        return;
    CTitleDialog::keyPressEvent(event);
}

void CLockDialog::closeEvent(QCloseEvent* event)
{
    if (m_bUnlocked)
        event->accept();
    else
        event->ignore();
}

void CLockDialog::LockUntilUnlocked(QWidget* parent)
{
    CLockDialog dialog(parent);
    dialog.resize(325, 169);
    dialog.setModal(true);
    // The same object runs again each round, so the failure count and a running wait carry over.
    while (!dialog.IsUnlocked())
        dialog.exec();
}
