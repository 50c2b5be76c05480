/*
 * Drives the device dialogs with simulated key presses and clicks, then checks what the user sees
 * and what leaves the dialog. The tests share the fixture f: the dialogs are built on its
 * environment, and its lists of added, updated and posted items, logs, notices and questions
 * record the outcome. A typical test prepares flags or stored devices in f, builds a dialog, fills
 * the fields, clicks a button and compares hints, records and store. Flags such as bAutoFill are
 * set before the dialog is built. Slots ending in _data supply the rows for the slot of the same
 * name, which runs once per row.
 */
#include "devicesfixture.h"

#include "data/runtimetypes.h"
#include "pages/devices/deviceadddialog.h"
#include "pages/devices/devicelogindialog.h"
#include "pages/devices/devicemodifydialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <tuple>

#include <cstring>

// The device dialogs: the add dialog's checks in their order with their hints, the exact record
// it hands to the main window, what modify may change, the nuvola request, the login settings
// dialog and the strict network settings dialog.
class TestDeviceDialogs : public QObject
{
    Q_OBJECT
    DevicesFixture f;

    // Returns a shown dialog in add mode, which is what the null device selects; the tests of
    // modifying pass a stored device to SetDeviceInfo instead. The caller owns the dialog, so it
    // is destroyed when the test function ends, also when a check fails early. It has to be shown
    // here because the hint checks rely on isVisible(), which is false for a child of a hidden
    // window.
    std::unique_ptr<CDeviceAddDialog> AddDialog()
    {
        auto d = std::make_unique<CDeviceAddDialog>(nullptr, f.Env());
        d->SetDeviceInfo(0, nullptr);
        d->resize(d->OpeningSize()); // as the page opens it
        d->show();
        return d;
    }
    // Replaces the whole content of the field, so a value the dialog filled in beforehand does not
    // mix with the test's text. Passing an empty string is the way to empty a field.
    static void Type(QLineEdit* e, const QString& text)
    {
        e->clear();
        // Characters the keyboard cannot type (direction controls) come pasted.
        const bool typable = std::all_of(text.begin(), text.end(),
                                         [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x80; });
        // An empty text passes the all_of test, so it is excluded by name and goes to insert(),
        // which then adds nothing. A tab (0x09) lies below 0x20 and is inserted too, since as a
        // key press it would move the focus. One such character sends the whole text through
        // insert(), not just that character.
        if (typable && !text.isEmpty())
            QTest::keyClicks(e, text);
        else
            e->insert(text);
    }
    // Object names of the hint labels shown.
    static QStringList ShownHints(QWidget* d)
    {
        // Collects every visible hint, not just the first, so comparing the result with a
        // one-element list also proves that no other hint is showing. Hints are recognised by the
        // object name prefix "labHint"; a hint label named otherwise would go unnoticed here.
        QStringList out;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->objectName().startsWith(QStringLiteral("labHint")) && l->isVisible())
                out << l->objectName();
        return out;
    }
    // Finds an entry by its stored number, so the tests do not depend on the order or the
    // translation of the entries. The first match wins. Without a match it returns -1, and
    // setCurrentIndex(-1) leaves the box with nothing selected. Data that is not a number reads as
    // 0 and so matches a search for 0.
    static int IndexOfData(QComboBox* c, int value)
    {
        for (int i = 0; i < c->count(); ++i)
            if (c->itemData(i).toInt() == value)
                return i;
        return -1;
    }
    // Reads a fixed-size record field as UTF-8. strnlen stops at the field's end, so a field
    // filled to its last byte without a terminator is not read past its size.
    static QString Text(const char* field, size_t size) { return QString::fromUtf8(field, int(strnlen(field, size))); }

    // The rows of a form dialog stand at one pitch: the shown fields' tops are evenly apart and
    // their heights alike, each caption is centred on its field, every message the dialog can show
    // fits the room kept for it, and no band wider than a row lies above the buttons.
    static void CheckEvenRows(QWidget* dialog, const QList<QPair<const char*, QWidget*>>& captioned,
                              const QList<std::tuple<QLabel*, QWidget*, QString>>& messages, QWidget* buttons)
    {
        // Maps every widget into the dialog's own coordinates, because geometry() is relative to
        // the direct parent and could not be compared between widgets with different parents.
        auto rect = [dialog](QWidget* w) { return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()); };
        // Only visible fields take part, so a row that is hidden must also have closed up, or the
        // step across it would stand out. Captions are looked up by object name; a name without a
        // label would give a null pointer that rect() then uses.
        QList<QPair<QLabel*, QWidget*>> shown;
        for (const auto& [caption, field] : captioned)
            if (field->isVisible())
                shown << qMakePair(dialog->findChild<QLabel*>(QString::fromLatin1(caption)), field);
        // Two rows are the least that give one step; with fewer, steps would be empty and the
        // iterators from minmax_element could not be dereferenced. A failed check here returns
        // from this helper only, not from the test that called it.
        QVERIFY(shown.size() >= 2);
        QList<int> steps;
        for (int i = 1; i < shown.size(); ++i)
            steps << rect(shown[i].second).top() - rect(shown[i - 1].second).top();
        // One pixel of difference between steps is tolerated. Tops at 10, 50 and 91 give steps of
        // 40 and 41 and pass; tops at 10, 50 and 130 give 40 and 80 and fail, which is what a
        // leftover hole between rows looks like.
        const auto [fewest, most] = std::minmax_element(steps.begin(), steps.end());
        QVERIFY2(*most - *fewest <= 1,
                 qPrintable(QStringLiteral("rows are %1 to %2 pixels apart").arg(*fewest).arg(*most)));
        for (const auto& row : shown) {
            QCOMPARE(row.second->height(), shown.first().second->height());
            QVERIFY2(qAbs(rect(row.first).center().y() - rect(row.second).center().y()) <= 1,
                     qPrintable(row.first->objectName() + QStringLiteral(" is not beside its field")));
        }
        // Each message is put into its label and measured in the label's own font against the
        // label's width and height. The hints themselves need not be visible for this, only the
        // field they belong to.
        for (const auto& [message, field, text] : messages) {
            if (!field->isVisible())
                continue; // the message of a row that is not there
            message->setText(text);
            QVERIFY2(message->fontMetrics().horizontalAdvance(text) <= message->width(),
                     qPrintable(text + QStringLiteral(" is cut")));
            QVERIFY2(message->height() >= message->fontMetrics().height(), qPrintable(message->objectName()));
        }
        // QRect::bottom() is top plus height minus 1. A last field at top 300 with height 28 ends
        // at 327, so buttons at 350 give a band of 23, which passes when the largest step between
        // rows is, say, 40.
        const int band = rect(buttons).top() - rect(shown.last().second).bottom();
        QVERIFY2(band < *most, qPrintable(QStringLiteral("%1 empty pixels above the buttons").arg(band)));
    }

private slots:
    // Qt Test runs this once before the first test, and init() before every test function and
    // again before every data row. The tests count entries in the fixture's lists from zero, so
    // they depend on that reset.
    void initTestCase() { QVERIFY(f.Setup()); }
    void init() { QVERIFY(f.Reset()); }

    void formsStandEvenly_data()
    {
        // The number chooses the path in formsStandEvenly(): negative takes the network settings
        // dialog, 0 the add dialog without a device, and a positive number is the id of a stored
        // device to modify.
        QTest::addColumn<int>("device"); // 0 adds one; -1 the network settings
        QTest::newRow("add") << 0;
        QTest::newRow("modify") << 22;
        QTest::newRow("modify a cloud device") << 16;
        QTest::newRow("network settings") << -1;
    }
    void formsStandEvenly()
    {
        QFETCH(int, device);
        // The network dialog has its own fields and hints and no stored device, so this branch
        // does its whole check and returns before the device lookup below.
        if (device < 0) {
            CDeviceModifyDialog d(nullptr, f.Env());
            d.show();
            // Waits until the window is really on screen, so that the positions measured
            // afterwards are those of the finished layout.
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            CheckEvenRows(
                &d,
                {{"labUsername", d.lineUsername},
                 {"labPassword", d.linePassword},
                 {"labNewIP", d.lineNewIP},
                 {"labSubMask", d.lineSubMask},
                 {"labGateWay", d.lineGateWay},
                 {"labPort", d.linePort}},
                {{d.labHintIP, d.lineNewIP, DevicesFixture::Tr("Device.IP name can not be empty!")},
                 {d.labHintMask, d.lineSubMask, DevicesFixture::Tr("Device.SubMask name can not be empty!")},
                 {d.labHintGateWay, d.lineGateWay, DevicesFixture::Tr("Device.GateWay name can not be empty!")},
                 {d.labHintPort, d.linePort, DevicesFixture::Tr("Device.Port can not be empty!")}},
                d.btnOk);
            return;
        }
        if (device == 16)
            CDevicesEnv::SetNuvoLoggedIn(); // its add method is offered
        // For 0 the reference stays null, which puts the dialog in add mode; the check after it
        // lets null through only in that case. The reference is declared before the dialog and
        // therefore outlives it.
        CDeviceRef stored(device ? f.store->GetDevice(device) : nullptr);
        QVERIFY(!device || stored);
        CDeviceAddDialog d(nullptr, f.Env());
        d.SetDeviceInfo(0, stored.get());
        d.resize(d.OpeningSize());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // A cloud device has no port: its row is gone, not left as a hole. Its way of adding is
        // named in words.
        QCOMPARE(d.linePort->isVisible(), device != 16);
        if (device == 16)
            QCOMPARE(d.cmbMethod->currentText(), QStringLiteral("Nuvola cloud account"));
        // The port row is listed for every device, also for the cloud device where it is hidden:
        // CheckEvenRows() skips hidden fields and their messages. The texts are long ones for each
        // hint, as a short text would prove little about the room.
        CheckEvenRows(
            &d,
            {{"labDeviceName", d.lineDeviceName},
             {"labModel", d.cmbModel},
             {"labMethodAdd", d.cmbMethod},
             {"labType", d.cmbType},
             {"labIPDomain", d.lineIPDomain},
             {"labPort", d.linePort},
             {"labGroup", d.cmbGroup},
             {"labUserName", d.lineUserName},
             {"labPassword", d.linePassword}},
            {{d.labHintDName, d.lineDeviceName,
              DevicesFixture::Tr("Device.The device name or the devIp or the devmac has already exist!")},
             {d.labHintIPName, d.lineIPDomain,
              DevicesFixture::Tr("Device.IP/Domain Name or Cloud ID can not be to empty!")},
             {d.labHintPort, d.linePort, DevicesFixture::Tr("Device.The port must be a number from 1 to 65535.")},
             {d.labHintUName, d.lineUserName, DevicesFixture::Tr("Device.The user name or the password is too long.")}},
            d.btnadd);
    }

    void addChecksInOrder_data()
    {
        // Each row gives the input, the one hint expected and the key of its text. To pin the
        // order, early rows leave later fields empty as well: "no address" also lacks user and
        // port yet must name the address, and "no user" lacks the port yet must name the user.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("key");
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "" << 0 << ""
                                   << "labHintDName"
                                   << "Device.Place input a Device Name.";
        // A name of blanks, a tab, direction controls or zero-width characters alone is no name (an import takes the same rule).
        QTest::newRow("blank name") << " \t  "
                                    << "10.1.1.1"
                                    << "admin" << 0 << "80"
                                    << "labHintDName"
                                    << "Device.Place input a Device Name.";
        QTest::newRow("direction controls only") << QStringLiteral("\u202E\u2066 ") << "10.1.1.1"
                                                 << "admin" << 0 << "80"
                                                 << "labHintDName"
                                                 << "Device.Place input a Device Name.";
        QTest::newRow("zero-width characters only") << QStringLiteral("\u200B\uFEFF\u00AD\u2060") << "10.1.1.1"
                                                    << "admin" << 0 << "80"
                                                    << "labHintDName"
                                                    << "Device.Place input a Device Name.";
        QTest::newRow("no address") << "Cam"
                                    << ""
                                    << "" << 0 << ""
                                    << "labHintIPName"
                                    << "Device.IP/Domain Name or Cloud ID can not be to empty!";
        QTest::newRow("no user") << "Cam"
                                 << "10.1.1.1"
                                 << "" << 0 << ""
                                 << "labHintUName"
                                 << "Device.Place input a User Name.";
        // Three blanks are not the same as empty: the emptiness check lets them pass and the
        // address check refuses them. The hint label is the same as for "no address", but the text
        // differs.
        QTest::newRow("blank address") << "Cam"
                                       << "   "
                                       << "admin" << 0 << "80"
                                       << "labHintIPName"
                                       << "Device.DomainName or Ip address error";
        // A dotted-decimal text with a part above 255 is neither an address nor a host name.
        QTest::newRow("first part above 255") << "Cam"
                                              << "300.1.1.1"
                                              << "admin" << 0 << "80"
                                              << "labHintIPName"
                                              << "Device.DomainName or Ip address error";
        // Uses method 1 where the row before uses 0, so a bad dotted-decimal text is refused under
        // both methods. Four numeric parts with one of 256 must not slip through as a domain name.
        QTest::newRow("last part above 255 by domain") << "Cam"
                                                       << "192.168.1.256"
                                                       << "admin" << 1 << "80"
                                                       << "labHintIPName"
                                                       << "Device.DomainName or Ip address error";
        QTest::newRow("no port") << "Cam"
                                 << "10.1.1.1"
                                 << "admin" << 0 << ""
                                 << "labHintPort"
                                 << "Device.Device port can not be to empty!";
        QTest::newRow("port 0") << "Cam"
                                << "10.1.1.1"
                                << "admin" << 1 << "0"
                                << "labHintPort"
                                << "Device.The port must be a number from 1 to 65535.";
        // 70000 has five digits like the largest allowed port, 65535, so limiting the number of
        // digits alone would not catch it.
        QTest::newRow("port too big") << "Cam"
                                      << "10.1.1.1"
                                      << "admin" << 0 << "70000"
                                      << "labHintPort"
                                      << "Device.The port must be a number from 1 to 65535.";
        // Every field is valid here, so the dialog's own checks pass and the refusal comes from
        // the store. The name is new; the address is the part that collides, and the hint appears
        // at the address.
        QTest::newRow("duplicate") << "Cam"
                                   << "10.0.0.1"
                                   << "admin" << 0 << "8000"
                                   << "labHintIPName"
                                   << "Device.The device name or the devIp or the devmac has already exist!";
    }
    void addChecksInOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, user);
        QFETCH(int, method);
        QFETCH(QString, port);
        QFETCH(QString, hint);
        QFETCH(QString, key);
        auto d = AddDialog();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // Where the fields and buttons are before any hint shows; a hint never moves them.
        QWidget* const fixed[] = {d->lineDeviceName, d->cmbModel,     d->cmbMethod,    d->cmbType, d->lineIPDomain,
                                  d->cmbGroup,       d->lineUserName, d->linePassword, d->btnadd};
        // The positions are recorded before the first click, while no hint is showing, and
        // compared after the second refusal. If a hint took room in the layout only while visible,
        // the fields below it would shift and the comparison would fail.
        QList<QRect> before;
        for (QWidget* w : fixed)
            before << w->geometry();
        QVERIFY(d->linePassword->geometry().bottom() < d->btnadd->geometry().top());
        // An earlier refusal shows its hint; the next attempt replaces it.
        QTest::mouseClick(d->btnadd, Qt::LeftButton);
        // The fields are still untouched, so the name is the first thing missing. In rows that
        // expect another hint, this one must have disappeared after the second click.
        QCOMPARE(ShownHints(d.get()), QStringList{"labHintDName"});
        Type(d->lineDeviceName, name);
        Type(d->lineIPDomain, address);
        Type(d->lineUserName, user);
        d->cmbMethod->setCurrentIndex(IndexOfData(d->cmbMethod, method));
        Type(d->linePort, port);
        QTest::mouseClick(d->btnadd, Qt::LeftButton);
        QCOMPARE(ShownHints(d.get()), QStringList{hint});
        // Several refusals share a label, for example an empty, a malformed and a duplicate
        // address all use labHintIPName, so the text has to be compared as well as the label.
        QCOMPARE(d->findChild<QLabel*>(hint)->text(), DevicesFixture::Tr(key.toUtf8().constData()));
        for (int i = 0; i < int(std::size(fixed)); ++i)
            QCOMPARE(fixed[i]->geometry(), before.at(i));
        // After any refusal the dialog stays open, and neither a log entry nor a notice is made.
        // This includes the duplicate, where f.added holds the attempt although the store turned
        // it down.
        QVERIFY(d->isVisible());
        QVERIFY(f.logs.isEmpty());
        QVERIFY(f.notices.isEmpty());
        // Only the duplicate reaches the store, which refuses it.
        QCOMPARE(f.added.size(), hint == "labHintIPName" && key.contains("exist") ? 1 : 0);
    }

    void addPassesExactRecord()
    {
        auto d = AddDialog();
        // The name is normalised on its way to the record: outer blanks go, the run of blanks and
        // tab in the middle becomes one blank, and the direction control is dropped, leaving "Gate
        // cam". The address is only expected to lose its outer blanks.
        Type(d->lineDeviceName, QStringLiteral("  Gate \t  cam\u202E "));
        Type(d->lineIPDomain, QStringLiteral(" 10.1.2.3 "));
        Type(d->lineUserName, QStringLiteral(" op "));
        Type(d->linePassword, QStringLiteral(" pa  ss "));
        Type(d->linePort, QStringLiteral("37777"));
        d->cmbModel->setCurrentIndex(IndexOfData(d->cmbModel, 3));
        d->cmbType->setCurrentIndex(IndexOfData(d->cmbType, DEVICE_TYPE_NVR));
        // Selects the group by its text; its stored id is 3, which is the OrgID expected in the
        // record below.
        d->cmbGroup->setCurrentIndex(d->cmbGroup->findText(QStringLiteral("Floor 1")));
        QTest::mouseClick(d->btnadd, Qt::LeftButton);
        QCOMPARE(f.added.size(), 1);
        const DEVICE_INFO& r = f.added[0];
        // A new record goes out with ID 0. The id is assigned on storing, which is why the last
        // check looks the device up by address and expects an id above 0.
        QCOMPARE(r.ID, 0);
        QCOMPARE(Text(r.DevName, 64), QStringLiteral("Gate cam"));
        QCOMPARE(Text(r.Adress, 256), QStringLiteral("10.1.2.3"));
        // The login goes to the device exactly as typed.
        QCOMPARE(Text(r.UserName, 64), QStringLiteral(" op "));
        QCOMPARE(Text(r.PassWord, 64), QStringLiteral(" pa  ss "));
        QCOMPARE(r.Port, 37777);
        QCOMPARE(r.DevFac, 3);
        QCOMPARE(r.bIp, 0);
        QCOMPARE(r.DevType, int(DEVICE_TYPE_NVR));
        QCOMPARE(r.OrgID, 3);
        QCOMPARE(f.logs.size(), 1);
        QCOMPARE(DevicesFixture::LogText(f.logs[0]), DevicesFixture::Tr("Device.Add device,Ip:") + "10.1.2.3");
        QCOMPARE(f.notices,
                 QStringList{DevicesFixture::Tr("Device.These selected devices have been added successfully.")});
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(f.store->GetDeviceIdByAddress("10.1.2.3") > 0);
    }

    void saveAndContinueResets()
    {
        // With automatic filling off, the port starts empty. The 8000 expected after saving can
        // then only come from the dialog's reset, not from a value that was there from the
        // beginning.
        f.ctx->bAutoFill = false;
        auto d = AddDialog();
        QVERIFY(d->linePort->text().isEmpty());
        Type(d->lineDeviceName, QStringLiteral("One"));
        Type(d->lineIPDomain, QStringLiteral("10.1.2.4"));
        Type(d->lineUserName, QStringLiteral("admin"));
        Type(d->linePort, QStringLiteral("80"));
        d->cmbType->setCurrentIndex(IndexOfData(d->cmbType, DEVICE_TYPE_IPC));
        // Index 2 is a group other than the first, so finding index 0 after saving shows that the
        // group was really reset.
        d->cmbGroup->setCurrentIndex(2);
        QTest::mouseClick(d->btnSaveContinue, Qt::LeftButton);
        QCOMPARE(f.added.size(), 1);
        // Saving with this button keeps the dialog open for the next device. Name and address are
        // emptied, port and password take default values (the typed 80 becomes 8000), the group
        // returns to the first entry, and the chosen type is kept.
        QVERIFY(d->isVisible());
        QVERIFY(d->lineDeviceName->text().isEmpty());
        QVERIFY(d->lineIPDomain->text().isEmpty());
        QCOMPARE(d->linePort->text(), QStringLiteral("8000"));
        QCOMPARE(d->lineUserName->text(), QStringLiteral("admin"));
        QCOMPARE(d->linePassword->text(), QStringLiteral("Def 1234"));
        QCOMPARE(d->cmbGroup->currentIndex(), 0);
        QCOMPARE(d->cmbType->currentData().toInt(), int(DEVICE_TYPE_IPC));
        QCOMPARE(f.notices.size(), 1);
    }

    void cloudMethodHidesPortAndStoresNone()
    {
        // The flag is set before the dialog is built, so that the cloud method is among the
        // entries when IndexOfData() looks for it.
        f.ctx->nP2p = 0x1;
        auto d = AddDialog();
        d->cmbMethod->setCurrentIndex(IndexOfData(d->cmbMethod, ADD_METHOD_P2P_V1));
        QVERIFY(d->linePort->isHidden());
        QCOMPARE(d->labIPDomain->text(), DevicesFixture::Tr("Device.Cloud ID:"));
        Type(d->lineDeviceName, QStringLiteral("Cloudy"));
        Type(d->lineIPDomain, QStringLiteral("ABCD-1234"));
        Type(d->lineUserName, QStringLiteral("admin"));
        // Writes into the hidden field directly, as key presses belong to visible fields. The
        // record must still carry port 0: the method decides, not whatever text is left in the
        // field.
        d->linePort->setText(QStringLiteral("9999"));
        QTest::mouseClick(d->btnadd, Qt::LeftButton);
        QCOMPARE(f.added.size(), 1);
        QCOMPARE(f.added[0].bIp, int(ADD_METHOD_P2P_V1));
        QCOMPARE(f.added[0].Port, 0);
        QCOMPARE(DevicesFixture::LogText(f.logs[0]), DevicesFixture::Tr("Device.Add device,CloudID:") + "ABCD-1234");
        // Another model offers IP, domain and the cloud, and goes back to the IP method.
        auto e = AddDialog();
        // Changing the model rebuilds the list of methods. Entry 2 is the cloud, the selection
        // returns to method 0, and with it the port field is shown again.
        e->cmbModel->setCurrentIndex(IndexOfData(e->cmbModel, 3));
        QCOMPARE(e->cmbMethod->count(), 3);
        QCOMPARE(e->cmbMethod->itemText(2), DevicesFixture::Tr("Could"));
        QCOMPARE(e->cmbMethod->currentData().toInt(), 0);
        QVERIFY(!e->linePort->isHidden());
    }

    void nuvolaAddPostsRequest()
    {
        CDevicesEnv::SetNuvoLoggedIn();
        auto d = AddDialog();
        const int index = IndexOfData(d->cmbMethod, ADD_METHOD_P2P_V6);
        // Without this check a missing method would give -1, leave nothing selected, and make the
        // failures further down hard to trace.
        QVERIFY(index >= 0);
        d->cmbMethod->setCurrentIndex(index);
        Type(d->lineDeviceName, QStringLiteral("Nuvo cam"));
        Type(d->lineIPDomain, QStringLiteral("NV-900"));
        Type(d->lineUserName, QStringLiteral("admin"));
        // Uses the button that otherwise keeps the dialog open. Under this method the dialog
        // closes all the same, because it only posts a request with the cloud ID in block1 and the
        // name in block2; no device is added, logged or announced here.
        QTest::mouseClick(d->btnSaveContinue, Qt::LeftButton);
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.posted[0].code, InnerMsgCode::kCloudAddDevice);
        QCOMPARE(QByteArray(Inner_Msg_t::BlockText(f.posted[0].block1)), QByteArray("NV-900"));
        QCOMPARE(QByteArray(Inner_Msg_t::BlockText(f.posted[0].block2)), QByteArray("Nuvo cam"));
        QVERIFY(f.added.isEmpty());
        QVERIFY(f.logs.isEmpty());
        QVERIFY(f.notices.isEmpty());
        QVERIFY(!d->isVisible());
    }

    void modifyKeepsIdentity()
    {
        CDeviceRef stored(f.store->GetDevice(22));
        QVERIFY(stored);
        CDeviceAddDialog d(nullptr, f.Env());
        d.SetDeviceInfo(0, stored.get());
        d.show();
        // A stored device turns the same dialog into a modify dialog: the second save button is
        // hidden, the first is renamed, and address, port and method are locked.
        QVERIFY(d.btnSaveContinue->isHidden());
        QCOMPARE(d.btnadd->text(), DevicesFixture::Tr("Device.Save"));
        QVERIFY(!d.lineIPDomain->isEnabled());
        QVERIFY(!d.linePort->isEnabled());
        QVERIFY(!d.cmbMethod->isEnabled());
        QCOMPARE(d.lineIPDomain->text(), QStringLiteral("10.0.0.22"));
        QCOMPARE(d.linePort->text(), QStringLiteral("37777"));
        QCOMPARE(d.cmbGroup->currentText(), QStringLiteral("Floor 1"));
        // Type 5 is not offered: nothing is selected, and the stored type stays.
        QCOMPARE(d.cmbType->currentIndex(), -1);
        // Fields that are locked cannot change the record even when their text is changed.
        d.lineIPDomain->setText(QStringLiteral("10.9.9.9"));
        d.linePort->setText(QStringLiteral("1"));
        Type(d.lineDeviceName, QStringLiteral("Hybrid two"));
        Type(d.linePassword, QStringLiteral("n3w pass "));
        QTest::mouseClick(d.btnadd, Qt::LeftButton);
        // Name and password come from the fields; everything else must equal the stored device,
        // including model 7 and type 5, which has no entry in the type list. An empty selection
        // must therefore not overwrite the stored type.
        QCOMPARE(f.updated.size(), 1);
        const DEVICE_INFO& r = f.updated[0];
        QCOMPARE(r.ID, 22);
        QCOMPARE(Text(r.DevName, 64), QStringLiteral("Hybrid two"));
        QCOMPARE(Text(r.PassWord, 64), QStringLiteral("n3w pass "));
        QCOMPARE(Text(r.Adress, 256), QStringLiteral("10.0.0.22"));
        QCOMPARE(r.Port, 37777);
        QCOMPARE(r.bIp, 0);
        QCOMPARE(r.DevFac, 7);
        QCOMPARE(r.DevType, 5);
        QCOMPARE(r.OrgID, 3);
        QCOMPARE(DevicesFixture::LogText(f.logs[0]), DevicesFixture::Tr("Device.Edit device,Ip:") + "10.0.0.22");
        QCOMPARE(f.logs[0].deviceId, 22);
        // Reads the device again from the store, since f.updated only shows what was requested,
        // not what was kept.
        CDeviceRef after(f.store->GetDevice(22));
        QCOMPARE(Text(after->DevName, 64), QStringLiteral("Hybrid two"));
        QCOMPARE(Text(after->PassWord, 64), QStringLiteral("n3w pass "));
        QVERIFY(!d.isVisible());
    }

    void modifyOfDeletedDeviceStops()
    {
        CDeviceRef stored(f.store->GetDevice(21));
        CDeviceAddDialog d(nullptr, f.Env());
        d.SetDeviceInfo(0, stored.get());
        d.show();
        // The device is deleted after the dialog has loaded it, as could happen while the dialog
        // is open. Clicking save must then neither send an update nor write a log entry, and must
        // not bring the device back; the dialog stays open.
        QCOMPARE(f.store->DeleteDevice(21), 0);
        QTest::mouseClick(d.btnadd, Qt::LeftButton);
        QVERIFY(f.updated.isEmpty());
        QVERIFY(f.logs.isEmpty());
        QVERIFY(d.isVisible());
        QVERIFY(!CDeviceRef(f.store->GetDevice(21)));
    }

    void tooLongTextsAreRefused()
    {
        auto d = AddDialog();
        Type(d->lineDeviceName, QStringLiteral("Cam"));
        Type(d->lineIPDomain, QStringLiteral("10.1.2.5"));
        Type(d->lineUserName, QStringLiteral("admin"));
        Type(d->linePort, QStringLiteral("80"));
        // 40 two-byte characters fit the editor's length but not the 64-byte field.
        d->linePassword->setText(QString(40, QChar(0x00e9)));
        QTest::mouseClick(d->btnadd, Qt::LeftButton);
        QCOMPARE(ShownHints(d.get()), QStringList{"labHintUName"});
        QVERIFY(f.added.isEmpty());
        // The character takes two bytes in UTF-8. 40 of them need 80 bytes and are refused; 31
        // need 62 and fit the 64-byte field together with a terminating zero. The refusal shows at
        // the user name's hint, which serves the password too.
        d->linePassword->setText(QString(31, QChar(0x00e9)));
        QTest::mouseClick(d->btnadd, Qt::LeftButton);
        QCOMPARE(f.added.size(), 1);
        QCOMPARE(Text(f.added[0].PassWord, 64), QString(31, QChar(0x00e9)));
    }

    void groupListIsPreOrder()
    {
        // Names and ids are gathered side by side so that both orders are checked; an entry with
        // the right text but the wrong id would store a device in the wrong group.
        auto d = AddDialog();
        QStringList names;
        QList<int> ids;
        for (int i = 0; i < d->cmbGroup->count(); ++i) {
            names << d->cmbGroup->itemText(i);
            ids << d->cmbGroup->itemData(i).toInt();
        }
        QCOMPARE(names, (QStringList{"Root", "Site A", "Floor 1", "Cloud"}));
        QCOMPARE(ids, (QList<int>{0, 1, 3, 4}));
        QCOMPARE(d->cmbGroup->iconSize(), QSize(1, 24));
    }

    // A device added into a cloud group would be gone at the next start: the group is not offered,
    // and a device of the group still shows it when modified.
    void groupListLeavesOutCloudGroups()
    {
        // Marks group 4, "Cloud", as the cloud group before either dialog is built. The add dialog
        // must then leave it out, while the modify dialog for device 16, which belongs to it, must
        // still have it selected.
        f.store->SetNuvolaGroupId(4);
        auto d = AddDialog();
        QStringList names;
        for (int i = 0; i < d->cmbGroup->count(); ++i)
            names << d->cmbGroup->itemText(i);
        QCOMPARE(names, (QStringList{"Root", "Site A", "Floor 1"}));
        CDeviceRef stored(f.store->GetDevice(16));
        QVERIFY(stored);
        CDeviceAddDialog m(nullptr, f.Env());
        m.SetDeviceInfo(0, stored.get());
        QCOMPARE(m.cmbGroup->currentText(), QStringLiteral("Cloud"));
        // Sets the id to 0 for what follows: loginDialog() runs next and picks "Cloud" from a
        // group list by name.
        f.store->SetNuvolaGroupId(0);
    }

    void loginDialog()
    {
        f.ctx->bAutoFill = true;
        CDeviceLogindialog d(nullptr, f.Env());
        d.show();
        QCOMPARE(d.lineUserName->text(), QStringLiteral("admin"));
        QCOMPARE(d.linePassword->text(), QStringLiteral("Def 1234"));
        // An empty user name is refused with a hint, while the two blanks typed next are accepted
        // and returned unchanged. An empty password is accepted, so only the user name is
        // mandatory.
        Type(d.lineUserName, QString());
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
        QVERIFY(d.labHintUserName->isVisible());
        QCOMPARE(d.labHintUserName->text(), DevicesFixture::Tr("Device.Please input a user name!"));
        QVERIFY(d.isVisible());
        Type(d.lineUserName, QStringLiteral("  "));
        Type(d.linePassword, QString());
        d.cmbGroup->setCurrentIndex(d.cmbGroup->findText(QStringLiteral("Cloud")));
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.GetUserName(), QStringLiteral("  "));
        QVERIFY(d.GetPassword().isEmpty());
        // The LL suffix is needed because QCOMPARE wants both sides to have the same type.
        QCOMPARE(d.GetGroupId(), 4LL);
        f.ctx->bAutoFill = false;
        CDeviceLogindialog e(nullptr, f.Env());
        QVERIFY(e.lineUserName->text().isEmpty());
        QVERIFY(e.linePassword->text().isEmpty());
    }

    void networkSettings_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("hint"); // empty: accepted
        QTest::newRow("good") << "192.168.1.30"
                              << "255.255.255.0"
                              << "192.168.1.1"
                              << "8000"
                              << "";
        // The fields are checked from top to bottom, and each of the following rows fills one more
        // field and expects the hint at the next one that is empty.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "labHintIP";
        QTest::newRow("mask empty") << "192.168.1.30"
                                    << ""
                                    << ""
                                    << ""
                                    << "labHintMask";
        QTest::newRow("gateway empty") << "192.168.1.30"
                                       << "255.255.255.0"
                                       << ""
                                       << ""
                                       << "labHintGateWay";
        QTest::newRow("port empty") << "192.168.1.30"
                                    << "255.255.255.0"
                                    << "192.168.1.1"
                                    << ""
                                    << "labHintPort";
        QTest::newRow("part above 255") << "192.168.1.300"
                                        << "255.255.255.0"
                                        << "192.168.1.1"
                                        << "8000"
                                        << "labHintIP";
        QTest::newRow("three parts") << "192.168.1"
                                     << "255.255.255.0"
                                     << "192.168.1.1"
                                     << "8000"
                                     << "labHintIP";
        QTest::newRow("empty part") << "192..1.5"
                                    << "255.255.255.0"
                                    << "192.168.1.1"
                                    << "8000"
                                    << "labHintIP";
        // A mask must be a run of one bits followed only by zero bits. Here ones appear again
        // after the zero byte, although each part on its own is a valid number.
        QTest::newRow("holey mask") << "192.168.1.30"
                                    << "255.0.255.0"
                                    << "192.168.1.1"
                                    << "8000"
                                    << "labHintMask";
        QTest::newRow("gateway elsewhere") << "192.168.1.30"
                                           << "255.255.255.0"
                                           << "192.168.2.1"
                                           << "8000"
                                           << "labHintGateWay";
        QTest::newRow("port 0") << "192.168.1.30"
                                << "255.255.255.0"
                                << "192.168.1.1"
                                << "0"
                                << "labHintPort";
    }
    void networkSettings()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(QString, port);
        QFETCH(QString, hint);
        SEARCH_DEVICE_RESULT found{};
        std::strcpy(found.Address, "192.168.1.20");
        found.Port = 34567;
        // Address, mask and gateway as four bytes each, placed from offset 64 of the block, so the
        // dialog's text fields must be filled from these binary values.
        const uint8_t net[12] = {192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 254};
        std::memcpy(found.NetConfig + 64, net, sizeof net);
        for (int i = 0; i < 64; ++i)
            found.NetConfig[i] = uint8_t(i + 1); // opaque bytes that must come back unchanged
        // A marker behind the addresses and the port; like the first 64 bytes, it must survive the
        // editing unchanged.
        found.NetConfig[143] = 0x5a;
        CDeviceModifyDialog d(nullptr, f.Env());
        d.FillFromSearchResult(found);
        d.show();
        QCOMPARE(d.lineNewIP->text(), QStringLiteral("192.168.1.20"));
        QCOMPARE(d.lineSubMask->text(), QStringLiteral("255.255.255.0"));
        QCOMPARE(d.lineGateWay->text(), QStringLiteral("192.168.1.254"));
        QCOMPARE(d.linePort->text(), QStringLiteral("34567"));
        // A first failure, so that the next check must hide its hint.
        d.lineNewIP->clear();
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
        QCOMPARE(ShownHints(&d), QStringList{"labHintIP"});
        // setText() puts the whole text in at once, so malformed values such as "192..1.5" reach
        // the check on the button.
        d.lineNewIP->setText(ip);
        d.lineSubMask->setText(mask);
        d.lineGateWay->setText(gateway);
        d.linePort->setText(port);
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
        if (!hint.isEmpty()) {
            QCOMPARE(ShownHints(&d), QStringList{hint});
            QVERIFY(d.isVisible());
            // The confirmation question comes only after all fields have passed, so a refused row
            // must not have asked anything.
            QVERIFY(f.questions.isEmpty());
            return;
        }
        QCOMPARE(f.questions.size(), 1);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The accepted values are handed over in two forms. This block holds them as
        // zero-terminated texts in slots of 20 bytes at offsets 0, 20 and 40, with the port at 92;
        // the other holds binary addresses from 64 and the port at 80. Both must agree.
        const uint8_t* text = d.NetConfigure().Bytes;
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(text)), QByteArray("192.168.1.30"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(text + 20)), QByteArray("255.255.255.0"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(text + 40)), QByteArray("192.168.1.1"));
        int32_t textPort = 0, commonPort = 0;
        // The port is copied out with memcpy rather than read through a cast pointer, which avoids
        // alignment and aliasing trouble in a byte buffer.
        std::memcpy(&textPort, text + 92, 4);
        const uint8_t* common = d.NetCommon().Bytes;
        std::memcpy(&commonPort, common + 80, 4);
        QCOMPARE(textPort, 8000);
        QCOMPARE(commonPort, 8000);
        const uint8_t want[12] = {192, 168, 1, 30, 255, 255, 255, 0, 192, 168, 1, 1};
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(common + 64), 12),
                 QByteArray(reinterpret_cast<const char*>(want), 12));
        for (int i = 0; i < 64; ++i)
            QCOMPARE(int(common[i]), i + 1);
        QCOMPARE(int(common[143]), 0x5a);
    }

    void networkSettingsNeedConfirmation()
    {
        SEARCH_DEVICE_RESULT found{};
        std::strcpy(found.Address, "10.0.0.5");
        found.Port = 80;
        const uint8_t net[12] = {10, 0, 0, 5, 255, 0, 0, 0, 10, 0, 0, 1};
        std::memcpy(found.NetConfig + 64, net, sizeof net);
        // The user answers no. The fields hold valid values, so the question is asked once, the
        // dialog stays open, and the binary block still has the original address.
        f.answer = false;
        CDeviceModifyDialog d(nullptr, f.Env());
        d.FillFromSearchResult(found);
        d.show();
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
        QCOMPARE(f.questions.size(), 1);
        QVERIFY(d.isVisible());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(d.NetCommon().Bytes + 64), 4),
                 QByteArray("\x0a\x00\x00\x05", 4));
        // An unterminated address from the network is cut at its field.
        SEARCH_DEVICE_RESULT noisy{};
        // Fills the address to its last byte, leaving no terminator. The field shows 32
        // characters, the size of the source, while the text block keeps 19, because its slot of
        // 20 bytes also needs a terminating zero.
        std::memset(noisy.Address, '7', sizeof noisy.Address);
        CDeviceModifyDialog e(nullptr, f.Env());
        e.FillFromSearchResult(noisy);
        QCOMPARE(e.lineNewIP->text(), QString(32, QLatin1Char('7')));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(e.NetConfigure().Bytes)).size(), 19);
    }
};

// Provides main() with the application object that widgets need and runs the private slots of the
// class. The generated moc source is included after it because a class with Q_OBJECT defined in a
// .cpp file has no header for moc to process.
QTEST_MAIN(TestDeviceDialogs)
#include "test_devicedialogs.moc"
