#pragma once

#include <QDateTime>
#include <QString>

// Names of the snapshots and clip recordings of playback windows. The device name comes from
// outside and is reduced to a plain name first.
class CCaptureNames
{
public:
    enum Kind {
        kSnapshot = 1,
        kClip = 2
    };
    struct Window
    {
        bool local = false;        // plays a local file
        bool sessionKnown = false; // a file session (a time playback has none)
        int sdkNumber = 0;
        QString device;  // name, or address when the name is empty
        int channel = 0; // counted from 0
        int window = 0;  // 0 to 8
    };
    // Empty for an unknown kind. format: the Picture setting for snapshots, Record for clips.
    static QString Name(int kind, const Window& w, const QDateTime& now, int format);
};
