/*
 * Declares the playback player that works through the media library's decode channels. Callers
 * name a port, and the implementation looks up that port's channel on each call, so no channel
 * pointer is kept here. Only the file-end callbacks are state of this class; they are written by
 * the caller's thread and read by the thread that reports the end.
 */
#pragma once

#include "handles/playbackplayer.h"

#include <functional>
#include <map>
#include <mutex>

class CDecodeChannel;

// The playback windows' decode channels of the media library's pool.
class CMediaPlaybackPlayer : public CPlaybackPlayer
{
public:
    CMediaPlaybackPlayer() = default;
    ~CMediaPlaybackPlayer() override;

    bool HasChannel(int port) const override;
    bool IsOpen(int port) const override;
    quint64 Claim(int port, const std::function<bool()>& open) override;
    bool Release(int port, quint64 holder) override;
    bool OpenFile(int port, int passThrough, const QString& path) override;
    bool CloseFile(int port) override;
    SFileOpen FileOpen(int port) const override;
    void AddWindow(int port, int windowId) override;
    bool StartPlay(int port, int windowId) override;
    bool StopPlay(int port) override;
    bool Pause(int port, bool pause) override;
    bool SetPlayPos(int port, float position) override;
    bool PlayFast(int port) override;
    bool PlaySlow(int port) override;
    bool PlaySound(int port) override;
    bool StopAllSound() override;
    bool SetVolume(int port, int volume) override;
    int GetVolume(int port) override;
    bool CatchPic(int port, const QString& path, int type) override;
    bool StartDataRecord(int port, const QString& path, int format) override;
    bool StopDataRecord(int port) override;
    void DrawRect(int port, int windowId, QPoint p1, QPoint p2) override;
    void SetZoomRegion(int port, int windowId, QPoint p1, QPoint p2, bool enable) override;
    int PlaySdkNumber(int port) const override;
    bool SetFileEndCallback(int port, std::function<void(int port)> callback) override;

private:
    static CDecodeChannel* Channel(int port);
    static void FileEnd(int port, void* user);

    // Guards m_fileEnd alone. It is not recursive, so it must not be held while a channel or a
    // callback runs.
    std::mutex m_mutex;
    // Keyed by port. A missing entry means that nobody waits for that port's end, and FileEnd then
    // returns quietly.
    std::map<int, std::function<void(int)>> m_fileEnd;
};
