// Loading the listed libraries, the decoder table, the bindings' per-call look-up and trace.
#include "logic/sdkmanager.h"
#include "sdktestutil.h"

#include "core/appcontext.h"
#include "logic/netsdk.h"
#include "data/organizationdata.h"
#include "logic/playsdkbinding.h"

#include <QtTest>

#include <dlfcn.h>

namespace {

// The values a fixture library recorded about the calls it received, which lets a test see what a
// binding really passed on rather than only what it returned.
struct FakeState
{
    int initNumber = 0, initCalls = 0, uninitCalls = 0, p2pPort = 0, p2pType = 0, lastValue = 0;
    char p2pServer[64] = {};
};

// Asks the library for its record through its exported Fake_State. The order of the pointers must
// match that function exactly, since dlsym checks no types. If the symbol is not found, the result
// is all zeros, so a check that expects 0 proves something only beside one that expects another
// value, such as initCalls being 1.
FakeState StateOf(void* library)
{
    using Fn = void (*)(int*, int*, int*, char*, int*, int*, int*);
    FakeState s;
    auto fn = reinterpret_cast<Fn>(dlsym(library, "Fake_State"));
    if (fn)
        fn(&s.initNumber, &s.initCalls, &s.uninitCalls, s.p2pServer, &s.p2pPort, &s.p2pType, &s.lastValue);
    return s;
}

// Number 0 appears twice to test replacement, 3 lies in a sub-folder and has no login function, 5
// names a file that is never created, 7 is a link leading out of the folder, and 12 is past the
// decoder table. Only 0, 3 and 5 stay listed, and only 0 and 3 can load.
const char kList[] = R"(<?xml version="1.0"?>
<NetSDK><Total Number="6">
  <NetSDKName path="libnorv_old.so" fac="0" Info="Old" decode="1"/>
  <NetSDKName path="libnorv_a.so" fac="0" Dirpath="." Info="Norv A" decode="2"/>
  <NetSDKName path="vendor/libnorv_nologin.so" fac="3" Dirpath="vendor" Info="Norv B" decode="0"/>
  <NetSDKName path="missing.so" fac="5" Info="Missing" decode="0"/>
  <NetSDKName path="link.so" fac="7" Info="Outside" decode="0"/>
  <NetSDKName path="libnorv_a.so" fac="12" Info="Too big" decode="0"/>
</Total></NetSDK>
<PlaySDK><Total Number="2">
  <PlaySDKName path="libplay.so" fac="0" Dirpath="."/>
  <PlaySDKName path="libplay_nopos.so" fac="2" Dirpath="."/>
</Total></PlaySDK>
)";

} // namespace

// The tests share one manager and depend on their order, which Qt Test takes from the order of
// declaration. initTestCase() builds the SDK folder, loadAll() creates m_manager and loads the
// libraries, the tests after it call through those bindings, and the last one deletes the manager
// to look at the shutdown. A new test that uses m_manager has to stand between loadAll() and the
// shutdown test.
class TestSdkManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    CSdkManager* m_manager = nullptr;
    QString m_sdk;

    // The result is used without a null check, so it suits only the numbers that loadAll() has
    // shown to be loaded, 0 and 3.
    CNetSdk* Net(int n) { return m_manager->GetNetSdk(n); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString bin = m_root.filePath(QStringLiteral("bin"));
        m_sdk = bin + QStringLiteral("/SDK");
        // QFile::copy does not create folders, so vendor has to exist before the copies below.
        QVERIFY(QDir().mkpath(m_sdk + QStringLiteral("/vendor")));
        CAppContext::SetProgramFolder(bin);
        CAppContext* context = CAppContext::GetInstance();
        // The bindings hand these settings to each SDK when they are constructed, so they must be
        // in place before LoadAll(). loadAll() reads them back from the fixture.
        context->SetText(&CAppContext::strServerIP, QStringLiteral("p2p.example"));
        context->nServerPort = 9000;
        context->nType = 2;

        const struct
        {
            const char* fixture;
            const char* target;
        } copies[] = {{"fakenorv", "libnorv_old.so"},
                      {"fakenorv", "libnorv_a.so"},
                      {"fakenorv_nologin", "vendor/libnorv_nologin.so"},
                      {"fakeplay", "libplay.so"},
                      {"fakeplay_nopos", "libplay_nopos.so"}};
        for (const auto& c : copies)
            QVERIFY2(
                QFile::copy(SdkTest::FixtureLibrary(c.fixture), m_sdk + QLatin1Char('/') + QLatin1String(c.target)),
                c.target);
        // The target is a loadable fixture, so if number 7 does not load, it is because of where
        // the link leads and not because the library is broken.
        QVERIFY(QFile::link(SdkTest::FixtureLibrary("fakenorv"), m_sdk + QStringLiteral("/link.so")));
        QVERIFY(SdkTest::WriteFile(m_sdk + QStringLiteral("/SDKInfo.xml"), kList));
    }

    void loadAll()
    {
        // The working folder belongs to the whole process, so LoadAll() must leave it as it found
        // it.
        const QString cwd = QDir::currentPath();
        m_manager = new CSdkManager(m_root.filePath(QStringLiteral("bin")));
        QCOMPARE(m_manager->SdkFolder(), m_sdk);
        // Read at construction, the list reaches the store; nothing is loaded yet.
        QCOMPARE(m_manager->NetSdkCount(), 0);
        SDK_INFO shown;
        QCOMPARE(COrganizationData::GetInstance()->GetSdkInfo(5, &shown), 0);
        QCOMPARE(QByteArray(shown.Info), QByteArray("Missing"));
        QCOMPARE(COrganizationData::GetInstance()->GetSdkInfo(0, &shown), 0);
        QCOMPARE(QByteArray(shown.Info), QByteArray("Norv A"));
        // Entries refused while reading never reach the store, unlike number 5, whose missing file
        // is only noticed when loading.
        QVERIFY(COrganizationData::GetInstance()->GetSdkInfo(7, &shown) != 0);
        QVERIFY(COrganizationData::GetInstance()->GetSdkInfo(12, &shown) != 0);

        m_manager->LoadAll();
        QCOMPARE(QDir::currentPath(), cwd);
        QCOMPARE(m_manager->NetSdkCount(), 2);
        QVERIFY(m_manager->IsNetSdkLoaded(0));
        QVERIFY(m_manager->IsNetSdkLoaded(3));
        QVERIFY(!m_manager->IsNetSdkLoaded(5)); // listed, library file missing
        QVERIFY(!m_manager->IsNetSdkLoaded(7)); // symlink out of the folder, refused when read
        QVERIFY(m_manager->NetSdkList().count(5));
        QCOMPARE(m_manager->LoadProblems().size(), 1);
        // The earlier entry of number 0 was replaced before anything was loaded.
        const QByteArray old = QFile::encodeName(m_sdk + QStringLiteral("/libnorv_old.so"));
        // With RTLD_NOLOAD, dlopen loads nothing and returns a handle only if the library is
        // already in the process. Null therefore shows that the replaced library was not loaded.
        QVERIFY(!dlopen(old.constData(), RTLD_NOW | RTLD_NOLOAD));

        // Number 0 has decoder 2 from its later entry, not 1 from the replaced one. A number with
        // no entry, such as 4, and a number outside the table both give -1.
        QCOMPARE(m_manager->GetDecoderOf(0), 2);
        QCOMPARE(m_manager->GetDecoderOf(3), 0);
        QCOMPARE(m_manager->GetDecoderOf(5), 0); // set although nothing loaded
        QCOMPARE(m_manager->GetDecoderOf(4), -1);
        QCOMPARE(m_manager->GetDecoderOf(12), -1);
        QCOMPARE(m_manager->GetDecoderOf(-1), -1);

        QVERIFY(m_manager->IsPlaySdkLoaded(0));
        QVERIFY(m_manager->IsPlaySdkLoaded(2));
        QVERIFY(!m_manager->GetPlaySdk(1));

        // Construction initialised each SDK with its own number and the relay settings.
        const FakeState a = StateOf(Net(0)->Library());
        QCOMPARE(a.initNumber, 0);
        QCOMPARE(a.initCalls, 1);
        QCOMPARE(QByteArray(a.p2pServer), QByteArray("p2p.example"));
        QCOMPARE(a.p2pPort, 9000);
        QCOMPARE(a.p2pType, 2);
        QCOMPARE(StateOf(Net(3)->Library()).initNumber, 3);

        // Loading again keeps the bindings.
        CNetSdk* first = Net(0);
        // The same pointer and an initCalls still at 1 show that a second load neither rebuilds a
        // binding nor initialises its SDK again.
        m_manager->LoadNetSdks();
        QCOMPARE(Net(0), first);
        QCOMPARE(StateOf(Net(0)->Library()).initCalls, 1);
    }

    void iteration()
    {
        // The position of the walk is kept in the manager, so two walks over the same kind of SDK
        // cannot be nested. After the end, a further Next call keeps returning null.
        QList<int> seen;
        for (CNetSdk* sdk = m_manager->FirstNetSdk(); sdk; sdk = m_manager->NextNetSdk())
            seen << sdk->SdkNumber();
        QCOMPARE(seen, (QList<int>{0, 3}));
        QVERIFY(!m_manager->NextNetSdk());
        seen.clear();
        for (CPlaySdk* sdk = m_manager->FirstPlaySdk(); sdk; sdk = m_manager->NextPlaySdk())
            seen << sdk->SdkNumber();
        QCOMPARE(seen, (QList<int>{0, 2}));
        QVERIFY(!m_manager->NextPlaySdk());

        // With no SDK folder there is nothing to load, and LoadAll() must still return normally,
        // with the look-ups giving null and -1.
        CSdkManager empty(m_root.filePath(QStringLiteral("nowhere")));
        empty.LoadAll();
        QVERIFY(!empty.FirstNetSdk());
        QVERIFY(!empty.NextNetSdk());
        QVERIFY(!empty.FirstPlaySdk());
        QVERIFY(!empty.GetNetSdk(0));
        QCOMPARE(empty.GetDecoderOf(0), -1);
    }

    void missingEntryPointFailsOnlyThatCall()
    {
        // 32 is only a marker that the test can recognise. It stays when no library function runs,
        // and the working login through number 0 below overwrites it with 0.
        int error = 32;
        QCOMPARE(Net(3)->LoginDevice("127.0.0.1", 80, "u", "p", nullptr, &error, 0), 0);
        QCOMPARE(error, 32); // nothing was called
        QCOMPARE(Net(3)->StopRealPlay(1, 2, 3), 6);
        QVERIFY(Net(3)->PausePlayback(5, 0, 0, true));
        QCOMPARE(Net(0)->LoginDevice("127.0.0.1", 80, "u", "p", nullptr, &error, 0), 1080);
        QCOMPARE(error, 0);
        // Entry points neither library has.
        QCOMPARE(Net(0)->StartTalk(1, nullptr, nullptr, nullptr), 0);
        QVERIFY(!Net(0)->Importend());

        CPlaySdk* full = m_manager->GetPlaySdk(0);
        CPlaySdk* noPos = m_manager->GetPlaySdk(2);
        QCOMPARE(full->GetPlayPos(2), 0.5f);
        QCOMPARE(noPos->GetPlayPos(2), 0.0f);
        // The library that lacks the position getter still serves its setter. One call returns
        // true and the other false, so the answer is the library's own and not a fixed value.
        QVERIFY(noPos->SetPlayPos(1, 0.75f));
        QVERIFY(!noPos->SetPlayPos(1, 0.25f));
        QVERIFY(noPos->SetVolume(3, 4242));
        QCOMPARE(noPos->GetVolume(3), 4242);
        QVERIFY(full->PlayPause(1, true));
        QVERIFY(!full->PlayPause(1, false));
        QVERIFY(!full->OpenStream(0, nullptr, 0, 1024000));
    }

    void argumentsPassUnchanged()
    {
        // Nine arguments, a pointer-sized display target among them.
        QCOMPARE(Net(0)->PlaybackByTime(3, 4, 0, 0, nullptr, nullptr, nullptr, 50, 1), 354);
        // The first call leaves 1, its last argument, and the pause below leaves 0 for false, so
        // each value was written by the call just before it.
        QCOMPARE(StateOf(Net(0)->Library()).lastValue, 1);
        QVERIFY(Net(0)->PausePlayback(1, 0, 0, false));
        QCOMPARE(StateOf(Net(0)->Library()).lastValue, 0);
    }

    void listCountsStayWithinTheCallersArrays()
    {
        int count = 0;
        // Asking for 5000 yields no more than kSearchDeviceMax, the bound that callers size their
        // arrays by. The second search must overwrite this count, here with 0, rather than leave
        // it standing.
        QVERIFY(Net(0)->SearchDevice(nullptr, &count, 5000));
        QCOMPARE(count, CNetSdk::kSearchDeviceMax);
        QVERIFY(Net(0)->SearchDevice(nullptr, &count, 1));
        QCOMPARE(count, 0);
        QCOMPARE(Net(0)->GetCirDeviceList(nullptr), CNetSdk::kCirDeviceMax);
    }

    // SDK calls print nothing to the console, whatever they return.
    void callsPrintNothing()
    {
        // A failed QCOMPARE in the lambda leaves only the lambda, but Qt Test still records the
        // failure. The calls cover a normal result, a login that returns 0 with no error pointer
        // given, and a function the library does not have.
        const QByteArray out = SdkTest::CaptureStdout([this] {
            QCOMPARE(Net(0)->StopRealPlay(1, 2, 3), 6);
            QCOMPARE(Net(0)->LoginDevice("10.0.0.1", 80, "u", "p", nullptr, nullptr, 0), 0);
            Net(0)->PausePlayback(1, 0, 0, true);
            QCOMPARE(Net(3)->LoginDevice("127.0.0.1", 80, "u", "p", nullptr, nullptr, 0), 0); // missing: no call
            m_manager->GetPlaySdk(0)->GetVolume(3);
        });
        QCOMPARE(out, QByteArray());
    }

    void nullLibraryCallsNothing()
    {
        const QByteArray out = SdkTest::CaptureStdout([] {
            // Both bindings are destroyed inside the lambda, so the capture also covers their
            // destructors running without a library.
            CNetSdk net(4, nullptr);
            QCOMPARE(net.LoginDevice("127.0.0.1", 80, "u", "p", nullptr, nullptr, 0), 0);
            QVERIFY(!net.StopTalk(1, 0));
            net.SetMessageCallback(3, nullptr, nullptr);
            CPlaySdk play(1, nullptr);
            QCOMPARE(play.GetPlayPos(0), 0.0f);
            QVERIFY(!play.StopSound());
        });
        QVERIFY(out.isEmpty());
    }

    void processWideManagerFollowsTheProgramFolder()
    {
        // Built before the program folder is known, it reads the list where it is started from;
        // LoadAll reads the program folder's list again.
        const QString early = m_root.filePath(QStringLiteral("early"));
        QVERIFY(QDir().mkpath(early + QStringLiteral("/SDK")));
        QVERIFY(QFile::copy(SdkTest::FixtureLibrary("fakenorv"), early + QStringLiteral("/SDK/libearly.so")));
        QVERIFY(
            SdkTest::WriteFile(early + QStringLiteral("/SDK/SDKInfo.xml"),
                               "<NetSDK><Total Number=\"1\"><NetSDKName path=\"libearly.so\" fac=\"4\" decode=\"9\"/>"
                               "</Total></NetSDK><PlaySDK/>"));
        // The first GetInstance() call constructs the manager, so the early folder must be set
        // before it. An earlier test calling GetInstance() would defeat this one.
        CAppContext::SetProgramFolder(early);
        CSdkManager* manager = CSdkManager::GetInstance();
        QCOMPARE(manager, CSdkManager::GetInstance());
        QVERIFY(manager->NetSdkList().count(4));

        CAppContext::SetProgramFolder(m_root.filePath(QStringLiteral("bin")));
        manager->LoadAll();
        QCOMPARE(manager->SdkFolder(), m_sdk);
        // Number 4 was only in the early list. Its entry is gone, and its decoder falls from 9
        // back to -1, so the table was cleared and not just added to.
        QVERIFY(!manager->NetSdkList().count(4));
        QVERIFY(!manager->IsNetSdkLoaded(4));
        QCOMPARE(manager->GetDecoderOf(4), -1);
        QVERIFY(manager->IsNetSdkLoaded(0));
        QCOMPARE(manager->GetDecoderOf(0), 2);
        const QByteArray earlyLib = QFile::encodeName(early + QStringLiteral("/SDK/libearly.so"));
        // The early library was listed but never opened, since construction only reads the list.
        QVERIFY(!dlopen(earlyLib.constData(), RTLD_NOW | RTLD_NOLOAD));
    }

    void shutdownUninitialisesSdkZeroOnly()
    {
        // The handles are taken first because the bindings go with the manager. Reading the
        // counters afterwards relies on the libraries still being open once m_manager is deleted.
        void* zero = Net(0)->Library();
        void* three = Net(3)->Library();
        delete m_manager;
        m_manager = nullptr;
        QCOMPARE(StateOf(zero).uninitCalls, 1);
        QCOMPARE(StateOf(three).uninitCalls, 0);
    }
};

QTEST_GUILESS_MAIN(TestSdkManager)
#include "test_sdkmanager.moc"
