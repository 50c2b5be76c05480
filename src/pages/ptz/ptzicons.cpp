/*
 * Paints the panel's button glyphs with QPainter instead of loading image files. Draw renders one
 * glyph on a transparent square, with coordinates given as fractions of the side so that it scales
 * to any size. Make and Toggle call Draw for each icon state and add a fainter copy for disabled
 * buttons. The colour is baked into the pixmaps, so an icon has to be built again to follow a
 * change of skin.
 */
#include "pages/ptz/ptzicons.h"

#include "widgets/skinstyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

QColor CPtzIcons::SkinColor()
{
    return IsDarkSkin() ? QColor(0xd8, 0xda, 0xdf) : QColor(0x1f, 0x29, 0x33);
}

QPixmap CPtzIcons::Draw(Glyph glyph, const QColor& color, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The stroke grows with the glyph but never gets thinner than 1.4: size 14 gives 14 / 9, about
    // 1.56, while size 10 would give 1.11 and is raised to 1.4. The round cap also makes drawPoint
    // leave a visible dot.
    QPen pen(color, qMax<qreal>(1.4, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Fills the triangle and then takes the brush away again, so that shapes drawn after it stay
    // outlines.
    auto tri = [&](QPointF a, QPointF b, QPointF c) {
        p.setBrush(color);
        p.drawPolygon(QPolygonF({a, b, c}));
        p.setBrush(Qt::NoBrush);
    };
    // Draws the sign around centre c with arms of length r; the minus is the same sign without its
    // upright stroke.
    auto plusMinus = [&](QPointF c, qreal r, bool plus) {
        p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        if (plus)
            p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    };
    const QPointF mid(s / 2, s / 2);
    switch (glyph) {
    case Mouse:
        p.drawRoundedRect(QRectF(s * 0.25, s * 0.1, s * 0.5, s * 0.8), s * 0.25, s * 0.25);
        p.drawLine(QPointF(s / 2, s * 0.15), QPointF(s / 2, s * 0.4));
        break;
    case ZoomIn:
    case ZoomOut:
        // The lens has its centre at 0.38 of the side, where the sign is placed, and the handle
        // starts at its lower right edge.
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.6, s * 0.6));
        p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.92, s * 0.92));
        plusMinus(QPointF(s * 0.38, s * 0.38), s * 0.16, glyph == ZoomIn);
        break;
    case FocusIn:
    case FocusOut: {
        QFont f = p.font();
        f.setPixelSize(int(s * 0.75));
        f.setBold(true);
        p.setFont(f);
        // The letter keeps to the left 62 percent, because the sign spans 0.78 - 0.16 = 0.62 to
        // 0.94.
        p.drawText(QRectF(0, 0, s * 0.62, s), Qt::AlignCenter, QStringLiteral("F"));
        plusMinus(QPointF(s * 0.78, s * 0.5), s * 0.16, glyph == FocusIn);
        break;
    }
    case IrisOpen:
    case IrisClose:
        p.drawEllipse(QRectF(s * 0.06, s * 0.2, s * 0.6, s * 0.6));
        // An open iris shows a ring inside the outer circle, a closed one just a dot at the same
        // centre (0.36, 0.5).
        if (glyph == IrisOpen)
            p.drawEllipse(QRectF(s * 0.24, s * 0.38, s * 0.24, s * 0.24));
        else
            p.drawPoint(QPointF(s * 0.36, s * 0.5));
        plusMinus(QPointF(s * 0.82, s * 0.5), s * 0.14, glyph == IrisOpen);
        break;
    case ArrowDown: tri(QPointF(s * 0.2, s * 0.35), QPointF(s * 0.8, s * 0.35), QPointF(s * 0.5, s * 0.72)); break;
    case ArrowUp: tri(QPointF(s * 0.2, s * 0.65), QPointF(s * 0.8, s * 0.65), QPointF(s * 0.5, s * 0.28)); break;
    case Locate:
        p.drawEllipse(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6));
        p.drawLine(QPointF(s / 2, 0), QPointF(s / 2, s * 0.3));
        p.drawLine(QPointF(s / 2, s * 0.7), QPointF(s / 2, s));
        p.drawLine(QPointF(0, s / 2), QPointF(s * 0.3, s / 2));
        p.drawLine(QPointF(s * 0.7, s / 2), QPointF(s, s / 2));
        break;
    case SetPreset:
        p.drawLine(QPointF(s * 0.2, s * 0.8), QPointF(s * 0.75, s * 0.25));
        p.drawLine(QPointF(s * 0.6, s * 0.1), QPointF(s * 0.9, s * 0.4));
        p.drawLine(QPointF(s * 0.12, s * 0.9), QPointF(s * 0.3, s * 0.9));
        break;
    case Back:
        tri(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.45, s * 0.2), QPointF(s * 0.45, s * 0.8));
        p.drawLine(QPointF(s * 0.4, s * 0.5), QPointF(s * 0.9, s * 0.5));
        break;
    case Save:
        p.drawRect(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
        p.drawRect(QRectF(s * 0.32, s * 0.15, s * 0.36, s * 0.25));
        break;
    case Delete:
        p.drawLine(QPointF(s * 0.2, s * 0.2), QPointF(s * 0.8, s * 0.8));
        p.drawLine(QPointF(s * 0.8, s * 0.2), QPointF(s * 0.2, s * 0.8));
        break;
    case Start: tri(QPointF(s * 0.25, s * 0.15), QPointF(s * 0.25, s * 0.85), QPointF(s * 0.85, s * 0.5)); break;
    case Stop:
        p.setBrush(color);
        p.drawRect(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56));
        break;
    case List:
        for (int i = 0; i < 3; ++i) {
            // The three rows sit at 0.25, 0.5 and 0.75 of the height; at size 14 that is 3.5, 7
            // and 10.5.
            const qreal y = s * (0.25 + 0.25 * i);
            p.drawPoint(QPointF(s * 0.15, y));
            p.drawLine(QPointF(s * 0.35, y), QPointF(s * 0.9, y));
        }
        break;
    case Left:
        p.drawLine(QPointF(s * 0.2, s * 0.1), QPointF(s * 0.2, s * 0.9));
        tri(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.8, s * 0.2), QPointF(s * 0.8, s * 0.8));
        break;
    case Right:
        p.drawLine(QPointF(s * 0.8, s * 0.1), QPointF(s * 0.8, s * 0.9));
        tri(QPointF(s * 0.7, s * 0.5), QPointF(s * 0.2, s * 0.2), QPointF(s * 0.2, s * 0.8));
        break;
    case Record:
        p.setBrush(color);
        p.drawEllipse(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56));
        break;
    case Power:
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 120 and sweeping 300 degrees ends at 60, which leaves a 60 degree gap at the
        // top for the upright stroke.
        p.drawArc(QRectF(s * 0.15, s * 0.2, s * 0.7, s * 0.7), 120 * 16, 300 * 16);
        p.drawLine(QPointF(s / 2, s * 0.08), QPointF(s / 2, s * 0.5));
        break;
    case AutoFocus: {
        QFont f = p.font();
        f.setPixelSize(int(s * 0.62));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("AF"));
        break;
    }
    case Add: plusMinus(mid, s * 0.35, true); break;
    }
    return pm;
}

QIcon CPtzIcons::Make(Glyph glyph, const QColor& color)
{
    QIcon icon(Draw(glyph, color));
    QColor dim = color;
    // An alpha of 90 out of 255 leaves about 35 percent opacity, so a disabled button keeps its
    // glyph but looks faded.
    dim.setAlpha(90);
    icon.addPixmap(Draw(glyph, dim), QIcon::Disabled);
    return icon;
}

QIcon CPtzIcons::Toggle(Glyph off, Glyph on, const QColor& color)
{
    QIcon icon;
    QColor dim = color;
    dim.setAlpha(90);
    // QIcon picks the pixmap by mode and check state, so a checkable button swaps its glyph by
    // itself and no slot has to set the icon again.
    icon.addPixmap(Draw(off, color), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Draw(on, color), QIcon::Normal, QIcon::On);
    icon.addPixmap(Draw(off, dim), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(Draw(on, dim), QIcon::Disabled, QIcon::On);
    return icon;
}
