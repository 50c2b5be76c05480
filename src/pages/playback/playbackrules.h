#pragma once

#include <QDateTime>
#include <QPair>
#include <QStringList>
#include <QPoint>
#include <QRect>
#include <QTimeZone>
#include <QVector>

// The rules of the playback page that need no widget: grid layouts, the progress scale, the
// settle time after a seek, time-of-day arithmetic of the time bar and the bar's grey fill.
class CPlaybackRules
{
public:
    static constexpr int kWindows = 9;
    static constexpr int kSecondsPerDay = 86400;
    // A second without a recording: all four bytes 0x80.
    static constexpr quint32 kNoRecord = 0x80808080u;
    // Positions of file playback as the playback module and the local player report them (per
    // mille; the module's end mark is kFileEnd), and the range of the grid's progress slider.
    static constexpr int kFileScale = 1000;
    static constexpr int kFileEnd = 10000;
    static constexpr int kSliderScale = 10000;
    // Seconds after a slider seek during which file progress is not shown.
    static constexpr int kSeekSettle = 2;

    // Windows shown for a time playback of n channels: 1, then 4, 6, 8 or 9.
    static int TimePlayLayout(int channels);
    // Windows of a layout button (19 to 23); 0 for any other button.
    static int LayoutOfButton(int button);
    // A file position (per mille, or the end mark) on the slider's scale, and back.
    static int ToSlider(int position);
    static int FromSlider(int value);
    // True when progress may be shown again: no seek stamp, or more than the settle time since.
    static bool SeekSettled(qint64 lastSeek, qint64 now);
    // The moment at hour:minute:second on the day of dayOf, in zone.
    static qint64 AtTimeOfDay(qint64 dayOf, int hour, int minute, int second, const QTimeZone& zone);
    // Seconds since midnight of t in zone.
    static int SecondOfDay(qint64 t, const QTimeZone& zone);
    // Every second of the bar back to "no recording".
    static void ClearTimeBar(QVector<quint32>& bar);
    // Where a window goes inside `area` so that it leaves `keep` free: to its right, left, below
    // or above, whichever fits first at full size; else narrowed or lowered (not below `least`)
    // into the largest room beside it; else at full size where it covers the least of it.
    static QRect PlaceBeside(const QRect& window, const QSize& least, const QRect& keep, const QRect& area);
    // Two windows that both stay usable inside `area`: `keep` (at least `keepLeast`) and `window`
    // (at least `least`). The window goes beside `keep` as PlaceBeside finds room; else both go
    // side by side across the area, or else one above the other, each keeping as much of its size
    // as the other leaves; else as PlaceBeside places it. Returns keep's and the window's places.
    static QPair<QRect, QRect> ShareArea(const QRect& keep, const QSize& keepLeast, const QRect& window,
                                         const QSize& least, const QRect& area);
    // The folder a file chooser opens in: the first of `folders` that exists, else the nearest
    // existing folder above the first, else the home folder.
    static QString StartFolder(const QStringList& folders);
};
