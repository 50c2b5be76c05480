/*
 * Answers the requests a client makes without logging in to a device: search, address change,
 * cloud calls and name look-up. OnNewConnection wraps an accepted socket, sends it a fresh nonce
 * and routes its frames to OnFrame. OnFrame decodes one request, gathers a result code and reply
 * bytes, and sends both through a timer, so that a configured delay holds back one reply without
 * blocking other connections. The answers come from the current device list and the cloud
 * platform, shaped by the failing-SDK set and the delays held here.
 */
#include "serviceserver.h"

#include "authcode.h"
#include "cloudplatform.h"
#include "framedsocket.h"
#include "norvcodec.h"
#include "norvwiretypes.h"
#include "simdevice.h"

#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <cstring>

using namespace norvwire;

// The devices function is called anew for each request that needs the list, so devices added or
// removed in between are seen and no device pointer is kept here.
CServiceServer::CServiceServer(std::function<QList<CSimDevice*>()> devices, CCloudPlatform* cloud, QObject* parent)
    : QObject(parent), m_devices(std::move(devices)), m_cloud(cloud)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CServiceServer::OnNewConnection);
}

// Port 0 lets the system pick a free port, which is why the log prints serverPort() and not the
// argument.
bool CServiceServer::Listen(const QString& address, int port, QString& error)
{
    if (!m_server.listen(QHostAddress(address), quint16(port))) {
        error = QStringLiteral("service cannot listen on %1:%2: %3").arg(address).arg(port).arg(m_server.errorString());
        return false;
    }
    qInfo().noquote() << "devsim: service (search, network, cloud, dynamic DNS) at"
                      << address + ":" + QString::number(m_server.serverPort());
    return true;
}

// A failing SDK number gets result 0 after the usual search delay; other numbers are still served.
void CServiceServer::SetSearchFail(int sdk, bool on)
{
    if (on)
        m_failingSdks.insert(sdk);
    else
        m_failingSdks.remove(sdk);
}

void CServiceServer::OnNewConnection()
{
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        const QString label = QStringLiteral("service [%1:%2]").arg(s->peerAddress().toString()).arg(s->peerPort());
        auto* sock = new CFramedSocket(s, label, this);
        const std::vector<uint8_t> nonce = RandomNonce();
        // The nonce is copied into the handler, so each connection keeps the one it was challenged
        // with. The handler is set before the challenge goes out, so no answer can arrive
        // unhandled.
        sock->SetFrameHandler([this, sock, nonce](const Frame& f) { OnFrame(sock, nonce, f); });
        connect(sock, &CFramedSocket::closed, sock, &QObject::deleteLater);
        // Service connections are short; an idle one is closed.
        auto* idle = new QTimer(sock);
        // The check runs once a second against a limit of 30000 ms, so a silent connection closes
        // roughly 30 to 31 seconds after its last data.
        idle->setInterval(1000);
        connect(idle, &QTimer::timeout, sock, [sock] {
            if (QDateTime::currentMSecsSinceEpoch() - sock->LastReceiveMs() > 30000)
                sock->Close(QStringLiteral("idle"));
        });
        idle->start();
        Writer w;
        w.Blob(nonce);
        sock->Send(kChallenge, 0, w.Data());
    }
}

void CServiceServer::OnFrame(CFramedSocket* sock, const std::vector<uint8_t>& nonce, const Frame& f)
{
    Reader r(f.payload);
    std::vector<uint8_t> data;
    int32_t result = 0;
    int delay = 0;
    switch (f.type) {
    case kPing: sock->Send(kPong, f.seq, {}); return;
    case kSearch: {
        std::string iface;
        int32_t sdk = 0;
        r.Str(iface, 64);
        r.I32(sdk);
        if (!r.Ok())
            break;
        // Set before the failure check, so a search that fails on command is as slow as one that
        // succeeds.
        delay = m_searchDelayMs;
        if (m_failingSdks.contains(sdk)) {
            qInfo().noquote() << "devsim: search of SDK" << sdk << "fails on command";
            break;
        }
        result = 1;
        // The simulated LAN is the loopback network: a search from another interface finds nothing.
        QHostAddress from;
        const bool onLoopback = iface.empty()
            || (from.setAddress(QString::fromStdString(iface)) && from.protocol() == QAbstractSocket::IPv4Protocol
                && (from.toIPv4Address() >> 24) == 127);
        int n = 0;
        for (CSimDevice* d : onLoopback ? m_devices() : QList<CSimDevice*>()) {
            const RosterDevice& info = d->Info();
            if (info.sdk != sdk || !d->IsOnline() || n >= NORV_SEARCH_MAX)
                continue;
            ++n;
            // Value-initialised, because the whole struct is copied to the reply as raw bytes and
            // unset fields must read as zero.
            SEARCH_DEVICE_RESULT e{};
            CopyText(e.name, sizeof e.name, info.id.toStdString());
            CopyText(e.address, sizeof e.address, info.address.toStdString());
            e.port = info.port;
            CopyText(e.mac, sizeof e.mac, info.mac.toStdString());
            e.deviceType = info.type;
            e.sdkNumber = info.sdk;
            CopyText(e.net.mac, sizeof e.net.mac, info.mac.toStdString());
            const quint32 ip = QHostAddress(info.address).toIPv4Address();
            for (int i = 0; i < 4; ++i)
                e.net.ip[i] = uint8_t(ip >> (24 - 8 * i));
            const uint8_t mask[4] = {255, 0, 0, 0}, gw[4] = {127, 0, 0, 1};
            std::memcpy(e.net.mask, mask, 4);
            std::memcpy(e.net.gateway, gw, 4);
            e.net.port = info.port;
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&e);
            data.insert(data.end(), p, p + sizeof e);
        }
        break;
    }
    case kNetConfig: {
        std::vector<uint8_t> block;
        if (!r.Blob(block, 144) || block.size() != sizeof(VG_CONFIG_NET_COMMON))
            break;
        VG_CONFIG_NET_COMMON net;
        std::memcpy(&net, block.data(), sizeof net);
        const QString mac = QString::fromStdString(FieldText(net.mac, sizeof net.mac));
        CSimDevice* dev = nullptr;
        // There is no early exit, so if two devices share a MAC the last one in the list is
        // changed.
        for (CSimDevice* d : m_devices())
            if (d->Info().mac == mac)
                dev = d;
        const QString address =
            QStringLiteral("%1.%2.%3.%4").arg(net.ip[0]).arg(net.ip[1]).arg(net.ip[2]).arg(net.ip[3]);
        QString why;
        // Each refusal has its own code: 3 unknown MAC, 2 change not allowed, 4 address or port
        // out of range, 5 the new address could not be bound. MoveTo fills the reason for the
        // last.
        if (!dev) {
            result = 3;
            why = QStringLiteral("no device with that identity");
        } else if (!dev->Info().netChange) {
            result = 2;
            why = QStringLiteral("device %1 does not allow network changes").arg(dev->Id());
        } else if (net.ip[0] != 127 || net.port <= 0 || net.port > 65535) {
            result = 4;
            why = QStringLiteral("address %1:%2 is outside the loopback network").arg(address).arg(net.port);
        } else if (!dev->MoveTo(address, net.port, why)) {
            result = 5;
        } else {
            qInfo().noquote() << "devsim: device" << dev->Id() << "moved to"
                              << address + ":" + QString::number(net.port);
        }
        if (!why.isEmpty())
            qInfo().noquote() << "devsim: network change refused:" << why;
        break;
    }
    case kCloud: {
        int32_t op = 0;
        std::string token;
        r.I32(op);
        r.Str(token, 256);
        // The platform goes on reading its operands from the same reader, so a short operand is
        // caught by the common check below.
        if (r.Ok())
            result = m_cloud->Handle(op, token, r, nonce, data);
        break;
    }
    case kDdnsQuery: {
        std::string id;
        if (!r.Str(id, 256))
            break;
        delay = m_ddnsDelayMs.value(QString::fromStdString(id));
        for (CSimDevice* d : m_devices()) {
            const RosterDevice& info = d->Info();
            // An empty id must not match, or it would find a device that has no dynamic-DNS name.
            if (!id.empty() && (info.ddnsId.toStdString() == id || info.mac.toStdString() == id)) {
                Writer w;
                w.Str(info.address.toStdString()).I32(info.port);
                data = w.Data();
                result = 1;
            }
        }
        break;
    }
    default: sock->Close(QStringLiteral("unexpected message type %1 on the service port").arg(f.type)); return;
    }
    // Broken framing of a request ends the connection without a reply, whatever result was set
    // above.
    if (!r.Ok()) {
        sock->Close(QStringLiteral("malformed message type %1").arg(f.type));
        return;
    }
    QPointer<CFramedSocket> guard(sock);
    const uint32_t seq = f.seq;
    // The reply echoes the request's sequence number, since a delayed one can be overtaken by
    // answers to later requests.
    QTimer::singleShot(delay, sock, [guard, seq, result, data] {
        if (guard)
            guard->Reply(seq, result, data);
    });
}
