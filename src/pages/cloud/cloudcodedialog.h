#pragma once

#include "pages/cloud/cloudenv.h"
#include "widgets/titledialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What registration and password recovery share: phone number or e-mail address, a button that
// asks the platform for a verification code, the code and the password, and OK that sends the
// whole request and closes at once. The nuvola panel shows the answers.
class CCloudCodeDialog : public CTitleDialog
{
    Q_OBJECT
public:
    ~CCloudCodeDialog() override;

    QLabel* labPhone = nullptr;
    QLineEdit* linePhone = nullptr;
    QPushButton* btnGetcode = nullptr;
    QLabel* labCode = nullptr;
    QLineEdit* lineCode = nullptr;
    QLabel* labPassword = nullptr;
    QLineEdit* linePassword = nullptr;
    // The password typed again; only when the dialog asks for it.
    QLabel* labConfirm = nullptr;
    QLineEdit* lineConfirm = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnGetCode();
    void btnOK_clicked();
    void btnCancel_clicked();
    // The platform answered the code request: the button may be used again.
    void slot_code();

protected:
    struct Texts
    {
        QString formName;
        QSize formSize;
        const char* title;
        const char* passwordLabel;
        const char* okText;
        qint32 codeRequest;
        qint32 submitRequest;
        bool confirmPassword;
    };
    CCloudCodeDialog(QWidget* parent, CCloudEnv env, const Texts& texts);

private:
    void CheckCooldown();

    CCloudEnv m_env;
    Texts m_texts;
    qint64 m_codeDeadline = 0;
    QTimer* m_pCooldown = nullptr;
};
