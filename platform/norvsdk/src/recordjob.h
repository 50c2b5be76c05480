#pragma once
// One playback or download of recordings on a stream connection of its own. Playback hands the
// framed bytes to the caller's stream-data callback (waiting while the caller's player is full);
// a download writes them with CRecordWriter (raw framed stream, AVI or MP4). Progress goes to the
// progress callback: (total, current) in nominal record bytes, current -1 once at the end. A
// stream that breaks off ends without that mark: the stream message (kind 10) reports it and a
// download's file is finished with what arrived up to the break, as is one stopped before its
// end (a file that never received a picture is removed). A download whose file cannot be written
// on (a full disk) breaks off at once the same way, keeping what reached the disk.
#include "norvsdk.h"
#include "recordwriter.h"
#include "streamlink.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CRecordJob : public std::enable_shared_from_this<CRecordJob>
{
public:
    struct SRequest
    {
        int loginId = 0;
        int channel = 0;
        bool byFile = false;
        VG_Record_File_Info file{};
        int start = 0, end = 0;
        int streamType = 0;
        bool download = false;
        std::string path; // downloads
        int format = 0;   // downloads: 0 raw, 1 AVI, 2 MP4
        NORV_PROGRESS_CB progress = nullptr;
        NORV_STREAM_DATA_CB data = nullptr;
        void* user = nullptr;
    };

    // The job handle, or 0 with *error set.
    static int Start(const SRequest& request, int* error);
    // Ends and forgets the job; false when the handle is no job of that kind.
    static bool Stop(int handle, bool download);
    static std::shared_ptr<CRecordJob> Find(int handle, bool download);
    // Ends every job (the library unloads or shuts down).
    static void StopAll();

    bool Pause(bool pause);
    bool Speed(int code, int value);
    bool Seek(int time, int offset);
    ~CRecordJob();

private:
    explicit CRecordJob(const SRequest& request, int handle) : m_req(request), m_handle(handle) {}
    void OnData(int dataType, uint8_t* data, int length);
    void OnPush(const norvwire::Frame& f);
    void OnEnded(int status);
    void Finish(bool removeFile);
    bool Control(int op, int a, int b);

    static std::mutex s_mutex;
    static std::map<int, std::shared_ptr<CRecordJob>> s_jobs;

    SRequest m_req;
    int m_handle;
    std::shared_ptr<CStreamLink> m_link;
    std::mutex m_fileMutex;
    CRecordWriter m_writer;
    bool m_fileDone = false; // the file is complete (or gone)
    // The disk took no more (full, or the drive lost): the file keeps what it holds, no end mark.
    bool m_writeFailed = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_completed{false};
};
