#include "pages/playback/downloadqueue.h"

#include "core/folderprobe.h"
#include "core/initlanguage.h"
#include "core/devicewindownote.h"
#include "core/lineescape.h"
#include "data/deviceinfo.h"
#include "data/logintrytimes.h"
#include "data/onlinestatekeys.h"
#include "data/storageindex.h"
#include "handles/localrecordfiles.h"
#include "pages/playback/downloadnames.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSignalBlocker>
#include <QStorageInfo>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>
#include <sys/stat.h>

CDownloadQueue::~CDownloadQueue()
{
    QElapsedTimer clock;
    clock.start();
    if (m_joinThread.joinable()) {
        const std::shared_ptr<JoinState> join = m_join;
        std::unique_lock<std::mutex> lock(join->mutex);
        if (join->ended.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs), [&] { return join->done; })) {
            lock.unlock();
            m_joinThread.join();
        } else {
            join->left = true;
            lock.unlock();
            qWarning("download %s: what its last try brought did not join within %d ms (the download folder does "
                     "not answer); left to end by itself",
                     qPrintable(CLineEscape::Escape(m_joinPart)), kCloseWaitMs);
            m_joinThread.detach();
        }
    }
    // A look under way gets what is left of the same bound, the watch's first.
    if (m_watch) {
        m_watch->SetCloseWait(int(qMax<qint64>(0, kCloseWaitMs - clock.elapsed())));
        m_watch.reset();
    }
    m_looks.SetCloseWait(int(qMax<qint64>(0, kCloseWaitMs - clock.elapsed())));
    // Those who listen may be going too: a record that cannot be written now goes to the log only.
    const QSignalBlocker quiet(this);
    FlushJournal();
}

namespace {

// The task as the list keeps it: one with entries spans its first entry.
DOWNLOAD_TASK Normalized(const DOWNLOAD_TASK& task)
{
    DOWNLOAD_TASK t = task;
    if (t.entryFlag && !t.entries.isEmpty()) {
        const VG_Record_File_Info& first = t.entries.first();
        t.startTime = first.startTime;
        t.endTime = first.endTime;
        t.size = first.fileSize;
    }
    return t;
}

bool SameRecord(const DOWNLOAD_TASK& a, const DOWNLOAD_TASK& b)
{
    const auto picture = [](const DOWNLOAD_TASK& t) { return !t.entries.isEmpty() && t.entries.first().picture != 0; };
    return a.deviceId == b.deviceId && a.channel == b.channel && a.kind == b.kind && a.startTime == b.startTime
        && a.endTime == b.endTime && picture(a) == picture(b);
}

} // namespace

CDownloadQueue::DeviceFacts CDownloadQueue::DeviceFacts::Of(const DEVICE_INFO& dev)
{
    DeviceFacts f;
    f.name = QString::fromUtf8(dev.DevName);
    f.address = QString::fromUtf8(dev.Adress);
    f.sdkNumber = dev.DevFac;
    f.loggedIn = dev.LoginHandle != 0;
    f.login = dev.LoginHandle;
    f.onlineState = dev.OnlineState;
    return f;
}

int CDownloadQueue::AddTask(const DOWNLOAD_TASK& task, Refusal* why, bool again)
{
    Refusal r = kAccepted;
    DeviceFacts dev;
    if (!m_services.device || !m_services.device(task.deviceId, &dev))
        r = kNoDevice;
    else if (task.entryFlag && task.entries.isEmpty())
        r = kNoEntries;
    else if (m_services.backupRight && !m_services.backupRight(task.deviceId, task.channel))
        r = kNoRight;
    else if (const int listed = Listed(Normalized(task)); listed != 0) {
        if (why)
            *why = kListed;
        return listed;
    }
    if (why)
        *why = r;
    if (r != kAccepted)
        return 0;
    const int id = ++m_lastId;
    DOWNLOAD_TASK& t = m_tasks[id];
    t = Normalized(task);
    t.state = DOWNLOAD_TASK::kQueued;
    t.sessionId = 0;
    t.fullPath.clear();
    t.journalKey.clear();
    t.cut = false;
    m_exporting.append(id);
    Record(t);
    if (!again) {
        // Whether its whole file is there is asked off this thread; it starts only after that.
        m_toCheck.append(id);
        m_unchecked.insert(id);
        ScheduleCheck();
    }
    return id;
}

void CDownloadQueue::ScheduleCheck()
{
    // Many tasks handed over at once (a page of results) are asked about in one look.
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { CheckAdded(); }, Qt::QueuedConnection);
}

void CDownloadQueue::CheckAdded()
{
    m_checkQueued = false;
    QList<int> asked;
    QStringList paths;
    const QList<int> added = std::exchange(m_toCheck, {});
    for (int id : added) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || !m_unchecked.contains(id))
            continue;
        DeviceFacts dev;
        const QString path = m_services.device && m_services.device(it->deviceId, &dev) ? FinalPath(*it, dev)
                                                                                        : QString();
        if (path.isEmpty()) {
            m_unchecked.remove(id); // nothing to ask: its start says what is wrong
            continue;
        }
        asked << id;
        paths << path;
    }
    if (asked.isEmpty())
        return;
    LookOff([this, asked, paths] {
        QList<int> there;
        QStringList files;
        for (int i = 0; i < asked.size(); ++i)
            if (QFileInfo(paths.at(i)).isFile()) {
                there << asked.at(i);
                files << paths.at(i);
            }
        return [this, asked, there, files] { AddedChecked(asked, there, files); };
    });
}

void CDownloadQueue::AddedChecked(const QList<int>& asked, const QList<int>& there, const QStringList& files)
{
    for (int id : asked)
        m_unchecked.remove(id);
    QList<int> ids;
    QStringList named;
    for (int i = 0; i < there.size(); ++i) {
        auto it = m_tasks.find(there.at(i));
        // Removed or started meanwhile: nothing to ask.
        if (it == m_tasks.end() || it->state == DOWNLOAD_TASK::kFinished || !it->fullPath.isEmpty()
            || it->deviceDeleted)
            continue;
        m_asking.insert(it.key());
        SetWait(it.key(), it.value(), kWaitAsk);
        ids << it.key();
        named << files.at(i);
    }
    if (!ids.isEmpty())
        emit sig_downloadedAgain(ids, named);
}

void CDownloadQueue::AnswerDownloaded(const QList<int>& ids, bool again)
{
    for (int id : ids) {
        if (!m_asking.remove(id))
            continue;
        if (!again) {
            RemoveTask(id);
            continue;
        }
        if (auto it = m_tasks.find(id); it != m_tasks.end() && it->wait == kWaitAsk) {
            it->wait = kWaitNone;
            emit sig_changed(id);
        }
    }
}

int CDownloadQueue::Listed(const DOWNLOAD_TASK& task) const
{
    for (int id : m_exporting)
        if (const DOWNLOAD_TASK* t = FindTask(id);
            t && t->state != DOWNLOAD_TASK::kFinished && !t->deviceDeleted && SameRecord(*t, task))
            return id;
    return 0;
}

void CDownloadQueue::Record(DOWNLOAD_TASK& task)
{
    if (task.journalKey.isEmpty())
        task.journalKey = CDownloadJournal::NewKey();
    m_journal.Put(task.journalKey, task);
    ScheduleFlush();
}

void CDownloadQueue::Forget(DOWNLOAD_TASK& task)
{
    if (task.journalKey.isEmpty())
        return;
    m_journal.Remove(task.journalKey);
    task.journalKey.clear();
    ScheduleFlush();
}

void CDownloadQueue::ScheduleFlush()
{
    // Many tasks handed over at once are written in one go.
    if (m_flushQueued || !m_journal.Pending())
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { FlushJournal(); }, Qt::QueuedConnection);
}

bool CDownloadQueue::FlushJournal()
{
    m_flushQueued = false;
    QString why;
    if (m_journal.Flush(&why)) {
        if (!m_recordProblem.isEmpty()) {
            m_recordProblem.clear();
            qInfo("download list: %s is written again", qPrintable(CLineEscape::Escape(m_journal.Path())));
            emit sig_recordProblem(QString());
        }
        return true;
    }
    const QString problem = CInitLanguage::GetInstance()
                                ->Translate(QStringLiteral(
                                    LANG_KEY("PlayBack.The list of unfinished downloads %1 cannot be written (%2).")))
                                .arg(QDir::toNativeSeparators(m_journal.Path()), why.trimmed());
    if (problem != m_recordProblem) {
        m_recordProblem = problem;
        emit sig_recordProblem(problem);
        // The rows that wait for it say why.
        for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
            if (it->wait == kWaitRecord)
                emit sig_changed(it.key());
    }
    return false;
}

void CDownloadQueue::Restore(const QString& path)
{
    FlushJournal();
    // The record is in the data folder; what it names is looked at off this thread.
    m_journal = CDownloadJournal(path);
    QString problem;
    const QVector<CDownloadJournal::Entry> entries = m_journal.Read(&problem);
    const quint64 round = ++m_restoreRound;
    const QString folder = m_services.folder ? m_services.folder() : QString();
    LookOff([this, round, entries, problem, folder] {
        QVector<RestoreSeen> seen;
        for (const CDownloadJournal::Entry& e : entries) {
            RestoreSeen s;
            s.measured = e.task;
            const QString& file = e.task.fullPath;
            if (!file.isEmpty()) {
                s.own = OwnPath(folder, file);
                const QString part = CDownloadNames::PartPath(file);
                const bool rest = QFileInfo::exists(CDownloadNames::RestPath(file));
                s.partOrRest = s.own && (QFileInfo::exists(part) || rest);
                s.whole = s.own && !s.partOrRest && QFileInfo(file).isFile();
                s.written = s.own && (QFileInfo(part).size() > 0 || rest);
                s.measured.restMaybe = s.own && rest;
                if (s.own)
                    MeasurePart(s.measured);
            }
            seen << s;
        }
        return [this, round, entries, seen, problem] { Restored(round, entries, seen, problem); };
    });
}

void CDownloadQueue::MeasureStopped()
{
    if (m_measuring) {
        m_measureAgain = true; // one look at a time; the next follows it
        return;
    }
    QVector<QPair<int, DOWNLOAD_TASK>> rows;
    for (int id : m_exporting)
        if (const DOWNLOAD_TASK* t = FindTask(id); t && t->state == DOWNLOAD_TASK::kFailed && !t->fullPath.isEmpty())
            rows.append({id, *t});
    if (rows.isEmpty())
        return;
    m_measuring = true;
    LookOff([this, rows]() mutable {
        for (auto& row : rows)
            MeasurePart(row.second);
        return [this, rows] {
            m_measuring = false;
            for (const auto& row : rows) {
                auto it = m_tasks.find(row.first);
                if (it == m_tasks.end() || it->state != DOWNLOAD_TASK::kFailed || it->fileRound != row.second.fileRound
                    || it->partStamp == row.second.partStamp)
                    continue;
                it->partStamp = row.second.partStamp;
                it->reachedMs = row.second.reachedMs;
                emit sig_changed(row.first);
            }
            if (m_measureAgain) {
                m_measureAgain = false;
                MeasureStopped();
            }
        };
    });
}

void CDownloadQueue::LookOff(std::function<std::function<void()>()> look)
{
    ++m_looksOut;
    const std::function<void()> hold = m_services.beforeLook;
    m_looks.Post([this, look, hold] {
        if (hold)
            hold();
        const std::function<void()> answer = look();
        return std::function<void()>([this, answer] {
            --m_looksOut;
            answer();
        });
    });
}

void CDownloadQueue::Restored(quint64 round, const QVector<CDownloadJournal::Entry>& entries,
                              const QVector<RestoreSeen>& seen, const QString& problem)
{
    if (round != m_restoreRound)
        return; // a later Restore took its place
    QList<int> ids, written;
    for (int i = 0; i < entries.size(); ++i) {
        const CDownloadJournal::Entry& e = entries.at(i);
        bool taken = false;
        for (auto it = m_tasks.cbegin(); it != m_tasks.cend() && !taken; ++it)
            taken = it->journalKey == e.key;
        if (taken)
            continue;
        DOWNLOAD_TASK t = e.task;
        t.journalKey = e.key;
        DeviceFacts dev;
        if (!m_services.device || !m_services.device(t.deviceId, &dev)) {
            qInfo("download %s: its device is gone; not listed again",
                  qPrintable(CLineEscape::Escape(t.fullPath.isEmpty() ? e.key : t.fullPath)));
            Forget(t);
            continue;
        }
        const RestoreSeen& s = seen.at(i);
        if (!t.fullPath.isEmpty() && !s.own) {
            qWarning("download %s: its record names no file the list writes in the download folder %s; not listed "
                     "again, and nothing there is touched",
                     qPrintable(CLineEscape::Escape(t.fullPath)),
                     qPrintable(CLineEscape::Escape(m_services.folder ? m_services.folder() : QString())));
            Forget(t);
            continue;
        }
        if (s.whole) {
            // Whole, and named so, before the program ended: only its record was left.
            Forget(t);
            continue;
        }
        t.partStamp = s.measured.partStamp;
        t.reachedMs = s.measured.reachedMs;
        t.restMaybe = s.measured.restMaybe;
        t.state = DOWNLOAD_TASK::kPaused;
        t.cut = true;
        const int id = ++m_lastId;
        m_tasks[id] = t;
        m_exporting.append(id);
        ids << id;
        if (s.written)
            written << id;
    }
    emit sig_restored(ids, written, problem);
}

void CDownloadQueue::CheckDisk()
{
    const QString folder = m_services.folder ? m_services.folder() : QString();
    if (folder.isEmpty())
        return;
    QStringList parts;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        if (it->state != DOWNLOAD_TASK::kFinished && !it->fullPath.isEmpty())
            parts << CDownloadNames::PartPath(it->fullPath);
    if (!m_watch)
        m_watch = std::make_unique<CDownloadFolderWatch>();
    m_watch->Watch(folder, parts);
    const std::optional<CDownloadFolderWatch::Reading> seen = m_watch->Latest(folder, parts);
    if (!seen)
        return; // not looked at yet: nothing is judged
    const QList<int> order = m_exporting;
    for (int id : order) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || it->fullPath.isEmpty() || it->state == DOWNLOAD_TASK::kFinished || it->deviceDeleted
            || it->ending)
            continue;
        DOWNLOAD_TASK& task = it.value();
        const QString part = CDownloadNames::PartPath(task.fullPath);
        bool away = Away(*seen, task);
        if (seen->exists && seen->files.contains(part)) {
            // Its part file is there: this is its disk, whatever number it has now.
            if (task.folderDevice != seen->device) {
                task.folderDevice = seen->device;
                Record(task);
            }
        } else if (seen->exists && task.folderDevice == 0 && task.state == DOWNLOAD_TASK::kDownloading) {
            task.folderDevice = seen->device; // begun: the disk it began on
            Record(task);
        }
        if (away == task.diskAway)
            continue;
        task.diskAway = away;
        if (!away) {
            qInfo("download %s: the disk of its folder is back", qPrintable(CLineEscape::Escape(task.fullPath)));
            task.wait = kWaitNone;
            emit sig_changed(id);
            continue;
        }
        qWarning("download %s: the disk of its folder %s is not there; it waits for it",
                 qPrintable(CLineEscape::Escape(task.fullPath)), qPrintable(CLineEscape::Escape(folder)));
        // Nothing more goes into the empty folder in its place.
        if (task.state == DOWNLOAD_TASK::kDownloading)
            Requeue(id, task);
        if (task.state == DOWNLOAD_TASK::kQueued)
            SetWait(id, task, kWaitDiskAway);
        else
            emit sig_changed(id);
    }
}

bool CDownloadQueue::Away(const CDownloadFolderWatch::Reading& seen, const DOWNLOAD_TASK& task)
{
    // Only a download that began on a disk can tell that disk is away.
    if (!seen.exists)
        return task.folderDevice != 0;
    if (task.fullPath.isEmpty() || seen.files.contains(CDownloadNames::PartPath(task.fullPath)))
        return false;
    return task.folderDevice != 0 && seen.device != task.folderDevice;
}

bool CDownloadQueue::OwnPath(const QString& folder, const QString& path)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo file(path);
    // In the download folder itself, however either is spelled (links resolved).
    const QString here = QFileInfo(folder).canonicalFilePath();
    const QString there = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (here.isEmpty() ? QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(folder) : there != here)
        return false;
    // A name of the form the list gives; never a part or rest name itself.
    const QString name = file.fileName();
    const QString ext = file.suffix().toLower();
    static const QStringList kExtensions = {QStringLiteral("jpg"), QStringLiteral("h264"), QStringLiteral("avi"),
                                            QStringLiteral("mp4")};
    if (!name.startsWith(QLatin1String("00_")) || !kExtensions.contains(ext)
        || name.contains(QLatin1String(".part."), Qt::CaseInsensitive))
        return false;
    // What would be read or written under its names is a plain file (or nothing), never a link or
    // a special file put there.
    for (const QString& own : {path, CDownloadNames::PartPath(path), CDownloadNames::RestPath(path)}) {
        struct stat st = {};
        if (::lstat(QFile::encodeName(own).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return false;
    }
    return true;
}

QString CDownloadQueue::FinalPath(const DOWNLOAD_TASK& task, const DeviceFacts& dev) const
{
    const QString folder = m_services.folder ? m_services.folder() : QString();
    if (folder.isEmpty())
        return QString();
    const int setting = m_services.recordSetting ? m_services.recordSetting() : 0;
    if (task.kind == DOWNLOAD_TASK::kByFile) {
        if (task.entries.isEmpty())
            return QString();
        const VG_Record_File_Info& first = task.entries.first();
        const QString ext = CDownloadNames::Extension(first.picture != 0, dev.sdkNumber, setting);
        return CDownloadNames::JoinPath(folder,
                                        CDownloadNames::FileName(dev.sdkNumber, dev.Text(), task.channel,
                                                                 quint32(first.startTime), ext, m_services.zone));
    }
    // A task with entries takes its range from its first entry (as AddTask does).
    const bool entry = task.entryFlag && !task.entries.isEmpty();
    const qint64 start = quint32(entry ? task.entries.first().startTime : task.startTime);
    const qint64 end = quint32(entry ? task.entries.first().endTime : task.endTime);
    const QString ext = CDownloadNames::Extension(false, dev.sdkNumber, setting);
    return CDownloadNames::JoinPath(
        folder, CDownloadNames::TimeRangeName(dev.address, task.channel, start, end, ext, m_services.zone));
}

QStringList CDownloadQueue::Claimed(int id) const
{
    QStringList claimed;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        if (it.key() != id && it->state != DOWNLOAD_TASK::kFinished && !it->fullPath.isEmpty())
            claimed << it->fullPath;
    return claimed;
}

QString CDownloadQueue::FreePath(const QString& path, const QStringList& claimed)
{
    constexpr int kMaxCopies = 999;
    if (path.isEmpty())
        return QString();
    for (int n = 1; n <= kMaxCopies; ++n) {
        const QString candidate = n == 1 ? path : CDownloadNames::Numbered(path, n);
        if (claimed.contains(candidate) || QFileInfo::exists(candidate)
            || QFileInfo::exists(CDownloadNames::PartPath(candidate)))
            continue;
        return candidate;
    }
    return QString();
}

QString CDownloadQueue::MakeWhole(const QString& fullPath, const QStringList& claimed)
{
    const QString part = CDownloadNames::PartPath(fullPath);
    if (!QFileInfo::exists(part))
        return fullPath; // nothing was written (a file without a picture is not kept)
    // Its own part file aside, the name is free unless a file took it meanwhile.
    const QString whole = QFileInfo::exists(fullPath) ? FreePath(fullPath, claimed) : fullPath;
    if (whole.isEmpty() || !QFile::rename(part, whole))
        return QString();
    return whole;
}

bool CDownloadQueue::EndsShort(DOWNLOAD_TASK& task)
{
    task.reachedMs = -1;
    const QString part = CDownloadNames::PartPath(task.fullPath);
    // The times travel as 32-bit counts of seconds (as in the file name).
    const qint64 askedMs = (qint64(quint32(task.endTime)) - qint64(quint32(task.startTime))) * 1000;
    const bool picture = !task.entries.isEmpty() && task.entries.first().picture != 0;
    // A record's span is what the device holds; a time range may reach past its recordings (before
    // the first, after the last), so there the device's end mark alone says it sent all it has.
    if (task.kind != DOWNLOAD_TASK::kByFile || picture || askedMs <= kWholeSlackMs || !QFileInfo(part).isFile())
        return false;
    // The file's time stamps count from its first picture, and the device begins at the start
    // asked: its length is how far into the asked time it reaches.
    qint64 lengthMs = 0;
    QString why;
    if (!CLocalRecordFiles::ReadLengthMs(part, &lengthMs, &why)) {
        // No time stamps to go by: the device's end mark is all there is to trust.
        qInfo("download %s: its length cannot be read (%s); taken as whole on the device's end mark",
              qPrintable(CLineEscape::Escape(part)), qPrintable(CLineEscape::Escape(why)));
        return false;
    }
    if (lengthMs + kWholeSlackMs >= askedMs)
        return false;
    task.reachedMs = lengthMs;
    return true;
}

bool CDownloadQueue::MeasurePart(DOWNLOAD_TASK& task)
{
    if (task.fullPath.isEmpty())
        return false;
    const QFileInfo part(CDownloadNames::PartPath(task.fullPath));
    if (!part.isFile()) {
        // Gone (removed by hand): the row no longer speaks of what it held.
        if (task.partStamp == qMakePair(qint64(-1), qint64(-1)))
            return false;
        task.partStamp = {-1, -1};
        task.reachedMs = -1;
        return true;
    }
    const QPair<qint64, qint64> stamp{part.size(), part.lastModified().toMSecsSinceEpoch()};
    if (stamp == task.partStamp)
        return false;
    task.partStamp = stamp;
    // What the file holds, rather than the device's last position: the two differ by what was
    // on its way when the download stopped.
    qint64 lengthMs = 0;
    QString why;
    if (CLocalRecordFiles::ReadLengthMs(part.filePath(), &lengthMs, &why))
        task.reachedMs = lengthMs;
    return true;
}

void CDownloadQueue::PlayedFile(const QString& path, std::function<void(const QString&)> answer)
{
    LookOff([path, answer] {
        QString played = path;
        const QFileInfo info(path);
        if (!info.exists() || info.size() == 0)
            played.replace(QLatin1String(".avi"), QLatin1String(".h265"));
        return std::function<void()>([answer, played] { answer(played); });
    });
}

const DOWNLOAD_TASK* CDownloadQueue::FindTask(int id) const
{
    const auto it = m_tasks.constFind(id);
    return it == m_tasks.cend() ? nullptr : &it.value();
}

qint64 CDownloadQueue::NowMs() const
{
    return m_services.nowMs ? m_services.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void CDownloadQueue::SetWait(int id, DOWNLOAD_TASK& task, int wait)
{
    // A retry's countdown changes every tick; the other reasons only when they change.
    if (task.wait == wait && wait != kWaitRetry)
        return;
    task.wait = wait;
    if (wait != kWaitNone)
        emit sig_waiting(id, wait);
}

void CDownloadQueue::CheckSessions(qint64 now)
{
    // A task whose device is gone never starts again: it stops instead of waiting for ever.
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        DeviceFacts dev;
        if (!(m_services.device && m_services.device(it->deviceId, &dev)))
            EndForDeletedDevice(it.key(), it.value());
    }
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (!it->held)
            continue;
        DeviceFacts dev;
        const bool known = m_services.device && m_services.device(it->deviceId, &dev);
        if (!known || !dev.loggedIn || dev.login != it->login)
            DropHold(it.key(), it.value());
    }
    // A running download whose device logged out or in anew has lost its session, whatever the
    // module says of it later: its silence is a break, never an end.
    auto running = m_tasks.find(m_running);
    if (running != m_tasks.end() && running->state == DOWNLOAD_TASK::kDownloading && !running->ending) {
        DeviceFacts dev;
        const bool known = m_services.device && m_services.device(running->deviceId, &dev);
        if (!known || !dev.loggedIn || dev.login != running->login) {
            Interrupt(
                m_running, running.value(),
                CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.The session with the device ended")));
            return;
        }
    }
    // Silence is measured on data: only progress counts. A module that still holds the session
    // answers every question, also for a download the device took but never feeds.
    auto run = m_tasks.find(m_running);
    if (run == m_tasks.end() || run->state != DOWNLOAD_TASK::kDownloading || run->ending
        || now - run->heardMs < kSilenceMs)
        return;
    BreakOff(m_running, run.value(),
             CInitLanguage::GetInstance()
                 ->Translate(QStringLiteral("PlayBack.The device sent nothing for %1 s"))
                 .arg(kSilenceMs / 1000));
}

void CDownloadQueue::Tick()
{
    const qint64 now = NowMs();
    // Tasks just added are asked about before any start's look, so their answer comes first (the
    // looks answer in order).
    if (m_checkQueued)
        CheckAdded();
    // A record that could not be written is tried again until it is.
    if (!m_recordProblem.isEmpty() && m_journal.Pending())
        FlushJournal();
    CheckSessions(now);
    CheckDisk();
    // A stopped row says what its part file holds, also once the module has finished closing it.
    MeasureStopped();
    const QList<int> rows = m_exporting;
    // What a try brought joins its part file, one file at a time, before the task goes on.
    if (m_joining == 0)
        for (int id : rows)
            // An end mark's rest joins before the end is judged; a break's once it was judged.
            if (auto it = m_tasks.find(id); it != m_tasks.end() && !it->held
                && (it->ending == (it->state == DOWNLOAD_TASK::kDownloading)) && HasRest(*it)) {
                BeginJoin(id, *it);
                break;
            }
    // A start whose look the folder holds says so after a while.
    if (auto it = m_tasks.find(m_starting); it != m_tasks.end() && now - m_startingSince >= kFolderNoticeMs)
        SetWait(m_starting, it.value(), kWaitFolder);
    bool free = m_running == 0 && m_starting == 0;
    const QList<int> order = m_exporting;
    for (int id : order) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || it->state != DOWNLOAD_TASK::kQueued || m_joining == id || HasRest(*it) || it->ending
            || m_starting == id || m_asking.contains(id))
            continue;
        DeviceFacts dev;
        if (!m_services.device || !m_services.device(it->deviceId, &dev))
            continue;
        const int wait = StartWait(*it, dev, now, free);
        if (wait != kWaitNone) {
            SetWait(id, it.value(), wait);
            continue;
        }
        if (it->held) {
            // Paused at the device: it goes on from where it stopped. Should the module have lost
            // the session, its answer says so and the task starts anew.
            it->held = false;
            it->state = DOWNLOAD_TASK::kDownloading;
            it->wait = kWaitNone;
            it->heardMs = now;
            it->resumed = true;
            m_running = id;
            free = false;
            if (m_services.pause)
                m_services.pause(it->sessionId, SessionKind(*it), false);
            emit sig_changed(id);
            continue;
        }
        // A paused download of the same channel lets it go: the device plays one job per channel.
        for (auto other = m_tasks.begin(); other != m_tasks.end(); ++other)
            if (other.key() != id && other->held && other->deviceId == it->deviceId && other->channel == it->channel)
                DropHold(other.key(), other.value());
        BeginStart(id, it.value());
        free = false;
    }
}

int CDownloadQueue::StartWait(const DOWNLOAD_TASK& task, const DeviceFacts& dev, qint64 now, bool free) const
{
    if (task.diskAway)
        return kWaitDiskAway;
    if (!dev.loggedIn && dev.loggedOut)
        return kWaitLoggedOut; // no countdown: it waits for someone to log the device in
    if (task.retryAtMs > now)
        return kWaitRetry;
    if (!dev.loggedIn)
        return kWaitOffline;
    if (m_services.playing && m_services.playing(task.deviceId, task.channel))
        return kWaitPlaying;
    // Nothing runs: the start under way claims a folder whose disk was away.
    if (!free && m_folderAway && m_running == 0)
        return kWaitDiskAway;
    if (!free)
        return kWaitTurn;
    return kWaitNone;
}

void CDownloadQueue::BeginStart(int id, DOWNLOAD_TASK& task)
{
    const QString folder = m_services.folder ? m_services.folder() : QString();
    if (folder.isEmpty()) {
        Fail(id, task);
        return;
    }
    m_starting = id;
    m_startingSince = NowMs();
    // Nothing is written into the folder, nor the folder made, before its disk is known to be
    // there: an empty mount point in its place is on the system disk.
    std::function<bool(const QString&, QString*)> claim = m_services.claimFolder;
    if (!claim)
        claim = [](const QString& f, QString* why) {
            CStorageIndex* index = CStorageIndex::PeekInstance();
            return !index || index->ClaimFolder(f, why);
        };
    if (!m_claims)
        m_claims = std::make_unique<CRecordDiskLook>();
    ++m_looksOut;
    const quint64 round = task.fileRound;
    // The download folder's own lane: another folder that does not answer holds no start.
    m_claims->Run(
        folder,
        [claim, folder] {
            QString why;
            const bool here = claim(folder, &why);
            return QVariant(QStringList{here ? QStringLiteral("1") : QString(), why});
        },
        [this, id, round, folder](const QVariant& answer) {
            --m_looksOut;
            const QStringList said = answer.toStringList();
            FolderClaimed(id, round, folder, !said.value(0).isEmpty(), said.value(1));
        });
}

void CDownloadQueue::FolderClaimed(int id, quint64 round, const QString& folder, bool here, const QString& why)
{
    auto it = m_tasks.find(id);
    const bool current = m_starting == id && folder == (m_services.folder ? m_services.folder() : QString());
    if (!current || it == m_tasks.end() || it->state != DOWNLOAD_TASK::kQueued || it->held || it->ending
        || it->fileRound != round) {
        if (m_starting == id)
            m_starting = 0; // stale: the next tick asks anew
        return;
    }
    DOWNLOAD_TASK& task = it.value();
    if (!here && why.isEmpty()) {
        m_starting = 0;
        if (!m_folderAway)
            qWarning("download list: the disk of the download folder %s is not there (its mark is not in it); "
                     "downloads wait for it",
                     qPrintable(CLineEscape::Escape(folder)));
        m_folderAway = true;
        SetWait(id, task, kWaitDiskAway);
        // The other queued rows say so too.
        for (auto other = m_tasks.begin(); other != m_tasks.end(); ++other)
            if (other.key() != id && other->state == DOWNLOAD_TASK::kQueued && other->wait == kWaitTurn)
                SetWait(other.key(), other.value(), kWaitDiskAway);
        return;
    }
    if (m_folderAway) {
        qInfo("download list: the disk of the download folder %s is back", qPrintable(CLineEscape::Escape(folder)));
        m_folderAway = false;
        if (task.wait == kWaitDiskAway)
            task.wait = kWaitNone;
    }
    if (!why.isEmpty()) {
        m_starting = 0;
        task.lastError = why;
        Fail(id, task);
        return;
    }
    LookForStart(id, task, folder);
}

void CDownloadQueue::LookForStart(int id, DOWNLOAD_TASK& task, const QString& folder)
{
    DeviceFacts dev;
    if (!m_services.device || !m_services.device(task.deviceId, &dev)) {
        m_starting = 0;
        return;
    }
    // The name is chosen at the first start and kept: a later try writes the same part file anew.
    const QString named = task.fullPath;
    const QString wanted = named.isEmpty() ? FinalPath(task, dev) : QString();
    const QStringList claimed = Claimed(id);
    const auto freeBytes = m_services.freeBytes;
    DOWNLOAD_TASK copy = task;
    const quint64 round = task.fileRound;
    LookOff([id, round, folder, named, wanted, claimed, freeBytes, copy, this]() mutable {
        StartSeen seen;
        seen.problem = FolderProblem(folder, freeBytes);
        if (seen.problem.isEmpty()) {
            seen.path = named.isEmpty() ? FreePath(wanted, claimed) : named;
            copy.fullPath = seen.path;
            seen.restFrom = seen.path.isEmpty() ? 0 : ResumeSecond(copy);
        }
        return [this, id, round, named, seen] { Started(id, round, named, seen); };
    });
}

void CDownloadQueue::Started(int id, quint64 round, const QString& pathAsked, const StartSeen& seen)
{
    if (m_starting == id)
        m_starting = 0;
    auto it = m_tasks.find(id);
    // Anything the list did to the task meanwhile makes the look stale: the next tick asks anew.
    if (it == m_tasks.end() || it->state != DOWNLOAD_TASK::kQueued || it->held || it->ending || it->fileRound != round
        || it->fullPath != pathAsked
        || (pathAsked.isEmpty() && !seen.path.isEmpty() && Claimed(id).contains(seen.path)))
        return;
    // A whole file of its record is there: it waits for the operator's word.
    if (m_unchecked.contains(id) || m_asking.contains(id))
        return;
    DOWNLOAD_TASK& task = it.value();
    if (task.wait == kWaitFolder)
        task.wait = kWaitNone;
    DeviceFacts dev;
    if (!m_services.device || !m_services.device(task.deviceId, &dev))
        return;
    if (const int wait = StartWait(task, dev, NowMs(), m_running == 0); wait != kWaitNone) {
        SetWait(id, task, wait);
        return;
    }
    bool waits = false;
    if (Start(id, task, dev, seen, &waits))
        return;
    if (waits) {
        SetWait(id, task, kWaitRecord);
        return;
    }
    // A start the handle refuses is a failure of that task; the next tick goes on with the rest.
    Fail(id, task);
}

bool CDownloadQueue::Start(int id, DOWNLOAD_TASK& task, const DeviceFacts& dev, const StartSeen& seen, bool* waits)
{
    const QString folder = m_services.folder ? m_services.folder() : QString();
    if (folder.isEmpty())
        return false;
    if (!seen.problem.isEmpty()) {
        task.lastError = seen.problem;
        return false;
    }
    if (task.fullPath.isEmpty()) {
        task.fullPath = seen.path;
        if (task.fullPath.isEmpty())
            return false;
        // The disk it begins on, as last seen (off this thread).
        if (const auto seen = m_watch ? m_watch->Latest(folder, {}) : std::nullopt; seen && seen->exists)
            task.folderDevice = seen->device;
        // On the disk before the part file is: whatever ends the program from here on, the part
        // file is known as the list's own at the next start. A record that cannot be written
        // holds the download back: a part file no record names would be lost to the next start.
        Record(task);
        if (!FlushJournal()) {
            task.fullPath.clear();
            Record(task);
            *waits = true;
            return false;
        }
    }
    // Written under a name of its own until whole: a cut download is never taken for a whole one.
    const QString part = CDownloadNames::PartPath(task.fullPath);
    if (!CDownloadNames::FitsHandle(part))
        return false;
    // What the last try brought joined the part file (Tick waits for that): this try asks only
    // for what is missing.
    task.restFrom = seen.restFrom;
    const QString rest = CDownloadNames::RestPath(task.fullPath);
    if (task.restFrom > 0 && !CDownloadNames::FitsHandle(rest))
        task.restFrom = 0;
    int session = 0;
    if (task.kind == DOWNLOAD_TASK::kByFile && task.restFrom == 0) {
        if (task.entries.isEmpty())
            return false;
        Series_Play_Info_t info;
        info.entries = task.entries;
        info.deviceId = task.deviceId;
        info.channel = task.channel;
        info.picture = task.entries.first().picture != 0;
        if (!m_services.downloadFile || !m_services.downloadFile(&info, part))
            return false;
        session = info.sessionId;
    } else {
        Time_Play_Info_t r;
        r.deviceId = task.deviceId;
        r.channel = task.channel;
        r.rangeStart = task.restFrom > 0 ? task.restFrom : task.startTime;
        r.rangeEnd = task.endTime;
        if (!m_services.downloadByTime || !m_services.downloadByTime(&r, task.restFrom > 0 ? rest : part))
            return false;
        session = r.requestId;
    }
    task.sessionId = session;
    ++task.fileRound;
    task.state = DOWNLOAD_TASK::kDownloading;
    task.wait = kWaitNone;
    task.held = false;
    task.login = dev.login;
    task.heardMs = NowMs();
    task.furthest = 0;
    task.reachedMs = -1;
    task.partStamp = {-1, -1};
    task.resumed = false;
    task.cut = false;
    task.restMaybe = task.restFrom > 0;
    m_running = id;
    emit sig_started(id);
    return true;
}

void CDownloadQueue::StopSession(DOWNLOAD_TASK& task)
{
    if (task.sessionId == 0)
        return;
    ++task.fileRound;
    if (SessionKind(task) == DOWNLOAD_TASK::kByFile) {
        if (m_services.stopFile)
            m_services.stopFile(task.sessionId);
    } else if (m_services.stopByTime) {
        m_services.stopByTime(task.sessionId);
    }
}

void CDownloadQueue::Fail(int id, DOWNLOAD_TASK& task)
{
    task.state = DOWNLOAD_TASK::kFailed;
    task.wait = kWaitNone;
    task.held = false;
    task.ending = false;
    if (m_running == id)
        m_running = 0;
    emit sig_failed(id);
    // What its part file holds is said once measured (off this thread).
    MeasureStopped();
}

void CDownloadQueue::ReportProgress(int session, int pose, qint64 total)
{
    if (m_running == 0 || session == 0)
        return;
    auto it = m_tasks.find(m_running);
    // An end under judgement takes nothing more.
    if (it == m_tasks.end() || it->sessionId != session || it->state != DOWNLOAD_TASK::kDownloading || it->ending)
        return;
    const int id = m_running;
    // A try that goes on from a cut part file reports its own share: shown as the whole's.
    const qint64 span = qint64(it->endTime) - qint64(it->startTime);
    if (it->restFrom > 0 && pose >= 0 && pose < 10000 && span > 0) {
        const qint64 done = qint64(it->restFrom) - qint64(it->startTime);
        pose = int(qBound(qint64(0), (done * 1000 + qint64(pose) * (span - done)) / span, qint64(1000)));
    }
    // Progress is the position moving on: a device that keeps reporting where it stands sends
    // nothing, and falls silent as one that reports nothing.
    if (pose > it->furthest) {
        it->furthest = pose;
        it->heardMs = NowMs();
    }
    if (pose > 0 && !it->partWritten) {
        it->partWritten = true;
        Record(it.value());
    }
    it->resumed = false;
    if (pose >= 0 && pose < 10000) {
        if (it->faulted && pose > 0) {
            it->faulted = false; // under way again: the row no longer speaks of the fault
            emit sig_changed(id);
        }
        emit sig_progress(id, pose, total);
    } else if (pose == 10000) {
        // The rest of a try that went on from a cut part file belongs at its end (the SDK
        // finished the file before its end mark): the end is judged once it joined.
        if (HasRest(it.value())) {
            it->ending = true;
            if (m_joining == 0)
                BeginJoin(id, it.value());
            return;
        }
        EndOfTry(id, it.value());
    }
}

void CDownloadQueue::EndOfTry(int id, DOWNLOAD_TASK& task)
{
    // The end mark alone does not make it whole: its pictures must reach the end asked, read off
    // this thread.
    task.ending = true;
    const quint64 round = task.fileRound;
    DOWNLOAD_TASK copy = task;
    LookOff([this, id, round, copy]() mutable {
        const bool isShort = EndsShort(copy);
        const qint64 reached = copy.reachedMs;
        return [this, id, round, isShort, reached] { EndJudged(id, round, isShort, reached); };
    });
}

void CDownloadQueue::EndJudged(int id, quint64 round, bool isShort, qint64 reachedMs)
{
    auto it = m_tasks.find(id);
    if (it == m_tasks.end() || !it->ending || it->fileRound != round || it->state != DOWNLOAD_TASK::kDownloading)
        return; // ended otherwise meanwhile (removed, its device deleted)
    DOWNLOAD_TASK& task = it.value();
    task.ending = false;
    task.reachedMs = reachedMs;
    // A short file goes the way of a stall: tried again, at last kept under its part name.
    if (isShort) {
        Interrupt(id, task,
                  CInitLanguage::GetInstance()->Translate(
                      QStringLiteral("PlayBack.The device ended the download before the end asked")));
        return;
    }
    StopSession(task);
    Complete(id, task);
}

void CDownloadQueue::Complete(int id, DOWNLOAD_TASK& task)
{
    // Nothing else acts on it while it takes its name; the next download waits for that.
    task.ending = true;
    ++task.fileRound;
    const QString fullPath = task.fullPath;
    const QStringList claimed = Claimed(id);
    LookOff([this, id, fullPath, claimed] {
        const QString whole = MakeWhole(fullPath, claimed);
        return [this, id, whole] { Named(id, whole); };
    });
}

void CDownloadQueue::Named(int id, const QString& whole)
{
    if (m_running == id)
        m_running = 0;
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return; // removed meanwhile: the file took its name all the same
    DOWNLOAD_TASK& task = it.value();
    task.ending = false;
    if (whole.isEmpty()) {
        task.lastError = CInitLanguage::GetInstance()->Translate(
            QStringLiteral("PlayBack.The downloaded file cannot take its name in the folder"));
        Fail(id, task);
        return;
    }
    task.fullPath = whole;
    task.state = DOWNLOAD_TASK::kFinished;
    task.wait = kWaitNone;
    task.held = false;
    task.faulted = false;
    Forget(task);
    m_exporting.removeAll(id);
    m_exported.append(id);
    emit sig_finished(id);
}

bool CDownloadQueue::HoldsAll(const DOWNLOAD_TASK& task)
{
    const QString part = CDownloadNames::PartPath(task.fullPath);
    const qint64 askedMs = (qint64(quint32(task.endTime)) - qint64(quint32(task.startTime))) * 1000;
    const bool picture = !task.entries.isEmpty() && task.entries.first().picture != 0;
    if (task.fullPath.isEmpty() || picture || askedMs <= 0 || !QFileInfo(part).isFile())
        return false;
    // Its pictures count from the start asked: reaching the end asked, nothing of it is missing,
    // whether or not the end mark came after them.
    qint64 lengthMs = 0;
    QString why;
    return CLocalRecordFiles::ReadLengthMs(part, &lengthMs, &why) && lengthMs + kWholeSlackMs >= askedMs;
}

void CDownloadQueue::BeginJoin(int id, DOWNLOAD_TASK& task)
{
    ++task.fileRound;
    const QString part = CDownloadNames::PartPath(task.fullPath);
    const QString rest = CDownloadNames::RestPath(task.fullPath);
    m_joining = id;
    std::function<bool(const QString&, const QString&, QString*, qint64*)> append = m_services.appendRest;
    if (!append)
        append = [](const QString& to, const QString& from, QString* why, qint64* added) {
            return CLocalRecordFiles::AppendRest(to, from, why, added);
        };
    const auto join = std::make_shared<JoinState>();
    m_join = join;
    m_joinPart = part;
    task.restMaybe = false;
    DOWNLOAD_TASK measured = task;
    // Off the window's thread: an AVI or MP4 part file is written anew, a while for a large one.
    m_joinThread = std::thread([this, id, part, rest, append, join, measured]() mutable {
        // A try may end before its rest file was made.
        if (QFileInfo::exists(rest)) {
            QString why;
            qint64 added = 0;
            if (append(part, rest, &why, &added))
                qInfo("download %s: %lld pictures added from the try that went on from it",
                      qPrintable(CLineEscape::Escape(part)), added);
            else
                qWarning("download %s: what the last try brought is left out (%s)",
                         qPrintable(CLineEscape::Escape(part)), qPrintable(CLineEscape::Escape(why)));
            QFile::remove(rest);
        }
        // What the queue judges next, read here too.
        const bool holdsAll = HoldsAll(measured);
        MeasurePart(measured);
        const std::lock_guard<std::mutex> lock(join->mutex);
        join->done = true;
        join->ended.notify_all();
        // The queue is there to take the call unless it left this join at its end; a call posted
        // before it goes goes with it.
        if (!join->left)
            QMetaObject::invokeMethod(
                this, [this, id, holdsAll, measured] { OnJoined(id, holdsAll, measured); }, Qt::QueuedConnection);
    });
}

void CDownloadQueue::OnJoined(int id, bool holdsAll, const DOWNLOAD_TASK& measured)
{
    if (m_joinThread.joinable())
        m_joinThread.join();
    m_joining = 0;
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return; // removed meanwhile: its part file keeps what joined
    DOWNLOAD_TASK& task = it.value();
    ++task.fileRound;
    if (task.ending && task.state == DOWNLOAD_TASK::kDownloading) {
        EndOfTry(id, task);
        return;
    }
    // Broken off after its last picture (the end mark lost on the way): nothing is missing.
    if ((task.state == DOWNLOAD_TASK::kQueued || task.state == DOWNLOAD_TASK::kFailed || task.cut)
        && !task.deviceDeleted && !task.ending && holdsAll) {
        CompleteHeld(id, task);
        return;
    }
    // A stopped row says what its part file holds now.
    if ((task.state == DOWNLOAD_TASK::kFailed || task.cut) && measured.partStamp != task.partStamp) {
        task.partStamp = measured.partStamp;
        task.reachedMs = measured.reachedMs;
        emit sig_changed(id);
    }
}

void CDownloadQueue::CompleteHeld(int id, DOWNLOAD_TASK& task)
{
    qInfo("download %s: its pictures reach the end asked; whole without the device's end mark",
          qPrintable(CLineEscape::Escape(task.fullPath)));
    Complete(id, task);
}

int CDownloadQueue::ResumeSecond(const DOWNLOAD_TASK& task)
{
    const QString part = CDownloadNames::PartPath(task.fullPath);
    const bool picture = !task.entries.isEmpty() && task.entries.first().picture != 0;
    if (picture || !QFileInfo(part).isFile())
        return 0;
    qint64 keyMs = 0;
    QString why;
    if (!CLocalRecordFiles::ResumeMs(part, &keyMs, &why))
        return 0; // nothing to go on from: the try starts anew
    // The device begins at a key picture at or before the second asked; the join leaves out
    // what the part file holds already.
    const qint64 second = keyMs / 1000;
    if (second <= qint64(quint32(task.startTime)) || second > qint64(quint32(task.endTime)))
        return 0;
    return int(second);
}

void CDownloadQueue::SetDownloadStatus(int session, int status, const QString& reason)
{
    if (status != DOWNLOAD_TASK::kFailed || session == 0)
        return;
    const QList<int> order = m_exporting;
    for (int id : order) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || it->sessionId != session)
            continue;
        DOWNLOAD_TASK& task = it.value();
        if (task.held) {
            // Lost while paused or waiting its turn after a resume: it starts anew on its turn.
            DropHold(id, task);
            continue;
        }
        if (task.state != DOWNLOAD_TASK::kDownloading || task.ending)
            continue; // already failed, waiting for its next try, or its end mark came
        Interrupt(id, task, reason);
    }
}

void CDownloadQueue::ReportPauseAnswer(int session, int result)
{
    if (session == 0)
        return;
    const QList<int> order = m_exporting;
    for (int id : order) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end() || it->sessionId != session)
            continue;
        DOWNLOAD_TASK& task = it.value();
        // The module holds the session: that says nothing of data arriving, so it changes nothing.
        if (result == 0)
            continue;
        if (task.held) {
            DropHold(id, task);
        } else if (task.state == DOWNLOAD_TASK::kDownloading && task.resumed) {
            // The resumed session was gone: started anew at once, no fault of the download.
            StopSession(task);
            task.state = DOWNLOAD_TASK::kQueued;
            task.resumed = false;
            task.wait = kWaitNone;
            if (m_running == id)
                m_running = 0;
            emit sig_changed(id);
        } else if (task.state == DOWNLOAD_TASK::kDownloading) {
            BreakOff(id, task,
                     CInitLanguage::GetInstance()->Translate(
                         QStringLiteral("PlayBack.The device stopped sending the download")));
        }
    }
}

void CDownloadQueue::BreakOff(int id, DOWNLOAD_TASK& task, const QString& reason)
{
    // The module may still hold the session; closing it frees the channel for the next try.
    StopSession(task);
    if (m_running == id)
        m_running = 0;
    // A folder that can take nothing more explains the break better than the stream's end. One
    // whose disk is away (as last seen) is left alone: the next look says so and it waits.
    const QString folder = m_services.folder ? m_services.folder() : QString();
    const QString part = task.fullPath.isEmpty() ? QString() : CDownloadNames::PartPath(task.fullPath);
    const auto seen = m_watch && !folder.isEmpty()
        ? m_watch->Latest(folder, part.isEmpty() ? QStringList() : QStringList{part})
        : std::nullopt;
    const bool away = seen && Away(*seen, task);
    // Judged once the part file and the folder were looked at, off this thread; nothing else acts
    // on it meanwhile.
    task.state = DOWNLOAD_TASK::kQueued;
    task.wait = kWaitNone;
    task.resumed = false;
    task.ending = true;
    const quint64 round = task.fileRound;
    const DOWNLOAD_TASK copy = task;
    const auto freeBytes = m_services.freeBytes;
    LookOff([this, id, round, reason, copy, folder, away, freeBytes] {
        // Broken off after its last picture (the end mark lost on the way): nothing is missing.
        // With the rest of a try still to join, that is judged once it joined.
        const bool rest = HasRest(copy) && QFileInfo::exists(CDownloadNames::RestPath(copy.fullPath));
        const bool holdsAll = !rest && HoldsAll(copy);
        const QString problem = holdsAll || folder.isEmpty() || away ? QString() : FolderProblem(folder, freeBytes);
        return [this, id, round, reason, rest, holdsAll, problem] {
            BreakJudged(id, round, reason, rest, holdsAll, problem);
        };
    });
}

void CDownloadQueue::BreakJudged(int id, quint64 round, const QString& reason, bool rest, bool holdsAll,
                                 const QString& problem)
{
    auto it = m_tasks.find(id);
    if (it == m_tasks.end() || !it->ending)
        return;
    DOWNLOAD_TASK& task = it.value();
    task.ending = false;
    if (task.deviceDeleted || task.state != DOWNLOAD_TASK::kQueued || task.fileRound != round) {
        emit sig_changed(id); // ended otherwise meanwhile
        return;
    }
    // The try closed before it made its rest file: nothing to join.
    if (!rest)
        task.restMaybe = false;
    if (holdsAll) {
        CompleteHeld(id, task);
        return;
    }
    task.lastError = problem.isEmpty() ? reason : problem;
    if (task.retries >= kMaxRetries) {
        Fail(id, task);
        return;
    }
    ++task.retries;
    task.faulted = true;
    task.state = DOWNLOAD_TASK::kQueued;
    task.retryAtMs = NowMs() + RetryDelayMs(task.retries);
    SetWait(id, task, kWaitRetry);
}

void CDownloadQueue::Interrupt(int id, DOWNLOAD_TASK& task, const QString& reason)
{
    DeviceFacts dev;
    const bool known = m_services.device && m_services.device(task.deviceId, &dev);
    if (!known || dev.loggedIn || !dev.loggedOut) {
        BreakOff(id, task, reason);
        return;
    }
    // Logged out on purpose: no fault of the download and no try spent; it starts again, made
    // anew, once the device is logged in.
    Requeue(id, task);
    task.lastError = CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.The device was logged out"));
    SetWait(id, task, kWaitLoggedOut);
}

void CDownloadQueue::Requeue(int id, DOWNLOAD_TASK& task)
{
    StopSession(task);
    if (m_running == id)
        m_running = 0;
    task.state = DOWNLOAD_TASK::kQueued;
    task.resumed = false;
    task.retryAtMs = 0;
}

void CDownloadQueue::DropHold(int id, DOWNLOAD_TASK& task)
{
    StopSession(task);
    task.held = false;
    emit sig_changed(id);
}

void CDownloadQueue::SetTaskPaused(int id, bool paused)
{
    auto it = m_tasks.find(id);
    if (it == m_tasks.end() || it->state == DOWNLOAD_TASK::kFinished || it->deviceDeleted)
        return;
    DOWNLOAD_TASK& task = it.value();
    task.faulted = false; // the operator's step: the row says what it does now
    if (!paused) {
        if (task.state == DOWNLOAD_TASK::kFailed)
            task.retries = 0; // the operator's new try
        if (task.state == DOWNLOAD_TASK::kPaused || task.state == DOWNLOAD_TASK::kFailed) {
            task.state = DOWNLOAD_TASK::kQueued;
            task.retryAtMs = 0;
            task.wait = kWaitNone;
            emit sig_changed(id);
        }
        return;
    }
    // A task that never started stays queued; a failed one stays failed; one whose end mark came
    // ends.
    if (task.sessionId == 0 || task.state == DOWNLOAD_TASK::kFailed || task.state == DOWNLOAD_TASK::kPaused
        || task.ending)
        return;
    if (task.state == DOWNLOAD_TASK::kDownloading) {
        if (m_services.pause)
            m_services.pause(task.sessionId, SessionKind(task), true);
        task.held = true;
    }
    task.state = DOWNLOAD_TASK::kPaused;
    task.wait = kWaitNone;
    if (m_running == id)
        m_running = 0;
    emit sig_changed(id);
}

void CDownloadQueue::RemoveTask(int id, bool forget)
{
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return;
    if (forget)
        Forget(it.value());
    if (it->state == DOWNLOAD_TASK::kDownloading || it->held)
        StopSession(it.value());
    // What its last try brought still joins the part file that stays.
    if (m_joining == 0 && HasRest(it.value()))
        BeginJoin(id, it.value());
    if (m_running == id)
        m_running = 0;
    m_exporting.removeAll(id);
    m_exported.removeAll(id);
    m_unchecked.remove(id);
    m_asking.remove(id);
    m_tasks.erase(it);
}

bool CDownloadQueue::IsOpen(int id) const
{
    const DOWNLOAD_TASK* t = FindTask(id);
    return t && (t->state == DOWNLOAD_TASK::kDownloading || t->held);
}

bool CDownloadQueue::Runs(int id) const
{
    const DOWNLOAD_TASK* t = FindTask(id);
    return t && (t->state == DOWNLOAD_TASK::kQueued || t->state == DOWNLOAD_TASK::kDownloading || t->held);
}

QList<int> CDownloadQueue::RunningTasksOf(int deviceId) const
{
    QList<int> ids;
    for (int id : m_exporting)
        if (const DOWNLOAD_TASK* t = FindTask(id); t && t->deviceId == deviceId && Runs(id))
            ids << id;
    return ids;
}

QList<int> CDownloadQueue::TasksEndedByDelete(int deviceId) const
{
    QList<int> ids;
    for (int id : m_exporting)
        if (const DOWNLOAD_TASK* t = FindTask(id); t && t->deviceId == deviceId && DeleteEnds(*t))
            ids << id;
    return ids;
}

bool CDownloadQueue::DeleteEnds(const DOWNLOAD_TASK& task)
{
    return task.state != DOWNLOAD_TASK::kFinished && !(task.deviceDeleted && task.state == DOWNLOAD_TASK::kFailed);
}

void CDownloadQueue::EndDeviceTasks(int deviceId)
{
    const QList<int> order = m_exporting;
    for (int id : order)
        if (auto it = m_tasks.find(id); it != m_tasks.end() && it->deviceId == deviceId)
            EndForDeletedDevice(id, it.value());
}

void CDownloadQueue::EndForDeletedDevice(int id, DOWNLOAD_TASK& task)
{
    if (!DeleteEnds(task))
        return;
    if (task.state == DOWNLOAD_TASK::kDownloading || task.held)
        StopSession(task);
    task.deviceDeleted = true;
    task.faulted = false;
    task.cut = false;
    Forget(task);
    task.retryAtMs = 0;
    task.lastError = CInitLanguage::GetInstance()->Translate(
        QStringLiteral("PlayBack.Stopped: the device was deleted"));
    Fail(id, task);
}

QString CDownloadQueue::FolderProblem(const QString& folder, const std::function<qint64(const QString&)>& freeBytes)
{
    CInitLanguage* lang = CInitLanguage::GetInstance();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QDir::toNativeSeparators(folder).toStdString()), ec);
    if (ec)
        return lang->Translate(QStringLiteral("PlayBack.The download folder %1 cannot be made: %2"))
            .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(ec.message().c_str()));
    const qint64 free = freeBytes ? freeBytes(folder) : QStorageInfo(folder).bytesAvailable();
    if (free >= 0 && free < kMinFreeBytes)
        return lang->Translate(QStringLiteral("PlayBack.The disk of the download folder %1 is full (%2 free)"))
            .arg(QDir::toNativeSeparators(folder), CDownloadNames::SizeText(free));
    // Writing is the only sure test: permissions, a read-only file system, quotas. The probe is a
    // new file of its own, so no file of the folder is ever touched.
    if (const int err = CFolderProbe::Write(folder))
        return lang->Translate(QStringLiteral("PlayBack.Files cannot be written in the download folder %1: %2"))
            .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(err)));
    return QString();
}

int CDownloadQueue::RunningOn(int deviceId, int channel) const
{
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        if (it->state == DOWNLOAD_TASK::kDownloading && it->deviceId == deviceId && it->channel == channel)
            return it.key();
    return 0;
}

void CDownloadQueue::LetChannelGo(int deviceId, int channel)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
        if (it->held && it->deviceId == deviceId && it->channel == channel)
            DropHold(it.key(), it.value());
}

QString CDownloadQueue::OfflineText(int deviceId, bool* refused) const
{
    CInitLanguage* lang = CInitLanguage::GetInstance();
    DeviceFacts dev;
    const int state = m_services.device && m_services.device(deviceId, &dev) ? dev.onlineState : 0;
    // A refused login is never sent again by the program: the words every window of the device
    // says, with what the operator can do, and no count of tries that never come.
    *refused = COnlineStateKeys::IsRefusal(state);
    if (*refused)
        return CDeviceWindowNote::Text(COnlineStateKeys::RefusalNote(state), CLoginTryTimes::Instance().At(deviceId));
    // The devices page's words for why a login failed.
    if (state >= ONLINE_STATE_NETWORK_ERROR && state <= ONLINE_STATE_UNKNOWN_ERROR)
        return lang->Translate(QStringLiteral("PlayBack.Waiting: the login to the device fails (%1)"))
            .arg(lang->Translate(QString::fromLatin1(COnlineStateKeys::Key(state))));
    return lang->Translate(QStringLiteral("PlayBack.Waiting: the device is offline"));
}

QString CDownloadQueue::StatusText(int id) const
{
    const DOWNLOAD_TASK* t = FindTask(id);
    if (!t)
        return QString();
    CInitLanguage* lang = CInitLanguage::GetInstance();
    const auto tr = [lang](const char* key) { return lang->Translate(QString::fromUtf8(key)); };
    // The reason of the last failure as a sentence of its own.
    QString why = t->lastError.trimmed();
    if (why.isEmpty())
        why = tr(LANG_KEY("PlayBack.Download failed"));
    if (!why.endsWith(QLatin1Char('.')) && !why.endsWith(QLatin1Char('!')))
        why += QLatin1Char('.');
    // The count of tries only while the task is held up by a fault, not after it got going again.
    const QString tries = t->faulted && t->retries > 0
        ? QLatin1Char(' ') + tr(LANG_KEY("PlayBack.(try %1 of %2)")).arg(t->retries).arg(kMaxRetries)
        : QString();
    // Whatever else holds it: nothing of it can go on while its disk is away (seen by the watch, or
    // by a start that found the folder without its mark after it wrote).
    if ((t->diskAway && (t->state == DOWNLOAD_TASK::kQueued || t->state == DOWNLOAD_TASK::kPaused))
        || (t->state == DOWNLOAD_TASK::kQueued && t->wait == kWaitDiskAway && t->partWritten))
        return tr(LANG_KEY("PlayBack.Waiting: the disk of the download folder %1 is not there (an empty folder is "
                           "in its place); the download goes on from what it wrote once the disk is back."))
                   .arg(QDir::toNativeSeparators(m_services.folder ? m_services.folder() : QString()))
            + (t->state == DOWNLOAD_TASK::kQueued ? tries : QString());
    switch (t->state) {
    case DOWNLOAD_TASK::kQueued:
        switch (t->wait) {
        case kWaitOffline: {
            bool refused = false;
            const QString text = OfflineText(t->deviceId, &refused);
            return refused ? text : text + tries;
        }
        case kWaitLoggedOut: return tr(LANG_KEY("PlayBack.Waiting: the device is logged out")) + tries;
        case kWaitPlaying: return tr(LANG_KEY("Playback.It is playing and cannot be downloaded")) + tries;
        case kWaitTurn: return tr(LANG_KEY("PlayBack.Waiting: another download runs")) + tries;
        case kWaitDiskAway:
            // Nothing of it was written yet: nothing is until the disk is back.
            return tr(LANG_KEY("PlayBack.Waiting: the disk of the download folder %1 is not there (an empty folder "
                               "is in its place); the download starts once the disk is back."))
                       .arg(QDir::toNativeSeparators(m_services.folder ? m_services.folder() : QString()))
                + tries;
        case kWaitAsk:
            return tr(LANG_KEY("PlayBack.Waiting for your answer: a whole file of this record is in the download "
                               "folder already."));
        case kWaitFolder:
            return tr(LANG_KEY("PlayBack.Waiting: the download folder %1 does not answer yet; the download starts "
                               "once it does."))
                       .arg(QDir::toNativeSeparators(m_services.folder ? m_services.folder() : QString()))
                + tries;
        case kWaitRecord:
            return m_recordProblem + QLatin1Char(' ')
                + tr(LANG_KEY("PlayBack.Waiting: the download starts once its record is written, so that a close or "
                              "a crash of the program never loses it."));
        case kWaitRetry: {
            const qint64 left = qMax<qint64>(0, (t->retryAtMs - NowMs() + 999) / 1000);
            return why + QLatin1Char(' ') + tr(LANG_KEY("PlayBack.Trying again in %1 s")).arg(left) + tries;
        }
        default: return tries.trimmed();
        }
    case DOWNLOAD_TASK::kPaused:
        if (t->cut)
            return CutText(*t);
        if (t->held || t->sessionId == 0)
            return tr(LANG_KEY("PlayBack.Paused"));
        return tr(LANG_KEY("PlayBack.Paused. The device let it go: it starts again when resumed"));
    case DOWNLOAD_TASK::kFailed: {
        QString text = why;
        if (t->retries > 0 && !t->deviceDeleted)
            text += QLatin1Char(' ') + tr(LANG_KEY("PlayBack.Gave up after %1 tries.")).arg(t->retries + 1);
        return text + WrittenText(*t);
    }
    default: return QString();
    }
}

QString CDownloadQueue::WrittenText(const DOWNLOAD_TASK& t)
{
    CInitLanguage* lang = CInitLanguage::GetInstance();
    // As last measured (off the window's thread).
    const QString part = t.fullPath.isEmpty() ? QString() : CDownloadNames::PartPath(t.fullPath);
    if (part.isEmpty() || t.partStamp.first <= 0)
        return QString();
    QString text;
    // How far the last try came, in seconds of what was asked: where its file's pictures end when
    // they can be read, else the device's last position.
    const qint64 span = qint64(t.endTime) - qint64(t.startTime);
    if ((t.reachedMs >= 0 || t.furthest > 0) && span > 0) {
        const double at = t.reachedMs >= 0 ? qMin(double(t.reachedMs) / 1000.0, double(span))
                                           : double(span) * qMin(t.furthest, 1000) / 1000.0;
        const QLocale c = QLocale::c();
        text += QLatin1Char(' ')
            + lang->Translate(QStringLiteral("PlayBack.Stopped at %1 of %2 s."))
                  .arg(c.toString(at, 'f', 1), c.toString(span));
    }
    return text + QLatin1Char(' ')
        + lang->Translate(QStringLiteral("PlayBack.What was written is kept as %1.")).arg(QFileInfo(part).fileName());
}

QString CDownloadQueue::CutText(const DOWNLOAD_TASK& task) const
{
    CInitLanguage* lang = CInitLanguage::GetInstance();
    const QString written = WrittenText(task);
    if (written.isEmpty() && (task.fullPath.isEmpty() || !task.partWritten))
        return lang->Translate(
            QStringLiteral("PlayBack.The program ended before this download started. Start downloads it."));
    // It wrote into its part file, which is not there now (removed by hand): nothing to go on from.
    if (written.isEmpty())
        return lang
            ->Translate(QStringLiteral("PlayBack.The program ended before this download was whole. Its part "
                                       "file %1 is not in the download folder: Start downloads it again from "
                                       "the beginning."))
            .arg(QFileInfo(CDownloadNames::PartPath(task.fullPath)).fileName());
    return lang->Translate(QStringLiteral("PlayBack.The program ended before this download was whole.")) + written
        + QLatin1Char(' ') + lang->Translate(QStringLiteral("PlayBack.Start goes on from there."));
}
