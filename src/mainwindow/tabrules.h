#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

// The tab rules that need no widget: when a released tab leaves its bar, how big its preview
// is, where a dragged tab may dock, what the alarm badge reads and which live screens are in
// use. Tested headless.
class CTabRules
{
public:
    static constexpr int kMaxPreviewSide = 300;
    static constexpr int kLiveScreens = 4;

    // A release (or move) at bar-relative y leaves the bar above or below it; the top and
    // bottom lines still count as inside.
    static bool OutsideVertically(int y, int barHeight) { return y > barHeight || y < 0; }
    // A press strictly inside the bar arms the preview.
    static bool StrictlyInside(QPoint p, QSize bar)
    {
        return p.x() > 0 && p.x() < bar.width() && p.y() > 0 && p.y() < bar.height();
    }
    // Size of the drag preview: the longer side at most 300, proportion kept by integer maths.
    static QSize PreviewSize(QSize page);
    // A global point lies in a window's drop band: the strip along its top edge, bandHeight
    // tall, edges excluded.
    static bool InDropBand(const QRect& window, QPoint p, int bandHeight)
    {
        return p.x() > window.x() && p.x() < window.x() + window.width() && p.y() > window.y()
            && p.y() < window.y() + bandHeight;
    }
    // Menu-right bit of each page kind; 0 for kinds that need none (the home page).
    static int MenuRightBit(int tabType);
    // Whether a user with these menu rights may open a page of the kind.
    static bool HasMenuRight(int tabType, int menuRight)
    {
        const int bit = MenuRightBit(tabType);
        return bit == 0 || (menuRight & bit) != 0;
    }
    // Text on the alarm badge: "99+" above 99.
    static QString AlarmCountText(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }
    // Which live screens have a tab among the titles of the searched windows: screen n - 1 is
    // in use when a title reads liveTitle, a blank and n.
    static std::array<bool, kLiveScreens> LiveScreensInUse(const QString& liveTitle, const QStringList& titles);
    // Lowest screen not in use, -1 when all four are.
    static int FirstFreeScreen(const std::array<bool, kLiveScreens>& inUse);
    // A saved window position is taken back only when the window's title row would lie on one of
    // the screens: at least kVisibleGrip pixels of its top strip (kTitleHeight tall) on one of them.
    // Works on any int position, however absurd.
    static constexpr int kVisibleGrip = 100;
    static constexpr int kTitleHeight = 30;
    static bool PositionVisible(QPoint topLeft, QSize size, const QList<QRect>& screens);
};
