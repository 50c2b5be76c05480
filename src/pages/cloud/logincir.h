#pragma once

#include "pages/cloud/cloudloginpanel.h"

// The CirrusCloud account panel of the Devices page.
class CLoginCir : public CCloudLoginPanel
{
    Q_OBJECT
public:
    explicit CLoginCir(QWidget* parent = nullptr, CCloudEnv env = {});
    ~CLoginCir() override;

public slots:
    void btnLoginclicked();
    void slot_CirLoginResult(int loggedIn, int error);
};
