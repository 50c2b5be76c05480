/*
 * Works out recordings on demand from a hash of the device seed, the channel, the Julian day and
 * the slot number, so the same question gives the same records without any storage. Query walks
 * days and slots and filters the results, while Find goes straight to one slot. Both pass through
 * DayEmpty and Slot, so a record that a query listed can be found again by its start. The clock
 * comes in as now, and nothing changes after construction.
 */
#include "recordindex.h"

#include <QDateTime>

namespace {
quint64 Mix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

qint64 DayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
}
} // namespace

CRecordIndex::CRecordIndex(const RosterRecords& records, const QString& deviceId, const QDate& startDay)
    : m_rec(records), m_startDay(startDay)
{
    quint64 h = 1469598103934665603ull;
    for (char c : deviceId.toUtf8()) {
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    m_seed = h;
}

quint64 CRecordIndex::Hash(int channel, qint64 a, qint64 b) const
{
    return Mix(Mix(Mix(m_seed ^ quint64(channel)) ^ quint64(a)) ^ quint64(b));
}

bool CRecordIndex::DayEmpty(int channel, const QDate& day) const
{
    if (Whole(day))
        return false;
    // With days set to 3, the days one and two before the start day may hold records, and the
    // third is past the limit.
    const qint64 daysBack = day.daysTo(m_startDay);
    if (daysBack >= m_rec.days)
        return true;
    if (m_rec.emptyDaysGiven)
        return m_rec.emptyDays.contains(int(daysBack));
    // Slot numbers start at 0, so -1 gives the day a draw of its own, and about one day in six is
    // empty.
    return Hash(channel, day.toJulianDay(), -1) % 6 == 0;
}

bool CRecordIndex::Slot(int channel, qint64 julianDay, qint64 dayStart, qint64 dayEnd, qint64 k, qint64 now,
                        SRecordEntry& out) const
{
    const qint64 seg = m_rec.segment;
    const qint64 s = dayStart + k * seg;
    if (s > dayEnd || s > now)
        return false;
    const bool current = now < s + seg;
    const quint64 h = Hash(channel, julianDay, k);
    // Today and every day since the start are recorded without holes (instant replay needs the
    // last minutes); a list of today's records stays valid while it grows and after midnight.
    if (!Whole(QDate::fromJulianDay(julianDay)) && h % 8 == 0)
        return false;
    out.start = s;
    // With a segment of 600 and a gap of 10, a slot starting at 1200 ends at 1789.
    out.end = current ? now : qMin(s + seg - m_rec.gap - 1, dayEnd);
    if (out.end > dayEnd)
        out.end = dayEnd;
    // The shift drops the low bits that decided the hole test above, so type and holes don't
    // depend on each other.
    const int pick = int((h >> 8) % 100);
    out.type = pick < 60 ? kRegular : pick < 80 ? kMotion : pick < 90 ? kAlarm : kManual;
    return true;
}

QVector<SRecordEntry> CRecordIndex::Query(int channel, qint64 from, qint64 to, int type, int max, qint64 now) const
{
    QVector<SRecordEntry> out;
    to = qMin(to, now);
    if (from > to || max <= 0)
        return out;
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    QDate day = QDateTime::fromSecsSinceEpoch(from).date();
    const QDate first = m_startDay.addDays(1 - m_rec.days);
    if (day < first)
        day = first;
    // Each day start is computed from the calendar, so days of 23 or 25 hours keep their true
    // bounds.
    for (; day <= today && DayStart(day) <= to; day = day.addDays(1)) {
        if (DayEmpty(channel, day))
            continue;
        const qint64 dayStart = DayStart(day);
        const qint64 dayEnd = DayStart(day.addDays(1)) - 1;
        // A from 1500 seconds into the day with segments of 600 begins at slot 2; later days begin
        // at slot 0.
        for (qint64 k = from > dayStart ? (from - dayStart) / m_rec.segment : 0;; ++k) {
            if (dayStart + k * m_rec.segment > qMin(dayEnd, to))
                break;
            SRecordEntry e;
            if (!Slot(channel, day.toJulianDay(), dayStart, dayEnd, k, now, e))
                continue;
            if (e.end < from || e.start > to || (type != kAll && e.type != type))
                continue;
            out.append(e);
            if (out.size() >= max)
                return out;
        }
    }
    return out;
}

bool CRecordIndex::Find(int channel, qint64 start, qint64 now, SRecordEntry& out) const
{
    if (start > now)
        return false;
    const QDate day = QDateTime::fromSecsSinceEpoch(start).date();
    if (DayEmpty(channel, day))
        return false;
    const qint64 dayStart = DayStart(day);
    if ((start - dayStart) % m_rec.segment != 0)
        return false;
    return Slot(channel, day.toJulianDay(), dayStart, DayStart(day.addDays(1)) - 1, (start - dayStart) / m_rec.segment,
                now, out);
}
