#pragma once
// The download queue's steps that touch the download folder take effect once its look at the
// folder answers: a test waits for that before it checks what a step did.
#include "pages/playback/downloadqueue.h"

#include <QTest>

// The longest a test waits for the queue's looks to answer.
constexpr int kDownloadSettleMs = 20000;

// True once no look at the download folder (and no join of a part file) is under way; false when
// one still is after the limit.
inline bool SettleDownloads(CDownloadQueue& q)
{
    return QTest::qWaitFor([&q] { return q.Settled(); }, kDownloadSettleMs);
}

// One queue step, then its looks answered.
inline bool TickSettled(CDownloadQueue& q)
{
    q.Tick();
    return SettleDownloads(q);
}
