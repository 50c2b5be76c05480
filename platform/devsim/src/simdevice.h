#pragma once
// One simulated device: its listener, sessions, users, configuration blocks, PTZ presets and
// cruises, alarm states, IO outputs and the faults a test has switched on.
#include "devicehost.h"
#include "roster.h"
#include "simptz.h"

#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QVector>
#include <functional>
#include <vector>

namespace norvwire {
struct Frame;
}
class CDeviceConnection;
class CLoopCache;
class CMediaHub;
class CRecordService;

class CSimDevice : public QObject, public CDeviceHost
{
    Q_OBJECT
public:
    CSimDevice(const RosterDevice& roster, int keepAliveMs, int upgradeStepMs, CLoopCache* loops,
               QObject* parent = nullptr);

    const QString& Id() const override { return m_r.id; }
    const RosterDevice& Info() const override { return m_r; }
    bool Listen(QString& error);
    void GoOffline();
    bool IsOnline() const { return m_server.isListening(); }
    // Network change: listen on the new address and port, or stay where it was.
    bool MoveTo(const QString& address, int port, QString& error);

    // Faults.
    void SetRefuse(bool on) { m_refuse = on; }
    void SetStall(bool on) { m_stall = on; }
    bool Stalled() const override { return m_stall; }
    void SetBusy(bool on) { m_busy = on; }
    void SetDelay(int ms) { m_delayMs = qBound(0, ms, 60000); }
    bool SetUserFlag(const QString& user, const QString& flag, bool on);
    // As the device's user table would change it; false for a user it does not have.
    bool SetPassword(const QString& user, const QString& password);
    // "failed=<wrong passwords since the last good login> refused=<every login refused since the
    // start: wrong password or locked> locked=<0|1>"; empty for a user the device does not have.
    QString Failures(const QString& user) const;
    void DropAll(const QString& reason);
    void Garble();
    void SetDisk(const QString& state);
    bool SetAlarm(int type, int channel, bool on);
    int Sessions() const;
    QString Status() const;
    // What the camera of a channel holds: position, running motion, presets with their positions
    // and names, cruises with their presets. Empty for a channel the device does not have.
    QString PtzReport(int channel) const;

    // Used by connections.
    int CheckLogin(const QString& user, const std::vector<uint8_t>& serverNonce,
                   const std::vector<uint8_t>& clientNonce, const std::vector<uint8_t>& proof) override;
    QVector<int> LoginInfo() const override;
    std::vector<uint8_t> StreamKey(const QString& user, const std::vector<uint8_t>& serverNonce,
                                   const std::vector<uint8_t>& clientNonce) const override;
    CMediaHub* Media() const { return m_media; }
    void HandleRequest(CDeviceConnection* conn, const norvwire::Frame& f) override;
    void Later(QObject* context, std::function<void()> fn) override;
    CSimStream* AttachStream(CDeviceConnection* conn, const norvwire::Frame& f,
                             const std::vector<uint8_t>& nonce) override;

private:
    struct Preset
    {
        int number = 0, speed = 0, dwell = 0;
        QString name;
    };
    struct Cruise
    {
        int number = 0;
        QList<RosterCruisePoint> points;
    };

    void OnNewConnection();
    void BuildDefaultConfigs();
    QByteArray Config(int command, int channel) const;
    // Its name, model, firmware and MAC as it reports them (command 24).
    QByteArray AboutBlock() const;
    bool ConfigGet(int command, int channel, QByteArray& out);
    bool ConfigSet(int command, int channel, int value, const QByteArray& data, QString& why);
    bool Ptz(int channel, int command, const QByteArray& param, const QByteArray& block, QByteArray& out, QString& why);
    void PushAlarm(int type);
    void StartUpgrade(CDeviceConnection* conn, qint64 total, const QString& version);
    int AlarmWidth(int type) const;

    RosterDevice m_r;
    int m_keepAliveMs;
    int m_upgradeStepMs;
    QTcpServer m_server;
    QList<CDeviceConnection*> m_conns;
    QMap<QString, int> m_failures;
    QMap<QString, int> m_refusedLogins; // user -> logins refused since the start
    QMap<QPair<int, int>, QByteArray> m_configs;
    QMap<int, QMap<int, Preset>> m_presets; // channel -> number -> preset
    QMap<int, QMap<int, Cruise>> m_cruises; // channel -> number -> cruise
    CSimPtz m_ptz;                          // where each channel's camera points
    QMap<int, QByteArray> m_alarms;         // type -> one byte per channel or disk
    QVector<int> m_outputs;
    QString m_lastPtz, m_lastMouse;
    qint64 m_clockOffset = 0;
    bool m_clockSet = false;
    bool m_refuse = false, m_stall = false, m_busy = false;
    int m_delayMs = 0;
    QList<QTimer*> m_alarmTimers;
    bool m_upgrading = false;
    CMediaHub* m_media = nullptr;
    CRecordService* m_records = nullptr;
};
