/*
 * Finds stalls of the event loop by how late a 10 ms timer fires, and names the delivery that took
 * longest in the gap. Entered and Left keep a stack of the running deliveries and file each
 * finished one under its nesting depth; Tick reads those figures, logs when the bound is passed,
 * and clears them for the next interval. The static calls reach the object through s_log and
 * ignore other threads, so the shared state needs no lock.
 */
#include "app/stalllog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>
#include <QTime>
#include <QTimer>

CStallLog* CStallLog::s_log = nullptr;

void CStallLog::InstallIfAsked()
{
    if (!qEnvironmentVariableIsSet("LUMORA_STALL_LOG"))
        return;
    bool number = false;
    const int bound = qEnvironmentVariableIntValue("LUMORA_STALL_LOG", &number);
    // Zero and negative numbers also give 50. The application, as parent, deletes the log.
    new CStallLog(number && bound > 0 ? bound : 50, QCoreApplication::instance());
}

CStallLog::CStallLog(int boundMs, QObject* parent) : QObject(parent), m_boundMs(boundMs)
{
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CStallLog::Tick);
    m_timer->start();
    m_since.start();
    m_clock.start();
    m_running.reserve(64);
    m_thread = thread();
    // Set after the clocks have started, since Entered and Left read m_clock once they find a log.
    s_log = this;
    qInfo("stall log: event-loop gaps over %d ms are logged", m_boundMs);
}

CStallLog::~CStallLog()
{
    if (s_log == this)
        s_log = nullptr;
}

void CStallLog::Entered(const QObject* receiver, const QEvent* event)
{
    CStallLog* log = s_log;
    if (!log || QThread::currentThread() != log->m_thread)
        return;
    Delivery d;
    d.startNs = log->m_clock.nsecsElapsed();
    d.type = int(event->type());
    d.className = receiver->metaObject()->className();
    d.objectName = receiver->objectName();
    if (const QObject* parent = receiver->parent())
        d.parentClass = parent->metaObject()->className();
    log->m_running.append(std::move(d));
}

void CStallLog::Left()
{
    CStallLog* log = s_log;
    // The stack can be empty when the log was installed in the middle of a delivery: its Left
    // comes without an Entered.
    if (!log || QThread::currentThread() != log->m_thread || log->m_running.isEmpty())
        return;
    const int depth = int(log->m_running.size());
    Delivery d = log->m_running.takeLast();
    d.ns = log->m_clock.nsecsElapsed() - d.startNs;
    // Depth is taken before the pop, so an outermost delivery goes to index 0; depth 16 and deeper
    // share index 15. A delivery's time includes those nested in it, which is why levels are kept
    // apart.
    const int at = std::min(depth, kDepths) - 1;
    log->m_deliveredNsAt[at] += d.ns;
    Delivery& longest = log->m_longestAt[at];
    if (d.ns > longest.ns)
        longest = std::move(d);
}

CStallLog::Delivery CStallLog::Longest(qint64 nowNs, qint64 sinceNs) const
{
    // Tick runs inside the delivery of its own timer's event: its siblings are one level up.
    const int depth = std::clamp(int(m_running.size()), 1, kDepths);
    Delivery best = m_longestAt[depth - 1];
    // Stops before the last entry, the tick's own event. An outer delivery that began before the
    // last tick is left out, as its age would cover more than this gap.
    for (int i = 0; i + 1 < m_running.size(); ++i) {
        const Delivery& outer = m_running[i];
        if (outer.startNs >= sinceNs && nowNs - outer.startNs > best.ns) {
            best = outer;
            best.ns = nowNs - outer.startNs;
        }
    }
    return best;
}

QString CStallLog::Describe(const Delivery& d)
{
    // Null for a type without a name in the enum, such as a custom event; its number is printed
    // instead.
    const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(d.type);
    QString text = QStringLiteral("; longest: %1 ms, %2 to %3")
                       .arg(d.ns / 1000000)
                       .arg(typeName ? QString::fromLatin1(typeName) : QStringLiteral("event %1").arg(d.type))
                       .arg(QString::fromLatin1(d.className ? d.className : "?"));
    if (!d.objectName.isEmpty())
        text += QStringLiteral(" '%1'").arg(d.objectName);
    if (d.parentClass)
        text += QStringLiteral(" (in %1)").arg(QString::fromLatin1(d.parentClass));
    return text;
}

void CStallLog::Tick()
{
    // 75 ms since the last tick gives 65 ms late, which is over a bound of 50.
    const qint64 late = m_since.restart() - kTickMs;
    const qint64 now = m_clock.nsecsElapsed();
    if (late > m_boundMs) {
        const Delivery longest = Longest(now, m_lastTickNs);
        QString text = longest.ns >= 0 ? Describe(longest) : QString();
        // What the deliveries beside the tick's own do not account for ran outside any.
        const int depth = std::clamp(int(m_running.size()), 1, kDepths);
        // The larger of the two is taken because a delivery still running is not yet in the sum.
        // Late by 200 ms with 120 ms delivered and a longest of 80 leaves 80 ms outside.
        const qint64 outside = late - std::max(m_deliveredNsAt[depth - 1], longest.ns) / 1000000;
        if (outside > m_boundMs)
            text += QStringLiteral("; %1 ms outside any delivery").arg(outside);
        qInfo("stall: %lld ms, ended at %s%s", late,
              qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))), qPrintable(text));
    }
    // Cleared on every tick, late or not. The tick's own delivery ends after this and so counts in
    // the next interval.
    m_longestAt.fill(Delivery());
    m_deliveredNsAt.fill(0);
    m_lastTickNs = now;
}
