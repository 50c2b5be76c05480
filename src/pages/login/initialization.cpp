/*
 * Runs the first-run wizard on a stack of two pages and gathers the entries of both only at the
 * end. Next leads on only when the password step passes its own check, while Back returns without
 * one. Finish tests the three answers, copies the entries into a FIRST_RUN_INPUT and hands it to
 * CFirstRunSetup::Run, whose result either closes the dialog or keeps it open with a message.
 */
#include "pages/login/initialization.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "pages/login/firstrunsetup.h"
#include "pages/login/loginform.h"
#include "pages/login/passwordstep.h"
#include "widgets/messageseam.h"
#include "widgets/skinstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// AddStack has to come before the two builders, since they make their pages on stackedWidget. The
// connects have to follow them, since the builders create the buttons and m_pPassword. The order
// of the two addWidget calls fixes the page indexes, 0 and 1, that butNext_click and butBack_click
// rely on.
CInitialization::CInitialization(QWidget* parent) : CTitleDialog(parent, true)
{
    setObjectName(QStringLiteral("CInitialization"));
    QWidget* central = AddContentForm(QStringLiteral("CInitializationClass"), QSize(600, 362),
                                      QStringLiteral("verticalLayout"));
    SetTitle(Translate(QStringLiteral("Login.Initialization")));
    stackedWidget = LoginForm::AddStack(central);
    stackedWidget->addWidget(BuildPasswordPage());
    stackedWidget->addWidget(BuildQuestionPage());
    stackedWidget->setCurrentIndex(0);

    connect(btnNext, &QPushButton::clicked, this, &CInitialization::butNext_click);
    connect(butCancel, &QPushButton::clicked, this, &CInitialization::butCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CInitialization::butFinsh_click);
    connect(btnBack, &QPushButton::clicked, this, &CInitialization::butBack_click);
    connect(m_pPassword->linePassword, &QLineEdit::textChanged, this, &CInitialization::GradeChanged);
    // Set once the form is built: controls made into a styled dialog kept the toolkit's plain check
    // box until the dialog's sheet was set again.
    setStyleSheet(styleSheet() + ReadSkinStyle(QStringLiteral("loginsheet.qss")));
    m_pPassword->linePassword->setFocus();
}

CInitialization::~CInitialization() = default;

// Builds the row of two step captions at the head of a page. Page 1 highlights the first step, any
// other number the second. The object names end in 1 or 2, so the copies on the two pages stay
// distinct.
QWidget* CInitialization::StepMarks(QWidget* parent, int page)
{
    auto* marks = new QWidget(parent);
    auto* row = new QHBoxLayout(marks);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    // A label's own style sheet outweighs the dialog's, so the caption colour goes with it:
    // white on the current step's accent, muted on the other.
    const QString muted = IsDarkSkin() ? QStringLiteral("#8a9099") : QStringLiteral("#5b6573");
    auto mark = [&](const char* name, const QString& key, const char* picture, bool current) {
        QLabel* label = LoginForm::Label(marks, QString::fromLatin1(name), Translate(key));
        label->setFixedHeight(41);
        label->setAlignment(Qt::AlignCenter);
        // One arg call with all three values replaces the markers in a single pass, so a percent
        // sign followed by a digit in the folder path is not taken for a marker. Chained calls
        // would not give that.
        label->setStyleSheet(QStringLiteral("border-image:url(\"%1%2\");font-size:14px;color:%3;")
                                 .arg(folder, QLatin1String(picture), current ? QStringLiteral("#ffffff") : muted));
        row->addWidget(label, 1);
    };
    if (page == 1) {
        mark("labSetting1", QStringLiteral("Login.1.Passward Setting"), "/Dialog/step1_check.png", true);
        mark("labProtecion1", QStringLiteral("Login.2.Passward Protection"), "/Dialog/step2_normal.png", false);
    } else {
        mark("labSetting2", QStringLiteral("Login.1.Passward Setting"), "/Dialog/step1_normal.png", false);
        mark("labProtecion2", QStringLiteral("Login.2.Passward Protection"), "/Dialog/step2_check.png", true);
    }
    return marks;
}

QWidget* CInitialization::BuildPasswordPage()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = LoginForm::NewPage(stackedWidget, "page", column);
    column->addWidget(StepMarks(page, 1));
    column->addLayout(
        LoginForm::Heading(page, "labIcon", "labTitle",
                           Translate(QStringLiteral("Login.Please set admin password at fiest installation!")), true));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    m_pPassword = new CPasswordStep(page, grid, 0);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    checkLogin = new QCheckBox(Translate(QStringLiteral("Login.Auto Login afterRegistration")), page);
    checkLogin->setObjectName(QStringLiteral("checkLogin"));
    // The check box has to be added after CPasswordStep has been given the grid: rowCount() then
    // names the first row below those already there.
    grid->addWidget(checkLogin, grid->rowCount(), 1);
    btnNext = LoginForm::Button(page, "btnNext", Translate(QStringLiteral("Login.Next")));
    btnNext->setDefault(true);
    butCancel = LoginForm::Button(page, "butCancel", Translate(QStringLiteral("Login.Cancel")));
    LoginForm::AddButtonRow(column, btnNext, butCancel);
    // Each call puts its second widget right after its first, so the chain has to be set from
    // front to back.
    QWidget::setTabOrder(m_pPassword->linePassword, m_pPassword->lineConfirm);
    QWidget::setTabOrder(m_pPassword->lineConfirm, checkLogin);
    QWidget::setTabOrder(checkLogin, btnNext);
    QWidget::setTabOrder(btnNext, butCancel);
    return page;
}

QWidget* CInitialization::BuildQuestionPage()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = LoginForm::NewPage(stackedWidget, "page_2", column);
    column->addWidget(StepMarks(page, 2));
    column->addLayout(LoginForm::Heading(page, "labIcon2", "labTitle2",
                                         Translate(QStringLiteral("Login.Please set security questions!")), true));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    static const char* const kQuestionLabels[3] = {"labQuestion1", "labQuestion2", "labQuestion3"};
    static const char* const kQuestionTexts[3] = {LANG_KEY("Login.Question 1"), LANG_KEY("Login.Question 2"),
                                                  LANG_KEY("Login.Question 3")};
    static const char* const kAnswerLabels[3] = {"labAnswer1", "labAnswer2", "labAnswer3"};
    static const char* const kErrorLabels[3] = {"labError3", "labError4", "labError5"};
    // An invisible icon, one pixel wide and 24 high, holds the list entries to at least that
    // height without shifting their text noticeably.
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    QWidget* previous = nullptr;
    for (int i = 0; i < 3; ++i) {
        QLabel* question = LoginForm::Label(page, QString::fromLatin1(kQuestionLabels[i]),
                                            Translate(QString::fromLatin1(kQuestionTexts[i])));
        question->setFixedWidth(75);
        comQuestion[i] = new QComboBox(page);
        comQuestion[i]->setObjectName(QStringLiteral("comQuestion%1").arg(i + 1));
        comQuestion[i]->setMinimumHeight(23);
        comQuestion[i]->setIconSize(QSize(1, 24));
        // An entry carries only its translated text, with no key as item data, so butFinsh_click
        // passes on the question in the language shown here. The key depends on the box as well as
        // on the entry.
        for (int q = 0; q < CFirstRunSetup::kQuestionCount; ++q)
            comQuestion[i]->addItem(QIcon(blank), Translate(QString::fromLatin1(CFirstRunSetup::QuestionKey(i, q))));
        QLabel* answer = LoginForm::Label(page, QString::fromLatin1(kAnswerLabels[i]),
                                          Translate(QStringLiteral("Login.Answer")));
        answer->setMinimumWidth(75);
        lineAnswer[i] = new QLineEdit(page);
        lineAnswer[i]->setObjectName(QStringLiteral("lineAnswer%1").arg(i + 1));
        lineAnswer[i]->setMinimumHeight(23);
        // The field counts characters, but the limit is in UTF-8 bytes. An answer of accented
        // letters at two bytes each can fill the field and take twice the limit, so butFinsh_click
        // measures the bytes again.
        lineAnswer[i]->setMaxLength(CFirstRunSetup::MaxAnswerBytes());
        labError[i] = LoginForm::Message(page, QString::fromLatin1(kErrorLabels[i]), 1);
        // The message is about the empty or too long answer: it goes once the answer changes.
        QLabel* message = labError[i];
        connect(lineAnswer[i], &QLineEdit::textChanged, message, &QLabel::hide);
        // Each question takes three grid rows: question, answer and message. For i = 1 these are
        // rows 3, 4 and 5.
        const int row = i * 3;
        grid->addWidget(question, row, 0);
        grid->addWidget(comQuestion[i], row, 1);
        grid->addWidget(answer, row + 1, 0);
        grid->addWidget(lineAnswer[i], row + 1, 1);
        grid->addWidget(labError[i], row + 2, 1);
        // The first box has no predecessor. Later ones follow the answer above, so Tab alternates
        // between question and answer down the page, and after the loop previous is the last
        // answer, from which the order goes on to btnOk.
        if (previous)
            QWidget::setTabOrder(previous, comQuestion[i]);
        QWidget::setTabOrder(comQuestion[i], lineAnswer[i]);
        previous = lineAnswer[i];
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    btnBack = LoginForm::Button(page, "btnBack", Translate(QStringLiteral("Login.Back")));
    btnOk = LoginForm::Button(page, "btnOk", Translate(QStringLiteral("Login.finsh")));
    btnOk->setDefault(true);
    LoginForm::AddButtonRow(column, btnBack, btnOk);
    QWidget::setTabOrder(previous, btnOk);
    QWidget::setTabOrder(btnOk, btnBack);
    return page;
}

void CInitialization::GradeChanged(const QString& text)
{
    m_pPassword->UpdateGrade(text);
}

void CInitialization::butNext_click()
{
    if (!m_pPassword->RunCheck())
        return;
    stackedWidget->setCurrentIndex(1);
    // Both buttons belong to the same dialog, so the default has to move along with the page for
    // Enter to press the visible one. butBack_click does the reverse.
    btnNext->setDefault(false);
    btnOk->setDefault(true);
    lineAnswer[0]->setFocus();
}

void CInitialization::butBack_click()
{
    stackedWidget->setCurrentIndex(0);
    btnOk->setDefault(false);
    btnNext->setDefault(true);
    m_pPassword->linePassword->setFocus();
}

// Leaves without any call to CFirstRunSetup::Run, which this class makes only in butFinsh_click,
// so the entries are dropped with the dialog.
void CInitialization::butCancel_click()
{
    reject();
}

// Stops at the first answer that is empty or too long, shows the message under that answer alone
// and puts the focus there. With answers 2 and 3 both empty, only the second is reported; the
// third follows at the next click.
void CInitialization::butFinsh_click()
{
    for (int i = 0; i < 3; ++i) {
        const QString answer = lineAnswer[i]->text();
        const char* key = nullptr;
        if (answer.isEmpty())
            key = LANG_KEY("Login.Please fill in answer!");
        else if (answer.toUtf8().size() > CFirstRunSetup::MaxAnswerBytes())
            key = LANG_KEY("Login.The answer is too long!");
        if (!key)
            continue;
        for (int j = 0; j < 3; ++j)
            labError[j]->setVisible(j == i);
        labError[i]->setText(Translate(QString::fromLatin1(key)));
        lineAnswer[i]->setFocus();
        return;
    }
    for (QLabel* label : labError)
        label->hide();

    // The password needs no second check here: this page is reached only through butNext_click,
    // and after going back to edit it the operator has to pass RunCheck again.
    FIRST_RUN_INPUT input;
    input.password = m_pPassword->linePassword->text();
    for (int i = 0; i < 3; ++i) {
        input.questions[i] = comQuestion[i]->currentText();
        input.answers[i] = lineAnswer[i]->text();
    }
    input.autoLogin = checkLogin->isChecked();
    QString detail;
    // An empty result means success. Otherwise it is a language key to translate, while detail is
    // appended as it comes. The dialog then stays open with its entries, so Finish can be pressed
    // again.
    const QString error = CFirstRunSetup::Run(input, &detail);
    if (error.isEmpty()) {
        accept();
        return;
    }
    QString text = Translate(error);
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    CMessageSeam::Show(text);
}
