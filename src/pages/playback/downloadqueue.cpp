#include "pages/playback/downloadqueue.h"

#include "core/initlanguage.h"
#include "pages/playback/downloadnames.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

CDownloadQueue::DeviceFacts CDownloadQueue::DeviceFacts::Of(const DEVICE_INFO& dev)
{
    DeviceFacts f;
    f.name = QString::fromUtf8(dev.DevName);
    f.address = QString::fromUtf8(dev.Adress);
    f.sdkNumber = dev.DevFac;
    f.loggedIn = dev.LoginHandle != 0;
    return f;
}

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

qint64 CDownloadQueue::NowMs() const
{
    return m_services.nowMs ? m_services.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void CDownloadQueue::SetWait(int id, DOWNLOAD_TASK& task, int wait)
{
    // A retry's countdown changes every tick; the other reasons only when they change.
    if (task.wait == wait && wait != kWaitRetry)
        return;
    task.wait = wait;
    if (wait != kWaitNone)
        emit sig_waiting(id, wait);
}

void CDownloadQueue::Tick()
{
    bool free = m_running == 0;
    const qint64 now = NowMs();
    const QList<int> order = m_exporting;
    for (int id : order) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || it->state != DOWNLOAD_TASK::kQueued)
            continue;
        DeviceFacts dev;
        if (!m_services.device || !m_services.device(it->deviceId, &dev))
            continue;
        int wait = kWaitNone;
        if (it->retryAtMs > now)
            wait = kWaitRetry;
        else if (!dev.loggedIn)
            wait = kWaitOffline;
        else if (m_services.playing && m_services.playing(it->deviceId, it->channel))
            wait = kWaitPlaying;
        else if (!free)
            wait = kWaitTurn;
        if (wait != kWaitNone) {
            SetWait(id, it.value(), wait);
            continue;
        }
        if (it->held) {
            // Paused at the device: it goes on from where it stopped.
            if (m_services.pause)
                m_services.pause(it->sessionId, it->kind, false);
            it->held = false;
            it->state = DOWNLOAD_TASK::kDownloading;
            it->wait = kWaitNone;
            m_running = id;
            free = false;
            emit sig_changed(id);
            continue;
        }
        if (Start(id, it.value(), dev)) {
            free = false;
            continue;
        }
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
    task.wait = kWaitNone;
    task.held = false;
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
    task.wait = kWaitNone;
    task.held = false;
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

void CDownloadQueue::SetDownloadStatus(int session, int status, const QString& reason)
{
    if (status != DOWNLOAD_TASK::kFailed || session == 0)
        return;
    const QList<int> order = m_exporting;
    for (int id : order) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || it->sessionId != session)
            continue;
        DOWNLOAD_TASK& task = it.value();
        if (task.state == DOWNLOAD_TASK::kPaused && task.held) {
            // Dropped while paused: the session is gone; a resume starts it again.
            StopSession(task);
            task.held = false;
            task.lastError = reason;
            emit sig_changed(id);
            continue;
        }
        if (task.state != DOWNLOAD_TASK::kDownloading)
            continue; // already failed, or waiting for its next try
        // The module may still hold the session; closing it frees the channel for the next try.
        StopSession(task);
        if (m_running == id)
            m_running = 0;
        task.lastError = reason;
        if (task.retries >= kMaxRetries) {
            Fail(id, task);
            continue;
        }
        ++task.retries;
        task.state = DOWNLOAD_TASK::kQueued;
        task.retryAtMs = NowMs() + RetryDelayMs(task.retries);
        SetWait(id, task, kWaitRetry);
    }
}

void CDownloadQueue::SetTaskPaused(int id, bool paused)
{
    auto it = m_tasks.find(id);
    if (it == m_tasks.end() || it->state == DOWNLOAD_TASK::kFinished)
        return;
    DOWNLOAD_TASK& task = it.value();
    if (!paused) {
        if (task.state == DOWNLOAD_TASK::kFailed)
            task.retries = 0; // the operator's new try
        if (task.state == DOWNLOAD_TASK::kPaused || task.state == DOWNLOAD_TASK::kFailed) {
            task.state = DOWNLOAD_TASK::kQueued;
            task.retryAtMs = 0;
            task.wait = kWaitNone;
            emit sig_changed(id);
        }
        return;
    }
    // A task that never started stays queued; a failed one stays failed.
    if (task.sessionId == 0 || task.state == DOWNLOAD_TASK::kFailed || task.state == DOWNLOAD_TASK::kPaused)
        return;
    if (task.state == DOWNLOAD_TASK::kDownloading) {
        if (m_services.pause)
            m_services.pause(task.sessionId, task.kind, true);
        task.held = true;
    }
    task.state = DOWNLOAD_TASK::kPaused;
    task.wait = kWaitNone;
    if (m_running == id)
        m_running = 0;
    emit sig_changed(id);
}

void CDownloadQueue::RemoveTask(int id)
{
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return;
    if (it->state == DOWNLOAD_TASK::kDownloading || it->held)
        StopSession(it.value());
    if (m_running == id)
        m_running = 0;
    m_exporting.removeAll(id);
    m_exported.removeAll(id);
    m_tasks.erase(it);
}

bool CDownloadQueue::IsOpen(int id) const
{
    const DOWNLOAD_TASK* t = FindTask(id);
    return t && (t->state == DOWNLOAD_TASK::kDownloading || t->held);
}

QString CDownloadQueue::StatusText(int id) const
{
    const DOWNLOAD_TASK* t = FindTask(id);
    if (!t)
        return QString();
    CInitLanguage* lang = CInitLanguage::GetInstance();
    const auto tr = [lang](const char* key) { return lang->Translate(QString::fromUtf8(key)); };
    // The reason of the last failure as a sentence of its own.
    QString why = t->lastError.trimmed();
    if (why.isEmpty())
        why = tr(LANG_KEY("PlayBack.Download failed"));
    if (!why.endsWith(QLatin1Char('.')) && !why.endsWith(QLatin1Char('!')))
        why += QLatin1Char('.');
    const QString tries = t->retries > 0
        ? QLatin1Char(' ') + tr(LANG_KEY("PlayBack.(try %1 of %2)")).arg(t->retries).arg(kMaxRetries)
        : QString();
    switch (t->state) {
    case DOWNLOAD_TASK::kQueued:
        switch (t->wait) {
        case kWaitOffline: return tr(LANG_KEY("PlayBack.Waiting: the device is offline")) + tries;
        case kWaitPlaying: return tr(LANG_KEY("Playback.It is playing and cannot be downloaded")) + tries;
        case kWaitTurn: return tr(LANG_KEY("PlayBack.Waiting for the download before it")) + tries;
        case kWaitRetry: {
            const qint64 left = qMax<qint64>(0, (t->retryAtMs - NowMs() + 999) / 1000);
            return why + QLatin1Char(' ') + tr(LANG_KEY("PlayBack.Trying again in %1 s")).arg(left) + tries;
        }
        default: return tries.trimmed();
        }
    case DOWNLOAD_TASK::kPaused:
        if (t->held || t->sessionId == 0)
            return tr(LANG_KEY("PlayBack.Paused"));
        return tr(LANG_KEY("PlayBack.Paused. The device let it go: it starts again when resumed"));
    case DOWNLOAD_TASK::kFailed: {
        QString text = why;
        if (t->retries > 0)
            text += QLatin1Char(' ') + tr(LANG_KEY("PlayBack.Gave up after %1 tries.")).arg(t->retries + 1);
        if (!t->fullPath.isEmpty() && QFileInfo(t->fullPath).size() > 0)
            text += QLatin1Char(' ') + tr(LANG_KEY("PlayBack.What was written is kept."));
        return text;
    }
    default: return QString();
    }
}
