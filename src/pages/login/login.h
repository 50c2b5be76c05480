#pragma once

#include "pages/login/logincheck.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The login dialog shown before the main window: user name, password, "remember" and
// "automatic login" (kept in Config.ini [Login]); frameless, painted with the skin's
// background picture and moved by dragging its background.
class CLogin : public QDialog
{
    Q_OBJECT
public:
    // clock: milliseconds for the wait after failed attempts (tests pass a fake one).
    explicit CLogin(QWidget* parent = nullptr, CAttemptThrottle::Clock clock = CAttemptThrottle::Clock());
    ~CLogin() override;

    // 1 after a successful login (automatic, without showing the dialog, or through it);
    // 0 when the dialog is rejected. automatic false: the dialog is shown whatever the saved
    // settings say, its automatic login unticked as a switch of user leaves it.
    int ExecWithAutoLogin(bool automatic = true);

    CLoginCheck& Check() { return m_check; }

private slots:
    void btnSee_click();
    void butclose_click();
    void butForget_click();
    void autologin_click();
    void remember_click();
    void butLogin_click();
    void slot_HTTPS_Resp(int type, QByteArray bytearray);
    void slot_HTTPS_error();
    void lineUserName_Changed(const QString& text);
    void UpdateWait();
    void ForgetRememberedPassword();
    // The placeholder and the eye of a remembered password, or of none.
    void ShowRemembered(bool remembered);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    bool TryLogin(bool automatic);
    QString WaitText() const;

    QWidget* m_pForm = nullptr;
    QWidget* centralWidget = nullptr;
    QLineEdit* lineUserName = nullptr;
    QLineEdit* linePassword = nullptr;
    QLabel* labUserName = nullptr;
    QLabel* labPassword = nullptr;
    QCheckBox* checkRemember = nullptr;
    QCheckBox* checkAutoLogin = nullptr;
    QPushButton* butLogin = nullptr;
    QPushButton* butForget = nullptr;
    QPushButton* butclose = nullptr;
    QLabel* labImageCode = nullptr;
    QLineEdit* lineImageCode = nullptr;
    QPushButton* btnSee = nullptr;
    QLabel* labWait = nullptr;
    QTimer* m_pWaitTimer = nullptr;
    // The remembered password, kept out of the field; empty once the operator types.
    QString m_remembered;

    QPoint m_pressPos;
    bool m_bDrag = false;
    QPixmap m_background;
    QVBoxLayout* m_pOuterLayout = nullptr;
    CLoginCheck m_check;
};
