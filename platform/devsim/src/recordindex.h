#pragma once
// The recordings of a simulated device, made up from the device id, the channel and the day so
// nothing is stored: every local day is cut into segments, each recorded but for a gap at its
// end, with some segments of past days and some whole past days left out. Today is recorded
// without holes up to now: the segment that holds now is still being recorded (it ends at now).
// Days back are counted from the day the device started, so a day listed before midnight keeps
// its records after it, as on a real recorder; days since then are recorded like today.
#include "roster.h"

#include <QDate>
#include <QString>
#include <QVector>

struct SRecordEntry
{
    qint64 start = 0; // seconds since 1970
    qint64 end = 0;   // last second of the record (inclusive)
    int type = 3;     // 1 alarm, 2 motion, 3 regular, 4 manual
};

class CRecordIndex
{
public:
    enum {
        kAll = 0,
        kAlarm = 1,
        kMotion = 2,
        kRegular = 3,
        kManual = 4,
        kIntelligent = 5
    };
    // Nominal size of a recording per second, so byte offsets and record times map to each other.
    static constexpr qint64 kBytesPerSecond = 32768;

    CRecordIndex(const RosterRecords& records, const QString& deviceId, const QDate& startDay = QDate::currentDate());

    // Records of the channel that overlap [from, to], ascending, of one type (0 all), at most max.
    QVector<SRecordEntry> Query(int channel, qint64 from, qint64 to, int type, int max, qint64 now) const;
    // The record of the channel that starts at start; false when there is none.
    bool Find(int channel, qint64 start, qint64 now, SRecordEntry& out) const;
    static qint64 Size(const SRecordEntry& e) { return (e.end - e.start + 1) * kBytesPerSecond; }

private:
    quint64 Hash(int channel, qint64 a, qint64 b) const;
    bool DayEmpty(int channel, const QDate& day) const;
    // Recorded without holes: the start day and any day after it.
    bool Whole(const QDate& day) const { return day >= m_startDay; }
    // Fills out with slot k of the day that starts at dayStart; false when the slot holds nothing.
    bool Slot(int channel, qint64 julianDay, qint64 dayStart, qint64 dayEnd, qint64 k, qint64 now,
              SRecordEntry& out) const;

    RosterRecords m_rec;
    quint64 m_seed = 0;
    QDate m_startDay;
};
