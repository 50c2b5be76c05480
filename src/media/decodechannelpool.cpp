/*
 * Keeps the process's set of decode channels, hands out live player ports and closes everything at
 * shutdown. CreateChannels builds the channels, and a channel's index is also its player port.
 * Three locks split the state: g_poolMutex covers creating and deleting the pool and a close left
 * running, m_portMutex the free marks, m_throttleMutex the password throttle and its clock.
 * Shutdown goes through CloseWithin, which may leave detached threads still using the pool, or
 * DestroyInstance, which waits for them. Talk audio and microphone calls bypass the channels and
 * go straight to the device's player.
 */
#include "media/decodechannelpool.h"

#include "core/appcontext.h"
#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "logic/sdkmanager.h"
#include "media/decodesoftchannel.h"

#include <QDateTime>
#include <QDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <thread>

namespace {
constexpr qint64 kPasswordRepeatSeconds = 10; // a repeat within this many seconds is dropped
constexpr int kMaxPasswordPort = 255;

// Written only under g_poolMutex; atomic so that GetInstance can read it without the lock.
std::atomic<CDecodeChannelPool*> g_pool{nullptr};
std::mutex g_poolMutex;

// A close of the ports run by CloseWithin: each open port on a thread of its own, detached (a
// joinable thread at the process's end would abort it).
struct SPortsClose
{
    std::mutex mutex;
    std::condition_variable ended;
    // Raised before a close starts and lowered under mutex once its port is done; 0 means that no
    // thread uses a channel any more.
    int running = 0;
};
// One left at its bound (under g_poolMutex): a thread of it still closes its port.
std::shared_ptr<SPortsClose> g_leftClose;

bool Done(SPortsClose& close)
{
    std::lock_guard<std::mutex> lock(close.mutex);
    return close.running == 0;
}

// CloseStream clears the open mark only when the player agrees, so a port still open after it is
// closed as a file, which clears the mark whatever the player answers.
void ClosePort(CDecodeSoftChannel* channel)
{
    if (!channel || !channel->IsOpened())
        return;
    channel->StopPlay(0);
    channel->CloseStream(0);
    if (channel->IsOpened())
        channel->CloseFile(0);
}
} // namespace

CDecodeChannelPool* CDecodeChannelPool::GetInstance()
{
    if (CDecodeChannelPool* pool = g_pool.load())
        return pool;
    // The second look under the lock keeps two first callers from making two pools.
    std::lock_guard<std::mutex> lock(g_poolMutex);
    if (!g_pool.load())
        g_pool = new CDecodeChannelPool();
    return g_pool.load();
}

void CDecodeChannelPool::DestroyInstance()
{
    std::lock_guard<std::mutex> lock(g_poolMutex);
    if (g_leftClose) {
        // Once none runs, the close's threads touch nothing of the pool.
        std::unique_lock<std::mutex> closeLock(g_leftClose->mutex);
        // No time limit here, unlike CloseWithin: the detached threads hold plain channel pointers
        // that the delete below would free under them.
        g_leftClose->ended.wait(closeLock, [] { return g_leftClose->running == 0; });
    }
    // Only after closeLock has gone out of scope, since the reset may free the mutex it held.
    g_leftClose.reset();
    // The pointer is null before the destructor runs, so nothing the destructor calls may use
    // GetInstance: it would find no pool and wait for the mutex held here.
    delete g_pool.exchange(nullptr);
}

bool CDecodeChannelPool::CloseWithin(int ms, bool keep, QStringList* unclosed)
{
    if (unclosed)
        unclosed->clear();
    std::lock_guard<std::mutex> lock(g_poolMutex);
    CDecodeChannelPool* pool = g_pool.load();
    if (!pool)
        return true;
    // An earlier close is still running: its ports are not closed a second time, and the caller
    // gets false at once instead of waiting ms again.
    if (g_leftClose && !Done(*g_leftClose)) {
        if (unclosed)
            *unclosed = pool->RecordPaths();
        return false;
    }
    g_leftClose.reset();
    // A port's close waits for its recording's file to close, and for a thread that holds the
    // port (a live module left at the close, inside its own stop of the recording): the window's
    // thread waits for neither beyond the bound, and one port held does not hold the others
    // (whose recordings would otherwise be closed by nothing, or at the process's end).
    auto close = std::make_shared<SPortsClose>();
    for (CDecodeSoftChannel* channel : pool->m_channels) {
        if (!channel || !channel->IsOpened())
            continue;
        {
            std::lock_guard<std::mutex> closeLock(close->mutex);
            // Counted before the thread starts; otherwise the wait below could see 0 while a close
            // is still to come.
            ++close->running;
        }
        // Holds close by value, so a thread that outlives this call still has its mutex and
        // counter. The port is closed outside the lock, which lets the ports close side by side.
        const auto closeOne = [channel, close] {
            ClosePort(channel);
            std::lock_guard<std::mutex> closeLock(close->mutex);
            --close->running;
            close->ended.notify_all();
        };
        try {
            std::thread(closeOne).detach();
        } catch (const std::system_error&) {
            closeOne(); // no thread to be had: closed here
        }
    }
    bool done = false;
    {
        std::unique_lock<std::mutex> closeLock(close->mutex);
        // With no port open the condition holds at once. A negative ms counts as 0, a look without
        // waiting.
        done = close->ended.wait_for(closeLock, std::chrono::milliseconds(qMax(0, ms)),
                                     [&] { return close->running == 0; });
    }
    if (done) {
        if (!keep)
            delete g_pool.exchange(nullptr);
        return true;
    }
    const QStringList paths = pool->RecordPaths();
    qWarning().noquote() << "the decode ports did not close within" << ms << "ms; left with their pool; recordings not"
                         << "closed:" << (paths.isEmpty() ? QStringLiteral("none") : paths.join(QStringLiteral(", ")));
    if (unclosed)
        *unclosed = paths;
    // Kept so that the next CloseWithin or DestroyInstance can tell when the threads left behind
    // are done.
    g_leftClose = std::move(close);
    return false;
}

CDecodeChannelPool::CDecodeChannelPool()
{
    // The array has no initialiser in the class, so it must be filled before a port search reads
    // it.
    m_portFree.fill(1);
    m_clock = [] { return QDateTime::currentSecsSinceEpoch(); };
    // The first pool serves the talk sessions; a second one (tests) leaves it in place.
    if (!CTalkAudioService::Instance())
        CTalkAudioService::SetInstance(&m_talkAudio);
}

CDecodeChannelPool::~CDecodeChannelPool()
{
    // Only the pool whose service is installed withdraws it; a second pool leaves the first one's
    // in place.
    if (CTalkAudioService::Instance() == &m_talkAudio)
        CTalkAudioService::SetInstance(nullptr);
    // Closing joins the player's thread for the port, so no picture reaches a deleted channel.
    CloseChannels();
    for (CDecodeSoftChannel*& channel : m_channels) {
        delete channel;
        channel = nullptr;
    }
}

// Closes one port after another on the calling thread with no time limit, unlike CloseWithin.
void CDecodeChannelPool::CloseChannels()
{
    for (CDecodeSoftChannel* channel : m_channels)
        ClosePort(channel);
}

// May run while close threads work: a path drops out as soon as its port's close clears it, so the
// list shows what is still recording at that moment.
QStringList CDecodeChannelPool::RecordPaths() const
{
    QStringList paths;
    for (const CDecodeSoftChannel* channel : m_channels) {
        const QString path = channel ? channel->RecordPath() : QString();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

bool CDecodeChannelPool::CreateChannels(int count)
{
    if (count > kMaxChannels)
        return false;
    // Existing channels are kept and only gaps are filled. A smaller count hides channels without
    // deleting them: after 90 and then 10, channel 50 still exists but GetChannel(50) gives null.
    m_count = std::max(0, count);
    for (int i = 0; i < m_count; ++i) {
        if (m_channels[size_t(i)])
            continue;
        m_channels[size_t(i)] = new CDecodeSoftChannel(i);
        m_channels[size_t(i)]->SetNeedDecodePasswordCallback(0, DecodePasswordCallback, this);
    }
    return true;
}

CDecodeChannel* CDecodeChannelPool::GetChannel(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_channels[size_t(index)];
}

int CDecodeChannelPool::GetFreePort(int* out)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    for (int port = 0; port < kLivePorts; ++port)
        if (m_portFree[size_t(port)]) {
            if (out)
                *out = port;
            return 0;
        }
    return -1;
}

int CDecodeChannelPool::SetPortFlag(int port, int flag)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    // Any non-zero flag means free.
    if (port >= 0 && port < kLivePorts)
        m_portFree[size_t(port)] = flag ? 1 : 0;
    return 0;
}

int CDecodeChannelPool::AcquirePort()
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    for (int port = 0; port < kLivePorts; ++port)
        if (m_portFree[size_t(port)]) {
            m_portFree[size_t(port)] = 0;
            return port;
        }
    return -1;
}

// Call it once per AcquirePort: no owner is recorded, so a second release would free the port
// under whoever took it next.
void CDecodeChannelPool::ReleasePort(int port)
{
    SetPortFlag(port, 1);
}

// Null when the device has no decoder; unlike a channel's DecoderOf, it does not fall back to the
// device's own number.
CPlaySdk* CDecodeChannelPool::TalkPlayer(int deviceSdk) const
{
    const int player = CSdkManager::GetInstance()->GetDecoderOf(deviceSdk);
    return player < 0 ? nullptr : CSdkManager::GetInstance()->GetPlaySdk(player);
}

bool CDecodeChannelPool::OpenTalkAudioPort(int port, int deviceSdk)
{
    CPlaySdk* sdk = TalkPlayer(deviceSdk);
    if (!sdk || !sdk->OpenStream(port, nullptr, 0, 1024000))
        return false;
    // A failed step undoes the earlier ones in reverse: a refused PlaySound stops the play and
    // closes the stream, an earlier failure only closes the stream.
    if (sdk->SetStreamOpenMode(port, 0) && sdk->SetDisplayBuf(port, 6) && sdk->StartPlay(port, 0)) {
        if (sdk->PlaySound(port))
            return true;
        sdk->StopPlay(port);
    }
    sdk->CloseStream(port);
    return false;
}

bool CDecodeChannelPool::CloseTalkAudioPort(int port, int deviceSdk)
{
    CPlaySdk* sdk = TalkPlayer(deviceSdk);
    if (!sdk)
        return false;
    // All three steps run even if one fails; the results are combined only at the end.
    const bool soundOff = sdk->StopSound();
    const bool stopped = sdk->StopPlay(port);
    const bool closed = sdk->CloseStream(port);
    return soundOff && stopped && closed;
}

bool CDecodeChannelPool::InputTalkAudio(int port, int deviceSdk, const unsigned char* data, int length, int dataType)
{
    CPlaySdk* sdk = TalkPlayer(deviceSdk);
    return sdk && sdk->InputData(port, data, length, dataType);
}

bool CDecodeChannelPool::OpenAudioCapture(PlaySdkAudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                                          int bufferLength, int reserved, void* user, int deviceSdk)
{
    CPlaySdk* sdk = TalkPlayer(deviceSdk);
    return sdk && sdk->OpenAudioRecord(callback, bitsPerSample, sampleRate, bufferLength, reserved, user);
}

bool CDecodeChannelPool::CloseAudioCapture(int deviceSdk)
{
    CPlaySdk* sdk = TalkPlayer(deviceSdk);
    return sdk && sdk->CloseAudioRecord();
}

void CDecodeChannelPool::DecodePasswordCallback(int port, int value, void* user)
{
    if (user)
        static_cast<CDecodeChannelPool*>(user)->OnNeedDecodePassword(port, value);
}

// Takes the throttle lock because a player thread may be calling the clock. The clock must not be
// empty, since calling an empty std::function throws.
void CDecodeChannelPool::SetClock(std::function<qint64()> clock)
{
    std::lock_guard<std::mutex> lock(m_throttleMutex);
    m_clock = std::move(clock);
}

int CDecodeChannelPool::WindowOfPort(int port) const
{
    const CDecodeChannel* channel = GetChannel(port);
    if (!channel)
        return 0;
    const QList<int> windows = channel->WindowIds();
    return windows.isEmpty() ? 0 : windows.first();
}

void CDecodeChannelPool::OnNeedDecodePassword(int port, int value)
{
    // The limit is wider than the channel range: ports 90 to 255 pass, and their notice carries
    // window 0.
    if (port < 0 || port > kMaxPasswordPort) {
        qWarning().noquote() << "decode password asked for port" << port << "out of range";
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_throttleMutex);
        const qint64 now = m_clock();
        auto it = m_throttle.find(port);
        // Value 5 noticed at second 100 is dropped at 110 (110 - 100 <= 10) and reported again at
        // 111. A dropped repeat does not renew the time, so steady requests still get through, and
        // a different value is reported at once.
        if (it != m_throttle.end() && it->second.first == value && now - it->second.second <= kPasswordRepeatSeconds)
            return;
        m_throttle[port] = {value, now};
    }
    // The notice names the window that shows the port, so the prompt finds it.
    CAppContext::GetInstance()->PushInnerMessage(
        InnerMsgCodec::Encode(InnerMsgCodec::DecodePasswordNotice{port, WindowOfPort(port), value}));
}

bool StopAllSound()
{
    CSdkManager* manager = CSdkManager::GetInstance();
    bool any = false;
    bool all = true;
    for (CPlaySdk* sdk = manager->FirstPlaySdk(); sdk; sdk = manager->NextPlaySdk()) {
        any = true;
        // StopSound stands first in the &&, so one player's refusal does not keep the later ones
        // from being silenced.
        all = sdk->StopSound() && all;
    }
    return any && all;
}
