#pragma once
// The simulated network around the devices: LAN search, network change without login, the
// cloud platform and the dynamic-DNS look-up, all on one loopback port.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTcpServer>

#include <functional>

namespace norvwire {
struct Frame;
}
class CCloudPlatform;
class CFramedSocket;
class CSimDevice;

class CServiceServer : public QObject
{
    Q_OBJECT
public:
    // devices: the simulator's devices as they are when asked; cloud stays with its owner.
    CServiceServer(std::function<QList<CSimDevice*>()> devices, CCloudPlatform* cloud, QObject* parent);
    bool Listen(const QString& address, int port, QString& error);

    void SetSearchFail(int sdk, bool on);
    void SetSearchDelay(int ms) { m_searchDelayMs = qBound(0, ms, 60000); }
    // Answers to dynamic-DNS queries of one id come this much later (0: at once).
    void SetDdnsDelay(const QString& id, int ms) { m_ddnsDelayMs.insert(id, qBound(0, ms, 60000)); }

private:
    void OnNewConnection();
    void OnFrame(CFramedSocket* sock, const std::vector<uint8_t>& nonce, const norvwire::Frame& f);

    std::function<QList<CSimDevice*>()> m_devices;
    CCloudPlatform* m_cloud;
    QTcpServer m_server;
    QSet<int> m_failingSdks;
    int m_searchDelayMs = 0;
    QHash<QString, int> m_ddnsDelayMs;
};
