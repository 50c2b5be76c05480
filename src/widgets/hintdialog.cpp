/*
 * Shows notices that slide up into the screen's bottom right corner, or stand in a corner of a
 * page, and delete themselves when their time is over. AddHint adds the rows; ShowHint then sizes
 * the notice to them, works out where its slide starts and ends, puts it on the stack shared by
 * all notices and restarts the timeline. From there Tick does the moving, fading and closing. It
 * asks SlideStart and SlideEnd anew each time, so a notice sinks by itself when one below it goes.
 * The mouse over a notice pauses its timeline.
 */
#include "widgets/hintdialog.h"

#include "core/appcontext.h"
#include "widgets/skinstyle.h"
#include "widgets/skinicons.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// Often enough for a smooth slide and fade.
constexpr int kTickMs = 25;

// The notices shown, oldest first: the stack in the corner.
QList<QPointer<CHintDialog>>& Stack()
{
    // An entry turns null when its notice is destroyed, so loops over the stack test it before
    // use.
    static QList<QPointer<CHintDialog>> stack;
    return stack;
}

// Returns a reference, so that SetControlTest can replace the test ControlsBelow asks.
CHintDialog::ControlTest& ControlTestSlot()
{
    static CHintDialog::ControlTest test = &CHintDialog::IsStandardControl;
    return test;
}
} // namespace

bool CHintDialog::IsStandardControl(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTabBar*>(widget))
        return true;
    // A label counts only when it shows text or a picture; an empty one may be covered.
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label && (!label->text().isEmpty() || !label->pixmap().isNull());
}

void CHintDialog::SetControlTest(ControlTest test)
{
    // An empty test puts the standard one back, so there is one to call at any time.
    ControlTestSlot() = test ? std::move(test) : ControlTest(&CHintDialog::IsStandardControl);
}

QRect CHintDialog::ClearOf(const QRect& place, const QList<QRect>& controls, const QRect& area)
{
    QRect at = place;
    // Each round rises above at least one more control: as many rounds as controls at most.
    for (int round = 0; round <= controls.size(); ++round) {
        // One past the bottom stands for nothing hit: a control that intersects has its top at or
        // above the bottom and lowers this value.
        int top = at.bottom() + 1;
        for (const QRect& c : controls)
            if (c.intersects(at))
                top = qMin(top, c.top());
        if (top > at.bottom())
            return at;
        // With the notice at y 900 to 999 and a control starting at 950, the new bottom is 949
        // less kControlGap. The next round checks the new place, where other controls may lie.
        at.moveBottom(top - 1 - kControlGap);
        // With no room left above, covering a control is accepted rather than leaving the area.
        if (at.top() < area.top())
            return place;
    }
    return place;
}

QList<QRect> CHintDialog::ControlsBelow() const
{
    QList<QRect> controls;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Other notices are left out because StackOffset keeps them apart; tool tips and popups do
        // not stay long enough to make way for.
        if (window == this || !window->isVisible() || qobject_cast<CHintDialog*>(window)
            || window->windowType() == Qt::ToolTip || window->windowType() == Qt::Popup)
            continue;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || w->isWindow() || !ControlTestSlot()(w))
                continue;
            // In screen coordinates, like the slide rectangles they are compared with.
            controls.append(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
        }
    }
    return controls;
}

CHintDialog::CHintDialog(QWidget* parent) : CTitleDialog(parent, false)
{
    // Every way of closing ends with the notice deleted, even when its timers are stopped.
    setAttribute(Qt::WA_DeleteOnClose);

    QWidget* central = AddContentForm(QStringLiteral("CHintDialogClass"), QSize(400, 300),
                                      QStringLiteral("verticalLayout"));
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setObjectName(QStringLiteral("horizontalLayout"));
    centralLayout->setContentsMargins(9, 9, 9, 9);
    m_pFrame = new QFrame(central);
    m_pFrame->setObjectName(QStringLiteral("Hintframe"));
    m_pFrame->setFrameShape(QFrame::StyledPanel);
    m_pFrame->setFrameShadow(QFrame::Raised);
    centralLayout->addWidget(m_pFrame);

    SetTitle(Translate("MyCtrl.Hint"));
    SetTitleLeft();

    m_pTick = new QTimer(this);
    m_pTick->setInterval(kTickMs);
    connect(m_pTick, &QTimer::timeout, this, &CHintDialog::Tick);

    m_pRows = new QVBoxLayout(m_pFrame);
    m_pRows->setContentsMargins(0, 0, 0, 0);
    m_openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    // The countdown runs from creation, so a notice never shown still ends; ShowHint restarts it.
    m_timeline.Start(Now());
    m_pTick->start();
}

CHintDialog::~CHintDialog()
{
    // The base destructors, which clear guarded pointers, have not run yet, so the entry still
    // compares equal and is found.
    Stack().removeAll(QPointer<CHintDialog>(this));
}

int CHintDialog::StackOffset() const
{
    int offset = 0;
    // Adds up the notices older than this one: above two visible ones of heights 100 and 80 the
    // offset is 180 plus two gaps. Hidden ones take no room.
    for (const QPointer<CHintDialog>& notice : Stack()) {
        if (notice == this)
            return offset;
        if (notice && notice->isVisible())
            offset += notice->m_slideTo.height() + kStackGap;
    }
    return 0; // in a corner of a page: not on the screen corner's stack
}

void CHintDialog::DropOldestBeyond(int height)
{
    // The stack never reaches above the screen's top edge: the oldest notices end early instead,
    // the newest always stays.
    const auto stacked = [] {
        // Each notice adds its height and a gap, and the gap above the topmost is taken off again:
        // three of height 100 make 300 plus two gaps.
        int total = 0;
        for (const QPointer<CHintDialog>& notice : Stack())
            if (notice && notice->isVisible())
                total += notice->m_slideTo.height() + kStackGap;
        return total - kStackGap;
    };
    while (stacked() > height) {
        const auto oldest = std::find_if(Stack().begin(), Stack().end(), [this](const QPointer<CHintDialog>& n) {
            return n && n != this && n->isVisible();
        });
        if (oldest == Stack().end())
            return;
        // Copied out first, because erasing the entry invalidates the iterator.
        const QPointer<CHintDialog> notice = *oldest;
        Stack().erase(oldest);
        notice->myClose();
    }
}

QRect CHintDialog::SlideStart() const
{
    // Above another notice it appears in its place: sliding up it would pass over those below.
    const int offset = StackOffset();
    return offset == 0 ? m_slideFrom : m_slideTo.translated(0, -offset);
}

QRect CHintDialog::SlideEnd() const
{
    return m_slideTo.translated(0, -StackOffset());
}

// In milliseconds. The times handed to m_timeline come from here, so a clock set in m_clock drives
// slide, fade and expiry alike.
qint64 CHintDialog::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// Breaks text at spaces, and words wider than a line after slashes or, failing that, between
// characters. With room for 10 characters of equal width, "copy to C:/data/logs/run" becomes "copy
// to", "C:/data/" and "logs/run".
QString CHintDialog::WrapText(const QFontMetrics& metrics, const QString& text, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        // Puts a piece on the current line if it fits there, otherwise ends that line and starts
        // the next with it. A piece on an empty line is taken without measuring, so no empty line
        // is put out before it.
        const auto add = [&](const QString& piece, bool spaced) {
            const QString joined = line.isEmpty() ? piece : line + (spaced ? QStringLiteral(" ") : QString()) + piece;
            if (line.isEmpty() || metrics.horizontalAdvance(joined) <= width) {
                line = joined;
                return;
            }
            lines << line;
            line = piece;
        };
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) <= width) {
                add(word, true);
                continue;
            }
            bool spaced = true;
            QString part;
            for (const QChar c : word) {
                // Asking for a non-empty part lets even a character wider than the line through,
                // so the loop always moves on.
                if (!part.isEmpty() && metrics.horizontalAdvance(part + c) > width) {
                    // Only the first piece of a word gets a space before it; the rest follow
                    // directly, so a path is not changed by spaces inside it.
                    add(part, std::exchange(spaced, false));
                    part.clear();
                }
                part += c;
                if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
                    add(part, std::exchange(spaced, false));
                    part.clear();
                }
            }
            if (!part.isEmpty())
                add(part, spaced);
        }
        // Also runs for an empty paragraph, which keeps blank lines in the text.
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString CHintDialog::FolderOfPath(const QString& text)
{
    // The later of the two separators counts, so mixed paths work: "C:\logs/run.txt" gives
    // "C:\logs". Text without a separator is returned whole.
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    const int backslash = text.lastIndexOf(QLatin1Char('\\'));
    const int cut = slash > backslash ? slash : backslash;
    return cut < 0 ? text : text.left(cut);
}

void CHintDialog::AddHint(const QString& text, int kind)
{
    auto* row = new QFrame(m_pFrame);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);

    auto* textButton = new QPushButton(m_pFrame);
    textButton->setObjectName(QStringLiteral("hinttext"));
    // The tool tip keeps the text as given, without the line breaks WrapText adds below.
    textButton->setToolTip(text);
    textButton->setMinimumSize(0, 23);
    if (IsDarkSkin()) {
        row->setStyleSheet(QStringLiteral("QFrame{background:#000000;}"));
        textButton->setStyleSheet(QStringLiteral(
            "QPushButton{padding-left:10px;text-align: left;background:#000000;border-image: url();"
            "background:#000000;border:0px;}QPushButton:hover{border-image: url();color:#ffffff;}"
            "QPushButton:pressed{border-image: url();color:#ffffff;}QPushButton:disabled{border-image: url();}"));
    } else {
        row->setStyleSheet(
            QStringLiteral("QFrame{background:transparent;border:1px solid #898989;border-radius:2px;}"));
        textButton->setStyleSheet(QStringLiteral(
            "QPushButton{padding-left:10px;text-align: left;border-image: url();border:0px solid ;}"
            "QPushButton:hover{border-image: url();color:#000000;}QPushButton:pressed{border-image: url();"
            "color:#000000;}QPushButton:disabled{border-image: url();}"));
    }
    const QPixmap icon = CSkinIcons::GetSpriteRow(SkinPath(QStringLiteral("/TabImages/TextTip.png")), 3, 0);
    // Without a picture in the skin the row simply shows its text.
    if (!icon.isNull()) {
        textButton->setIcon(QIcon(icon));
        textButton->setIconSize(icon.size());
    }
    // Wrapped in the type the skin gives it.
    textButton->ensurePolished();
    textButton->setText(WrapText(textButton->fontMetrics(), text, kMaxTextWidth));
    rowLayout->addWidget(textButton);

    if (kind == 1) {
        auto* folderButton = new QPushButton(row);
        folderButton->setObjectName(QStringLiteral("hintfolder"));
        folderButton->setMinimumSize(23, 23);
        folderButton->setStyleSheet(QStringLiteral("border-image: url(") + SkinPath(QStringLiteral("/Dialog/file.png"))
                                    + QStringLiteral(");border: 0px solid;padding:0px"));
        connect(folderButton, &QPushButton::clicked, this, &CHintDialog::filebutton_click);
        rowLayout->addWidget(folderButton);
        m_folderPath = FolderOfPath(text);
    } else if (kind == 2) {
        auto* remindButton = new QPushButton(row);
        remindButton->setObjectName(QStringLiteral("hintremind"));
        remindButton->setMinimumSize(0, 23);
        remindButton->setText(Translate("No longer remind"));
        // Slots run in the order they were connected, so sig_hintbutton_click goes out before
        // slot_Closewindow is called.
        connect(remindButton, &QPushButton::clicked, this, &CHintDialog::sig_hintbutton_click);
        connect(remindButton, &QPushButton::clicked, this, &CHintDialog::slot_Closewindow);
        rowLayout->addWidget(remindButton);
    }
    m_pRows->addWidget(row);
    // Room only when the notice is made taller than its rows: sized to them, it has no empty part.
    m_pRows->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
}

void CHintDialog::ShowHint()
{
    // As large as its rows: no empty part lies over what is below (adjustSize would keep a
    // window at least 100 pixels tall).
    resize(sizeHint());
    show();
    const CAppContext* ctx = CAppContext::GetInstance();
    // The whole screen when both flags are set, otherwise the part the system's bars leave free.
    // It stays empty if there is no primary screen.
    QRect area;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        area = (ctx->bMaxtype && ctx->bMaximized) ? screen->geometry() : screen->availableGeometry();
    if (m_within && m_within->isVisible()) {
        // In a corner of a page: no slide, which would cross the controls below the corner.
        const QRect within(m_within->mapToGlobal(QPoint(0, 0)), m_within->size());
        const bool right = m_corner == Qt::TopRightCorner || m_corner == Qt::BottomRightCorner;
        const bool bottom = m_corner == Qt::BottomLeftCorner || m_corner == Qt::BottomRightCorner;
        // A 300 by 80 notice at the bottom right of an 800 by 600 page at (100, 50) goes to x =
        // 100 + 800 - 300 = 600 and y = 50 + 600 - 80 = 570.
        m_slideTo = QRect(right ? within.x() + within.width() - width() : within.x(),
                          bottom ? within.y() + within.height() - height() : within.y(), width(), height());
        m_slideFrom = m_slideTo;
    } else {
        const int x = area.right() - width();
        // In an area of 1920 by 1040 at (0, 0) a notice 80 high starts with its top at 1039, the
        // last line, and rises to 959 unless ClearOf moves it higher. The controls are looked up
        // once, here, and not again during the slide.
        m_slideFrom = QRect(x, area.bottom(), width(), height());
        m_slideTo = ClearOf(QRect(x, area.bottom() - height(), width(), height()), ControlsBelow(), area);
    }

    if (!IsDarkSkin())
        setStyleSheet(
            ReadSkinStyle(QStringLiteral("dialogsheet.qss"))
            + QStringLiteral("QFrame#background{border-bottom-left-radius:0px; border-bottom-right-radius:0px;}"
                             "QFrame#titlebar{border-top-left-radius:0px; border-top-right-radius:0px;}"));

    // Only the notices in the screen's corner stack there.
    if (!(m_within && m_within->isVisible()) && !Stack().contains(QPointer<CHintDialog>(this))) {
        // Appended before the height is checked, so that the new notice counts. One shown again is
        // already listed and keeps its place.
        Stack().append(this);
        DropOldestBeyond(area.height());
    }
    m_timeline.Start(Now());
    m_pTick->start();
    // Places the notice at once instead of leaving it where show() put it until the first timeout.
    Tick();
}

void CHintDialog::Tick()
{
    const qint64 now = Now();
    // Tested before visibility, so that a notice never shown is closed and deleted too.
    if (m_timeline.Expired(now)) {
        myClose();
        return;
    }
    if (!isVisible())
        return;
    const double p = m_timeline.SlideProgress(now);
    const QRect from = SlideStart();
    const QRect to = SlideEnd();
    // Only y moves. Halfway from 1039 to 959, p is 0.5 and y is 1039 - 40 = 999.
    const int y = from.y() + qRound((to.y() - from.y()) * p);
    if (geometry().topLeft() != QPoint(from.x(), y))
        setGeometry(from.x(), y, from.width(), from.height());
    setWindowOpacity(m_timeline.Opacity(now));
}

void CHintDialog::myClose()
{
    // Stopped first: Qt deletes a closed window later, from the event loop, and no Tick should run
    // in between.
    m_pTick->stop();
    close(); // deletes the notice (WA_DeleteOnClose)
}

void CHintDialog::filebutton_click()
{
    // The path becomes one with the platform's separators, backslashes on Windows.
    if (m_openFolder)
        m_openFolder(QDir::toNativeSeparators(m_folderPath));
}

void CHintDialog::enterEvent(QEnterEvent* event)
{
    m_timeline.Pause();
    // Fully opaque at once, so a notice caught while fading can be read.
    setWindowOpacity(1.0);
    CTitleDialog::enterEvent(event);
}

void CHintDialog::leaveEvent(QEvent* event)
{
    // Resumes with the current time, and only a timeline that has been started.
    if (m_timeline.Started())
        m_timeline.Resume(Now());
    CTitleDialog::leaveEvent(event);
}
