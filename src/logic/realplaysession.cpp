/*
 * Runs one device channel's live picture: Open takes a decode port, attaches a window and starts
 * the device SDK's stream, whose data callback feeds the decoder through that port until Close
 * gives it all back. The play handle, the port and the replaying flag are atomics because
 * callbacks and the progress thread read them while the control methods change them. An instant
 * replay uses the same members: the live stream is closed, a playback starts on a newly taken
 * port, and stopping it or failing to start it leads back to Open with the saved window and stream
 * type.
 */
#include "logic/realplaysession.h"

#include "core/appcontext.h"
#include "core/filesinuse.h"
#include "core/toolfunction.h"
#include "data/organizationdata.h"
#include "logic/decodeservice.h"
#include "logic/deviceref.h"
#include "logic/livefilenames.h"
#include "logic/netsdk.h"
#include "logic/sdkmanager.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace {
constexpr int kNoPort = -10009;
constexpr int kReplayWindowFamily = 0;
// Levels run from 0 to 10, and 10 * 6553 = 65530 stays just within the 65535 that GetVolume
// divides by.
constexpr int kVolumeStep = 6553;
} // namespace

CRealPlaySession::CRealPlaySession(int deviceId, int channel, COrganizationData* store, CSdkManager* sdks,
                                   CDecodeService* decode, Hooks hooks)
    : m_deviceId(deviceId), m_channel(channel), m_store(store), m_sdks(sdks), m_decode(decode),
      m_hooks(std::move(hooks))
{
    // NowSecs and StartRecord call this hook without a test, so it must not stay empty; the other
    // hooks are tested before use.
    if (!m_hooks.now)
        m_hooks.now = [] { return QDateTime::currentDateTime(); };
}

CRealPlaySession::~CRealPlaySession()
{
    // Window id 0 skips the count of windows, so the stream ends here even if several windows
    // still show it.
    if (m_playHandle.load() || m_port.load() >= 0)
        Close(0, 0);
    {
        // Set under the mutex so that the loop cannot miss it between its test and its wait. The
        // join is needed because the thread uses the members of this object, and destroying a
        // joinable std::thread ends the program.
        std::lock_guard<std::mutex> lock(m_progressMutex);
        m_progressStop = true;
    }
    m_progressCond.notify_all();
    if (m_progress.joinable())
        m_progress.join();
}

qint64 CRealPlaySession::NowSecs() const
{
    return m_hooks.now().toSecsSinceEpoch();
}

// Only forgets the stream; the caller must already have stopped the SDK handle and given the port
// back. Both counters go to 0 together so that CheckDataFlow compares from the same base. The
// stream type is lost too, which is why a replay saves it first.
void CRealPlaySession::Reset()
{
    m_playHandle = 0;
    m_streamType = 0;
    m_recording = false;
    m_port = -1;
    m_loginHandle = 0;
    m_sdkNumber = 0;
    m_sdk = nullptr;
    m_dataCount = 0;
    m_stalled = false;
    m_lastCount = 0;
}

// An earlier stream must be closed before this, since the port and the handle are overwritten, not
// released. Each failure gives back what was taken up to that point, the port last.
int CRealPlaySession::Open(int windowId, int /*windowCode*/, int family)
{
    m_replaying = false;
    if (!m_decode)
        return kNoPort;
    const int port = m_decode->AcquirePort();
    if (port < 0)
        return kNoPort;
    CDeviceRef dev(m_store->GetDevice(m_deviceId));
    CNetSdk* sdk = dev ? m_sdks->GetNetSdk(dev->DevFac) : nullptr;
    if (!dev || !sdk || !m_decode->HasChannel(port)) {
        m_decode->ReleasePort(port);
        return kNoPort;
    }
    m_sdkNumber = dev->DevFac;
    m_loginHandle = dev->LoginHandle;
    m_sdk = sdk;
    // Set before the stream starts: data may arrive before StartRealPlay returns, and FeedDecoder
    // drops it while the port is negative.
    m_port = port;
    m_decode->AddWindow(port, windowId, family);
    if (!m_decode->OpenStream(port, m_sdkNumber, true) || !m_decode->StartPlay(port, 0)) {
        m_decode->CloseStream(port);
        m_decode->RemoveAllWindows(port);
        m_decode->ReleasePort(port);
        m_port = -1;
        return kNoPort;
    }
    // Reset leaves 0 here, which becomes 1; a type set beforehand through SetStreamType or
    // restored after a replay is kept if it is 1 or 2.
    if (m_streamType != 1 && m_streamType != 2)
        m_streamType = 1;
    // Marked before the start: pictures may arrive, and a stream check see them, before the start
    // returns; marking after would take a stream that already played for one still connecting.
    m_justOpened = true;
    m_nothingYet = true;
    int error = -1;
    const int handle = sdk->StartRealPlay(m_loginHandle, m_channel, m_streamType, 0, &LiveDataCallback, this, &error);
    if (!handle) {
        m_decode->CloseStream(port);
        m_decode->StopPlay(port);
        m_decode->RemoveAllWindows(port);
        m_decode->ReleasePort(port);
        m_port = -1;
        // A failed start must not return 0, which means success to the caller, so an error value
        // left at 0 becomes -1.
        return error ? error : -1;
    }
    m_playHandle = handle;
    return 0;
}

// Stops the source first and releases the port last, so the port is not free for another user
// while this stream is still running on it. The replaying flag selects the matching stop call and
// is therefore cleared only afterwards.
void CRealPlaySession::ReleasePortAndStop()
{
    const int port = m_port.load();
    if (m_sdk && m_playHandle.load()) {
        if (m_replaying.load())
            m_sdk->StopPlayback(m_playHandle.load(), 0, 0);
        else
            m_sdk->StopRealPlay(m_playHandle.load(), m_loginHandle, m_channel);
    }
    if (port >= 0 && m_decode) {
        if (m_recording)
            m_decode->StopDataRecord(port);
        m_decode->StopPlay(port);
        m_decode->CloseStream(port);
        m_decode->RemoveAllWindows(port);
        m_decode->ReleasePort(port);
    }
    m_replaying = false;
    Reset();
}

// With a window id, that window is detached first, and the stream goes on while others remain:
// closing one of two windows returns 1 and stops nothing. For the last window, or id 0, the
// recording and the stream end.
int CRealPlaySession::Close(int windowId, int value)
{
    const int port = m_port.load();
    if (windowId && port >= 0 && m_decode) {
        const int remaining = m_decode->RemoveWindow(port, windowId, value);
        if (remaining > 0)
            return remaining;
    }
    // Done while the port is still known, so that the file is closed and its stop time and size
    // are noted. It also clears m_recording, so ReleasePortAndStop does not stop the recording a
    // second time.
    if (m_recording)
        StopRecord();
    ReleasePortAndStop();
    return 0;
}

// Changes only the SDK's stream; the port, the decoder and the windows stay as they are. If the
// new stream does not start, the whole session is released and a non-zero error is returned.
int CRealPlaySession::SwitchStream()
{
    if (!m_sdk || !m_playHandle.load())
        return -1;
    m_sdk->StopRealPlay(m_playHandle.load(), m_loginHandle, m_channel);
    m_playHandle = 0;
    m_streamType = m_streamType == 1 ? 2 : 1;
    // As after an open, the first check that finds no new data is forgiven, so the gap between the
    // two streams does not count as a stall.
    m_justOpened = true;
    m_nothingYet = true;
    int error = 0;
    const int handle = m_sdk->StartRealPlay(m_loginHandle, m_channel, m_streamType, 0, &LiveDataCallback, this, &error);
    if (handle) {
        m_playHandle = handle;
        return 0;
    }
    if (m_recording) {
        m_decode->StopDataRecord(m_port.load());
        m_recording = false;
        m_recordStop = NowSecs();
    }
    ReleasePortAndStop();
    return error ? error : -1;
}

void CRealPlaySession::AddWindow(int windowId, int family)
{
    const int port = m_port.load();
    if (port >= 0 && m_decode && m_decode->IsStreamOpen(port))
        m_decode->AddWindow(port, windowId, family);
}

// An id of 0 skips its half, so the call can also just add or just remove. Unlike Close, it does
// not end the stream when the removed window was the last.
void CRealPlaySession::SwapWindow(int removeId, int addId)
{
    const int port = m_port.load();
    if (port < 0 || !m_decode)
        return;
    if (removeId)
        m_decode->RemoveWindow(port, removeId, 0);
    if (addId)
        m_decode->AddWindow(port, addId, 0);
}

int CRealPlaySession::WindowCount() const
{
    const int port = m_port.load();
    return (port >= 0 && m_decode) ? m_decode->WindowCount(port) : 0;
}

bool CRealPlaySession::HasWindow(int windowId) const
{
    const int port = m_port.load();
    return port >= 0 && m_decode && m_decode->HasWindow(port, windowId);
}

int CRealPlaySession::FeedDecoder(void* data, int length, int dataType)
{
    const int port = m_port.load(std::memory_order_relaxed);
    if (port < 0 || !m_decode)
        return 1;
    // Counted before decoding, so CheckDataFlow sees what arrives from the device even when the
    // decoder refuses it. Relaxed order is enough because the count guards no other data.
    m_dataCount.fetch_add(1, std::memory_order_relaxed);
    return m_decode->InputData(port, static_cast<const unsigned char*>(data), length, dataType) ? 1 : 0;
}

int CRealPlaySession::LiveDataCallback(int, int dataType, void* data, int length, void* user)
{
    auto* self = static_cast<CRealPlaySession*>(user);
    // Live data that still arrives during a replay is dropped, or it would mix with the playback
    // on the replay's port. ReplayDataCallback makes the opposite test.
    if (!self || self->m_replaying.load(std::memory_order_relaxed))
        return 1;
    return self->FeedDecoder(data, length, dataType);
}

int CRealPlaySession::ReplayDataCallback(int, int dataType, void* data, int length, void* user)
{
    auto* self = static_cast<CRealPlaySession*>(user);
    if (!self || !self->m_replaying.load(std::memory_order_relaxed))
        return 1;
    return self->FeedDecoder(data, length, dataType);
}

void CRealPlaySession::ReplayPositionCallback(int, int, int position, void* user)
{
    auto* self = static_cast<CRealPlaySession*>(user);
    // Only -1, the end, is acted on; progress comes from ProgressLoop. The session stays in replay
    // until StopInstantReplay is called.
    if (self && position == -1 && self->m_replaying.load() && self->m_hooks.replayEnded)
        self->m_hooks.replayEnded(self->m_deviceId, self->m_channel);
}

// Compares the packet count with that of the previous call and reports each change of state once.
// If nothing arrives after an open, the first check returns 0, the second 3 and the third 0; once
// data comes, the next check returns 2.
int CRealPlaySession::CheckDataFlow()
{
    const int count = m_dataCount.load();
    // Tested for a difference, not for growth, so a count that has wrapped round still reads as
    // moved.
    const bool moved = count != m_lastCount;
    m_lastCount = count;
    if (moved)
        m_nothingYet = false;
    if (!m_stalled.load()) {
        if (moved)
            return 0;
        // Read and cleared in one step, so only one check without data is forgiven after a start.
        if (m_justOpened.exchange(false))
            return 0;
        m_stalled = true;
        return m_nothingYet.load() ? 3 : 1;
    }
    if (moved) {
        m_stalled = false;
        return 2;
    }
    return 0;
}

void CRealPlaySession::ReturnToLive()
{
    m_replaying = false;
    // Restored before Open, which would otherwise turn the 0 left by Reset into stream 1.
    m_streamType = m_savedStream;
    Open(m_savedWindow, 1, kReplayWindowFamily);
}

int CRealPlaySession::StartInstantReplay(int windowId)
{
    // Window and stream type are saved before Close, whose Reset wipes the type. Close detaches
    // every window, so only this one shows the replay and gets the live picture back.
    m_savedWindow = windowId;
    m_savedStream = m_streamType;
    Close(0, 0);
    m_streamType = m_savedStream;
    // Every failure below goes back to live play in the same window.
    const int port = m_decode ? m_decode->AcquirePort() : -1;
    if (port < 0) {
        ReturnToLive();
        return 0;
    }
    CDeviceRef dev(m_store->GetDevice(m_deviceId));
    CNetSdk* sdk = dev ? m_sdks->GetNetSdk(dev->DevFac) : nullptr;
    if (!dev || !sdk || !m_decode->HasChannel(port)) {
        m_decode->ReleasePort(port);
        ReturnToLive();
        return 0;
    }
    m_sdkNumber = dev->DevFac;
    m_loginHandle = dev->LoginHandle;
    m_sdk = sdk;
    m_port = port;
    m_decode->AddWindow(port, windowId, kReplayWindowFamily);
    // The port goes back before ReturnToLive, whose Open has to take one again; ReturnToLive needs
    // only the saved window and type, so Reset may come first.
    const auto undo = [&] {
        m_decode->StopPlay(port);
        m_decode->CloseStream(port);
        m_decode->RemoveAllWindows(port);
        m_decode->ReleasePort(port);
        Reset();
        ReturnToLive();
    };
    if (!m_decode->OpenStream(port, m_sdkNumber, false) || !m_decode->StartPlay(port, 0)) {
        undo();
        return 0;
    }
    const qint64 now = NowSecs();
    // The setting is in minutes: 5 starts the replay 300 seconds before now.
    const qint64 start = now - qint64(CAppContext::GetInstance()->nReplayTime) * 60;
    // Must be set before the playback starts, because ReplayDataCallback drops whatever arrives
    // while it is false.
    m_replaying = true;
    m_justOpened = true;
    m_nothingYet = true;
    const int handle = sdk->PlaybackByTime(m_loginHandle, m_channel, int(start), int(now), &ReplayPositionCallback,
                                           &ReplayDataCallback, this, 0, 0);
    if (!handle) {
        m_replaying = false;
        undo();
        return 0;
    }
    m_replayStart = start;
    m_replayEnd = now;
    m_playHandle = handle;
    StartProgressThread();
    return handle;
}

// Returns 0 at once when no replay runs, so a second call does not disturb the live stream. Live
// play is restored whether or not the device confirms the stop; the result only tells which it
// was.
int CRealPlaySession::StopInstantReplay()
{
    if (!m_replaying.load())
        return 0;
    const int result = (m_sdk && m_sdk->StopPlayback(m_playHandle.load(), 0, 0)) ? 1 : 0;
    m_playHandle = 0;
    const int port = m_port.load();
    if (port >= 0) {
        m_decode->StopPlay(port);
        m_decode->CloseStream(port);
        m_decode->RemoveAllWindows(port);
        m_decode->ReleasePort(port);
    }
    Reset();
    ReturnToLive();
    return result;
}

bool CRealPlaySession::PauseInstantReplay(bool pause)
{
    if (!m_sdk || !m_playHandle.load() || !m_replaying.load())
        return false;
    // The device is asked first; if it refuses, the decoder is left running, so the two do not
    // drift apart.
    if (!m_sdk->PausePlayback(m_playHandle.load(), 0, 0, pause))
        return false;
    return m_decode->Pause(m_port.load(), pause);
}

bool CRealPlaySession::SeekInstantReplay(int position)
{
    if (!m_sdk || !m_playHandle.load() || !m_replaying.load())
        return false;
    const qint64 start = m_replayStart.load();
    const qint64 end = m_replayEnd.load();
    // Thousandths of the replayed span, clamped to its ends: position 250 of a 300-second replay
    // gives 300 * 250 / 1000 = 75 seconds after the start. Multiplying first keeps the fraction
    // from being cut to 0.
    const qint64 target = start + (end - start) * qBound(0, position, 1000) / 1000;
    return m_sdk->SeekPlayBack(m_playHandle.load(), int(target), -1, 0, 0);
}

void CRealPlaySession::StartProgressThread()
{
    // The first replay makes the thread and later ones reuse it; between replays it only wakes and
    // goes back to waiting. It ends in the destructor.
    if (m_progress.joinable())
        return;
    m_progress = std::thread([this] { ProgressLoop(); });
}

void CRealPlaySession::ProgressLoop()
{
    std::unique_lock<std::mutex> lock(m_progressMutex);
    while (!m_progressStop) {
        // Looks about once a second, or at once when the destructor notifies. The mutex is
        // released only while waiting, so the destructor cannot set the stop flag in the middle of
        // a report.
        m_progressCond.wait_for(lock, std::chrono::milliseconds(1000));
        if (m_progressStop)
            break;
        const qint64 start = m_replayStart.load();
        const qint64 end = m_replayEnd.load();
        const int port = m_port.load();
        if (!m_replaying.load() || start <= 0 || end <= start || port < 0 || !m_hooks.replayProgress)
            continue;
        // Read below as year, month, day, hour, minute and second. A year up to 1970, or a month
        // or day of 0, is no usable date and is skipped.
        int32_t f[6] = {};
        if (!m_decode->QueryPlayTime(port, f) || f[0] <= 1970 || f[1] == 0 || f[2] == 0)
            continue;
        const QDateTime shown(QDate(f[0], f[1], f[2]), QTime(f[3], f[4], f[5]));
        const qint64 t = shown.toSecsSinceEpoch();
        // Times on or outside the ends of the span are not reported. 75 seconds into a 300-second
        // replay gives position 250, the same scale that SeekInstantReplay takes.
        if (t > start && t < end)
            m_hooks.replayProgress(m_deviceId, m_channel, int((t - start) * 1000 / (end - start)), t);
    }
}

bool CRealPlaySession::OpenSound(bool quiet)
{
    // A port of 0 or more implies that m_decode is set, since ports are taken only from it;
    // methods that test the port alone rely on this.
    const int port = m_port.load();
    if (port < 0 || !m_decode->PlaySound(port))
        return false;
    // Reset also leaves the number at 0, so the test of m_sdk is what tells a closed session from
    // a device with SDK number 0.
    if (!quiet && m_sdkNumber == 0 && m_sdk)
        m_sdk->AudioEnableSend(m_playHandle.load(), true);
    return true;
}

bool CRealPlaySession::CloseSound()
{
    if (m_sdkNumber == 0 && m_sdk)
        m_sdk->AudioEnableSend(m_playHandle.load(), false);
    return true;
}

bool CRealPlaySession::StartRecord(int format)
{
    const int port = m_port.load();
    if (port < 0 || !m_decode)
        return false;
    // -1 keeps the format of the previous recording, so a following file can be started without
    // naming it again.
    if (format != -1)
        m_recordFormat = format;
    const QString folder = CAppContext::GetInstance()->Text(&CAppContext::strHandleRecordPath);
    // Never into the empty mount point of a disk that is away: the recording would be on the
    // system disk, and hidden under the disk once it is back.
    m_recordDiskAway = !folder.isEmpty() && m_hooks.folderHere && !m_hooks.folderHere(folder);
    // mkpath creates missing folders, so it must come after the disk check, or it would make the
    // folder in the empty mount point.
    if (folder.isEmpty() || m_recordDiskAway || !QDir().mkpath(folder))
        return false;
    CDeviceRef dev(m_store->GetDevice(m_deviceId));
    if (!dev)
        return false;
    int fileFormat = m_recordFormat;
    const QDateTime now = m_hooks.now();
    QString name = ::RecordFileName(m_sdkNumber, QString::fromUtf8(dev->DevName), m_channel, now,
                                    m_decode->IsH265(port), fileFormat);
    QString path = QDir(folder).filePath(name);
    // A file started within the same second (a stream switch right after the start) gets a
    // number instead of replacing the first.
    const QFileInfo first(name);
    // Each number goes onto the first name: a.mp4 is followed by a_1.mp4 and then a_2.mp4, not
    // a_1_2.mp4. completeBaseName reaches to the last dot, so earlier dots in the name survive.
    // The search stops at _999.
    for (int n = 1; QFileInfo::exists(path) && n < 1000; ++n) {
        name = first.completeBaseName() + QStringLiteral("_%1").arg(n)
            + (first.suffix().isEmpty() ? QString() : QLatin1Char('.') + first.suffix());
        path = QDir(folder).filePath(name);
    }
    // Held from before its first byte: the space cleanup never takes a file being recorded.
    CFilesInUse::Hold hold(path);
    m_recording = m_decode->StartDataRecord(port, path.toUtf8().constData(), fileFormat);
    // Only a recording that started replaces the members. After a failure the local hold ends with
    // this call, and the name, folder and start time of the previous file stay readable.
    if (m_recording) {
        // Now that the writer made it, the backup program's cleanup sees it in use too.
        hold.LockNow();
        m_recordHold = std::move(hold);
        m_recordFile.Note(path);
        m_recordWrites = CRecordingWrites::Entry(path);
        m_recordName = name;
        m_recordFolder = folder;
        // The same moment that went into the file name, so the two agree.
        m_recordStart = now.toSecsSinceEpoch();
    }
    return m_recording;
}

void CRealPlaySession::StopRecord()
{
    m_recording = false;
    m_recordStop = NowSecs();
    const int port = m_port.load();
    // Closing comes before the questions below, so that they see the finished file, and Forget
    // comes after both, since they depend on what Note stored.
    if (port >= 0 && m_decode)
        m_decode->StopDataRecord(port);
    // Told by the file the writer made, not by its path, which another disk may hold now.
    m_recordElsewhere = m_recordFile.Where() == CWrittenFile::EWhere::Elsewhere;
    m_recordBytes = m_recordFile.Size();
    m_recordFile.Forget();
    // Replaced by empty ones only after the file is closed and measured; until then the space
    // cleanup has to leave it alone.
    m_recordHold = CFilesInUse::Hold();
    m_recordWrites = CRecordingWrites::Entry();
}

bool CRealPlaySession::RecordFailed() const
{
    const int port = m_port.load();
    // Only asks the decoder; the session counts as recording until StopRecord is called.
    return m_recording && port >= 0 && m_decode && m_decode->DataRecordFailed(port);
}

bool CRealPlaySession::Capture(const QString& path, int pictureType)
{
    const int port = m_port.load();
    // The UTF-8 bytes live only until the end of this statement, so the pointer is valid during
    // the call and not after it.
    return port >= 0 && m_decode && m_decode->CatchPic(port, path.toUtf8().constData(), pictureType);
}

bool CRealPlaySession::SetColor(int brightness, int contrast, int saturation, int hue)
{
    const int port = m_port.load();
    return port >= 0 && m_decode->IsStreamOpen(port) && m_decode->SetColor(port, brightness, contrast, saturation, hue);
}

bool CRealPlaySession::GetColor(int* brightness, int* contrast, int* saturation, int* hue)
{
    const int port = m_port.load();
    return port >= 0 && m_decode->IsStreamOpen(port) && m_decode->GetColor(port, brightness, contrast, saturation, hue);
}

bool CRealPlaySession::SetVolume(int level)
{
    const int port = m_port.load();
    return port >= 0 && m_decode->SetVolume(port, qBound(0, level, 10) * kVolumeStep);
}

bool CRealPlaySession::GetVolume(int* level)
{
    const int port = m_port.load();
    if (port < 0)
        return false;
    // The step is rounded down, so a level that was set comes back just under its whole number and
    // is raised by one: level 5 was stored as 32765, 327650 / 65535 gives 4, and the result is 5.
    // A full 65535 gives 10 and is not raised.
    int v = m_decode->GetVolume(port) * 10 / 65535;
    if (v < 10)
        ++v;
    *level = v;
    return true;
}

void CRealPlaySession::DrawRect(int windowId, int x1, int y1, int x2, int y2)
{
    const int port = m_port.load();
    if (port >= 0 && m_decode->IsStreamOpen(port))
        m_decode->DrawRect(port, windowId, QPoint(x1, y1), QPoint(x2, y2));
}

void CRealPlaySession::SetDrawBack(int windowId, int pairId)
{
    if (!m_decode)
        return;
    const int port = m_port.load();
    // Passed on even without an open stream, with -1 for the port, so that the decoder gets to
    // drop the pair instead of it being left waiting.
    m_decode->SetDrawBack(port >= 0 && m_decode->IsStreamOpen(port) ? port : -1, windowId, pairId);
}

void CRealPlaySession::SetZoomRegion(int windowId, int x1, int y1, int x2, int y2, bool on)
{
    const int port = m_port.load();
    if (port >= 0 && m_decode->IsStreamOpen(port))
        m_decode->SetZoomRegion(port, windowId, QPoint(x1, y1), QPoint(x2, y2), on);
}
