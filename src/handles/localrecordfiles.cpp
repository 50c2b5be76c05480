#include "handles/localrecordfiles.h"

#include "core/lineescape.h"
#include "core/playbackrecords.h"
#include "data/organizationdata.h"
#include "data/storageindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "recordlength.h"
#include "recordreader.h"

#include <cstring>

CLocalRecordFiles::CLocalRecordFiles(StoreLookup store) : m_store(std::move(store))
{
    m_freeSpace = [](const QString& folder) -> qint64 {
        // A record folder not made yet (first recording of a new installation) is not a full
        // disk: make it, then measure the disk it is on.
        QDir().mkpath(folder);
        QStorageInfo info(folder);
        return info.isValid() && info.isReady() ? info.bytesAvailable() : -1;
    };
    m_cleanup = [] { CStorageIndex::GetInstance()->StartCleanup(true, false); };
    m_index = [](const VG_Record_File_Info& r) { return CStorageIndex::GetInstance()->InsertRecord(r); };
}

int CLocalRecordFiles::CheckSpace(const QString& folder, bool cover)
{
    if (folder.isEmpty())
        return -1;
    const qint64 free = m_freeSpace ? m_freeSpace(folder) : -1;
    if (free < 0)
        return -2;
    if (free <= kMinFreeBytes) {
        // The cleanup of old pictures runs in the background; this recording is refused now
        // rather than after waiting for it, and the operator is told why.
        if (cover)
            StartCleanup();
        return -2;
    }
    return 0;
}

void CLocalRecordFiles::StartCleanup()
{
    if (m_cleanup)
        m_cleanup();
}

CLocalRecordFiles::EFinished CLocalRecordFiles::RecordingFinished(int device, int channel, const QString& path,
                                                                  qint64 start, qint64 end, const QString& recordFolder,
                                                                  bool cutShort)
{
    QFileInfo info(path);
    if (!info.isFile())
        return EFinished::Done;
    if (info.size() <= kSmallRecordBytes) {
        if (Inside(recordFolder, path))
            QFile::remove(path);
        return EFinished::Done;
    }
    if (cutShort) {
        // Its end is where its pictures end, not when the failure was noticed.
        int64_t lengthMs = 0;
        std::string why;
        if (!CRecordReader::ReadLengthMs(QFile::encodeName(path).toStdString(), &lengthMs, &why)) {
            qInfo("local recording %s: no picture of it plays (%s)", qPrintable(path), why.c_str());
            return EFinished::Unplayable;
        }
        end = qBound(start, start + (lengthMs + 500) / 1000, end);
    }
    return IndexFile(device, path, false, 4, channel, start, end) ? EFinished::Done : EFinished::NotIndexed;
}

bool CLocalRecordFiles::IndexPicture(int device, int channel, int type, const QString& path, qint64 time)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    return IndexFile(device, path, true, type, channel, time, time);
}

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

bool CLocalRecordFiles::MakeRecord(int device, const QByteArray& address, const QString& path, bool picture, int type,
                                   int channel, qint64 start, qint64 end, VG_Record_File_Info* out)
{
    const QByteArray utf8 = path.toUtf8();
    if (!out || utf8.size() >= int(sizeof(VG_Record_File_Info::filePath)))
        return false; // a path the record cannot hold whole is not indexed under a cut name
    VG_Record_File_Info r;
    r.deviceId = device;
    r.picture = picture ? 1 : 0;
    r.recordType = quint8(type);
    r.channel = quint8(channel);
    r.startTime = qint32(start);
    r.endTime = qint32(end);
    std::memcpy(r.filePath, utf8.constData(), size_t(utf8.size()));
    r.fileSize = qint32(QFileInfo(path).size() / 1024);
    std::memcpy(r.address, address.constData(), size_t(qMin<qsizetype>(address.size(), 63)));
    *out = r;
    return true;
}

bool CLocalRecordFiles::IndexFile(int device, const QString& path, bool picture, int type, int channel, qint64 start,
                                  qint64 end)
{
    VG_Record_File_Info r;
    if (!MakeRecord(device, m_store()->GetDeviceAddress(device), path, picture, type, channel, start, end, &r))
        return false;
    return m_index && m_index(r);
}

bool CLocalRecordFiles::FoundRecordingEnd(const QString& path, qint64 start, qint64 lastWritten, qint64* end,
                                          QString* why)
{
    int64_t lengthMs = 0;
    std::string reason;
    bool estimated = false;
    if (!CRecordLength::Read(QFile::encodeName(path).toStdString(), &lengthMs, &reason, nullptr, &estimated)) {
        if (why)
            *why = QString::fromStdString(reason);
        return false;
    }
    if (estimated)
        qInfo("record folders: the length of %s is reckoned from the bytes of its pictures (its writer never "
              "finished it)",
              qPrintable(CLineEscape::Escape(path)));
    if (end)
        *end = qMax(start, qMin(start + (lengthMs + 500) / 1000, lastWritten));
    return true;
}
