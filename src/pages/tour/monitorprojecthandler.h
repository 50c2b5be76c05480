#pragma once

#include <QByteArray>

class XMLChannel;

// What the tour runner does to the first live page. Every operation runs on the GUI thread.
class IMonitorProjectHandler
{
public:
    virtual ~IMonitorProjectHandler() = default;

    // The operator has taken the window over: it shows something the tour did not open.
    virtual bool IsWindowBusy(int window) = 0;
    // Closes windows 0 .. count-1 and shows count windows; a count of 0 does nothing.
    virtual int SetWindowCount(int count) = 0;
    // "device:channel" of what the window holds; empty when there is no such window.
    virtual QByteArray GetWindowTitle(int window) = 0;
    virtual int OpenChannel(const XMLChannel* channel, int window) = 0;
    virtual int Reserved(int a, int b, int c, int d) = 0;
    // Closes the window unless it plays, for the operator, exactly this device channel.
    virtual int CloseIfDifferent(int device, int channel, int window) = 0;
};
