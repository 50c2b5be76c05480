#include "kelvochannel.h"

#include "norvsdk.h"

#include <QFile>

CKelvoChannel::~CKelvoChannel()
{
    Stop();
}

namespace {
bool OpenPrivate(CRecordWriter& writer, const QString& path, QString* error)
{
    std::string why;
    if (!writer.Open(QFile::encodeName(path).toStdString(), int(ERecordFormat::Avi), &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    // Recordings are the operator's alone, as the data folder's files are.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}
} // namespace

bool CKelvoChannel::OpenFile(const QString& path, QString* error)
{
    if (!OpenPrivate(m_writer, path, error))
        return false;
    m_inUse.Take(path);
    m_written.Note(path);
    return true;
}

CKelvoChannel::EClosed CKelvoChannel::CloseFile()
{
    const bool pictures = m_writer.VideoFramesWritten() > 0;
    // A container without a key frame is removed by the writer itself; one whose write failed
    // keeps what it holds.
    const bool closed = (m_writer.Close() || m_writer.Failed()) && pictures;
    // Told by the file the writer made, not by its path: another disk mounted in the record disk's
    // place can hold an earlier copy of it there.
    const CWrittenFile::EWhere where = m_written.Where();
    m_closedBytes = m_written.Size();
    m_written.Forget();
    m_inUse.Release();
    if (!closed)
        return EClosed::Empty;
    switch (where) {
    case CWrittenFile::EWhere::AtPath: return EClosed::Kept;
    case CWrittenFile::EWhere::Nothing: return EClosed::Unseen;
    case CWrittenFile::EWhere::Elsewhere: return EClosed::Elsewhere;
    case CWrittenFile::EWhere::Removed: break;
    }
    return EClosed::Empty;
}

bool CKelvoChannel::Start(int loginId, const QString& path, qint64 now, int recordType, QString* error)
{
    if (IsRecording())
        return true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!OpenFile(path, error))
            return false;
    }
    int sdkError = 0;
    const int play = Norv_StartRealPlay(loginId, m_channel, NORV_STREAM_MAIN, 0, &CKelvoChannel::OnData, this,
                                        &sdkError);
    if (play <= 0) { // the SDK's handles start at 1
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writer.Close();
        m_inUse.Release();
        m_written.Forget();
        QFile::remove(path);
        *error = QStringLiteral("live stream refused (error %1)").arg(sdkError);
        return false;
    }
    m_login = loginId;
    m_play = play;
    if (m_rate)
        m_writes = CWriteRate::Entry(*m_rate, path);
    m_path = path;
    m_start = now;
    m_type = recordType;
    return true;
}

bool CKelvoChannel::Rotate(const QString& path, qint64 now, int recordType, EClosed* closed, QString* error)
{
    *closed = EClosed::Empty;
    if (!IsRecording())
        return false;
    bool opened = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *closed = CloseFile();
        opened = OpenFile(path, error);
    }
    if (!opened) {
        Norv_StopRealPlay(m_play, m_login, m_channel);
        m_play = -1;
        m_writes = CWriteRate::Entry();
        return false;
    }
    m_writes.MoveTo(path); // the same stream goes on writing
    // The new file starts at a key frame: ask for one rather than wait for the next.
    Norv_MakeKeyFrame(m_login, m_channel, NORV_STREAM_MAIN);
    m_path = path;
    m_start = now;
    m_type = recordType;
    return true;
}

CKelvoChannel::EClosed CKelvoChannel::Stop()
{
    if (!IsRecording())
        return EClosed::Empty;
    Norv_StopRealPlay(m_play, m_login, m_channel);
    m_play = -1;
    m_writes = CWriteRate::Entry();
    std::lock_guard<std::mutex> lock(m_mutex);
    return CloseFile();
}

bool CKelvoChannel::WriteFailed(QString* why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (why)
        *why = QString::fromStdString(m_writer.Failure());
    return m_writer.Failed();
}

void CKelvoChannel::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_writer.IsOpen())
        m_writer.Flush();
}

int CKelvoChannel::OnData(int, int dataType, void* data, int length, void* user)
{
    auto* self = static_cast<CKelvoChannel*>(user);
    if (dataType != NORV_DATA_STREAM || !data || length <= 0)
        return 1;
    std::lock_guard<std::mutex> lock(self->m_mutex);
    if (self->m_writer.IsOpen())
        self->m_writer.WriteStream(static_cast<const uint8_t*>(data), size_t(length));
    return 1;
}
