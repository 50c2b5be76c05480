#pragma once

#include <QString>
#include <QtGlobal>

// Cumulative processor times since boot, in the kernel's ticks.
struct CpuTimes
{
    quint64 idle = 0;  // idle and waiting for I/O
    quint64 total = 0; // all states, idle included
};

// What the CPU and memory meter samples once a second. Injectable so tests can feed loads.
class ISystemSampler
{
public:
    virtual ~ISystemSampler() = default;
    // False when the times cannot be read.
    virtual bool ReadCpuTimes(CpuTimes& out) = 0;
    // Physical memory in use, percent; -1 when unknown.
    virtual int MemoryLoad() = 0;
    // Resident memory of this process in MB; 0 when unknown.
    virtual int OwnMemoryMB() = 0;
};

// Samples /proc: the first line of stat, meminfo and the process's own status. Each read is a
// small file read on the caller's thread; no helper process or thread is involved.
class CProcSampler : public ISystemSampler
{
public:
    // procRoot: the folder that plays /proc (tests point it at fixture files).
    explicit CProcSampler(const QString& procRoot = QStringLiteral("/proc"));

    bool ReadCpuTimes(CpuTimes& out) override;
    int MemoryLoad() override;
    int OwnMemoryMB() override;

    // "cpu  user nice system idle iowait irq softirq steal ...": idle = idle + iowait,
    // total = the sum of the first eight fields.
    static bool ParseStat(const QByteArray& text, CpuTimes& out);
    // 100 - MemAvailable * 100 / MemTotal, rounded to the nearest percent; -1 when missing.
    static int ParseMemInfo(const QByteArray& text);
    // VmRSS in kB of a status file; -1 when missing.
    static qint64 ParseStatusRssKb(const QByteArray& text);

private:
    QByteArray ReadFile(const QString& name) const;
    QString m_root;
};

// Processor load in percent between two samples: busy / total * 100 + 0.5, truncated; 0 when
// no time passed; clamped to 1..100 (a negative load reads 1).
int CpuLoadBetween(const CpuTimes& previous, const CpuTimes& current);
