/*
 * Shows one day's periods as a bar and turns mouse presses and drags into edits of them. A press
 * fixes the anchor and whether the drag draws or erases; press, move and release then call EditAt,
 * which hands the work to CRecordDay, and After decides on message, repaint and signal. Hit
 * testing and painting take their pixel positions from the same Geometry, so they agree at any
 * width.
 */
#include "pages/recordplan/recordtable.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "widgets/messageseam.h"
#include "widgets/skinicons.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

namespace {

// Indexed by row, like kRowBits and m_colors: the three must keep the same order. A fallback
// colour is used when its row's picture did not load.
const QColor kFallback[3] = {QColor(0x3c, 0xb3, 0x4a), QColor(0xe8, 0xc3, 0x2a), QColor(0xd9, 0x3b, 0x3b)};
const int kRowBits[3] = {RecordRegular, RecordMD, RecordAlarm};

} // namespace

CRecordTable::CRecordTable(QWidget* parent) : QWidget(parent)
{
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    m_colors[0].load(folder + QStringLiteral("/RecordPlan/color_green.png"));
    m_colors[1].load(folder + QStringLiteral("/RecordPlan/color_yellow.png"));
    m_colors[2].load(folder + QStringLiteral("/RecordPlan/color_red.png"));
    // Without tracking, Qt sends move events only while a button is held, and the hover cursor
    // could not follow the cell under the pointer.
    setMouseTracking(true);
    // Comes to 70 pixels, at which RowHeight gives (70 - 40) / 3 = 10.
    setMinimumHeight(kTop + 3 * 10 + 10);
}

// Emits even when the new day equals the old one, so whatever the listeners compare against must
// be up to date before this call.
void CRecordTable::SetSlots(const RecordDay& day)
{
    m_slots = day;
    update();
    emit sig_changed();
}

int CRecordTable::RowHeight() const
{
    // The 40 is kTop above the rows plus 10 pixels below them: a height of 100 gives rows of 20.
    // The lower bound keeps a squeezed widget from getting rows of zero or negative height.
    return qMax(1, (height() - 40) / 3);
}

CSectionBarGeometry CRecordTable::Geometry() const
{
    return CSectionBarGeometry(width(), CRecordDay::kCells, CRecordDay::kCellSeconds, kMargin);
}

bool CRecordTable::IsCellCovered(int x) const
{
    return CRecordDay::IsCellCovered(m_slots, Geometry(), x, m_type);
}

// Relies on m_pressX and m_erase from the last press. No copy of the day before the press is kept,
// so each step of a drag edits the result of the step before it.
void CRecordTable::EditAt(int x)
{
    After(CRecordDay::Edit(m_slots, Geometry(), m_pressX, x, m_erase, m_type));
}

void CRecordTable::After(CRecordDay::EditResult result)
{
    if (result == CRecordDay::EditRefused) {
        // Ends the drag before the message is shown, so that later moves and the release don't try
        // the refused edit again and bring up the message once more.
        m_pressed = false;
        CMessageSeam::Show(CInitLanguage::GetInstance()->Translate(
            QStringLiteral(LANG_KEY("RecordPlan.The Period amount shall not be more than 6!"))));
    }
    if (result != CRecordDay::EditNothing)
        update();
    if (result == CRecordDay::EditDone)
        emit sig_changed();
}

void CRecordTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !Geometry().IsUsable())
        return;
    const int x = event->position().toPoint().x();
    m_pressed = true;
    // Decided once for the whole drag. Asked again on each move, the answer would flip as soon as
    // the first edit had changed the cell.
    m_erase = IsCellCovered(x);
    // A press left of the bar counts from its start.
    m_pressX = qMax(x, int(kMargin));
    // Edits at once, so a click without any movement already counts.
    EditAt(x);
}

void CRecordTable::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    // Moves closer to the anchor than one cell are ignored, in both directions: with a 12-pixel
    // cell and a press at 100, 108 does nothing and 112 edits.
    if (m_pressed) {
        if (std::abs(m_pressX - x) >= Geometry().Unit())
            EditAt(x);
        return;
    }
    const int kind = IsCellCovered(x) ? 1 : 0;
    // Sets the cursor only on a change. The initial -1 matches neither kind, so the first hover
    // always sets one.
    if (kind == m_cursorKind)
        return;
    m_cursorKind = kind;
    setCursor(kind ? CSkinIcons::PictureCursor(QStringLiteral("/RecordPlan/erase.ico"), Qt::PointingHandCursor)
                   : CSkinIcons::PictureCursor(QStringLiteral("/RecordPlan/draw.png"), Qt::CrossCursor));
}

void CRecordTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x();
    // Catches up with the pointer when the last move event came short of the release point. After
    // a refused edit m_pressed is already false and nothing more is edited.
    if (m_pressed && Geometry().IsUsable() && std::abs(m_pressX - x) >= Geometry().Unit())
        EditAt(x);
    m_pressed = false;
}

void CRecordTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CRecordTable::paintEvent(QPaintEvent*)
{
    const CSectionBarGeometry bar = Geometry();
    if (!bar.IsUsable())
        return;
    // The drawing order matters: the grid lines come last so that the period fills don't cover
    // them.
    QPainter painter(this);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("微软雅黑"));
    painter.setFont(font);
    const int unit = bar.Unit();
    const int span = bar.Span();
    const int rowH = RowHeight();
    const bool dark = CAppContext::GetInstance()->nStyle == 1;

    if (m_bHourScale) {
        // Every hour is numbered when the numbers fit between the hour lines, else every other one.
        const int labelStep = painter.fontMetrics().horizontalAdvance(QStringLiteral("24")) + 2 <= 2 * unit ? 1 : 2;
        // Runs over 49 half-hour marks, both ends included. With a unit of 12, 13:30 is mark 27 at
        // x = 10 + 27 * 12 = 334; full hours get the longer stroke.
        for (int i = 0; i <= 48; ++i) {
            const int x = kMargin + i * unit;
            const bool hour = i % 2 == 0;
            painter.setPen(dark ? QColor(157, 156, 155) : Qt::black);
            painter.drawLine(x, hour ? 20 : 25, x, kTop);
            // With a label step of 2 the numbers are 0, 2, 4 up to 24, so the last line is
            // numbered in either case.
            if (hour && (i / 2) % labelStep == 0) {
                painter.setPen(dark ? Qt::white : Qt::black);
                painter.drawText(QRect(x - 10, 0, 20, 20), Qt::AlignCenter, QString::number(i / 2));
            }
        }
    }
    for (int r = 0; r < 3; ++r) {
        const QRect legend(0, kTop + r * rowH, kMargin, rowH);
        if (m_colors[r].isNull())
            painter.fillRect(legend, kFallback[r]);
        else
            painter.drawPixmap(legend, m_colors[r]);
    }
    // Painting only reads the day: a period too short for a pixel is still drawn one pixel wide.
    for (const RecordPeriod& p : m_slots) {
        // Skips unused slots, which have no type or no length.
        if (p.Type == 0 || p.Begin() >= p.End())
            continue;
        const int x = bar.PixelOf(p.Begin()) + kMargin;
        const int w = qMax(1, bar.PixelOf(p.End() - p.Begin()));
        for (int r = 0; r < 3; ++r) {
            // Type is a bit mask: a period that is both regular and alarm fills the first and the
            // third row.
            if (!(p.Type & kRowBits[r]))
                continue;
            const QRect target(x, kTop + r * rowH, w, rowH);
            if (m_colors[r].isNull())
                painter.fillRect(target, kFallback[r]);
            else
                painter.drawPixmap(target, m_colors[r]);
        }
    }
    painter.setPen(dark ? QColor(157, 156, 155) : QColor(57, 56, 55));
    for (int k = 0; k <= 3; ++k)
        painter.drawLine(0, kTop + k * rowH, kMargin + span, kTop + k * rowH);
    // An hour is two cells wide, hence the factor 2: hour 13 at a unit of 12 stands at 10 + 26 *
    // 12 = 322.
    for (int h = 0; h <= 24; ++h) {
        const int x = kMargin + 2 * h * unit;
        painter.drawLine(x, kTop, x, kTop + 3 * rowH);
    }
}
