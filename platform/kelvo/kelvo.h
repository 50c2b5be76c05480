#pragma once

#include "kelvoindex.h"
#include "kelvoplan.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class CKelvoChannel;
class CKelvoServer;

// The backup program: records the planned channels while recording is on (from the start with
// "TimeRecord", or after a start command) and the plan says so, one file per channel and packing
// interval in the backup record folder, each finished file indexed for the client's local search.
class CKelvo : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    CKelvo(const QString& dataFolder, bool timeRecord, QObject* parent = nullptr);
    ~CKelvo() override;

    // Reads the plan, opens the SDK and listens; false with the reason when it cannot serve.
    bool Begin(QString* error);
    // The reply to one command of the local connection.
    QByteArray Handle(int command);
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    bool IsRecording() const { return m_recording; }
    QString RecordFolder() const { return m_recordFolder; }

public slots:
    // One look at the plan: starts and stops channels, packs files.
    void Tick();
    // Stops every channel (files closed and indexed) and leaves the event loop.
    void Finish();

private:
    void ReadSettings();
    void StopChannel(CKelvoChannel& channel);
    void StopAll();
    int Login(const CKelvoPlan::Device& device);
    QString FileName(const CKelvoPlan::Device& device, int channel, const QDateTime& when) const;

    QString m_dataFolder;
    QString m_recordFolder;
    qint64 m_packSeconds = 1800;
    bool m_recording = false;
    bool m_sdkOpen = false;
    CKelvoPlan m_plan;
    CKelvoIndex m_index;
    CKelvoServer* m_server = nullptr;
    QTimer m_timer;
    Clock m_clock;
    std::map<std::pair<int, int>, std::unique_ptr<CKelvoChannel>> m_channels;
    QHash<int, int> m_logins;          // device id -> login id
    QHash<int, qint64> m_loginRetryAt; // device id -> earliest next try (ms since epoch)
};
