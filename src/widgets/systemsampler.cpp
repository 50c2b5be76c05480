/*
 * Turns /proc text into CPU and memory figures. The sampling methods hand ReadFile's result to a
 * static parser, so a file that cannot be opened arrives as empty text and ends in the parser's
 * failure result. CPU times are cumulative: a load takes two ReadCpuTimes results, given to
 * CpuLoadBetween with the older first.
 */
#include "widgets/systemsampler.h"

#include <QFile>
#include <QList>

CProcSampler::CProcSampler(const QString& procRoot) : m_root(procRoot)
{
}

QByteArray CProcSampler::ReadFile(const QString& name) const
{
    QFile file(m_root + QLatin1Char('/') + name);
    // /proc files report size 0: read until the end rather than by size.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool CProcSampler::ParseStat(const QByteArray& text, CpuTimes& out)
{
    const int end = text.indexOf('\n');
    // The line has two spaces after "cpu"; without simplified() the split would yield an empty
    // field and shift the rest.
    const QList<QByteArray> fields = text.left(end < 0 ? text.size() : end).simplified().split(' ');
    // The label and four numbers, up to idle, are required; later fields that are absent count as
    // 0.
    if (fields.size() < 5 || fields.at(0) != "cpu")
        return false;
    quint64 values[8] = {};
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
        bool ok = false;
        values[i] = fields.at(i + 1).toULongLong(&ok);
        if (!ok)
            return false;
    }
    out.idle = values[3] + values[4];
    out.total = 0;
    for (quint64 v : values)
        out.total += v;
    return true;
}

int CProcSampler::ParseMemInfo(const QByteArray& text)
{
    qint64 total = -1;
    qint64 available = -1;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts.at(0) == "MemTotal:")
            total = parts.at(1).toLongLong();
        else if (parts.at(0) == "MemAvailable:")
            available = parts.at(1).toLongLong();
    }
    if (total <= 0 || available < 0 || available > total)
        return -1;
    // Adding half the total rounds the division: 335 available of 1000 gives 34000 / 1000 = 34, so
    // 66.
    return int(100 - (available * 100 + total / 2) / total);
}

qint64 CProcSampler::ParseStatusRssKb(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        bool ok = false;
        const qint64 kb = parts.size() >= 2 ? parts.at(1).toLongLong(&ok) : -1;
        return ok ? kb : -1;
    }
    return -1;
}

bool CProcSampler::ReadCpuTimes(CpuTimes& out)
{
    return ParseStat(ReadFile(QStringLiteral("stat")), out);
}

int CProcSampler::MemoryLoad()
{
    return ParseMemInfo(ReadFile(QStringLiteral("meminfo")));
}

int CProcSampler::OwnMemoryMB()
{
    const qint64 kb = ParseStatusRssKb(ReadFile(QStringLiteral("self/status")));
    // Whole megabytes, rounded down: 2047 kB gives 1. The parser's -1 becomes 0 here.
    return kb > 0 ? int(kb / 1024) : 0;
}

int CpuLoadBetween(const CpuTimes& previous, const CpuTimes& current)
{
    // The unsigned difference wraps when a counter went back; the cast makes it negative again.
    const qint64 total = qint64(current.total - previous.total);
    const qint64 idle = qint64(current.idle - previous.idle);
    if (total == 0)
        return 0;
    const double load = double(total - idle) / double(total) * 100.0 + 0.5;
    // The cast truncates toward zero, so this also takes slightly negative loads: with total up
    // 100, idle up 101 gives -0.5 and reads 0, while idle up 103 gives -2.5 and reads 1 below.
    if (int(load) == 0)
        return 0;
    // Full load reaches 100.5 through the rounding term.
    if (load > 100.0)
        return 100;
    if (load < 0.0)
        return 1;
    return int(load);
}
