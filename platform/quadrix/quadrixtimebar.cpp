/*
 * Draws a day of per-second record colours as a horizontal band and lets the left mouse button
 * move a cursor along it. XOf and SecondAt convert between seconds and pixels through BarRect, so
 * painting and mouse input share one geometry that follows the widget's width. The mouse handlers
 * place the cursor through SetCursor before they emit a signal, so a receiver that reads Cursor()
 * gets the new second.
 */
#include "quadrixtimebar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTime>

namespace {
constexpr int kMargin = 6;
constexpr int kBarTop = 15;
constexpr int kBarHeight = 14;

QColor Colour(unsigned value)
{
    // The top byte of the value is dropped, so the colour is opaque whatever that byte holds.
    return QColor(qRed(value), qGreen(value), qBlue(value));
}
} // namespace

CQuadrixTimeBar::CQuadrixTimeBar(QWidget* parent) : QWidget(parent), m_bar(kSeconds, kNoRecord)
{
    setObjectName(QStringLiteral("quadrixTimeBar"));
    setMinimumHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CQuadrixTimeBar::SetPeriod(const unsigned* bar)
{
    if (bar)
        std::copy(bar, bar + kSeconds, m_bar.begin());
    else
        m_bar.fill(kNoRecord);
    update();
}

unsigned CQuadrixTimeBar::Value(int second) const
{
    return second >= 0 && second < kSeconds ? m_bar.at(second) : kNoRecord;
}

void CQuadrixTimeBar::SetCursor(int second)
{
    // Keeps the cursor a valid index, which StretchEnd relies on when it reads m_bar without a
    // check of its own.
    m_cursor = qBound(0, second, kSeconds - 1);
    update();
}

int CQuadrixTimeBar::StretchEnd() const
{
    if (m_bar.at(m_cursor) == kNoRecord)
        return m_cursor;
    int end = m_cursor;
    while (end + 1 < kSeconds && m_bar.at(end + 1) != kNoRecord)
        ++end;
    return end;
}

QRect CQuadrixTimeBar::BarRect() const
{
    // At least one pixel wide, because SecondAt divides by this width.
    return QRect(kMargin, kBarTop, qMax(1, width() - 2 * kMargin), kBarHeight);
}

int CQuadrixTimeBar::XOf(int second) const
{
    const QRect bar = BarRect();
    // 64-bit, as the product would overflow an int on a very wide bar. With 480 pixels, second
    // 43200 lies 240 pixels into the bar.
    return bar.x() + int(qint64(second) * bar.width() / kSeconds);
}

int CQuadrixTimeBar::SecondAt(int x) const
{
    const QRect bar = BarRect();
    // A drag past either end stays on the first or last second. At 480 pixels one pixel stands for
    // 180 seconds, so a second turned into x and back may come out earlier.
    return qBound(0, int(qint64(x - bar.x()) * kSeconds / bar.width()), kSeconds - 1);
}

void CQuadrixTimeBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The skin's colours come through the palette, as the cells' do.
    const QColor window = palette().color(QPalette::Window);
    const bool light = window.lightness() > 128;
    p.fillRect(rect(), window);
    const QRect bar = BarRect();
    p.fillRect(bar, light ? window.darker(118) : QColor(0x3a, 0x3f, 0x47));
    // Each column shows the first recorded second it covers.
    for (int column = 0; column < bar.width(); ++column) {
        const int s0 = int(qint64(column) * kSeconds / bar.width());
        // At 480 pixels, column 1 covers seconds 180 to 359. A bar with more pixels than seconds
        // would give some columns an empty range, hence at least one second each.
        const int s1 = qMax(s0 + 1, int(qint64(column + 1) * kSeconds / bar.width()));
        for (int s = s0; s < s1 && s < kSeconds; ++s) {
            if (m_bar.at(s) != kNoRecord) {
                p.setPen(Colour(m_bar.at(s)));
                p.drawLine(bar.x() + column, bar.top(), bar.x() + column, bar.bottom());
                break;
            }
        }
    }
    // Hour marks, labelled every few hours as space allows.
    p.setPen(light ? QColor(0x4a, 0x50, 0x58) : QColor(0x9a, 0xa0, 0xa8));
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    const int labelEvery = bar.width() >= 600 ? 1 : (bar.width() >= 300 ? 2 : 6);
    for (int hour = 0; hour <= 24; ++hour) {
        // Hour 24 is drawn at second 86399, since 86400 would fall one pixel past the bar.
        const int x = XOf(qMin(hour * 3600, kSeconds - 1));
        p.drawLine(x, bar.bottom() + 1, x, bar.bottom() + 4);
        if (hour % labelEvery == 0 && hour < 24)
            p.drawText(x + 2, bar.bottom() + 14, QString::number(hour));
    }
    // The cursor and its time.
    const int cx = XOf(m_cursor);
    p.setPen(light ? QColor(0xc0, 0x50, 0x00) : QColor(0xff, 0xd0, 0x40));
    p.drawLine(cx, kBarTop - 2, cx, bar.bottom() + 2);
    const QString text = QTime(0, 0).addSecs(m_cursor).toString(QStringLiteral("HH:mm:ss"));
    // The 48-pixel label is centred on the cursor but kept inside the widget; the inner maximum
    // keeps the upper bound from going negative in a narrower one.
    const int tx = qBound(0, cx - 24, qMax(0, width() - 48));
    p.drawText(QRect(tx, 0, 48, kBarTop - 1), Qt::AlignCenter, text);
}

void CQuadrixTimeBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    SetCursor(SecondAt(event->position().toPoint().x()));
}

void CQuadrixTimeBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed)
        SetCursor(SecondAt(event->position().toPoint().x()));
}

void CQuadrixTimeBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The release that ends a double click finds m_pressed false, as mouseDoubleClickEvent does
    // not set it, so sig_released is not emitted a second time.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    SetCursor(SecondAt(event->position().toPoint().x()));
    emit sig_released();
}

void CQuadrixTimeBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    SetCursor(SecondAt(event->position().toPoint().x()));
    emit sig_doubleClicked();
}
