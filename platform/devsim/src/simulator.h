#pragma once
// Owns the devices, the service, the cloud platform and the control port; runs commands.
#include "cloudplatform.h"
#include "roster.h"

#include <QList>
#include <QObject>
#include <memory>

class CSimDevice;
class CServiceServer;
class CControlServer;
class CLoopCache;

class CSimulator : public QObject
{
    Q_OBJECT
public:
    explicit CSimulator(const Roster& roster, QObject* parent = nullptr);
    ~CSimulator() override;
    bool Start(QString& error);
    const QList<CSimDevice*>& Devices() const { return m_devices; }
    CCloudPlatform& Cloud() { return *m_cloud; }
    // One control command; returns the answer line.
    QString Execute(const QString& line);

private:
    CSimDevice* Find(const QString& id) const;

    Roster m_roster;
    CLoopCache* m_loops = nullptr;
    QList<CSimDevice*> m_devices;
    std::unique_ptr<CCloudPlatform> m_cloud;
    CServiceServer* m_service = nullptr;
    CControlServer* m_control = nullptr;
};
