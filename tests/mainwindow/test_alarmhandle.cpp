#include "handlefixture.h"

#include "core/alarmlosscount.h"
#include "core/innermsgcodecs.h"
#include "data/alarmeventconfig.h"
#include "data/alarmlinkconfig.h"
#include "data/alarmlinkitem.h"
#include "logic/devicealarmtracker.h"
#include "logic/deviceref.h"
#include "widgets/organizationsignals.h"
#include "handles/alarmhandle.h"
#include "mainwindow/organizationservice.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QMutex>
#include <QTest>

using namespace handlefixture;

Q_DECLARE_METATYPE(QList<int>)

namespace {
// A handle the test drives itself, reading the week schedule in the test's zone; what it
// produces is kept.
struct Driven
{
    CAlarmHandle handle;
    QVector<Inner_Msg_t> out;
    Driven(COrganizationData* store, CAppContext* ctx, const QTimeZone& zone) : handle(store, ctx, false)
    {
        handle.SetTimeZone(zone);
        handle.SetSink([this](const Inner_Msg_t& m) { out.append(m); });
    }
};
} // namespace

// Arming of alarm reports by the week schedule, read in an injected time zone (UTC+2, so a
// wrong zone moves every case across a section's edge).
class TestAlarmHandle : public QObject
{
    Q_OBJECT

    // The process-wide store, as the organisation service deletes from it; loaded afresh for
    // every test.
    QTemporaryDir m_dir;
    CAppContext* m_ctx = nullptr;
    static COrganizationData* Data() { return COrganizationData::GetInstance(); }
    const QTimeZone m_zone{7200};

    // Seconds since 1970 of a local time in the test's zone; 2026-12-13 is a Sunday.
    qint64 At(int dayOffset, int h, int m, int s) const
    {
        return QDateTime(QDate(2026, 12, 13).addDays(dayOffset), QTime(h, m, s), m_zone).toSecsSinceEpoch();
    }
    CAlarmEventConfig* Event(int device, int channel, int channelType, int type)
    {
        CAlarmLinkConfig& links = Data()->AlarmLinkConfig();
        CAlarmLinkItem* item = links.Find(device, channel, channelType);
        if (!item)
            item = links.Create(device, channel, channelType);
        CAlarmEventConfig* e = item->GetEvent(type);
        return e ? e : item->CreateEvent(type);
    }

    // Armed events of devices 12 and 10, channels 3 and 4, motion, on the whole week, with the
    // e-map linked.
    void ArmWholeWeek()
    {
        Data()->AlarmLinkConfig().ClearItems();
        for (const auto& [device, channel] : {std::pair{12, 3}, std::pair{12, 4}, std::pair{10, 4}})
            ArmAllWeek(Event(device, channel, 0, 1));
        m_ctx->bAcceptAll = false;
    }

    static Inner_Msg_t Report(int device, int channel, int state, qint64 when)
    {
        return InnerMsgCodec::Encode(InnerMsgCodec::AlarmEvent{device, channel, 1, state, qint32(when)});
    }
    // How a device's alarms are let go.
    enum LetGo {
        kNothing,
        kReset,
        kDeletedAlone,
        kDeletedTogether,
        kGroupDeleted
    };
    static qint64 Lost(CAlarmLossCount::Reason reason) { return CAlarmLossCount::Instance().Peek()[size_t(reason)]; }
    // The linkage reports among the notifications, as {channel, state}; their contexts are freed.
    QList<QPair<int, int>> LinkageReports(const QVector<Inner_Msg_t>& out)
    {
        QList<QPair<int, int>> reports;
        for (const Inner_Msg_t& m : out)
            if (m.code == NOTIFY_ARMING_REPORT) {
                HANDLE_CONTEXT ctx;
                if (m_ctx->TakeHandleContext(m.IntAt(16), ctx) == 0)
                    reports.append({ctx.alarm[1], m.IntAt(24)});
            }
        return reports;
    }
    // The linkage reports as "type:channel:state"; their contexts are freed.
    QStringList Linked(const QVector<Inner_Msg_t>& out)
    {
        QStringList reports;
        for (const Inner_Msg_t& m : out)
            if (m.code == NOTIFY_ARMING_REPORT) {
                HANDLE_CONTEXT ctx;
                if (m_ctx->TakeHandleContext(m.IntAt(16), ctx) == 0)
                    reports << QStringLiteral("%1:%2:%3").arg(ctx.alarm[2]).arg(ctx.alarm[1]).arg(m.IntAt(24));
            }
        return reports;
    }
    void FreeContexts(const QVector<Inner_Msg_t>& out)
    {
        for (const Inner_Msg_t& m : out) {
            HANDLE_CONTEXT left;
            if (m.code == NOTIFY_ARMING_REPORT)
                m_ctx->TakeHandleContext(m.IntAt(16), left);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_ctx = CAppContext::GetInstance();
        m_ctx->strDataFolder = m_dir.path();
        QCOMPARE(QDate(2026, 12, 13).dayOfWeek(), 7);
    }
    void init()
    {
        COrganizationData::DestroyInstance();
        QVERIFY(DataFixture::Write(m_dir.filePath(QStringLiteral("data.xml")), DataFixture::Tree()));
        QCOMPARE(Data()->LoadAll(), 0);
    }
    void cleanupTestCase() { COrganizationData::DestroyInstance(); }

    void arming_data()
    {
        QTest::addColumn<int>("day");             // row of the schedule that is filled (0 Sunday)
        QTest::addColumn<QList<int>>("sections"); // six ints per section
        QTest::addColumn<int>("open");
        QTest::addColumn<bool>("acceptAll");
        QTest::addColumn<bool>("withEvent");
        QTest::addColumn<int>("alarmDay"); // days after Sunday of the alarm
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("state");
        QTest::addColumn<QList<int>>("codes"); // notifications produced
        QTest::newRow("Sunday, whole day, late") << 0 << QList<int>{0, 0, 0, 24, 0, 0} << 1 << false << true << 0
                                                 << QTime(23, 59, 30) << 1 << QList<int>{4, 5};
        QTest::newRow("Sunday row used for Sunday only")
            << 0 << QList<int>{0, 0, 0, 24, 0, 0} << 1 << false << true << 1 << QTime(12, 0, 0) << 1 << QList<int>{};
        QTest::newRow("Saturday is row 6")
            << 6 << QList<int>{8, 0, 0, 9, 0, 0} << 1 << false << true << 6 << QTime(8, 30, 0) << 1 << QList<int>{4, 5};
        QTest::newRow("empty first section ends the row") << 0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0} << 1
                                                          << false << true << 0 << QTime(10, 0, 0) << 1 << QList<int>{};
        QTest::newRow("end second counts") << 0 << QList<int>{8, 0, 0, 12, 0, 30} << 1 << false << true << 0
                                           << QTime(12, 0, 20) << 1 << QList<int>{4, 5};
        QTest::newRow("just after the end")
            << 0 << QList<int>{8, 0, 0, 12, 0, 30} << 1 << false << true << 0 << QTime(12, 0, 31) << 1 << QList<int>{};
        QTest::newRow("sixth section") << 0 << QList<int>{1, 0, 0, 2, 0, 0, 3, 0, 0, 4,  0, 0, 5,  0, 0, 6,  0, 0,
                                                          7, 0, 0, 8, 0, 0, 9, 0, 0, 10, 0, 0, 20, 0, 0, 21, 0, 0}
                                       << 1 << false << true << 0 << QTime(20, 30, 0) << 1 << QList<int>{4, 5};
        QTest::newRow("accept all, no event")
            << 0 << QList<int>{} << 1 << true << false << 0 << QTime(10, 0, 0) << 1 << QList<int>{5};
        QTest::newRow("closed event, not accepting")
            << 0 << QList<int>{0, 0, 0, 24, 0, 0} << 0 << false << true << 0 << QTime(10, 0, 0) << 1 << QList<int>{};
        QTest::newRow("alarm end of an armed event")
            << 0 << QList<int>{0, 0, 0, 24, 0, 0} << 1 << false << true << 0 << QTime(10, 0, 0) << 0 << QList<int>{4};
    }
    void arming()
    {
        QFETCH(int, day);
        QFETCH(QList<int>, sections);
        QFETCH(int, open);
        QFETCH(bool, acceptAll);
        QFETCH(bool, withEvent);
        QFETCH(int, alarmDay);
        QFETCH(QTime, time);
        QFETCH(int, state);
        QFETCH(QList<int>, codes);
        Data()->AlarmLinkConfig().ClearItems();
        if (withEvent) {
            CAlarmEventConfig* e = Event(12, 3, 0, 1);
            e->Open = int16_t(open);
            for (int s = 0; s * 6 + 5 < sections.size(); ++s) {
                DEFENCE_SECTION& d = e->Time.Day[day][s];
                d.BeginHour = sections[s * 6];
                d.BeginMin = sections[s * 6 + 1];
                d.BeginSec = sections[s * 6 + 2];
                d.EndHour = sections[s * 6 + 3];
                d.EndMin = sections[s * 6 + 4];
                d.EndSec = sections[s * 6 + 5];
            }
        }
        m_ctx->bAcceptAll = acceptAll;
        CAlarmHandle handle(Data(), m_ctx, false);
        handle.SetTimeZone(m_zone);
        QVector<Inner_Msg_t> out;
        handle.SetSink([&](const Inner_Msg_t& m) { out.append(m); });
        const qint64 when = At(alarmDay, time.hour(), time.minute(), time.second());
        const InnerMsgCodec::AlarmEvent motion{12, 3, 1, state, qint32(when)}; // type 1: motion
        handle.PushAlarmMessage(InnerMsgCodec::Encode(motion));
        QCOMPARE(handle.ProcessNext(), 0);
        QCOMPARE(handle.ProcessNext(), -1);
        QList<int> got;
        for (const Inner_Msg_t& m : out)
            got.append(m.code);
        QCOMPARE(got, codes);
        for (const Inner_Msg_t& m : out) {
            if (m.code == NOTIFY_ARMING_REPORT) {
                QCOMPARE(m.IntAt(24), state);
                HANDLE_CONTEXT ctx;
                QCOMPARE(m_ctx->TakeHandleContext(m.IntAt(16), ctx), 0);
                QCOMPARE(ctx.alarm[0], 12);
                QCOMPARE(ctx.alarm[1], 3);
                QCOMPARE(ctx.alarm[2], 1);
                QVERIFY(ctx.config);
                QCOMPARE(int(ctx.config->Open), open);
            } else {
                QCOMPARE(m.IntAt(40), 12);
                QCOMPARE(m.IntAt(16), 3);
                QCOMPARE(m.IntAt(20), 1);
                QCOMPARE(qint64(m.IntAt(44)), when);
                QCOMPARE(m.IntAt(48), 1);
            }
        }
    }

    // With the queue full, a start is dropped and counted, and so is the end that follows it;
    // the end of a start that went on follows it past the bound, so the e-map item it lit goes
    // out.
    void endFollowsItsStartPastTheBound()
    {
        ArmWholeWeek();
        Driven driven(Data(), m_ctx, m_zone);
        CAlarmHandle& handle = driven.handle;
        const QVector<Inner_Msg_t>& out = driven.out;
        const qint64 when = At(0, 10, 0, 0);
        const qint64 startsBefore = Lost(CAlarmLossCount::kHandlingFull);
        const qint64 endsBefore = Lost(CAlarmLossCount::kEndOfDropped);
        handle.PushAlarmMessage(Report(12, 3, 1, when));
        // Starts again and again of one alarm without an armed event fill the queue.
        for (int i = 0; handle.QueueSize() < CAlarmHandle::kMaxQueued && i < CAlarmHandle::kMaxQueued; ++i)
            handle.PushAlarmMessage(Report(12, 5, 1, when));
        handle.PushAlarmMessage(Report(12, 4, 1, when)); // no room: dropped
        handle.PushAlarmMessage(Report(12, 3, 0, when));
        handle.PushAlarmMessage(Report(12, 4, 0, when));
        QCOMPARE(handle.QueueSize(), CAlarmHandle::kMaxQueued + 1);
        QCOMPARE(Lost(CAlarmLossCount::kHandlingFull) - startsBefore, qint64(1));
        QCOMPARE(Lost(CAlarmLossCount::kEndOfDropped) - endsBefore, qint64(1));
        while (handle.ProcessNext() == 0) {}
        QList<int> states;
        for (const Inner_Msg_t& m : out)
            if (m.code == NOTIFY_ARMING_REPORT)
                states.append(m.IntAt(24));
        QCOMPARE(states, (QList<int>{1, 0}));
        FreeContexts(out);
    }

    // A device that drops, is reset or is deleted sends no end, and a device the store does not
    // know sends none that counts: a full table of alarms waiting for such ends must not hold back
    // the next start. The reset (the login-state notice of the device's session) and every way of
    // deleting devices let their alarms go, and the alarm a device had linked gets an end, so what
    // the linkage lit goes out.
    void keysWithoutEndsAreLetGo_data()
    {
        QTest::addColumn<QList<int>>("devices"); // whose starts fill the table; the first links one
        QTest::addColumn<int>("letGo");
        QTest::addColumn<bool>("loggedIn"); // the devices are logged in when deleted
        QTest::newRow("device reset") << QList<int>{12} << int(kReset) << false;
        QTest::newRow("unknown device") << QList<int>{999} << int(kNothing) << false;
        QTest::newRow("deleted alone") << QList<int>{10} << int(kDeletedAlone) << false;
        QTest::newRow("deleted alone while logged in") << QList<int>{10} << int(kDeletedAlone) << true;
        QTest::newRow("deleted together") << QList<int>{10, 14} << int(kDeletedTogether) << false;
        QTest::newRow("deleted together while logged in") << QList<int>{10, 14} << int(kDeletedTogether) << true;
        // Site A holds device 10, its Floor 1 device 11.
        QTest::newRow("group deleted while logged in") << QList<int>{10, 11} << int(kGroupDeleted) << true;
    }
    void keysWithoutEndsAreLetGo()
    {
        QFETCH(QList<int>, devices);
        QFETCH(int, letGo);
        QFETCH(bool, loggedIn);
        ArmWholeWeek();
        Driven driven(Data(), m_ctx, m_zone);
        CAlarmHandle& handle = driven.handle;
        const QVector<Inner_Msg_t>& out = driven.out;
        const qint64 when = At(0, 10, 0, 0);
        const qint64 before = Lost(CAlarmLossCount::kHandlingFull);
        // kMaxOpenAlarms starts without ends: the table is full.
        int filled = 0;
        const bool links = devices.first() != 999;
        if (links) {
            handle.PushAlarmMessage(Report(devices.first(), 4, 1, when)); // armed: goes to the linkage
            ++filled;
        }
        for (int i = 0; filled < CAlarmHandle::kMaxOpenAlarms; ++i, ++filled)
            handle.PushAlarmMessage(Report(devices[i % devices.size()], 1000 + i, 1, when));
        while (handle.ProcessNext() == 0) {}
        if (loggedIn)
            for (int device : devices)
                Data()->SetDeviceState(device, DEVICE_STATE_LOGGED_IN);
        // The organisation service deletes, with no device handle: its requests go to the host.
        COrganizationService::Host host;
        host.post = [](Inner_Msg_t*) { return 0; };
        COrganizationSignals announcer;
        COrganizationService service(host, &announcer);
        CRequestHandles::SetAlarm(&handle);
        QVector<DEVICE_INFO> gone;
        for (int device : devices) {
            CDeviceRef stored(Data()->GetDevice(device));
            if (stored)
                gone.append(*stored.get());
        }
        switch (letGo) {
        case kReset:
            handle.PushAlarmMessage(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, 12, 7}));
            break;
        case kDeletedAlone: QCOMPARE(service.DeleteDevice(gone.first()), 0); break;
        case kDeletedTogether: QCOMPARE(service.DeleteDevices(gone, true), 0); break;
        case kGroupDeleted: {
            ORG_INFO siteA;
            QCOMPARE(Data()->GetOrganization(1, &siteA), 0);
            QCOMPARE(service.DeleteGroupOrg(siteA), 0);
            break;
        }
        default: break;
        }
        CRequestHandles::SetAlarm(nullptr);
        for (int device : devices)
            if (letGo >= kDeletedAlone)
                QVERIFY(!CDeviceRef(Data()->GetDevice(device)));
        while (handle.ProcessNext() == 0) {}
        handle.PushAlarmMessage(Report(12, 3, 1, when));
        while (handle.ProcessNext() == 0) {}
        QCOMPARE(Lost(CAlarmLossCount::kHandlingFull) - before, qint64(0));
        const QList<QPair<int, int>> expected = links ? QList<QPair<int, int>>{{4, 1}, {4, 0}, {3, 1}}
                                                      : QList<QPair<int, int>>{{3, 1}};
        QCOMPARE(LinkageReports(out), expected);
    }

    // A login answered while the device's session runs ends none of its alarms; a notice of an
    // ended session, or one while the device is not logged in, ends what was linked.
    void loginStateEndsOnlyEndedSessions_data()
    {
        QTest::addColumn<int>("state");   // the device's state in the store
        QTest::addColumn<int>("session"); // the session the notice names as ended (0: none)
        QTest::addColumn<bool>("ended");  // an end is made for the linked alarm
        QTest::newRow("already logged in") << int(DEVICE_STATE_LOGGED_IN) << 0 << false;
        QTest::newRow("logged out") << int(DEVICE_STATE_LOGGED_OUT) << 0 << true;
        QTest::newRow("session ended") << int(DEVICE_STATE_RELOGIN) << 7 << true;
        QTest::newRow("ended, back already") << int(DEVICE_STATE_LOGGED_IN) << 7 << true;
    }
    void loginStateEndsOnlyEndedSessions()
    {
        QFETCH(int, state);
        QFETCH(int, session);
        QFETCH(bool, ended);
        ArmWholeWeek();
        Driven driven(Data(), m_ctx, m_zone);
        CAlarmHandle& handle = driven.handle;
        const qint64 when = At(0, 10, 0, 0);
        handle.PushAlarmMessage(Report(12, 4, 1, when));
        while (handle.ProcessNext() == 0) {}
        const int before = Data()->GetDeviceState(12);
        Data()->SetDeviceState(12, state);
        handle.PushAlarmMessage(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, 12, session}));
        while (handle.ProcessNext() == 0) {}
        Data()->SetDeviceState(12, before);
        const QList<QPair<int, int>> afterNotice = ended ? QList<QPair<int, int>>{{4, 1}, {4, 0}}
                                                         : QList<QPair<int, int>>{{4, 1}};
        int seen = driven.out.size();
        QCOMPARE(LinkageReports(driven.out), afterNotice);
        // The device's own end that comes later reaches the linkage only when no end was made for
        // it: one end per alarm.
        handle.PushAlarmMessage(Report(12, 4, 0, when));
        while (handle.ProcessNext() == 0) {}
        const QList<QPair<int, int>> deviceEnd = ended ? QList<QPair<int, int>>{} : QList<QPair<int, int>>{{4, 0}};
        QCOMPARE(LinkageReports(driven.out.mid(seen)), deviceEnd);
        // The next alarm there starts and ends as any other.
        seen = driven.out.size();
        handle.PushAlarmMessage(Report(12, 4, 1, when));
        handle.PushAlarmMessage(Report(12, 4, 0, when));
        while (handle.ProcessNext() == 0) {}
        QCOMPARE(LinkageReports(driven.out.mid(seen)), (QList<QPair<int, int>>{{4, 1}, {4, 0}}));
    }

    // A device reports no end of its disconnection: the notice that it is logged in again ends it,
    // once, as do a logout and a further lost session while it is away. Notices while the device
    // runs end nothing more, and its other alarms go on; the next disconnection starts anew.
    void disconnectionEndsWhenBack_data()
    {
        QTest::addColumn<int>("state");   // the device's state when the notice comes
        QTest::addColumn<int>("session"); // the session the notice names as ended (0: none)
        QTest::newRow("logged in again") << int(DEVICE_STATE_LOGGED_IN) << 0;
        QTest::newRow("logged out while away") << int(DEVICE_STATE_LOGGED_OUT) << 0;
        QTest::newRow("session ended again while away") << int(DEVICE_STATE_RELOGIN) << 77;
    }
    void disconnectionEndsWhenBack()
    {
        QFETCH(int, state);
        QFETCH(int, session);
        ArmWholeWeek();
        ArmAllWeek(Event(12, 0, 2, ALARM_TYPE_DISCONNECT));
        Driven driven(Data(), m_ctx, m_zone);
        CAlarmHandle& handle = driven.handle;
        const int before = Data()->GetDeviceState(12);
        auto restore = qScopeGuard([&] { Data()->SetDeviceState(12, before); });
        const qint64 when = At(0, 10, 0, 0);
        int seen = 0;
        const auto next = [&] {
            while (handle.ProcessNext() == 0) {}
            const QStringList reports = Linked(driven.out.mid(seen));
            seen = driven.out.size();
            return reports;
        };
        const auto notice = [&](int deviceState, int ended) {
            Data()->SetDeviceState(12, deviceState);
            handle.PushAlarmMessage(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, 12, ended}));
        };
        // As the login module tells of a lost session: its end, then the disconnection alarm.
        const auto disconnect = [&](int lost) {
            notice(DEVICE_STATE_RELOGIN, lost);
            handle.PushAlarmMessage(
                InnerMsgCodec::Encode(InnerMsgCodec::AlarmEvent{12, 0, ALARM_TYPE_DISCONNECT, 1, qint32(when)}));
        };
        disconnect(66);
        QCOMPARE(next(), QStringList{"7:0:1"});
        notice(state, session);
        QCOMPARE(next(), QStringList{"7:0:0"});
        notice(DEVICE_STATE_LOGGED_IN, 0);
        handle.PushAlarmMessage(Report(12, 4, 1, when));
        notice(DEVICE_STATE_LOGGED_IN, 0); // a page asked for the device
        QCOMPARE(next(), QStringList{"1:4:1"});
        disconnect(67);
        notice(DEVICE_STATE_LOGGED_IN, 0);
        QCOMPARE(next(), (QStringList{"1:4:0", "7:0:1", "7:0:0"}));
    }

    // Reports on their way to the linkage are bounded by their handle contexts: past the cap a
    // start is dropped and counted, the end of a start that went still goes (armed or not), an
    // end whose start never went does not.
    void linkageIsBounded()
    {
        ArmWholeWeek();
        Driven driven(Data(), m_ctx, m_zone);
        CAlarmHandle& handle = driven.handle;
        const QVector<Inner_Msg_t>& out = driven.out;
        const qint64 when = At(0, 10, 0, 0);
        QVERIFY(handle.CheckArming(12, 3, 1, 1, when));
        QVector<int> held;
        while (m_ctx->HandleContextCount() < CAlarmHandle::kMaxReports) {
            HANDLE_CONTEXT ctx;
            held.append(m_ctx->AddHandleContext(ctx));
        }
        const qint64 before = Lost(CAlarmLossCount::kLinkageFull);
        QVERIFY(handle.CheckArming(12, 4, 1, 1, when)); // logged, not linked
        QCOMPARE(Lost(CAlarmLossCount::kLinkageFull) - before, qint64(1));
        // The schedule closes: the end of the linked start still goes.
        CAlarmEventConfig* e = Event(12, 3, 0, 1);
        e->Time.Day[0][0].BeginHour = 23;
        handle.CheckArming(12, 3, 1, 0, when);
        handle.CheckArming(12, 4, 1, 0, when);
        QCOMPARE(LinkageReports(out), (QList<QPair<int, int>>{{3, 1}, {3, 0}}));
        for (int id : held) {
            HANDLE_CONTEXT left;
            m_ctx->TakeHandleContext(id, left);
        }
    }

    // Alarm log records waiting in the message map are bounded: past the cap a start is counted
    // instead of logged.
    void logRecordsInTheMapAreBounded()
    {
        Data()->AlarmLinkConfig().ClearItems();
        m_ctx->bAcceptAll = true;
        CAlarmHandle handle(Data(), m_ctx, false);
        QVector<Inner_Msg_t> out;
        handle.SetSink([&](const Inner_Msg_t& m) { out.append(m); });
        Inner_Msg_t waiting;
        waiting.code = NOTIFY_LOG_RECORD;
        waiting.kind = MSG_KIND_NOTIFY;
        for (int i = 0; i < CAlarmHandle::kMaxLogNotices; ++i)
            m_ctx->PushInnerMessage(waiting);
        QCOMPARE(m_ctx->InnerMessageCount(NOTIFY_LOG_RECORD), CAlarmHandle::kMaxLogNotices);
        const qint64 before = Lost(CAlarmLossCount::kMessagesFull);
        QVERIFY(handle.CheckArming(12, 3, 1, 1, At(0, 10, 0, 0)));
        QVERIFY(out.isEmpty());
        QCOMPARE(Lost(CAlarmLossCount::kMessagesFull) - before, qint64(1));
        Inner_Msg_t taken;
        while (m_ctx->PopInnerMessage(taken) == 0) {}
        QCOMPARE(m_ctx->InnerMessageCount(NOTIFY_LOG_RECORD), 0);
        QVERIFY(handle.CheckArming(12, 3, 1, 1, At(0, 10, 0, 0)));
        QCOMPARE(out.size(), 1);
        m_ctx->bAcceptAll = false;
    }

    // Reports of unknown devices are dropped; the thread handles the queue in order and stops.
    void threadInOrder()
    {
        Data()->AlarmLinkConfig().ClearItems();
        m_ctx->bAcceptAll = true;
        CAlarmHandle handle(Data(), m_ctx, false);
        QMutex mutex;
        QVector<int> channels;
        handle.SetSink([&](const Inner_Msg_t& m) {
            QMutexLocker lock(&mutex);
            channels.append(m.arg1);
        });
        handle.Start(QThread::InheritPriority);
        for (int i = 0; i < 20; ++i) {
            const InnerMsgCodec::AlarmEvent report{i % 5 == 0 ? 999 : 12, i, 0, 1, qint32(At(0, 1, 0, 0))};
            handle.PushAlarmMessage(InnerMsgCodec::Encode(report));
        }
        QTRY_VERIFY_WITH_TIMEOUT(handle.QueueSize() == 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                QMutexLocker lock(&mutex);
                return channels.size();
            }(),
            16, 10000);
        QVector<int> expected;
        for (int i = 0; i < 20; ++i)
            if (i % 5 != 0)
                expected.append(i);
        {
            QMutexLocker lock(&mutex);
            QCOMPARE(channels, expected);
        }
        QVERIFY(handle.Stop(10000));
        QVERIFY(handle.isFinished());
    }
};

QTEST_GUILESS_MAIN(TestAlarmHandle)
#include "test_alarmhandle.moc"
