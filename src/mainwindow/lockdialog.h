#pragma once

#include "widgets/titledialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Screen lock: a modal framed dialog left only by typing the logged-in user's password.
// Neither Esc nor a close request of the window manager ends it. After each wrong password
// the OK button waits a growing delay (1 s, 2 s, 4 s ... up to 30 s) before the next try.
class CLockDialog : public CTitleDialog
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    // The stored (enciphered) password of a user name.
    using PasswordSource = std::function<QString(const QString& userName)>;

    explicit CLockDialog(QWidget* parent = nullptr);
    // Test seam: where the stored password comes from and the clock of the retry delay.
    CLockDialog(QWidget* parent, PasswordSource source, Clock clock);
    ~CLockDialog() override;

    bool IsUnlocked() const { return m_bUnlocked; }
    // Milliseconds to wait after the given number of consecutive wrong passwords.
    static qint64 RetryDelayMs(int failures);
    // Locks until the right password is typed: the dialog is run again whenever it ends
    // any other way.
    static void LockUntilUnlocked(QWidget* parent = nullptr);

public slots:
    void reject() override;

private slots:
    void slo_btnOk_click();
    void UpdateRetryWait();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    qint64 Now() const;
    bool PasswordMatches(const QString& typed) const;

    QLabel* m_pLabPassword = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QLabel* m_pError = nullptr;
    QPushButton* m_pOk = nullptr;
    QTimer* m_pWait = nullptr;
    PasswordSource m_source;
    Clock m_clock;
    bool m_bUnlocked = false;
    int m_nFailures = 0;
    qint64 m_retryAt = 0;
};
