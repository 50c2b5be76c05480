/*
 * Lets the user set a new administrator password after answering the three stored security
 * questions. The dialog holds two pages in a stack: the questions are shown first, and only right
 * answers lead to the password page. CPasswordReset checks the answers, limits how soon they may
 * be tried again and stores the password; CPasswordStep provides the password fields, their grade
 * and their check. This code builds the pages, moves between them and shows the errors.
 */
#include "pages/login/forgotpwd.h"

#include "core/initlanguage.h"
#include "pages/login/firstrunsetup.h"
#include "pages/login/loginform.h"
#include "pages/login/passwordstep.h"
#include "widgets/messageseam.h"
#include "widgets/skinstyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

CForgotpwd::CForgotpwd(QWidget* parent) : CTitleDialog(parent, true)
{
    setObjectName(QStringLiteral("CForgotpwd"));
    QWidget* central = AddContentForm(QStringLiteral("CForgotpwdClass"), QSize(541, 357),
                                      QStringLiteral("verticalLayout"));
    SetTitle(Translate(QStringLiteral("Login.Password Reset")));
    // The stack must exist before the pages are built, since both builders pass it to NewPage.
    stackedWidget = LoginForm::AddStack(central);
    // The order of adding fixes the page numbers used later: 0 is the password page and 1 the
    // question page, which is therefore chosen explicitly as the first one shown.
    stackedWidget->addWidget(BuildPasswordPage());
    stackedWidget->addWidget(BuildQuestionPage());
    stackedWidget->setCurrentIndex(1);

    // The buttons and the password field are created by the page builders, so they can be
    // connected only after both have run.
    connect(btnNext, &QPushButton::clicked, this, &CForgotpwd::butNext_click);
    connect(butCancel, &QPushButton::clicked, this, &CForgotpwd::butCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CForgotpwd::butOK_click);
    connect(m_pPassword->linePassword, &QLineEdit::textChanged, this, &CForgotpwd::GradeChanged);
    // Set once the form is built: controls made into a styled dialog kept the toolkit's plain check
    // box until the dialog's sheet was set again.
    setStyleSheet(styleSheet() + ReadSkinStyle(QStringLiteral("loginsheet.qss")));
    lineAnswer[0]->setFocus();
}

CForgotpwd::~CForgotpwd() = default;

QWidget* CForgotpwd::BuildPasswordPage()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = LoginForm::NewPage(stackedWidget, "page", column);
    column->addLayout(
        LoginForm::Heading(page, "labIcon", "labTitle",
                           Translate(QStringLiteral("Login.Please set admin password at fiest installation!")), true));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    m_pPassword = new CPasswordStep(page, grid, 0);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    // Not made the default button here, because the question page is shown first; butNext_click
    // hands the default over.
    btnOk = LoginForm::Button(page, "btnOk", Translate(QStringLiteral("Login.OK")));
    LoginForm::AddButtonRow(column, btnOk);
    QWidget::setTabOrder(m_pPassword->linePassword, m_pPassword->lineConfirm);
    QWidget::setTabOrder(m_pPassword->lineConfirm, btnOk);
    return page;
}

QWidget* CForgotpwd::BuildQuestionPage()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = LoginForm::NewPage(stackedWidget, "page_2", column);
    column->addLayout(LoginForm::Heading(page, "labIcon2", "labTitle2",
                                         Translate(QStringLiteral("Login.Please answer these security questions!")),
                                         false));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // A question and its answer stand together; the three pairs one even gap apart.
    constexpr int kPairGap = 10;
    static const char* const kQuestionTexts[3] = {LANG_KEY("Login.Question 1"), LANG_KEY("Login.Question 2"),
                                                  LANG_KEY("Login.Question 3")};
    QWidget* previous = nullptr;
    for (int i = 0; i < 3; ++i) {
        QLabel* question = LoginForm::Label(page, QStringLiteral("labQuestion%1").arg(i + 1),
                                            Translate(QString::fromLatin1(kQuestionTexts[i])));
        question->setFixedWidth(75);
        // Both markers are replaced by the same number, so the names are labQuestion11,
        // labQuestion22 and labQuestion33, distinct from the captions labQuestion1 to
        // labQuestion3.
        labQuestionText[i] = LoginForm::Label(page, QStringLiteral("labQuestion%1%1").arg(i + 1),
                                              CPasswordReset::StoredQuestion(i));
        // The question comes from stored data, so it is shown literally and anything that looks
        // like markup is not interpreted.
        labQuestionText[i]->setTextFormat(Qt::PlainText);
        QLabel* answer = LoginForm::Label(page, QStringLiteral("labAnswer%1").arg(i + 1),
                                          Translate(QStringLiteral("Login.Answer")));
        answer->setMinimumWidth(75);
        lineAnswer[i] = new QLineEdit(page);
        lineAnswer[i]->setObjectName(QStringLiteral("lineAnswer%1").arg(i + 1));
        lineAnswer[i]->setMinimumHeight(23);
        lineAnswer[i]->setMaxLength(CFirstRunSetup::MaxAnswerBytes());
        // Each pair takes two grid rows and leaves a third as the gap: the pairs start at rows 0,
        // 3 and 6, and rows 2 and 5 get the gap height.
        const int row = i * 3;
        if (i > 0)
            grid->setRowMinimumHeight(row - 1, kPairGap);
        grid->addWidget(question, row, 0);
        grid->addWidget(labQuestionText[i], row, 1);
        grid->addWidget(answer, row + 1, 0);
        grid->addWidget(lineAnswer[i], row + 1, 1);
        // Null in the first pass, as there is no field before it. After the loop it holds the
        // third answer field, from which the tab order goes on to Next.
        if (previous)
            QWidget::setTabOrder(previous, lineAnswer[i]);
        previous = lineAnswer[i];
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    labError = LoginForm::Label(page, QStringLiteral("labError"));
    labError->setStyleSheet(QStringLiteral("color:red;"));
    labError->setWordWrap(true);
    column->addWidget(labError);
    btnNext = LoginForm::Button(page, "btnNext", Translate(QStringLiteral("Login.Next")));
    // Pressing Enter in an answer field thus works like a click on Next.
    btnNext->setDefault(true);
    butCancel = LoginForm::Button(page, "butCancel", Translate(QStringLiteral("Login.Cancel")));
    LoginForm::AddButtonRow(column, btnNext, butCancel);
    QWidget::setTabOrder(previous, btnNext);
    QWidget::setTabOrder(btnNext, butCancel);
    return page;
}

void CForgotpwd::GradeChanged(const QString& text)
{
    m_pPassword->UpdateGrade(text);
}

void CForgotpwd::butNext_click()
{
    // All three answers are handed over together, and an error keeps the question page with the
    // typed text in place, so the user can correct it.
    const QString answers[3] = {lineAnswer[0]->text(), lineAnswer[1]->text(), lineAnswer[2]->text()};
    switch (m_reset.CheckAnswers(answers)) {
    case CPasswordReset::Empty: labError->setText(Translate(QStringLiteral("Login.please fill in answer!"))); return;
    case CPasswordReset::Wrong:
        labError->setText(
            Translate(QStringLiteral("Login.The answer you entered is incorrect,please re-enter the answer!")));
        return;
    case CPasswordReset::TooSoon:
        labError->setText(
            Translate(QStringLiteral("Login.Too many failed attempts. Please wait %1 seconds and try again."))
                .arg((m_reset.MsUntilAllowed() + 999) / 1000));
        return;
    case CPasswordReset::Right: break;
    }
    // Reached only for right answers; the other results return above. The default button moves
    // along with the page, so Enter now confirms the password.
    stackedWidget->setCurrentIndex(0);
    btnNext->setDefault(false);
    btnOk->setDefault(true);
    m_pPassword->linePassword->setFocus();
}

void CForgotpwd::butCancel_click()
{
    close();
}

void CForgotpwd::butOK_click()
{
    // A failed check leaves the dialog open on the password page and stores nothing.
    if (!m_pPassword->RunCheck())
        return;
    // Zero means stored. After any other result the user sees the message and the dialog closes
    // too, so a new try starts again with the questions.
    if (CPasswordReset::SetAdminPassword(m_pPassword->linePassword->text()) != 0)
        CMessageSeam::Show(Translate(QStringLiteral("Login.The new password could not be stored.")));
    close();
}
