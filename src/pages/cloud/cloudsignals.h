#pragma once

#include <QObject>

// The main window's cloud-account results as the cloud panels hear them. The environment relays
// the main window's signals here; tests emit them directly.
class CCloudSignals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // type: a NOTIFY_CLOUD_*_RESULT code; error: the platform's result code, 0 for success.
    void sig_NuvoResult(int type, int error);
    // loggedIn: non-zero when the account is logged in; error: the platform's login error.
    void sig_CirLoginResult(int loggedIn, int error);
};
