/*
 * Passes the logic layer's decode calls on to the pool channel whose index is the port, and turns
 * a missing channel into false, 0 or no action. The pool and the channel are looked up anew on
 * each call, and no pointer is kept between calls. Install must come first: it fills the pool with
 * channels and registers the service with CDecodeService, while Uninstall undoes only the
 * registration. The service has no state of its own, and g_installMutex guards its creation and
 * deletion, not the calls made through it.
 */
#include "media/decodepoolservice.h"

#include "logic/objectregistry.h"
#include "media/decodechannel.h"
#include "media/decodechannelpool.h"

#include <mutex>

namespace {
std::mutex g_installMutex;
CDecodePoolService* g_service = nullptr;
} // namespace

// Creates a pool when there is none. Such a pool has no channels until CreateChannels runs, so
// Channel gives null and the channel calls do nothing.
CDecodeChannelPool* CDecodePoolService::Pool()
{
    return CDecodeChannelPool::GetInstance();
}

CDecodePoolService* CDecodePoolService::Install()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (!g_service) {
        CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
        // Channel 0 stands for the whole set: if it exists, the channels are left as they are,
        // however many there are.
        if (!pool->GetChannel(0))
            pool->CreateChannels(CDecodeChannelPool::kMaxChannels);
        g_service = new CDecodePoolService();
    }
    // Repeated on every call, so the service is put back if another instance was set in between.
    CDecodeService::SetInstance(g_service);
    return g_service;
}

void CDecodePoolService::Uninstall()
{
    // The lock does not cover calls in progress: no thread may still be inside the service when it
    // is deleted. The logic layer's pointer is cleared first, so a new lookup cannot get the
    // deleted object.
    std::lock_guard<std::mutex> lock(g_installMutex);
    CDecodeService::SetInstance(nullptr);
    delete g_service;
    g_service = nullptr;
}

CDecodeChannel* CDecodePoolService::Channel(int port) const
{
    // A negative port is answered here, before Pool could create a pool for it.
    return port >= 0 ? Pool()->GetChannel(port) : nullptr;
}

int CDecodePoolService::AcquirePort()
{
    return Pool()->AcquirePort();
}

void CDecodePoolService::ReleasePort(int port)
{
    Pool()->ReleasePort(port);
}

bool CDecodePoolService::HasChannel(int port) const
{
    return Channel(port) != nullptr;
}

// Without a channel, open is not called and 0 comes back.
uint64_t CDecodePoolService::ClaimPort(int port, const std::function<bool()>& open)
{
    CDecodeChannel* c = Channel(port);
    return c ? c->Claim(open) : 0;
}

bool CDecodePoolService::ReleaseClaim(int port, uint64_t holder)
{
    CDecodeChannel* c = Channel(port);
    return c && c->Release(holder);
}

void CDecodePoolService::AddWindow(int port, int windowId, int kind)
{
    if (CDecodeChannel* c = Channel(port))
        c->AddWindow(windowId, 0, kind);
}

int CDecodePoolService::RemoveWindow(int port, int windowId, int value)
{
    CDecodeChannel* c = Channel(port);
    return c ? c->RemoveWindow(windowId, value) : 0;
}

void CDecodePoolService::RemoveAllWindows(int port)
{
    if (CDecodeChannel* c = Channel(port))
        c->RemoveAllWindows();
}

// 0 stands for no windows as well as for no channel; HasChannel tells the two apart.
int CDecodePoolService::WindowCount(int port) const
{
    CDecodeChannel* c = Channel(port);
    return c ? c->WindowCount() : 0;
}

bool CDecodePoolService::HasWindow(int port, int windowId) const
{
    CDecodeChannel* c = Channel(port);
    return c && c->HasWindow(windowId);
}

bool CDecodePoolService::OpenStream(int port, int deviceSdk, bool live)
{
    CDecodeChannel* c = Channel(port);
    // The leading 0 here and in the calls below fills a parameter the soft channel ignores; it
    // uses the port it was built with.
    return c && c->OpenStream(0, deviceSdk, live);
}

// True also when the port was not open; false means there is no channel or player, or the player
// refused.
bool CDecodePoolService::CloseStream(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->CloseStream(0);
}

bool CDecodePoolService::IsStreamOpen(int port) const
{
    CDecodeChannel* c = Channel(port);
    return c && c->IsOpened();
}

bool CDecodePoolService::StartPlay(int port, intptr_t displayTarget)
{
    CDecodeChannel* c = Channel(port);
    return c && c->StartPlay(displayTarget);
}

// More than a stop: once a player is found, the channel also drops all its windows, even if the
// player refuses.
bool CDecodePoolService::StopPlay(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->StopPlay(0);
}

bool CDecodePoolService::InputData(int port, const unsigned char* data, int length, int dataType)
{
    CDecodeChannel* c = Channel(port);
    return c && c->InputData(0, data, length, dataType);
}

bool CDecodePoolService::Pause(int port, bool pause)
{
    CDecodeChannel* c = Channel(port);
    return c && c->Pause(0, pause);
}

bool CDecodePoolService::QueryPlayTime(int port, int32_t fields[6])
{
    CDecodeChannel* c = Channel(port);
    int length = 0;
    // fields must have room for six values, as the array size in the signature is not enforced;
    // the query is told it may write 6 * 4 = 24 bytes.
    return c && c->QueryInfo(0, 1, fields, 6 * int(sizeof(int32_t)), &length);
}

bool CDecodePoolService::PlaySound(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->PlaySound(0);
}

bool CDecodePoolService::CatchPic(int port, const char* pathUtf8, int pictureType)
{
    CDecodeChannel* c = Channel(port);
    return c && c->CatchPic(0, pathUtf8, pictureType);
}

bool CDecodePoolService::SetColor(int port, int brightness, int contrast, int saturation, int hue)
{
    CDecodeChannel* c = Channel(port);
    return c && c->SetColor(0, brightness, contrast, saturation, hue);
}

bool CDecodePoolService::GetColor(int port, int* brightness, int* contrast, int* saturation, int* hue)
{
    CDecodeChannel* c = Channel(port);
    return c && c->GetColor(0, brightness, contrast, saturation, hue);
}

bool CDecodePoolService::SetVolume(int port, int volume)
{
    CDecodeChannel* c = Channel(port);
    return c && c->SetVolume(0, volume);
}

// 0 is also the answer without a channel or a player, so it does not prove that the sound is down.
int CDecodePoolService::GetVolume(int port)
{
    CDecodeChannel* c = Channel(port);
    return c ? c->GetVolume(0) : 0;
}

bool CDecodePoolService::IsH265(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->IsH265();
}

// On success the channel remembers the path, which the pool reports as unclosed if shutdown runs
// out of time.
bool CDecodePoolService::StartDataRecord(int port, const char* pathUtf8, int format)
{
    CDecodeChannel* c = Channel(port);
    return c && c->StartDataRecord(0, pathUtf8, format);
}

bool CDecodePoolService::StopDataRecord(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->StopDataRecord(0);
}

bool CDecodePoolService::DataRecordFailed(int port)
{
    constexpr int kQueryRecordFailed = 8; // the player's "data record could not write its file"
    CDecodeChannel* c = Channel(port);
    int32_t failed = 0;
    int length = 0;
    // failed starts at 0 and must come back as exactly 1, so a missing channel or a refused query
    // reads as no failure.
    return c && c->QueryInfo(0, kQueryRecordFailed, &failed, int(sizeof failed), &length) && failed == 1;
}

void CDecodePoolService::DrawRect(int port, int windowId, QPoint p1, QPoint p2)
{
    if (CDecodeChannel* c = Channel(port))
        c->DrawRect(windowId, p1, p2);
}

void CDecodePoolService::SetDrawBack(int port, int windowId, int pairId)
{
    // Taken before the port is checked, so this happens even when there is no channel. The channel
    // gets a heap copy of its own and does not depend on how long the shared pair lives.
    const std::shared_ptr<SDrawCallbackPair> pair = CObjectRegistry::GetInstance()->Take<SDrawCallbackPair>(pairId);
    CDecodeChannel* c = port >= 0 ? Channel(port) : nullptr;
    if (pair && c)
        c->SetDrawBack(windowId, new SDrawCallbackPair(*pair));
}

void CDecodePoolService::SetZoomRegion(int port, int windowId, QPoint p1, QPoint p2, bool enable)
{
    if (CDecodeChannel* c = Channel(port))
        c->SetZoomRegion(windowId, p1, p2, enable);
}
