/*
 * A tab bar whose tabs can be pulled out above or below it. A press inside arms the preview, a
 * move beyond the bar's height shows a picture of the current page, and the release hands the tab
 * to the subclass through DragOut, followed by BarEmptied when no tab is left. Home tabs cannot be
 * pulled out. The bar also rewrites its tabs: where the shown text is escaped or replaced by a
 * picture, the tab data holds the plain title, so titles are to be read through TabTitle.
 */
#include "mainwindow/dragtabbar.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/pagetitles.h"
#include "mainwindow/tabrules.h"
#include "widgets/skinstyle.h"
#include "widgets/skinicons.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QTabWidget>

namespace {
constexpr int kTabWidth = 100;
constexpr int kCloseButtonTop = 5;

struct TabPicture
{
    int type;
    // Tells the live pages apart, 0 to 3; the other types have a single entry with 0.
    int screen;
    const char* picture;
};

// Titles in the order a tab's text is compared with them, and the picture each shows.
constexpr TabPicture kPictures[] = {
    {TAB_HOME, 0, "/TabImages/Home.png"},
    {TAB_LIVE, 0, "/TabImages/Monitor_normal.png"},
    {TAB_LIVE, 1, "/TabImages/Monitor_normal.png"},
    {TAB_LIVE, 2, "/TabImages/Monitor_normal.png"},
    {TAB_LIVE, 3, "/TabImages/Monitor_normal.png"},
    {TAB_EVENT, 0, "/TabImages/AlarmInfo_normal.png"},
    {TAB_PLAYBACK, 0, "/TabImages/playback_normal.png"},
    {TAB_EMAP, 0, "/TabImages/Map_normal.png"},
    {TAB_LOG, 0, "/TabImages/VersionInfo_normal.png"},
    {TAB_USERS, 0, "/TabImages/UserManager_normal.png"},
    {TAB_DEVICES, 0, "/TabImages/DeviceManager_normal.png"},
    {TAB_TOUR, 0, "/TabImages/TourConfig_normal.png"},
    {TAB_EVENT_CFG, 0, "/TabImages/AlarmConfig_normal.png"},
    {TAB_RECORD_PLAN, 0, "/TabImages/RecordPlan_normal.png"},
    {TAB_DEVICE_CFG, 0, "/TabImages/DeviceConfig_normal.png"},
};
} // namespace

// The preview has no parent, which makes it a window of its own that can follow the mouse outside
// the bar; the unique_ptr deletes it instead.
CDragTabBar::CDragTabBar(QWidget* parent, const QString& previewStyle)
    : QTabBar(parent), m_pPreview(std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint))
{
    setIconSize(QSize(100, 64));
    // The base line a bar draws along its tabs lies, for these shapes, as a white line over
    // the title row.
    setDrawBase(false);
    // A title longer than its tab ends in "..." before the close button (the whole in its tool tip).
    setElideMode(Qt::ElideRight);
    m_pPreview->setStyleSheet(previewStyle);
    auto* layout = new QGridLayout(m_pPreview.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_pPreviewLabel = new QLabel(m_pPreview.get());
    m_pPreviewLabel->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pPreviewLabel);
    m_pPreview->hide();
}

CDragTabBar::~CDragTabBar() = default;

int CDragTabBar::SetVisibleTabCount(int count)
{
    // sizeHint depends on this count, so the layout is asked to measure again, but only after a
    // real change.
    if (m_nVisible != count) {
        m_nVisible = count;
        updateGeometry();
    }
    return m_nVisible;
}

QSize CDragTabBar::sizeHint() const
{
    // Without the skin's tab height the bar keeps its natural height rather than vanishing.
    const int height = CAppContext::GetInstance()->nTabHeight;
    // Five visible tabs ask for 500 pixels, whatever count() says.
    return QSize(m_nVisible * kTabWidth, height > 0 ? height : QTabBar::sizeHint().height());
}

QString CDragTabBar::TabTitle(int index) const
{
    const QString data = tabData(index).toString();
    return data.isEmpty() ? tabText(index) : data;
}

bool CDragTabBar::IsHomeTab(int index) const
{
    const QString home = CPageTitles::Title(TAB_HOME);
    // Both are compared because ConvertToPicture empties the text and leaves the title in the
    // data.
    return tabText(index) == home || tabData(index).toString() == home;
}

void CDragTabBar::mousePressEvent(QMouseEvent* event)
{
    if (CTabRules::StrictlyInside(event->position().toPoint(), size()))
        m_bPressedInside = true;
    QTabBar::mousePressEvent(event);
}

void CDragTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const int current = currentIndex();
    if (current >= 0)
        setTabTextColor(current, QColor(58, 78, 173));
    // Only the vertical position is tested, so leaving the bar sideways does not start a preview.
    if (m_bPressedInside && CTabRules::OutsideVertically(int(event->position().y()), height()) && current >= 0
        && !IsHomeTab(current)) {
        setCursor(Qt::SizeAllCursor);
        ShowPreview(event->globalPosition().toPoint());
    }
    QTabBar::mouseMoveEvent(event);
}

void CDragTabBar::ShowPreview(QPoint global)
{
    auto* owner = qobject_cast<QTabWidget*>(parentWidget());
    QWidget* page = owner ? owner->currentWidget() : nullptr;
    // A bar whose parent is not a QTabWidget, or one without a current page, has nothing to
    // picture.
    if (!page)
        return;
    const QPixmap grabbed = page->grab();
    const QSize size = CTabRules::PreviewSize(grabbed.size());
    m_pPreviewLabel->setPixmap(grabbed.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_pPreview->show();
    m_pPreview->move(global);
}

void CDragTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = currentIndex();
    if (index >= 0 && CTabRules::OutsideVertically(int(event->position().y()), height()) && !IsHomeTab(index)) {
        DragOut(index, event->globalPosition().toPoint());
        // Selects the left neighbour of the tab handed out: after tab 3 it is tab 2, while index 0
        // stays 0.
        setCurrentIndex(index == 0 ? 0 : index - 1);
    }
    m_bPressedInside = false;
    m_pPreview->hide();
    unsetCursor();
    QTabBar::mouseReleaseEvent(event);
    // Checked last, after QTabBar has finished with the release, since BarEmptied may hide the
    // window around the bar.
    if (count() == 0)
        BarEmptied();
}

void CDragTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    const QString text = tabText(index);
    // A tab moved from another window comes with its text shown right already.
    if (text.contains(QLatin1Char('&')) && !text.contains(QStringLiteral("&&"))
        && tabData(index).toString().isEmpty()) {
        // Qt takes a single & as a shortcut mark and would not draw it. "R&D" is kept in the data
        // and shown from the text "R&&D"; filled data or a doubled & means this was done before.
        setTabData(index, text);
        setTabText(index, QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
}

QTabWidget::TabShape CDragTabBar::SkinTabShape()
{
    return IsDarkSkin() ? QTabWidget::Triangular : QTabWidget::Rounded;
}

void CDragTabBar::ConvertToPicture(int index)
{
    // An empty text marks a tab already converted, so the repeated calls from paintEvent stop
    // here.
    if (tabText(index).isEmpty())
        return;
    const QString text = TabTitle(index);
    for (const TabPicture& p : kPictures) {
        // Titles are looked up on each call and compared whole; a page whose title matches no
        // entry keeps its text.
        const QString title = CPageTitles::Title(p.type, p.screen);
        if (text != title)
            continue;
        // The title goes into the data before the text is emptied, so TabTitle and IsHomeTab still
        // recognise the tab.
        setTabData(index, title);
        setTabText(index, QString());
        setTabIcon(index, QIcon(CSkinIcons::MakeTabThumbnail(SkinPath(QString::fromLatin1(p.picture)), title)));
        return;
    }
}

void CDragTabBar::paintEvent(QPaintEvent* event)
{
    const bool light = !IsDarkSkin();
    for (int i = 0; i < count(); ++i) {
        if (QWidget* button = tabButton(i, QTabBar::RightSide)) {
            // Repeated at each paint, since QTabBar puts the buttons back in its own place when it
            // lays out the tabs.
            button->move(button->x(), kCloseButtonTop);
            button->setToolTip(QString());
        }
        if (light)
            ConvertToPicture(i);
        // A title cut short tells itself whole in the tab's tool tip.
        QStyleOptionTab option;
        // The option's text comes back already shortened to the tab's width, so a difference from
        // tabText means the title was cut. The tip then undoes the doubling: "R&&D" reads "R&D".
        initStyleOption(&option, i);
        const QString tip = option.text != tabText(i)
            ? QString(tabText(i)).replace(QStringLiteral("&&"), QStringLiteral("&"))
            : QString();
        if (tabToolTip(i) != tip)
            setTabToolTip(i, tip);
    }
    QTabBar::paintEvent(event);
}
