// The LAN search dialog against the device simulator, through the real configuration module and
// device SDK: what is listed, what is added, a network change, and a search whose answers never
// come.
#include "logicsimenv.h"
#include "widgetfixture.h"

#include "core/initlanguage.h"
#include "logic/configuremdl.h"
#include "logic/configurerecords.h"
#include "logic/deviceref.h"
#include "pages/devices/devicelogindialog.h"
#include "pages/devices/devicemodifydialog.h"
#include "pages/devices/devicesearchdialog.h"
#include "pages/devices/devicesearchrules.h"
#include "pages/devices/devicessignals.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/porttable.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstring>

namespace {

// D1 is registered already; S11 and S3 answer at the same address on two SDKs; SDK 5's search
// is made to fail; D2 moves when its network settings change.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="4" sdk="0" address="@ADDR1@" port="@PORT1@" mac="MAC-D1" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D2" type="2" sdk="0" address="@ADDR2@" port="@PORT2@" mac="MAC-D2" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="S11" type="4" sdk="11" address="@ADDR3@" port="@PORT3@" mac="MAC-S11" channels="4"><User name="admin" password="x"/></Device>
  <Device id="S3" type="1" sdk="3" address="@ADDR3@" port="@PORT4@" mac="MAC-S3" channels="4"><User name="admin" password="x"/></Device>
  <Device id="S5" type="1" sdk="5" address="@ADDR5@" port="@PORT5@" mac="MAC-S5" channels="4"><User name="admin" password="x"/></Device>
</Roster>)";

// Looks the key up through the same singleton translator the program uses, so expected messages
// are compared in whatever language is loaded rather than as fixed English text.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QList<QHostAddress> TwoInterfaces()
{
    return {QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("10.4.0.7")),
            QHostAddress(QStringLiteral("fe80::1")), QHostAddress(QStringLiteral("172.20.1.2")),
            QHostAddress(QStringLiteral("10.4.0.7"))};
}

} // namespace

// Drives real search dialogs against one simulator, store and router shared by all the tests. A
// dialog's request goes through the callbacks built in Env to the router; the answer comes back
// through OnUi, which queues it to the test's thread and emits it on m_relay, where the open
// dialogs listen. Since the store and the simulated devices outlive each test, a test that adds or
// moves a device has to put things back.
class TestDeviceSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void rulesOfTheList();
    void firstSearchIsTheFirstSdkOnly();
    void allSdksListNewDevicesOnce();
    void addsTheTickedRows();
    void networkChangeReachesTheDeviceAndOnlyItsDialog();
    void lostAnswerDoesNotLockTheDialog();

private:
    CDevicesEnv Env();
    std::unique_ptr<CDeviceSearchDialog> Open();
    QStringList ListedAddresses(CDeviceSearchDialog& d) const;
    static int OnUi(const Inner_Msg_t* msg, void* user);

    CLogicSimEnv m_sim;
    std::unique_ptr<CLogicMdl> m_router;
    CDevicesSignals m_relay;
    QMap<int, Inner_Msg_t> m_sent; // network changes by sequence id
    // Not reset between tests, so a late reply to an earlier test's request cannot match a newer
    // one.
    int m_seq = 0;
    // While set, posted requests are swallowed before the router, which imitates answers that get
    // lost.
    bool m_dropPosts = false;
    QVector<DEVICE_INFO> m_added;
    QStringList m_told, m_notices, m_logs;
    // Takes the place of running a modal dialog: a test fills in the dialog it is handed and
    // returns the result.
    std::function<int(QDialog*)> m_run;
};

// Receives the router's messages. It does no work on the calling thread: it copies the message and
// queues the handling to the thread m_relay lives in, the one that also fills m_sent, so that map
// needs no lock.
int TestDeviceSearch::OnUi(const Inner_Msg_t* msg, void* user)
{
    auto* self = static_cast<TestDeviceSearch*>(user);
    // The queued lambda runs after this function has returned, when the pointer may no longer be
    // valid, so it captures a copy.
    const Inner_Msg_t m = *msg;
    // The main window hands these to the GUI thread; so does the test.
    QMetaObject::invokeMethod(
        &self->m_relay,
        [self, m] {
            if (m.kind == MSG_KIND_NOTIFY && m.code == NOTIFY_LAN_SEARCH_RESULT)
                emit self->m_relay.sig_searchResult(m.result, m.arg1, m.arg2);
            // Replies whose sequence id is not in m_sent, such as those to requests sent through
            // env.post, are ignored here.
            if (m.kind == MSG_KIND_REPLY && self->m_sent.contains(m.seqId)) {
                // Taking the entry out means a second reply with the same id would be ignored. The
                // change itself is decoded from the stored request; the reply contributes only its
                // result code.
                const Inner_Msg_t request = self->m_sent.take(m.seqId);
                InnerMsgCodec::NetworkChange change;
                if (InnerMsgCodec::Decode(request, &change))
                    emit self->m_relay.sig_ChangeOverNetDevInfoResult(m.result, change);
            }
        },
        Qt::QueuedConnection);
    return 0;
}

// The simulator has to start first, because the SDK names go into its store and the configuration
// module is built on that store and its SDK manager.
void TestDeviceSearch::initTestCase()
{
    widgetfixture::Setup();
    widgetfixture::SelectSkin(1);
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 4}}), qPrintable(m_sim.Error()));
    QVERIFY(m_sim.Sdks()->NetSdkCount() >= 3);
    // The numbers cover each sdk value used in the roster. The names are what the list shows in
    // its model column: a device found by SDK 0 reads "Norv".
    const QList<QPair<int, const char*>> sdks = {
        {0, "Norv"}, {1, "Norv one"}, {3, "Norv three"}, {5, "Norv five"}, {11, "Norv eleven"}};
    for (const auto& s : sdks) {
        SDK_INFO info{};
        info.Valid = true;
        info.SdkNo = s.first;
        std::strcpy(info.Info, s.second);
        m_sim.Store()->AddSdkInfo(s.first, info);
    }
    CLogicMdl::FactoryMap factories;
    COrganizationData* store = m_sim.Store();
    CSdkManager* sdkManager = m_sim.Sdks();
    // The factory captures plain pointers to the store and SDK manager, which stay owned by m_sim,
    // so the router must go before the simulator does.
    factories.insert(MODULE_CONFIGURE, [store, sdkManager](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CConfigureMdl>(router, store, sdkManager));
    });
    m_router = std::make_unique<CLogicMdl>(factories);
    m_router->SetNotifyCallback(&TestDeviceSearch::OnUi, this);
    // Set once and not switched off by any test, so each search over all SDKs includes one that
    // fails and must still finish.
    QCOMPARE(m_sim.Sim().Control(QStringLiteral("search-fail 5 on")), QStringLiteral("OK"));
}

void TestDeviceSearch::cleanupTestCase()
{
    // The router calls OnUi with this object. m_relay and m_sent are declared after m_router and
    // would be destroyed before it, so it is released here while they still exist.
    m_router.reset();
}

// Runs before each test and clears what the last one recorded. It also replaces m_run, whose
// lambda may hold references to the previous test's locals; the default returns 0, the value of
// QDialog::Rejected.
void TestDeviceSearch::init()
{
    m_added.clear();
    m_told.clear();
    m_notices.clear();
    m_logs.clear();
    m_dropPosts = false;
    m_run = [](QDialog*) { return 0; };
}

// Builds the dialog's surroundings: real store and router, but recorded messages and no modal
// loops. The callbacks capture this object, so a dialog must not outlive it.
CDevicesEnv TestDeviceSearch::Env()
{
    CDevicesEnv env;
    env.store = m_sim.Store();
    env.signalSource = &m_relay;
    env.post = [this](Inner_Msg_t* m) {
        if (m_dropPosts)
            return 0;
        // Incremented before use, so the first id is 1 and 0 is left to mean that nothing was
        // posted, as in the dropped case above.
        m->seqId = ++m_seq;
        m_router->PostFromUi(m);
        return m->seqId;
    };
    // Packs the network settings and the login into the two blocks of one request. The request is
    // kept under its sequence id because OnUi needs it again to tell the dialog which change was
    // answered.
    env.changeOverNet = [this](const VG_CONFIG_NET_COMMON& net, const LOGININFO& login) {
        Inner_Msg_t m;
        m.code = InnerMsgCode::kNetworkChangeOverNet;
        m.kind = MSG_KIND_REQUEST;
        m.seqId = ++m_seq;
        std::memcpy(m.block1, &net, sizeof net);
        std::memcpy(m.block2, &login, sizeof login);
        m_sent.insert(m.seqId, m);
        m_router->PostFromUi(&m);
    };
    env.addDevice = [this](const DEVICE_INFO& d, const QString& record) {
        m_added.append(d);
        // The store takes a pointer to a modifiable record, so it gets its own copy. Anything it
        // writes there does not reach m_added, which is why addsTheTickedRows looks the devices up
        // by address before deleting them.
        DEVICE_INFO copy(d);
        if (m_sim.Store()->AddDevice(&copy) <= 0)
            return -1;
        // Reached only when the store accepted the device, so the number of log records equals the
        // number of successful adds.
        m_logs << record; // written by the main window with the change
        return 0;
    };
    env.ask = [](const QString&) { return true; };
    env.tell = [this](const QString& t) { m_told << t; };
    env.notice = [this](const QString& t) { m_notices << t; };
    env.run = [this](QDialog* d) { return m_run(d); };
    return env;
}

// Returns with the first search already started; callers that need its rows must wait until
// Searching() is false.
std::unique_ptr<CDeviceSearchDialog> TestDeviceSearch::Open()
{
    auto d = std::make_unique<CDeviceSearchDialog>(nullptr, Env());
    // The unique_ptr owns the dialog. With delete on close, closing it would free it a first time
    // and the pointer would free it again, and the test could not inspect it after Cancel.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->resize(717, 455);
    d->show();
    d->StartFirstSearch();
    return d;
}

// Reads the address column and sorts it, because the order in which devices answer is not fixed.
// Expected lists must therefore be in text order too.
QStringList TestDeviceSearch::ListedAddresses(CDeviceSearchDialog& d) const
{
    QStringList out;
    for (int row = 0; row < d.tableAuto->rowCount(); ++row)
        out << d.tableAuto->item(row, 1)->text();
    out.sort();
    return out;
}

// Checks the pure rules without a dialog or simulator: which local addresses are offered, how long
// a search may take, and which answers become rows.
void TestDeviceSearch::rulesOfTheList()
{
    QCOMPARE(CDeviceSearchRules::LocalAddresses(TwoInterfaces()),
             (QStringList{QStringLiteral("10.4.0.7"), QStringLiteral("172.20.1.2")}));
    QCOMPARE(CDeviceSearchRules::TimeoutMs(0), 10000);
    QCOMPARE(CDeviceSearchRules::TimeoutMs(5), 30000);

    auto answer = [](const char* address, int port) {
        SEARCH_DEVICE_RESULT a{};
        std::strcpy(a.Address, address);
        a.Port = port;
        return a;
    };
    // An address that fills its whole field is read inside it.
    SEARCH_DEVICE_RESULT full = answer("", 1);
    // Fills all 32 bytes and leaves no terminating zero, so reading the field as an ordinary C
    // string would run past its end.
    std::memset(full.Address, '7', sizeof full.Address);
    const std::vector<SEARCH_DEVICE_RESULT> group = {answer("10.0.0.1", 80), answer("10.0.0.2", 80),
                                                     answer("10.0.0.1", 81), answer("10.0.0.3", 80), full};
    QSet<QString> listed{QStringLiteral("10.0.0.3")};
    const auto registered = [](const QString& at) { return at == QStringLiteral("10.0.0.2:80"); };
    const auto out = CDeviceSearchRules::ToList(4, group, &listed, registered);
    QCOMPARE(int(out.size()), 2);
    QCOMPARE(CDeviceSearchRules::AddressOf(out[0]), QStringLiteral("10.0.0.1"));
    QCOMPARE(out[0].Port, 80);
    QCOMPARE(CDeviceSearchRules::AddressOf(out[1]), QString(32, QLatin1Char('7')));
    QVERIFY(listed.contains(QStringLiteral("10.0.0.1")));
    QVERIFY(CDeviceSearchRules::ToList(17, group, &listed, registered).empty());
}

void TestDeviceSearch::firstSearchIsTheFirstSdkOnly()
{
    // A static hook that is not restored, so the dialogs of the tests after this one see the same
    // interfaces.
    CDeviceSearchDialog::localAddresses = &TwoInterfaces;
    auto d = Open();
    // The two addresses kept from TwoInterfaces plus one further entry, which is the one selected
    // at first.
    QCOMPARE(d->cmbNetWork->count(), 3);
    QCOMPARE(d->cmbDeviceModel->currentData().toInt(), 0);
    QVERIFY(d->Searching());
    QVERIFY(!d->btnSerch->isEnabled());
    QVERIFY(d->btnCancel->isEnabled());
    // The wait runs the event loop, which is what delivers the results OnUi queued; a plain sleep
    // would leave the dialog searching.
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), 20000);
    // D1 and D2 are the roster's devices on SDK 0. D1 is registered already, so only D2 is listed.
    QCOMPARE(ListedAddresses(*d), QStringList{m_sim.Sim().Address(2)});
    QCOMPARE(d->labnum->text(), QStringLiteral("1"));
    // A search from an interface outside the simulated network finds nothing.
    d->cmbNetWork->setCurrentIndex(1);
    d->btnSerch->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), 20000);
    QCOMPARE(d->tableAuto->rowCount(), 0);
    QCOMPARE(d->labnum->text(), QStringLiteral("0"));
}

void TestDeviceSearch::allSdksListNewDevicesOnce()
{
    auto d = Open();
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), 20000);
    // Index 0 searches all SDKs. It is not the entry the first search used, whose data is 0 for
    // SDK 0.
    d->cmbDeviceModel->setCurrentIndex(0);
    d->btnSerch->click();
    QVERIFY(d->Searching());
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), 30000);
    // D1 is registered; the address of S11 and S3 is listed once; SDK 5 failed.
    QCOMPARE(ListedAddresses(*d), (QStringList{m_sim.Sim().Address(2), m_sim.Sim().Address(3)}));
    QCOMPARE(d->labnum->text(), QStringLiteral("2"));
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(d->tableAuto->item(row, 0)->checkState(), Qt::Unchecked);
        // Rows may come in either order, so D2's row is recognised by its address before its other
        // columns are checked.
        if (d->tableAuto->item(row, 1)->text() == m_sim.Sim().Address(2)) {
            QCOMPARE(d->tableAuto->item(row, 2)->text(), QStringLiteral("Norv"));
            QCOMPARE(d->tableAuto->item(row, 4)->text(), QStringLiteral("MAC-D2"));
            QCOMPARE(d->tableAuto->item(row, 5)->text(), QString::number(m_sim.Sim().Port(2)));
        }
    }
    // The header follows the ticks.
    QCOMPARE(d->m_pHeader->CheckState(), 0);
    // With two rows the header goes from 0 with no tick to 1 with one ticked and 2 with both.
    d->tableAuto->item(0, 0)->setCheckState(Qt::Checked);
    QCOMPARE(d->m_pHeader->CheckState(), 1);
    d->tableAuto->item(1, 0)->setCheckState(Qt::Checked);
    QCOMPARE(d->m_pHeader->CheckState(), 2);
}

void TestDeviceSearch::addsTheTickedRows()
{
    auto d = Open();
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), 20000);
    d->cmbDeviceModel->setCurrentIndex(0);
    d->btnSerch->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), 30000);
    QCOMPARE(d->tableAuto->rowCount(), 2);

    // Nothing ticked: a message, nothing added.
    d->btnOk->click();
    QCOMPARE(m_told, QStringList{Tr("Device.Please tick at least one device!")});
    QVERIFY(m_added.isEmpty());

    for (int row = 0; row < 2; ++row)
        d->tableAuto->item(row, 0)->setCheckState(Qt::Checked);
    m_run = [](QDialog* dialog) {
        auto* login = qobject_cast<CDeviceLogindialog*>(dialog);
        if (!login)
            return 0;
        login->lineUserName->setText(QStringLiteral("operator"));
        // The spaces at both ends and in the middle must reach the device record unchanged, which
        // shows that the password is not trimmed.
        login->linePassword->setText(QStringLiteral(" Pa ss "));
        // Calls the slot directly, since no modal loop is running; the dialog's result is then
        // ready to hand back.
        login->btnOk_click();
        return login->result();
    };
    d->btnOk->click();
    QCOMPARE(m_added.size(), 2);
    QStringList addresses;
    for (const DEVICE_INFO& a : m_added) {
        addresses << QString::fromUtf8(a.Adress);
        QCOMPARE(QByteArray(a.UserName), QByteArray("operator"));
        QCOMPARE(QByteArray(a.PassWord), QByteArray(" Pa ss "));
        if (addresses.last() == m_sim.Sim().Address(2)) {
            QCOMPARE(a.Port, m_sim.Sim().Port(2));
            QCOMPARE(a.DevFac, 0);
            QCOMPARE(a.DevType, 2);
            QCOMPARE(QByteArray(a.MAC), QByteArray("MAC-D2"));
        }
    }
    addresses.sort();
    QCOMPARE(addresses, (QStringList{m_sim.Sim().Address(2), m_sim.Sim().Address(3)}));
    // The store is keyed here by "address:port" text, the same form the list rules pass when they
    // ask whether a device is registered.
    CDeviceRef stored(m_sim.Store()->GetDeviceByAddress(
        QStringLiteral("%1:%2").arg(m_sim.Sim().Address(2)).arg(m_sim.Sim().Port(2)).toUtf8().constData()));
    QVERIFY(stored);
    QCOMPARE(d->tableAuto->rowCount(), 0);
    QCOMPARE(d->labnum->text(), QStringLiteral("0"));
    QCOMPARE(m_notices, QStringList{Tr("Device.These selected devices have been added successfully.")});
    QCOMPARE(m_logs.size(), 2);
    QVERIFY(m_logs.contains(Tr("Device.Add device,Ip:") + m_sim.Sim().Address(2)));

    // Searched again, the added devices are no longer offered.
    d->btnSerch->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), 30000);
    QCOMPARE(d->tableAuto->rowCount(), 0);
    for (const DEVICE_INFO& a : m_added) {
        CDeviceRef dev(m_sim.Store()->GetDeviceByAddress(
            QStringLiteral("%1:%2").arg(QString::fromUtf8(a.Adress)).arg(a.Port).toUtf8().constData()));
        QVERIFY(dev);
        // The store is shared, so devices left in it would count as registered and the next test's
        // search would no longer list D2.
        m_sim.Store()->DeleteDevice(dev->ID);
    }
}

// Two dialogs listen to the same relay, so both hear the reply to the change; only the one that
// asked may act on it.
void TestDeviceSearch::networkChangeReachesTheDeviceAndOnlyItsDialog()
{
    auto other = Open();
    auto d = Open();
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching() && !other->Searching(), 20000);
    // The other dialog's search cleared the store's answers after this one listed them: search again.
    d->btnSerch->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), 20000);
    QCOMPARE(ListedAddresses(*d), QStringList{m_sim.Sim().Address(2)});

    // No row chosen.
    d->tableAuto->setCurrentCell(-1, -1);
    d->btnModify->click();
    QCOMPARE(m_told, QStringList{Tr("Device.Please select a device!")});

    // No roster device uses address number 8, so D2 can move there without meeting another.
    const QString newAddress = m_sim.Sim().Address(8);
    const int newPort = m_sim.Sim().Port(8);
    m_run = [&](QDialog* dialog) {
        auto* modify = qobject_cast<CDeviceModifyDialog*>(dialog);
        if (!modify)
            return 0;
        modify->lineUsername->setText(QStringLiteral("admin"));
        modify->linePassword->setText(QStringLiteral("Adm1n-pass"));
        modify->lineNewIP->setText(newAddress);
        modify->linePort->setText(QString::number(newPort));
        modify->btnOk_click();
        return modify->result();
    };
    d->tableAuto->setCurrentCell(0, 1);
    d->btnModify->click();
    // The click only sends the request. The cell changes later, once the reply has passed through
    // OnUi and the relay, so the test waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(d->tableAuto->item(0, 1)->text(), newAddress, 20000);
    QCOMPARE(m_notices,
             QStringList{Tr("Device.The Net information of selected device has been changed successfully.")});
    QVERIFY2(m_sim.Status(QStringLiteral("D2")).contains(QStringLiteral("address=%1:%2").arg(newAddress).arg(newPort)),
             qPrintable(m_sim.Status(QStringLiteral("D2"))));
    // The store's answer moved with it; the other dialog did not take the reply.
    SEARCH_DEVICE_RESULT moved{};
    std::strcpy(moved.Address, newAddress.toUtf8().constData());
    QCOMPARE(m_sim.Store()->FindSearchResultByIp(&moved), 0);
    // Still just the message about selecting a device: neither dialog reported an error for the
    // successful change.
    QCOMPARE(m_told.size(), 1);

    // A refused change: the device is not on the loopback network afterwards. Message only.
    m_run = [&](QDialog* dialog) {
        auto* modify = qobject_cast<CDeviceModifyDialog*>(dialog);
        if (!modify)
            return 0;
        modify->lineUsername->setText(QStringLiteral("admin"));
        modify->lineNewIP->setText(QStringLiteral("10.9.9.9"));
        modify->lineSubMask->setText(QStringLiteral("255.0.0.0"));
        modify->lineGateWay->setText(QStringLiteral("10.0.0.1"));
        modify->btnOk_click();
        return modify->result();
    };
    d->btnModify->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_told.size(), 2, 20000);
    QCOMPARE(m_told.last(), Tr("Device.Change device net info error!"));
    // A failed change must leave the row at the address the device still has.
    QCOMPARE(d->tableAuto->item(0, 1)->text(), newAddress);
    // Put the device back where the roster had it.
    m_run = [&](QDialog* dialog) {
        auto* modify = qobject_cast<CDeviceModifyDialog*>(dialog);
        if (!modify)
            return 0;
        modify->lineUsername->setText(QStringLiteral("admin"));
        modify->lineNewIP->setText(m_sim.Sim().Address(2));
        modify->linePort->setText(QString::number(m_sim.Sim().Port(2)));
        modify->btnOk_click();
        return modify->result();
    };
    d->btnModify->click();
    // Waiting for the row to show the old address proves the device has moved back before the
    // dialogs are destroyed.
    QTRY_COMPARE_WITH_TIMEOUT(d->tableAuto->item(0, 1)->text(), m_sim.Sim().Address(2), 20000);
}

void TestDeviceSearch::lostAnswerDoesNotLockTheDialog()
{
    // Must be set before Open, because Open already posts the first search.
    m_dropPosts = true;
    auto d = Open();
    QVERIFY(d->Searching());
    QVERIFY(d->btnCancel->isEnabled());
    // No announcement ever comes: the dialog gives up after one search's time.
    QTRY_VERIFY_WITH_TIMEOUT(!d->Searching(), CDeviceSearchRules::TimeoutMs(1) + 10000);
    QVERIFY(d->btnSerch->isEnabled());
    QVERIFY(d->btnOk->isEnabled());
    // No search is running any more, so Cancel closes the dialog; the object remains for the
    // visibility check because Open turned off delete on close.
    d->btnCancel->click();
    QVERIFY(!d->isVisible());
}

QTEST_MAIN(TestDeviceSearch)
#include "test_devicesearch.moc"
