#pragma once

#include "recorduselock.h"
#include "recordwriter.h"
#include "writerate.h"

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

    // Opens the file (owner only) and the live stream; false (nothing left open) with the reason
    // on failure. recordType: the index's type of what the file holds.
    bool Start(int loginId, const QString& path, qint64 now, int recordType, QString* error);
    // Closes the file (kept: true when it holds pictures) and goes on into a new one. False when
    // the new file cannot be made: the stream is stopped.
    bool Rotate(const QString& path, qint64 now, int recordType, bool* kept, QString* error);
    // Writes what is buffered to the file.
    void Flush();
    // Stops the stream and closes the file. True when the file holds pictures and is kept.
    // unseen: it holds pictures but is not there to be looked at after its close (its disk went
    // away while it recorded).
    bool Stop(bool* unseen = nullptr);
    // The file could not be written on (a full disk): it takes nothing more, and what it holds
    // plays up to the failure. The reason in words.
    bool WriteFailed(QString* why = nullptr);

private:
    static int OnData(int handle, int dataType, void* data, int length, void* user);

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
};
