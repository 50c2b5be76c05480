#pragma once

#include <QMutex>
#include <QVector>

class CSdkManager;

// The device SDKs take one stream-message callback (message kind 10) each; the live-view and the
// playback modules both need the reports (broken live streams, broken-off playbacks and
// downloads). The hub registers itself once with every loaded device SDK and hands each report
// to every listener. Listeners only queue what they get; none runs after RemoveListener returns.
class CStreamMessageHub
{
public:
    class IListener
    {
    public:
        virtual ~IListener() = default;
        // On a device-SDK thread.
        virtual void OnStreamMessage(int handle, int status) = 0;
    };

    static CStreamMessageHub* GetInstance();

    // Registers the hub's callback with every loaded SDK of the manager (once per SDK number).
    void AttachSdks(CSdkManager* sdks);
    void AddListener(IListener* listener);
    void RemoveListener(IListener* listener);

    // Entry point of the device SDKs (user = the hub).
    static void Callback(int handle, int status, void* user);

private:
    void Dispatch(int handle, int status);

    QMutex m_mutex;
    QVector<IListener*> m_listeners;
    QVector<int> m_attached;
};
