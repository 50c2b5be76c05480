#pragma once

#include "logic/playsdkbinding.h"
#include "media/videorender.h"
#include "media/wndref.h"

#include <QList>
#include <QObject>
#include <QPoint>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

// The pair a caller hands to SetDrawCallback; the channel owns it from then on.
struct SDrawCallbackPair
{
    VideoDrawCallback callback = nullptr;
    long user = 0;
};

// One player port and the video windows that show what it decodes. Windows are named by their
// registry id (CVideoWidget::WindowId). Window bookkeeping and the hand-over of decoded pictures
// live here; the player operations are implemented by CDecodeSoftChannel. The window map is
// guarded by the channel's lock, which the whole fan-out of a picture holds.
class CDecodeChannel : public QObject
{
    Q_OBJECT

public:
    explicit CDecodeChannel(int port);
    ~CDecodeChannel() override;

    int Port() const { return m_port; }
    bool IsOpened() const { return m_opened.load(); }
    int PlaySdkNumber() const { return m_playSdk.load(); }
    bool IsClipRecording() const { return m_clipRecording.load(); }
    void SetClipRecording(bool on) { m_clipRecording = on; }

    void AddWindow(int windowId, int ignored, int kind);
    // The number of windows still attached.
    int RemoveWindow(int windowId, int ignored);
    void RemoveAllWindows();
    bool HasWindow(int windowId) const;
    int WindowCount() const;
    QList<int> WindowIds() const;
    void DrawRect(int windowId, QPoint p1, QPoint p2);
    // Takes ownership of pair (null: nothing happens).
    void SetDrawCallback(int windowId, SDrawCallbackPair* pair);
    void SetZoomRegion(int windowId, QPoint p1, QPoint p2, bool enable);
    // The same operations under the names and coordinate forms the session code uses.
    void DrawRect(int windowId, int x1, int y1, int x2, int y2) { DrawRect(windowId, QPoint(x1, y1), QPoint(x2, y2)); }
    void SetDrawBack(int windowId, SDrawCallbackPair* pair) { SetDrawCallback(windowId, pair); }
    void SetZoomRegion(int windowId, int x1, int y1, int x2, int y2, bool enable)
    {
        SetZoomRegion(windowId, QPoint(x1, y1), QPoint(x2, y2), enable);
    }
    bool PlayPause(bool pause) { return Pause(0, pause); }
    bool GetH265() { return IsH265(); }

    // A port has one holder at a time (a playback window's port serves the device playback on the
    // logic thread and the local player on the GUI thread). Claim closes whatever the last holder
    // left open, then runs open (attach, open and start) for the new holder, all under the
    // holder's lock: a claim from another thread waits until this one's port plays and cannot
    // close a stream half opened. It returns the new holder's mark, or 0 when open failed (what
    // it opened is closed again). A release by a displaced holder does nothing, so it cannot
    // close or stop what the new holder opened. open must not claim or release this channel.
    quint64 Claim(const std::function<bool()>& open);
    bool Holds(quint64 holder) const;
    // Stops and closes the port when holder still holds it; false, and nothing done, otherwise.
    bool Release(quint64 holder);

    virtual bool OpenStream(int ignored, int deviceSdk, bool live) = 0;
    virtual bool CloseStream(int ignored) = 0;
    virtual bool OpenFile(int ignored, int ignored2, const char* pathUtf8) = 0;
    virtual bool CloseFile(int ignored) = 0;
    virtual bool StartPlay(intptr_t displayTarget) = 0;
    virtual bool StopPlay(int ignored) = 0;
    virtual bool InputData(int ignored, const unsigned char* data, int length, int dataType) = 0;
    virtual bool PlaySound(int ignored) = 0;
    virtual bool StopSoundShare(int ignored) = 0;
    virtual bool CatchPic(int ignored, const char* path, int pictureType) = 0;
    virtual bool SetColor(int ignored, int brightness, int contrast, int saturation, int hue) = 0;
    virtual bool GetColor(int ignored, int* brightness, int* contrast, int* saturation, int* hue) = 0;
    virtual bool PlayFast(int ignored) = 0;
    virtual bool PlaySlow(int ignored) = 0;
    virtual bool Pause(int ignored, bool pause) = 0;
    virtual bool SetPlayPos(int ignored, float position) = 0;
    virtual float GetPlayPos(int ignored) = 0;
    virtual bool StepForward(int ignored) = 0;
    virtual bool StepBackward(int ignored) = 0;
    virtual int GetBufferValue(int ignored, int kind) = 0;
    virtual int GetSourceBufferRemain(int ignored) = 0;
    virtual bool ResetSourceBuffer(int ignored) = 0;
    virtual bool ResetBuffers(int ignored) = 0;
    virtual bool RefreshPlay(int ignored) = 0;
    virtual bool QueryInfo(int ignored, int code, void* buffer, int bufferLength, int* returnedLength) = 0;
    virtual bool IsH265() = 0;
    virtual bool StartDataRecord(int ignored, const char* path, int format) = 0;
    virtual bool StopDataRecord(int ignored) = 0;
    virtual bool SetVolume(int ignored, int volume) = 0;
    virtual int GetVolume(int ignored) = 0;
    virtual bool SetParam(int ignored, int id, intptr_t value) = 0;
    virtual bool SetFileEndCallBack(int ignored, PlaySdkFileEndCallback callback, void* user) = 0;
    virtual bool SetNeedDecodePasswordCallback(int ignored, PlaySdkDecodePasswordCallback callback, void* user) = 0;

    // Decode thread: hands one I420 picture to every attached window.
    void OnDecodedFrame(const unsigned char* data, int length, int width, int height);
    // The same for a picture the windows share and keep by reference, without copies.
    void OnDecodedPicture(const VideoPicturePtr& picture);

signals:
    // The picture size changed (0 x 0: the channel let a window go). Every window that wants it
    // also gets its own sig_VideoResize.
    void sig_VideoResize(int width, int height);

protected:
    // Every window: the registry starts drawing it again (after a start).
    void PlayAllWindows();
    // Every window: paused or playing from the value.
    void PauseAllWindows(bool pause, bool notify);
    void ResetLastSize();

    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_fileOpen{false}; // what is open is a file, not a stream
    std::atomic<int> m_playSdk{0};

private:
    void ReleaseWindow(const WndRefPtr& ref);
    void CloseWhatIsOpen();
    // Tells the windows of a new picture size and hands the picture to each through input(ref).
    template <typename Input>
    void FanOut(int width, int height, Input input);

    std::atomic<bool> m_clipRecording{false};
    int m_lastWidth = 0;  // guarded by m_mutex
    int m_lastHeight = 0; // guarded by m_mutex
    const int m_port;
    mutable std::mutex m_mutex;
    std::map<int, WndRefPtr> m_windows;
    mutable std::mutex m_holderMutex; // held across a claim or release, never by the player's threads
    quint64 m_holder = 0;
};
