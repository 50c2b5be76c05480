/*
 * Decides whether a recording may start on its disk, and enters finished recordings and pictures
 * in the storage index. Both checks come in two halves: SpaceLook and FinishLook return a function
 * that does the slow disk work on copies of what it needs, while JudgeSpace and EnterFinished take
 * its result and work with the object's own state. CheckSpace and RecordingFinished run both
 * halves in a row. The remaining methods fit data into an index row, or wrap the readers of
 * recorded files, turning their standard C++ types into Qt ones.
 */
#include "handles/localrecordfiles.h"

#include "core/freespacerule.h"
#include "core/initlanguage.h"
#include "core/lineescape.h"
#include "core/playbackrecords.h"
#include "data/organizationdata.h"
#include "data/storageindex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "playedlength.h"
#include "recordjoin.h"
#include "recordtimes.h"

#include <cstring>
#include <limits>

// Installs the default functions through which the class reaches the disk, the settings and the
// index. As they are members, they can be replaced one by one, and each look carries its own
// copies of those it calls.
CLocalRecordFiles::CLocalRecordFiles(StoreLookup store) : m_store(std::move(store))
{
    m_freeSpace = [](const QString& folder) -> qint64 {
        // A record folder not made yet (first recording of a new installation) is not a full
        // disk: make it, then measure the disk it is on.
        QDir().mkpath(folder);
        QStorageInfo info(folder);
        // -1 stands for a disk that cannot be measured, which JudgeSpace reports differently from
        // a full one.
        return info.isValid() && info.isReady() ? info.bytesAvailable() : -1;
    };
    // A look left at the close runs these after the index went: no index is made for them then.
    m_cleanup = [] {
        if (CStorageIndex* index = CStorageIndex::GetInstance())
            index->StartCleanup(true, false);
    };
    m_cleanupWait = [](int ms) {
        CStorageIndex* index = CStorageIndex::GetInstance();
        // Without an index there is no cleanup to wait for, so the wait counts as finished and
        // SpaceLook measures once more.
        return !index || index->WaitCleanup(ms);
    };
    m_minimum = [] { return CFreeSpaceRule::SettingsMinimumBytes(); };
    m_margin = [](const QString& folder) { return CFreeSpaceRule::MarginBytes(folder); };
    m_index = [](const VG_Record_File_Info& r, const QString& mark) {
        CStorageIndex* index = CStorageIndex::GetInstance();
        // Without an index the row counts as not entered, which EnterFinished passes on as
        // NotIndexed.
        return index && index->InsertRecord(r, mark);
    };
    // Looks run on the index's lanes while it is there (CRecordDiskLook).
    m_rowLook = [](const QString& path) {
        CStorageIndex* index = CStorageIndex::PeekInstance();
        return index ? index->RowMark(path) : QString();
    };
    m_folderCheck = [](const QString& folder, QString* why) {
        CStorageIndex* index = CStorageIndex::PeekInstance();
        // Without an index the folder is accepted, and below no disk is held to be away.
        return !index || index->ClaimFolder(folder, why);
    };
    m_awayCheck = [](const QString& folder) {
        CStorageIndex* index = CStorageIndex::PeekInstance();
        return index && index->RecordDiskAway(folder);
    };
}

// Replaces both limits, the margin becoming the same for every folder. A look made earlier keeps
// the minimum and the margin function it was made with.
void CLocalRecordFiles::SetMinimumFree(Minimum minimum, qint64 margin)
{
    m_minimum = std::move(minimum);
    m_margin = [margin](const QString&) { return margin; };
}

// Returns 0 when recording may start, -1 for an empty folder name (with no refusal text),
// kDiskAway when the disk is not there and -2 when space is short or unreadable. It runs the look
// on the calling thread, so it can block there while a cleanup is waited for.
int CLocalRecordFiles::CheckSpace(const QString& folder, bool cover)
{
    m_refusal.clear();
    if (folder.isEmpty())
        return -1;
    return JudgeSpace(SpaceLook(folder, cover)());
}

std::function<CLocalRecordFiles::SSpaceLook()> CLocalRecordFiles::SpaceLook(const QString& folder, bool cover) const
{
    SSpaceLook seed;
    seed.folder = folder;
    seed.cover = cover;
    // The minimum is read now, on the caller's side; the returned function uses no member of this
    // object and so does not need it alive.
    seed.minimum = MinimumBytes();
    return [seed, check = m_folderCheck, freeSpace = m_freeSpace, margin = m_margin, cleanup = m_cleanup,
            wait = m_cleanupWait] {
        SSpaceLook look = seed;
        // This check has to precede the measuring: the default measuring function creates the
        // folder, and would do so on whatever disk is found at that path.
        if (check && !check(look.folder, &look.why)) {
            look.here = false;
            return look;
        }
        look.free = freeSpace ? freeSpace(look.folder) : -1;
        // With overwriting off nothing may be removed, so neither the margin nor a cleanup
        // matters.
        if (look.free < 0 || !look.cover)
            return look;
        // Measured here, not where the look is made: it looks at the disk and at the size of every
        // running recording's file.
        look.margin = margin ? qMax<qint64>(0, margin(look.folder)) : 0;
        // With a minimum of 10 GB and a margin of 2 GB, 13 GB free ends here, 11 GB starts the
        // cleanup without waiting for it, and 9 GB starts it, waits and measures again.
        if (look.free >= look.minimum + look.margin)
            return look;
        // The recordings started now would soon meet the minimum: room is made in the background,
        // and a recording at the minimum waits a moment for it.
        if (cleanup)
            cleanup();
        if (look.free < look.minimum) {
            // If the wait runs out, cleaned stays false and the first measurement stands;
            // JudgeSpace then words the refusal as a cleanup still at work.
            look.cleaned = wait && wait(kCleanupWaitMs);
            if (look.cleaned)
                look.free = freeSpace ? freeSpace(look.folder) : -1;
        }
        return look;
    };
}

// Turns a look into the return code and, for a refusal, the text kept in m_refusal. The margin
// plays no part here: it only makes the cleanup start early, and a recording may begin anywhere
// from the minimum upwards.
int CLocalRecordFiles::JudgeSpace(const SSpaceLook& look)
{
    m_refusal.clear();
    const QString& folder = look.folder;
    CInitLanguage* language = CInitLanguage::GetInstance();
    if (!look.here) {
        // A reason given by the folder check is more exact than the general text below, so it goes
        // first.
        if (!look.why.isEmpty()) {
            m_refusal = language->Translate(QStringLiteral(LANG_KEY("Tip.Nothing is recorded: %1"))).arg(look.why);
            return kDiskAway;
        }
        m_refusal = language
                        ->Translate(QStringLiteral(LANG_KEY(
                            "Tip.Nothing is recorded: the record disk of %1 is not there now (not mounted, or another "
                            "disk in its place). Mount it, or save the settings to record onto the disk now there.")))
                        .arg(QDir::toNativeSeparators(folder));
        return kDiskAway;
    }
    const qint64 free = look.free;
    const qint64 minimum = look.minimum;
    // Must come before the comparison with the minimum, where -1 would pass for a full disk.
    if (free < 0) {
        m_refusal = language
                        ->Translate(QStringLiteral(LANG_KEY("Tip.The free space of the record folder %1 cannot "
                                                            "be read, so nothing is recorded.")))
                        .arg(QDir::toNativeSeparators(folder));
        return -2;
    }
    if (free >= minimum)
        return 0;
    QString reason;
    // Tested first because a look without overwriting never sets cleaned, and would otherwise be
    // told that a cleanup is running.
    if (!look.cover)
        reason = language->Translate(QStringLiteral(LANG_KEY(
            "Tip.Overwriting old recordings is off: remove files from that disk or lower the minimum free space in "
            "the settings.")));
    else if (!look.cleaned)
        reason = language->Translate(
            QStringLiteral(LANG_KEY("Tip.The cleanup of old recordings is still making room: try again in a moment.")));
    else
        reason = language->Translate(QStringLiteral(LANG_KEY(
            "Tip.No older recording was found that may be removed (the cleanup keeps read-only files and those "
            "recorded or played now); the operation log says what it did.")));
    // All four texts go into one arg call, which fills the places in a single pass: a folder name
    // that itself contains %2 stays as it is.
    m_refusal = language
                    ->Translate(QStringLiteral(LANG_KEY("Tip.Nothing is recorded: the disk of the record folder "
                                                        "%1 has %2 free, less than the %3 kept free. %4")))
                    .arg(QDir::toNativeSeparators(folder), CFreeSpaceRule::FreeText(free, minimum, 0),
                         CFreeSpaceRule::KeptText(minimum, 0, free), reason);
    return -2;
}

void CLocalRecordFiles::StartCleanup()
{
    if (m_cleanup)
        m_cleanup();
}

CLocalRecordFiles::EFinished CLocalRecordFiles::RecordingFinished(int device, int channel, const QString& path,
                                                                  qint64 asked, qint64 closed,
                                                                  const QString& recordFolder, qint64* playsUntil,
                                                                  bool elsewhere, qint64 heldBytes)
{
    return EnterFinished(device, channel, path, FinishLook(path, asked, closed, recordFolder, elsewhere, heldBytes)(),
                         playsUntil);
}

// Returns a function that examines the closed file and settles the times, size and mark of its
// row, without touching the index rows or this object. The times asked and closed are in seconds.
std::function<CLocalRecordFiles::SFinishLook()> CLocalRecordFiles::FinishLook(const QString& path, qint64 asked,
                                                                              qint64 closed,
                                                                              const QString& recordFolder,
                                                                              bool elsewhere, qint64 heldBytes) const
{
    return [path, asked, closed, recordFolder, elsewhere, heldBytes, away = m_awayCheck, rowLook = m_rowLook] {
        SFinishLook look;
        const auto fromItsTimes = [&] {
            look.enter = true;
            look.start = asked;
            look.end = closed;
            // A negative size is raised to 0 because MakeRecord takes a negative one as a request
            // to measure the file at the path, which here is another file or none.
            look.bytes = qMax<qint64>(heldBytes, 0);
            look.mark = rowLook ? rowLook(path) : QString();
            return look;
        };
        if (elsewhere) {
            // Another disk in the record disk's place holds another file at the path (an earlier copy of
            // it): that one is not looked at. The recording is whole on its own disk, listed once that
            // disk is back.
            qInfo("local recording %s: another file is at its path since its record disk was taken away; indexed "
                  "from its recording times",
                  qPrintable(CLineEscape::Escape(path)));
            return fromItsTimes();
        }
        QFileInfo info(path);
        if (!info.isFile()) {
            // Written into a disk that went away meanwhile: its row waits, unlisted, for the disk.
            if (!info.exists() && away && away(info.absolutePath())) {
                qInfo("local recording %s: its record disk went away before its close; indexed from its recording "
                      "times",
                      qPrintable(CLineEscape::Escape(path)));
                return fromItsTimes();
            }
            return look;
        }
        // A file of up to kSmallRecordBytes, that size included, gets no row. It is deleted only
        // if it really lies in the record folder; elsewhere it is left alone.
        if (info.size() <= kSmallRecordBytes) {
            if (Inside(recordFolder, path))
                QFile::remove(path);
            return look;
        }
        QString why;
        // The close is known to the second: it lies anywhere within it.
        if (!RecordingTimes(path, asked, closed * 1000 + 999, &look.start, &look.end, &why)) {
            qInfo("local recording %s: no picture of it plays (%s)", qPrintable(CLineEscape::Escape(path)),
                  qPrintable(why));
            look.finished = EFinished::Unplayable;
            return look;
        }
        look.enter = true;
        look.playsUntil = look.end;
        look.bytes = info.size();
        look.mark = rowLook ? rowLook(path) : QString();
        return look;
    };
}

// Second half of the finish check: writes the row the look prepared, or returns the look's own
// verdict if there is none to write.
CLocalRecordFiles::EFinished CLocalRecordFiles::EnterFinished(int device, int channel, const QString& path,
                                                              const SFinishLook& look, qint64* playsUntil)
{
    // The caller's value is left alone when no picture time was read, for instance for a recording
    // indexed from its recording times, so it needs a starting value.
    if (playsUntil && look.playsUntil > 0)
        *playsUntil = look.playsUntil;
    if (!look.enter)
        return look.finished;
    // NotIndexed covers both a row that MakeRecord refused and one the index did not take.
    return IndexFile(device, path, false, 4, channel, look.start, look.end, look.bytes, look.mark)
        ? EFinished::Done
        : EFinished::NotIndexed;
}

bool CLocalRecordFiles::IndexPicture(int device, int channel, int type, const QString& path, qint64 time, qint64 bytes,
                                     const QString& mark)
{
    // A negative size is refused here, as MakeRecord would otherwise measure the file itself.
    if (path.isEmpty() || bytes < 0)
        return false;
    // A picture is a single moment, so its start and end are the same.
    return IndexFile(device, path, true, type, channel, time, time, bytes, mark);
}

// Compares canonical paths, so links and ".." are resolved first. These are empty for anything
// that does not exist, which gives false. The added slash keeps /rec from matching /record/a.
bool CLocalRecordFiles::Inside(const QString& folder, const QString& path)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !file.isEmpty() && file.startsWith(canonicalFolder + QLatin1Char('/'));
}

int CLocalRecordFiles::PictureType(int reason)
{
    // Shelter and video-loss pictures are kept with the sensor alarm's type.
    return reason == 16 || reason == 17 ? 11 : reason;
}

// Fills one index row, refusing what the row cannot hold instead of storing it altered. The reason
// is logged and, if asked for, put into why. With a null out the result is false even when path
// and times fit, and why is left untouched.
bool CLocalRecordFiles::MakeRecord(int device, const QByteArray& address, const QString& path, bool picture, int type,
                                   int channel, qint64 start, qint64 end, VG_Record_File_Info* out, QString* why,
                                   qint64 bytes)
{
    const QByteArray utf8 = path.toUtf8();
    QString refusal;
    // Ties the bound to the array, with one byte left for the closing zero, so that changing just
    // one of them stops the build instead of letting the copy below overrun.
    static_assert(kMaxPathBytes + 1 == sizeof(VG_Record_File_Info::filePath), "the index's path and its bound");
    // The bound counts UTF-8 bytes, not characters: a letter such as ä takes two.
    if (utf8.size() > kMaxPathBytes) {
        // not indexed under a cut name
        refusal = QStringLiteral("its path is longer than the recording index holds (%1 bytes)").arg(kMaxPathBytes);
    } else {
        // The index keeps times in 32 bits: a time past 2038 would wrap to a date before 1970 and
        // go first in every order.
        for (const qint64 t : {start, end})
            if (t < 0 || t > std::numeric_limits<qint32>::max()) {
                refusal = QStringLiteral("its recording time %1 is outside what the recording index holds "
                                         "(1970-01-01 to 2038-01-19 UTC)")
                              .arg(QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate));
                break;
            }
    }
    if (!refusal.isEmpty()) {
        qWarning("local files: %s is not indexed: %s", qPrintable(path), qPrintable(refusal));
        if (why)
            *why = refusal;
        return false;
    }
    if (!out)
        return false;
    VG_Record_File_Info r;
    r.deviceId = device;
    r.picture = picture ? 1 : 0;
    r.recordType = quint8(type);
    r.channel = quint8(channel);
    r.startTime = qint32(start);
    r.endTime = qint32(end);
    // Copies the text without a closing zero; the byte after it has to be zero already from the
    // row's construction.
    std::memcpy(r.filePath, utf8.constData(), size_t(utf8.size()));
    // The size is kept in whole KiB, rounded down: 5000000 bytes become 4882, and anything under
    // 1024 becomes 0. A negative bytes means the file is measured here. The upper bound keeps a
    // huge size from wrapping to a negative one.
    r.fileSize = qint32(
        qMin<qint64>((bytes >= 0 ? bytes : QFileInfo(path).size()) / 1024, std::numeric_limits<qint32>::max()));
    // Unlike the path, a longer address is cut, at 63 bytes.
    std::memcpy(r.address, address.constData(), size_t(qMin<qsizetype>(address.size(), 63)));
    *out = r;
    return true;
}

// Makes the row and hands it to the index function. Without a store the address stays empty and
// the row is still entered.
bool CLocalRecordFiles::IndexFile(int device, const QString& path, bool picture, int type, int channel, qint64 start,
                                  qint64 end, qint64 bytes, const QString& mark)
{
    VG_Record_File_Info r;
    COrganizationData* store = m_store ? m_store() : nullptr;
    if (!MakeRecord(device, store ? store->GetDeviceAddress(device) : QByteArray(), path, picture, type, channel, start,
                    end, &r, nullptr, bytes))
        return false;
    return m_index && m_index(r, mark);
}

// Sets lengthMs on failure too, to 0, so only the return value tells a failure from an empty
// length. Likewise estimated is true only for a successful reading, while why is written only on
// failure.
bool CLocalRecordFiles::ReadLengthMs(const QString& path, qint64* lengthMs, QString* why, bool* estimated)
{
    int64_t ms = 0;
    std::string reason;
    bool guessed = false;
    const bool ok = CPlayedLength::Read(QFile::encodeName(path).toStdString(), &ms, &reason, nullptr, &guessed);
    if (lengthMs)
        *lengthMs = ok ? qint64(ms) : 0;
    if (estimated)
        *estimated = ok && guessed;
    if (!ok && why)
        *why = QString::fromStdString(reason);
    return ok;
}

// As with ReadLengthMs, a failure leaves 0 in ms, so the return value has to be checked before
// resuming from there.
bool CLocalRecordFiles::ResumeMs(const QString& path, qint64* ms, QString* why)
{
    int64_t at = 0;
    std::string reason;
    const bool ok = CRecordJoin::ResumeMs(QFile::encodeName(path).toStdString(), &at, &reason);
    if (ms)
        *ms = ok ? qint64(at) : 0;
    if (!ok && why)
        *why = QString::fromStdString(reason);
    return ok;
}

// Joins the file rest onto the one at path. Here added is set on failure as well, to the count the
// join left.
bool CLocalRecordFiles::AppendRest(const QString& path, const QString& rest, QString* why, qint64* added)
{
    int64_t count = 0;
    std::string reason;
    const bool ok = CRecordJoin::Append(QFile::encodeName(path).toStdString(), QFile::encodeName(rest).toStdString(),
                                        &reason, &count);
    if (added)
        *added = qint64(count);
    if (!ok && why)
        *why = QString::fromStdString(reason);
    return ok;
}

// The two inputs differ in unit: asked is in seconds, closedMs in milliseconds. On failure start
// and end keep their old values and only why is written.
bool CLocalRecordFiles::RecordingTimes(const QString& path, qint64 asked, qint64 closedMs, qint64* start, qint64* end,
                                       QString* why)
{
    SRecordTimes times;
    std::string reason;
    if (!CRecordTimes::Read(QFile::encodeName(path).toStdString(), asked, closedMs, &times, &reason)) {
        if (why)
            *why = QString::fromStdString(reason);
        return false;
    }
    // An estimated length is still a success; it is only noted in the log.
    if (times.estimated)
        qInfo("local recordings: the length of %s is reckoned from the bytes of its pictures (its writer never "
              "finished it)",
              qPrintable(CLineEscape::Escape(path)));
    if (start)
        *start = times.start;
    if (end)
        *end = times.end;
    return true;
}
