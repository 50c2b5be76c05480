/*
 * Builds the file name of a snapshot or a clip from a playback window's facts, a time stamp and a
 * format setting. The extension is picked first, then a pattern by whether the window plays a
 * local file and, for clips, whether its session is known.
 */
#include "pages/playback/capturenames.h"

#include "pages/playback/downloadnames.h"

QString CCaptureNames::Name(int kind, const Window& w, const QDateTime& now, int format)
{
    const QString time = now.toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QString device = CDownloadNames::SafeName(w.device);
    const int channel = w.channel + 1;
    if (kind == kSnapshot) {
        const QString ext = format == 0 ? QStringLiteral("jpg") : QStringLiteral("bmp");
        if (w.local)
            return QStringLiteral("WndNo_%1CapTime_%2.%3").arg(w.window).arg(time, ext);
        // With a safe device name of Gate, channel 0, window 3 and format 1 this gives
        // Gate_1_3CapTime_, the time and .bmp.
        return QStringLiteral("%1_%2_%3CapTime_%4.%5").arg(device).arg(channel).arg(w.window).arg(time, ext);
    }
    if (kind != kClip)
        return QString();
    // Format 0, like a value not listed, means h264 here.
    const QString ext = format == 1 ? QStringLiteral("avi")
        : format == 2               ? QStringLiteral("mp4")
                                    : QStringLiteral("h264");
    if (w.local)
        return w.sessionKnown
            ? QStringLiteral("%1_Local_WndNo_%2_StartTime_%3.%4").arg(w.sdkNumber).arg(w.window).arg(time, ext)
            : QStringLiteral("Local_WndNo_%1_StartTime_%2.%3").arg(w.window).arg(time, ext);
    return w.sessionKnown
        ? QStringLiteral("%1_Net_%2_%3_%4_StartTime_%5.%6")
              .arg(w.sdkNumber)
              .arg(device)
              .arg(channel)
              .arg(w.window)
              .arg(time, ext)
        : QStringLiteral("Net_%1_%2_%3_StartTime_%4.%5").arg(device).arg(channel).arg(w.window).arg(time, ext);
}
