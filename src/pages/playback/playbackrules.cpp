#include "pages/playback/playbackrules.h"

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
    if (position >= kFileEnd)
        return kSliderScale;
    return qBound(0, position, kFileScale) * (kSliderScale / kFileScale);
}

int CPlaybackRules::FromSlider(int value)
{
    return qBound(0, value, kSliderScale) / (kSliderScale / kFileScale);
}

bool CPlaybackRules::SeekSettled(qint64 lastSeek, qint64 now)
{
    return lastSeek == 0 || now - lastSeek > kSeekSettle;
}

qint64 CPlaybackRules::AtTimeOfDay(qint64 dayOf, int hour, int minute, int second, const QTimeZone& zone)
{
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
    bar.resize(kSecondsPerDay);
    std::memset(static_cast<void*>(bar.data()), 0x80, size_t(bar.size()) * sizeof(quint32));
}

QPoint CPlaybackRules::PlaceBeside(const QRect& window, const QRect& keep, const QRect& area)
{
    const QSize size = window.size();
    const auto inside = [&](QPoint p) {
        p.setX(qBound(area.left(), p.x(), qMax(area.left(), area.right() + 1 - size.width())));
        p.setY(qBound(area.top(), p.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
        return p;
    };
    const QPoint tries[] = {
        {keep.right() + 1, keep.top()},
        {keep.left() - size.width(), keep.top()},
        {keep.left(), keep.bottom() + 1},
        {keep.left(), keep.top() - size.height()},
    };
    QPoint best = inside(window.topLeft());
    qint64 bestCover = -1;
    for (const QPoint& t : tries) {
        const QPoint p = inside(t);
        const QRect covered = QRect(p, size) & keep;
        const qint64 cover = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (cover == 0)
            return p;
        if (bestCover < 0 || cover < bestCover) {
            bestCover = cover;
            best = p;
        }
    }
    return best;
}
