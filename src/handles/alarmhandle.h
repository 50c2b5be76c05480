#pragma once

#include "core/innermsg.h"
#include "handles/requesthandles.h"

#include <QThread>
#include <QTimeZone>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class CAlarmEventConfig;
class CAppContext;
class COrganizationData;

// Takes every alarm report of the devices (notification 2) from the message thread, decides on
// its own thread whether the alarm is armed by the week schedule of its event configuration,
// and hands the results back to the message thread through the message map: code 4 starts the
// alarm linkage (with a handle context that owns a copy of the event configuration), code 5
// writes the alarm log. Reports are handled in the order they came.
//
// Every stage is bounded and counts what it drops in the alarm losses, which the log records:
// at most kMaxQueued reports wait for the arming test, kMaxReports handle contexts (reports on
// their way to the linkage, in the message map and queued to the GUI thread) and kMaxLogNotices
// log records in the message map. Only starts are dropped for room: the end of an alarm whose
// start went on always follows it (at most kMaxOpenAlarms such alarms are followed), so no
// e-map item is left blinking; the end of a start that was dropped is dropped with it.
//
// A device whose session ends, begins anew or is removed sends no ends for what it had raised:
// its login-state notice (code 1) goes through the same queue and lets its alarms go, with an
// end for each one the linkage had started. Reports of devices the store does not know are not
// queued at all, so neither can hold the table of followed alarms full. An alarm ends once: the
// device's own end that comes after the end made for it is dropped. A device reports no end of
// its disconnection: the notice that it is logged in again ends it.
class CAlarmHandle : public QThread, public CRequestHandles::Alarm
{
public:
    static constexpr int kMaxQueued = 8192;
    static constexpr int kMaxOpenAlarms = 4096;
    static constexpr int kMaxReports = 1024;
    static constexpr int kMaxLogNotices = 4096;

    static CAlarmHandle* GetInstance();
    static void DestroyInstance();

    // Starts its thread at once unless start is false (tests drive ProcessNext themselves).
    explicit CAlarmHandle(COrganizationData* store = nullptr, CAppContext* context = nullptr, bool start = true);
    ~CAlarmHandle() override;

    // A start is dropped and counted when kMaxQueued reports wait; an end follows its start. A
    // login-state notice lets the device's alarms go. Any thread.
    void PushAlarmMessage(const Inner_Msg_t& msg) override;
    void Stop() override { Stop(ULONG_MAX); }
    // Clears the queue, sets the stop flag and waits up to timeout ms (ULONG_MAX: no limit).
    virtual bool Stop(unsigned long timeout);
    virtual void Start(int priority);

    // The time zone the week schedule is read in (the system's by default).
    void SetTimeZone(const QTimeZone& zone) { m_zone = zone; }
    // Where the produced notifications go (the message map by default).
    using Sink = std::function<void(const Inner_Msg_t&)>;
    void SetSink(Sink sink) { m_sink = std::move(sink); }

    // One queued report: 0, or -1 when the queue was empty.
    int ProcessNext();
    bool CheckArming(int device, int channel, int alarmType, int state, qint64 time);
    // Whether the schedule arms at that moment (Sunday is row 0; a section with begin equal to
    // end ends the day's sections).
    static bool IsArmed(const CAlarmEventConfig& event, const QDateTime& localTime);
    int QueueSize() const;

protected:
    void run() override;

private:
    using AlarmKey = std::array<int, 3>; // device, channel, alarm type
    int PopAlarmMessage(Inner_Msg_t* out);
    // Empties the queue; the starts in it are counted as lost at closing.
    void ClearQueue();
    static bool IsStart(const Inner_Msg_t& msg);
    // Any thread: the device is logged in again, which ends its disconnection alarm.
    void EndDisconnection(int device);
    // Erases the keys of one device from a set ordered by device first.
    static void EraseDevice(std::set<AlarmKey>& keys, int device);
    // Handle thread: the device's alarms the linkage started get their end.
    void ReleaseDevice(int device);
    // Handle thread: marks an alarm whose end was made, so the device's own end is not sent again.
    void MarkEnded(const AlarmKey& key);
    // Hands a copy of the event to the linkage with the alarm's state (notification 4).
    void Link(const AlarmKey& key, std::shared_ptr<CAlarmEventConfig> copy, int state);
    CAlarmEventConfig* FindAlarmEvent(int device, int channel, int alarmType) const;

    std::atomic<int> m_stop{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Inner_Msg_t> m_queue;
    // Under m_mutex: alarms whose start was queued and whose end was not yet, and alarms whose
    // last start was dropped.
    std::set<AlarmKey> m_started;
    std::set<AlarmKey> m_startDropped;
    // Handle thread only: alarms whose start went to the linkage and whose end did not yet, each
    // with a copy of the configuration its start went with (its end goes the same way); alarms of
    // devices still stored whose end was made when their session ended (at most kMaxOpenAlarms).
    std::map<AlarmKey, std::shared_ptr<CAlarmEventConfig>> m_linked;
    std::set<AlarmKey> m_ended;
    COrganizationData* m_store; // null: the process-wide store, looked up when used
    COrganizationData* Store() const;
    CAppContext* m_context;
    QTimeZone m_zone;
    Sink m_sink;
};
