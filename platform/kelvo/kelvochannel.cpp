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

bool CKelvoChannel::Start(int loginId, const QString& path, qint64 now, int recordType, QString* error)
{
    if (IsRecording())
        return true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!OpenPrivate(m_writer, path, error))
            return false;
        m_inUse.Take(path);
    }
    int sdkError = 0;
    const int play = Norv_StartRealPlay(loginId, m_channel, NORV_STREAM_MAIN, 0, &CKelvoChannel::OnData, this,
                                        &sdkError);
    if (play <= 0) { // the SDK's handles start at 1
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writer.Close();
        m_inUse.Release();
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

bool CKelvoChannel::Rotate(const QString& path, qint64 now, int recordType, bool* kept, QString* error)
{
    *kept = false;
    if (!IsRecording())
        return false;
    bool opened = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool pictures = m_writer.VideoFramesWritten() > 0;
        *kept = (m_writer.Close() || m_writer.Failed()) && pictures && QFile::exists(m_path);
        m_inUse.Release();
        opened = OpenPrivate(m_writer, path, error);
        if (opened)
            m_inUse.Take(path);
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

bool CKelvoChannel::Stop(bool* unseen)
{
    if (!IsRecording())
        return false;
    Norv_StopRealPlay(m_play, m_login, m_channel);
    m_play = -1;
    m_writes = CWriteRate::Entry();
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool pictures = m_writer.VideoFramesWritten() > 0;
    // A container without a key frame is removed by the writer itself; one whose write failed
    // keeps what it holds.
    const bool closed = (m_writer.Close() || m_writer.Failed()) && pictures;
    const bool there = QFile::exists(m_path);
    m_inUse.Release();
    if (unseen)
        *unseen = closed && !there;
    return closed && there;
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
