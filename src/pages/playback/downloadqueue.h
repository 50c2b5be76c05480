#pragma once

#include "pages/playback/downloadtask.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QTimeZone>

#include <functional>

// The tasks of the download list and their queue, without widgets: one download at a time,
// started in list order by Tick(); tasks of offline devices, or of channels a playback window is
// playing from the device, wait their turn; progress, end, failure, pause and resume.
class CDownloadQueue : public QObject
{
    Q_OBJECT

public:
    struct DeviceFacts
    {
        QString name;
        QString address;
        int sdkNumber = 0;
        bool loggedIn = false;
        // The name, or the address when the name is empty.
        QString Text() const { return name.isEmpty() ? address : name; }
    };
    struct Services
    {
        std::function<bool(int deviceId, DeviceFacts* out)> device;
        std::function<bool(int deviceId, int channel)> backupRight;
        std::function<bool(int deviceId, int channel)> playing;
        std::function<bool(Series_Play_Info_t* info, const QString& path)> downloadFile;
        std::function<bool(Time_Play_Info_t* request, const QString& path)> downloadByTime;
        std::function<void(int session)> stopFile;
        std::function<void(int session)> stopByTime;
        std::function<QString()> folder;
        std::function<int()> recordSetting;
        QTimeZone zone = QTimeZone::systemTimeZone();
    };
    enum Refusal {
        kAccepted = 0,
        kNoDevice,
        kNoEntries,
        kNoRight
    };
    enum Wait {
        kWaitOffline = 0,
        kWaitPlaying = 1
    };

    explicit CDownloadQueue(QObject* parent = nullptr) : QObject(parent) {}
    void SetServices(Services s) { m_services = std::move(s); }
    const Services& GetServices() const { return m_services; }

    // Takes the task over: its id (counting up from 1), or 0 with the reason when it can never
    // start (its device is gone, it has no entries, or the user may not back up the channel).
    int AddTask(const DOWNLOAD_TASK& task, Refusal* why = nullptr);
    const DOWNLOAD_TASK* FindTask(int id) const;
    const QList<int>& Exporting() const { return m_exporting; }
    const QList<int>& Exported() const { return m_exported; }
    int RunningTask() const { return m_running; }

    // One queue step: starts the first startable queued task when nothing runs.
    void Tick();
    // Progress of a download session in tenths of a percent; 10000 ends it.
    void ReportProgress(int session, int pose, qint64 total);
    // Status of a download session; 4 marks its task failed.
    void SetDownloadStatus(int session, int status);
    // Pausing closes a started task's session; resuming queues it again (from the beginning).
    void SetTaskPaused(int id, bool paused);
    // Discards a task (a running one is stopped first).
    void RemoveTask(int id);

signals:
    void sig_started(int id);
    void sig_waiting(int id, int reason);
    void sig_progress(int id, int pose, qint64 total);
    void sig_finished(int id);
    void sig_failed(int id);

private:
    bool Start(int id, DOWNLOAD_TASK& task, const DeviceFacts& dev);
    void StopSession(const DOWNLOAD_TASK& task);
    void Fail(int id, DOWNLOAD_TASK& task);

    Services m_services;
    QMap<int, DOWNLOAD_TASK> m_tasks;
    QList<int> m_exporting;
    QList<int> m_exported;
    int m_lastId = 0;
    int m_running = 0;
};
