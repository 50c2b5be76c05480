/*
 * Works out the playback page's numbers and window places from its arguments alone; only the
 * folder search also asks the file system. The slider and time-of-day conversions translate
 * between what the players report and what the grid shows. ShareArea is the entry to the placement
 * code: it takes PlaceBeside's answer when that leaves the kept window free, and otherwise divides
 * the area with SplitAcross, swapping the axes through Flip to use the same split from top to
 * bottom.
 */
#include "pages/playback/playbackrules.h"

#include <QDir>
#include <QFileInfo>

#include <QtGlobal>

#include <cstring>

int CPlaybackRules::TimePlayLayout(int channels)
{
    if (channels <= 1)
        return 1;
    if (channels <= 4)
        return 4;
    if (channels <= 6)
        return 6;
    if (channels <= 8)
        return 8;
    return 9;
}

int CPlaybackRules::LayoutOfButton(int button)
{
    switch (button) {
    case 19: return 1;
    case 20: return 4;
    case 21: return 6;
    case 22: return 8;
    case 23: return 9;
    default: return 0;
    }
}

int CPlaybackRules::ToSlider(int position)
{
    // One per mille is ten slider steps (10000 / 1000), so 437 becomes 4370. Everything from 1000
    // up, the end mark included, lands on 10000, and a negative position on 0.
    if (position >= kFileEnd)
        return kSliderScale;
    return qBound(0, position, kFileScale) * (kSliderScale / kFileScale);
}

int CPlaybackRules::FromSlider(int value)
{
    // Integer division drops the last digit: 4379 gives 437. The full 10000 gives 1000, not the
    // end mark.
    return qBound(0, value, kSliderScale) / (kSliderScale / kFileScale);
}

bool CPlaybackRules::SeekSettled(qint64 lastSeek, qint64 now)
{
    // The comparison is strict: after a seek stamped 100, second 102 is still unsettled and 103 is
    // settled.
    return lastSeek == 0 || now - lastSeek > kSeekSettle;
}

qint64 CPlaybackRules::AtTimeOfDay(qint64 dayOf, int hour, int minute, int second, const QTimeZone& zone)
{
    // The date is read in the zone the result is built in; near midnight another zone could give
    // the day before or after.
    const QDate day = QDateTime::fromSecsSinceEpoch(dayOf, zone).date();
    return QDateTime(day, QTime(hour, minute, second), zone).toSecsSinceEpoch();
}

int CPlaybackRules::SecondOfDay(qint64 t, const QTimeZone& zone)
{
    const QTime time = QDateTime::fromSecsSinceEpoch(t, zone).time();
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

void CPlaybackRules::ClearTimeBar(QVector<quint32>& bar)
{
    // Resized first, so the fill covers all 86400 seconds even when the bar arrives empty.
    bar.resize(kSecondsPerDay);
    std::memset(static_cast<void*>(bar.data()), 0x80, size_t(bar.size()) * sizeof(quint32));
}

QRect CPlaybackRules::PlaceBeside(const QRect& window, const QSize& least, const QRect& keep, const QRect& area)
{
    const QSize size = window.size();
    // Moves a rectangle into area without resizing it. QRect's right() is left + width - 1, hence
    // the + 1. The qMax keeps qBound's limits in order when the size exceeds the area, which then
    // pins the rectangle to the left or top edge.
    const auto inside = [&](QPoint p, QSize s) {
        p.setX(qBound(area.left(), p.x(), qMax(area.left(), area.right() + 1 - s.width())));
        p.setY(qBound(area.top(), p.y(), qMax(area.top(), area.bottom() + 1 - s.height())));
        return QRect(p, s);
    };
    // The room on each side, and the window fitted into it.
    const int right = area.right() - keep.right();
    const int left = keep.left() - area.left();
    const int below = area.bottom() - keep.bottom();
    const int above = keep.top() - area.top();
    // The order is right, left, below, above, and corners uses the same indexes. A window 500 wide
    // with 300 free on the right becomes 300 wide in the first entry.
    const QSize sides[] = {{qMin(size.width(), right), size.height()},
                           {qMin(size.width(), left), size.height()},
                           {size.width(), qMin(size.height(), below)},
                           {size.width(), qMin(size.height(), above)}};
    const QPoint corners[] = {{keep.right() + 1, keep.top()},
                              {keep.left() - sides[1].width(), keep.top()},
                              {keep.left(), keep.bottom() + 1},
                              {keep.left(), keep.top() - sides[3].height()}};
    QRect fitted;
    for (int i = 0; i < 4; ++i) {
        if (sides[i].width() < least.width() || sides[i].height() < least.height())
            continue;
        // The move into the area can push the rectangle back over keep, so the overlap is tested
        // afterwards.
        const QRect r = inside(corners[i], sides[i]);
        if (r.intersects(keep))
            continue;
        if (sides[i] == size)
            return r;
        // Areas are multiplied in 64 bits. On a tie the earlier side stays.
        if (!fitted.isValid() || qint64(r.width()) * r.height() > qint64(fitted.width()) * fitted.height())
            fitted = r;
    }
    if (fitted.isValid())
        return fitted;
    QRect best = inside(window.topLeft(), size);
    qint64 bestCover = -1;
    for (const QPoint& corner :
         {QPoint(keep.right() + 1, keep.top()), QPoint(keep.left() - size.width(), keep.top()),
          QPoint(keep.left(), keep.bottom() + 1), QPoint(keep.left(), keep.top() - size.height())}) {
        const QRect r = inside(corner, size);
        const QRect covered = r & keep;
        const qint64 cover = qint64(covered.width()) * covered.height();
        // The start value of -1 lets the first corner in; after that only a strictly smaller
        // overlap replaces it.
        if (bestCover < 0 || cover < bestCover) {
            bestCover = cover;
            best = r;
        }
    }
    return best;
}

namespace {

// The same rectangle with its axes swapped.
QRect Flip(const QRect& r)
{
    return QRect(r.y(), r.x(), r.height(), r.width());
}

// keep and then the window along x inside area: keep where it stands as far as both fit, giving
// up only what the window needs.
QPair<QRect, QRect> SplitAcross(const QRect& keep, const QSize& keepLeast, const QRect& window, const QSize& least,
                                const QRect& area)
{
    const auto clampTo = [](int at, int low, int high) { return qBound(low, at, qMax(low, high)); };
    // The callers check that both least widths fit, which keeps qBound's limits in order. In an
    // area 1000 wide, a keep of 600 that needs 300 beside a window that needs 500 shrinks to 500.
    const int kw = qBound(keepLeast.width(), keep.width(), area.width() - least.width());
    const int w = qMin(window.width(), area.width() - kw);
    const int kh = qMin(keep.height(), area.height());
    const int h = qMin(window.height(), area.height());
    const int x = clampTo(keep.x(), area.left(), area.right() + 1 - kw - w);
    const int ky = clampTo(keep.y(), area.top(), area.bottom() + 1 - kh);
    const int y = clampTo(keep.y(), area.top(), area.bottom() + 1 - h);
    return {QRect(x, ky, kw, kh), QRect(x + kw, y, w, h)};
}

} // namespace

QPair<QRect, QRect> CPlaybackRules::ShareArea(const QRect& keep, const QSize& keepLeast, const QRect& window,
                                              const QSize& least, const QRect& area)
{
    const QRect beside = PlaceBeside(window, least, keep, area);
    if (!beside.intersects(keep) && beside.width() >= least.width() && beside.height() >= least.height())
        return {keep, beside};
    if (keepLeast.width() + least.width() <= area.width())
        return SplitAcross(keep, keepLeast, window, least, area);
    if (keepLeast.height() + least.height() <= area.height()) {
        // One above the other, keep on top: the same split along y.
        const QPair<QRect, QRect> r = SplitAcross(Flip(keep), keepLeast.transposed(), Flip(window), least.transposed(),
                                                  Flip(area));
        return {Flip(r.first), Flip(r.second)};
    }
    return {keep, beside};
}

QString CPlaybackRules::StartFolder(const QStringList& folders)
{
    for (const QString& folder : folders)
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
    // A folder not made yet (nothing recorded so far): the nearest one above it that exists.
    if (!folders.isEmpty() && !folders.first().isEmpty()) {
        QString path = QDir::cleanPath(QFileInfo(folders.first()).absoluteFilePath());
        // The climb ends at the root, whose parent is itself; the count bounds it in any case.
        for (int depth = 0; depth < 64; ++depth) {
            const QString parent = QFileInfo(path).absolutePath();
            if (parent == path)
                break;
            path = parent;
            if (QFileInfo(path).isDir())
                return path;
        }
    }
    return QDir::homePath();
}
