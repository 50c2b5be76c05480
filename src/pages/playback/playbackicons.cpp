/*
 * Supplies icons from picture files under a resource folder, and paints the play mark and the
 * record type marks that have no file onto transparent pixmaps.
 */
#include "pages/playback/playbackicons.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon CPlaybackIcons::Skin(const QString& resourceFolder, const QString& name)
{
    const QString path = resourceFolder + QStringLiteral("/Quadrix/") + name + QStringLiteral(".png");
    // Tested first, because a QIcon made from a path does not report that the file is missing.
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

QIcon CPlaybackIcons::Play(int style)
{
    QPixmap p(18, 18);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(5, 3);
    triangle.lineTo(15, 9);
    triangle.lineTo(5, 15);
    triangle.closeSubpath();
    painter.fillPath(triangle, style == 1 ? QColor(0xeb, 0xeb, 0xeb) : QColor(0x33, 0x33, 0x33));
    return QIcon(p);
}

QIcon CPlaybackIcons::RecordType(const QString& resourceFolder, const QString& picture, int comboData)
{
    const QString path = resourceFolder + picture;
    if (!picture.isEmpty() && QFileInfo::exists(path))
        return QIcon(path);
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    // The colours of the time bar's record types: timed, manual, alarm, motion, intelligent.
    static const QColor kColors[] = {Qt::transparent,   QColor(0, 255, 0), QColor(255, 241, 0),
                                     QColor(0, 0, 255), QColor(255, 0, 0), QColor(145, 65, 255)};
    // Entry 0 and numbers outside the table skip the drawing, so their icon is blank but still 24
    // x 24 and takes the same room in a list. Number 3 gives a blue dot.
    if (comboData > 0 && comboData < 6) {
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kColors[comboData]);
        painter.drawEllipse(QRectF(7, 7, 10, 10));
    }
    return QIcon(p);
}
