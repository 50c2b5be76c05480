#pragma once

#include "pages/cloud/cloudloginpanel.h"

class CCloudCodeDialog;

// The nuvola account panel of the Devices page: login, registration and password recovery, and
// the one place where every nuvola account result arrives and a failure is shown.
class CLoginnuvola : public CCloudLoginPanel
{
    Q_OBJECT
public:
    explicit CLoginnuvola(QWidget* parent = nullptr, CCloudEnv env = {});
    ~CLoginnuvola() override;

    QPushButton* butInitialization = nullptr;
    QPushButton* butForget = nullptr;

signals:
    void sig_code();
    void sig_updataTable();
    // A code request failed: the open dialog may ask again.
    void sig_codeFailed();

public slots:
    void btnLoginclicked();
    void btnInitclicked();
    void btnForgrtclicked();
    void slot_NuvoResult(int type, int error);

private:
    void RunCodeDialog(CCloudCodeDialog* dialog);
};
