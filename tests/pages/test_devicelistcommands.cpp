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
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {
const QString kPass = QStringLiteral("long enough pass");

// Gives each stored device as one line of text in the order of the walk, so that whole lists can
// be compared. Fields are joined with '/': the name is field 3 and the address field 4, counted
// from 0. ID and OrgID are left out, because an imported device belongs to the root group whatever
// group it was exported from.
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

// Drives the page's two buttons without anyone at the screen. The page gets an environment whose
// dialogs go to run and whose messages land in told; the fixture f holds the store and collects
// questions, added devices, log entries and posted messages. A test sets run, clicks a button, and
// then checks these lists and the store.
class TestDeviceListCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init()
    {
        // Qt Test calls init before each test and each data row, so a row starts from a reset
        // fixture and an empty told.
        QVERIFY(f.Reset());
        told.clear();
        // 0 is QDialog::Rejected: until a test sets its own run, a dialog counts as cancelled.
        run = [](QDialog*) { return 0; };
        env = f.Env();
        env.tell = [this](const QString& t) { told << t; };
        // The lambda looks up run at the moment of the call, so a test can set it after the page
        // has been built with this env.
        env.run = [this](QDialog* d) { return run(d); };
    }
    void exportDialogChecksItsFields_data();
    void exportDialogChecksItsFields();
    void exportThenImportIntoEmptyStore();
    void dialogsShowTheirWholeForm_data();
    void dialogsShowTheirWholeForm();
    void importAsksFirstAndCanBeDeclined();
    void wrongPassphraseAsksAgain();
    void unusableFileSaysWhy_data();
    void unusableFileSaysWhy();
    void failedWriteAddsNothing();
    void refusalsSayHowManyMore_data();
    void refusalsSayHowManyMore();
    void accountImportPostsTheAccount();
    void failedExportSaysSo();
    void exportNameEndsInXml_data();
    void exportNameEndsInXml();

private:
    // Runs the export dialog with these fields, clicking Back up.
    void Export(CDevicesWidget& page, const QString& path, const QString& pass, const QString& confirm);
    void Import(CDevicesWidget& page, const QString& path, const QString& pass);
    void EmptyStore();

    DevicesFixture f;
    CDevicesEnv env;
    QStringList told;
    // Takes the place of showing a dialog: it gets the dialog the page has made, works its fields
    // and returns its result. A lambda that captures a test's locals by reference must not be
    // called after that test; init replaces it in time.
    std::function<int(QDialog*)> run;
};

void TestDeviceListCommands::Export(CDevicesWidget& page, const QString& path, const QString& pass,
                                    const QString& confirm)
{
    run = [=](QDialog* d) {
        auto* dialog = qobject_cast<CDeviceExport*>(d);
        if (!dialog)
            return 0;
        // Stands in for the file chooser. It gives the path only when the dialog asks with the
        // expected caption, starting name and filter; otherwise it answers as a cancelled chooser
        // would, and the export then stops for want of a file. It has to be in place before
        // butFile is clicked.
        dialog->saveFile = [path](QWidget*, const QString& caption, const QString& start, const QString& filter) {
            return caption == DevicesFixture::Tr("save") && start == QStringLiteral("device")
                    && filter.contains(QStringLiteral("*.xml"))
                ? path
                : QString();
        };
        dialog->butFile->click();
        dialog->linePassphrase->setText(pass);
        dialog->lineConfirm->setText(confirm);
        // The click either accepts the dialog or shows a hint and leaves the result at Rejected,
        // and that result tells the page whether to go on.
        dialog->btnBackup->click();
        return dialog->result();
    };
    page.btnBackup->click();
}

void TestDeviceListCommands::Import(CDevicesWidget& page, const QString& path, const QString& pass)
{
    // Fits files that need no passphrase or are given the right one. For a wrong one the page asks
    // again, and this lambda would give the same answer each time.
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
    // The IDs are gathered first and the devices deleted afterwards, so that the walk does not run
    // over a list that is changing under it.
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
    // Seven characters, one below the limit; the row "good" has exactly eight.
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
    // Used on its own, without a page, and not shown. Its buttons still react to click(), and
    // result() is Rejected until the dialog accepts.
    CDeviceExport dialog;
    dialog.saveFile = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
    dialog.butFile->click();
    QCOMPARE(dialog.Path(), path);
    dialog.linePassphrase->setText(pass);
    dialog.lineConfirm->setText(confirm);
    dialog.btnBackup->click();
    QCOMPARE(dialog.result(), hint.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // isVisible would be false for any control of a dialog that is not shown. isVisibleTo asks
    // whether the hint would appear if the dialog were.
    QCOMPARE(dialog.labHint->isVisibleTo(&dialog), !hint.isEmpty());
    if (!hint.isEmpty())
        QCOMPARE(dialog.labHint->text(), hint);
    // A cancelled chooser keeps the path.
    dialog.saveFile = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    dialog.butFile->click();
    QCOMPARE(dialog.Path(), path);
}

void TestDeviceListCommands::dialogsShowTheirWholeForm_data()
{
    QTest::addColumn<int>("skin");
    QTest::addColumn<bool>("exporting");
    QTest::newRow("dark export") << 1 << true;
    QTest::newRow("light export") << 2 << true;
    QTest::newRow("dark import") << 1 << false;
    QTest::newRow("light import") << 2 << false;
}

// At the size the page opens them, nothing of either dialog lies beyond its window, also with the
// refusal's hint shown above the buttons.
void TestDeviceListCommands::dialogsShowTheirWholeForm()
{
    QFETCH(int, skin);
    QFETCH(bool, exporting);
    widgetfixture::SelectSkin(skin);
    CDevicesWidget page(nullptr, env);
    QStringList cut;
    bool shown = false;
    run = [&](QDialog* d) {
        d->show();
        // If the window does not appear, shown stays false and the check after the click fails, so
        // an untested layout does not pass as a good one.
        if (!QTest::qWaitForWindowExposed(d))
            return 0;
        // Back up with nothing filled in: refused, the hint shows. A tab bar shows only where
        // there is more than one page to choose.
        if (auto* dialog = qobject_cast<CDeviceExport*>(d)) {
            dialog->btnBackup->click();
            if (dialog->tabDeviceExport->tabBar()->isVisible())
                cut << QStringLiteral("a tab bar over the single page");
        } else if (auto* tabs = d->findChild<QTabWidget*>()) {
            if (!tabs->tabBar()->isVisible())
                cut << QStringLiteral("the import's tabs hidden");
        }
        shown = true;
        cut = widgetfixture::CutOffControls(d);
        d->hide();
        return 0;
    };
    (exporting ? page.btnBackup : page.btnImport)->click();
    // Set back before the checks: a failed QVERIFY leaves the function at once and would leave the
    // light skin to the tests that follow.
    widgetfixture::SelectSkin(1);
    QVERIFY(shown);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

void TestDeviceListCommands::exportThenImportIntoEmptyStore()
{
    const QString path = f.dir.filePath(QStringLiteral("list.xml"));
    const QVector<QByteArray> before = Rows(f.store.get());
    QCOMPARE(before.size(), 13);
    {
        // The page that exports is gone before the store is emptied, and the import gets a page of
        // its own, built on the empty store.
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
    // A device without a name comes back named by its address, as the add dialog wants a name.
    QVector<QByteArray> named = before;
    for (QByteArray& row : named) {
        QList<QByteArray> fields = row.split('/');
        if (fields[3].isEmpty())
            fields[3] = fields[4];
        row = fields.join('/');
    }
    // Holds only if the fixture has at least one device without a name; without this check the
    // rule about names could go untested unnoticed.
    QVERIFY(named != before);
    QCOMPARE(Rows(f.store.get()), named);
    QCOMPARE(f.added.size(), 13);
    for (const DEVICE_INFO& d : f.added)
        QCOMPARE(d.OrgID, 0);
    QCOMPARE(f.logs.size(), 13);
    QCOMPARE(f.LogText(f.logs[0]), DevicesFixture::Tr("Device.Add device,Ip:") + QStringLiteral("10.0.0.1"));
    QVERIFY(page.RebuildCount() > rebuilds);
    // The cloud ones too are devices of the file now, listed with the others.
    QCOMPARE(page.tableAll->rowCount(), 13);

    // Again: every device is already there.
    told.clear();
    f.added.clear();
    f.logs.clear();
    Import(page, path, kPass);
    // Refused before anything is handed over, each with its reason; nothing to ask about.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(DevicesFixture::Tr("Device.Failed to import device config filr!")),
             qPrintable(told[0]));
    QVERIFY2(told[0].contains(QStringLiteral("10.0.0.1: ")
                              + DevicesFixture::Tr("Device.The device is already in the list.")),
             qPrintable(told[0]));
    // The list of questions was not cleared, so a count of 1 is the question of the first import:
    // when no device can be added, the page does not ask.
    QCOMPARE(f.questions.size(), 1);
    QVERIFY(f.added.isEmpty());
    QVERIFY(f.logs.isEmpty());
    QCOMPARE(Rows(f.store.get()), named);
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
    // Closing writes out what QFile still buffers; the import opens the file by its path and could
    // otherwise read it incomplete.
    file.close();
    CDevicesWidget page(nullptr, env);
    // The question already names the refused device and its reason, so the operator can decline a
    // list that is not whole. After a no, nothing is added and no message follows.
    f.answer = false;
    Import(page, path, QString());
    QCOMPARE(f.questions.size(), 1);
    QVERIFY(f.questions[0].contains(QStringLiteral("10.9.0.2: ")
                                    + DevicesFixture::Tr("Device.The port is missing or out of range.")));
    QVERIFY(f.added.isEmpty());
    QVERIFY(told.isEmpty());

    // The same page and file again, now with a yes: the good device is added although the other
    // was refused, and the message is the one for success.
    f.answer = true;
    Import(page, path, QString());
    QCOMPARE(f.added.size(), 1);
    QCOMPARE(QByteArray(f.added[0].Adress), QByteArray("10.9.0.1"));
    QCOMPARE(told, QStringList{DevicesFixture::Tr("Device.Successfully to import device config filr!")});
}

// A missing or wrong passphrase asks again in the same dialog, the file still chosen, until the
// right one or a cancel.
void TestDeviceListCommands::wrongPassphraseAsksAgain()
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
    const QString wrong = QStringLiteral("not the one");
    // Two runs: the first gives no passphrase, then a wrong one, then cancels; the second ends
    // with the right one.
    for (const QStringList& passes : {QStringList{QString(), wrong}, QStringList{QString(), wrong, kPass}}) {
        told.clear();
        f.added.clear();
        QStringList seenPaths, seenPasses;
        int calls = 0;
        run = [&](QDialog* dialog) {
            auto* import = qobject_cast<CDeviceImport*>(dialog);
            // More calls than passphrases means the page has asked once more: that is answered
            // with a cancel, which ends the asking.
            if (!import || calls >= passes.size())
                return 0; // cancelled
            // The path is entered once only. On later calls Path() shows what has been kept, which
            // is what seenPaths records before anything is typed.
            if (calls == 0)
                import->lineLocalPath->setText(path);
            seenPaths << import->Path();
            seenPasses << import->Passphrase();
            import->linePassphrase->setText(passes[calls++]);
            import->btnImport->click();
            return import->result();
        };
        page.btnImport->click();
        QCOMPARE(calls, passes.size());
        QCOMPARE(seenPaths, QStringList(passes.size(), path));
        QCOMPARE(seenPasses, QStringList(passes.size(), QString())); // a wrong one is not kept
        // The messages come in the order of the tries: none given, wrong, and in the second run
        // success, which adds the one device.
        QStringList expected{DevicesFixture::Tr("Device.Please enter the passphrase of the file."),
                             DevicesFixture::Tr("Device.The passphrase is wrong or the file was changed.")};
        if (passes.size() == 3)
            expected << DevicesFixture::Tr("Device.Successfully to import device config filr!");
        QCOMPARE(told, expected);
        QCOMPARE(f.added.size(), passes.size() == 3 ? 1 : 0);
    }
}

// A file that cannot be used says why, not only that nothing was imported.
void TestDeviceListCommands::unusableFileSaysWhy_data()
{
    QTest::addColumn<QByteArray>("content"); // empty with missing: no file at all
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("why");
    const QByteArray list = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceList>\n"
                            "<Device Model=\"0\" devcFac=\"0\" devcType=\"2\" szDevIP=\"10.9.0.1\" dwPort=\"80\"/>\n"
                            "<Device Model=\"0\" devcFac=\"0\" devcType=\"2\" szDevIP=\"10.9.0.2\" dwPort=\"80\"/>\n"
                            "</DeviceList>\n";
    const QString cut = DevicesFixture::Tr("Device.The file is cut short or damaged at line %1.");
    QTest::newRow("cut short") << list.left(list.indexOf("10.9.0.2")) << false << cut.arg(4);
    QTest::newRow("empty") << QByteArray() << false << DevicesFixture::Tr("Device.The file is empty.");
    QTest::newRow("no device list") << QByteArray("<?xml version=\"1.0\"?>\n<ViewInfo/>\n") << false
                                    << DevicesFixture::Tr("Device.The file holds no device list.");
    QTest::newRow("no device") << QByteArray("<DeviceList/>") << false
                               << DevicesFixture::Tr("Device.The file holds no device.");
    // The reason the system gives depends on the platform, so %1 is filled with nothing and only
    // the fixed part is looked for.
    QTest::newRow("missing") << QByteArray() << true
                             << DevicesFixture::Tr("Device.The file cannot be read: %1").arg(QString());
    // A refused device is named by its line, its name cut short and its address.
    const QByteArray longName(5000, 'A');
    QTest::newRow("name too long") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceList>\n<Device Model=\"0\" devcFac=\"0\" "
        "devcType=\"2\" szDevName=\""
        + longName + "\" szDevIP=\"10.9.0.7\" dwPort=\"80\"/>\n</DeviceList>\n")
                                   << false
                                   << DevicesFixture::Tr("Device.Line %1").arg(3) + QStringLiteral(", ")
            + QString(29, QLatin1Char('A')) + QStringLiteral("..., 10.9.0.7: ")
            + DevicesFixture::Tr("Device.A text of the device is too long.");
}

void TestDeviceListCommands::unusableFileSaysWhy()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    QFETCH(QString, why);
    const QString path = f.dir.filePath(QStringLiteral("unusable.xml"));
    // The rows share one path, and the row "missing" needs that no file of another row is left
    // there.
    QFile::remove(path);
    if (!missing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    CDevicesWidget page(nullptr, env);
    Import(page, path, kPass);
    QCOMPARE(told.size(), 1);
    const QStringList lines = told[0].split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), DevicesFixture::Tr("Device.Failed to import device config filr!"));
    QVERIFY2(told[0].contains(why), qPrintable(told[0]));
    QVERIFY(f.added.isEmpty());
    QVERIFY(f.questions.isEmpty());
}

// A long list of refusals names the first few and says how many more there are.
void TestDeviceListCommands::refusalsSayHowManyMore_data()
{
    QTest::addColumn<int>("devices"); // every one refused
    QTest::addColumn<int>("more");    // 0: no line about more
    QTest::newRow("eight: all named") << 8 << 0;
    QTest::newRow("nine") << 9 << 1;
    // The message names eight devices: 10000 - 8 = 9992, as for nine it is 9 - 8 = 1.
    QTest::newRow("ten thousand") << 10000 << 9992;
}

void TestDeviceListCommands::refusalsSayHowManyMore()
{
    QFETCH(int, devices);
    QFETCH(int, more);
    const QString path = f.dir.filePath(QStringLiteral("refused.xml"));
    QByteArray content = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceList>\n";
    // Each device gets its own address, with both middle numbers below 250: the last of ten
    // thousand, i = 9999, is 10.39.249.1. So it is port 0 that has them refused, and not a
    // repeated address.
    for (int i = 0; i < devices; ++i)
        content += "<Device Model=\"0\" devcFac=\"0\" devcType=\"2\" szDevIP=\"10." + QByteArray::number(i / 250) + '.'
            + QByteArray::number(i % 250) + ".1\" dwPort=\"0\"/>\n";
    content += "</DeviceList>\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();
    CDevicesWidget page(nullptr, env);
    Import(page, path, QString());
    QCOMPARE(told.size(), 1);
    const QStringList lines = told[0].split(QLatin1Char('\n'));
    const QString refusal = QStringLiteral(": ") + DevicesFixture::Tr("Device.The port is missing or out of range.");
    QCOMPARE(lines.filter(refusal).size(), qMin(devices, 8));
    const QString moreLine = DevicesFixture::Tr("Device.... and %1 more.").arg(more);
    // With more at 0 the line saying that 0 more follow must be missing.
    QCOMPARE(lines.contains(moreLine), more > 0);
    if (more > 0)
        QCOMPARE(lines.last(), moreLine);
    QVERIFY(f.added.isEmpty());
}

// The store could not write the list: the operator hears it, and nothing was added.
void TestDeviceListCommands::failedWriteAddsNothing()
{
    const QString path = f.dir.filePath(QStringLiteral("two.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<DeviceList><Device Model=\"0\" devcFac=\"0\" devcType=\"2\" szDevIP=\"10.9.0.1\" dwPort=\"80\"/>"
               "<Device Model=\"0\" devcFac=\"0\" devcType=\"2\" szDevIP=\"10.9.0.2\" dwPort=\"80\"/></DeviceList>");
    file.close();
    const QVector<QByteArray> before = Rows(f.store.get());
    // The writer is swapped for one that reports a failure, as a full disk would, without a real
    // disk error.
    f.store->DeviceDocument().SetWriter([](const QString&, const QByteArray&) { return false; });
    CDevicesWidget page(nullptr, env);
    Import(page, path, QString());
    // Reset before the checks: a failed QVERIFY returns at once, and the failing writer must not
    // stay in the store.
    f.store->DeviceDocument().SetWriter({});
    QCOMPARE(f.questions.size(), 1);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(DevicesFixture::Tr("Device.The device list could not be saved; nothing was added.")),
             qPrintable(told[0]));
    // The store's list in memory must be as before as well, so that it agrees with the file, which
    // was not written.
    QCOMPARE(Rows(f.store.get()), before);
    QVERIFY(f.logs.isEmpty());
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
        // Tab 0 imports a file, tab 1 an account. The same button acts on the tab that is open, so
        // the switch must come before the click.
        dialog->tabDeviceImport->setCurrentIndex(1);
        dialog->lineUserName->setText(QStringLiteral("kora user"));
        dialog->linePassword->setText(QString());
        dialog->btnImport->click();
        return dialog->result();
    };
    page.btnImport->click();
    QCOMPARE(firstTab, 0);
    // The account import adds nothing itself: the page posts one message with the user name in
    // block1 and the password in block2, and an empty password is let through.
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
    // A folder in the file's place makes the write fail after the dialog has accepted the path.
    // The name ends in .xml already, so no suffix is added that would lead past the folder.
    const QString folder = f.dir.filePath(QStringLiteral("a-folder.xml"));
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

void TestDeviceListCommands::exportNameEndsInXml_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("replace");
    QTest::newRow("no suffix") << "list"
                               << "list.xml" << false << false;
    // Only the suffix .xml counts: what follows another dot is part of the name.
    QTest::newRow("a dot in the name") << "list.v2"
                                       << "list.v2.xml" << false << false;
    QTest::newRow("suffix given") << "list.xml"
                                  << "list.xml" << false << false;
    QTest::newRow("upper-case suffix kept") << "list.XML"
                                            << "list.XML" << false << false;
    QTest::newRow("suffix added onto a file: replaced") << "list"
                                                        << "list.xml" << true << true;
    QTest::newRow("suffix added onto a file: kept") << "list"
                                                    << "list.xml" << true << false;
}

// A list written under a name without ".xml" would not show in Import's chooser, which lists XML
// files only: the suffix is added, and a file of that name is replaced only when the operator
// says so (the chooser asked about the name without it).
void TestDeviceListCommands::exportNameEndsInXml()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, existing);
    QFETCH(bool, replace);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString target = out.filePath(written);
    if (existing) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old list");
    }
    f.answer = replace;
    CDevicesWidget page(nullptr, env);
    Export(page, out.filePath(chosen), kPass, kPass);

    QCOMPARE(f.questions.size(), existing ? 1 : 0);
    if (existing)
        QCOMPARE(f.questions[0], DevicesFixture::Tr("Device.Replace the existing file?") + '\n' + target);
    // A single name in the folder: nothing was written under the name without the suffix, and no
    // temporary file is left over.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // A no leaves the old content alone and ends the export without a message, as with a cancelled
    // dialog.
    if (existing && !replace) {
        QCOMPARE(text, QByteArray("old list"));
        QVERIFY(told.isEmpty());
        return;
    }
    QCOMPARE(told, QStringList{DevicesFixture::Tr("Device.Successfully exported device config filr!")});
    // Import's chooser lists it, and it reads back.
    QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::IgnoreCase).size(), 1);
    const CDeviceListCodec::Decoded back = CDeviceListCodec::Read(target, kPass);
    QVERIFY(back.ok);
    QCOMPARE(back.entries.size(), Rows(f.store.get()).size());
}

// These tests build widgets, so this main makes a full QApplication and needs a platform plugin to
// show windows on.
QTEST_MAIN(TestDeviceListCommands)
#include "test_devicelistcommands.moc"
