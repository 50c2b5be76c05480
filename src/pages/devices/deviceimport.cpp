/*
 * Collects the input for an import from one of two sources, a file with its passphrase or a user
 * name with its password, each on its own tab. The form reuses the label and edit helpers of the
 * export dialog, so both share columns and length limits. The import button only closes the dialog
 * as accepted; reading the device list is left to the caller, which asks CurrentTab first and then
 * takes the values of that tab.
 */
#include "pages/devices/deviceimport.h"

#include "core/initlanguage.h"
#include "pages/devices/deviceexport.h"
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
} // namespace

CDeviceImport::CDeviceImport(QWidget* parent) : CTitleDialog(parent, true)
{
    QWidget* central = AddContentForm(QStringLiteral("CDeviceImportClass"), QSize(419, 208),
                                      QStringLiteral("verticalLayout"));
    SetTitle(Tr(LANG_KEY("Device.Device Import")));

    tabDeviceImport = new QTabWidget(central);
    tabDeviceImport->setObjectName(QStringLiteral("tabDeviceImport"));
    tabDeviceImport->setGeometry(20, 10, 381, 161);
    auto* local = new QWidget;
    local->setObjectName(QStringLiteral("Local"));
    auto* p2p = new QWidget;
    p2p->setObjectName(QStringLiteral("P2P"));
    // The order of these two calls gives CurrentTab its meaning: 0 for the local file, 1 for P2P.
    // A tab inserted before them would shift both numbers.
    tabDeviceImport->addTab(local, Tr(LANG_KEY("Device.Local")));
    tabDeviceImport->addTab(p2p, Tr(LANG_KEY("Device.P2P")));

    CDeviceExport::FormLabel(local, "labLocalPath", 25, LANG_KEY("Device.Local Path:"));
    lineLocalPath = new CFileLineEdit(local);
    lineLocalPath->setObjectName(QStringLiteral("lineLocalPath"));
    lineLocalPath->setGeometry(130, 25, 231, 28);
    lineLocalPath->fileMode = 2;
    // The path cannot be typed, as the field takes no keyboard focus.
    lineLocalPath->setFocusPolicy(Qt::NoFocus);
    CDeviceExport::FormLabel(local, "labPassphrase", 70, LANG_KEY("Device.Passphrase:"));
    linePassphrase = CDeviceExport::FormEdit(local, "linePassphrase", 70, true);

    CDeviceExport::FormLabel(p2p, "labUserName", 29, LANG_KEY("Device.User Name:"));
    lineUserName = CDeviceExport::FormEdit(p2p, "lineUserName", 29, false);
    CDeviceExport::FormLabel(p2p, "labPassword", 70, LANG_KEY("Device.Password:"));
    linePassword = CDeviceExport::FormEdit(p2p, "linePassword", 70, true);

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

// Needed to choose between the getters below: text entered on one tab stays when the user switches
// to the other, so a filled field does not tell which source was meant.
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

// Accepts whatever the fields hold, unlike the export dialog, which refuses with a hint. An empty
// path, a short passphrase or an empty user name reaches the caller, which has to handle it.
void CDeviceImport::btnImport_click()
{
    accept();
}

void CDeviceImport::btnCancel_click()
{
    reject();
}
