#pragma once

#include "core/innermsg.h"

#include <QString>
#include <QStringList>

// What the main window calls on the playback page: the playback module's replies and notices,
// messages in its windows, download progress. The page implements it and the main window calls
// it directly, so a renamed call breaks the build instead of being dropped at run time.
class CPlaybackPageCalls
{
public:
    virtual ~CPlaybackPageCalls() = default;
    virtual int OnPlaybackAck(Inner_Msg_t request, Inner_Msg_t reply) = 0;
    virtual void OnPlaybackNotify(Inner_Msg_t msg) = 0;
    virtual void ShowWndMessage(int window, QString text) = 0;
    // Shown whether or not the window plays (why a file did not start); empty clears it.
    virtual void ShowWndText(int window, QString text) = 0;
    virtual void ResetWndBtnStatus(int window) = 0;
    virtual void FlushDownLoadStatus(ulong session, int status, const QString& text) = 0;
    // The downloads not finished yet (waiting, running, paused or failed), one line each.
    virtual QStringList UnfinishedDownloads() const = 0;
    // The downloads of one device that a logout or restart of it interrupts (those that work or
    // start by themselves), or with deleted those its delete stops for good (every one not
    // finished: paused and failed ones too), one line each.
    virtual QStringList DeviceDownloads(int deviceId, bool deleted) const = 0;
};
