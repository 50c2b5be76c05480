#pragma once

#include <QDialog>

// Stand-in for the login dialog until it is built: OK/Cancel only, no user is logged
// in, so automatic login never succeeds and the dialog is always shown.
class CLogin : public QDialog
{
    Q_OBJECT
public:
    explicit CLogin(QWidget* parent = nullptr);
    ~CLogin() override;

    // 1 when accepted (or, once logins exist, when automatic login succeeded).
    int ExecWithAutoLogin();
};
