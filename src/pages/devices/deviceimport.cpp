#include "pages/devices/deviceimport.h"

#include "core/initlanguage.h"
#include "widgets/filelineedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QLabel* FormLabel(QWidget* parent, const char* name, int y, const char* key)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(10, y, 115, 28);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setText(Tr(key));
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, int y, bool secret)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(130, y, 221, 28);
    e->setMaxLength(secret ? 128 : 255);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}
} // namespace

CDeviceImport::CDeviceImport(QWidget* parent) : CTitleDialog(parent, true)
{
    QWidget* form = AddContentForm(QStringLiteral("CDeviceImportClass"), QSize(419, 208),
                                   QStringLiteral("verticalLayout"));
    auto* layout = new QVBoxLayout(form);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(form);
    central->setObjectName(QStringLiteral("centralWidget"));
    layout->addWidget(central);
    SetTitle(Tr(LANG_KEY("Device.Device Import")));

    tabDeviceImport = new QTabWidget(central);
    tabDeviceImport->setObjectName(QStringLiteral("tabDeviceImport"));
    tabDeviceImport->setGeometry(20, 10, 381, 161);
    auto* local = new QWidget;
    local->setObjectName(QStringLiteral("Local"));
    auto* p2p = new QWidget;
    p2p->setObjectName(QStringLiteral("P2P"));
    tabDeviceImport->addTab(local, Tr(LANG_KEY("Device.Local")));
    tabDeviceImport->addTab(p2p, Tr(LANG_KEY("Device.P2P")));

    FormLabel(local, "labLocalPath", 25, LANG_KEY("Device.Local Path:"));
    lineLocalPath = new CFileLineEdit(local);
    lineLocalPath->setObjectName(QStringLiteral("lineLocalPath"));
    lineLocalPath->setGeometry(130, 25, 231, 28);
    lineLocalPath->fileMode = 2;
    lineLocalPath->setFocusPolicy(Qt::NoFocus);
    FormLabel(local, "labPassphrase", 70, LANG_KEY("Device.Passphrase:"));
    linePassphrase = Edit(local, "linePassphrase", 70, true);

    FormLabel(p2p, "labUserName", 29, LANG_KEY("Device.User Name:"));
    lineUserName = Edit(p2p, "lineUserName", 29, false);
    FormLabel(p2p, "labPassword", 70, LANG_KEY("Device.Password:"));
    linePassword = Edit(p2p, "linePassword", 70, true);

    btnImport = new QPushButton(central);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setGeometry(230, 180, 75, 23);
    btnImport->setText(Tr(LANG_KEY("Device.Import")));
    btnCancel = new QPushButton(central);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(320, 180, 75, 23);
    btnCancel->setText(Tr(LANG_KEY("Device.Cancel")));
    tabDeviceImport->setCurrentIndex(0);
    connect(btnImport, &QPushButton::clicked, this, &CDeviceImport::btnImport_click);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceImport::btnCancel_click);
}

int CDeviceImport::CurrentTab() const
{
    return tabDeviceImport->currentIndex();
}

QString CDeviceImport::Path() const
{
    return lineLocalPath->text();
}

QString CDeviceImport::Passphrase() const
{
    return linePassphrase->text();
}

QString CDeviceImport::UserName() const
{
    return lineUserName->text();
}

QString CDeviceImport::Password() const
{
    return linePassword->text();
}

void CDeviceImport::btnImport_click()
{
    accept();
}

void CDeviceImport::btnCancel_click()
{
    reject();
}
