// The SDK list the build puts into the run-time tree names our stand-ins, and they load from it.
#include "logic/sdkmanager.h"

#include "core/appcontext.h"
#include "logic/netsdk.h"
#include "logic/playsdkbinding.h"

#include <QDir>
#include <QtTest>

class TestShippedSdkInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString bin = QString::fromLocal8Bit(qgetenv("LUMORA_DIST")) + QStringLiteral("/bin");
        CAppContext::SetProgramFolder(bin);
    }

    void listNamesTheStandIns()
    {
        CSdkManager* manager = CSdkManager::GetInstance();
        QVERIFY2(manager->Problems().isEmpty(), qPrintable(manager->Problems().join(QLatin1Char('\n'))));
        QList<int> numbers;
        for (const auto& [fac, info] : manager->NetSdkList()) {
            numbers << fac;
            QCOMPARE(info.decode, 0);
        }
        // 2: the devices whose named preset lists the PTZ panel fetches; without it no device shows
        // its presets' names.
        QCOMPARE(numbers, (QList<int>{0, 1, 2, 3, 5, 11}));
        QVERIFY(manager->PlaySdkList().count(0));
    }

    void deviceStandInLoads()
    {
        CSdkManager* manager = CSdkManager::GetInstance();
        const QString cwd = QDir::currentPath();
        manager->LoadAll();
        QCOMPARE(QDir::currentPath(), cwd);
#ifndef LUMORA_HAVE_NORVSDK
        QSKIP("the device SDK stand-in is not in this build");
#endif
        QCOMPARE(manager->NetSdkCount(), 6);
        for (int n : {0, 1, 2, 3, 5, 11}) {
            QVERIFY(manager->IsNetSdkLoaded(n));
            QCOMPARE(manager->GetDecoderOf(n), 0);
            QCOMPARE(manager->GetNetSdk(n)->SdkNumber(), n);
        }
        // Each number has a library of its own.
        QVERIFY(manager->GetNetSdk(0)->Library() != manager->GetNetSdk(3)->Library());
        // Nothing listens on this port: a refused login, through the real entry point.
        int error = 32;
        int32_t info[12] = {};
        QCOMPARE(manager->GetNetSdk(0)->LoginDevice("127.0.0.1", 1, "admin", "x", info, &error, 0), 0);
        QVERIFY(error != 32);
    }

    void playerStandInLoads()
    {
#ifndef LUMORA_HAVE_PLAYSDK
        QSKIP("the player SDK stand-in is not in this build");
#endif
        CSdkManager* manager = CSdkManager::GetInstance();
        QVERIFY(manager->IsPlaySdkLoaded(0));
        QVERIFY(manager->GetPlaySdk(0)->Library());
        QVERIFY(!manager->IsPlaySdkLoaded(1));
        // Calls reach the stand-in: a port's volume round-trips, a port out of range is refused.
        CPlaySdk* player = manager->GetPlaySdk(manager->GetDecoderOf(0));
        QVERIFY(player);
        QVERIFY(player->SetVolume(7, 32768));
        QCOMPARE(player->GetVolume(7), 32768);
        QVERIFY(!player->SetVolume(100000, 1));
        QVERIFY2(manager->LoadProblems().isEmpty(), qPrintable(manager->LoadProblems().join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestShippedSdkInfo)
#include "test_shippedsdkinfo.moc"
