#include "pages/playback/downloadqueue.h"

#include "pages/playback/downloadnames.h"

#include <QDir>

int CDownloadQueue::AddTask(const DOWNLOAD_TASK& task, Refusal* why)
{
    Refusal r = kAccepted;
    DeviceFacts dev;
    if (!m_services.device || !m_services.device(task.deviceId, &dev))
        r = kNoDevice;
    else if (task.entryFlag && task.entries.isEmpty())
        r = kNoEntries;
    else if (m_services.backupRight && !m_services.backupRight(task.deviceId, task.channel))
        r = kNoRight;
    if (why)
        *why = r;
    if (r != kAccepted)
        return 0;
    const int id = ++m_lastId;
    DOWNLOAD_TASK& t = m_tasks[id];
    t = task;
    t.state = DOWNLOAD_TASK::kQueued;
    t.sessionId = 0;
    t.fullPath.clear();
    if (t.entryFlag) {
        const VG_Record_File_Info& first = t.entries.first();
        t.startTime = first.startTime;
        t.endTime = first.endTime;
        t.size = first.fileSize;
    }
    m_exporting.append(id);
    return id;
}

const DOWNLOAD_TASK* CDownloadQueue::FindTask(int id) const
{
    const auto it = m_tasks.constFind(id);
    return it == m_tasks.cend() ? nullptr : &it.value();
}

void CDownloadQueue::Tick()
{
    if (m_running != 0)
        return;
    const QList<int> order = m_exporting;
    for (int id : order) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || it->state != DOWNLOAD_TASK::kQueued)
            continue;
        DeviceFacts dev;
        if (!m_services.device || !m_services.device(it->deviceId, &dev))
            continue;
        if (!dev.loggedIn) {
            emit sig_waiting(id, kWaitOffline);
            continue;
        }
        if (m_services.playing && m_services.playing(it->deviceId, it->channel)) {
            emit sig_waiting(id, kWaitPlaying);
            continue;
        }
        if (Start(id, it.value(), dev))
            return;
        // A start the handle refuses is a failure of that task; the walk goes on.
        Fail(id, it.value());
    }
}

bool CDownloadQueue::Start(int id, DOWNLOAD_TASK& task, const DeviceFacts& dev)
{
    const QString folder = m_services.folder ? m_services.folder() : QString();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const int setting = m_services.recordSetting ? m_services.recordSetting() : 0;
    int session = 0;
    if (task.kind == DOWNLOAD_TASK::kByFile) {
        if (task.entries.isEmpty())
            return false;
        Series_Play_Info_t info;
        info.entries = task.entries;
        info.deviceId = task.deviceId;
        info.channel = task.channel;
        info.picture = task.entries.first().picture != 0;
        if (task.fullPath.isEmpty()) {
            const QString ext = CDownloadNames::Extension(info.picture, dev.sdkNumber, setting);
            task.fullPath = CDownloadNames::JoinPath(folder,
                                                     CDownloadNames::FileName(dev.sdkNumber, dev.Text(), task.channel,
                                                                              quint32(task.entries.first().startTime),
                                                                              ext, m_services.zone));
        }
        if (!CDownloadNames::FitsHandle(task.fullPath) || !m_services.downloadFile
            || !m_services.downloadFile(&info, task.fullPath))
            return false;
        session = info.sessionId;
    } else {
        Time_Play_Info_t r;
        r.deviceId = task.deviceId;
        r.channel = task.channel;
        r.rangeStart = task.startTime;
        r.rangeEnd = task.endTime;
        if (task.fullPath.isEmpty()) {
            const QString ext = CDownloadNames::Extension(false, dev.sdkNumber, setting);
            task.fullPath = CDownloadNames::JoinPath(
                folder,
                CDownloadNames::TimeRangeName(dev.address, task.channel, quint32(task.startTime), quint32(task.endTime),
                                              ext, m_services.zone));
        }
        if (!CDownloadNames::FitsHandle(task.fullPath) || !m_services.downloadByTime
            || !m_services.downloadByTime(&r, task.fullPath))
            return false;
        session = r.requestId;
    }
    task.sessionId = session;
    task.state = DOWNLOAD_TASK::kDownloading;
    m_running = id;
    emit sig_started(id);
    return true;
}

void CDownloadQueue::StopSession(const DOWNLOAD_TASK& task)
{
    if (task.sessionId == 0)
        return;
    if (task.kind == DOWNLOAD_TASK::kByFile) {
        if (m_services.stopFile)
            m_services.stopFile(task.sessionId);
    } else if (m_services.stopByTime) {
        m_services.stopByTime(task.sessionId);
    }
}

void CDownloadQueue::Fail(int id, DOWNLOAD_TASK& task)
{
    task.state = DOWNLOAD_TASK::kFailed;
    if (m_running == id)
        m_running = 0;
    emit sig_failed(id);
}

void CDownloadQueue::ReportProgress(int session, int pose, qint64 total)
{
    if (m_running == 0 || session == 0)
        return;
    auto it = m_tasks.find(m_running);
    if (it == m_tasks.end() || it->sessionId != session || it->state != DOWNLOAD_TASK::kDownloading)
        return;
    const int id = m_running;
    if (pose >= 0 && pose < 10000) {
        emit sig_progress(id, pose, total);
    } else if (pose == 10000) {
        it->state = DOWNLOAD_TASK::kFinished;
        StopSession(it.value());
        m_exporting.removeAll(id);
        m_exported.append(id);
        m_running = 0;
        emit sig_finished(id);
    }
}

void CDownloadQueue::SetDownloadStatus(int session, int status)
{
    if (status != DOWNLOAD_TASK::kFailed || session == 0)
        return;
    const QList<int> order = m_exporting;
    for (int id : order) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || it->sessionId != session || it->state == DOWNLOAD_TASK::kFailed)
            continue;
        // The module may still hold the session; closing it frees the channel for the next try.
        if (it->state == DOWNLOAD_TASK::kDownloading)
            StopSession(it.value());
        Fail(id, it.value());
    }
}

void CDownloadQueue::SetTaskPaused(int id, bool paused)
{
    auto it = m_tasks.find(id);
    if (it == m_tasks.end() || it->state == DOWNLOAD_TASK::kFinished)
        return;
    if (!paused) {
        if (it->state == DOWNLOAD_TASK::kPaused || it->state == DOWNLOAD_TASK::kFailed)
            it->state = DOWNLOAD_TASK::kQueued;
        return;
    }
    // A task that never started stays queued.
    if (it->sessionId == 0)
        return;
    // Only the running task still has an open session; the others' were closed already.
    if (it->state == DOWNLOAD_TASK::kDownloading)
        StopSession(it.value());
    it->state = DOWNLOAD_TASK::kPaused;
    if (m_running == id)
        m_running = 0;
}

void CDownloadQueue::RemoveTask(int id)
{
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return;
    if (it->state == DOWNLOAD_TASK::kDownloading)
        StopSession(it.value());
    if (m_running == id)
        m_running = 0;
    m_exporting.removeAll(id);
    m_exported.removeAll(id);
    m_tasks.erase(it);
}
