/*
 * Draws and runs the title row of a tab window from outside, as an event filter on the window, for
 * the main window and the detached ones alike. Painting, hover and clicks each ask Layout() for
 * fresh measures, so what is drawn and what reacts agree. UpdateTabLayout decides how many tabs
 * the row shows; the rest are reached through the list menu, which relies on that same number.
 * Most clicks leave as signals, while moving, minimising and maximising the window are done here.
 * The main window keeps its maximised state in the application context, a detached one in its own
 * member.
 */
#include "mainwindow/titlearea.h"

#include "core/alarmcount.h"
#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "mainwindow/action.h"
#include "mainwindow/dragtabbar.h"
#include "mainwindow/tabrules.h"
#include "widgets/skinstyle.h"
#include "widgets/skinicons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>

namespace {
using L = CTitleLayout;

constexpr int kToolTipDelayMs = 1000;
constexpr int kSystemConfigRight = 0x2;

// One runner shared by all title areas, replaceable through SetMenuRunner. It must return only
// once the menu is finished: the callers build their menus on the stack and drop them right after.
std::function<void(QMenu*, QPoint)>& MenuRunner()
{
    static std::function<void(QMenu*, QPoint)> runner = [](QMenu* menu, QPoint at) { menu->exec(at); };
    return runner;
}

// Hover picture and tip of one button. The table below is indexed by button number, so its order
// must follow CTitleLayout::Button; entry 0 stands for no button and has neither.
struct ButtonInfo
{
    int hoverImage; // -1: no hover picture
    const char* tip;
};

// Indexed by CTitleLayout::Button.
const ButtonInfo kButtons[] = {
    {-1, nullptr},
    {L::AddTabPass, LANG_KEY("Main.new tab")},
    {L::TabListPass, LANG_KEY("Main.tab list")},
    {L::ClosePass, LANG_KEY("Main.close")},
    {L::MaxPass, LANG_KEY("Main.max")},
    {L::ReinstatePass, LANG_KEY("Main.reinstate")},
    {L::MinPass, LANG_KEY("Main.min")},
    {-1, LANG_KEY("Main.cpu")},
    {L::SettingPass, LANG_KEY("Main.setting")},
    {L::UserPass, LANG_KEY("Main.user")},
    {-1, LANG_KEY("Main.Alarm Num")},
    {-1, LANG_KEY("Main.Alarm Sound")},
};

const QImage& Picture(int image)
{
    return CSkinIcons::GetInstance()->tabImages[image];
}
} // namespace

CTitleArea::CTitleArea(QTabWidget* window, CDragTabBar* bar, bool detached)
    : QObject(window), m_pWindow(window), m_pBar(bar), m_bDetached(detached)
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    m_pWindow->setMouseTracking(true);
    m_pWindow->installEventFilter(this);
    // The count is drawn here and on the badge: both show each change as it happens.
    if (!m_bDetached)
        connect(&CAlarmCount::Instance(), &CAlarmCount::sig_Changed, this,
                [this] { m_pWindow->update(Layout().AlarmCountRect()); });
}

void CTitleArea::SetMenuRunner(std::function<void(QMenu*, QPoint)> runner)
{
    MenuRunner() = std::move(runner);
}

bool CTitleArea::Maximised() const
{
    return m_bDetached ? m_bMaximised : CAppContext::GetInstance()->bMaximized;
}

bool CTitleArea::ListButtonShown() const
{
    // Uses the count from the last UpdateTabLayout, so after tabs come or go the answer is current
    // only once that has run.
    return m_nVisible < m_pBar->count();
}

// Collects the measures into a value that stays as it is even if the window changes while the
// caller works with it. The clock width is set only when the clock goes beside the buttons, and
// Resized takes a width above 0 as that sign.
CTitleLayout CTitleArea::Layout() const
{
    const CAppContext* ctx = CAppContext::GetInstance();
    CTitleLayout layout;
    for (int i = 0; i < L::ImageCount; ++i)
        layout.images[i] = CSkinIcons::GetInstance()->tabImages[i].size();
    layout.windowWidth = m_pWindow->width();
    layout.barWidth = m_pBar->width();
    layout.barHeight = m_pBar->height();
    layout.top = ctx->nTopOffset;
    layout.lightSkin = !IsDarkSkin();
    layout.detached = m_bDetached;
    layout.listShown = ListButtonShown();
    layout.maximised = Maximised();
    layout.settingShown = (ctx->nMenuRight & kSystemConfigRight) != 0;
    // A row lower than the window buttons and the clock under them gets the clock beside them.
    const int clockBelow = layout.top + layout.Hgt(L::Min) - 5 + layout.Hgt(L::Close);
    // The light skin's tall tiles leave room beside the buttons, and a clock under them would sit
    // apart from everything else in the row.
    if (!m_bDetached && ctx->nTabHeight > 0 && (ctx->nTabHeight < clockBelow || layout.lightSkin)) {
        const QWidget* clock = m_pWindow->findChild<QWidget*>(QStringLiteral("labTime"), Qt::FindDirectChildrenOnly);
        const QFontMetrics metrics(clock ? clock->font() : m_pWindow->font());
        // Measured in the clock's own font, with 12 pixels to spare, so the width does not change
        // as the time runs.
        layout.clockWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 12;
    }
    return layout;
}

// To be called after each change to the tabs or the window's width. The order matters: the number
// that fits gives the number visible, the bar takes that over, and only then is the window laid
// out and repainted.
void CTitleArea::UpdateTabLayout()
{
    m_nFit = Layout().FitTabCount();
    m_nVisible = CTitleLayout::VisibleTabCount(m_nFit, m_pBar->count());
    m_pBar->SetVisibleTabCount(m_nVisible);
    // The tab widget places its bar now, so the row's zones follow at once.
    QEvent relayout(QEvent::LayoutRequest);
    // sendEvent delivers before it returns; a posted request would let code that follows read the
    // bar's old width.
    QCoreApplication::sendEvent(m_pWindow, &relayout);
    const bool loneHome = !m_bDetached && m_pBar->count() == 1 && m_pBar->IsHomeTab(0);
    const QString sheet = ReadSkinStyle(loneHome ? QStringLiteral("newtabsheet.qss")
                                                 : QStringLiteral("mystylesheet.qss"));
    // Setting a style sheet restyles the bar even when the text is the same, and this method runs
    // on each resize, hence the comparison.
    if (m_pBar->styleSheet() != sheet)
        m_pBar->setStyleSheet(sheet);
    m_pWindow->update();
}

// The filter returns false throughout, so the window still handles each event itself, after this
// code. Its own painting therefore comes on top of what Paint draws.
bool CTitleArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pWindow)
        return false;
    switch (event->type()) {
    case QEvent::Paint: Paint(); break;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        MouseMove(e->position().toPoint(), e->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        MousePress(e->position().toPoint(), e->button());
        break;
    }
    case QEvent::MouseButtonRelease: m_bDragging = false; break;
    case QEvent::Leave:
        SetHover(0, true);
        m_bDragging = false;
        break;
    case QEvent::Resize: Resized(); break;
    default: break;
    }
    return false;
}

void CTitleArea::Paint()
{
    // Without tabs there is no row to draw.
    if (m_pBar->count() < 1)
        return;
    const CTitleLayout l = Layout();
    const int w = l.windowWidth;
    const int h = l.barHeight;
    QPainter p(m_pWindow);
    const int a = l.AddTabLeft();
    // Later pictures cover earlier ones: the background goes over the full width first, and the
    // window buttons follow after the second blank stretch right of the "+", which would otherwise
    // wipe them out.
    p.drawImage(QRect(0, 0, w, h), Picture(L::Blank));
    p.drawImage(QRect(0, 0, l.W(L::Title), h), Picture(L::Title));
    if (l.listShown)
        p.drawImage(l.ButtonRect(L::TabListButton), Picture(L::TabList));
    p.drawImage(l.ButtonRect(L::AddTabButton), Picture(L::AddTab));
    p.drawImage(QRect(a + l.W(L::AddTab), 0, w - a - l.W(L::AddTab), h), Picture(L::Blank));
    p.drawImage(l.ButtonRect(L::CloseButton), Picture(L::Close));
    if (l.maximised)
        p.drawImage(l.ButtonRect(L::RestoreButton), Picture(L::Reinstate));
    else
        p.drawImage(l.ButtonRect(L::MaxButton), Picture(L::Max));
    p.drawImage(l.ButtonRect(L::MinButton), Picture(L::Min));
    if (!m_bDetached) {
        const CAppContext* ctx = CAppContext::GetInstance();
        // The CPU check is optional; with none set, the normal picture is shown.
        const bool warning = m_cpuWarning && m_cpuWarning();
        p.drawImage(l.ButtonRect(L::CpuButton), Picture(warning ? L::CpuRed : L::Cpu));
        if (l.settingShown)
            p.drawImage(l.ButtonRect(L::SettingButton), Picture(L::Setting));
        p.drawImage(l.ButtonRect(L::UserButton), Picture(L::User));
        const QRect badge = l.ButtonRect(L::AlarmCountButton);
        // Red only while alarms wait to be handled.
        const int unhandled = CAlarmCount::Instance().Unhandled();
        p.drawImage(badge, unhandled > 0 ? Picture(L::AlarmWarning) : CSkinIcons::Calm(Picture(L::AlarmWarning)));
        p.save();
        p.setPen(QColor(255, 255, 255));
        p.setFont(QFont(QString::fromUtf8("微软雅黑"), 10));
        p.drawText(badge, Qt::AlignCenter, CTabRules::AlarmCountText(unhandled));
        p.restore();
        // Both sound pictures are drawn at the size of the "on" one, so switching does not change
        // the icon's size.
        const QRect voice(l.ButtonRect(L::AlarmSoundButton).topLeft(), Picture(L::VoiceOn).size());
        p.drawImage(voice, Picture(ctx->bAlarmSound ? L::VoiceOn : L::VoiceOff));
    }
    // Drawn last, over the button's normal picture. The range check guards the table access, and
    // -1 marks buttons without a hover picture.
    const int hoverImage = m_nHover > 0 && m_nHover < int(std::size(kButtons)) ? kButtons[m_nHover].hoverImage : -1;
    if (hoverImage >= 0) {
        const QRect r = l.ButtonRect(m_nHover);
        if (!r.isEmpty())
            p.drawImage(r, Picture(hoverImage));
    }
}

// Without repaint the new state is only noted, and the old picture stays until something else
// redraws the window.
void CTitleArea::SetHover(int button, bool repaint)
{
    if (button == m_nHover)
        return;
    m_nHover = button;
    if (repaint)
        m_pWindow->update();
}

void CTitleArea::MouseMove(QPoint pos, QPoint global)
{
    if (m_bDragging && !Maximised()) {
        // While dragging, m_pressPos stays fixed as the grip point inside the window. Pressed at
        // (200, 10) with the cursor now at (900, 500), the window goes to (700, 490). A maximised
        // window is not moved.
        m_pWindow->move(global - m_pressPos);
        return;
    }
    m_pressPos = pos;
    const int hover = Layout().HoverButton(pos);
    if (hover != 0) {
        const bool changed = hover != m_nHover;
        m_nHover = hover;
        // Each move over a button starts a timer of its own, and ShowText checks on expiry whether
        // the cursor is still there. The round is captured by value, so a later click makes the
        // pending ones lapse.
        QTimer::singleShot(kToolTipDelayMs, this, [this, hover, round = m_tipRound] {
            // A click since: the tip would come over what the click opened.
            if (round == m_tipRound)
                ShowText(hover);
        });
        if (changed)
            m_pWindow->update();
    } else {
        // A detached window keeps the old hover picture until its next repaint.
        SetHover(0, !m_bDetached);
    }
}

void CTitleArea::ShowText(int button)
{
    const QPoint global = QCursor::pos();
    const QPoint local = m_pWindow->mapFromGlobal(global);
    // Everything is checked again because a second has passed: the cursor may have left or the
    // button moved. The range test has to come first, as the number is used as a table index, and
    // entry 0 has no tip.
    if (button <= 0 || button >= int(std::size(kButtons)) || !Layout().ButtonRect(button).contains(local))
        return;
    // An open menu or dialog is what the operator looks at now.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    QToolTip::showText(global, Translate(QString::fromLatin1(kButtons[button].tip)), m_pWindow);
}

void CTitleArea::MousePress(QPoint pos, Qt::MouseButton button)
{
    // Any click ends the tip shown and the tips still to come.
    ++m_tipRound;
    QToolTip::hideText();
    if (button != Qt::LeftButton)
        return;
    // One copy serves both hit tests below. A tab added by the first may shift the row, yet the
    // second still judges the click by the layout the operator clicked on.
    CTitleLayout l = Layout();
    if (l.InDragStrip(pos))
        m_bDragging = true;
    m_pressPos = pos;
    const int row = l.TabRowClickButton(pos);
    if (row == L::TabListButton) {
        ShowTabListMenu();
    } else if (row == L::AddTabButton) {
        const bool listShown = l.listShown;
        emit sig_addTabClicked();
        if (!listShown)
            SetHover(0, true);
    }
    switch (l.ClickButton(pos)) {
    case L::CloseButton: emit sig_closeClicked(); break;
    case L::MaxButton:
    case L::RestoreButton: ToggleMaximised(); break;
    case L::MinButton: Minimise(); break;
    case L::CpuButton:
        if (m_pMeter) {
            const QPoint origin = m_pWindow->pos();
            // Centres the meter under its button in screen coordinates. With a button at 1500, 40
            // wide, and a meter 200 wide, the offset is (40 - 200) / 2 = -80, so its left edge
            // lands at 1420 from the window's left.
            m_pMeter->move(origin.x() + l.ButtonRect(L::CpuButton).x() + (l.W(L::Cpu) - m_pMeter->width()) / 2,
                           origin.y() + l.Hgt(L::Cpu) + 5);
            m_pMeter->show();
            m_pMeter->setFocus();
        }
        break;
    case L::SettingButton:
        // The system configuration needs its own right, like every page.
        if (CAppContext::GetInstance()->nMenuRight & kSystemConfigRight)
            emit sig_settingsClicked();
        // The press may also have started a drag, and the release can go to whatever just opened.
        // Left set, the flag would make the window follow the cursor afterwards.
        m_bDragging = false;
        break;
    case L::UserButton:
        ShowUserMenu();
        m_bDragging = false;
        break;
    case L::AlarmSoundButton: {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->bAlarmSound = !ctx->bAlarmSound;
        UpdateTabLayout();
        break;
    }
    default: break;
    }
}

void CTitleArea::Minimise()
{
    if (m_pWindow->windowState() == Qt::WindowMinimized)
        return;
    m_pWindow->setWindowState(Qt::WindowMinimized);
    // Drag and hover are reset here because the window disappears from under the cursor, so the
    // release or leave event that normally does it may not come.
    m_bDragging = false;
    SetHover(0, !m_bDetached);
    if (m_bDetached)
        m_nHover = 0;
}

void CTitleArea::ToggleMaximised()
{
    if (m_bDetached) {
        if (m_bMaximised) {
            m_bMaximised = false;
            m_pWindow->setGeometry(m_normalGeometry);
        } else {
            // The flag is set before the geometry changes: the resize runs UpdateTabLayout, which
            // reads Maximised(). The old geometry has to be saved before it is overwritten, for
            // the way back.
            m_bMaximised = true;
            m_normalGeometry = m_pWindow->geometry();
            const QScreen* screen = QGuiApplication::primaryScreen();
            // A detached window fills the primary screen, whichever screen it was on. bMaxtype
            // decides whether it covers the whole screen or just the area the desktop leaves free.
            if (screen)
                m_pWindow->setGeometry(CAppContext::GetInstance()->bMaxtype ? screen->geometry()
                                                                            : screen->availableGeometry());
        }
        SetHover(0, true);
        return;
    }
    CAppContext* ctx = CAppContext::GetInstance();
    if (ctx->bMaximized) {
        ctx->bMaximized = false;
        m_pWindow->showNormal();
        // The saved geometry is applied after showNormal(), once the window has left full screen.
        m_pWindow->setGeometry(m_normalGeometry);
        SetHover(0, true);
    } else {
        ctx->bMaximized = true;
        m_normalGeometry = m_pWindow->geometry();
        m_pWindow->showFullScreen();
    }
    emit sig_maximiseChanged(ctx->bMaximized);
}

void CTitleArea::Resized()
{
    UpdateTabLayout();
    if (m_bDetached)
        return;
    auto* clock = m_pWindow->findChild<QWidget*>(QStringLiteral("labTime"), Qt::FindDirectChildrenOnly);
    if (!clock)
        return;
    const CTitleLayout l = Layout();
    const int w = l.windowWidth;
    const int width = l.W(L::Min) + l.W(L::Max) + l.W(L::Close);
    // Beside the buttons: in a window 1920 wide with 135 of buttons, a margin of 10 and a clock of
    // 70, it starts at 1920 - 135 - 10 - 70 = 1705. The other branches put it under the buttons,
    // at a fixed distance from the right edge.
    if (l.clockWidth > 0)
        clock->setGeometry(w - width - l.Margin() - l.clockWidth, l.top, l.clockWidth, l.Hgt(L::Close));
    else if (IsDarkSkin())
        clock->setGeometry(w - 85, l.top + l.Hgt(L::Min) - 5, width, l.Hgt(L::Close));
    else
        clock->setGeometry(w - 80, l.top + l.Hgt(L::Min) + 5, width, 25);
    clock->show();
}

void CTitleArea::ShowTabListMenu()
{
    m_actions.clear();
    QMenu menu(m_pWindow);
    // Only tabs beyond the visible ones are listed, in bar order, so entry k stands for tab
    // m_nVisible + k. SetTabSelectedSlot counts on this, which means no entry may be skipped or
    // sorted.
    for (int i = m_nVisible; i < m_pBar->count(); ++i) {
        auto* action = new CAction(m_pBar->TabTitle(i), &menu);
        m_actions.append(action);
        menu.addAction(action);
        connect(action, &QAction::triggered, this, &CTitleArea::SetTabSelectedSlot);
    }
    const CTitleLayout l = Layout();
    const QPoint at = m_bDetached ? QCursor::pos()
                                  : m_pWindow->pos() + QPoint(l.barWidth + l.W(L::Title), l.barHeight - 16);
    MenuRunner()(&menu, at);
    // The actions die with the menu; the selection has been made by now.
    m_actions.clear();
}

void CTitleArea::SetTabSelectedSlot()
{
    for (int k = 0; k < m_actions.size(); ++k) {
        if (!m_actions[k]->IsTriggered())
            continue;
        // With 7 visible tabs, the third entry has k = 2 and means tab 9, which moves to the front
        // and becomes current. The bound is checked again because the number of tabs may have
        // changed while the menu was open.
        const int index = m_nVisible + k;
        if (index < m_pBar->count()) {
            m_pBar->moveTab(index, 0);
            m_pWindow->setCurrentIndex(0);
        }
        m_bDragging = false;
        return;
    }
}

void CTitleArea::ShowUserMenu()
{
    struct Entry
    {
        const char* key;
        const char* icon;
        void (CTitleArea::*signal)();
    };
    // Each entry pairs its text and icon with the signal it sends, so a new command needs a row
    // here and a signal. The texts are translated at each opening, not stored translated.
    static const Entry entries[] = {
        {LANG_KEY("Main.Lock screen"), "/TabImages/lock.png", &CTitleArea::sig_lock},
        {LANG_KEY("Main.Switch User"), "/TabImages/switchuser.png", &CTitleArea::sig_switchUser},
        {LANG_KEY("Main.Help manual"), "/TabImages/Document.png", &CTitleArea::sig_help},
        {LANG_KEY("Main.About"), "/TabImages/about.png", &CTitleArea::sig_about},
    };
    QMenu menu(m_pWindow);
    const int column = IsDarkSkin() ? 0 : 3;
    for (const Entry& e : entries) {
        QAction* action = menu.addAction(
            QIcon(CSkinIcons::GetSpriteColumn(SkinPath(QString::fromLatin1(e.icon)), 4, column)),
            Translate(QString::fromLatin1(e.key)));
        connect(action, &QAction::triggered, this, e.signal);
    }
    const CTitleLayout l = Layout();
    const QPoint at = m_pWindow->pos() + QPoint(l.ButtonRect(L::UserButton).x(), l.Hgt(L::User) + 5);
    // The button's tool tip would stay over the menu's first entry.
    QToolTip::hideText();
    MenuRunner()(&menu, at);
}
