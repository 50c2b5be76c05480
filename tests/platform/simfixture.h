#pragma once
// Starts dist/bin/devsim on free loopback ports with a roster written for the test, talks to
// its control port, and loads the device SDK library from the run-time tree.
#include "norvsdk.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

class CSimFixture {
public:
    CSimFixture();
    ~CSimFixture();

    // Roster text with placeholders: @ADDR1@..@ADDR9@, @PORT1@..@PORT9@, @SERVICE@, @CONTROL@.
    bool Start(const QString &rosterTemplate, int keepAliveMs = 300);
    // Asks devsim to quit through its control port (falls back to a signal); returns its exit code.
    int Stop();
    QString Control(const QString &command);
    QString Address(int n) const { return m_addresses.value(n - 1); }
    int Port(int n) const { return m_ports.value(n - 1); }
    int ServicePort() const { return m_servicePort; }
    int ControlPort() const { return m_controlPort; }
    QByteArray Log();          // everything devsim wrote so far
    bool Running() const { return m_proc.state() == QProcess::Running; }
    QString ErrorText() const { return m_error; }

    static QString SdkPath(const QString &file = QStringLiteral("libnorvsdk.so"));
    static int FreePort(const QString &address);

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    QVector<QString> m_addresses;
    QVector<int> m_ports;
    int m_servicePort = 0;
    int m_controlPort = 0;
    QByteArray m_log;
    QString m_error;
};

// The entry points of one loaded copy of the library, looked up by name.
struct NorvLib {
    void *handle = nullptr;
#define NORV_FN(name) decltype(&::name) name = nullptr;
    NORV_FN(Norv_InitSDK) NORV_FN(Norv_UnInitSDK) NORV_FN(Norv_LoginDevice) NORV_FN(Norv_Logout)
    NORV_FN(Norv_GetDevConfig) NORV_FN(Norv_SetDevConfig) NORV_FN(Norv_SendPtzCtrl) NORV_FN(Norv_SearchDevice)
    NORV_FN(Norv_SetMessageCallback) NORV_FN(Norv_SynDeviceTime) NORV_FN(Norv_IoControl)
    NORV_FN(NORV_InitP2PServerAddress) NORV_FN(NORV_SetConfigOverNet) NORV_FN(NORV_MouseClick) NORV_FN(NORV_Upgrade)
    NORV_FN(NORV_CheckUpgradeFromServer) NORV_FN(NORV_StartUpgradeFromServer) NORV_FN(NORV_LoginUser)
    NORV_FN(NORV_GetDeviceList) NORV_FN(NORV_Registered) NORV_FN(NORV_UserRegCheck) NORV_FN(NORV_ForgetPwd)
    NORV_FN(NORV_ForgetPwdCheck) NORV_FN(NORV_AddDevice) NORV_FN(NORV_DecDevice) NORV_FN(NORV_DeviceEdit)
    NORV_FN(NORV_DeviceShare) NORV_FN(NORV_KO_GerDevState) NORV_FN(NORV_LoginKoraUser) NORV_FN(NORV_GetKoraDevList)
    NORV_FN(NORV_Importend) NORV_FN(NORV_LoginCirUser) NORV_FN(NORV_GetCirDeviceList) NORV_FN(Norv_StartRealPlay)
    NORV_FN(Norv_StopRealPlay) NORV_FN(Norv_StartTalk) NORV_FN(Norv_StopTalk) NORV_FN(Norv_SendTalkData)
    NORV_FN(NORV_AudioEnableSend)
#undef NORV_FN
    bool Load(const QString &path);
};
