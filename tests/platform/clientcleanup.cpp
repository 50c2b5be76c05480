/*
 * Runs a storage index over manual recordings: Enter adds a row, Look starts the cleanup, and the
 * callback gathers what the index reports. Told copies that list under the mutex the callback
 * takes, so the two may run on different threads.
 */
#include "clientcleanup.h"

#include "core/innermsg.h"
#include "core/playbackrecords.h"
#include "data/storageindex.h"

CClientCleanup::CClientCleanup(const QString& dataFolder, const QString& recordFolder, qint64 minimumBytes)
    : m_index(std::make_unique<CStorageIndex>(dataFolder))
{
    m_index->SetRecordFolder(recordFolder);
    m_index->SetMinimumFreeBytes(minimumBytes);
    m_index->SetMarginBytes(-1); // what the running recordings write
    m_index->SetTell([this](const QString& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_told << text;
    });
}

CClientCleanup::~CClientCleanup() = default;

bool CClientCleanup::Enter(int deviceId, const QString& path, qint64 start, qint64 end)
{
    VG_Record_File_Info r;
    r.deviceId = deviceId;
    r.recordType = quint8(CStorageIndex::kManualRecordType);
    // The row holds 32-bit seconds, so times past 2147483647 do not fit.
    r.startTime = qint32(start);
    r.endTime = qint32(end);
    Inner_Msg_t::SetBlockText(r.filePath, path.toUtf8());
    return m_index->InsertRecord(r);
}

void CClientCleanup::Look()
{
    m_index->StartCleanup(true, true);
}

QStringList CClientCleanup::Told() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_told;
}
