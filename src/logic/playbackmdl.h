#pragma once

#include "logic/playbacksession.h"
#include "logic/processbase.h"
#include "logic/streammessagehub.h"
#include "logic/ticker.h"

#include <QMutex>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class CDecodeService;
class COrganizationData;
class CPlaySessionMap;
class CSdkManager;

// The playback and download module (module 3): record queries (402) and playback or download
// jobs opened, closed, paused, sought and sped up (403-407), at most one job per device channel.
// Session events go to the user interface as notification 9; a poll reports stalled and resumed
// streams (7, 8). Broken-off jobs reported by the device SDK are handled on the module's thread.
class CPlayBackMdl : public CProcessBase, public IPlaybackListener, private CStreamMessageHub::IListener
{
public:
    explicit CPlayBackMdl(CProcessBase* router, COrganizationData* store = nullptr, CSdkManager* sdks = nullptr,
                          CDecodeService* decode = nullptr, CPlaySessionMap* registry = nullptr);
    ~CPlayBackMdl() override;

    static void RegisterModule();
    // What opens a downloaded picture in modules created from now on (the program installs the
    // desktop's opener; none by default). Set at start-up, before modules exist.
    static void SetDefaultPictureOpener(std::function<void(const QString&)> open);
    static std::function<void(const QString&)> DefaultPictureOpener();

    // Test seams: the poll interval (5000 ms), the sessions' clock (seconds since 1970) and what
    // opens a downloaded picture.
    void SetPollInterval(int ms);
    void SetClock(std::function<qint64()> now);
    void SetPictureOpener(std::function<void(const QString&)> open);
    // Passes of the progress loop of the channel's session, 0 without one (tests wait on it).
    quint64 ProgressPasses(int deviceId, int channel);

    void OnSessionEvent(int event, CPlaybackSession* session, int value) override;

    // Record-query answer (SDK thread).
    void OnQueryAnswer(int contextId, const VG_Record_File_Info* files, int count);

protected:
    int OnRequest(const Inner_Envelope_t& env) override;
    int OnNotify(const Inner_Envelope_t& env) override;
    int OnAck(const Inner_Envelope_t& reply, const Inner_Envelope_t& request) override;

private:
    using SessionPtr = std::shared_ptr<CPlaybackSession>;

    void OnStreamMessage(int handle, int status) override;

    int QueryRecords(const Inner_Envelope_t& env);
    int Open(const Inner_Envelope_t& env);
    int Close(const Inner_Envelope_t& env);
    int PauseResume(const Inner_Envelope_t& env);
    int Seek(const Inner_Envelope_t& env);
    int Speed(const Inner_Envelope_t& env);
    void Poll();
    void HandleLostStreams();

    // The device channel of a request's record: true when the record exists.
    bool KeyOfRecord(int id, bool fileMode, int* deviceId, int* channel, Series_Play_Info_t* file,
                     Time_Play_Info_t* time);
    SessionPtr Find(int deviceId, int channel);
    void Reply(const Inner_Envelope_t& env, int result);
    CPlaybackSession::Env SessionEnv();

    COrganizationData* m_store;
    CSdkManager* m_sdks;
    CDecodeService* m_decode;
    CPlaySessionMap* m_registry;

    std::map<QByteArray, SessionPtr> m_sessions;
    QMutex m_sessionMutex;
    CTicker m_poll;

    QMutex m_lostMutex;
    std::deque<int> m_lostHandles;

    std::function<qint64()> m_now;
    std::function<void(const QString&)> m_openPicture;
};
