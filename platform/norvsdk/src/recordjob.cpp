#include "recordjob.h"

#include "norvcodec.h"
#include "recordmsgs.h"
#include "sdkcontext.h"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace norvwire;

std::mutex CRecordJob::s_mutex;
std::map<int, std::shared_ptr<CRecordJob>> CRecordJob::s_jobs;

namespace {
// How long one piece of playback data waits for room in the caller's player before it is
// given up (the player then resumes at the next key picture).
constexpr int kFullPlayerWaitMs = 3000;

struct SJobsGuard
{
    ~SJobsGuard() { CRecordJob::StopAll(); }
} g_jobsGuard;
} // namespace

int CRecordJob::Start(const SRequest& request, int* error)
{
    auto fail = [error](int e) {
        if (error)
            *error = e;
        return 0;
    };
    auto session = CSdkContext::Get().Find(request.loginId);
    if (!session)
        return fail(NORV_ERR_NOT_LOGGED_IN);
    if (request.channel < 0)
        return fail(NORV_ERR_OPEN_CHANNEL);
    if (!request.byFile && request.start > request.end)
        return fail(NORV_ERR_PARAMETER);
    const int handle = CSdkContext::NewHandle();
    std::shared_ptr<CRecordJob> job(new CRecordJob(request, handle));
    if (request.download) {
        std::string why;
        if (!job->m_writer.Open(request.path, request.format, &why)) {
            std::fprintf(stderr, "norv: download file %s: %s\n", request.path.c_str(), why.c_str());
            return fail(NORV_ERR_PARAMETER);
        }
    }
    Writer w;
    w.I32(request.download ? 1 : 0).I32(request.channel).I32(request.byFile ? 1 : 0);
    if (request.byFile)
        w.Blob(&request.file, sizeof request.file);
    else
        w.Blob(nullptr, 0);
    w.I32(request.start).I32(request.end).I32(request.streamType);
    std::weak_ptr<CRecordJob> weak = job;
    CStreamLink::SHandlers h;
    h.onData = [weak](int type, uint8_t* data, int length) {
        if (auto j = weak.lock())
            j->OnData(type, data, length);
    };
    h.onPush = [weak](const Frame& f) {
        if (auto j = weak.lock())
            j->OnPush(f);
    };
    h.onEnded = [weak](int status) {
        if (auto j = weak.lock())
            j->OnEnded(status);
    };
    {
        // Registered first: data may arrive before Open returns.
        std::lock_guard<std::mutex> lock(s_mutex);
        s_jobs[handle] = job;
    }
    int err = 0;
    auto link = CStreamLink::Open(session, kRecordOpen, w.Data(), std::move(h), err);
    if (!link) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_jobs.erase(handle);
        }
        job->Finish(true);
        return fail(err);
    }
    {
        std::lock_guard<std::mutex> lock(job->m_fileMutex);
        job->m_link = link;
    }
    // Listed with the session's streams, so they end when the session is lost or logs out.
    CSdkContext::Get().AddStream(handle, link);
    if (link->Ended())
        CSdkContext::Get().TakeStream(handle);
    return handle;
}

std::shared_ptr<CRecordJob> CRecordJob::Find(int handle, bool download)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_jobs.find(handle);
    if (it == s_jobs.end() || it->second->m_req.download != download)
        return nullptr;
    return it->second;
}

bool CRecordJob::Stop(int handle, bool download)
{
    std::shared_ptr<CRecordJob> job;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        auto it = s_jobs.find(handle);
        if (it == s_jobs.end() || it->second->m_req.download != download)
            return false;
        job = it->second;
        s_jobs.erase(it);
    }
    job->m_stopping = true;
    CSdkContext::Get().TakeStream(handle);
    std::shared_ptr<CStreamLink> link;
    {
        std::lock_guard<std::mutex> lock(job->m_fileMutex);
        link = job->m_link;
    }
    if (link)
        link->Close(); // no handler runs after this (unless we are inside one)
    // A download stopped before its end keeps what it wrote, finished; the caller decides
    // whether it goes.
    job->Finish(false);
    return true;
}

void CRecordJob::StopAll()
{
    std::map<int, std::shared_ptr<CRecordJob>> jobs;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        jobs = s_jobs;
    }
    for (auto& j : jobs)
        Stop(j.first, j.second->m_req.download);
}

CRecordJob::~CRecordJob()
{
    Finish(!m_completed);
}

void CRecordJob::Finish(bool removeFile)
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (!m_req.download || m_fileDone)
        return;
    m_fileDone = true;
    if (m_writer.IsOpen())
        m_writer.Close();
    if (removeFile)
        std::remove(m_req.path.c_str());
}

void CRecordJob::OnData(int dataType, uint8_t* data, int length)
{
    if (m_req.download) {
        {
            std::lock_guard<std::mutex> lock(m_fileMutex);
            if (m_fileDone || m_writer.WriteStream(data, size_t(length)))
                return;
            std::fprintf(stderr, "norv: download %d: write to %s failed\n", m_handle, m_req.path.c_str());
            if (!m_writer.Failed())
                return;
            // What reached the disk plays up to the failed write; nothing lands after it.
            m_writer.Close();
            m_fileDone = true;
            m_writeFailed = true;
        }
        if (!m_stopping)
            CSdkContext::Get().RaiseStreamMessage(m_handle, NORV_STREAM_LOST);
        return;
    }
    if (!m_req.data)
        return;
    // The caller's player answers 0 while it is full: wait for room, as long as the job runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFullPlayerWaitMs);
    while (m_req.data(m_handle, dataType, data, length, m_req.user) == 0) {
        if (m_stopping || std::chrono::steady_clock::now() > deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CRecordJob::OnPush(const Frame& f)
{
    if (f.type != kRecordProgress)
        return;
    Reader r(f.payload);
    int32_t total = 0, current = 0;
    if (!r.I32(total) || !r.I32(current))
        return;
    if (current == -1) {
        if (m_req.download) {
            bool cut = false;
            {
                std::lock_guard<std::mutex> lock(m_fileMutex);
                // A file the disk stopped taking is cut: kept, and never marked whole.
                if (m_writeFailed)
                    return;
                std::string why;
                const bool ok = !m_fileDone && m_writer.Close(&why);
                m_fileDone = true;
                if (!ok) {
                    std::fprintf(stderr, "norv: download %d: %s\n", m_handle, why.c_str());
                    cut = m_writer.Failed();
                    if (!cut) {
                        // Nothing playable arrived: no file, and no end mark either.
                        std::remove(m_req.path.c_str());
                        return;
                    }
                    // Its end could not be written: what reached the disk stays.
                    m_writeFailed = true;
                }
            }
            if (cut) {
                if (!m_stopping)
                    CSdkContext::Get().RaiseStreamMessage(m_handle, NORV_STREAM_LOST);
                return;
            }
        }
        m_completed = true;
    }
    if (m_req.progress && !m_stopping)
        m_req.progress(m_handle, total, current, m_req.user);
}

void CRecordJob::OnEnded(int status)
{
    auto gone = CSdkContext::Get().TakeStream(m_handle);
    if (m_completed)
        return; // a finished download's stream closes after its end mark
    // A broken-off download keeps what it wrote, finished so that it plays up to the break.
    Finish(false);
    if (!m_stopping)
        CSdkContext::Get().RaiseStreamMessage(m_handle, status);
}

bool CRecordJob::Control(int op, int a, int b)
{
    std::shared_ptr<CStreamLink> link;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        link = m_link;
    }
    if (!link || link->Ended())
        return false;
    Writer w;
    w.I32(op).I32(a).I32(b);
    int32_t result = 0;
    std::vector<uint8_t> data;
    return link->Request(kRecordControl, w.Data(), result, data) && result == 1;
}

bool CRecordJob::Pause(bool pause)
{
    return Control(pause ? kRecordPause : kRecordResume, 0, 0);
}
bool CRecordJob::Speed(int code, int value)
{
    return Control(kRecordSpeed, code, value);
}

bool CRecordJob::Seek(int time, int offset)
{
    if ((time == -1) == (offset == -1))
        return false; // exactly one position is given
    return time != -1 ? Control(kRecordSeekTime, time, 0) : Control(kRecordSeekOffset, offset, 0);
}
