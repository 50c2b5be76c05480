#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// How fast a record disk loses free space, from the free space seen at each look. On a disk shared
// with another program the disk loses what both write, which neither program's own files show;
// a rise (a removal, ours or the other's) starts a new stretch and is never taken as a gain.
// Not thread-safe: its owner locks.
class CDiskDrop
{
public:
    // Drops over less than this are not taken for a rate: a key frame written between two close
    // looks is no steady rate.
    static constexpr qint64 kLeastMs = 1000;
    // Stretches that ended this long ago no longer count.
    static constexpr qint64 kSpanMs = 15000;

    // The free space of folder's disk seen at nowMs. Another folder starts afresh.
    void Seen(const QString& folder, qint64 nowMs, qint64 free);
    // Bytes a second the disk lost: the fastest of the stretches that ended in the last kSpanMs
    // (0 before one ended).
    qint64 BytesPerSecond(qint64 nowMs) const;

private:
    struct Stretch
    {
        qint64 endMs = 0;
        qint64 bytesPerSecond = 0;
    };
    QString m_folder;
    qint64 m_fromMs = -1; // where the current stretch began; -1 before the first look
    qint64 m_fromFree = 0;
    qint64 m_lastFree = 0; // at the last look
    QList<Stretch> m_stretches;
};
