/*
 * Adds the password entry rows to a grid owned by a dialog: password, strength meter, confirmation
 * and a message place for each field. Edits hide the messages and refused input shows the reason
 * at once, both through connections made in the constructor. UpdateGrade and RunCheck are not
 * connected here; the owner calls them to refresh the meter and to test the entries before going
 * on. The rules themselves come from CPasswordRules, and at most one of the two messages is meant
 * to show at a time.
 */
#include "pages/login/passwordstep.h"

#include "core/initlanguage.h"
#include "pages/login/loginform.h"
#include "pages/login/passwordrules.h"
#include "widgets/skinstyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QLabel* Caption(QWidget* parent, const char* name, const QString& key)
{
    auto* label = new QLabel(CInitLanguage::GetInstance()->Translate(key), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumWidth(120);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The longest refusal wraps once in the narrowest form.
QLabel* ErrorLabel(QWidget* parent, const char* name)
{
    return LoginForm::Message(parent, QString::fromLatin1(name), 2);
}

// The field does not take ownership of its validator, so validatorOwner must live as long as the
// field is in use. The length limit is set on the field as well as in the pattern because
// SayRefused reads it back from there.
QLineEdit* PasswordEdit(QWidget* parent, const char* name, QObject* validatorOwner)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumHeight(23);
    edit->setMaxLength(CPasswordRules::kMaxPasswordLength);
    edit->setValidator(CPasswordRules::NewValidator(validatorOwner));
    return edit;
}

} // namespace

// The widgets become children of parent, not of this object, which only keeps pointers to them.
// Five grid rows are used: with firstRow 0 the password is in row 0, the meter in 1, its message
// in 2, the confirmation in 3 and its message in 4, so the caller's next free row is firstRow + 5.
CPasswordStep::CPasswordStep(QWidget* parent, QGridLayout* grid, int firstRow) : QObject(parent)
{
    labPassword = Caption(parent, "labPassword", QStringLiteral("Login.Password"));
    linePassword = PasswordEdit(parent, "linePassword", this);
    labError1 = ErrorLabel(parent, "labError1");
    labSrtength = Caption(parent, "labSrtength", QStringLiteral("Login.Password Strengrh"));
    auto* bars = new QHBoxLayout();
    bars->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        labGrade[i] = new QLabel(parent);
        labGrade[i]->setObjectName(QStringLiteral("labGrade%1").arg(i + 1));
        labGrade[i]->setMinimumWidth(50);
        labGrade[i]->setMaximumHeight(10);
        labGrade[i]->setFixedHeight(8);
        // The bars start unlit, so the meter looks right before the first UpdateGrade.
        labGrade[i]->setStyleSheet(CPasswordRules::BarStyle(false, 0, IsDarkSkin()));
        bars->addWidget(labGrade[i]);
    }
    labGradeText = new QLabel(parent);
    labGradeText->setObjectName(QStringLiteral("labGradeText"));
    labGradeText->setMinimumWidth(80);
    bars->addSpacing(6);
    bars->addWidget(labGradeText);
    bars->addStretch(1);
    labConfirm = Caption(parent, "labConfirm", QStringLiteral("Login.Comfirm Password"));
    lineConfirm = PasswordEdit(parent, "lineConfirm", this);
    labError2 = ErrorLabel(parent, "labError2");

    // The strength meter belongs to the password: right under it, and the room of the password's
    // message below both, so no hole opens between the password and its meter.
    int row = firstRow;
    grid->addWidget(labPassword, row, 0);
    // The row advances only with the second widget, which keeps caption and field side by side.
    grid->addWidget(linePassword, row++, 1);
    grid->addWidget(labSrtength, row, 0);
    grid->addLayout(bars, row++, 1);
    grid->addWidget(labError1, row++, 1);
    grid->addWidget(labConfirm, row, 0);
    grid->addWidget(lineConfirm, row++, 1);
    grid->addWidget(labError2, row, 1);

    connect(linePassword, &QLineEdit::textChanged, this, &CPasswordStep::ClearMessages);
    connect(lineConfirm, &QLineEdit::textChanged, this, &CPasswordStep::ClearMessages);
    // A refused key leaves the text unchanged, so textChanged does not hide this message; it stays
    // until the next accepted edit. Passing this as the context ends the connection with this
    // object, even if the fields live on.
    connect(linePassword, &QLineEdit::inputRejected, this, [this] { SayRefused(linePassword, labError1); });
    connect(lineConfirm, &QLineEdit::inputRejected, this, [this] { SayRefused(lineConfirm, labError2); });
}

void CPasswordStep::ClearMessages()
{
    labError1->hide();
    labError2->hide();
}

void CPasswordStep::SayRefused(QLineEdit* edit, QLabel* message)
{
    // A full field is named as the reason first: at 64 characters even a refused space gets the
    // length message, below that the message about characters.
    const bool full = edit->text().size() >= edit->maxLength();
    message->setText(CInitLanguage::GetInstance()->Translate(
        full ? QStringLiteral("Login.The password can have at most 64 characters.")
             : QStringLiteral("Login.Spaces, backslashes, square brackets and letters outside A-Z cannot be used.")));
    (message == labError1 ? labError2 : labError1)->hide();
    message->show();
}

// Returns the grade from 0 to 4, not the number of bars. "abc123" has grade 2, lights two bars and
// shows the word for medium; an empty text clears the bars and the word, and its empty key is not
// sent for translation.
int CPasswordStep::UpdateGrade(const QString& text)
{
    m_grade = CPasswordRules::Grade(text);
    const int lit = CPasswordRules::LitBars(m_grade);
    const QStringList styles = CPasswordRules::BarStyles(text, IsDarkSkin());
    for (int i = 0; i < 3; ++i)
        labGrade[i]->setStyleSheet(styles.at(i));
    const QString key = QString::fromLatin1(CPasswordRules::GradeKey(lit));
    labGradeText->setText(key.isEmpty() ? QString() : CInitLanguage::GetInstance()->Translate(key));
    return m_grade;
}

// Reads both fields afresh and returns true only when every rule is met; on false the reason is
// already on screen.
bool CPasswordStep::RunCheck()
{
    const CPasswordRules::Result r = CPasswordRules::Check(linePassword->text(), lineConfirm->text());
    if (r.Passed())
        return true;
    // A failed result names one of the two fields, so whatever is not the password belongs to the
    // confirmation. The other label is hidden in both cases, without asking r.hideOther.
    QLabel* shown = r.field == CPasswordRules::PasswordField ? labError1 : labError2;
    // One message at a time, under the field it is about.
    (shown == labError1 ? labError2 : labError1)->hide();
    shown->setText(CInitLanguage::GetInstance()->Translate(r.key));
    shown->show();
    return false;
}
