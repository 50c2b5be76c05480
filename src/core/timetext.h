#pragma once

#include <QString>

class QDateTime;

// How the program writes a moment for people to read: one date form everywhere (tables, labels,
// time fields), the one the logs and event lists have always used.
class CTimeText
{
public:
    static constexpr const char* kDateTime = "yyyy-MM-dd hh:mm:ss";
    static constexpr const char* kTime = "hh:mm:ss";
    // The same form for an edit field, whose hour section is written "HH".
    static constexpr const char* kEditDateTime = "yyyy-MM-dd HH:mm:ss";

    static QString DateTime(const QDateTime& when);
    // Seconds since 1970 in local time.
    static QString DateTime(qint64 seconds);
    // "<from> - <to>", both as DateTime, or both as the time of day alone.
    static QString Range(const QDateTime& from, const QDateTime& to);
    static QString TimeRange(qint64 from, qint64 to);
};
