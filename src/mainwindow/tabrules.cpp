#include "mainwindow/tabrules.h"

#include <algorithm>

QSize CTabRules::PreviewSize(QSize page)
{
    const int w = page.width();
    const int h = page.height();
    if (w <= 0 || h <= 0)
        return QSize(0, 0);
    if (w < h) {
        const int nh = std::min(h, kMaxPreviewSide);
        return QSize(w * nh / h, nh);
    }
    const int nw = std::min(w, kMaxPreviewSide);
    return QSize(nw, h * nw / w);
}

std::array<bool, CTabRules::kLiveScreens> CTabRules::LiveScreensInUse(const QString& liveTitle, const QStringList& titles)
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
