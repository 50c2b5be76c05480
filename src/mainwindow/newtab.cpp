/*
 * Builds the home page from two constant tables, one describing the tiles and one the three group
 * frames. The constructor makes the frames first, then puts each tile into the row of its group
 * and hides those the user's menu rights do not cover. All connected tiles share three slots,
 * which find the table entry of the sender again through its object name and frame. From that
 * entry comes the description shown under the group or the page type sent out with sig_TabOpen.
 */
#include "mainwindow/newtab.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "widgets/picturetoolbutton.h"
#include "widgets/skinstyle.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <iterator>

namespace {
// One tile of the page. The group indexes kFrames, m_frames and m_hover alike, so it must stay
// within 0 to 2.
struct TileInfo
{
    int group; // 0 operation, 1 search, 2 configuration
    // Also the key by which TileIndexOf and Tile find the button, so it must be unique among the
    // tiles.
    const char* object;
    const char* picture;
    const char* caption;
    int right; // menu-right bit; 0: never shown
    // Null for tiles that are never shown; slot_tabstay does not read it for those, since
    // TileIndexOf skips them.
    const char* description;
    // The value sent with sig_TabOpen; -1 stands only in entries with no right bit, so it is never
    // sent.
    int type;
};

// Within a group, the order here is the order of the tiles from left to right. Captions and
// descriptions are keys, translated when they are put on screen.
const TileInfo kTiles[] = {
    {0, "VideoWall", "/Newtab/VideoWall.png", LANG_KEY("NewTab.Video Wall"), 0, nullptr, -1},
    {0, "LiveView", "/Newtab/LiveView", LANG_KEY("NewTab.Live View"), 0x8000,
     LANG_KEY("NewTab.The channel group liveview operation. Here you can record, snapshot and realize PTZ operation."),
     TAB_LIVE},
    {0, "Intercom", "/Newtab/Intercom", LANG_KEY("NewTab.Intercom"), 0, nullptr, -1},
    {0, "Access", "/Newtab/Access", LANG_KEY("NewTab.Access"), 0, nullptr, -1},
    {0, "Event", "/Newtab/Event", LANG_KEY("NewTab.Event"), 0x2000,
     LANG_KEY("NewTab.Real-time display device upload alarm information."), TAB_EVENT},
    {1, "PeopleCounting", "/Newtab/PeopleCounting", LANG_KEY("NewTab.People Counting"), 0, nullptr, -1},
    {1, "Playback", "/Newtab/Playback", LANG_KEY("NewTab.Playback"), 0x4000,
     LANG_KEY("NewTab.Search and playback remote video files of the channel group, and export operation."),
     TAB_PLAYBACK},
    {1, "E_Map", "/Newtab/Map", LANG_KEY("NewTab.E-Map"), 0x1, LANG_KEY("NewTab.set E-Map"), TAB_EMAP},
    {1, "Log", "/Newtab/Log", LANG_KEY("NewTab.Log"), 0x100,
     LANG_KEY("NewTab.Log search. It is to search client log and device log."), TAB_LOG},
    {2, "DevideCFG", "/Newtab/DeviceCFG", LANG_KEY("NewTab.Devide CFG"), 0x40,
     LANG_KEY("NewTab.Configure the devices and channels."), TAB_DEVICE_CFG},
    {2, "User", "/Newtab/User2", LANG_KEY("NewTab.User"), 0x4,
     LANG_KEY("NewTab.Add, delete, modify Orlix users, roles, set user authorities and role authorities."), TAB_USERS},
    {2, "Device", "/Newtab/Devices", LANG_KEY("NewTab.Devices"), 0x80, LANG_KEY("NewTab.Add,delete, modify device."),
     TAB_DEVICES},
    {2, "TourTask", "/Newtab/TourTask", LANG_KEY("NewTab.Tour & Task"), 0x10, LANG_KEY("NewTab.Set tour task."),
     TAB_TOUR},
    {2, "EventConfig", "/Newtab/EventConfig", LANG_KEY("NewTab.Event Congfig"), 0x20,
     LANG_KEY("NewTab.Device corresponding alarm setup. It includes alarm arm/disarm, alarm trigger and etc."),
     TAB_EVENT_CFG},
    {2, "RecordPlan", "/Newtab/RecordPlan", LANG_KEY("NewTab.Record Plan"), 0x8, LANG_KEY("NewTab.set Record Plan."),
     TAB_RECORD_PLAN},
};

// Names, title key and fixed positions of one group frame. The rectangles are relative to the
// frame, as its labels and tile holder are placed by hand and not by a layout.
struct FrameForm
{
    const char* frame;
    const char* title;
    const char* titleKey;
    QRect titleRect;
    const char* hover;
    QRect hoverRect;
    const char* layoutWidget;
    QRect layoutRect;
    const char* box;
};

// Indexed by group number, so the order must match the group values in kTiles.
const FrameForm kFrames[3] = {
    {"frame_Operation", "lable_Operation_title", LANG_KEY("NewTab.Operation"), QRect(14, 6, 240, 26),
     "lable_Operation_hover", QRect(20, 170, 711, 21), "layoutWidget2", QRect(50, 40, 831, 123), "horizontalLayout"},
    {"frame_Seach", "label_Seach_title", LANG_KEY("NewTab.Seach"), QRect(14, 6, 240, 26), "label_Seach_hover",
     QRect(20, 176, 751, 20), "layoutWidget", QRect(50, 40, 841, 123), "horizontalLayout_2"},
    {"frame_Configration", "label_Configration_title", LANG_KEY("NewTab.Configration"), QRect(14, 6, 240, 26),
     "label_Configration_hover", QRect(20, 170, 751, 21), "layoutWidget1", QRect(50, 40, 848, 123),
     "horizontalLayout_3"},
};

// Grid rows of the frames. Rows 2 and 3, and rows 5 and 6, stay free for the spacers between them.
constexpr int kFrameRows[3] = {1, 4, 7};
} // namespace

CNewtab::CNewtab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CnewtabClass"));
    setWindowTitle(QStringLiteral("Cnewtab"));
    resize(955, 722);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    vertical->addWidget(central);
    auto* grid = new QGridLayout(central);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    // The gaps between the three groups are made alike, so the groups stand evenly spaced.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 1, 2, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 5, 1, 2, 1);
    // Columns 0 and 2 hold the side margins, beside the frames in column 1.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 8, 1);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 2, 8, 1);

    QHBoxLayout* boxes[3] = {};
    for (int g = 0; g < 3; ++g) {
        const FrameForm& f = kFrames[g];
        auto* frame = new QFrame(central);
        frame->setObjectName(QString::fromLatin1(f.frame));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        // Equal minimum and maximum fix the height at 200, which the hand-placed labels and tile
        // holder count on; only the width follows the window.
        frame->setMinimumHeight(200);
        frame->setMaximumHeight(200);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        policy.setHorizontalStretch(g == 0 ? 0 : 100);
        frame->setSizePolicy(policy);
        if (g == 0) {
            frame->setSizeIncrement(0, 200);
            frame->setBaseSize(3, 200);
        }
        grid->addWidget(frame, kFrameRows[g], 1);
        auto* title = new QLabel(frame);
        title->setObjectName(QString::fromLatin1(f.title));
        title->setGeometry(f.titleRect);
        title->setText(Translate(QString::fromLatin1(f.titleKey)));
        auto* hover = new QLabel(frame);
        hover->setObjectName(QString::fromLatin1(f.hover));
        hover->setGeometry(f.hoverRect);
        hover->setFont(QFont(QString::fromUtf8("微软雅黑")));
        auto* holder = new QWidget(frame);
        holder->setObjectName(QString::fromLatin1(f.layoutWidget));
        holder->setGeometry(f.layoutRect);
        boxes[g] = new QHBoxLayout(holder);
        boxes[g]->setObjectName(QString::fromLatin1(f.box));
        // The fullest row, configuration, needs 6 * 121 + 5 * 20 = 826 pixels and its holder is
        // 848 wide. A seventh tile would need 967 and no longer fit.
        boxes[g]->setSpacing(20);
        boxes[g]->setContentsMargins(0, 0, 0, 0);
        // Kept for the slots: the frame confirms a sender's group, the label shows its
        // description. Qt's parent ownership deletes both.
        m_frames[g] = frame;
        m_hover[g] = hover;
    }

    // Only the low 16 bits are kept; the highest right in the table is 0x8000.
    const int mask = CAppContext::GetInstance()->nMenuRight & 0xFFFF;
    for (const auto& t : kTiles) {
        auto* tile = new CPictureToolButton(boxes[t.group]->parentWidget());
        tile->setObjectName(QString::fromLatin1(t.object));
        tile->setMinimumSize(121, 121);
        tile->setImage(SkinPath(QString::fromLatin1(t.picture)));
        tile->setText(Translate(QString::fromLatin1(t.caption)));
        // A hidden tile takes no space in the layout, so the visible ones close up without gaps.
        boxes[t.group]->addWidget(tile);
        // With a mask of 0x8004, for example, only LiveView (0x8000) and User (0x4) stay visible.
        if (t.right == 0 || (mask & t.right) == 0)
            tile->hide();
        // Tiles that are never shown get no connections. Those hidden for a missing right are
        // still connected.
        if (t.right == 0)
            continue;
        connect(tile, &CPictureToolButton::sig_mousestay, this, &CNewtab::slot_tabstay);
        connect(tile, &CPictureToolButton::sig_mouseleave, this, &CNewtab::slot_tableave);
        connect(tile, &QAbstractButton::clicked, this, &CNewtab::slot_tabclick);
    }
    // Added after all the tiles, so the stretch lies at the right end and pushes them to the left.
    for (QHBoxLayout* box : boxes)
        box->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Searches all descendants, so hidden tiles are found too; an unknown name gives null.
CPictureToolButton* CNewtab::Tile(const QString& name) const
{
    return findChild<CPictureToolButton*>(name);
}

int CNewtab::TileIndexOf(QObject* sender) const
{
    // Qt reports no sender when a slot is called directly instead of through a signal.
    if (!sender)
        return -1;
    for (int i = 0; i < int(std::size(kTiles)); ++i) {
        const TileInfo& t = kTiles[i];
        // The name alone is not enough: the sender must also lie inside the frame of its group.
        // Entries without a right are skipped, so a returned index always has a description and a
        // real page type.
        if (t.right != 0 && sender->objectName() == QLatin1String(t.object)
            && m_frames[t.group]->isAncestorOf(qobject_cast<QWidget*>(sender)))
            return i;
    }
    return -1;
}

void CNewtab::slot_tabstay()
{
    const int i = TileIndexOf(sender());
    // Translated on each hover, and put only under the tile's own group. An unknown sender leaves
    // the labels as they are.
    if (i >= 0)
        m_hover[kTiles[i].group]->setText(Translate(QString::fromLatin1(kTiles[i].description)));
}

void CNewtab::slot_tableave()
{
    // Clears all three labels, so it need not find out which tile was left.
    for (QLabel* label : m_hover)
        label->setText(QString());
}

void CNewtab::slot_tabclick()
{
    const int i = TileIndexOf(sender());
    // The page opens nothing itself. A click on E_Map, for example, sends TAB_EMAP to whoever is
    // connected.
    if (i >= 0)
        emit sig_TabOpen(kTiles[i].type);
}
