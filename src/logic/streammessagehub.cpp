/*
 * Passes stream reports from the device SDKs on to all registered listeners. AttachSdks gives each
 * loaded SDK the static callback with the hub as user pointer; a report enters through it and
 * Dispatch calls the listeners in the order they were added. One mutex guards both the listeners
 * and the attached numbers.
 */
#include "logic/streammessagehub.h"

#include "logic/netsdk.h"
#include "logic/sdkmanager.h"

#include <QMutexLocker>

namespace {
constexpr int kStreamMessageKind = 10;
}

CStreamMessageHub* CStreamMessageHub::GetInstance()
{
    static CStreamMessageHub hub;
    return &hub;
}

void CStreamMessageHub::AttachSdks(CSdkManager* sdks)
{
    if (!sdks)
        return;
    QMutexLocker lock(&m_mutex);
    for (int n = 0; n < CSdkManager::kDecoderTableSize; ++n) {
        CNetSdk* sdk = sdks->GetNetSdk(n);
        // A number without a loaded SDK is not recorded, so a later call can still attach it.
        if (!sdk || m_attached.contains(n))
            continue;
        sdk->SetMessageCallback(kStreamMessageKind, reinterpret_cast<void*>(&CStreamMessageHub::Callback), this);
        m_attached.append(n);
    }
}

void CStreamMessageHub::AddListener(IListener* listener)
{
    QMutexLocker lock(&m_mutex);
    if (!m_listeners.contains(listener))
        m_listeners.append(listener);
}

void CStreamMessageHub::RemoveListener(IListener* listener)
{
    QMutexLocker lock(&m_mutex);
    m_listeners.removeAll(listener);
}

void CStreamMessageHub::Callback(int handle, int status, void* user)
{
    if (user)
        static_cast<CStreamMessageHub*>(user)->Dispatch(handle, status);
}

void CStreamMessageHub::Dispatch(int handle, int status)
{
    // Held while listeners run, so a listener being removed is never called afterwards; they
    // only queue.
    QMutexLocker lock(&m_mutex);
    // The mutex is not recursive: a listener that adds or removes listeners from here would
    // deadlock.
    for (IListener* l : m_listeners)
        l->OnStreamMessage(handle, status);
}
