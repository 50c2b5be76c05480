/*
 * Enters recordings and pictures that lie in the record folders but have no row in the recording
 * index. A scan copies what it needs of its owner under a lock, then walks the folders, sorts out
 * files by name and attributes and mends cut recordings. The files kept are ordered by start time,
 * read for their real times and entered row by row. After that it deals with bytes kept by earlier
 * mends and writes the list of files left out. Start does this on a thread, which Stop awaits for
 * a limited time and otherwise leaves behind; the last methods put a result into words.
 */
#include "handles/recordfolderscan.h"

#include "core/crashdump.h"
#include "core/filesinuse.h"
#include "core/initlanguage.h"
#include "core/innermsg.h"
#include "core/lineescape.h"
#include "core/playbackrecords.h"
#include "core/privatefile.h"
#include "data/datafile.h"
#include "data/organizationdata.h"
#include "data/storageindex.h"
#include "handles/localrecordfiles.h"
#include "logic/livefilenames.h"

#include "countedfile.h"
#include "foldermark.h"
#include "kelvofilename.h"
#include "recordlength.h"
#include "recordmend.h"
#include "recordremoval.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

namespace {

constexpr int kNamedInLog = 10;
constexpr qint64 kKeptListBytes = 64 << 20; // the most read of the list of named kept files
// The cleanup removes a recording's kept bytes by the name the mend gives them.
static_assert(std::string_view(CRecordMend::kKeptSuffix) == std::string_view(CRecordRemoval::kKeptSuffix));

// Threads that Stop gave up on and that have not ended yet: Stop adds one when it sets left, and
// the thread takes it off on its way out. Several states, each with its own mutex, may change it,
// hence the atomic.
std::atomic<int> g_leftRunning{0};

// A path as a shell takes it whole, spelled so that a log line holds it as it runs: no character
// of it breaks a line, so no log escapes it. A path with such characters is spelled by printf,
// each of their bytes in octal (a recording's path ends in its file name, never in a line break,
// which the shell's $(...) would drop).
QString ShellWord(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,=@%-]+$"));
    // An empty text does not match, because the pattern wants at least one character; it comes out
    // below as a pair of quotes, so the shell still sees an argument.
    if (plain.match(text).hasMatch())
        return text;
    // Inside single quotes only the quote itself is special to a shell. Each one closes the quoted
    // part, adds an escaped quote and opens the next part, so it's becomes 'it'\''s'.
    const QString quote = QStringLiteral("'\\''");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return CLineEscape::BreaksLine(c.unicode()); }))
        return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), quote) + QLatin1Char('\'');
    QString format;
    for (const QChar c : text) {
        if (CLineEscape::BreaksLine(c.unicode())) {
            // Each byte gets three digits, padded with zeros, so that a digit that follows in the
            // path is not read as part of the escape. A line feed becomes \012, and a character of
            // several UTF-8 bytes becomes several escapes.
            for (const char byte : QString(c).toUtf8())
                format += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
        } else if (c == u'\\' || c == u'%') {
            // printf gives both characters a meaning in its format; doubled, each prints as one.
            format += QString(2, c);
        } else if (c == u'\'') {
            // The format itself stands in single quotes within the $(...), so a quote has to leave
            // and enter them here as well.
            format += quote;
        } else {
            format += c;
        }
    }
    // The outer double quotes keep the shell from splitting the printed path at its spaces.
    return QStringLiteral("\"$(printf '%1')\"").arg(format);
}

// A copy of what the scan needs of a device, because names are matched long after the lock under
// which the store was read is given back.
struct KnownDevice
{
    int id = 0;
    int sdkNumber = 0;
    QByteArray address;
};

// Devices by the cleaned text their files carry: recordings the name, pictures the name or,
// without one, the address.
struct DeviceNames
{
    QHash<QString, QVector<KnownDevice>> recordings;
    QHash<QString, QVector<KnownDevice>> pictures;
    // By device id, for the names that carry the id and not the device's text.
    QHash<int, QByteArray> addresses;

    explicit DeviceNames(COrganizationData* store)
    {
        // Without a store the maps stay empty: client names then find no device and end as
        // unmatched, while backup names can still be entered, with an empty address.
        if (!store)
            return;
        COrganizationData::DeviceWalk walk(store);
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next()) {
            const QString name = QString::fromUtf8(d->DevName);
            const KnownDevice known{d->ID, d->DevFac, QByteArray(d->Adress)};
            // Different device names can clean to the same text, and two devices can share a name,
            // so each text holds a list and One decides whether it points to a single device.
            recordings[SanitizeFileNameComponent(name)].append(known);
            pictures[SanitizeFileNameComponent(name.isEmpty() ? QString::fromUtf8(d->Adress) : name)].append(known);
            addresses.insert(d->ID, known.address);
        }
    }

    // The one device of the text; for a recording the SDK number tells devices of one name apart.
    static const KnownDevice* One(const QVector<KnownDevice>& found, int sdkNumber)
    {
        const KnownDevice* one = nullptr;
        for (const KnownDevice& d : found) {
            // The number is looked at only when there is a choice. With devices of SDK numbers 1
            // and 2 under one name, a recording of number 2 gets the second; a lone device is
            // taken whatever its number. Pictures pass -1, so none of theirs is skipped here.
            if (sdkNumber >= 0 && found.size() > 1 && d.sdkNumber != sdkNumber)
                continue;
            // A second candidate makes the answer null, the same as no candidate, so a file is not
            // put under a device picked by chance.
            if (one)
                return nullptr;
            one = &d;
        }
        return one;
    }
};

// count is how many there were in all, names the ones kept for the text: 10 names with a count of
// 12 end in ", ...", 10 with a count of 10 do not.
QString Listed(const QStringList& names, int count)
{
    return names.join(QStringLiteral(", ")) + (count > names.size() ? QStringLiteral(", ...") : QString());
}

// One file's entry as its name tells it.
struct Named
{
    bool recording = false;
    int type = 0;
    int channel = 0;
    QDateTime start;
    const KnownDevice* device = nullptr; // client files: the one device of the name
    // The id the row gets. It stays 0 for a client name without a single device, and the scan
    // leaves such a file out before the row is tried.
    int deviceId = 0;
    QByteArray address;
};

// A file to enter, as its name and the folder told it.
struct FoundFile
{
    QString path;
    QString folder; // the folder looked at, as the stop names it
    qint64 start = 0;
    // Read before a mend of this scan could change the file; recordingEnd gets it together with
    // the start time.
    qint64 lastWrittenMs = 0;
    int device = 0;
    QByteArray address;
    bool recording = false;
    int type = 0;
    int channel = 0;
};

// What a name of the client's own tells; false for other names.
bool ReadClientName(const QString& name, const DeviceNames& devices, Named* out)
{
    LiveFileNameParts parts;
    // The recording form is tried first, and a picture's only when that fails, so recording also
    // tells which parser filled parts.
    out->recording = ParseRecordFileName(name, &parts);
    if (!out->recording && !ParseSnapshotFileName(name, &parts))
        return false;
    // value returns a copy of the list, but QVector shares its data, so the pointer leads into the
    // list the hash still holds. It stays good while devices lives unchanged, which it does for
    // the whole scan.
    out->device = out->recording ? DeviceNames::One(devices.recordings.value(parts.device), parts.sdkNumber)
                                 : DeviceNames::One(devices.pictures.value(parts.device), -1);
    // A name of the right form without a single device still makes the function return true. The
    // scan can then report it as unmatched and not as a name the program does not write.
    if (out->device) {
        out->deviceId = out->device->id;
        out->address = out->device->address;
    }
    out->start = parts.when;
    out->channel = parts.channel;
    // A recording of such a name is entered as a manual one; for a picture the prefix of its name
    // gives the type.
    out->type = out->recording ? CStorageIndex::kManualRecordType
                               : CLocalRecordFiles::PictureType(SnapshotReasonOfPrefix(parts.prefix));
    return true;
}

// The backup program's names carry the device's id: its rows as it writes them itself, the address
// empty for a device no longer listed.
bool ReadBackupName(const QString& name, const DeviceNames& devices, Named* out)
{
    CKelvoFileName::Parts parts;
    if (!CKelvoFileName::Parse(name, &parts))
        return false;
    out->recording = true;
    out->type = parts.recordType;
    out->channel = parts.channel;
    out->start = parts.start;
    out->deviceId = parts.deviceId;
    out->address = devices.addresses.value(parts.deviceId);
    return true;
}

// A last write this far past the clock is a clock set wrong, not this run writing.
constexpr qint64 kClockSlackSecs = 5;

const char* ReasonHeading(CRecordFolderScan::EReason reason)
{
    // There is no default, so a compiler that warns of unhandled enum values points here when a
    // reason is added. WriteList needs the new reason in its own list too, or its files would not
    // be written.
    switch (reason) {
    case CRecordFolderScan::EReason::Unmatched:
        return "Their names fit no single device (two devices of one name, or one renamed or deleted since):";
    case CRecordFolderScan::EReason::Unindexable:
        return "The recording index cannot hold their rows (after the tab, why):";
    case CRecordFolderScan::EReason::Unplayable: return "No picture of them can be played (after the tab, why):";
    case CRecordFolderScan::EReason::Waiting:
        return "Past the files a start enters of one folder; the next start enters them:";
    case CRecordFolderScan::EReason::Unknown: return "Names this program does not write; left alone:";
    case CRecordFolderScan::EReason::Empty: return "Recordings without data; left alone:";
    case CRecordFolderScan::EReason::Unfinished:
        return "Left unfinished by the backup program, which rewrites them at its start:";
    }
    return "";
}

// Every file not entered, one a line under its reason, as every file of the data folder (0600,
// on the disk first, never through a link).
bool WriteList(const QString& path, const QList<CRecordFolderScan::LeftOut>& files, QString* error)
{
    QByteArray text = "# Files of the record folders that are not in the recording index, one a line under their "
                      "reason. In names a backslash and control characters are written as C escapes (\\\\, "
                      "\\n, \\t, \\xHH).\n";
    using R = CRecordFolderScan::EReason;
    // One pass over the files for each reason groups them, while files of one reason keep the
    // order in which they were found. A heading goes out with the first file of its reason, so a
    // reason without files leaves no trace.
    for (R reason : {R::Unmatched, R::Unindexable, R::Unplayable, R::Waiting, R::Unknown, R::Empty, R::Unfinished}) {
        bool heading = false;
        for (const CRecordFolderScan::LeftOut& file : files) {
            if (file.reason != reason)
                continue;
            if (!heading)
                text += QByteArray("# ") + ReasonHeading(reason) + '\n';
            heading = true;
            text += CLineEscape::Escape(QDir::toNativeSeparators(file.path)).toUtf8();
            // Path and reason are escaped one by one, so a tab inside either is written as an
            // escape and the bare tab between them can be told apart.
            if (!file.why.isEmpty())
                text += '\t' + CLineEscape::Escape(file.why).toUtf8();
            text += '\n';
        }
    }
    return CDataFile::WritePrivate(path, text.constData(), text.size(), error);
}

// The recordings whose kept bytes a start has named, one a line.
QSet<QString> ReadKeptList(const QString& path)
{
    // A list that is absent or cannot be opened reads as empty. The cost is that kept bytes are
    // named once more, not that they are passed over.
    QSet<QString> listed;
    QFile file(path);
    // Never a pipe or a device in its place.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return listed;
    // Recordings past the read limit count as not listed, with the same effect. Unescape undoes
    // what WriteKeptList did, so that the entries compare equal to paths from the walk.
    for (const QByteArray& line : file.read(kKeptListBytes).split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            listed.insert(CLineEscape::Unescape(QString::fromUtf8(line)));
    return listed;
}

// Replaces the whole list, so a recording that no longer has kept bytes beside it drops out. With
// nothing to list the file goes away, and its folder is synced after the removal.
void WriteKeptList(const QString& path, const QStringList& recordings)
{
    if (recordings.isEmpty()) {
        if (QFileInfo::exists(path) && QFile::remove(path))
            CPrivateFile::SyncFolderOf(path);
        return;
    }
    QByteArray text = "# Recordings whose bytes kept by a mend the operation log has named, one a line; in names a "
                      "backslash and control characters are written as C escapes.\n";
    for (const QString& recording : recordings)
        text += CLineEscape::Escape(recording).toUtf8() + '\n';
    QString error;
    if (!CDataFile::WritePrivate(path, text.constData(), text.size(), &error))
        qWarning("record folders: the list %s could not be written (%s); its kept files are named again at the next "
                 "start",
                 qUtf8Printable(CLineEscape::Escape(path)), qUtf8Printable(error));
}

QStringList EscapedPaths(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out << CLineEscape::Escape(path);
    return out;
}

} // namespace

// A state exists before the first Start, so Run, Stop and IsRunning never meet a null pointer.
CRecordFolderScan::CRecordFolderScan(CStorageIndex* index, StoreLookup store)
    : m_index(index), m_store(std::move(store)), m_state(std::make_shared<SState>())
{
}

// Stops with the default wait. A scan still held by a folder after that is marked as left and must
// not use this object any more.
CRecordFolderScan::~CRecordFolderScan()
{
    Stop();
}

CRecordFolderScan::Result CRecordFolderScan::Run(const QStringList& folders, const QDateTime& before)
{
    // Works on the caller's thread. The lock covers only the copy of the pointer: were it held
    // through the scan, a Stop from another thread could not get at the state to set its flag.
    std::shared_ptr<SState> state;
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        state = m_state;
    }
    return Scan(state, folders, before);
}

// The first pass lists the folders and picks the files, the second reads and enters them. state
// comes as a shared pointer because a scan left behind outlives its owner. Members are used only
// while state->touch is held and left is false; new code in here has to keep to that, and has to
// copy what it needs later.
CRecordFolderScan::Result CRecordFolderScan::Scan(const std::shared_ptr<SState>& state, const QStringList& folders,
                                                  const QDateTime& before)
{
    Result result;
    // This object, the index and the store are used under the lock, and it is never held across a
    // look at a folder (a listing, a file's attributes or reads): a share that stops answering
    // holds the scan, never its owner's stop. What the scan needs of them is taken first.
    QSet<QString> indexed;
    // Optional because it has to be built under the lock, when the store may be read, yet is used
    // long after the block ends.
    std::optional<DeviceNames> knownDevices;
    int maxFiles = 0;
    QString backupFolder;
    QString listFile;
    QString keptList;
    RecordingEnd recordingEnd;
    Look look;
    {
        const std::lock_guard<std::mutex> touch(state->touch);
        // The owner gave this scan up before it began, so not even its settings may be read.
        if (state->left)
            return result;
        maxFiles = m_maxFiles;
        backupFolder = m_backupFolder;
        listFile = m_listFile;
        keptList = m_keptList;
        recordingEnd = m_recordingEnd ? m_recordingEnd : &CLocalRecordFiles::RecordingTimes;
        look = m_look;
        result.perFolder = maxFiles;
        if (!m_index || !m_index->IndexedPaths(&indexed)) {
            // Without the rows no file can be told missing: nothing is entered twice.
            qWarning("record folders: the recording index cannot be read; its files are looked for at the next start");
            result.complete = false;
            return result;
        }
        // The devices are taken as they are now; one added or renamed while the scan runs is not
        // noticed before the next scan.
        knownDevices.emplace(m_store ? m_store() : nullptr);
    }
    const DeviceNames& devices = *knownDevices;
    // A long read of a file stops with the scan.
    const CCountedFile::StopScope stopReads(&state->stop);
    const std::atomic<bool>& stop = state->stop;
    // Called ahead of disk access that may hang, so that Stop can name the folder. whereMutex is
    // held for the assignment alone and given back before look runs, so Stop can read the folder
    // even while the scan is stuck in it.
    const auto lookAt = [&](const QString& folder, const QString& path) {
        {
            const std::lock_guard<std::mutex> where(state->whereMutex);
            state->where = folder;
        }
        if (look)
            look(path);
    };
    // unknown takes bare names and at most kNamedInLog of them, the others take whole paths
    // without a limit. The counts in result are complete either way.
    QStringList unknown, unmatched, unindexable, unplayable, future;
    QList<LeftOut> leftOut;
    QSet<QString> seen;
    QList<FoundFile> found;
    QStringList keptSeen, mendedNow;   // recordings with kept bytes beside them; those mended now
    QList<QPair<QString, bool>> looks; // folder, true for the backup program's
    for (const QString& folder : folders)
        looks.append({folder, false});
    // The backup folder comes last, so a folder that is given as a record folder too is read by
    // the client's names, not by the backup program's.
    looks.append({backupFolder, true});
    for (const auto& [folder, backup] : std::as_const(looks)) {
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        // The given path itself is tested for being empty, because QDir takes an empty path as the
        // working directory. Duplicates are found by the cleaned absolute path, so /rec and /rec/
        // are walked once.
        if (folder.isEmpty() || seen.contains(clean))
            continue;
        seen.insert(clean);
        lookAt(clean, clean);
        // Pipes and devices too: one of a recording's name is named, never opened.
        QDirIterator files(clean, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        // Files the index holds cost a look-up, and ones this start cannot enter a name: only
        // files to enter count, so the next start goes on where this one stopped.
        int taken = 0;
        while (files.hasNext()) {
            // The break leaves only this folder, but the next folders and the second pass meet the
            // same flag. With complete false, the list of kept files stays as it was and no
            // earlier list of files left out is removed.
            if (stop) {
                result.complete = false;
                break;
            }
            // The look-up in indexed compares text, so the path takes its cleaned form here, the
            // same one the row is made from later.
            const QString path = QDir::cleanPath(files.next());
            if (indexed.contains(path) || CFolderMark::IsMarkFile(path))
                continue;
            lookAt(clean, path);
            const QFileInfo info(path);
            const QString name = info.fileName();
            if (info.isDir())
                continue;
            const QDateTime written = info.lastModified();
            // A file written at or after before may still be in the writing and is passed over,
            // unless its time is too far ahead for that. With before at 10:00:00 and the clock at
            // 10:00:30, a file of 10:00:20 or 10:00:33 is skipped, while one of 10:00:40 lies past
            // 10:00:35 and goes on to be entered.
            const bool ahead = written > QDateTime::currentDateTime().addSecs(kClockSlackSecs);
            if (written >= before && !ahead)
                continue;
            Named named;
            if (!(backup ? ReadBackupName(name, devices, &named) : ReadClientName(name, devices, &named))) {
                // What a mend kept goes with its recording.
                const QString kept = QLatin1String(CRecordMend::kKeptSuffix);
                Named recording;
                // chopped must not be asked for more characters than the string has, hence the
                // qMin. A name shorter than the suffix gives an empty text here and fails the
                // endsWith test before it is parsed.
                const QString of = name.chopped(qMin<qsizetype>(name.size(), kept.size()));
                const bool keptBytes = name.endsWith(kept)
                    && (backup ? ReadBackupName(of, devices, &recording) : ReadClientName(of, devices, &recording))
                    && recording.recording;
                // Bytes kept beside their recording are no find of their own and get no entry in
                // the list. Without the recording they belong to nothing, and are listed as
                // unknown with the reason.
                if (keptBytes && QFileInfo::exists(path.chopped(kept.size()))) {
                    // Remembered for the step after both passes that names the restore commands.
                    // Backup recordings are left out of it, as this scan does not mend them.
                    if (!backup)
                        keptSeen << path.chopped(kept.size());
                    continue;
                }
                ++result.unknown;
                if (unknown.size() < kNamedInLog)
                    unknown << name;
                leftOut.append({path, EReason::Unknown,
                                keptBytes ? QStringLiteral("bytes a mend kept of a recording that is no longer there")
                                          : QString()});
                continue;
            }
            // After the name test, so a pipe of a foreign name counts as unknown, and before the
            // steps that open the file, since opening a pipe can block.
            if (!info.isFile()) {
                ++result.unplayable;
                unplayable << path;
                leftOut.append({path, EReason::Unplayable, QStringLiteral("not a regular file")});
                continue;
            }
            // A recording of exactly kSmallRecordBytes still counts as empty. Pictures go on
            // whatever their size.
            if (named.recording && info.size() <= CLocalRecordFiles::kSmallRecordBytes) {
                ++result.empty;
                leftOut.append({path, EReason::Empty, {}});
                continue;
            }
            if (backup && CKelvoFileName::IsUnfinished(path)) {
                ++result.unfinished;
                leftOut.append({path, EReason::Unfinished, {}});
                continue;
            }
            const qint64 start = named.start.toSecsSinceEpoch();
            VG_Record_File_Info record;
            QString refused; // why the index cannot hold the row (a time past 2038, a long path)
            // Backup names carry the id itself, so they need no match; a device that is no longer
            // listed does not keep them out.
            if (!backup && !named.device) {
                ++result.unmatched;
                unmatched << path;
                leftOut.append({path, EReason::Unmatched, {}});
                continue;
            }
            // A trial with the end set to the start, to find a row the index cannot hold before
            // the file is mended or read. The record made here is dropped; the second pass makes
            // it anew from the times it finds.
            if (!CLocalRecordFiles::MakeRecord(named.deviceId, named.address, path, !named.recording, named.type,
                                               named.channel, start, start, &record, &refused)) {
                ++result.unindexable;
                unindexable << path;
                leftOut.append({path, EReason::Unindexable, refused});
                continue;
            }
            // Comes after the tests that leave a file out, so those files use up nothing of the
            // limit. With a limit of 2 and five files to enter, two are taken and three wait. The
            // walk goes on past the limit so that those are counted and listed.
            if (taken >= maxFiles) {
                ++result.waiting;
                result.complete = false;
                leftOut.append({path, EReason::Waiting, {}});
                continue;
            }
            ++taken;
            // A mend changes the file on disk, so it is kept to client recordings not reported as
            // in use. It has to come before the second pass, which reads the times from the file
            // as the mend leaves it.
            if (!backup && named.recording && !CFilesInUse::IsInUse(path)) {
                SCutTrim trim;
                const bool mended = CRecordMend::Mend(QFile::encodeName(path).toStdString(), &trim);
                // A mend can outlast the wait of Stop. Once the owner left, the scan ends without
                // logging or writing anything more.
                if (state->left)
                    return result;
                if (mended) {
                    ++result.trimmed;
                    // keptSeen puts the recording on the new list of named ones; mendedNow keeps
                    // the step below from reporting it again as the work of an earlier mend.
                    keptSeen << path;
                    mendedNow << path;
                    if (result.mended.size() < kNamed)
                        result.mended << path;
                    // Where the bytes changed lay, and where they are kept to put the file back.
                    const QString kept = QStringLiteral("; kept in %1: %2")
                                             .arg(QFile::decodeName(trim.keptIn.c_str()),
                                                  QString::fromStdString(CRecordMend::Places(trim, 4)));
                    // One mend can cut the end and set aside damage inside, so a recording may
                    // appear in both lists, each time with that list's own byte count. The values
                    // go in by a single arg call, which fills the places in one go, so a path that
                    // contains %2 is left as it is.
                    if (trim.removedBytes > 0 && result.trims.size() < kNamed)
                        result.trims << QStringLiteral("%1 (%2%3)").arg(path, QString::number(trim.removedBytes), kept);
                    if (trim.holes > 0 && result.setAside.size() < kNamed)
                        result.setAside
                            << QStringLiteral("%1 (%2%3)").arg(path, QString::number(trim.setAsideBytes), kept);
                    qWarning("%s", qUtf8Printable(MendedLine(path, trim)));
                } else if (trim.notOurs) {
                    // Named like a recording, but not as the writer writes one: read as it is.
                    qWarning("record folders: %s is left as it is, %s; it is read as it is",
                             qPrintable(CLineEscape::Escape(path)), trim.why.c_str());
                } else if (trim.why.find("cannot") != std::string::npos) {
                    // Damage that cannot be mended here; the reasons it is left are not news.
                    qWarning("record folders: %s is left as it is: %s", qPrintable(CLineEscape::Escape(path)),
                             trim.why.c_str());
                }
            }
            if (ahead) {
                ++result.future;
                future << path;
            }
            // Counted as indexed before its row exists, so the path is passed over should the walk
            // give it again.
            indexed.insert(path);
            found.append({path, clean, start, written.toMSecsSinceEpoch(), named.deviceId, named.address,
                          named.recording, named.type, named.channel});
        }
    }
    // Entered in the order they were recorded, whatever order the folders list them in: row ids
    // then follow recording time, as those of the files written while the program runs do.
    std::stable_sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
        // Files of the same second are ordered by path, so the result does not hang on how a
        // folder lists them.
        return a.start != b.start ? a.start < b.start : a.path < b.path;
    });
    for (const FoundFile& file : std::as_const(found)) {
        if (stop) {
            result.complete = false;
            break;
        }
        // A picture keeps both at the time in its name. For a recording, recordingEnd may set both
        // from what the file holds.
        qint64 start = file.start;
        qint64 end = file.start;
        QString why;
        bool plays = true;
        if (file.recording) {
            lookAt(file.folder, file.path);
            plays = recordingEnd(file.path, file.start, file.lastWrittenMs, &start, &end, &why);
        }
        if (stop) {
            // What a stopped read gave is not the file's.
            result.complete = false;
            break;
        }
        if (!plays) {
            ++result.unplayable;
            unplayable << file.path;
            leftOut.append({file.path, EReason::Unplayable, why});
            qWarning("record folders: %s is left out of the recording index: %s",
                     qPrintable(CLineEscape::Escape(file.path)), qPrintable(CLineEscape::Escape(why)));
            continue;
        }
        VG_Record_File_Info record;
        bool accepted = CLocalRecordFiles::MakeRecord(file.device, file.address, file.path, !file.recording, file.type,
                                                      file.channel, start, end, &record);
        if (accepted) {
            // Taken for one row at a time, and never during the read above, so Stop gets its turn
            // between rows. left is tested under the same lock, because Stop sets it there and the
            // index may be gone right after.
            const std::lock_guard<std::mutex> touch(state->touch);
            if (state->left)
                return result;
            accepted = m_index->EnterFound(record);
        }
        if (!accepted) {
            qWarning("record folders: the recording index does not take %s now; the next start goes on",
                     qPrintable(CLineEscape::Escape(file.path)));
            // The pass ends at the first refusal and does not skip the file: rows entered after it
            // would get lower ids than this earlier recording will have later.
            result.complete = false;
            break;
        }
        ++result.entered;
        qInfo("record folders: entered %s in the recording index", qPrintable(CLineEscape::Escape(file.path)));
    }
    // Only after a complete scan, because a recording missing from keptSeen is read below as put
    // back. After a walk that broke off it might just not have been reached.
    if (!keptList.isEmpty() && result.complete && !stop) {
        const QSet<QString> listed = ReadKeptList(keptList);
        // Holds recordings, and hides the set of folders of the same name above.
        const QSet<QString> seen(keptSeen.begin(), keptSeen.end());
        for (const QString& recording : std::as_const(keptSeen)) {
            // A kept file is named at one start, not at each: those listed were named before, and
            // those mended now have had their line from MendedLine.
            if (listed.contains(recording) || mendedNow.contains(recording))
                continue;
            ++result.keptNamed;
            // What its command does, by the command's own check, so the words promise no more.
            lookAt(QFileInfo(recording).absolutePath(), recording);
            const SRestore check = CRecordMend::Check(QFile::encodeName(recording).toStdString());
            if (stop) {
                result.complete = false;
                break;
            }
            // Every outcome other than Whole counts as a refusal, so a restore is promised only
            // when the check found that it would put back the whole file.
            const bool refused = check.done != SRestore::EDone::Whole;
            if (result.keptFound.size() < kNamed) {
                result.keptFound << recording;
                // Grows in step with keptFound, because Notices finds the answer for a recording
                // by the same position.
                result.keptRefused << refused;
            }
            if (refused)
                qWarning("record folders: %s holds the bytes an earlier mend changed in %s (one of an earlier start "
                         "or an earlier version of the program); its command puts nothing back as the files are now "
                         "and changes nothing: %s; the command: %s",
                         qUtf8Printable(CLineEscape::Escape(recording + QLatin1String(CRecordMend::kKeptSuffix))),
                         qUtf8Printable(CLineEscape::Escape(recording)),
                         qUtf8Printable(CLineEscape::Escape(QFile::decodeName(check.why.c_str()))),
                         qUtf8Printable(RestoreCommand(recording)));
            else
                qWarning("record folders: %s holds the bytes an earlier mend changed in %s (one of an earlier start "
                         "or an earlier version of the program); put back with: %s",
                         qUtf8Printable(CLineEscape::Escape(recording + QLatin1String(CRecordMend::kKeptSuffix))),
                         qUtf8Printable(CLineEscape::Escape(recording)), qUtf8Printable(RestoreCommand(recording)));
        }
        // Put back since: the row is what the recording now plays.
        for (const QString& recording : listed) {
            Named named;
            const QFileInfo info(recording);
            // The sign of a restore is that the kept file is gone while the recording and its row
            // remain. A recording deleted since fails the test for a file and simply drops out of
            // the list written below.
            if (seen.contains(recording) || !indexed.contains(recording) || !info.isFile()
                || !ReadClientName(info.fileName(), devices, &named) || !named.recording || !named.device)
                continue;
            qint64 start = named.start.toSecsSinceEpoch(), end = start;
            // A copy of the start from the name, because start itself is handed to recordingEnd as
            // an output.
            const qint64 asked = start;
            QString why;
            lookAt(info.absolutePath(), recording);
            const bool plays = recordingEnd(recording, asked, info.lastModified().toMSecsSinceEpoch(), &start, &end,
                                            &why);
            if (stop) {
                result.complete = false;
                break;
            }
            VG_Record_File_Info record;
            bool updated = false;
            // When plays is false the row is not tried and why tells the reason; when it is true,
            // a failure lies with the record or the index. The warning below chooses its words by
            // that.
            if (plays
                && CLocalRecordFiles::MakeRecord(named.deviceId, named.address, recording, false, named.type,
                                                 named.channel, start, end, &record)) {
                const std::lock_guard<std::mutex> touch(state->touch);
                if (state->left)
                    return result;
                updated = m_index->UpdateFound(record);
            }
            if (updated) {
                ++result.putBack;
                qInfo("record folders: %s was put back from what its mend kept; its row now says what it plays",
                      qUtf8Printable(CLineEscape::Escape(recording)));
            } else {
                qWarning(
                    "record folders: %s was put back from what its mend kept; its row is not read anew (%s)",
                    qUtf8Printable(CLineEscape::Escape(recording)),
                    qUtf8Printable(CLineEscape::Escape(plays ? QStringLiteral("the index does not take it") : why)));
            }
        }
        // Comes last, so a scan stopped halfway through the naming keeps the old list and the next
        // start does the rest. The new list is keptSeen alone, so recordings put back or deleted
        // since are no longer in it.
        if (result.complete && !state->left)
            WriteKeptList(keptList, keptSeen);
    }
    // For the notices, with the unmatched ones first: if those already fill kNamed places, the
    // other two kinds show only as counts.
    result.leftOut = (unmatched + unindexable + unplayable).mid(0, kNamed);
    // A scan its owner left writes nothing more: the next start's list is the one that holds.
    if (!listFile.isEmpty() && !state->left) {
        if (!leftOut.isEmpty()) {
            // result.listFile is set only when the write worked. Notices points to the file in
            // that case and to the program log otherwise.
            QString error;
            if (WriteList(listFile, leftOut, &error))
                result.listFile = listFile;
            else
                qWarning("record folders: the list %s could not be written: %s", qPrintable(listFile),
                         qPrintable(error));
        } else if (result.complete && QFileInfo::exists(listFile)) {
            // Every file was looked at and none is left out: an earlier list would name files
            // entered since.
            if (QFile::remove(listFile))
                CPrivateFile::SyncFolderOf(listFile);
        }
    }
    if (result.unknown > 0)
        qWarning("record folders: %d files of names this program does not write are left alone: %s", result.unknown,
                 qPrintable(Listed(EscapedPaths(unknown), result.unknown)));
    if (result.unmatched > 0)
        qWarning("record folders: %d files name no single known device and are not entered: %s", result.unmatched,
                 qPrintable(EscapedPaths(unmatched).join(QStringLiteral(", "))));
    if (result.unindexable > 0)
        qWarning("record folders: %d files are not entered, the recording index cannot hold their rows (a path "
                 "longer than it holds, a time outside it): %s",
                 result.unindexable, qPrintable(EscapedPaths(unindexable).join(QStringLiteral(", "))));
    if (result.future > 0)
        qWarning("record folders: %d files were last written in the future (the clock was set wrong); entered by "
                 "their names: %s",
                 result.future, qPrintable(Listed(EscapedPaths(future.mid(0, kNamedInLog)), result.future)));
    if (result.unfinished > 0)
        qInfo("record folders: %d backup recordings left unfinished are left to the backup program's start",
              result.unfinished);
    if (result.empty > 0)
        qInfo("record folders: %d recordings without data are left alone", result.empty);
    // Waiting files make complete false as well, so they get their own line, and the general one
    // is left for other causes. A stop asked for from outside is not reported here.
    if (result.waiting > 0)
        qWarning("record folders: %d files wait past the %d a start enters of one folder; the next start enters them",
                 result.waiting, maxFiles);
    else if (!result.complete && !stop)
        qWarning("record folders: not every file was looked at; the next start goes on");
    return result;
}

// Does nothing while a scan runs, and done is then dropped without a call. Otherwise done is
// called on the scan's thread, but not for a scan that Stop left behind.
void CRecordFolderScan::Start(const QStringList& folders, const QDateTime& before, Done done)
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_state->running)
        return;
    // An ended scan leaves its thread joinable until someone joins it, and assigning to a joinable
    // std::thread ends the program.
    if (m_thread.joinable())
        m_thread.join();
    // Each scan gets a state of its own, so the stop or left flag of an earlier one cannot reach
    // it, nor its own flags a thread left behind.
    const std::shared_ptr<SState> state = std::make_shared<SState>();
    // Set before the thread exists, so that IsRunning, a second Start or a Stop right after this
    // call finds the scan running even if its thread has not got going yet.
    state->running = true;
    m_state = state;
    m_thread = std::thread([this, state, folders, before, done = std::move(done)] {
        InstallCrashStack();
        const Result result = Scan(state, folders, before);
        // Held to the end of the thread's work. Stop decides under the same lock, so it meets
        // either a scan that still runs or one that has finished with this object, nothing in
        // between.
        std::lock_guard<std::mutex> touch(state->touch);
        if (state->left) {
            --g_leftRunning;
            return;
        }
        if (m_index)
            m_index->ReleaseThread();
        // Runs while touch is held, so done must not call Stop on this object: Stop takes the same
        // mutex and would never get it.
        if (done)
            done(result);
        // running changes under the mutex with which Stop tests it, so the wake-up cannot fall
        // between that test and the start of the wait.
        std::lock_guard<std::mutex> end(state->endMutex);
        state->running = false;
        state->ended.notify_all();
    });
}

// True when the thread is joined or there was none; false when the scan was left to itself, and
// heldIn then gets the folder it was last seen in. The order is fixed: raise the flag, wait,
// decide under touch, then join or detach.
bool CRecordFolderScan::Stop(int waitMs, QString* heldIn)
{
    std::shared_ptr<SState> state;
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        state = m_state;
    }
    // Raised before m_threadMutex is taken again, so the scan is already winding down while this
    // call gets its lock. A scan begun by Run sees the flag too, but is not waited for.
    state->stop = true;
    // Held to the end of the call, so neither Start nor a second Stop can change m_thread between
    // the wait and the join or detach.
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (!m_thread.joinable())
        return true;
    {
        std::unique_lock<std::mutex> end(state->endMutex);
        // The condition covers a scan that ended before the wait began, and wake-ups without a
        // cause. A negative wait counts as 0.
        state->ended.wait_for(end, std::chrono::milliseconds(qMax(0, waitMs)), [&] { return !state->running; });
    }
    {
        // Never held by the scan across a look at a folder: taken at once whatever a folder does.
        std::lock_guard<std::mutex> touch(state->touch);
        // Asked once more under touch, since the scan may have ended just after the wait ran out.
        // If it still runs, left is set here; the scan tests left under this lock before it uses
        // the owner, so from now on the owner may go.
        if (state->running) {
            state->left = true;
            ++g_leftRunning;
        }
    }
    if (!state->left) {
        // running is false, so only the end of the thread's function is left and the join does not
        // wait on a folder.
        m_thread.join();
        return true;
    }
    QString where;
    {
        const std::lock_guard<std::mutex> lock(state->whereMutex);
        where = state->where;
    }
    if (heldIn)
        *heldIn = where;
    qWarning("record folders: the scan of %s did not stop within %d ms (the folder or a file in it does not "
             "answer); it is left to end by itself, and the next start goes on",
             qPrintable(CLineEscape::Escape(where)), waitMs);
    // Destroying a joinable std::thread, or assigning to it, ends the program. Once detached, the
    // destructor and the next Start can go on.
    m_thread.detach();
    // The next start's state: the one left behind stays with its thread.
    m_state = std::make_shared<SState>();
    return false;
}

bool CRecordFolderScan::IsRunning() const
{
    // False also after a Stop that left a scan behind, because m_state is then a fresh one;
    // LeftRunning counts those scans.
    std::lock_guard<std::mutex> lock(m_threadMutex);
    return m_state->running;
}

int CRecordFolderScan::LeftRunning()
{
    return g_leftRunning;
}

QString CRecordFolderScan::RestoreCommand(const QString& path)
{
    // Each path is quoted by itself, so the line can be pasted as it stands: a recording /rec/a b
    // comes out as '/rec/a b', while a plain program path stays without quotes.
    return ShellWord(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())) + QLatin1Char(' ')
        + QLatin1String(kRestoreOption) + QLatin1Char(' ') + ShellWord(QDir::toNativeSeparators(path));
}

QString CRecordFolderScan::MendedLine(const QString& path, const SCutTrim& trim)
{
    // The texts passed here point into temporaries, which live until the whole call has returned.
    return QString::asprintf(
        "record folders: %s: %s; %llu bytes of damage inside it are set aside so the fragments after it play, and "
        "its last %llu bytes are cut off so other players open it up to its last whole fragment; every byte "
        "changed is kept in %s (%s); put back with: %s",
        qUtf8Printable(CLineEscape::Escape(path)), trim.why.c_str(),
        static_cast<unsigned long long>(trim.setAsideBytes), static_cast<unsigned long long>(trim.removedBytes),
        qUtf8Printable(CLineEscape::Escape(QFile::decodeName(trim.keptIn.c_str()))), CRecordMend::Places(trim).c_str(),
        qUtf8Printable(RestoreCommand(path)));
}

// Tries three forms of the command, from the most complete to the shortest, and takes the first
// that fits one record: both paths whole, the recording by its file name, then the program by its
// file name too. Each gives two records, an explanation and the bare command, so that the command
// can be copied as it is. If none fits, one record points to the program log.
QStringList CRecordFolderScan::RestoreNotices(const QString& path, const QString& program)
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    // Never escaped: it is one line as it is, and runs as written.
    const auto command = [](const QString& run, const QString& file) {
        return ShellWord(run) + QLatin1Char(' ') + QLatin1String(kRestoreOption) + QLatin1Char(' ') + ShellWord(file);
    };
    // What the log service keeps of a record, with the byte that ends it.
    const auto fits = [](const QString& text) { return text.toUtf8().size() < Inner_Msg_t::kBlockSize; };
    const QString fileName = QFileInfo(path).fileName();
    const QString whole = command(QDir::toNativeSeparators(program), QDir::toNativeSeparators(path));
    // Measured in UTF-8 bytes after quoting, as that is what gets stored: a line feed in a path
    // counts four bytes as \012, and a letter outside ASCII two or more.
    if (fits(whole))
        return {language->Translate(QStringLiteral(
                    LANG_KEY("Tip.The mended recording is put back byte for byte, as it was before the start, "
                             "with the command that follows in a record of its own."))),
                whole};
    const QString byName = command(QDir::toNativeSeparators(program), fileName);
    if (fits(byName))
        return {language->Translate(QStringLiteral(
                    LANG_KEY("Tip.The mended recording is put back byte for byte, as it was before the start, "
                             "with the command that follows in a record of its own; it names the recording "
                             "in its record folder. The program log has the whole command."))),
                byName};
    // The ./ is needed because a shell looks for a bare program name in its search path, not in
    // the current folder.
    const QString inFolder = command(QStringLiteral("./") + QFileInfo(program).fileName(), fileName);
    if (fits(inFolder))
        return {language->Translate(QStringLiteral(
                    LANG_KEY("Tip.The mended recording is put back byte for byte, as it was before the start, "
                             "with the command that follows in a record of its own, run in the program "
                             "folder; it names the recording in its record folder. The program log has the "
                             "whole command."))),
                inFolder};
    return {language->Translate(QStringLiteral(
        LANG_KEY("Tip.The mended recording is put back byte for byte, as it was before the start, with the "
                 "command the program log names; it is too long for this log.")))};
}

// The order is what was entered, what was mended now with the way back, what earlier mends kept,
// and last what was left out. A result in which nothing happened gives an empty list.
QStringList CRecordFolderScan::Notices(const Result& result)
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    QStringList notices;
    if (result.entered > 0)
        notices << language
                       ->Translate(QStringLiteral(
                           LANG_KEY("Tip.%1 recordings and pictures of the record folders that were not in the "
                                    "recording index are entered now.")))
                       .arg(result.entered);
    // Each text already holds the path, the byte count and the place of the kept bytes, joined by
    // Scan.
    for (const QString& file : result.trims)
        notices << language
                       ->Translate(QStringLiteral(
                           LANG_KEY("Tip.Recording cut back to its last whole fragment after a power cut (a cut "
                                    "header or zeros) so every player opens it; file (bytes removed): %1")))
                       .arg(CLineEscape::Escape(QDir::toNativeSeparators(file)));
    for (const QString& file : result.setAside)
        notices << language
                       ->Translate(QStringLiteral(
                           LANG_KEY("Tip.Recording with damage inside set aside after a power cut so its later "
                                    "fragments play; file (bytes set aside): %1")))
                       .arg(CLineEscape::Escape(QDir::toNativeSeparators(file)));
    for (const QString& file : result.mended)
        notices << RestoreNotices(file);
    // By position, because keptRefused holds the answer for the recording at the same place; value
    // gives false should that list be shorter.
    for (qsizetype i = 0; i < result.keptFound.size(); ++i) {
        const QString& file = result.keptFound[i];
        notices << language
                       ->Translate(QStringLiteral(
                           LANG_KEY("Tip.An earlier mend (of an earlier start or an earlier version of the program) "
                                    "changed this recording and kept the bytes it changed beside it: %1")))
                       .arg(CLineEscape::Escape(QDir::toNativeSeparators(file)));
        if (result.keptRefused.value(i))
            notices << language->Translate(QStringLiteral(
                LANG_KEY("Tip.Its command puts nothing back as the files are now (the recording is not the file "
                         "that mend left, or cannot be shown to be) and changes nothing; the program log says why "
                         "and names the command.")));
        else
            notices << RestoreNotices(file);
    }
    // keptNamed counts them all, keptFound holds at most kNamed: with 7 counted and 5 held, the
    // text says 2 more.
    if (result.keptNamed > result.keptFound.size())
        notices
            << language
                   ->Translate(QStringLiteral(LANG_KEY(
                       "Tip.%1 more recordings changed by an earlier mend have the bytes it changed kept beside them; "
                       "the program log names each with the command that puts it back.")))
                   .arg(result.keptNamed - result.keptFound.size());
    // Unknown, empty and unfinished files are not asked for here. Alone they bring no notice,
    // though the list file names them.
    if (result.unmatched <= 0 && result.unindexable <= 0 && result.unplayable <= 0 && result.waiting <= 0)
        return notices;
    // A record holds 255 bytes: the counts, then where the whole list is, then one file a record.
    if (result.unmatched > 0)
        notices << language
                       ->Translate(QStringLiteral(LANG_KEY(
                           "Tip.%1 recordings and pictures of the record folders are left out of the recording "
                           "index: their names fit no single device (two devices of one name, or one renamed or "
                           "deleted since). They stay on disk; the playback search and the space cleanup skip "
                           "them.")))
                       .arg(result.unmatched);
    if (result.unindexable > 0)
        notices << language
                       ->Translate(QStringLiteral(LANG_KEY(
                           "Tip.%1 recordings and pictures of the record folders are left out of the recording "
                           "index, which cannot hold them (a path over %2 bytes, a time outside 1970 to 2038). They "
                           "stay on disk; the playback search and the space cleanup skip them.")))
                       .arg(result.unindexable)
                       .arg(CLocalRecordFiles::kMaxPathBytes);
    if (result.unplayable > 0)
        notices << language
                       ->Translate(QStringLiteral(
                           LANG_KEY("Tip.%1 recordings of the record folders are left out of the recording index: no "
                                    "picture of them can be played (cut before their first picture, or no "
                                    "recording). They stay on disk.")))
                       .arg(result.unplayable);
    // perFolder is the limit this scan worked with, carried in the result, so the text holds even
    // if the setting has changed since.
    if (result.waiting > 0)
        notices << language
                       ->Translate(QStringLiteral(
                           LANG_KEY("Tip.%1 more files of the record folders are not in the recording index yet: a "
                                    "start enters at most %2 files of a folder. The next start enters them.")))
                       .arg(result.waiting)
                       .arg(result.perFolder);
    notices << (result.listFile.isEmpty() ? language->Translate(
                    QStringLiteral(LANG_KEY("Tip.The program log lists every file left out of the recording index.")))
                                          : language
                                                ->Translate(QStringLiteral(LANG_KEY(
                                                    "Tip.Every file left out of the recording index is listed in %1")))
                                                .arg(QDir::toNativeSeparators(result.listFile)));
    // At most kNamed paths, and none of the waiting files, which are in the list file and in the
    // count above.
    for (const QString& file : result.leftOut)
        notices << language->Translate(QStringLiteral(LANG_KEY("Tip.Left out of the recording index: %1")))
                       .arg(CLineEscape::Escape(QDir::toNativeSeparators(file)));
    return notices;
}
