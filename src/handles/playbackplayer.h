#pragma once

#include "recordreader.h"

#include <QPoint>
#include <QtGlobal>
#include <QString>

#include <functional>

// The decode channels of the playback windows as the playback handle steers them, by player port
// (playback window n uses port n + 75). The media library's channels provide it in the program;
// tests provide a stand-in.
class CPlaybackPlayer
{
public:
    virtual ~CPlaybackPlayer() = default;

    virtual bool HasChannel(int port) const = 0;
    // The port's holder: a claim closes what the device playback left open on it and runs open
    // for the new holder before another claim can come between (0: no channel, or open failed
    // and what it opened is closed again); a release by a holder that was displaced since does
    // nothing.
    virtual quint64 Claim(int port, const std::function<bool()>& open) = 0;
    virtual bool Release(int port, quint64 holder) = 0;
    virtual bool IsOpen(int port) const = 0;
    // Checks only that the file is there: the player reads it on its own thread (FileOpen).
    virtual bool OpenFile(int port, int passThrough, const QString& path) = 0;
    // How far the open of the port's file got.
    struct SFileOpen
    {
        bool failed = false; // the file cannot be played, for the reason in fault
        ERecordFault fault = ERecordFault::None;
        bool shown = false;   // its first picture is out
        bool indexed = false; // the whole file is read: no refusal can come any more
    };
    virtual SFileOpen FileOpen(int port) const = 0;
    virtual bool CloseFile(int port) = 0;
    virtual void AddWindow(int port, int windowId) = 0;
    virtual bool StartPlay(int port, int windowId) = 0;
    virtual bool StopPlay(int port) = 0;
    virtual bool Pause(int port, bool pause) = 0;
    virtual bool SetPlayPos(int port, float position) = 0;
    virtual bool PlayFast(int port) = 0;
    virtual bool PlaySlow(int port) = 0;
    virtual bool PlaySound(int port) = 0;
    virtual bool StopAllSound() = 0;
    virtual bool SetVolume(int port, int volume) = 0;
    virtual int GetVolume(int port) = 0;
    virtual bool CatchPic(int port, const QString& path, int type) = 0;
    virtual bool StartDataRecord(int port, const QString& path, int format) = 0;
    virtual bool StopDataRecord(int port) = 0;
    virtual void DrawRect(int port, int windowId, QPoint p1, QPoint p2) = 0;
    virtual void SetZoomRegion(int port, int windowId, QPoint p1, QPoint p2, bool enable) = 0;
    virtual int PlaySdkNumber(int port) const = 0;
    // Called on the player's own thread when the open file has played to its end.
    virtual bool SetFileEndCallback(int port, std::function<void(int port)> callback) = 0;
};
