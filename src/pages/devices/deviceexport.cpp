/*
 * Builds the export form and checks what was entered; it writes no file itself. The constructor
 * places the fields at fixed positions and connects the three buttons. The file button fills the
 * path through saveFile, and the back-up button either shows one red hint and keeps the dialog
 * open or accepts it. Path and Passphrase read the fields live, so a caller takes them while the
 * dialog still exists and only after it was accepted, as a cancelled dialog keeps its text too.
 */
#include "pages/devices/deviceexport.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "pages/devices/devicelistcodec.h"

#include <QFileDialog>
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

// A secret field holds at most 128 characters. The import dialog builds its passphrase field here
// as well, so a pasted text of 130 characters is cut to the same first 128 in the passphrase, its
// confirmation and the import form, and still matches.
QLineEdit* CDeviceExport::FormEdit(QWidget* parent, const char* name, int y, bool secret)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(130, y, 231, 28);
    e->setMaxLength(secret ? 128 : 255);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// The label ends at x 125 (10 + 115), 5 pixels before the edits that FormEdit puts at 130. The
// import dialog uses both helpers, so a changed position moves its rows too.
QLabel* CDeviceExport::FormLabel(QWidget* parent, const char* name, int y, const char* key)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(10, y, 115, 28);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setText(Tr(key));
    return l;
}

CDeviceExport::CDeviceExport(QWidget* parent) : CTitleDialog(parent, true)
{
    // Tall enough for the refusal's hint between the fields and the buttons; no caller can size
    // the dialog so small that it cuts the buttons off.
    const QSize form(421, 233);
    QWidget* central = AddContentForm(QStringLiteral("CDeviceExportClass"), form, QStringLiteral("verticalLayout"));
    central->parentWidget()->setMinimumSize(form);
    SetTitle(Tr(LANG_KEY("Device.Device Export")));

    tabDeviceExport = new QTabWidget(central);
    tabDeviceExport->setObjectName(QStringLiteral("tabDeviceExport"));
    tabDeviceExport->setGeometry(20, 10, 381, 161);
    auto* local = new QWidget;
    local->setObjectName(QStringLiteral("Local"));
    tabDeviceExport->addTab(local, Tr(LANG_KEY("Device.Device Export")));
    // One page needs no tab: the dialog's title already names it.
    tabDeviceExport->setTabBarAutoHide(true);

    FormLabel(local, "labLocalPath", 15, LANG_KEY("Device.Local Path:"));
    lineLocalPath = new QLineEdit(local);
    lineLocalPath->setObjectName(QStringLiteral("lineLocalPath"));
    lineLocalPath->setGeometry(130, 15, 231, 28);
    // Without focus the field takes no typed text; the path comes from butFile_click.
    lineLocalPath->setFocusPolicy(Qt::NoFocus);
    butFile = new QPushButton(local);
    butFile->setObjectName(QStringLiteral("butFile"));
    // Lies inside the path field, which spans x 130 to 361 while the button spans 333 to 359.
    // Created after the field, it is stacked above it and gets the clicks.
    butFile->setGeometry(333, 16, 26, 26);
    const QString picture = CAppContext::GetInstance()->strResourceFolder + QStringLiteral("/Dialog/file.png");
    butFile->setStyleSheet(QStringLiteral("border-image: url(%1);border: 0px solid;padding:0px").arg(picture));
    butFile->setIcon(QIcon(picture));
    // Keeps a long path from running under the button. width() is 26 only because setGeometry has
    // already run.
    lineLocalPath->setTextMargins(0, 0, butFile->width(), 0);
    FormLabel(local, "labPassphrase", 55, LANG_KEY("Device.Passphrase:"));
    linePassphrase = FormEdit(local, "linePassphrase", 55, true);
    FormLabel(local, "labConfirm", 95, LANG_KEY("Device.Confirm passphrase:"));
    lineConfirm = FormEdit(local, "lineConfirm", 95, true);

    labHint = new QLabel(central);
    labHint->setObjectName(QStringLiteral("labHint"));
    // Fills y 174 to 194, between the tabs, which end at 171, and the buttons, which start at 200.
    labHint->setGeometry(20, 174, 381, 20);
    labHint->setStyleSheet(QStringLiteral("color:red;"));
    labHint->hide();
    btnBackup = new QPushButton(central);
    btnBackup->setObjectName(QStringLiteral("btnBackup"));
    btnBackup->setGeometry(220, 200, 75, 23);
    btnBackup->setText(Tr(LANG_KEY("Device.Back up")));
    btnCancel = new QPushButton(central);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(320, 200, 75, 23);
    btnCancel->setText(Tr(LANG_KEY("Device.Cancel")));

    // A replacement must be callable, since butFile_click calls it without a check.
    saveFile = [](QWidget* p, const QString& caption, const QString& start, const QString& filter) {
        return QFileDialog::getSaveFileName(p, caption, start, filter);
    };
    connect(butFile, &QPushButton::clicked, this, &CDeviceExport::butFile_click);
    connect(btnBackup, &QPushButton::clicked, this, &CDeviceExport::btnBackup_click);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceExport::btnCancel_click);
}

QString CDeviceExport::Path() const
{
    return lineLocalPath->text();
}

QString CDeviceExport::Passphrase() const
{
    return linePassphrase->text();
}

void CDeviceExport::butFile_click()
{
    const QString name = saveFile(this, Tr(LANG_KEY("save")), QStringLiteral("device"),
                                  Tr(LANG_KEY("XML Files (*.xml)")));
    // A cancelled chooser leaves the path chosen before in place.
    if (!name.isEmpty())
        lineLocalPath->setText(name);
}

void CDeviceExport::btnBackup_click()
{
    // Key of the first failed check, null when all pass: with no path and a short passphrase, only
    // the path is asked for. The length text spells out 8 while the check uses kMinPassphrase, so
    // the two must change together.
    const char* refusal = nullptr;
    if (Path().isEmpty())
        refusal = LANG_KEY("Device.Please choose the file to write.");
    else if (Passphrase().size() < CDeviceListCodec::kMinPassphrase)
        refusal = LANG_KEY("Device.The passphrase needs at least 8 characters.");
    else if (Passphrase() != lineConfirm->text())
        refusal = LANG_KEY("Device.The two passphrases differ.");
    if (refusal) {
        labHint->setText(Tr(refusal));
        labHint->show();
        return;
    }
    // Otherwise the hint of an earlier refused click would still show if the dialog were opened
    // again.
    labHint->hide();
    accept();
}

void CDeviceExport::btnCancel_click()
{
    reject();
}
