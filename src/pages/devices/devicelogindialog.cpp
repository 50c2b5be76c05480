/*
 * Builds a small form for one user name, password and group, and keeps what was entered once it
 * passes the checks. The constructor lays out the widgets, fills the group list through the
 * environment it was given and may enter default login data. Ok checks the texts and either shows
 * a message and stays open, or copies the values into the members and accepts. Cancel closes
 * without copying, so the results keep their initial values.
 */
#include "pages/devices/devicelogindialog.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/deviceinfo.h"
#include "pages/devices/devicecombos.h"
#include "pages/devices/devicerules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}
// Size in bytes of the user name field, terminator included. It serves as the limit for the
// password as well.
constexpr int kLoginField = sizeof(DEVICE_INFO::UserName);
} // namespace

CDeviceLogindialog::CDeviceLogindialog(QWidget* parent, CDevicesEnv env)
    : CTitleDialog(parent, true), m_env(std::move(env))
{
    QWidget* form = AddContentForm(QStringLiteral("CDeviceLogindialog"), QSize(265, 150),
                                   QStringLiteral("verticalLayout"));
    auto* outer = new QVBoxLayout(form);
    outer->setSpacing(6);
    outer->setContentsMargins(9, 9, 9, 9);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    grid->setContentsMargins(10, 10, 10, 10);
    outer->addLayout(grid);
    // Labels get their object name here and their text further down.
    auto label = [form](const char* name) {
        auto* l = new QLabel(form);
        l->setObjectName(QString::fromLatin1(name));
        l->setFixedHeight(23);
        return l;
    };
    auto* labUserName = label("labUserName");
    auto* labPassword = label("labPassword");
    auto* labDeviceGroup = label("labDeviceGroup");
    lineUserName = new QLineEdit(form);
    lineUserName->setObjectName(QStringLiteral("lineUserName"));
    linePassword = new QLineEdit(form);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setEchoMode(QLineEdit::Password);
    cmbGroup = new QComboBox(form);
    cmbGroup->setObjectName(QStringLiteral("cmbGroup"));
    CDeviceCombos::Prepare(cmbGroup);
    for (QWidget* w : std::initializer_list<QWidget*>{lineUserName, linePassword, cmbGroup})
        w->setFixedSize(130, 23);
    // The record keeps 63 bytes and the terminator.
    lineUserName->setMaxLength(kLoginField - 1);
    // This limit counts characters, not bytes, so it does not replace the check in btnOk_click: 63
    // letters "é" are allowed here but take 126 bytes in UTF-8.
    linePassword->setMaxLength(kLoginField - 1);
    labHintUserName = new QLabel(form);
    labHintUserName->setObjectName(QStringLiteral("labHintUserName"));
    labHintUserName->setStyleSheet(QStringLiteral("color:red;"));
    grid->addWidget(labUserName, 0, 0);
    grid->addWidget(lineUserName, 0, 1);
    // The message has a grid row of its own under the user name. It is the only one in the form,
    // so refusals about the password appear here too.
    grid->addWidget(labHintUserName, 1, 1);
    grid->addWidget(labPassword, 2, 0);
    grid->addWidget(linePassword, 2, 1);
    grid->addWidget(labDeviceGroup, 3, 0);
    grid->addWidget(cmbGroup, 3, 1);
    btnOk = new QPushButton(form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(75, 23);
    btnCancel = new QPushButton(form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 23);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    SetTitle(Tr(QStringLiteral(LANG_KEY("Device.Login information"))));
    labUserName->setText(Tr(QStringLiteral(LANG_KEY("Device.User name:"))));
    labPassword->setText(Tr(QStringLiteral(LANG_KEY("Device.Password:"))));
    labDeviceGroup->setText(Tr(QStringLiteral(LANG_KEY("Device.Group Name:"))));
    labHintUserName->hide();
    FillGroupCombo(0, cmbGroup, true);
    btnOk->setText(Tr(QStringLiteral(LANG_KEY("Device.Ok"))));
    btnCancel->setText(Tr(QStringLiteral(LANG_KEY("Device.Cancel"))));
    CAppContext* ctx = CAppContext::GetInstance();
    // Only a starting value: the operator can change it, and it passes the same checks on Ok as
    // typed text.
    if (ctx->bAutoFill) {
        lineUserName->setText(ctx->strDeviceUserName);
        linePassword->setText(ctx->strDevicePassWord);
    }
    resize(250, 150);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceLogindialog::btnCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CDeviceLogindialog::btnOk_click);
}

CDeviceLogindialog::~CDeviceLogindialog() = default;

// Needs m_env, which the initializer list sets before the constructor body calls this.
void CDeviceLogindialog::FillGroupCombo(int orgId, QComboBox* combo, bool clear)
{
    CDeviceCombos::FillGroups(m_env.Store(), orgId, combo, clear);
}

// An empty user name is refused, an empty password is not. Both texts are measured against the
// record's field, so a caller can store them without cutting.
void CDeviceLogindialog::btnOk_click()
{
    QString refusal;
    if (lineUserName->text().isEmpty())
        refusal = QStringLiteral(LANG_KEY("Device.Please input a user name!"));
    else if (!CDeviceRules::FitsField(lineUserName->text(), kLoginField)
             || !CDeviceRules::FitsField(linePassword->text(), kLoginField))
        refusal = QStringLiteral(LANG_KEY("Device.The user name or the password is too long."));
    if (!refusal.isEmpty()) {
        labHintUserName->setText(Tr(refusal));
        labHintUserName->show();
        return;
    }
    labHintUserName->hide();
    // Copied only after all checks have passed, so a refused attempt leaves the getters unchanged.
    m_userName = lineUserName->text();
    m_password = linePassword->text();
    const QVariant group = cmbGroup->currentData();
    // Group 0 is the result when nothing is selected or the selected item carries no data.
    m_groupId = cmbGroup->currentIndex() >= 0 && group.isValid() ? group.toLongLong() : 0;
    accept();
}

// Ends exec() with 0, which tells the caller not to use the results.
void CDeviceLogindialog::btnCancel_click()
{
    reject();
}
