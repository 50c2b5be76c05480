#pragma once
// The download queue's steps that touch the download folder take effect once its look at the
// folder answers: a test waits for that before it checks what a step did.
#include "pages/playback/downloadqueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

// The longest a test waits for the queue's looks to answer.
constexpr int kDownloadSettleMs = 20000;

// True once no look at the download folder (and no join of a part file) is under way; false when
// one still is after the limit. Each answer wakes the wait, so a settle costs no fixed pause.
inline bool SettleDownloads(CDownloadQueue& q)
{
    const QDeadlineTimer deadline(kDownloadSettleMs);
    QTimer limit; // wakes the wait at the limit should no answer come
    limit.setSingleShot(true);
    limit.start(kDownloadSettleMs);
    while (!q.Settled() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return q.Settled();
}

// One queue step, then its looks answered.
inline bool TickSettled(CDownloadQueue& q)
{
    q.Tick();
    return SettleDownloads(q);
}
