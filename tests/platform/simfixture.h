#pragma once
// Starts dist/bin/devsim on free loopback ports with a roster written for the test, talks to
// its control port, and loads the device SDK library from the run-time tree.
#include "norvsdk.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

class CSimFixture
{
public:
    CSimFixture();
    ~CSimFixture();

    // Roster text with placeholders: @ADDR1@..@ADDR9@, @PORT1@..@PORT9@, @SERVICE@, @CONTROL@.
    bool Start(const QString& rosterTemplate, int keepAliveMs = 300);
    // Asks devsim to quit through its control port (falls back to a signal); returns its exit code.
    int Stop();
    QString Control(const QString& command);
    QString Address(int n) const { return m_addresses.value(n - 1); }
    int Port(int n) const { return m_ports.value(n - 1); }
    int ServicePort() const { return m_servicePort; }
    int ControlPort() const { return m_controlPort; }
    QByteArray Log(); // everything devsim wrote since it last started
    bool Running() const { return m_proc.state() == QProcess::Running; }
    QString ErrorText() const { return m_error; }

    static QString SdkPath(const QString& file = QStringLiteral("libnorvsdk.so"));
    static int FreePort(const QString& address);

private:
    bool StartOnce(const QString& rosterTemplate, int keepAliveMs);

    QTemporaryDir m_dir;
    QProcess m_proc;
    QVector<QString> m_addresses;
    QVector<int> m_ports;
    int m_servicePort = 0;
    int m_controlPort = 0;
    QString m_error;
};

// Every entry point the tests look up, named once for the members and the look-up.
// clang-format off
#define NORV_ENTRY_POINTS(X) \
    X(Norv_InitSDK) X(Norv_UnInitSDK) X(Norv_LoginDevice) X(Norv_Logout) \
    X(Norv_GetDevConfig) X(Norv_SetDevConfig) X(Norv_SendPtzCtrl) X(Norv_SearchDevice) \
    X(Norv_SetMessageCallback) X(Norv_SynDeviceTime) X(Norv_IoControl) \
    X(NORV_InitP2PServerAddress) X(NORV_SetConfigOverNet) X(NORV_MouseClick) X(NORV_Upgrade) \
    X(NORV_CheckUpgradeFromServer) X(NORV_StartUpgradeFromServer) X(NORV_LoginUser) \
    X(NORV_GetDeviceList) X(NORV_Registered) X(NORV_UserRegCheck) X(NORV_ForgetPwd) \
    X(NORV_ForgetPwdCheck) X(NORV_AddDevice) X(NORV_DecDevice) X(NORV_DeviceEdit) \
    X(NORV_DeviceShare) X(NORV_KO_GerDevState) X(NORV_LoginKoraUser) X(NORV_GetKoraDevList) \
    X(NORV_Importend) X(NORV_LoginCirUser) X(NORV_GetCirDeviceList) X(Norv_StartRealPlay) \
    X(Norv_StopRealPlay) X(Norv_StartTalk) X(Norv_StopTalk) X(Norv_SendTalkData) \
    X(NORV_AudioEnableSend)
// clang-format on

// The entry points of one loaded copy of the library, looked up by name.
struct NorvLib
{
    void* handle = nullptr;
#define NORV_FN(name) decltype(&::name) name = nullptr;
    NORV_ENTRY_POINTS(NORV_FN)
#undef NORV_FN
    bool Load(const QString& path);
};
