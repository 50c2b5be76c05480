/*
 * Tallies losses from any thread in one atomic per reason and wakes a consumer once per batch. The
 * first Add after a Take calls the wake function; later ones only count until the next Take drains
 * the counters. Describe turns a set of counts into text.
 */
#include "core/alarmlosscount.h"

#include "core/initlanguage.h"

CAlarmLossCount& CAlarmLossCount::Instance()
{
    static CAlarmLossCount counts;
    return counts;
}

void CAlarmLossCount::Add(Reason reason, qint64 count)
{
    if (reason < 0 || reason >= kReasonCount || count <= 0)
        return;
    m_counts[size_t(reason)].fetch_add(count);
    if (m_pending.exchange(true))
        return;
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (m_wake)
        m_wake();
}

CAlarmLossCount::Counts CAlarmLossCount::Take()
{
    // Cleared before draining, so an Add that lands after its counter was read still causes a
    // wake; the other order could strand its count.
    m_pending = false;
    Counts out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = m_counts[i].exchange(0);
    return out;
}

CAlarmLossCount::Counts CAlarmLossCount::Peek() const
{
    Counts out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = m_counts[i].load();
    return out;
}

void CAlarmLossCount::SetWake(std::function<void()> wake)
{
    // Add runs the function under this lock: once this returns the old one is no longer running,
    // and the function must not call SetWake itself.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake = std::move(wake);
}

qint64 CAlarmLossCount::Total(const Counts& counts)
{
    qint64 total = 0;
    for (qint64 c : counts)
        total += c;
    return total;
}

QString CAlarmLossCount::Describe(const Counts& counts)
{
    // Indexed by Reason, so the order must match the enum: a count at kClosing (4) takes the fifth
    // text.
    static const char* const kTexts[kReasonCount] = {
        LANG_KEY("Log.%1 motion alarm starts merged into the motion alarm still running"),
        LANG_KEY("Log.%1 device alarm reports dropped: too many were waiting to be read"),
        LANG_KEY("Log.%1 alarms dropped: too many were waiting for the arming test"),
        LANG_KEY("Log.%1 alarms not logged: too many were waiting to be written"),
        LANG_KEY("Log.%1 alarms not logged: the program was closing"),
        LANG_KEY("Log.%1 alarm ends dropped with their starts"),
        LANG_KEY("Log.%1 alarms not shown: too many were waiting for their linkage"),
        LANG_KEY("Log.%1 alarms not logged: too many were waiting for the message thread"),
    };
    QStringList parts;
    for (int i = 0; i < kReasonCount; ++i)
        if (counts[size_t(i)] > 0)
            parts << CInitLanguage::GetInstance()->Translate(QString::fromLatin1(kTexts[i])).arg(counts[size_t(i)]);
    return parts.join(QStringLiteral("; "));
}
