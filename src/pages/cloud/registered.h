#pragma once

#include "pages/cloud/cloudcodedialog.h"

// Registers a new nuvola account: code sent to the phone number or e-mail address, then the code
// and the new account's password, typed twice.
class CRegistered : public CCloudCodeDialog
{
    Q_OBJECT
public:
    explicit CRegistered(QWidget* parent = nullptr, CCloudEnv env = {});
};
