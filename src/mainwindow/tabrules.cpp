/*
 * Pure calculations behind the tab windows, with no state of their own: each answer depends on the
 * arguments alone. They scale the drag preview, work out from tab titles which live screens are
 * taken, judge whether a saved position can still be reached, and map a page kind to its right
 * bit.
 */
#include "mainwindow/tabrules.h"

#include "mainwindow/guicenter.h"

#include <algorithm>

QSize CTabRules::PreviewSize(QSize page)
{
    const int w = page.width();
    const int h = page.height();
    if (w <= 0 || h <= 0)
        return QSize(0, 0);
    if (w < h) {
        // The division comes last to keep precision: 600 x 800 gives 600 * 300 / 800 = 225 by 300.
        // A smaller page keeps its size, and a square one takes the lower branch.
        const int nh = std::min(h, kMaxPreviewSide);
        return QSize(w * nh / h, nh);
    }
    const int nw = std::min(w, kMaxPreviewSide);
    return QSize(nw, h * nw / w);
}

std::array<bool, CTabRules::kLiveScreens> CTabRules::LiveScreensInUse(const QString& liveTitle,
                                                                      const QStringList& titles)
{
    std::array<bool, kLiveScreens> inUse{};
    for (int n = 1; n <= kLiveScreens; ++n)
        inUse[size_t(n - 1)] = titles.contains(liveTitle + QLatin1Char(' ') + QString::number(n));
    return inUse;
}

int CTabRules::FirstFreeScreen(const std::array<bool, kLiveScreens>& inUse)
{
    for (int i = 0; i < kLiveScreens; ++i)
        if (!inUse[size_t(i)])
            return i;
    return -1;
}

bool CTabRules::PositionVisible(QPoint topLeft, QSize size, const QList<QRect>& screens)
{
    // 64-bit sums: positions come from a file and may sit at the ends of the int range.
    const qint64 left = topLeft.x();
    const qint64 top = topLeft.y();
    const qint64 right = left + qMax(0, size.width());
    const qint64 bottom = top + qMin(qMax(0, size.height()), kTitleHeight);
    for (const QRect& screen : screens) {
        const qint64 sl = screen.left(), st = screen.top();
        const qint64 sr = sl + screen.width(), sb = st + screen.height();
        const qint64 w = qMin(right, sr) - qMax(left, sl);
        const qint64 h = qMin(bottom, sb) - qMax(top, st);
        // A window narrower than the grip must show its whole width. With 1024 pixels at x = -924,
        // exactly 100 remain on a screen starting at 0, which is enough; at -925 it is refused. An
        // empty size fails on w > 0.
        if (w >= qMin<qint64>(kVisibleGrip, right - left) && h >= qMin<qint64>(kTitleHeight, bottom - top) && w > 0
            && h > 0 && top >= st)
            return true;
    }
    return false;
}

int CTabRules::MenuRightBit(int tabType)
{
    switch (tabType) {
    case TAB_LIVE: return 0x8000;
    case TAB_EVENT: return 0x2000;
    case TAB_PLAYBACK: return 0x4000;
    case TAB_EMAP: return 0x1;
    case TAB_LOG: return 0x100;
    case TAB_DEVICE_CFG: return 0x40;
    case TAB_USERS: return 0x4;
    case TAB_DEVICES: return 0x80;
    case TAB_TOUR: return 0x10;
    case TAB_EVENT_CFG: return 0x20;
    case TAB_RECORD_PLAN: return 0x8;
    // HasMenuRight reads 0 as free for everyone, so a kind added without a case here opens without
    // any right.
    default: return 0;
    }
}
