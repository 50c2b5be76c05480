#pragma once

#include "pages/cloud/cloudcodedialog.h"

// Sets a new password for an existing nuvola account with a code sent to its phone number or
// e-mail address.
class CForget : public CCloudCodeDialog
{
    Q_OBJECT
public:
    explicit CForget(QWidget* parent = nullptr, CCloudEnv env = {});
};
