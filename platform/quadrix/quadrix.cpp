/*
 * Runs a grid of numbered windows and shows one page of m_split of them, or the single one in
 * m_maximised, inside m_area. Cells are built late: by Ensure when a call needs one, or by
 * BuildSlice a few per turn of the event loop. Until then m_waiting can hold their texts and
 * m_area paints their frames. Changes of split, page or enlargement end in Relayout, which places
 * the cells and updates the public layout numbers. Signals of the cells are mostly passed on as
 * the grid's own, and the calls belong on the widget's thread.
 */
#include "quadrix.h"

#include "quadrixbutton.h"
#include "quadrixcell.h"
#include "quadrixlanguage.h"
#include "quadrixsplit.h"
#include "quadrixtimebar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {
// Relayout, PlaceCell and PaintWaitingFrames all pass this to Layout; they must agree, or a
// painted frame would not lie where its cell appears later.
constexpr int kCellSpacing = 2;

struct LayoutButton
{
    Btn_type_EX type;
    int split;
};
// The button type is what a click reports; the number only picks the picture and the tool tip.
const LayoutButton kPlaybackLayouts[] = {
    {BTN_LAYOUT_1, 1}, {BTN_LAYOUT_4, 4}, {BTN_LAYOUT_6, 6}, {BTN_LAYOUT_8, 8}, {BTN_LAYOUT_9, 9},
};
} // namespace

void CQuadrix::SetLanguageFile(const QString& path)
{
    CQuadrixLanguage::SetFile(path);
}

CQuadrix::CQuadrix(QWidget* parent, _WND_TYPE type, int count) : QWidget(parent), m_type(type)
{
    // Qt needs the type registered by name to carry it as an argument of queued signals.
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    setObjectName(QStringLiteral("CQuadrix"));
    // Without keyboard focus the grid would not get the Escape key that keyPressEvent uses to
    // leave full screen.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("quadrixArea"));
    // The area is a plain QWidget, so its resize and paint events are handled in eventFilter
    // instead of a subclass.
    m_area->installEventFilter(this);
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_area, 1);

    // A count of 0 or less still gives one window, so that there is one to be active;
    // SetToolBtnEnable uses the active cell without a null check.
    const int windows = qMax(1, count);
    // Windows are built as they are first shown or asked for.
    m_cells.fill(nullptr, windows);
    // With interval 0 the timer fires once the events already waiting are handled, so input and
    // painting get their turn between slices. It restarts itself only while BuildSlice says
    // windows are left.
    m_sliceTimer = new QTimer(this);
    m_sliceTimer->setSingleShot(true);
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, [this] {
        if (BuildSlice(kSliceWindows))
            m_sliceTimer->start();
    });

    if (type == WND_TYPE_PLAYBACK) {
        m_timeBar = new CQuadrixTimeBar(this);
        m_timeBar->hide();
        layout->addWidget(m_timeBar);
        connect(m_timeBar, &CQuadrixTimeBar::sig_released, this, [this] { emit sig_TimerSliderReleased(m_active); });
        connect(m_timeBar, &CQuadrixTimeBar::sig_doubleClicked, this,
                [this] { emit sig_TimerSliderdbClicked(m_active); });
    }

    // The order matters here: BuildToolBar reads the size of m_cells to choose its split buttons,
    // and ApplySplit needs those buttons, the page label and the slice timer.
    BuildToolBar();
    layout->addWidget(m_toolBar);

    // The first layout wants 9 windows for playback and 4 otherwise, fitted by Round to the number
    // of windows there are.
    ApplySplit(CQuadrixSplit::Round(type == WND_TYPE_PLAYBACK ? 9 : 4, windows), 0);
    UpdatePlaybackControls();
}

CQuadrix::~CQuadrix() = default;

// Gives the cell of a window and builds it when it is missing; null only for an invalid number.
// Setters that would merely restore the fresh look test Built first, to avoid this cost.
CQuadrixCell* CQuadrix::Ensure(int w) const
{
    if (!Valid(w))
        return nullptr;
    if (CQuadrixCell* cell = m_cells.at(w))
        return cell;
    // Building a window changes no state a caller sees but the window itself.
    return const_cast<CQuadrix*>(this)->BuildCell(w);
}

// Creates the cell, wires its signals, and then brings it up to date with all that was set on the
// grid before it existed: active mark, volume, scale, progress bar and waiting texts. A new
// grid-wide setting has to be applied here as well as in its setter, or windows built later will
// miss it.
CQuadrixCell* CQuadrix::BuildCell(int w)
{
    Q_ASSERT(QThread::currentThread() == thread());
    auto* cell = new CQuadrixCell(w, m_type, m_area);
    // A window built for a call while its page is not shown must stay hidden; PlaceCell shows it
    // only when it has a slot.
    cell->hide();
    // Stored before anything else happens, so that a nested Ensure for the same window finds this
    // cell and does not build a second one.
    m_cells[w] = cell;
    connect(cell, &CQuadrixCell::sig_pressed, this, [this](int i) { SetActive(i, true); });
    connect(cell, &CQuadrixCell::sig_rightClicked, this, &CQuadrix::sig_OnRightMouseClick);
    connect(cell, &CQuadrixCell::sig_doubleClicked, this, &CQuadrix::OnDoubleClick);
    connect(cell, &CQuadrixCell::sig_buttonClicked, this, &CQuadrix::sig_OnWndBtnClick);
    connect(cell, &CQuadrixCell::sig_ptz, this, &CQuadrix::sig_SendPtzCommand);
    connect(cell, &CQuadrixCell::sig_rectangle, this, &CQuadrix::sig_RectanglePoint);
    connect(cell, &CQuadrixCell::sig_region, this, &CQuadrix::sig_SelectRegion);
    connect(cell, &CQuadrixCell::sig_windowDropped, this, &CQuadrix::OnWindowDropped);
    connect(cell, &CQuadrixCell::sig_treeItemDropped, this, &CQuadrix::sig_DragEvent);
    connect(cell, &CQuadrixCell::sig_mouseMsg, this, &CQuadrix::sig_sendMouseMsg);
    connect(cell, &CQuadrixCell::sig_voice, this, &CQuadrix::sig_VoiceChanged);
    connect(cell, &CQuadrixCell::sig_replayPause, this, &CQuadrix::sig_btnStopClick);
    connect(cell, &CQuadrixCell::sig_replayClose, this, &CQuadrix::sig_btnCloseClick);
    connect(cell, &CQuadrixCell::sig_replaySeek, this, &CQuadrix::sig_ReplaySeek);
    connect(cell, &CQuadrixCell::sig_progressMoved, this, &CQuadrix::sig_SliderMoved);
    if (w == m_active)
        cell->SetActive(true);
    // A negative value means that no volume was set for all windows, so the cell keeps its own
    // default; the scale below works the same way.
    if (m_allVolume >= 0)
        cell->SetVolume(m_allVolume);
    if (m_allScale >= 0)
        cell->SetScale(WndScase(m_allScale));
    if (m_type == WND_TYPE_PLAYBACK)
        cell->SetProgressShown(m_viewType == PLAYBACK_VIEW_FILE);
    // take also removes the entry: from here on the cell owns the texts, and Title and Message
    // read them from it.
    if (m_waiting.contains(w)) {
        const WaitingTexts texts = m_waiting.take(w);
        cell->SetTitle(texts.title, texts.alarm);
        cell->SetMessage(texts.message);
    }
    // A window on screen asked for before its slice takes its place at once.
    PlaceCell(cell, w);
    // Sent last, so a slot finds the window with its texts, settings and place already applied.
    emit sig_windowBuilt(w);
    return cell;
}

// Adds a button that ToolButton can find by its type. The caller connects it, mostly through the
// report lambda in BuildToolBar.
CQuadrixButton* CQuadrix::AddToolButton(Btn_type_EX type, const QString& picture, const QString& key)
{
    auto* button = new CQuadrixButton(type, picture, key, m_toolBar);
    button->setFixedSize(24, 22);
    button->setIconSize(QSize(18, 18));
    m_ownBox->addWidget(button);
    m_toolButtons << button;
    return button;
}

void CQuadrix::BuildToolBar()
{
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("quadrixToolBar"));
    auto* bar = new QHBoxLayout(m_toolBar);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(6);
    // The grid's own buttons and the page's widgets sit in separate boxes, so indexes given to
    // insertWidget count the page's widgets only.
    m_ownBox = new QHBoxLayout;
    m_ownBox->setSpacing(2);
    bar->addLayout(m_ownBox);
    bar->addStretch(1);
    m_pageBox = new QHBoxLayout;
    m_pageBox->setSpacing(4);
    bar->addLayout(m_pageBox);

    // The active window is read at the click, not when the button is made, so the signal names the
    // window that is active then.
    auto report = [this](CQuadrixButton* button) {
        connect(button, &QToolButton::clicked, this,
                [this, button] { emit sig_OnWndBtnClick(m_active, button->Type()); });
    };

    if (m_type == WND_TYPE_PLAYBACK) {
        report(AddToolButton(BTN_CLOSE, QStringLiteral("stopall"), QStringLiteral("Quadrix.Stop all")));
        report(AddToolButton(BTN_OPEN_FILE, QStringLiteral("openfile"), QStringLiteral("Quadrix.Open local file")));
        report(AddToolButton(BTN_PAUSE, QStringLiteral("pause"), QStringLiteral("Quadrix.Pause")));
        report(AddToolButton(BTN_SLOWER, QStringLiteral("slower"), QStringLiteral("Quadrix.Slower")));
        report(AddToolButton(BTN_FASTER, QStringLiteral("faster"), QStringLiteral("Quadrix.Faster")));
        report(AddToolButton(BTN_TIME_CLIP, QStringLiteral("timeclip"), QStringLiteral("Quadrix.Time clip download")));
        m_ownBox->addSpacing(8);
        // The page decides the layout of a playback grid; the buttons only report.
        for (const LayoutButton& layout : kPlaybackLayouts) {
            CQuadrixButton* button = AddToolButton(layout.type, QStringLiteral("split%1").arg(layout.split),
                                                   QStringLiteral("Quadrix.Windows"));
            button->setToolTip(CQuadrixLanguage::Translate(QStringLiteral("Quadrix.Windows"))
                               + QStringLiteral(" %1").arg(layout.split));
            report(button);
        }
        m_ownBox->addSpacing(8);
        // BTN_CLOSE only fills the constructor's argument here and for the split, paging and full
        // screen buttons: each has its own handler, and none is in m_toolButtons.
        // ToolButton(BTN_CLOSE) can therefore find only the stop-all button of a playback grid.
        auto* download = new CQuadrixButton(BTN_CLOSE, QStringLiteral("download"),
                                            QStringLiteral("Quadrix.Download list"), m_toolBar);
        download->setObjectName(QStringLiteral("quadrixDownload"));
        download->setFixedSize(24, 22);
        download->setIconSize(QSize(18, 18));
        m_ownBox->addWidget(download);
        connect(download, &QToolButton::clicked, this, &CQuadrix::sig_btnDownload_click);
    } else {
        for (int split : CQuadrixSplit::Splits()) {
            // Stopping at the first split that is too large relies on Splits() being in ascending
            // order. In a grid of 8 windows, a split of 9 ends the loop.
            if (split > m_cells.size())
                break;
            auto* button = new CQuadrixButton(BTN_CLOSE, QStringLiteral("split%1").arg(split),
                                              QStringLiteral("Quadrix.Windows"), m_toolBar);
            button->setToolTip(CQuadrixLanguage::Translate(QStringLiteral("Quadrix.Windows"))
                               + QStringLiteral(" %1").arg(split));
            button->setFixedSize(24, 22);
            button->setIconSize(QSize(18, 18));
            // SplitButton and ApplySplit identify the button by this property, since its type says
            // nothing about the split.
            button->setProperty("split", split);
            m_ownBox->addWidget(button);
            m_splitButtons << button;
            // The operator's choice: the grid changes itself and tells the page.
            connect(button, &QToolButton::clicked, this, [this, split] {
                SetShowWndNo(split);
                // Sends m_split and not the captured number, because SetShowWndNo may have rounded
                // it. Unlike sig_splitChanged, this is sent on each click, even when the split
                // stays the same.
                emit sig_wndNumberChanged(m_split);
            });
        }
        m_ownBox->addSpacing(8);
        auto* previous = new CQuadrixButton(BTN_CLOSE, QStringLiteral("pageup"),
                                            QStringLiteral("Quadrix.Previous page"), m_toolBar);
        previous->setObjectName(QStringLiteral("quadrixPreviousPage"));
        auto* next = new CQuadrixButton(BTN_CLOSE, QStringLiteral("pagedown"), QStringLiteral("Quadrix.Next page"),
                                        m_toolBar);
        next->setObjectName(QStringLiteral("quadrixNextPage"));
        m_pageLabel = new QLabel(m_toolBar);
        m_pageLabel->setObjectName(QStringLiteral("quadrixPageLabel"));
        for (CQuadrixButton* button : {previous, next}) {
            button->setFixedSize(24, 22);
            button->setIconSize(QSize(18, 18));
        }
        m_ownBox->addWidget(previous);
        m_ownBox->addWidget(m_pageLabel);
        m_ownBox->addWidget(next);
        // Paging wraps around. Adding PageCount() before subtracting keeps the value from going
        // negative: with 3 pages, page 0 gives (0 + 3 - 1) % 3 = 2, and next from page 2 gives 0.
        connect(previous, &QToolButton::clicked, this, [this] { ShowPage((m_page + PageCount() - 1) % PageCount()); });
        connect(next, &QToolButton::clicked, this, [this] { ShowPage((m_page + 1) % PageCount()); });
        if (m_type == WND_TYPE_LIVE) {
            m_ownBox->addSpacing(8);
            report(AddToolButton(BTN_SAVE_VIEW, QStringLiteral("saveview"), QStringLiteral("Quadrix.Save view")));
        }
    }
    auto* full = new CQuadrixButton(BTN_CLOSE, QStringLiteral("fullscreen"), QStringLiteral("Quadrix.Full screen"),
                                    m_toolBar);
    full->setObjectName(QStringLiteral("quadrixFullScreen"));
    full->setFixedSize(24, 22);
    full->setIconSize(QSize(18, 18));
    m_ownBox->addSpacing(8);
    m_ownBox->addWidget(full);
    connect(full, &QToolButton::clicked, this, [this] { ChangeFull(!bFullScreen); });
}

// The caller wants a real widget, so the window is built now if need be; if it is on the shown
// page, it also gets its place at once.
QWidget* CQuadrix::GetHWND(int w) const
{
    CQuadrixCell* cell = Ensure(w);
    return cell ? cell->Drawing() : nullptr;
}

// Only asks for a size and so builds nothing: a window not built yet reports 0 by 0.
void CQuadrix::GetWindowRect(int w, int& width, int& height) const
{
    width = height = 0;
    const CQuadrixCell* cell = Built(w);
    if (!cell)
        return;
    const QSize size = cell->DrawingSize();
    width = size.width();
    height = size.height();
}

CQuadrixCell* CQuadrix::Cell(int w) const
{
    return Ensure(w);
}

CQuadrixButton* CQuadrix::ToolButton(Btn_type_EX button) const
{
    for (CQuadrixButton* b : m_toolButtons)
        if (b->Type() == button)
            return b;
    return nullptr;
}

CQuadrixButton* CQuadrix::SplitButton(int split) const
{
    for (CQuadrixButton* b : m_splitButtons)
        if (b->property("split").toInt() == split)
            return b;
    return nullptr;
}

// Lists the page's widgets in their order in the layout; the grid's own buttons are not among
// them.
QList<QWidget*> CQuadrix::ToolBarWidgets() const
{
    QList<QWidget*> widgets;
    for (int i = 0; i < m_pageBox->count(); ++i)
        if (QWidget* w = m_pageBox->itemAt(i)->widget())
            widgets << w;
    return widgets;
}

// ---- splits and paging

void CQuadrix::SetShowWndNo(int n)
{
    // The page is chosen to hold the active window, so a new split does not move the operator away
    // from it.
    const int split = CQuadrixSplit::Round(n, m_cells.size());
    ApplySplit(split, CQuadrixSplit::PageOf(split, m_active));
}

void CQuadrix::slot_changePageNo(int n)
{
    SetShowWndNo(n);
}

// Here split is an index into Splits(), the form nLayoutSplit has, while the overload with one
// argument takes a number of windows. An index out of range is ignored, but a page out of range is
// moved to the nearest one.
void CQuadrix::slot_changePageNo(int split, int page)
{
    const QList<int>& splits = CQuadrixSplit::Splits();
    if (split < 0 || split >= splits.size())
        return;
    const int shown = CQuadrixSplit::Round(splits.at(split), m_cells.size());
    const int pages = CQuadrixSplit::PageCount(shown, m_cells.size());
    ApplySplit(shown, qBound(0, page, pages - 1));
    // This overload picks the page itself, so the active window may be off it. It must be replaced
    // by one on the page, or SetActive would later turn back to the old page.
    const QList<int> windows = ShownWindows();
    if (!windows.isEmpty() && !windows.contains(m_active))
        SetActive(windows.first(), true);
}

// Takes a split already rounded. It also ends any enlargement, even when the split stays the same.
void CQuadrix::ApplySplit(int split, int page)
{
    const bool changed = split != m_split;
    m_split = split;
    m_maximised = -1;
    // PageCount reads m_split, so the new split has to be stored before the page is limited by it.
    m_page = qBound(0, page, PageCount() - 1);
    for (CQuadrixButton* button : m_splitButtons)
        button->setChecked(button->property("split").toInt() == m_split);
    // Relayout may send sig_layoutChanged, which therefore arrives before sig_splitChanged.
    Relayout();
    if (changed)
        emit sig_splitChanged(m_split);
}

void CQuadrix::GetShowMode(__WND_SHOW_MODE& mode) const
{
    // An enlarged window reports the one-window mode, although m_split still holds the split to
    // return to.
    mode = m_maximised >= 0 ? WND_SHOW_1 : CQuadrixSplit::ShowMode(m_split);
}

int CQuadrix::PageCount() const
{
    return CQuadrixSplit::PageCount(m_split, m_cells.size());
}

// The position in the returned list is the window's slot in the layout. With split 4, page 1 gives
// windows 4 to 7, so window 6 has slot 2. A last page may be short: of 10 windows, page 2 gives
// only 8 and 9.
QList<int> CQuadrix::ShownWindows() const
{
    if (m_maximised >= 0)
        return {m_maximised};
    QList<int> windows;
    for (int k = 0; k < m_split; ++k) {
        const int w = m_page * m_split + k;
        if (w < m_cells.size())
            windows << w;
    }
    return windows;
}

void CQuadrix::ShowPage(int page)
{
    // While one window is enlarged there is nothing to page through, so the request is dropped.
    if (m_maximised >= 0 || page < 0 || page >= PageCount())
        return;
    m_page = page;
    // The page is laid out before the active window changes, so SetActive finds its window on
    // screen and does not lay out again.
    Relayout();
    const QList<int> windows = ShownWindows();
    if (!windows.contains(m_active))
        SetActive(windows.first(), true);
}

// Shows the built cells of the current page, hides the other built ones and starts building what
// is missing. Anything that changes m_split, m_page, m_maximised or the size of the area has to
// end here.
void CQuadrix::Relayout()
{
    const QList<int> windows = ShownWindows();
    const int split = m_maximised >= 0 ? 1 : m_split;
    const QList<QRect> rects = CQuadrixSplit::Layout(split, m_area->rect(), kCellSpacing);
    // Taken before the slice is built. If the slice builds the last waiting window, the later
    // count is 0, but the area still has to be repainted once to remove the frames.
    const bool waited = WaitingWindows() > 0;
    for (int w = 0; w < m_cells.size(); ++w) {
        CQuadrixCell* cell = m_cells.at(w);
        if (!cell)
            continue;
        const int slot = int(windows.indexOf(w));
        if (slot < 0) {
            cell->hide();
            continue;
        }
        cell->setGeometry(rects.at(slot));
        cell->show();
    }
    // The windows not built yet come a slice at a time, one slice a turn of the event loop (a
    // split, the resize of the first show and a page may come in one turn); their frames are
    // painted meanwhile.
    if (!m_sliceTimer->isActive() && BuildSlice(kSliceWindows))
        m_sliceTimer->start();
    if (waited || WaitingWindows() > 0)
        m_area->update();
    // Only grids other than playback have this label. Pages count from 0 inside and from 1 on the
    // label, so page 0 of 3 reads 1/3.
    if (m_pageLabel)
        m_pageLabel->setText(QStringLiteral("%1/%2").arg(m_page + 1).arg(PageCount()));
    UpdateLayoutInts();
}

// Builds up to budget missing windows of the shown page and returns true when at least one more is
// left. With 5 missing and a budget of 2, successive calls leave 3, then 1, then none, and the
// third returns false.
bool CQuadrix::BuildSlice(int budget)
{
    int built = 0;
    // The shown windows are worked out afresh for each slice, so after a page change the timer
    // goes on with the new page and leaves the old one unbuilt.
    for (int w : ShownWindows()) {
        if (m_cells.at(w))
            continue;
        if (built == budget)
            return true;
        BuildCell(w);
        ++built;
    }
    return false;
}

// Gives one cell the same geometry Relayout would, without touching the others. A window off the
// page has no slot and stays hidden.
void CQuadrix::PlaceCell(CQuadrixCell* cell, int w)
{
    const int slot = int(ShownWindows().indexOf(w));
    if (slot < 0)
        return;
    const int split = m_maximised >= 0 ? 1 : m_split;
    cell->setGeometry(CQuadrixSplit::Layout(split, m_area->rect(), kCellSpacing).at(slot));
    cell->show();
}

int CQuadrix::WaitingWindows() const
{
    int waiting = 0;
    for (int w : ShownWindows())
        waiting += m_cells.at(w) ? 0 : 1;
    return waiting;
}

// True when texts for the window should be stored instead of building it: it has no cell, and it
// is on the shown page or has stored texts already. The second case keeps texts together after the
// page is turned. An unbuilt window off the page without an entry is not waiting, so a text for it
// builds the cell.
bool CQuadrix::IsWaiting(int w) const
{
    return Valid(w) && !m_cells.at(w) && (m_waiting.contains(w) || ShownWindows().contains(w));
}

void CQuadrix::PaintWaitingFrames()
{
    const QList<int> windows = ShownWindows();
    const int split = m_maximised >= 0 ? 1 : m_split;
    QList<QRect> rects;
    // Painting on m_area is allowed here because eventFilter calls this during that widget's own
    // paint event.
    QPainter p(m_area);
    // The look of an empty window, as the cell paints itself.
    const QColor window = m_area->palette().color(QPalette::Window);
    const QColor text = m_area->palette().color(QPalette::WindowText);
    // Mixes three parts of window colour with one part of text colour: channels of 40 and 240 give
    // (120 + 240) / 4 = 90.
    const QColor edge((window.red() * 3 + text.red()) / 4, (window.green() * 3 + text.green()) / 4,
                      (window.blue() * 3 + text.blue()) / 4);
    for (int slot = 0; slot < windows.size(); ++slot) {
        if (m_cells.at(windows.at(slot)))
            continue;
        if (rects.isEmpty())
            rects = CQuadrixSplit::Layout(split, m_area->rect(), kCellSpacing);
        const QRect r = rects.at(slot);
        p.fillRect(r, window);
        p.setPen(edge);
        // QPainter draws a one-pixel outline one pixel past the given width and height, so the
        // rect is made smaller to keep the right and bottom edges inside the slot.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // Leaves the edge line and 20 rows of window colour above the black part.
        p.fillRect(r.adjusted(1, 21, -1, -1), Qt::black);
    }
}

void CQuadrix::UpdateLayoutInts()
{
    const int split = nLayoutSplit;
    const int page = nLayoutPage;
    // A window enlarged alone keeps the split and page it was enlarged from: the layout brought
    // back is then that page with all its windows, not one window without its neighbours.
    nLayoutSplit = qMax(0, CQuadrixSplit::Index(m_split));
    // The page number stops at 9, so moving from page 9 to page 10 changes nothing here and sends
    // no signal.
    nLayoutPage = qMin(m_maximised >= 0 ? CQuadrixSplit::PageOf(m_split, m_maximised) : m_page, 9);
    if (split != nLayoutSplit || page != nLayoutPage)
        emit sig_layoutChanged(nLayoutSplit, nLayoutPage);
}

bool CQuadrix::eventFilter(QObject* watched, QEvent* event)
{
    // Handles the area's own resize, since by then its rect is the new one that Layout needs. The
    // event is passed on afterwards, so the area still handles it as usual.
    if (watched == m_area && event->type() == QEvent::Resize)
        Relayout();
    if (watched == m_area && event->type() == QEvent::Paint && WaitingWindows() > 0)
        PaintWaitingFrames();
    return QWidget::eventFilter(watched, event);
}

// ---- active window, double click, drags

void CQuadrix::SetActiveWnd(int w)
{
    if (Valid(w))
        SetActive(w, true);
}

// Makes a window active and brings it on screen if needed. With report false the same happens, but
// the two signals at the end are not sent.
void CQuadrix::SetActive(int w, bool report)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!Valid(w))
        return;
    const int old = m_active;
    if (CQuadrixCell* previous = Built(old))
        previous->SetActive(false);
    // Set before Ensure, so that a cell built by this very call is already marked active in
    // BuildCell.
    m_active = w;
    Ensure(w)->SetActive(true);
    // The active window is always on screen.
    if (!ShownWindows().contains(w)) {
        // An enlarged view stays enlarged and switches to the new window; otherwise the page that
        // holds it is shown.
        if (m_maximised >= 0)
            m_maximised = w;
        else
            m_page = CQuadrixSplit::PageOf(m_split, w);
        Relayout();
    }
    if (m_type == WND_TYPE_PLAYBACK) {
        // The grid-level pause button shows the active window's state.
        if (CQuadrixButton* pause = ToolButton(BTN_PAUSE))
            pause->setChecked(Ensure(w)->ButtonCheck(BTN_PAUSE));
    }
    if (report) {
        // Both signals come after the change. The first carries the window that was active before,
        // the second the new one, and they are sent even when the two are the same.
        emit sig_Activechangebefor(old);
        emit sig_activeWnd(w);
    }
}

void CQuadrix::OnDoubleClick(int w)
{
    if (!Valid(w))
        return;
    // Remote-mouse windows give their double clicks to the device, not to the layout.
    if (!Ensure(w)->MouseMsg()) {
        // Going back shows the page of the window that was enlarged, which may differ from the
        // starting page if the active window changed meanwhile. With split 4, leaving window 6
        // shows windows 4 to 7. With split 1 there is nothing to enlarge.
        if (m_maximised >= 0) {
            m_maximised = -1;
            m_page = CQuadrixSplit::PageOf(m_split, w);
        } else if (m_split > 1) {
            m_maximised = w;
        }
        Relayout();
    }
    emit sig_DbClickWnd(w);
}

void CQuadrix::OnWindowDropped(int from, const QPoint& global)
{
    // Only windows on screen can be drop targets. The global point is turned into each cell's own
    // coordinates; a drop on the source window or in a gap between cells sends nothing.
    for (int w : ShownWindows()) {
        CQuadrixCell* cell = Ensure(w);
        if (w != from && cell->rect().contains(cell->mapFromGlobal(global))) {
            // The page checks its rules and calls ExchangeDisplay itself.
            emit sig_ChangeWnd(from, w);
            return;
        }
    }
}

// Ensure builds either window if needed, and BuildCell has then moved any waiting texts into it
// before its display is taken.
void CQuadrix::ExchangeDisplay(int a, int b)
{
    if (!Valid(a) || !Valid(b) || a == b)
        return;
    const CQuadrixCell::Display da = Ensure(a)->TakeDisplay();
    // Both displays are taken before either is applied; otherwise the second window would receive
    // its own display back.
    const CQuadrixCell::Display db = Ensure(b)->TakeDisplay();
    Ensure(a)->ApplyDisplay(db);
    Ensure(b)->ApplyDisplay(da);
}

// ---- full screen

void CQuadrix::ChangeFull(bool full)
{
    if (full == bFullScreen)
        return;
    // Set first, because the button's handler and the Escape key read it to decide what comes
    // next.
    bFullScreen = full;
    if (auto* button = m_toolBar->findChild<CQuadrixButton*>(QStringLiteral("quadrixFullScreen"))) {
        button->setChecked(full);
        button->setToolTip(CQuadrixLanguage::Translate(full ? QStringLiteral("Quadrix.Quit full screen")
                                                            : QStringLiteral("Quadrix.Full screen")));
    }
    if (!parentWidget()) {
        full ? showFullScreen() : showNormal();
        return;
    }
    if (full) {
        // Qt shows only top-level windows full screen, so an embedded grid becomes a window for
        // that time. Changing the flags hides the widget, which is why a show call has to follow
        // in both directions.
        setWindowFlags(windowFlags() | Qt::Window);
        showFullScreen();
    } else {
        setWindowFlags(windowFlags() & ~Qt::Window);
        showNormal();
        show();
    }
    // Focus is taken again after the change, so that Escape reaches this widget.
    setFocus();
}

void CQuadrix::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && bFullScreen) {
        ChangeFull(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- tool bar

void CQuadrix::addWidget(QWidget* widget)
{
    if (widget)
        m_pageBox->addWidget(widget);
}

void CQuadrix::insertWidget(int index, QWidget* widget)
{
    if (!widget)
        return;
    // An index outside the box appends: with 2 widgets in it, both -1 and 5 become 2.
    if (index < 0 || index > m_pageBox->count())
        index = m_pageBox->count();
    m_pageBox->insertWidget(index, widget);
}

// ---- per-window display
// A window not built yet shows nothing: giving it the look of a fresh window (no text, no check,
// no function) builds nothing, anything else builds it.

void CQuadrix::setScaseType(WndScase scale, int w)
{
    if (w == -1) {
        // Window -1 means all windows. The value is kept so that BuildCell can give it to windows
        // built later.
        m_allScale = int(scale);
        for (CQuadrixCell* cell : std::as_const(m_cells))
            if (cell)
                cell->SetScale(scale);
        return;
    }
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetScale(scale);
}

WndScase CQuadrix::getScaseType(int w) const
{
    if (!Valid(w))
        return SCASE_FULL;
    if (const CQuadrixCell* cell = Built(w))
        return cell->Scale();
    // Answers for an unbuilt window with the scale it would get when built: the one set for all,
    // or else the default of a fresh display.
    return m_allScale >= 0 ? WndScase(m_allScale) : CQuadrixCell::Display().scale;
}

// Sets a window's button and, for the active playback window, the pause button of the tool bar
// too. There a negative state disables the button and leaves its check alone, 0 enables it
// unchecked and 1 enables it checked.
void CQuadrix::SetWndBtnState(int w, Btn_type_EX button, int state)
{
    if (!Valid(w))
        return;
    if (state != 0 || Built(w))
        Ensure(w)->SetButtonState(button, state);
    if (m_type == WND_TYPE_PLAYBACK && button == BTN_PAUSE && w == m_active) {
        if (CQuadrixButton* pause = ToolButton(BTN_PAUSE)) {
            pause->setEnabled(state >= 0);
            if (state >= 0)
                pause->setChecked(state == 1);
        }
    }
}

void CQuadrix::SetBtnCheck(int w, Btn_type_EX button, bool checked)
{
    if (!Valid(w) || (!checked && !Built(w)))
        return;
    Ensure(w)->SetButtonCheck(button, checked);
    if (m_type == WND_TYPE_PLAYBACK && button == BTN_PAUSE && w == m_active)
        if (CQuadrixButton* pause = ToolButton(BTN_PAUSE))
            pause->setChecked(checked);
}

bool CQuadrix::btncheck(int w, Btn_type_EX button) const
{
    const CQuadrixCell* cell = Built(w);
    return cell && cell->ButtonCheck(button);
}

// Flips the check, unlike SetBtnCheck, which sets it. An unbuilt window counts as unchecked, so
// this builds it and checks the button.
void CQuadrix::setBtnCheck(int w, Btn_type_EX button)
{
    SetBtnCheck(w, button, !btncheck(w, button));
}

void CQuadrix::SetToolBtnEnable(bool playing, bool second)
{
    // Acts on the active window without taking a number; SetActive stores only valid ones, so
    // Ensure gives a cell.
    Ensure(m_active)->SetButtonsEnabled(playing, second);
    if (m_type == WND_TYPE_PLAYBACK)
        for (Btn_type_EX type : {BTN_PAUSE, BTN_SLOWER, BTN_FASTER})
            if (CQuadrixButton* button = ToolButton(type))
                button->setEnabled(playing);
}

void CQuadrix::SetFunctionParam(int w, int mode)
{
    if (mode == FUNCTION_CLEARED && !Built(w))
        return;
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetFunction(mode);
}

int CQuadrix::FunctionParam(int w) const
{
    const CQuadrixCell* cell = Built(w);
    return cell ? cell->Function() : FUNCTION_CLEARED;
}

bool CQuadrix::mousMsg(int w) const
{
    const CQuadrixCell* cell = Built(w);
    return cell && cell->MouseMsg();
}

void CQuadrix::setMousMsg(int w, bool on)
{
    if (!on && !Built(w))
        return;
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetMouseMsg(on);
}

// Stores the text for a waiting window, skips an empty one for a window that shows nothing anyway,
// and otherwise writes to the cell. SetTitle and setAlarm take the same three steps.
void CQuadrix::SetMessage(int w, const QString& text)
{
    if (IsWaiting(w)) {
        m_waiting[w].message = text;
        return;
    }
    if (text.isEmpty() && !Built(w))
        return;
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetMessage(text);
}

QString CQuadrix::Message(int w) const
{
    const CQuadrixCell* cell = Built(w);
    // value() gives empty texts when there is no entry and adds none. An added entry would make
    // IsWaiting true for that window.
    return cell ? cell->Message() : m_waiting.value(w).message;
}

void CQuadrix::SetTitle(int w, const QString& text)
{
    if (IsWaiting(w)) {
        m_waiting[w].title = text;
        // A plain title replaces an alarm title stored earlier, so its mark has to go too; the
        // last call before the window is built wins.
        m_waiting[w].alarm = false;
        return;
    }
    if (text.isEmpty() && !Built(w))
        return;
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetTitle(text);
}

QString CQuadrix::Title(int w) const
{
    const CQuadrixCell* cell = Built(w);
    return cell ? cell->Title() : m_waiting.value(w).title;
}

void CQuadrix::setAlarm(int w, const QString& title)
{
    if (IsWaiting(w)) {
        m_waiting[w].title = title;
        m_waiting[w].alarm = !title.isEmpty();
        return;
    }
    if (title.isEmpty() && !Built(w))
        return;
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetTitle(title, true);
}

// Clears titles and alarm marks of built and waiting windows alike; messages are left as they are.
void CQuadrix::clearText()
{
    for (WaitingTexts& texts : m_waiting) {
        texts.title.clear();
        texts.alarm = false;
    }
    for (CQuadrixCell* cell : std::as_const(m_cells))
        if (cell)
            cell->SetTitle(QString());
}

void CQuadrix::setTour(int w, int count)
{
    if (count == 0 && !Built(w))
        return;
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetTour(count);
}

void CQuadrix::ResetWnd(int w)
{
    // Stored texts go first, or a window built later would show what it had before the reset.
    m_waiting.remove(w);
    CQuadrixCell* cell = Built(w);
    if (!cell)
        return;
    cell->Reset();
    if (m_type == WND_TYPE_PLAYBACK && w == m_active)
        if (CQuadrixButton* pause = ToolButton(BTN_PAUSE))
            pause->setChecked(false);
}

void CQuadrix::EnableRefresh(int w, bool enable)
{
    // A fresh window paints its idle look, as refresh on does.
    if (enable && !Built(w))
        return;
    if (CQuadrixCell* cell = Ensure(w))
        cell->EnableRefresh(enable);
}

void CQuadrix::SetVoiceValue(int w, int value)
{
    // As with the scale, -1 sets all windows and is remembered for those not built yet; any other
    // number changes that window only.
    if (w == -1) {
        m_allVolume = value;
        for (CQuadrixCell* cell : std::as_const(m_cells))
            if (cell)
                cell->SetVolume(value);
    } else if (CQuadrixCell* cell = Ensure(w)) {
        cell->SetVolume(value);
    }
}

// ---- instant replay

void CQuadrix::OpenPlayBackSlider(int w)
{
    if (CQuadrixCell* cell = Ensure(w))
        cell->OpenReplay();
}

void CQuadrix::ClosePlayBackSlider(int w)
{
    // A window without a cell has no replay open, so nothing is built just to close it.
    if (CQuadrixCell* cell = Built(w))
        cell->CloseReplay();
}

void CQuadrix::SetPlayBackSliderPos(int w, int pos, long time)
{
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetReplayPos(pos, time);
}

// ---- playback

void CQuadrix::SetTimerPeriod(const unsigned* bar)
{
    if (m_timeBar)
        m_timeBar->SetPeriod(bar);
}

void CQuadrix::SetTimerSliderPose(short& h, short& m, short& s)
{
    if (m_timeBar)
        m_timeBar->SetCursor(h * 3600 + m * 60 + s);
}

void CQuadrix::GetSelectedTime(short& h, short& m, short& s, short& endH, short& endM, short& endS) const
{
    // Splits seconds back into parts: 3723 gives 3723 / 3600 = 1, 3723 / 60 % 60 = 2 and 3723 % 60
    // = 3. A grid without a time bar gives zeros for both times.
    const int cursor = m_timeBar ? m_timeBar->Cursor() : 0;
    const int end = m_timeBar ? m_timeBar->StretchEnd() : 0;
    h = short(cursor / 3600);
    m = short(cursor / 60 % 60);
    s = short(cursor % 60);
    endH = short(end / 3600);
    endM = short(end / 60 % 60);
    endS = short(end % 60);
}

void CQuadrix::SetProgressValue(int w, int value)
{
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetProgress(value);
}

void CQuadrix::SetSpeedInfo(int w, int speed)
{
    if (CQuadrixCell* cell = Ensure(w))
        cell->SetSpeed(speed);
}

void CQuadrix::ChangePlaybackViewType(PlaybackViewType type)
{
    // Any value other than the time view counts as the file view, so the time bar and the cells'
    // progress bars are never asked for together.
    m_viewType = type == PLAYBACK_VIEW_TIME ? PLAYBACK_VIEW_TIME : PLAYBACK_VIEW_FILE;
    UpdatePlaybackControls();
}

void CQuadrix::UpdatePlaybackControls()
{
    // The time bar exists only in playback grids, so this test also guards the pointer used next.
    // Cells built later get the same progress setting in BuildCell.
    if (m_type != WND_TYPE_PLAYBACK)
        return;
    m_timeBar->setVisible(m_viewType == PLAYBACK_VIEW_TIME);
    for (CQuadrixCell* cell : std::as_const(m_cells))
        if (cell)
            cell->SetProgressShown(m_viewType == PLAYBACK_VIEW_FILE);
}
