/*
 * Turns mouse events on a day bar into edits of the caller's section array and paints the result.
 * Press, move and release go to the gesture together with the array and a freshly computed
 * geometry; the outcome passes through After, which reports a refusal and schedules the repaint.
 * Hit testing and painting both use Geometry, so the pointer and the drawn cells agree. A move
 * without a pressed button just selects the cursor.
 */
#include "pages/alarmconfig/timewidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "widgets/messageseam.h"
#include "widgets/skinicons.h"

#include <QMouseEvent>
#include <QPainter>

CTimeWidget::CTimeWidget(QWidget* parent) : QWidget(parent)
{
    m_section.load(CAppContext::GetInstance()->strResourceFolder + QStringLiteral("/Playback/color_green.png"));
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // change on hovering.
    setMouseTracking(true);
    setMinimumHeight(20);
}

CSectionBarGeometry CTimeWidget::Geometry() const
{
    // Built anew from the current width on each call, so there is no stored geometry to go stale
    // after a resize.
    return CSectionBarGeometry(width(), CDefenceDay::kCells, CDefenceDay::kCellSeconds, kMargin);
}

int CTimeWidget::BarTop() const
{
    if (!m_bHourScale)
        return 0;
    // The upper part is rounded up here and BarHeight rounds down, so together they fill the
    // widget: at height 50 the bar starts at 33 and is 17 high, at height 51 it starts at 33 and
    // is 18 high.
    return (height() - 15 + 1) / 2 + 15;
}

int CTimeWidget::BarHeight() const
{
    return m_bHourScale ? (height() - 15) / 2 : height();
}

bool CTimeWidget::IsCellCovered(int x) const
{
    return m_pSections && CDefenceDay::IsCellCovered(m_pSections, Geometry(), x);
}

void CTimeWidget::EditAt(int x)
{
    if (!m_pSections)
        return;
    // The edit starts at the press position the gesture holds and uses its draw or erase mode; x
    // is just the other end.
    After(CDefenceDay::Edit(m_pSections, Geometry(), m_gesture.PressPosition(), x, m_gesture.IsErasing()));
}

void CTimeWidget::MergePeriod(DEFENCE_SECTION sections[DefenceTime::Sections], const DEFENCE_SECTION& range)
{
    CDefenceDay::Merge(sections, range);
}

void CTimeWidget::ErasePeriod(DEFENCE_SECTION sections[DefenceTime::Sections], int from, int to)
{
    CDefenceDay::Erase(sections, from, to);
}

void CTimeWidget::NormalizePeriods()
{
    if (m_pSections)
        CDefenceDay::Normalize(m_pSections);
}

void CTimeWidget::After(CDefenceDay::EditResult result)
{
    if (result == CDefenceDay::EditRefused)
        CMessageSeam::Show(CInitLanguage::GetInstance()->Translate(
            QStringLiteral("RecordPlan.The Period amount shall not be more than 6!")));
    // A refused edit repaints too; EditNothing is the one result that does not.
    if (result != CDefenceDay::EditNothing)
        update();
}

void CTimeWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pSections)
        return;
    After(m_gesture.Press(m_pSections, Geometry(), event->position().toPoint().x()));
}

void CTimeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (m_gesture.IsPressed()) {
        // During a drag the cursor keeps its shape, although the cells under it change with the
        // edit.
        After(m_gesture.Move(m_pSections, Geometry(), x));
        return;
    }
    UpdateCursor(x);
}

void CTimeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    After(m_gesture.Release(m_pSections, Geometry(), event->position().toPoint().x()));
}

void CTimeWidget::UpdateCursor(int x)
{
    if (!m_pSections)
        return;
    const int kind = IsCellCovered(x) ? 1 : 0;
    // Sets the cursor only when the kind changes, which saves fetching the picture for each mouse
    // move. The initial -1 matches neither kind, so the first move over a day sets one.
    if (kind == m_cursorKind)
        return;
    m_cursorKind = kind;
    setCursor(kind ? CSkinIcons::PictureCursor(QStringLiteral("/RecordPlan/erase.ico"), Qt::PointingHandCursor)
                   : CSkinIcons::PictureCursor(QStringLiteral("/RecordPlan/draw.png"), Qt::CrossCursor));
}

void CTimeWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CTimeWidget::paintEvent(QPaintEvent*)
{
    if (!m_pSections)
        return;
    const CSectionBarGeometry bar = Geometry();
    if (!bar.IsUsable())
        return;
    QPainter painter(this);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("微软雅黑"));
    painter.setFont(font);
    const int unit = bar.Unit();
    const int span = bar.Span();
    const int top = BarTop();
    const int barHeight = BarHeight();
    const bool dark = CAppContext::GetInstance()->nStyle == 1;

    if (m_bHourScale) {
        // Every hour is numbered when the numbers fit between the hour lines, else every other one.
        const int labelStep = painter.fontMetrics().horizontalAdvance(QStringLiteral("24")) + 2 <= 4 * unit ? 1 : 2;
        // k counts half hours of two cells each: full hours get a long tick and perhaps a number,
        // the half hours between them a short tick.
        for (int k = 0; k <= 48; ++k) {
            const int x = kMargin + k * 2 * unit;
            const bool hour = k % 2 == 0;
            painter.setPen(Qt::black);
            painter.drawLine(x, top - (hour ? 10 : 5), x, top);
            if (hour && (k / 2) % labelStep == 0) {
                painter.setPen(dark ? Qt::white : Qt::black);
                painter.drawText(QRect(x - 10, 0, 20, qMax(0, top - 10)), Qt::AlignCenter, QString::number(k / 2));
            }
        }
    }

    // Painting only reads the day: a section too short for a pixel is still drawn one pixel wide.
    for (int i = 0; i < DefenceTime::Sections; ++i) {
        const DEFENCE_SECTION& s = m_pSections[i];
        const int begin = s.Begin();
        int end = s.End();
        // An end of 23:59:59 stands for the end of the day; taken literally it would leave the bar
        // short of its right edge.
        if (end == 86399)
            end = 86400;
        if (begin >= end)
            continue;
        const int x = bar.PixelOf(begin) + kMargin;
        // With 10-pixel quarter-hour cells one pixel is 90 s, so a section of 60 s would come out
        // 0 wide without the lower bound.
        const int w = qMax(1, bar.PixelOf(end - begin));
        const QRect target(x, top, w, barHeight);
        // The picture is null when it could not be loaded; a plain green fill then takes its
        // place.
        if (m_section.isNull())
            painter.fillRect(target, QColor(0x3c, 0xb3, 0x4a));
        else
            painter.drawPixmap(target, m_section);
    }

    // Frame and hour lines come after the sections, which would otherwise paint over them.
    painter.setPen(dark ? QColor(157, 156, 155) : QColor(57, 56, 55));
    painter.drawLine(kMargin, top, kMargin + span, top);
    painter.drawLine(kMargin, top + barHeight - 1, kMargin + span, top + barHeight - 1);
    for (int h = 0; h <= 24; ++h) {
        const int x = kMargin + h * 4 * unit;
        painter.drawLine(x, top, x, top + barHeight);
    }
}
