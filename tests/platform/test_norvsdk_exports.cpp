// Every entry point of the device SDK table must be exported by each copy in the SDK folder.
#include <QtTest>
#include <dlfcn.h>

class TestNorvsdkExports : public QObject {
    Q_OBJECT
private slots:
    void everyEntryPoint_data();
    void everyEntryPoint();
};

static const char *const kEntryPoints[] = {
    "Norv_InitSDK", "Norv_UnInitSDK", "Norv_LoginDevice", "Norv_Logout", "Norv_StartRealPlay", "Norv_StopRealPlay",
    "Norv_StartTalk", "Norv_StopTalk", "Norv_SendTalkData", "Norv_GetDevConfig", "Norv_SetDevConfig",
    "Norv_MakeKeyFrame", "Norv_SendPtzCtrl", "Norv_QueryRecrodFile", "Norv_PlaybackByRecordFile",
    "Norv_DownLoadByRecordFile", "Norv_PlaybackByTime", "Norv_PlaybackControl", "Norv_PausePlayback",
    "Norv_StopPlayback", "Norv_StopDownLoad", "Norv_SeekPlayBack", "Norv_SearchDevice", "Norv_SetMessageCallback",
    "Norv_SynDeviceTime", "Norv_IoControl", "NORV_InitP2PServerAddress", "NORV_SetConfigOverNet",
    "NORV_AudioEnableSend", "NORV_DownLoadByTime", "NORV_MouseClick", "NORV_Upgrade", "NORV_CheckUpgradeFromServer",
    "NORV_StartUpgradeFromServer", "NORV_LoginUser", "NORV_GetDeviceList", "NORV_Registered", "NORV_UserRegCheck",
    "NORV_ForgetPwd", "NORV_ForgetPwdCheck", "NORV_AddDevice", "NORV_DecDevice", "NORV_DeviceEdit",
    "NORV_DeviceShare", "NORV_SetDevStatusChangeCallback", "NORV_KO_GerDevState", "NORV_LoginKoraUser",
    "NORV_GetKoraDevList", "NORV_Importend", "NORV_LoginCirUser", "NORV_GetCirDeviceList"};

void TestNorvsdkExports::everyEntryPoint_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("first copy") << QStringLiteral("libnorvsdk.so");
    QTest::newRow("second copy") << QStringLiteral("libnorvsdk2.so");
}

void TestNorvsdkExports::everyEntryPoint()
{
    QFETCH(QString, library);
    QCOMPARE(int(sizeof kEntryPoints / sizeof kEntryPoints[0]), 51);
    const QByteArray path = (qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin/SDK/") + library).toLocal8Bit();
    void *h = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(h, dlerror());
    QStringList missing;
    for (const char *name : kEntryPoints)
        if (!dlsym(h, name))
            missing << QString::fromLatin1(name);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    // Internal symbols stay hidden: only the entry points are the library's interface.
    QVERIFY(!dlsym(h, "_ZN11CSdkContext3GetEv"));
    dlclose(h);
}

QTEST_GUILESS_MAIN(TestNorvsdkExports)
#include "test_norvsdk_exports.moc"
