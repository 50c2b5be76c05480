#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// State of one video window of the client. Records are owned by CAppContext and touched only
// on the GUI thread (the message thread and the logic threads post their changes there), so a
// record needs no lock and no reader sees a text while it is being replaced.
class CPlayWndInfo
{
public:
    static constexpr int kFrameBytes = 720 * 480; // one picture of 720 x 480 one-byte samples

    explicit CPlayWndInfo(int wndIndex, int pageNo = 0);
    CPlayWndInfo(const CPlayWndInfo&) = delete;
    CPlayWndInfo& operator=(const CPlayWndInfo&) = delete;

    // Gives every field its reset value; the window id, its index, the pause state and the
    // page number stay. The frame copy is freed.
    void Reset();
    CPlayWndInfo* SetWindow(quint64 nativeWnd);
    // The window is to show this channel again: the live page's reconnect step opens it once its
    // device is logged in (a window brought back from the last run or given back by a tour).
    void MarkReopen(int devId, int channel, int streamType, int neverFocus, int playType);
    // Copies what describes the source and its playback, not what belongs to the window
    // itself (used to exchange the contents of two windows).
    CPlayWndInfo* CopyFrom(const CPlayWndInfo& other);
    bool IsSameSource(const CPlayWndInfo& other) const;
    bool IsChannel(int devId, int channel) const;
    // Keeps a copy of exactly kFrameBytes bytes of the picture (the buffer is made on first use).
    void SaveFrame(const uchar* picture);
    const uchar* Frame() const { return m_frame.get(); }
    // Name of the shown device (its address when the name is empty); false when the device is
    // unknown, leaving name unchanged.
    bool GetDeviceName(QString& name) const;

    // The data store answers device names; the core does not link it, so the program (or a
    // test) installs the look-up. Without one no device is known.
    using DeviceNameLookup = std::function<bool(int devId, QString& name)>;
    static void SetDeviceNameLookup(DeviceNameLookup lookup);

    int nWndIndex = 0;           // "WndNo"
    quint64 nNativeWnd = 0;      // registry id of the video surface that shows this window, 0 none
    int nPlayStatus = 0;         // "PlayStatus": 1 when a stream was opened here
    int nState = 0;              // 0 idle, 1 live, 2 remote playback, 3 local file playback
    int nWndType = 0;            // 1 live page window, 2 alarm window
    int nStreamType = 0;         // "RealPlayType"
    int nPauseState = 0;         // remote playback paused
    bool bRestore = false;       // opened from the last layout or a saved view
    int nDevId = 0;              // "DevID"
    int nChannel = 0;            // "ChannelNo"
    int nSpeed = 1024;           // playback speed, 1024 normal
    int nEntryValue[2] = {0, 0}; // from the played file's search entry
    int nNerverFocus = 0;        // "NerverFocus"
    int nSessionId = 0;          // playback session of the window
    int nMoreEntryValue[3] = {0, 0, 0};
    qint64 nSeekTime = 0;      // seconds since 1970 of the last seek request
    bool bByTime = false;      // remote playback by time rather than a file
    bool bOpened = false;      // the playback open request has been answered
    bool bLocalRecord = false; // the channel is being recorded locally
    // The local recording broke off with the stream at this time (seconds since 1970, 0 none):
    // bLocalRecord stays and the recording goes on in a new file once the window plays again.
    qint64 nRecordGapFrom = 0;
    bool bSoundOn = false;
    bool bLocalChannel = false; // channel below the device's own channel count
    int nFunctionMode = -1;     // -1 none, 0 normal, 1 mouse PTZ, 2 region enlarge
    bool bReplyPending = false; // a seek was posted and is not answered yet
    qint64 nAlarmStart = 0;     // seconds since 1970, 0 for none
    int nAlarmDuration = 0;     // seconds
    void* pDecoder = nullptr;   // decode channel bound to the window
    QString strTitle;
    int nPageNo = 0;         // live screen of the window
    int nPlayType = 0;       // why the window shows its stream (1 tree .. 5 e-map)
    int nOpenExtra = 0;      // last value of the open: 1 allows the automatic stream switch
    bool bReconnect = false; // waits for its device to come back
    // The device's login that the operator ended while the window showed it (0: none): the window
    // waits for a later login, not for that one to go.
    int nLoggedOutLogin = 0;
    int nRequestKind = 0;  // remote playback: 0 by file, 1 by time
    qint64 nStartTime = 0; // playback: seconds since 1970
    qint64 nEndTime = 0;
    qint64 nCurTime = 0;
    bool bSeeking = false;
    bool bInRange = false;            // channel below the device's channel count
    bool bPairOwner = false;          // this window decodes for its partner
    CPlayWndInfo* pPartner = nullptr; // a second window that mirrors this one

private:
    std::unique_ptr<uchar[]> m_frame;
};
