/*
 * Declares a dialog that keeps its question page and its password page in one stack and holds a
 * single CPasswordReset by value, so that object's state spans both pages.
 */
#pragma once

#include "pages/login/passwordreset.h"
#include "widgets/titledialog.h"

class CPasswordStep;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Password reset of the administrator: the three stored security questions, then a new
// password under the wizard's rules.
class CForgotpwd : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CForgotpwd(QWidget* parent = nullptr);
    ~CForgotpwd() override;

    // Hands out the dialog's own object by reference, not a copy: changes made through it act on
    // this dialog, and the reference must not outlive it.
    CPasswordReset& Reset() { return m_reset; }

private slots:
    void butNext_click();
    void butCancel_click();
    void butOK_click();
    void GradeChanged(const QString& text);

private:
    QWidget* BuildPasswordPage();
    QWidget* BuildQuestionPage();

    QStackedWidget* stackedWidget = nullptr;
    CPasswordStep* m_pPassword = nullptr;
    QPushButton* btnOk = nullptr;
    QLabel* labQuestionText[3] = {nullptr, nullptr, nullptr}; // labQuestion11, 22, 33
    QLineEdit* lineAnswer[3] = {nullptr, nullptr, nullptr};
    QLabel* labError = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* butCancel = nullptr;
    CPasswordReset m_reset;
};
