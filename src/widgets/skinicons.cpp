/*
 * Loads the skin's tree icons and tab images into one shared instance, and makes pictures from
 * others: sprite parts, captioned thumbnails, badged icons, greyed images and cursors.
 * LoadTreeAndTabImages fills listTreeIcons and nTreeIconIndex side by side, and GetTreeImage reads
 * through both, so they must change together. Before that load a lookup gives a null icon. The
 * static helpers work without it.
 */
#include "widgets/skinicons.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace {

const char* const kTabImages[CSkinIcons::kTabImageCount] = {
    "/TabImages/addtab.png",
    "/TabImages/addtab_pass.png",
    "/TabImages/tab_list.png",
    "/TabImages/tab_list_pass.png",
    "/TabImages/title.png",
    "/TabImages/blank.png",
    "/TabImages/close.png",
    "/TabImages/close_pass.png",
    "/TabImages/min.png",
    "/TabImages/min_pass.png",
    "/TabImages/max.png",
    "/TabImages/max_pass.png",
    "/TabImages/reinstate.png",
    "/TabImages/reinstate_pass.png",
    "/TabImages/user.png",
    "/TabImages/user_pass.png",
    "/TabImages/setting.png",
    "/TabImages/setting_pass.png",
    "/TabImages/cpu.png",
    "/TabImages/cpu_red.png",
    "/TabImages/alarm_voice_on.png",
    "/TabImages/alarm_voice_off.png",
    "/TabImages/alarm_warning.png",
};

QPixmap SpritePart(const QString& path, int count, int index, bool columns)
{
    if (path.isEmpty() || count <= 0 || index < 0 || index >= count)
        return QPixmap();
    QPixmap all(path);
    if (all.isNull())
        return QPixmap();
    if (columns) {
        // Integer division leaves spare pixels at the far edge unused: a width of 74 in 4 parts
        // gives 18 each, index 2 starts at 36 and the last 2 columns are dropped.
        const int w = all.width() / count;
        return all.copy(index * w, 0, w, all.height());
    }
    const int h = all.height() / count;
    return all.copy(0, index * h, all.width(), h);
}

} // namespace

CSkinIcons* CSkinIcons::GetInstance()
{
    // Never deleted, so its icons are not destroyed during static destruction, when the
    // QApplication may already be gone.
    static CSkinIcons* instance = new CSkinIcons();
    return instance;
}

CSkinIcons::CSkinIcons()
{
    for (auto& row : nTreeIconIndex)
        for (int& index : row)
            index = -1;
}

const char* const* CSkinIcons::TabImageNames()
{
    return kTabImages;
}

QString CSkinIcons::TreeIconPath(const QString& name)
{
    return CAppContext::GetInstance()->strResourceFolder + QStringLiteral("/TreeIcon/") + name + QStringLiteral(".png");
}

void CSkinIcons::LoadTreeAndTabImages()
{
    // Indexes are taken from the list's size, so a repeated load has to start from an empty list.
    listTreeIcons.clear();
    struct Row
    {
        int kind;
        int state;
        const char* name;
    };
    // The order of the rows is free, as each names its own place in the table. Pairs not listed,
    // such as {0, 1}, keep -1.
    static const Row rows[] = {
        {0, 0, "Group"},        {1, 0, "DVROnline"},     {1, 1, "DVROffline"},     {2, 0, "CameraMonitor"},
        {2, 1, "CameraOnline"}, {2, 2, "CameraMonitor"}, {2, 3, "CameraPlayback"}, {3, 0, "IPCOnline"},
        {3, 1, "IPCOffline"},   {3, 2, "IPCMonitor"},    {3, 3, "IPCPlayback"},    {4, 1, "AlarmOut"},
        {4, 0, "AlarmIn"},      {5, 0, "AlarmOut"},
    };
    for (const Row& row : rows) {
        const QString path = TreeIconPath(QString::fromLatin1(row.name));
        // QIcon takes a path without checking the file and would not be null for a missing one.
        // The null icon still takes a place in the list.
        listTreeIcons.append(QFile::exists(path) ? QIcon(path) : QIcon());
        nTreeIconIndex[row.kind][row.state] = listTreeIcons.size() - 1;
    }
    // Both states of kind 5 share one icon.
    nTreeIconIndex[5][1] = nTreeIconIndex[5][0];

    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    for (int i = 0; i < kTabImageCount; ++i)
        tabImages[i] = QImage(folder + QString::fromLatin1(kTabImages[i]));
}

QIcon CSkinIcons::GetTreeImage(int kind, int state) const
{
    // These limits are the dimensions of nTreeIconIndex.
    if (kind < 0 || kind >= 6 || state < 0 || state >= 4)
        return QIcon();
    const int index = nTreeIconIndex[kind][state];
    return (index >= 0 && index < listTreeIcons.size()) ? listTreeIcons.at(index) : QIcon();
}

QIcon CSkinIcons::TalkMarked(const QIcon& base)
{
    QIcon marked;
    // One picture per size, so the icon need not scale the badge for either.
    for (const int size : {16, 32}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!base.isNull())
            painter.drawPixmap(0, 0, base.pixmap(size, size));
        // Drawn on a 16-unit grid, so both sizes look alike.
        painter.scale(size / 16.0, size / 16.0);
        painter.setPen(QPen(Qt::white, 1.0));
        painter.setBrush(QColor(0x1f, 0xa3, 0x4a));
        // The disc ends at 6.5 + 9 = 15.5 and half the 1-unit pen adds 0.5, so its rim just
        // reaches the edge at 16.
        painter.drawEllipse(QRectF(6.5, 6.5, 9, 9));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(10.0, 8.2, 2.0, 3.6), 1.0, 1.0);
        painter.setPen(QPen(Qt::white, 0.9));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock:
        // from 180 over another 180 draws the lower half, a cup under the capsule.
        painter.drawArc(QRectF(8.9, 9.4, 4.2, 3.6), 180 * 16, 180 * 16);
        painter.drawLine(QPointF(11.0, 13.0), QPointF(11.0, 14.0));
        // Painting must be finished before the pixmap is handed to the icon.
        painter.end();
        marked.addPixmap(picture);
    }
    return marked;
}

QPixmap CSkinIcons::GetSpriteColumn(const QString& path, int count, int index)
{
    return SpritePart(path, count, index, true);
}

QPixmap CSkinIcons::GetSpriteRow(const QString& path, int count, int index)
{
    return SpritePart(path, count, index, false);
}

namespace {
constexpr int kCaptionMargin = 5;
constexpr int kSmallestCaption = 10;
} // namespace

QFont CSkinIcons::TabCaptionFont()
{
    // Language index 0 needs a font with Chinese glyphs.
    const bool first = CInitLanguage::GetInstance()->GetLanguageIndex() == 0;
    return QFont(first ? QString::fromUtf8("宋体") : QStringLiteral("Arial"), 10);
}

QPixmap CSkinIcons::MakeTabThumbnail(const QString& path, const QString& caption)
{
    QPixmap picture(path);
    if (picture.isNull())
        return picture;
    QPixmap thumb = picture.scaled(100, 64, Qt::KeepAspectRatio, Qt::FastTransformation);
    QPainter painter(&thumb);
    // A caption keeps clear of the tile's edges: a long one is set smaller, and only cut (in the
    // middle) where even the smallest readable size is too wide.
    constexpr int kRoom = 100 - 2 * kCaptionMargin;
    QFont font = TabCaptionFont();
    // A font set in points reports a pixel size of -1, which would end the loop below at once.
    // QFontInfo gives the size really used.
    font.setPixelSize(QFontInfo(font).pixelSize());
    // Goes down one pixel at a time: from 13 it tries 12, 11 and 10, then leaves the rest to
    // elidedText, which returns a fitting caption unchanged.
    while (QFontMetrics(font).horizontalAdvance(caption) > kRoom && font.pixelSize() > kSmallestCaption)
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    const QString shown = QFontMetrics(font).elidedText(caption, Qt::ElideMiddle, kRoom);
    painter.drawText(QRect(kCaptionMargin, 44, kRoom, 20), Qt::AlignCenter, shown);
    return thumb;
}

QCursor CSkinIcons::PictureCursor(const QString& name, Qt::CursorShape fallback)
{
    // The name is appended as it stands, so it has to bring its own leading slash.
    const QPixmap picture(CAppContext::GetInstance()->strResourceFolder + name);
    if (picture.isNull())
        return QCursor(fallback);
    return QCursor(picture, picture.width() / 2, picture.height() / 2);
}

QImage CSkinIcons::Calm(const QImage& picture)
{
    // This format has 32-bit pixels whose colours are not multiplied by alpha, so a row can be
    // read as QRgb and darkened without touching the transparency.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Three quarters of the brightness: white, 255, becomes 191.
            const int grey = qGray(row[x]) * 3 / 4;
            row[x] = qRgba(grey, grey, grey, qAlpha(row[x]));
        }
    }
    return image;
}
