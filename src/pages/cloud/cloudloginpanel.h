#pragma once

#include "pages/cloud/cloudenv.h"

#include <QWidget>

class CWaitingDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What the nuvola and the CirrusCloud account panels share: the form with account, password, the
// two remember boxes and the login button on an inner panel at fixed positions, the busy
// indicator, the remembered settings and the login that waits for its result.
class CCloudLoginPanel : public QWidget
{
    Q_OBJECT
public:
    ~CCloudLoginPanel() override;

    QWidget* widget = nullptr; // the inner panel holding every control
    QLineEdit* lineUserName = nullptr;
    QLabel* labUserName = nullptr;
    QLineEdit* linePassword = nullptr;
    QLabel* labPassword = nullptr;
    QCheckBox* checkRemember = nullptr;
    QCheckBox* checkAutoLogin = nullptr;
    QPushButton* butLogin = nullptr;
    // The user name devices of the account will log in with, for review.
    QLabel* labDeviceLogin = nullptr;
    CWaitingDialog* m_pWaiting = nullptr;

    bool IsWaiting() const { return m_waiting; }

signals:
    void sig_LoginSuccess();

protected:
    CCloudLoginPanel(QWidget* parent, CCloudEnv env, const QString& formName, const QSize& formSize,
                     const QString& group, qint32 loginCode);

    // Checks the fields, remembers them, posts the login and waits; false when a check failed.
    bool StartLogin();
    // The result came: the indicator stops and the panel is enabled again.
    void EndWait();

    CCloudEnv m_env;

private:
    void CheckTimeout();

    QString m_group;
    qint32 m_loginCode = 0;
    bool m_waiting = false;
    qint64 m_deadline = 0;
    QTimer* m_pTimeout = nullptr;
};
