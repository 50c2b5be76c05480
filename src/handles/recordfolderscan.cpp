#include "handles/recordfolderscan.h"

#include "core/crashdump.h"
#include "core/playbackrecords.h"
#include "data/organizationdata.h"
#include "data/storageindex.h"
#include "handles/localrecordfiles.h"
#include "logic/livefilenames.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>

namespace {

constexpr int kNamedInLog = 10;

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

    explicit DeviceNames(COrganizationData* store)
    {
        if (!store)
            return;
        COrganizationData::DeviceWalk walk(store);
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next()) {
            const QString name = QString::fromUtf8(d->DevName);
            const KnownDevice known{d->ID, d->DevFac, QByteArray(d->Adress)};
            recordings[SanitizeFileNameComponent(name)].append(known);
            pictures[SanitizeFileNameComponent(name.isEmpty() ? QString::fromUtf8(d->Adress) : name)].append(known);
        }
    }

    // The one device of the text; for a recording the SDK number tells devices of one name apart.
    static const KnownDevice* One(const QVector<KnownDevice>& found, int sdkNumber)
    {
        const KnownDevice* one = nullptr;
        for (const KnownDevice& d : found) {
            if (sdkNumber >= 0 && found.size() > 1 && d.sdkNumber != sdkNumber)
                continue;
            if (one)
                return nullptr;
            one = &d;
        }
        return one;
    }
};

// A file to enter, as its name and the folder told it.
struct FoundFile
{
    QString path;
    qint64 start = 0;
    qint64 lastWritten = 0;
    int device = 0;
    QByteArray address;
    bool recording = false;
    int type = 0;
    int channel = 0;
};

QString Listed(const QStringList& names, int count)
{
    return names.join(QStringLiteral(", ")) + (count > names.size() ? QStringLiteral(", ...") : QString());
}

} // namespace

CRecordFolderScan::CRecordFolderScan(CStorageIndex* index, StoreLookup store)
    : m_index(index), m_store(std::move(store))
{
}

CRecordFolderScan::~CRecordFolderScan()
{
    Stop();
}

CRecordFolderScan::Result CRecordFolderScan::Run(const QStringList& folders, const QDateTime& before)
{
    Result result;
    QSet<QString> indexed;
    if (!m_index || !m_index->IndexedPaths(&indexed)) {
        // Without the rows no file can be told missing: nothing is entered twice.
        qWarning("record folders: the recording index cannot be read; its files are looked for at the next start");
        result.complete = false;
        return result;
    }
    const DeviceNames devices(m_store ? m_store() : nullptr);
    QStringList unknown, unmatched;
    QSet<QString> seen;
    QList<FoundFile> found;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        if (folder.isEmpty() || seen.contains(clean))
            continue;
        seen.insert(clean);
        QDirIterator files(folder, QDir::Files | QDir::NoDotAndDotDot);
        int looked = 0;
        while (result.complete && files.hasNext()) {
            if (m_stop || ++looked > m_maxFiles) {
                result.complete = false;
                break;
            }
            const QString name = QFileInfo(files.next()).fileName();
            const QString path = QDir(folder).filePath(name);
            if (indexed.contains(QDir::cleanPath(path)))
                continue;
            const QFileInfo info(path);
            if (!info.isFile() || info.lastModified() >= before)
                continue;
            LiveFileNameParts parts;
            const bool recording = ParseRecordFileName(name, &parts);
            if (!recording && !ParseSnapshotFileName(name, &parts)) {
                ++result.unknown;
                if (unknown.size() < kNamedInLog)
                    unknown << name;
                continue;
            }
            if (recording && info.size() <= CLocalRecordFiles::kSmallRecordBytes) {
                ++result.empty;
                continue;
            }
            const KnownDevice* device = recording
                ? DeviceNames::One(devices.recordings.value(parts.device), parts.sdkNumber)
                : DeviceNames::One(devices.pictures.value(parts.device), -1);
            const qint64 start = parts.when.toSecsSinceEpoch();
            const int type = recording ? CStorageIndex::kManualRecordType
                                       : CLocalRecordFiles::PictureType(SnapshotReasonOfPrefix(parts.prefix));
            VG_Record_File_Info record;
            if (!device
                || !CLocalRecordFiles::MakeRecord(device->id, device->address, path, !recording, type, parts.channel,
                                                  start, start, &record)) {
                ++result.unmatched;
                if (unmatched.size() < kNamedInLog)
                    unmatched << path;
                continue;
            }
            indexed.insert(QDir::cleanPath(path));
            found.append({path, start, info.lastModified().toSecsSinceEpoch(), device->id, device->address, recording,
                          type, parts.channel});
        }
    }
    // Entered in the order they were recorded, whatever order the folders list them in: row ids
    // then follow recording time, as those of the files written while the program runs do.
    std::stable_sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
        return a.start != b.start ? a.start < b.start : a.path < b.path;
    });
    for (const FoundFile& file : std::as_const(found)) {
        if (m_stop) {
            result.complete = false;
            break;
        }
        const qint64 end = file.recording
            ? CLocalRecordFiles::FoundRecordingEnd(file.path, file.start, file.lastWritten)
            : file.start;
        VG_Record_File_Info record;
        if (!CLocalRecordFiles::MakeRecord(file.device, file.address, file.path, !file.recording, file.type,
                                           file.channel, file.start, end, &record)
            || !m_index->EnterFound(record)) {
            qWarning("record folders: the recording index does not take %s now; the next start goes on",
                     qPrintable(file.path));
            result.complete = false;
            break;
        }
        ++result.entered;
        qInfo("record folders: entered %s in the recording index", qPrintable(file.path));
    }
    if (result.unknown > 0)
        qWarning("record folders: %d files of names this program does not write are left alone: %s", result.unknown,
                 qPrintable(Listed(unknown, result.unknown)));
    if (result.unmatched > 0)
        qWarning("record folders: %d files name no single known device (or too long a path) and are not entered: %s",
                 result.unmatched, qPrintable(Listed(unmatched, result.unmatched)));
    if (result.empty > 0)
        qInfo("record folders: %d recordings without data are left alone", result.empty);
    if (!result.complete && !m_stop)
        qWarning("record folders: not every file was looked at; the next start goes on");
    return result;
}

void CRecordFolderScan::Start(const QStringList& folders, const QDateTime& before, Done done)
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_running)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this, folders, before, done = std::move(done)] {
        InstallCrashStack();
        const Result result = Run(folders, before);
        if (m_index)
            m_index->ReleaseThread();
        if (done)
            done(result);
        m_running = false;
    });
}

void CRecordFolderScan::Stop()
{
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}
