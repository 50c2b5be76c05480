#pragma once

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

// Pictures of the skin: the device-tree icons and the title-bar/tab images read from the
// resource folder (CAppContext::strResourceFolder), and the helpers that cut and label them.
// Process-wide, GUI thread only.
class CSkinIcons
{
public:
    static CSkinIcons* GetInstance();

    // Tree icons and the 23 title-bar/tab images from the resource folder (main window).
    void LoadTreeAndTabImages();
    QIcon GetTreeImage(int kind, int state) const;
    static QString TreeIconPath(const QString& name);
    // The icon with a drawn badge (a microphone on a green disc) in its lower right corner: a
    // device row whose voice talk runs.
    static QIcon TalkMarked(const QIcon& base);

    // Column / row index of a picture cut into count equal parts; null for an empty path,
    // count <= 0 or an index outside.
    static QPixmap GetSpriteColumn(const QString& path, int count, int index);
    static QPixmap GetSpriteRow(const QString& path, int count, int index);
    // The picture within 100 x 64 (aspect kept) with the caption in its bottom band.
    static QPixmap MakeTabThumbnail(const QString& path, const QString& caption);
    // The picture in a darkened grey, transparency kept: an alarm sign with nothing waiting.
    static QImage Calm(const QImage& picture);
    static QFont TabCaptionFont();
    // A cursor from a skin picture, hot spot in its middle; the fallback shape if it is missing.
    static QCursor PictureCursor(const QString& name, Qt::CursorShape fallback);

    // Tree icons: index table [kind][state] into the icon list; -1 gives a null icon.
    int nTreeIconIndex[6][4];
    QList<QIcon> listTreeIcons;

    // Title-bar and tab images, in the order of TabImageNames(); null until loaded.
    static constexpr int kTabImageCount = 23;
    QImage tabImages[kTabImageCount];
    static const char* const* TabImageNames();

private:
    CSkinIcons();
};
