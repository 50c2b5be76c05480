// A cloud sign-in along the program's road: the device login module against the simulator's
// cloud platform hands the account's list to the main window, which asks before a changed login
// ends what runs on a device. A device the list already holds stays in its group and in data.xml,
// read back as the next start reads it, and the operation log says what the sign-in did. The
// account's own devices live in a group of the program's making for the session only, and the
// Devices page lists every device the store holds, this session and the next.
#include "loginharness.h"
#include "mainwindowfixture.h"
#include "savefailurefixture.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/deviceinfo.h"
#include "data/processinfodb.h"
#include "widgets/organizationsignals.h"

#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <vector>

using namespace mwfixture;

namespace {
// The account lists the address of the data fixture's device 10 (Cam A, in Site A).
const char* kRoster = R"xml(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Cloud>
    <Account platform="nuvola" name="keeper@example.com" password="K33per-pass"/>
    <Device platform="nuvola" account="keeper@example.com" id="10.0.0.1" name="Cam A (cloud)" type="2"/>
    <Device platform="nuvola" account="keeper@example.com" id="FRESH-NV" name="Fresh" type="2"/>
    <Device platform="nuvola" account="keeper@example.com" id="LATER-NV" name="Later" type="2" listed="false"/>
    <Account platform="kora" name="importer@example.com" password="K0ra-pass"/>
    <Device platform="kora" account="importer@example.com" id="10.0.0.1" name="Cam A" kind="100" user="admin" password="Stale-pass"/>
  </Cloud>
</Roster>)xml";

constexpr int kWait = 30000;
constexpr char kCloudPassword[] = "Cl0ud-default";
constexpr int kSiteA = 1;

struct Seams
{
    int answer = 1;
    QStringList asked;
    QStringList told;
};

std::unique_ptr<FatherTabWidget> MakeWindow(Seams& s)
{
    FatherTabWidget::Services services = QuietServices();
    services.ask = [&s](const QString& text) {
        s.asked << text;
        return s.answer;
    };
    services.inform = [&s](const QString& text) { s.told << text; };
    services.drainIntervalMs = 20;
    return std::make_unique<FatherTabWidget>(nullptr, services);
}

DEVICE_INFO Stored(int id)
{
    DEVICE_INFO copy;
    if (const DEVICE_INFO* rec = COrganizationData::GetInstance()->GetDevice(id)) {
        copy = *rec;
        rec->Release();
    }
    return copy;
}

QStringList Records()
{
    std::vector<OPERATION_ENTRY> entries(200);
    const int n = COrganizationData::GetInstance()->ProcessInfoDb().QueryOperations(
        QString(), 0, std::numeric_limits<qint32>::max(), entries.data(), int(entries.size()));
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::fromUtf8(entries[size_t(i)].description);
    return out;
}

// What data.xml holds, read as the next start reads it.
struct NextStart
{
    NextStart() : store(DataFolder(), false) { loaded = store.LoadAll(); }
    QByteArray Password(int id)
    {
        CDeviceRef d(store.GetDevice(id));
        return d ? QByteArray(d->PassWord) : QByteArray();
    }
    COrganizationData store;
    int loaded = -1;
};

// The real login module with the window's operations and the process-wide store.
class CloudLogic
{
public:
    explicit CloudLogic(CMainWindowOps* ops)
    {
        CLoginDeviceMdl::Options o;
        o.startWorkers = false;
        o.store = COrganizationData::GetInstance();
        o.ops = ops;
        o.cloudDeviceUser = QStringLiteral("admin");
        o.cloudDevicePassword = QString::fromLatin1(kCloudPassword);
        CLogicMdl::FactoryMap factories;
        factories.insert(MODULE_LOGIN, [o](CProcessBase* router) -> std::unique_ptr<CProcessBase> {
            return std::make_unique<CLoginDeviceMdl>(router, o);
        });
        m_logic = std::make_unique<CLogicMdl>(factories);
        m_logic->SetNotifyCallback(&CloudLogic::OnMessage, this);
    }
    ~CloudLogic() { m_logic.reset(); }

    void SignIn(const QByteArray& account, const QByteArray& password, int code = InnerMsgCode::kCloudLogin)
    {
        Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::CloudRequest{code, account, password, QByteArray(), 0, 0});
        m_logic->PostFromUi(&m);
    }
    int Results() const
    {
        QMutexLocker lock(&m_mutex);
        return m_results;
    }

private:
    static int OnMessage(const Inner_Msg_t* msg, void* user)
    {
        auto* self = static_cast<CloudLogic*>(user);
        QMutexLocker lock(&self->m_mutex);
        if ((msg->code == NOTIFY_CLOUD_LOGIN_RESULT || msg->code == NOTIFY_P2P_IMPORT_RESULT)
            && msg->kind == MSG_KIND_NOTIFY)
            ++self->m_results;
        return 0;
    }

    std::unique_ptr<CLogicMdl> m_logic;
    mutable QMutex m_mutex;
    int m_results = 0;
};
} // namespace

class TestCloudSignIn : public QObject
{
    Q_OBJECT

    CSimDevices m_sim;

private slots:
    void initTestCase()
    {
        QVERIFY2(CLoginHarness::StartSimulator(m_sim, kRoster), qPrintable(m_sim.ErrorText()));
        Setup(); // after the SDKs: the program tree of the window tests
    }
    void cleanupTestCase() { m_sim.Stop(); }
    void init()
    {
        FreshStart();
        // The account's list as the roster has it.
        QCOMPARE(m_sim.Control(QStringLiteral("cloud-listed FRESH-NV on")), QStringLiteral("OK"));
        QCOMPARE(m_sim.Control(QStringLiteral("cloud-listed LATER-NV off")), QStringLiteral("OK"));
    }

    // The account's own devices go into the program's cloud group, never into an operator's group
    // named like it, and live for the session only, also when the account's list changes between
    // two sign-ins: data.xml read back holds what it held, the operator's group keeps its camera,
    // and the Devices page lists every device the store holds, this session and the next.
    void accountDevicesLiveForTheSession_data()
    {
        QTest::addColumn<bool>("operatorsGroup");
        QTest::addColumn<bool>("listChanges");
        QTest::newRow("an operator's group named like the cloud group") << true << false;
        QTest::newRow("the same, the list changed between two sign-ins") << true << true;
        QTest::newRow("the list changed between two sign-ins") << false << true;
    }
    void accountDevicesLiveForTheSession()
    {
        QFETCH(bool, operatorsGroup);
        QFETCH(bool, listChanges);
        Seams s;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        constexpr int kCamera = 14;
        const QByteArray name = Tr("Device.nuvola").toUtf8();
        int named = 0;
        if (operatorsGroup) {
            ORG_INFO org;
            qstrncpy(org.OrgName, name.constData(), sizeof org.OrgName);
            QCOMPARE(w->AddGroupOrg(&org), 0);
            named = store->GetOrganizationIdByName(name.constData());
            QVERIFY(named > 0);
            QCOMPARE(w->MoveDevice(kCamera, named), 0);
        }
        const int count = store->DeviceCount();
        auto page = SaveFailureDevicesPage([](const QString&) {});
        const int shown = page->tableAll->rowCount();
        QVERIFY(RowOf(page->tableAll, kCamera) >= 0);

        const QString summary = Tr("Device.Cloud sign-in %1: %2 listed, %3 added, %4 already in the list")
                                    .arg(QStringLiteral("keeper@example.com"))
                                    .arg(2)
                                    .arg(1)
                                    .arg(1)
            + QLatin1Char(' ') + Tr("Device.(added for this session only: data.xml keeps no cloud group)");
        const int said = int(Records().count(summary));
        QList<QByteArray> own{"FRESH-NV"};
        {
            CloudLogic logic(w.get());
            logic.SignIn("keeper@example.com", "K33per-pass");
            QTRY_COMPARE_WITH_TIMEOUT(logic.Results(), 1, kWait);
            if (listChanges) {
                QCOMPARE(m_sim.Control(QStringLiteral("cloud-listed FRESH-NV off")), QStringLiteral("OK"));
                QCOMPARE(m_sim.Control(QStringLiteral("cloud-listed LATER-NV on")), QStringLiteral("OK"));
                logic.SignIn("keeper@example.com", "K33per-pass");
                QTRY_COMPARE_WITH_TIMEOUT(logic.Results(), 2, kWait);
                own << "LATER-NV";
            }
        }
        // Each sign-in lists two (the camera of Site A and one of its own), adds one and says it is
        // for this session.
        QTRY_COMPARE_WITH_TIMEOUT(int(Records().count(summary)) - said, listChanges ? 2 : 1, kWait);
        const int group = store->NuvolaGroupId();
        QVERIFY(group > 0);
        QVERIFY(group != named);
        QVERIFY(store->IsCloudGroup(group));
        if (operatorsGroup) {
            QVERIFY(!store->IsCloudGroup(named));
            std::vector<int> held;
            QCOMPARE(store->GetDeviceIdsOfOrganization(named, &held), 0);
            QCOMPARE(held, std::vector<int>{kCamera});
        }
        for (const QByteArray& address : own) {
            const int id = store->GetDeviceIdByAddress(address.constData());
            QVERIFY2(id > 0, address.constData());
            QCOMPARE(Stored(id).OrgID, group);
            QTRY_VERIFY_WITH_TIMEOUT(RowOf(page->tableNuvo, id) >= 0, kWait);
        }
        QCOMPARE(store->DeviceCount(), count + int(own.size()));
        QCOMPARE(page->tableAll->rowCount(), shown);

        // The autosave's write, then the next start.
        QCOMPARE(store->SaveDeviceFile(), 0);
        QFile file(DataFolder() + QStringLiteral("/data.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        for (const QByteArray& address : own)
            QVERIFY2(!text.contains("\"" + address + "\""), text.constData());
        page.reset();
        w.reset();
        COrganizationData::DestroyInstance();
        store = COrganizationData::GetInstance();
        store->SetCurrentUserName(QStringLiteral("admin"));
        QCOMPARE(store->LoadAll(), 0);
        QCOMPARE(store->DeviceCount(), count);
        QCOMPARE(store->NuvolaGroupId(), 0);
        if (operatorsGroup) {
            QCOMPARE(store->GetOrganizationIdByName(name.constData()), named);
            QCOMPARE(Stored(kCamera).OrgID, named);
        }
        auto again = SaveFailureDevicesPage([](const QString&) {});
        QCOMPARE(again->tableAll->rowCount(), shown);
        QVERIFY(RowOf(again->tableAll, kCamera) >= 0);
        QCOMPARE(again->tableNuvo->rowCount(), 0);
    }

    // Import from a P2P account lists a logged-in camera by its address with a stale password.
    // With nothing running on it the operator is asked all the same, the question naming the
    // camera and the user it would log in as, never a password. Cancel keeps the working login
    // in the store and in data.xml and asks nothing of the camera; OK takes the list's login, and
    // should the camera refuse it the working login comes back (data.xml too), the camera is
    // logged in with it again and the operator is told; a login the camera takes is kept, and a
    // later refusal puts nothing back.
    void staleListedLoginAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("refused");
        QTest::newRow("Cancel") << 0 << false;
        QTest::newRow("OK, then refused") << 1 << true;
        QTest::newRow("OK, then taken") << 1 << false;
    }
    void staleListedLoginAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, refused);
        Seams s;
        s.answer = answer;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        QSignalSpy updated(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_UpdateDevice);
        constexpr int kCam = 10;
        const QByteArray working = Stored(kCam).PassWord;
        const QByteArray stale = "Stale-pass";
        QCOMPARE(store->UpdateDevice(kCam,
                                     [](DEVICE_INFO& d) {
                                         d.LoginHandle = 55;
                                         d.OnlineState = ONLINE_STATE_ONLINE;
                                     }),
                 0);
        store->SetDeviceState(kCam, DEVICE_STATE_LOGGED_IN);
        const int refreshes = Mods().Count(InnerMsgCode::kRefreshLoginState);
        {
            CloudLogic logic(w.get());
            logic.SignIn("importer@example.com", "K0ra-pass", InnerMsgCode::kKoraImport);
            QTRY_COMPARE_WITH_TIMEOUT(logic.Results(), 1, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(s.asked.size(), 1, kWait);
        }
        const QString& question = s.asked.at(0);
        QVERIFY2(question.contains(QStringLiteral("Cam A")) && question.contains(QStringLiteral("(user admin)")),
                 qPrintable(question));
        QVERIFY2(!question.contains(QString::fromLatin1(stale)) && !question.contains(QString::fromLatin1(working)),
                 qPrintable(question));
        const QByteArray taken = answer == 1 ? stale : working;
        QTRY_COMPARE_WITH_TIMEOUT(QByteArray(Stored(kCam).PassWord), taken, kWait);
        QCOMPARE(store->SaveDeviceFile(), 0);
        QCOMPARE(NextStart().Password(kCam), taken);
        if (answer == 0) {
            QCOMPARE(Mods().Count(InnerMsgCode::kRefreshLoginState), refreshes);
            QCOMPARE(Stored(kCam).LoginHandle, 55);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kRefreshLoginState), refreshes + 1, kWait);

        // The login module's answer to the new login, then the camera's password changes on it
        // and the next login is refused.
        const auto answers = [&](bool refusal) {
            const int before = int(updated.count());
            QCOMPARE(store->UpdateDevice(kCam,
                                         [refusal](DEVICE_INFO& d) {
                                             d.LoginHandle = refusal ? 0 : 56;
                                             d.OnlineState = refusal ? ONLINE_STATE_WRONG_PASSWORD
                                                                     : ONLINE_STATE_ONLINE;
                                         }),
                     0);
            CAppContext::GetInstance()->PushInnerMessage(
                InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_ONLINE_STATE, kCam}));
            QTRY_VERIFY_WITH_TIMEOUT(updated.count() > before, kWait);
        };
        const QString back = Tr("Device.%1 refused the login a cloud account's list gave it: its former login (user "
                                "%2) is back and it logs in with it again.")
                                 .arg(QStringLiteral("Cam A"), QStringLiteral("admin"));
        answers(refused);
        if (!refused)
            answers(true);
        const QByteArray last = refused ? working : stale;
        QTRY_COMPARE_WITH_TIMEOUT(QByteArray(Stored(kCam).PassWord), last, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kRefreshLoginState), refreshes + (refused ? 2 : 1), kWait);
        if (refused) {
            QTRY_VERIFY_WITH_TIMEOUT(s.told.contains(back), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(Records().contains(back), kWait);
        } else {
            QVERIFY2(!s.told.contains(back), qPrintable(s.told.join('\n')));
        }
        QCOMPARE(store->SaveDeviceFile(), 0);
        QCOMPARE(NextStart().Password(kCam), last);
    }

    void knownDeviceStaysListedAndSaved_data()
    {
        QTest::addColumn<int>("addMethod");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("record");
        const QByteArray own = "Own-pass";
        const QByteArray cloud = kCloudPassword;
        const QByteArray kept = "Device.Listed by a cloud account, kept as it was:";
        const QByteArray updated = "Device.Listed by a cloud account, kept in its group and updated from its list:";
        const QByteArray login = "Device.Listed by a cloud account, kept in its group with its login:";
        QTest::newRow("by its address, recording") << int(ADD_METHOD_IP) << own << true << 1 << false << own << kept;
        QTest::newRow("the account's kind, same login, recording")
            << int(ADD_METHOD_P2P_V6) << cloud << true << 1 << false << cloud << updated;
        QTest::newRow("changed login, recording, OK")
            << int(ADD_METHOD_P2P_V6) << own << true << 1 << true << cloud << updated;
        QTest::newRow("changed login, recording, Cancel")
            << int(ADD_METHOD_P2P_V6) << own << true << 0 << true << own << login;
        // A list's login may be stale: it is never taken unasked.
        QTest::newRow("changed login, nothing runs, Cancel")
            << int(ADD_METHOD_P2P_V6) << own << false << 0 << true << own << login;
        QTest::newRow("changed login, nothing runs, OK")
            << int(ADD_METHOD_P2P_V6) << own << false << 1 << true << cloud << updated;
    }
    void knownDeviceStaysListedAndSaved()
    {
        QFETCH(int, addMethod);
        QFETCH(QByteArray, password);
        QFETCH(bool, recording);
        QFETCH(int, answer);
        QFETCH(bool, asks);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, record);
        Seams s;
        s.answer = answer;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        QCOMPARE(store->UpdateDevice(10,
                                     [&](DEVICE_INFO& d) {
                                         d.bIp = addMethod;
                                         qstrncpy(d.UserName, "admin", sizeof d.UserName);
                                         qstrncpy(d.PassWord, password.constData(), sizeof d.PassWord);
                                         d.LoginHandle = 55;
                                     }),
                 0);
        store->SetDeviceState(10, DEVICE_STATE_LOGGED_IN);
        store->SetChannelRecording(QByteArrayLiteral("10:1"), recording);
        const int count = store->DeviceCount();
        QCOMPARE(Stored(10).OrgID, kSiteA);

        {
            CloudLogic logic(w.get());
            logic.SignIn("keeper@example.com", "K33per-pass");
            QTRY_COMPARE_WITH_TIMEOUT(logic.Results(), 1, kWait);
            // The record of the device comes once the operator answered, if asked.
            QTRY_VERIFY_WITH_TIMEOUT(Records().contains(Tr(record.constData()) + QStringLiteral("10.0.0.1")), kWait);
        }
        QCOMPARE(s.asked.size(), asks ? 1 : 0);
        const QString summary = Tr("Device.Cloud sign-in %1: %2 listed, %3 added, %4 already in the list")
                                    .arg(QStringLiteral("keeper@example.com"))
                                    .arg(2)
                                    .arg(1)
                                    .arg(1)
            + QLatin1Char(' ') + Tr("Device.(added for this session only: data.xml keeps no cloud group)");
        QTRY_VERIFY_WITH_TIMEOUT(Records().contains(summary), kWait);

        // In the store: in its group, reached as before, the login as the operator chose.
        const DEVICE_INFO d = Stored(10);
        QCOMPARE(d.OrgID, kSiteA);
        QCOMPARE(d.bIp, addMethod);
        QCOMPARE(QByteArray(d.Adress), QByteArray("10.0.0.1"));
        QCOMPARE(QByteArray(d.PassWord), after);
        QCOMPARE(store->IsChannelRecording("10:1"), recording);
        QCOMPARE(store->DeviceCount(), count + 1);

        // The autosave's write, then data.xml as the next start reads it.
        QCOMPARE(store->SaveDeviceFile(), 0);
        COrganizationData next(DataFolder(), false);
        QCOMPARE(next.LoadAll(), 0);
        QCOMPARE(next.DeviceCount(), count);
        const DEVICE_INFO* rec = next.GetDevice(10);
        QVERIFY(rec);
        QCOMPARE(rec->OrgID, kSiteA);
        QCOMPARE(QByteArray(rec->PassWord), after);
        rec->Release();
        QCOMPARE(next.GetDeviceIdByAddress("FRESH-NV"), 0);
    }
};

QTEST_MAIN(TestCloudSignIn)
#include "test_cloudsignin.moc"
