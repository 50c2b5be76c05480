#pragma once

#include "core/playbackrecords.h"

#include <QPair>
#include <QString>
#include <QVector>

// What became of a task handed to the download list: taken, declined by the operator (a
// question), or refused (it can never start).
enum class DownloadAdd {
    Added,
    Declined,
    Refused
};

// One download of the download list: whole record files (kind 2) or a time range (kind 3).
struct DOWNLOAD_TASK
{
    enum Kind {
        kByFile = 2,
        kByTime = 3
    };
    enum State {
        kQueued = 0,
        kDownloading = 1,
        kPaused = 2,
        kFinished = 3,
        kFailed = 4
    };

    bool entryFlag = false;
    int deviceId = 0;
    int channel = 0;
    int startTime = 0;
    int endTime = 0;
    int size = 0;
    int kind = 0;
    int sessionId = 0;
    QVector<VG_Record_File_Info> entries;
    int state = kQueued;
    QString fullPath;

    // Kept by the list: paused at the device with the session open (it goes on from there); how
    // often it was started again after a failure, and not before when; why it waits (a
    // CDownloadQueue::Wait, -1 none); the reason of the last failure.
    bool held = false;
    int retries = 0;
    qint64 retryAtMs = 0;
    int wait = -1;
    QString lastError;
    // The device's login the session belongs to (a new login loses it); when the running session
    // last brought progress (or started) and the furthest position it reached; resumed from a
    // hold and not heard of since; broken off and not under way again since.
    int login = 0;
    qint64 heardMs = 0;
    int furthest = 0;
    bool resumed = false;
    bool faulted = false;
    // The ms of the asked time the pictures of the last try's file cover, when that file ended
    // short of the end or the task stopped with it; -1 when not measured. partStamp: the part
    // file's size and change time (ms) when it was read, so that a file still being closed is
    // read again.
    qint64 reachedMs = -1;
    QPair<qint64, qint64> partStamp{-1, -1};
    // The second the running try asks the device from when it goes on from a cut part file (its
    // rest goes to a file of its own, joined to the part file afterwards); 0 when it asks for all.
    int restFrom = 0;
    // The end mark came, or the try broke off: the task is judged (the rest joined, its part file
    // looked at) before it goes on; nothing else acts on it meanwhile.
    bool ending = false;
    // A try that went on from a cut part file ran since the last join: its rest may be in a file
    // of its own.
    bool restMaybe = false;
    // Its device was deleted: stopped for good, whatever the operator asks of it.
    bool deviceDeleted = false;
    // Its entry in the list's record of unfinished downloads (CDownloadJournal); empty: none.
    QString journalKey;
    // Taken back from that record at a start: the program ended (closed or crashed) before it
    // was whole. It waits for the operator, and goes on from its part file.
    bool cut = false;
    // The device the download folder was on when the download began (0 not known yet), kept in
    // the record; its disk is away while the folder is on another one without its part file.
    quint64 folderDevice = 0;
    bool diskAway = false;
    // The device reported progress into its part file (kept in the record): a part file missing
    // at a start was there once, and is gone.
    bool partWritten = false;
    // Counts the list's own changes to the task's files (a session opened or closed, a join, the
    // whole file named): a look at the folder taken before the last of them is not acted on.
    quint64 fileRound = 0;
};
