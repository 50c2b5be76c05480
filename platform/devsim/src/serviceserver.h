#pragma once
// The simulated network around the devices: LAN search, network change without login, the
// cloud platform and the dynamic-DNS look-up, all on one loopback port.
#include <QObject>
#include <QSet>
#include <QTcpServer>

namespace norvwire {
struct Frame;
}
class CSimulator;
class CFramedSocket;

class CServiceServer : public QObject {
    Q_OBJECT
public:
    explicit CServiceServer(CSimulator *sim);
    bool Listen(const QString &address, int port, QString &error);

    void SetSearchFail(int sdk, bool on);
    void SetSearchDelay(int ms) { m_searchDelayMs = qBound(0, ms, 60000); }

private:
    void OnNewConnection();
    void OnFrame(CFramedSocket *sock, const std::vector<uint8_t> &nonce, const norvwire::Frame &f);

    CSimulator *m_sim;
    QTcpServer m_server;
    QSet<int> m_failingSdks;
    int m_searchDelayMs = 0;
};
