#pragma once

#include "widgets/titledialog.h"

class CPasswordStep;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The first-run wizard: page 1 the administrator password, page 2 three security questions
// with their answers. Finishing writes the installation's first documents and settings
// (CFirstRunSetup) and may log the administrator in at once.
class CInitialization : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CInitialization(QWidget* parent = nullptr);
    ~CInitialization() override;

private slots:
    void butNext_click();
    void butCancel_click();
    void butFinsh_click();
    // Back from the questions to the password, which keeps what was typed.
    void butBack_click();
    void GradeChanged(const QString& text);

private:
    QWidget* BuildPasswordPage();
    QWidget* BuildQuestionPage();
    QWidget* StepMarks(QWidget* parent, int page);

    QStackedWidget* stackedWidget = nullptr;
    CPasswordStep* m_pPassword = nullptr;
    QCheckBox* checkLogin = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* butCancel = nullptr;
    QComboBox* comQuestion[3] = {nullptr, nullptr, nullptr};
    QLineEdit* lineAnswer[3] = {nullptr, nullptr, nullptr};
    QLabel* labError[3] = {nullptr, nullptr, nullptr}; // labError3, labError4, labError5
    QPushButton* btnOk = nullptr;
    QPushButton* btnBack = nullptr;
};
