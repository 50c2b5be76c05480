#pragma once

#include "recorduselock.h"
#include "recordwriter.h"
#include "writerate.h"
#include "writtenfile.h"

#include <QString>

#include <cstdint>
#include <mutex>

// One channel being recorded: the device's live stream written into one file at a time; the
// stream goes on from one file into the next. The file being written is held in use
// (CRecordUseLock) until it is closed. The SDK delivers the stream on its own thread; the
// writer is shared under the mutex.
class CKelvoChannel
{
public:
    // writes: where what the channel records is measured (the margin above the minimum free
    // space); it must outlive the channel.
    CKelvoChannel(int deviceId, int channel, CWriteRate* writes = nullptr)
        : m_deviceId(deviceId), m_channel(channel), m_rate(writes)
    {
    }
    ~CKelvoChannel();
    CKelvoChannel(const CKelvoChannel&) = delete;
    CKelvoChannel& operator=(const CKelvoChannel&) = delete;

    int DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    bool IsRecording() const { return m_play > 0; }
    QString Path() const { return m_path; }
    qint64 StartTime() const { return m_start; }
    int RecordType() const { return m_type; }
    int LoginId() const { return m_login; }

    // How a file ended at its close.
    enum class EClosed {
        Empty,    // no picture: removed by its writer, or removed while it was written
        Kept,     // holds pictures, at its path
        Unseen,   // holds pictures, but nothing is at its path (its disk went away while it recorded)
        Elsewhere // holds pictures, but another file is at its path now (another disk in its place)
    };

    // Opens the file (owner only) and the live stream; false (nothing left open) with the reason
    // on failure. recordType: the index's type of what the file holds.
    bool Start(int loginId, const QString& path, qint64 now, int recordType, QString* error);
    // Closes the file (closed: how) and goes on into a new one. False when the new file cannot be
    // made: the stream is stopped.
    bool Rotate(const QString& path, qint64 now, int recordType, EClosed* closed, QString* error);
    // Writes what is buffered to the file.
    void Flush();
    // Stops the stream and closes the file; Empty when nothing was recording.
    EClosed Stop();
    // The bytes the file last closed holds, wherever it is now (-1 unknown): the size of a row
    // whose file is not at its path.
    qint64 ClosedBytes() const { return m_closedBytes; }
    // The file could not be written on (a full disk): it takes nothing more, and what it holds
    // plays up to the failure. The reason in words.
    bool WriteFailed(QString* why = nullptr);

private:
    static int OnData(int handle, int dataType, void* data, int length, void* user);
    // Closes the writer and tells where the file it wrote is; under the mutex.
    EClosed CloseFile();
    // Opens the writer's file and holds it; under the mutex.
    bool OpenFile(const QString& path, QString* error);

    const int m_deviceId;
    const int m_channel;
    int m_login = -1;
    int m_play = -1;
    QString m_path;
    qint64 m_start = 0;
    int m_type = 3;
    CWriteRate* const m_rate;
    CWriteRate::Entry m_writes; // the file being written, while recording
    std::mutex m_mutex;
    CRecordWriter m_writer;
    // The file being written, locked so that no space cleanup (the client's too) removes it.
    CRecordUseLock m_inUse;
    // The file being written as its writer made it, whatever its path names later.
    CWrittenFile m_written;
    qint64 m_closedBytes = -1;
};
