// A cloud sign-in along the program's road: the device login module against the simulator's
// cloud platform hands the account's list to the main window, which asks before a changed login
// ends what runs on a device. A device the list already holds stays in its group and in data.xml,
// read back as the next start reads it, and the operation log says what the sign-in did.
#include "loginharness.h"
#include "mainwindowfixture.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/processinfodb.h"

#include <QMutex>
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
  </Cloud>
</Roster>)xml";

constexpr int kWait = 30000;
constexpr char kCloudPassword[] = "Cl0ud-default";
constexpr int kSiteA = 1;

struct Seams
{
    int answer = 1;
    QStringList asked;
};

std::unique_ptr<FatherTabWidget> MakeWindow(Seams& s)
{
    FatherTabWidget::Services services = QuietServices();
    services.ask = [&s](const QString& text) {
        s.asked << text;
        return s.answer;
    };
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

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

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

    void SignIn(const QByteArray& account, const QByteArray& password)
    {
        Inner_Msg_t m = InnerMsgCodec::Encode(
            InnerMsgCodec::CloudRequest{InnerMsgCode::kCloudLogin, account, password, QByteArray(), 0, 0});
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
        if (msg->code == NOTIFY_CLOUD_LOGIN_RESULT && msg->kind == MSG_KIND_NOTIFY)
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
    void init() { FreshStart(); }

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
        QTest::newRow("changed login, nothing runs")
            << int(ADD_METHOD_P2P_V6) << own << false << 0 << false << cloud << updated;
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
