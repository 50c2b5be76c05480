/*
 * Runs one remote playback or download job at a time for a device channel. Starting a job looks up
 * the device and its SDK, claims a decode port if a window is to play it, opens the SDK job and
 * then starts the progress thread. SDK callbacks hand stream data to the decoder and stamp when it
 * last arrived; the progress thread combines that stamp with the decoder's play time to work out
 * positions, ends and stalls. Callbacks and thread share atomics, and m_outcomeReported lets just
 * one of them announce how the job ended. Stopping joins the thread before the SDK job is closed
 * and the fields are cleared.
 */
#include "logic/playbacksession.h"

#include "core/appcontext.h"
#include "core/toolfunction.h"
#include "data/organizationdata.h"
#include "logic/decodeservice.h"
#include "logic/deviceref.h"
#include "logic/netsdk.h"
#include "logic/playsessionmap.h"
#include "logic/sdkmanager.h"

#include <QDateTime>

#include <chrono>

namespace {
// Applies to downloads in the progress loop, which compares with >=, so exactly 30 silent seconds
// already count as a failure.
constexpr int kStallSeconds = 30;
constexpr int kLoopMs = 5;
// Seconds without stream data after which a playback counts as ended (file) or lost (time).
constexpr qint64 kQuietSeconds = 10;

// Judges by the file name's ending alone, in any letter case; the content is not looked at.
bool IsPictureFile(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))
        || lower.endsWith(QLatin1String(".bmp")) || lower.endsWith(QLatin1String(".png"));
}
} // namespace

CPlaybackSession::CPlaybackSession(IPlaybackListener* listener, Env env) : m_listener(listener), m_env(std::move(env))
{
    // Now() calls this function unchecked, so an empty one must be replaced before any job starts.
    if (!m_env.now)
        m_env.now = [] { return QDateTime::currentSecsSinceEpoch(); };
    Reset();
}

// Stop() joins the thread only when a job handle and an SDK are set, so the join is done here
// first in any case: destroying a std::thread that is still joinable ends the program. A second
// join attempt does nothing.
CPlaybackSession::~CPlaybackSession()
{
    StopProgressThread();
    Stop();
}

// Forgets the job but keeps the file path, the data counter and the poll state. The progress
// thread must not be running, because plain fields such as m_lastPositionReport are cleared
// without a lock.
void CPlaybackSession::Reset()
{
    m_kind = 0;
    m_handle = 0;
    m_sessionId = 0;
    m_download = false;
    m_deviceId = 0;
    m_channel = 0;
    m_window = -1;
    m_portHolder = 0;
    m_paused = false;
    m_total = 0;
    m_current = 0;
    m_sdkNumber = 2;
    m_sdk = nullptr;
    m_byTime = false;
    m_lastPositionReport = 0;
    m_rangeStart = 0;
    m_rangeEnd = 0;
    m_lastData = 0;
    m_openPicture = false;
    m_failed = false;
    m_outcomeReported = false;
    m_finished = false;
    m_login = 0;
}

// Maps the window index to its decode port; -1 means the job has no window, as for downloads or
// before a playback has opened.
int CPlaybackSession::Port() const
{
    const int w = m_window.load();
    return w < 0 ? -1 : w + CDecodeService::kPlaybackPortBase;
}

bool CPlaybackSession::SetFilePath(const QString& path)
{
    m_filePath = path;
    return true;
}

void CPlaybackSession::Report(int event, int value)
{
    if (m_listener)
        m_listener->OnSessionEvent(event, this, value);
}

bool CPlaybackSession::PrepareDecoder(int windowIndex, int windowId)
{
    CDecodeService* d = m_env.decode;
    const int port = windowIndex + CDecodeService::kPlaybackPortBase;
    if (!d || windowIndex < 0 || !d->HasChannel(port))
        return false;
    // The window may still show what it played before (a local file): that goes first, and the
    // stream is open and playing before another claim can take the port.
    const int sdk = m_sdkNumber;
    // A holder of 0 means the claim failed, which the callers turn into a start that returns 0.
    m_portHolder = d->ClaimPort(port, [d, port, windowId, sdk] {
        d->AddWindow(port, windowId, 0);
        return d->OpenStream(port, sdk, false) && d->StartPlay(port, 0);
    });
    return m_portHolder != 0;
}

void CPlaybackSession::ReleaseDecoder(int windowIndex)
{
    CDecodeService* d = m_env.decode;
    const int port = windowIndex + CDecodeService::kPlaybackPortBase;
    if (!d || windowIndex < 0 || !d->HasChannel(port))
        return;
    // A window that has since been given another source keeps it.
    d->ReleaseClaim(port, m_portHolder);
    m_portHolder = 0;
}

// Opens a recorded file for download or playback. pos is in thousandths of the file and matters
// for playback only. With byTime the same file is requested as a time range, so the start position
// becomes a time instead of a byte offset.
int CPlaybackSession::StartByFile(bool download, const Series_Play_Info_t& r, bool byTime, int pos)
{
    m_kind = kPlayFile;
    m_download = download;
    CDeviceRef dev(m_env.store->GetDevice(r.deviceId));
    if (!dev)
        return -1;
    m_byTime = byTime;
    m_deviceId = r.deviceId;
    m_channel = r.channel;
    m_sessionId = r.sessionId;
    m_sdkNumber = dev->DevFac;
    m_sdk = m_env.sdks->GetNetSdk(m_sdkNumber);
    if (!m_sdk)
        return 0;
    // The entry index comes with the request, so it is checked before either branch takes a
    // reference into the list.
    const bool hasEntry = r.entryIndex >= 0 && r.entryIndex < r.entries.size();
    if (download) {
        if (!hasEntry)
            return 0;
        m_kind = kDownloadFile;
        const QByteArray path = Utf8ToLocal8Bit(m_filePath.toUtf8());
        const int handle = m_sdk->DownLoadByRecordFile(dev->LoginHandle, m_channel, &r.entries[r.entryIndex],
                                                       path.constData(), &ProgressCallback, this);
        if (handle) {
            m_login = dev->LoginHandle;
            m_handle = handle;
            StartProgressThread();
        }
        return handle;
    }
    // A request without a file to play leaves the window as it is: no claim closes what it shows.
    if (!hasEntry || !PrepareDecoder(r.windowIndex, r.windowId))
        return 0;
    const VG_Record_File_Info& entry = r.entries[r.entryIndex];
    const double f = pos / 1000.0;
    int handle = 0;
    if (byTime) {
        // Example: an entry from 1000 to 5000 with pos 250 gives f = 0.25 and starts at 1000 +
        // 4000 * 0.25 = 2000. An empty or reversed range starts at its own start time.
        const int start = entry.startTime < entry.endTime ? entry.startTime + int((entry.endTime - entry.startTime) * f)
                                                          : entry.startTime;
        handle = m_sdk->PlaybackByTime(dev->LoginHandle, m_channel, start, entry.endTime, &ProgressCallback,
                                       &DataCallback, this, 0, CPlaySessionMap::GetInstance()->StreamType());
    } else {
        handle = m_sdk->PlaybackByRecordFile(dev->LoginHandle, m_channel, &entry, &ProgressCallback, &DataCallback,
                                             this);
        // Opening by file starts at the beginning, so a position above 0 needs a seek afterwards.
        // If that seek fails, the job and the port claim are both undone, so a return of 0 leaves
        // nothing running.
        if (handle && pos > 0 && !m_sdk->SeekPlayBack(handle, -1, int(entry.fileSize * f), 0, 0)) {
            m_sdk->StopPlayback(handle, 0, 0);
            ReleaseDecoder(r.windowIndex);
            Reset();
            return 0;
        }
    }
    if (!handle) {
        ReleaseDecoder(r.windowIndex);
        Reset();
        return 0;
    }
    // Window and range are set before the thread starts, because ComputePosition reports nothing
    // while the port is negative or the range is empty.
    m_window = r.windowIndex;
    m_rangeStart = entry.startTime;
    m_rangeEnd = entry.endTime;
    m_handle = handle;
    StartProgressThread();
    return handle;
}

int CPlaybackSession::StartByTime(bool download, const Time_Play_Info_t& q)
{
    m_download = download;
    CDeviceRef dev(m_env.store->GetDevice(q.deviceId));
    if (!dev)
        return -1;
    m_kind = kPlayTime;
    m_deviceId = q.deviceId;
    m_channel = q.channel;
    m_sessionId = q.requestId;
    m_sdkNumber = dev->DevFac;
    m_sdk = m_env.sdks->GetNetSdk(m_sdkNumber);
    if (!m_sdk)
        return 0;
    // A download writes to the file path set beforehand and claims no decode port, so what a
    // window shows is left alone.
    if (download) {
        m_kind = kDownloadTime;
        const QByteArray path = Utf8ToLocal8Bit(m_filePath.toUtf8());
        const int handle = m_sdk->DownLoadByTime(dev->LoginHandle, q.channel, q.rangeStart, q.rangeEnd, 0,
                                                 path.constData(), false, &ProgressCallback, this,
                                                 CAppContext::GetInstance()->nRecord);
        if (handle) {
            m_login = dev->LoginHandle;
            m_handle = handle;
            StartProgressThread();
        }
        return handle;
    }
    if (!PrepareDecoder(q.windowIndex, q.windowId))
        return 0;
    // Playing begins at playFrom, which may lie inside the period; the whole period is what is
    // kept below for judging the end.
    const int handle = m_sdk->PlaybackByTime(dev->LoginHandle, q.channel, q.playFrom, q.rangeEnd, &ProgressCallback,
                                             &DataCallback, this, 0, CPlaySessionMap::GetInstance()->StreamType());
    if (!handle) {
        ReleaseDecoder(q.windowIndex);
        Reset();
        return 0;
    }
    m_rangeStart = q.rangeStart;
    m_rangeEnd = q.rangeEnd;
    m_window = q.windowIndex;
    m_handle = handle;
    StartProgressThread();
    return handle;
}

// Called by the SDK with the job's progress. For a playback only the end mark is passed on, since
// its positions come from the progress thread; a download reports each call.
void CPlaybackSession::ProgressCallback(int, int total, int current, void* user)
{
    auto* self = static_cast<CPlaybackSession*>(user);
    if (!self || !self->m_listener)
        return;
    self->m_lastData = self->Now();
    if (self->m_download.load())
        self->m_dataCount.fetch_add(1, std::memory_order_relaxed);
    self->m_total = total;
    self->m_current = current;
    int value = 0;
    // A current of -1 is the end mark. Clearing m_lastData also switches off the stall check,
    // which skips a value of 0.
    if (current == -1) {
        value = kFinished;
        self->m_current = total;
        self->m_lastData = 0;
    } else if (total != 0) {
        // Example: 500 of 2000 gives 250 thousandths. With a total of 0 the value stays 0, which
        // avoids a division by zero.
        value = int(double(current) / double(total) * 1000.0);
    }
    if (self->m_download.load() || value == kFinished) {
        if (value == kFinished) {
            // One outcome per job; a lost stream never turns into a finish.
            if (self->m_failed.load() || self->m_outcomeReported.exchange(true))
                return;
        }
        if (value == kFinished)
            self->m_finished = true;
        self->Report(kEventPosition, value);
    }
}

// Returns 1 when the decoder took the data, otherwise 0. The time stamp and the counter are
// updated before any early return, so data counts as a sign of life even when no decoder port is
// open.
int CPlaybackSession::DataCallback(int, int dataType, void* data, int length, void* user)
{
    auto* self = static_cast<CPlaybackSession*>(user);
    if (!self)
        return 0;
    self->m_lastData = self->Now();
    self->m_dataCount.fetch_add(1, std::memory_order_relaxed);
    if (self->m_download.load())
        return 0;
    const int port = self->Port();
    CDecodeService* d = self->m_env.decode;
    if (port < 0 || !d || !d->IsStreamOpen(port))
        return 0;
    return d->InputData(port, static_cast<const unsigned char*>(data), length, dataType) ? 1 : 0;
}

// Only the first loss of a running job counts. A download is reported as failed at once, unless
// its outcome already went out; for a time playback ComputePosition reports the loss on the
// progress thread.
void CPlaybackSession::OnStreamLost()
{
    if (!m_handle.load() || m_failed.exchange(true))
        return;
    if (m_download.load() && !m_outcomeReported.exchange(true))
        Report(kEventFailed, 0);
}

void CPlaybackSession::StartProgressThread()
{
    if (m_progress.joinable())
        return;
    {
        // A previous stop leaves the flag set, so it must be cleared or a restarted job's loop
        // would end immediately.
        std::lock_guard<std::mutex> lock(m_progressMutex);
        m_progressStop = false;
    }
    m_progress = std::thread([this] { ProgressLoop(); });
}

// Waits for the thread to finish, including a report it is delivering. It must therefore not be
// called from the progress thread itself, nor while holding a lock the listener needs.
void CPlaybackSession::StopProgressThread()
{
    {
        // The flag changes under the mutex so that the loop cannot miss it between testing it and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_progressMutex);
        m_progressStop = true;
    }
    m_progressCond.notify_all();
    if (m_progress.joinable())
        m_progress.join();
}

// Derives the position from the decoder's displayed time. Returns false when there is nothing to
// report: no open stream, no valid time yet, or an outcome that was already announced.
bool CPlaybackSession::ComputePosition(qint64 now, int* position, bool* failed)
{
    const int port = Port();
    CDecodeService* d = m_env.decode;
    const qint64 start = m_rangeStart.load();
    const qint64 end = m_rangeEnd.load();
    if (port < 0 || !d || !d->IsStreamOpen(port) || start >= end)
        return false;
    // Filled as year, month, day, hour, minute and second; an implausible year or a zero month or
    // day means no frame time is known yet.
    int32_t f[6] = {};
    if (!d->QueryPlayTime(port, f) || f[0] <= 1970 || f[1] == 0 || f[2] == 0)
        return false;
    const qint64 t = QDateTime(QDate(f[0], f[1], f[2]), QTime(f[3], f[4], f[5])).toSecsSinceEpoch();
    const qint64 lastData = m_lastData.load();
    // Near the end, 7 silent seconds are enough; elsewhere it takes 11. Example: with end 2000, a
    // time of 1998 counts as ended after 7 seconds, but 1500 does not.
    const bool ended = (t + 3 >= end && now - lastData > 6) || now - lastData > kQuietSeconds;
    if (failed)
        *failed = false;
    // A time playback that falls silent (or loses its stream) before the end of its period has
    // not ended: its window is told, and it can go on from where it was.
    if (failed && m_kind.load() == kPlayTime && t + 3 < end && !m_finished.load()
        && (m_failed.load() || (lastData != 0 && now - lastData > kQuietSeconds))) {
        *position = int(t);
        *failed = !m_outcomeReported.exchange(true);
        // False when an outcome already went out, so the loss is not repeated on later passes.
        return *failed;
    }
    bool atEnd = false;
    if (m_kind.load() == kPlayFile) {
        // File positions are thousandths of the range, with kFinished at the end. Example: range
        // 1000 to 2000 and time 1250 give 250 * 1000 / 1000 = 250.
        int p = 0;
        if (t <= start)
            p = 0;
        else if (t >= end)
            p = kFinished;
        else
            p = int((t - start) * 1000 / (end - start));
        if (ended)
            p = kFinished;
        atEnd = p == kFinished;
        *position = p;
    } else {
        *position = ended ? int(end) : int(t);
        // Time playback reports the absolute time in seconds, so reaching the end is recognised by
        // equality with the range's end.
        atEnd = *position == int(end);
    }
    // One end report per job, whether the device's end mark or the decoder's time came first.
    if (atEnd)
        return !m_outcomeReported.exchange(true);
    return true;
}

void CPlaybackSession::ProgressLoop()
{
    std::unique_lock<std::mutex> lock(m_progressMutex);
    while (!m_progressStop) {
        bool reported = false;
        if (m_handle.load() && m_listener) {
            const qint64 now = Now();
            // Passes come every few milliseconds, but a position goes out at most once per clock
            // second.
            if (now != m_lastPositionReport) {
                const qint64 lastData = m_lastData.load();
                const int total = m_total.load();
                // A download that gets nothing for a while has failed, reported once, however far
                // it had come: only the device's end mark makes it whole. A paused one gets nothing
                // on purpose: its silence is no stall.
                if (m_download.load() && !m_paused.load() && lastData != 0 && total > 0
                    && now - lastData >= kStallSeconds && !m_outcomeReported.exchange(true)) {
                    // The mutex is released while the listener runs, so another thread can set the
                    // stop flag meanwhile instead of blocking on it.
                    lock.unlock();
                    Report(kEventFailed, 0);
                    lock.lock();
                }
                int position = 0;
                bool failed = false;
                if (!m_download.load() && !m_paused.load() && ComputePosition(now, &position, &failed)) {
                    m_lastPositionReport = now;
                    lock.unlock();
                    Report(failed ? kEventFailed : kEventPosition, failed ? 0 : position);
                    lock.lock();
                    reported = true;
                }
            }
        }
        (void)reported;
        m_progressPasses.fetch_add(1);
        // Every pass sleeps, also one that reported.
        m_progressCond.wait_for(lock, std::chrono::milliseconds(kLoopMs), [this] { return m_progressStop; });
    }
}

bool CPlaybackSession::SetPaused(bool paused)
{
    if (!m_handle.load() || !m_sdk || m_failed.load())
        return false;
    if (m_paused.load() == paused)
        return true;
    // The device is asked first; if it refuses, the flag and the decoder keep their state.
    if (!m_sdk->PausePlayback(m_handle.load(), 0, 0, paused))
        return false;
    m_paused = paused;
    // A pause sends nothing; the silence before a resume is no sign of a lost or ended stream.
    if (!paused)
        m_lastData = Now();
    // Only playback has a decoder to pause along with the device.
    if (!m_download.load()) {
        const int port = Port();
        if (port >= 0 && m_env.decode)
            return m_env.decode->Pause(port, paused);
    }
    return true;
}

bool CPlaybackSession::SeekByFile(int position, const Series_Play_Info_t& r, bool restart)
{
    if (!m_handle.load() || !m_sdk)
        return false;
    if (restart) {
        // Stop() clears m_byTime, so it is saved to reopen the file in the same mode.
        const bool byTime = m_byTime;
        Stop();
        return StartByFile(false, r, byTime, position) > 0;
    }
    if (r.entryIndex < 0 || r.entryIndex >= r.entries.size())
        return false;
    // The position is limited to 0..1000 and multiplied in 64 bits, as a size of 3,000,000 times
    // 1000 would overflow an int. Example: size 2,000,000 at position 250 gives offset 500,000.
    const qint64 offset = qint64(r.entries[r.entryIndex].fileSize) * qBound(0, position, 1000) / 1000;
    // After a seek the job can reach its end again, so the single end report is made available
    // once more.
    m_outcomeReported = false;
    return m_sdk->SeekPlayBack(m_handle.load(), -1, int(offset), 0, 0);
}

bool CPlaybackSession::SeekByTime(int, const Time_Play_Info_t& q, bool restart)
{
    if (!m_handle.load() || !m_sdk)
        return false;
    if (restart) {
        Stop();
        return StartByTime(false, q) > 0;
    }
    // As with files, a job that was moved may announce its end again.
    m_outcomeReported = false;
    return m_sdk->SeekPlayBack(m_handle.load(), q.playFrom, -1, 0, 0);
}

bool CPlaybackSession::SetSpeed(int code, int value)
{
    return m_handle.load() && m_sdk && m_sdk->PlaybackControl(m_handle.load(), code, value, 0, 0);
}

// Closes the job if one is open and clears the fields either way, so calling it again is harmless.
bool CPlaybackSession::Stop()
{
    if (m_handle.load() && m_sdk) {
        StopProgressThread();
        if (m_download.load()) {
            // The download is closed before its picture is opened, and both come before Reset(),
            // which clears the flags tested here.
            m_sdk->StopDownLoad(m_handle.load(), 0, 0);
            // Only a finished download is shown, and only the file it wrote.
            if (m_openPicture && m_finished.load() && !m_failed.load() && m_env.openPicture
                && IsPictureFile(m_filePath))
                m_env.openPicture(m_filePath);
        } else {
            m_sdk->StopPlayback(m_handle.load(), 0, 0);
            // The window index must be read before Reset() sets it to -1.
            ReleaseDecoder(m_window.load());
        }
    }
    Reset();
    return true;
}

// Compares the data counter with the previous poll and reports changes only. Example: counts of 5,
// 5, 5 and 9 on a new session return 0, 1, 0 and 2. If no data has come before the first poll,
// that poll returns 1.
int CPlaybackSession::PollStall()
{
    const int count = m_dataCount.load();
    const bool moved = count != m_polledCount;
    m_polledCount = count;
    if (m_pollStalled) {
        if (!moved)
            return 0;
        m_pollStalled = false;
        return 2;
    }
    if (moved)
        return 0;
    m_pollStalled = true;
    return 1;
}
