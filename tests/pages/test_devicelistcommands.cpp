// The Devices page's export and import commands: the file written from the store, an import
// into an empty store that asks first and then refuses every duplicate, a wrong passphrase, an
// account import, and a failed export.
#include "devicesfixture.h"

#include "pages/devices/deviceexport.h"
#include "pages/devices/deviceimport.h"
#include "pages/devices/devicelistcodec.h"
#include "pages/devices/deviceswidget.h"
#include "widgets/filelineedit.h"
#include "widgets/iconbutton.h"
#include "widgets/porttable.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

namespace {
const QString kPass = QStringLiteral("long enough pass");

QVector<QByteArray> Rows(COrganizationData* store)
{
    QVector<QByteArray> out;
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
        out << QByteArray::number(d->bIp) + '/' + QByteArray::number(d->DevFac) + '/' + QByteArray::number(d->DevType)
                + '/' + d->DevName + '/' + d->Adress + '/' + QByteArray::number(d->Port) + '/' + d->UserName + '/'
                + d->PassWord + '/' + d->MAC;
    return out;
}
} // namespace

class TestDeviceListCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init()
    {
        QVERIFY(f.Reset());
        told.clear();
        run = [](QDialog*) { return 0; };
        env = f.Env();
        env.tell = [this](const QString& t) { told << t; };
        env.run = [this](QDialog* d) { return run(d); };
    }
    void exportDialogChecksItsFields_data();
    void exportDialogChecksItsFields();
    void exportThenImportIntoEmptyStore();
    void importAsksFirstAndCanBeDeclined();
    void wrongPassphraseAddsNothing();
    void accountImportPostsTheAccount();
    void failedExportSaysSo();

private:
    // Runs the export dialog with these fields, clicking Back up.
    void Export(CDevicesWidget& page, const QString& path, const QString& pass, const QString& confirm);
    void Import(CDevicesWidget& page, const QString& path, const QString& pass);
    void EmptyStore();

    DevicesFixture f;
    CDevicesEnv env;
    QStringList told;
    std::function<int(QDialog*)> run;
};

void TestDeviceListCommands::Export(CDevicesWidget& page, const QString& path, const QString& pass,
                                    const QString& confirm)
{
    run = [=](QDialog* d) {
        auto* dialog = qobject_cast<CDeviceExport*>(d);
        if (!dialog)
            return 0;
        dialog->saveFile = [path](QWidget*, const QString& caption, const QString& start, const QString& filter) {
            return caption == DevicesFixture::Tr("save") && start == QStringLiteral("device")
                    && filter.contains(QStringLiteral("*.xml"))
                ? path
                : QString();
        };
        dialog->butFile->click();
        dialog->linePassphrase->setText(pass);
        dialog->lineConfirm->setText(confirm);
        dialog->btnBackup->click();
        return dialog->result();
    };
    page.btnBackup->click();
}

void TestDeviceListCommands::Import(CDevicesWidget& page, const QString& path, const QString& pass)
{
    run = [=](QDialog* d) {
        auto* dialog = qobject_cast<CDeviceImport*>(d);
        if (!dialog)
            return 0;
        dialog->lineLocalPath->setText(path);
        dialog->linePassphrase->setText(pass);
        dialog->btnImport->click();
        return dialog->result();
    };
    page.btnImport->click();
}

void TestDeviceListCommands::EmptyStore()
{
    QVector<int> ids;
    COrganizationData::DeviceWalk walk(f.store.get());
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
        ids << d->ID;
    for (int id : ids)
        f.store->DeleteDevice(id);
}

void TestDeviceListCommands::exportDialogChecksItsFields_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("hint"); // empty: accepted
    QTest::newRow("no file") << QString() << kPass << kPass
                             << DevicesFixture::Tr("Device.Please choose the file to write.");
    QTest::newRow("short passphrase") << QStringLiteral("/tmp/x.xml") << QStringLiteral("1234567")
                                      << QStringLiteral("1234567")
                                      << DevicesFixture::Tr("Device.The passphrase needs at least 8 characters.");
    QTest::newRow("confirmation differs") << QStringLiteral("/tmp/x.xml") << kPass << kPass + QLatin1Char('x')
                                          << DevicesFixture::Tr("Device.The two passphrases differ.");
    QTest::newRow("good") << QStringLiteral("/tmp/x.xml") << QStringLiteral("12345678") << QStringLiteral("12345678")
                          << QString();
}

void TestDeviceListCommands::exportDialogChecksItsFields()
{
    QFETCH(QString, path);
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    QFETCH(QString, hint);
    CDeviceExport dialog;
    dialog.saveFile = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
    dialog.butFile->click();
    QCOMPARE(dialog.Path(), path);
    dialog.linePassphrase->setText(pass);
    dialog.lineConfirm->setText(confirm);
    dialog.btnBackup->click();
    QCOMPARE(dialog.result(), hint.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.labHint->isVisibleTo(&dialog), !hint.isEmpty());
    if (!hint.isEmpty())
        QCOMPARE(dialog.labHint->text(), hint);
    // A cancelled chooser keeps the path.
    dialog.saveFile = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    dialog.butFile->click();
    QCOMPARE(dialog.Path(), path);
}

void TestDeviceListCommands::exportThenImportIntoEmptyStore()
{
    const QString path = f.dir.filePath(QStringLiteral("list.xml"));
    const QVector<QByteArray> before = Rows(f.store.get());
    QCOMPARE(before.size(), 13);
    {
        CDevicesWidget page(nullptr, env);
        f.questions.clear();
        Export(page, path, kPass, kPass);
        QCOMPARE(told, QStringList{DevicesFixture::Tr("Device.Successfully exported device config filr!")});
    }
    QVERIFY(QFileInfo::exists(path));
    told.clear();

    EmptyStore();
    QCOMPARE(Rows(f.store.get()).size(), 0);
    CDevicesWidget page(nullptr, env);
    const int rebuilds = page.RebuildCount();
    Import(page, path, kPass);
    // Asked first, with the count; then every device stored as it was, logged by its method.
    QCOMPARE(f.questions.size(), 1);
    QVERIFY2(f.questions[0].contains(QStringLiteral("13")), qPrintable(f.questions[0]));
    QCOMPARE(told, QStringList{DevicesFixture::Tr("Device.Successfully to import device config filr!")});
    QCOMPARE(Rows(f.store.get()), before);
    QCOMPARE(f.added.size(), 13);
    for (const DEVICE_INFO& d : f.added)
        QCOMPARE(d.OrgID, 0);
    QCOMPARE(f.logs.size(), 13);
    QCOMPARE(f.LogText(f.logs[0]), DevicesFixture::Tr("Device.Add device,Ip:") + QStringLiteral("10.0.0.1"));
    QVERIFY(page.RebuildCount() > rebuilds);
    QCOMPARE(page.tableAll->rowCount(), 8);

    // Again: every device is already there.
    told.clear();
    f.added.clear();
    f.logs.clear();
    Import(page, path, kPass);
    QCOMPARE(told, QStringList{DevicesFixture::Tr("Device.Failed to import device config filr!")});
    QCOMPARE(f.added.size(), 13);
    QVERIFY(f.logs.isEmpty());
    QCOMPARE(Rows(f.store.get()), before);
}

void TestDeviceListCommands::importAsksFirstAndCanBeDeclined()
{
    const QString path = f.dir.filePath(QStringLiteral("mixed.xml"));
    // One good device and one whose port cannot be right.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><DeviceList>"
               "<Device Model=\"0\" devcFac=\"0\" devcType=\"2\" szDevName=\"New\" szDevIP=\"10.9.0.1\" dwPort=\"80\" "
               "szUserName=\"a\"/>"
               "<Device Model=\"0\" devcFac=\"0\" devcType=\"2\" szDevName=\"Bad\" szDevIP=\"10.9.0.2\" "
               "dwPort=\"4294967295\" szUserName=\"a\"/>"
               "</DeviceList>");
    file.close();
    CDevicesWidget page(nullptr, env);
    f.answer = false;
    Import(page, path, QString());
    QCOMPARE(f.questions.size(), 1);
    QVERIFY(f.questions[0].contains(QStringLiteral("10.9.0.2: ")
                                    + DevicesFixture::Tr("Device.The port is missing or out of range.")));
    QVERIFY(f.added.isEmpty());
    QVERIFY(told.isEmpty());

    f.answer = true;
    Import(page, path, QString());
    QCOMPARE(f.added.size(), 1);
    QCOMPARE(QByteArray(f.added[0].Adress), QByteArray("10.9.0.1"));
    QCOMPARE(told, QStringList{DevicesFixture::Tr("Device.Successfully to import device config filr!")});
}

void TestDeviceListCommands::wrongPassphraseAddsNothing()
{
    const QString path = f.dir.filePath(QStringLiteral("sealed.xml"));
    QString error;
    DEVICE_INFO d;
    d.bIp = 0;
    d.DevType = 2;
    d.Port = 80;
    std::strcpy(d.Adress, "10.8.0.1");
    QVERIFY(CDeviceListCodec::Write(path, CDeviceListCodec::Encode({d}, kPass, 1000), &error));
    CDevicesWidget page(nullptr, env);
    for (const QString& pass : {QString(), QStringLiteral("not the one")}) {
        Import(page, path, pass);
        QVERIFY(f.questions.isEmpty());
        QVERIFY(f.added.isEmpty());
    }
    QCOMPARE(told,
             (QStringList{DevicesFixture::Tr("Device.Please enter the passphrase of the file."),
                          DevicesFixture::Tr("Device.The passphrase is wrong or the file was changed.")}));
    Import(page, f.dir.filePath(QStringLiteral("missing.xml")), kPass);
    QCOMPARE(told.last(), DevicesFixture::Tr("Device.Failed to import device config filr!"));
    Import(page, path, kPass);
    QCOMPARE(f.added.size(), 1);
}

void TestDeviceListCommands::accountImportPostsTheAccount()
{
    CDevicesWidget page(nullptr, env);
    int firstTab = -1;
    run = [&firstTab](QDialog* d) {
        auto* dialog = qobject_cast<CDeviceImport*>(d);
        if (!dialog)
            return 0;
        firstTab = dialog->CurrentTab();
        dialog->tabDeviceImport->setCurrentIndex(1);
        dialog->lineUserName->setText(QStringLiteral("kora user"));
        dialog->linePassword->setText(QString());
        dialog->btnImport->click();
        return dialog->result();
    };
    page.btnImport->click();
    QCOMPARE(firstTab, 0);
    QCOMPARE(f.posted.size(), 1);
    const Inner_Msg_t& m = f.posted[0];
    QCOMPARE(m.code, InnerMsgCode::kKoraImport);
    QCOMPARE(m.kind, int(MSG_KIND_NOTIFY));
    QCOMPARE(Inner_Msg_t::BlockText(m.block1), QByteArray("kora user"));
    QCOMPARE(Inner_Msg_t::BlockText(m.block2), QByteArray());
    QVERIFY(f.added.isEmpty());
}

void TestDeviceListCommands::failedExportSaysSo()
{
    CDevicesWidget page(nullptr, env);
    const QString folder = f.dir.filePath(QStringLiteral("a-folder"));
    QVERIFY(QDir().mkpath(folder));
    Export(page, folder, kPass, kPass);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(DevicesFixture::Tr("Device.The device list could not be written:")),
             qPrintable(told[0]));
    QVERIFY(QFileInfo(folder).isDir());
    // Cancelled: nothing is written and nothing said.
    told.clear();
    run = [](QDialog*) { return 0; };
    page.btnBackup->click();
    QVERIFY(told.isEmpty());
}

QTEST_MAIN(TestDeviceListCommands)
#include "test_devicelistcommands.moc"
