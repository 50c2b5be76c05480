#pragma once
// What a simulated device offers the parts it owns (its connections, media hub and record
// service): they call back through this, never through the device class itself.
#include "roster.h"

#include <QString>
#include <QVector>
#include <functional>
#include <vector>

namespace norvwire {
struct Frame;
}
class CDeviceConnection;
class CSimStream;
class QObject;

class CDeviceHost
{
public:
    virtual ~CDeviceHost() = default;

    virtual const QString& Id() const = 0;
    virtual const RosterDevice& Info() const = 0;
    virtual bool Stalled() const = 0;
    // Runs fn after the device's reply delay (at once without one); not once context is gone.
    virtual void Later(QObject* context, std::function<void()> fn) = 0;

    // For connections.
    virtual int CheckLogin(const QString& user, const std::vector<uint8_t>& serverNonce,
                           const std::vector<uint8_t>& clientNonce, const std::vector<uint8_t>& proof) = 0;
    virtual QVector<int> LoginInfo() const = 0;
    virtual std::vector<uint8_t> StreamKey(const QString& user, const std::vector<uint8_t>& serverNonce,
                                           const std::vector<uint8_t>& clientNonce) const = 0;
    virtual void HandleRequest(CDeviceConnection* conn, const norvwire::Frame& f) = 0;
    // First request on a fresh connection; the stream it now carries, or null.
    virtual CSimStream* AttachStream(CDeviceConnection* conn, const norvwire::Frame& f,
                                     const std::vector<uint8_t>& nonce) = 0;
};
