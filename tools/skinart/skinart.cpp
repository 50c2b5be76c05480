// Draws the pictures of the two skins. Run once after changing a drawing and commit the result:
//   g++ -std=c++17 -fPIC skinart.cpp -o /tmp/skinart $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/skinart ../../resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {
struct Palette
{
    QColor panel;   // dialog background
    QColor bar;     // title bar
    QColor ink;     // icon strokes
    QColor accent;  // selection and highlights
    QColor padBase; // PTZ pad
    QColor padRing;
};

const Palette kDark{QColor(0x2b, 0x2f, 0x35), QColor(0x1b, 0x1d, 0x21), QColor(0xd8, 0xda, 0xdf),
                    QColor(0x2f, 0x6d, 0xb5), QColor(0x33, 0x38, 0x40), QColor(0x4a, 0x50, 0x59)};
const Palette kLight{QColor(0xf7, 0xf8, 0xfa), QColor(0xe3, 0xe8, 0xef), QColor(0x3a, 0x40, 0x48),
                     QColor(0x00, 0x78, 0xd7), QColor(0xe8, 0xec, 0xf1), QColor(0xb8, 0xc1, 0xcc)};

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Save(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QImage Warning()
{
    QImage img = Canvas(34, 30);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(17, 2);
    tri.lineTo(32, 28);
    tri.lineTo(2, 28);
    tri.closeSubpath();
    p.setPen(QPen(QColor(0xc7, 0x7c, 0x02), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf5, 0xa6, 0x23));
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(15.5, 10, 3, 10), 1.5, 1.5);
    p.drawEllipse(QRectF(15.5, 22, 3, 3));
    return img;
}

// Three rows: normal, hover, pressed.
QImage TextTip(const Palette& pal)
{
    QImage img = Canvas(16, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fills[3] = {pal.accent, pal.accent.lighter(125), pal.accent.darker(125)};
    for (int row = 0; row < 3; ++row) {
        const QRectF r(1.5, row * 16 + 1.5, 13, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(fills[row]);
        p.drawEllipse(r);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, row * 16 + 4, 2, 2));
        p.drawRoundedRect(QRectF(7, row * 16 + 7, 2, 6), 1, 1);
    }
    return img;
}

QImage Folder(const Palette& pal)
{
    QImage img = Canvas(22, 22);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = pal.accent;
    p.setPen(Qt::NoPen);
    p.setBrush(body.darker(115));
    p.drawRoundedRect(QRectF(2, 4, 8, 5), 1.5, 1.5);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2, 6, 18, 13), 2, 2);
    p.setBrush(body.lighter(130));
    p.drawRoundedRect(QRectF(2, 9, 18, 10), 2, 2);
    return img;
}

QImage Close(const QColor& background, const QColor& cross)
{
    QImage img = Canvas(18, 18);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (background.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(QRectF(0, 0, 18, 18), 3, 3);
    }
    p.setPen(QPen(cross, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(13, 13));
    p.drawLine(QPointF(13, 5), QPointF(5, 13));
    return img;
}

QImage Chevron(const Palette& pal, bool left)
{
    QImage img = Canvas(20, 20);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF v;
    if (left)
        v << QPointF(12, 5) << QPointF(7, 10) << QPointF(12, 15);
    else
        v << QPointF(8, 5) << QPointF(13, 10) << QPointF(8, 15);
    p.drawPolyline(v);
    return img;
}

// The paging bar's first, previous, next and last buttons: a triangle, with a bar at the end it
// jumps to. The buttons are 12 pixels square with a 1-pixel border.
QImage PageArrow(const Palette& pal, bool left, bool toEnd)
{
    QImage img = Canvas(10, 10);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.ink);
    if (!left) {
        p.translate(10, 0);
        p.scale(-1, 1);
    }
    const qreal tip = toEnd ? 3 : 2;
    p.drawPolygon(QPolygonF() << QPointF(tip, 5) << QPointF(tip + 5, 1.5) << QPointF(tip + 5, 8.5));
    if (toEnd)
        p.drawRect(QRectF(1, 1.5, 1.5, 7));
    return img;
}

QImage DropArrow(const Palette& pal)
{
    QImage img = Canvas(10, 6);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF() << QPointF(1, 1) << QPointF(5, 5) << QPointF(9, 1));
    return img;
}

// A spin box's step arrow: a filled triangle pointing up or down, one picture per state
// (normal, hover, pressed, disabled) so the style sheet can name each.
QImage SpinArrow(const QColor& ink, bool up)
{
    QImage img = Canvas(9, 5);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (up)
        p.drawPolygon(QPolygonF() << QPointF(0.5, 5) << QPointF(4.5, 0.5) << QPointF(8.5, 5));
    else
        p.drawPolygon(QPolygonF() << QPointF(0.5, 0) << QPointF(4.5, 4.5) << QPointF(8.5, 0));
    return img;
}

void DrawSpinArrows(const QString& root, const Palette& pal, bool dark)
{
    // The dark skin's accent is too deep to read on its dark buttons; it is lightened there.
    const QColor hover = dark ? pal.accent.lighter(150) : pal.accent;
    const struct
    {
        const char* suffix;
        QColor ink;
    } states[] = {
        {"", pal.ink},
        {"_hover", hover},
        {"_pressed", hover.darker(120)},
        {"_disabled", QColor(0x6c, 0x71, 0x78)},
    };
    for (const auto& s : states) {
        Save(SpinArrow(s.ink, true), root + "/Common/spin_up" + s.suffix + ".png");
        Save(SpinArrow(s.ink, false), root + "/Common/spin_down" + s.suffix + ".png");
    }
}

// Four 18-pixel slices: hover, normal, pressed, disabled.
QImage Edit(const Palette& pal)
{
    QImage img = Canvas(72, 18);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor inks[4] = {pal.accent, pal.ink, pal.accent.darker(130), QColor(0x8a, 0x8f, 0x96)};
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(i * 18 + 9, 9);
        p.rotate(45);
        p.setPen(Qt::NoPen);
        p.setBrush(inks[i]);
        p.drawRect(QRectF(-2, -7, 4, 10));
        QPolygonF tip;
        tip << QPointF(-2, 4) << QPointF(2, 4) << QPointF(0, 7);
        p.drawPolygon(tip);
        p.restore();
    }
    return img;
}

// The floating alarm badge: a bell on a rounded plate, the count written below it by the badge.
// The blink picture lights the plate up.
QImage AlarmBadge(bool lit)
{
    QImage img = Canvas(96, 74);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor plate = lit ? QColor(0xe8, 0x3a, 0x3a) : QColor(0x9c, 0x1f, 0x1f);
    p.setPen(QPen(plate.darker(140), 1.5));
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(2, 2, 92, 70), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? QColor(0xff, 0xf3, 0xc4) : QColor(0xff, 0xd8, 0x6b));
    QPainterPath bell;
    bell.moveTo(38, 30);
    bell.cubicTo(38, 14, 58, 14, 58, 30);
    bell.lineTo(61, 35);
    bell.lineTo(35, 35);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QRectF(45, 35, 6, 5));
    p.drawEllipse(QRectF(46, 10, 4, 4));
    return img;
}

// The search box's button: a magnifier in four states (normal, hover, pressed, disabled).
QImage Search(const Palette& pal)
{
    QImage img = Canvas(72, 18);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor inks[4] = {pal.ink, pal.accent, pal.accent.darker(130), QColor(0x8a, 0x8f, 0x96)};
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(inks[i], 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(i * 18 + 3, 3, 8.5, 8.5));
        p.drawLine(QPointF(i * 18 + 10.5, 10.5), QPointF(i * 18 + 15, 15));
    }
    return img;
}

// The whole pad in one state; the buttons' masks show one sector of it each.
QImage Pad(const Palette& pal, int state)
{
    QImage img = Canvas(127, 127);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(62.5, 62.5);
    QColor base = pal.padBase;
    QColor arrows = pal.ink;
    if (state == 1) {
        base = pal.padBase.lighter(118);
        arrows = pal.accent.lighter(120);
    } else if (state == 2) {
        base = pal.accent;
        arrows = Qt::white;
    }
    QRadialGradient g(c, 62);
    g.setColorAt(0, base.lighter(108));
    g.setColorAt(1, base);
    p.setPen(QPen(pal.padRing, 1.5));
    p.setBrush(g);
    p.drawEllipse(c, 61, 61);
    // Sector borders.
    p.setPen(QPen(pal.padRing, 1));
    for (int i = 0; i < 8; ++i) {
        const double a = qDegreesToRadians(22.5 + 45.0 * i);
        p.drawLine(c + QPointF(26 * qSin(a), -26 * qCos(a)), c + QPointF(61 * qSin(a), -61 * qCos(a)));
    }
    // Arrows in the middle of each sector.
    p.setPen(Qt::NoPen);
    p.setBrush(arrows);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        p.rotate(45.0 * i);
        const double size = (i % 2 == 0) ? 6 : 4.5;
        QPolygonF tri;
        tri << QPointF(0, -52) << QPointF(size, -52 + size * 1.2) << QPointF(-size, -52 + size * 1.2);
        p.drawPolygon(tri);
        p.restore();
    }
    // Centre button.
    p.setPen(QPen(pal.padRing, 1.5));
    p.setBrush(state == 2 ? pal.accent.darker(115) : base.darker(state == 1 ? 95 : 108));
    p.drawEllipse(c, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(arrows);
    p.drawEllipse(c, 5, 5);
    return img;
}

// Product icon: a camera lens.
QImage Icon(int size)
{
    QImage img = Canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 96.0, size / 96.0);
    QLinearGradient g(0, 0, 0, 96);
    g.setColorAt(0, QColor(0x2f, 0x8c, 0xe6));
    g.setColorAt(1, QColor(0x1a, 0x4f, 0x9c));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 20, 20);
    p.setBrush(QColor(0x10, 0x18, 0x26));
    p.drawEllipse(QPointF(48, 50), 28, 28);
    QRadialGradient lens(QPointF(44, 45), 20);
    lens.setColorAt(0, QColor(0x6f, 0xc3, 0xff));
    lens.setColorAt(1, QColor(0x12, 0x3a, 0x70));
    p.setBrush(lens);
    p.drawEllipse(QPointF(48, 50), 18, 18);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(41, 43), 5, 5);
    p.setBrush(QColor(0xff, 0x5a, 0x4f));
    p.drawEllipse(QPointF(74, 20), 5, 5);
    return img;
}

QImage MeterBackground(bool dark)
{
    QImage img = Canvas(150, 88);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dark ? QColor(0x4a, 0x50, 0x59) : QColor(0x2a, 0x31, 0x3b), 1));
    p.setBrush(dark ? QColor(0x1e, 0x21, 0x26, 240) : QColor(0x3b, 0x46, 0x54, 240));
    p.drawRoundedRect(QRectF(0.5, 0.5, 149, 87), 6, 6);
    return img;
}

// ---- Title row, page tabs, home tiles and the user menu of the tab windows.

enum TabGlyph {
    GPlus,
    GList,
    GCross,
    GMinus,
    GSquare,
    GRestore,
    GUser,
    GGear,
    GChip,
    GSpeaker,
    GSpeakerOff,
    GHome,
    GMonitor,
    GBell,
    GPlay,
    GMap,
    GLog,
    GDeviceCfg,
    GUsers,
    GDevices,
    GTour,
    GAlarmCfg,
    GCalendar,
    GWall,
    GIntercom,
    GAccess,
    GCounter,
    GLock,
    GSwitch,
    GDocument,
    GInfo
};

// One line-art symbol centred in r, in the given ink.
void DrawTabGlyph(QPainter& p, const QRectF& r, TabGlyph g, const QColor& ink)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = qMin(r.width(), r.height());
    const QPointF c = r.center();
    const double u = s / 16.0; // drawing unit: the symbols are laid out on a 16x16 grid
    p.translate(c);
    p.scale(u, u);
    QPen pen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case GPlus:
        p.drawLine(QPointF(-5, 0), QPointF(5, 0));
        p.drawLine(QPointF(0, -5), QPointF(0, 5));
        break;
    case GList:
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(-5, i * 3.5), QPointF(5, i * 3.5));
        break;
    case GCross:
        p.drawLine(QPointF(-4, -4), QPointF(4, 4));
        p.drawLine(QPointF(4, -4), QPointF(-4, 4));
        break;
    case GMinus: p.drawLine(QPointF(-4.5, 2), QPointF(4.5, 2)); break;
    case GSquare: p.drawRect(QRectF(-4.5, -4.5, 9, 9)); break;
    case GRestore:
        p.drawRect(QRectF(-5, -2, 7, 7));
        p.drawPolyline(QPolygonF() << QPointF(-2, -2) << QPointF(-2, -5) << QPointF(5, -5) << QPointF(5, 2)
                                   << QPointF(2, 2));
        break;
    case GUser:
    case GUsers:
        p.drawEllipse(QPointF(0, -3), 3, 3);
        p.drawArc(QRectF(-6, 1, 12, 10), 0, 180 * 16);
        if (g == GUsers) {
            p.drawEllipse(QPointF(5, -4), 2, 2);
            p.drawArc(QRectF(3, -1, 6, 6), 0, 120 * 16);
        }
        break;
    case GGear:
        p.drawEllipse(QPointF(0, 0), 4, 4);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.rotate(45 * i);
            p.drawLine(QPointF(0, -4.5), QPointF(0, -6.5));
            p.restore();
        }
        p.drawEllipse(QPointF(0, 0), 1.5, 1.5);
        break;
    case GChip:
        p.drawRect(QRectF(-4, -4, 8, 8));
        for (int i = -1; i <= 1; ++i) {
            p.drawLine(QPointF(i * 2.5, -4), QPointF(i * 2.5, -6));
            p.drawLine(QPointF(i * 2.5, 4), QPointF(i * 2.5, 6));
            p.drawLine(QPointF(-4, i * 2.5), QPointF(-6, i * 2.5));
            p.drawLine(QPointF(4, i * 2.5), QPointF(6, i * 2.5));
        }
        break;
    case GSpeaker:
    case GSpeakerOff:
        p.drawPolygon(QPolygonF() << QPointF(-6, -2) << QPointF(-3, -2) << QPointF(1, -5) << QPointF(1, 5)
                                  << QPointF(-3, 2) << QPointF(-6, 2));
        if (g == GSpeaker) {
            p.drawArc(QRectF(-1, -4, 6, 8), -60 * 16, 120 * 16);
            p.drawArc(QRectF(-1, -6.5, 9, 13), -60 * 16, 120 * 16);
        } else {
            p.drawLine(QPointF(3, -3), QPointF(7, 3));
            p.drawLine(QPointF(7, -3), QPointF(3, 3));
        }
        break;
    case GHome:
        p.drawPolyline(QPolygonF() << QPointF(-6, -0.5) << QPointF(0, -6) << QPointF(6, -0.5));
        p.drawRect(QRectF(-4, -1, 8, 7));
        break;
    case GMonitor:
        p.drawRoundedRect(QRectF(-6, -5, 12, 8), 1, 1);
        p.drawLine(QPointF(0, 3), QPointF(0, 5));
        p.drawLine(QPointF(-3, 5.5), QPointF(3, 5.5));
        break;
    case GBell:
        p.drawArc(QRectF(-4.5, -5.5, 9, 10), 0, 180 * 16);
        p.drawLine(QPointF(-4.5, -0.5), QPointF(-5.5, 4));
        p.drawLine(QPointF(4.5, -0.5), QPointF(5.5, 4));
        p.drawLine(QPointF(-6, 4), QPointF(6, 4));
        p.drawEllipse(QPointF(0, 5.5), 1.2, 1.2);
        break;
    case GPlay:
        p.drawEllipse(QPointF(0, 0), 6, 6);
        p.drawPolygon(QPolygonF() << QPointF(-2, -3) << QPointF(3.5, 0) << QPointF(-2, 3));
        break;
    case GMap:
        p.drawPolygon(QPolygonF() << QPointF(-6, -4) << QPointF(-2, -6) << QPointF(2, -4) << QPointF(6, -6)
                                  << QPointF(6, 4) << QPointF(2, 6) << QPointF(-2, 4) << QPointF(-6, 6));
        p.drawLine(QPointF(-2, -6), QPointF(-2, 4));
        p.drawLine(QPointF(2, -4), QPointF(2, 6));
        break;
    case GLog:
    case GDocument:
        p.drawPolygon(QPolygonF() << QPointF(-4.5, -6) << QPointF(2, -6) << QPointF(4.5, -3.5) << QPointF(4.5, 6)
                                  << QPointF(-4.5, 6));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(-2.5, -2 + i * 2.8), QPointF(2.5, -2 + i * 2.8));
        break;
    case GDevices:
        p.drawRoundedRect(QRectF(-6, -4, 12, 5), 1, 1);
        p.drawRoundedRect(QRectF(-6, 2, 12, 5), 1, 1);
        p.drawEllipse(QPointF(3.5, -1.5), 0.7, 0.7);
        p.drawEllipse(QPointF(3.5, 4.5), 0.7, 0.7);
        break;
    case GDeviceCfg: {
        // A smaller device stack with a gear beside it: set up, not just listed.
        p.drawRoundedRect(QRectF(-7, -7, 7.5, 4), 1, 1);
        p.drawRoundedRect(QRectF(-7, -2, 7.5, 4), 1, 1);
        p.drawEllipse(QPointF(-1.5, -5), 0.5, 0.5);
        p.drawEllipse(QPointF(-1.5, 0), 0.5, 0.5);
        const QPointF hub(4, 4);
        p.drawEllipse(hub, 2.4, 2.4);
        p.drawEllipse(hub, 0.8, 0.8);
        QPen tooth = p.pen();
        tooth.setWidthF(1.6);
        tooth.setCapStyle(Qt::FlatCap);
        p.setPen(tooth);
        for (int i = 0; i < 8; ++i) {
            const double a = qDegreesToRadians(45.0 * i);
            p.drawLine(hub + QPointF(std::cos(a), std::sin(a)) * 2.8, hub + QPointF(std::cos(a), std::sin(a)) * 4.0);
        }
        break;
    }
    case GTour:
        p.drawArc(QRectF(-5.5, -5.5, 11, 11), 30 * 16, 300 * 16);
        p.drawPolyline(QPolygonF() << QPointF(3, -6) << QPointF(5, -3) << QPointF(2, -2));
        break;
    case GAlarmCfg:
        p.drawPolygon(QPolygonF() << QPointF(0, -6) << QPointF(6, 5) << QPointF(-6, 5));
        p.drawLine(QPointF(0, -2), QPointF(0, 1.5));
        p.drawPoint(QPointF(0, 3.5));
        break;
    case GCalendar:
        p.drawRect(QRectF(-6, -4.5, 12, 10.5));
        p.drawLine(QPointF(-6, -1.5), QPointF(6, -1.5));
        p.drawLine(QPointF(-3, -6), QPointF(-3, -3));
        p.drawLine(QPointF(3, -6), QPointF(3, -3));
        p.drawEllipse(QPointF(0, 2), 1.5, 1.5);
        break;
    case GWall:
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawRect(QRectF(-6 + i * 6.5, -5 + j * 5.5, 5.5, 4.5));
        break;
    case GIntercom:
        p.drawRoundedRect(QRectF(-4, -6, 8, 12), 1.5, 1.5);
        p.drawEllipse(QPointF(0, -2), 1.8, 1.8);
        p.drawLine(QPointF(-2, 3), QPointF(2, 3));
        break;
    case GAccess:
        p.drawRect(QRectF(-5, -6, 10, 12));
        p.drawEllipse(QPointF(2.5, 0.5), 0.8, 0.8);
        break;
    case GCounter:
        p.drawEllipse(QPointF(-2.5, -2.5), 2, 2);
        p.drawEllipse(QPointF(3, -1.5), 1.6, 1.6);
        p.drawArc(QRectF(-6, 0.5, 7, 7), 0, 180 * 16);
        p.drawArc(QRectF(0.5, 1.5, 5, 5), 0, 180 * 16);
        break;
    case GLock:
        p.drawRoundedRect(QRectF(-5, -1, 10, 7), 1, 1);
        p.drawArc(QRectF(-3.5, -6, 7, 9), 0, 180 * 16);
        break;
    case GSwitch:
        p.drawPolyline(QPolygonF() << QPointF(-6, -2) << QPointF(5, -2) << QPointF(2, -5));
        p.drawPolyline(QPolygonF() << QPointF(6, 2) << QPointF(-5, 2) << QPointF(-2, 5));
        break;
    case GInfo:
        p.drawEllipse(QPointF(0, 0), 6, 6);
        p.drawLine(QPointF(0, -0.5), QPointF(0, 3.5));
        p.drawPoint(QPointF(0, -3));
        break;
    }
    p.restore();
}

// A button picture: a glyph on an optional rounded plate.
QImage Button(int w, int h, TabGlyph g, const QColor& ink, const QColor& plate = Qt::transparent, double glyph = 16)
{
    QImage img = Canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (plate.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 3, 3);
    }
    DrawTabGlyph(p, QRectF((w - glyph) / 2, (h - glyph) / 2, glyph, glyph), g, ink);
    return img;
}

QImage Fill(int w, int h, const QColor& colour)
{
    QImage img = Canvas(w, h);
    img.fill(colour);
    return img;
}

// The title picture at the left end of the tab row: the product's lens and a name band.
QImage TitlePicture(const Palette& pal, int h)
{
    QImage img = Fill(150, h, pal.bar);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QImage icon = Icon(qMin(h - 6, 26));
    p.drawImage(QPointF(8, (h - icon.height()) / 2.0), icon);
    QFont f;
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(pal.ink);
    p.drawText(QRectF(40, 0, 108, h), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Lumora"));
    return img;
}

// The alarm badge: a red rounded plate the count is written on.
QImage AlarmBadge()
{
    QImage img = Canvas(30, 20);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd9, 0x3a, 0x3a));
    p.drawRoundedRect(QRectF(1, 1, 28, 18), 9, 9);
    return img;
}

// A 100x64 page-tab picture: the symbol in the upper part, room for the caption below.
QImage PageTab(const Palette& pal, TabGlyph g)
{
    QImage img = Canvas(100, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.panel);
    p.drawRoundedRect(QRectF(2, 2, 96, 60), 5, 5);
    DrawTabGlyph(p, QRectF(34, 6, 32, 32), g, pal.accent);
    return img;
}

// A 70x70 home-page tile picture.
QImage Tile(const Palette& pal, TabGlyph g)
{
    QImage img = Canvas(70, 70);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grad(0, 0, 0, 70);
    grad.setColorAt(0, pal.accent.lighter(115));
    grad.setColorAt(1, pal.accent.darker(110));
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    p.drawRoundedRect(QRectF(3, 3, 64, 64), 12, 12);
    DrawTabGlyph(p, QRectF(15, 15, 40, 40), g, Qt::white);
    return img;
}

// Four 16-pixel states side by side: normal, hover, pressed, light skin.
QImage MenuSprite(const Palette& pal, TabGlyph g)
{
    QImage img = Canvas(64, 16);
    QPainter p(&img);
    const QColor inks[4] = {QColor(0xd8, 0xda, 0xdf), pal.accent.lighter(120), pal.accent, QColor(0x3a, 0x40, 0x48)};
    for (int i = 0; i < 4; ++i)
        DrawTabGlyph(p, QRectF(i * 16 + 1, 1, 14, 14), g, inks[i]);
    return img;
}

void DrawTabWindowArt(const QString& root, const Palette& pal, bool dark)
{
    const QString t = root + "/TabImages/";
    // The tab row is as tall as the skin's TabHight: 30 dark, 68 light (picture tabs).
    const int row = dark ? 30 : 68;
    const QColor hover = dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 28);
    Save(TitlePicture(pal, row), t + "title.png");
    Save(Fill(8, row, pal.bar), t + "blank.png");
    Save(Button(30, row, GPlus, pal.ink), t + "addtab.png");
    Save(Button(30, row, GPlus, pal.accent, hover), t + "addtab_pass.png");
    Save(Button(24, row, GList, pal.ink), t + "tab_list.png");
    Save(Button(24, row, GList, pal.accent, hover), t + "tab_list_pass.png");
    Save(Button(30, 22, GCross, pal.ink), t + "close.png");
    Save(Button(30, 22, GCross, Qt::white, QColor(0xe8, 0x3a, 0x3a)), t + "close_pass.png");
    Save(Button(30, 22, GMinus, pal.ink), t + "min.png");
    Save(Button(30, 22, GMinus, pal.ink, hover), t + "min_pass.png");
    Save(Button(30, 22, GSquare, pal.ink), t + "max.png");
    Save(Button(30, 22, GSquare, pal.ink, hover), t + "max_pass.png");
    Save(Button(30, 22, GRestore, pal.ink), t + "reinstate.png");
    Save(Button(30, 22, GRestore, pal.ink, hover), t + "reinstate_pass.png");
    Save(Button(24, 20, GUser, pal.ink), t + "user.png");
    Save(Button(24, 20, GUser, pal.accent, hover), t + "user_pass.png");
    Save(Button(24, 20, GGear, pal.ink), t + "setting.png");
    Save(Button(24, 20, GGear, pal.accent, hover), t + "setting_pass.png");
    Save(Button(24, 20, GChip, pal.ink), t + "cpu.png");
    Save(Button(24, 20, GChip, QColor(0xe8, 0x3a, 0x3a)), t + "cpu_red.png");
    Save(Button(24, 20, GSpeaker, pal.ink), t + "alarm_voice_on.png");
    Save(Button(24, 20, GSpeakerOff, QColor(0x8a, 0x8f, 0x96)), t + "alarm_voice_off.png");
    Save(AlarmBadge(), t + "alarm_warning.png");

    const struct
    {
        const char* name;
        TabGlyph g;
    } tabs[] = {
        {"Home", GHome},
        {"Monitor_normal", GMonitor},
        {"AlarmInfo_normal", GBell},
        {"playback_normal", GPlay},
        {"Map_normal", GMap},
        {"VersionInfo_normal", GLog},
        {"DeviceConfig_normal", GDeviceCfg},
        {"UserManager_normal", GUsers},
        {"DeviceManager_normal", GDevices},
        {"TourConfig_normal", GTour},
        {"AlarmConfig_normal", GAlarmCfg},
        {"RecordPlan_normal", GCalendar},
    };
    for (const auto& tab : tabs)
        Save(PageTab(pal, tab.g), t + tab.name + ".png");

    const struct
    {
        const char* name;
        TabGlyph g;
    } menu[] = {
        {"lock", GLock},
        {"switchuser", GSwitch},
        {"Document", GDocument},
        {"about", GInfo},
    };
    for (const auto& m : menu)
        Save(MenuSprite(pal, m.g), t + m.name + ".png");

    const struct
    {
        const char* name;
        TabGlyph g;
    } tiles[] = {
        {"VideoWall", GWall}, {"LiveView", GMonitor},       {"Intercom", GIntercom},   {"Access", GAccess},
        {"Event", GBell},     {"PeopleCounting", GCounter}, {"Playback", GPlay},       {"Map", GMap},
        {"Log", GLog},        {"DeviceCFG", GDeviceCfg},    {"User2", GUsers},         {"Devices", GDevices},
        {"TourTask", GTour},  {"EventConfig", GAlarmCfg},   {"RecordPlan", GCalendar},
    };
    for (const auto& tile : tiles)
        Save(Tile(pal, tile.g), root + "/Newtab/" + tile.name + ".png");
}

// ---- organisation tree pictures (16x16)

QImage Tiny(const std::function<void(QPainter&)>& draw)
{
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

const QColor kOnline(0x3c, 0xc8, 0x5a);
const QColor kOffline(0x8a, 0x8f, 0x96);
const QColor kAlarm(0xe8, 0x3a, 0x3a);
const QColor kPlay(0xf5, 0xa6, 0x23);

QImage TreeGroup(const Palette& pal)
{
    return Tiny([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent.darker(115));
        p.drawRoundedRect(QRectF(1, 3, 6, 3), 1, 1);
        p.setBrush(pal.accent);
        p.drawRoundedRect(QRectF(1, 4.5, 14, 9.5), 1.5, 1.5);
        p.setBrush(pal.accent.lighter(130));
        p.drawRoundedRect(QRectF(1, 7, 14, 7), 1.5, 1.5);
    });
}

// A recorder: a flat box with a status light.
QImage TreeRecorder(const Palette& pal, bool online)
{
    return Tiny([&](QPainter& p) {
        p.setPen(QPen(online ? pal.ink : kOffline, 1.2));
        p.setBrush(online ? pal.accent.darker(140) : QColor(0x5a, 0x5f, 0x66));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(online ? kOnline : kAlarm);
        p.drawEllipse(QPointF(11.5, 8), 1.6, 1.6);
        p.setBrush(online ? pal.ink : kOffline);
        p.drawRect(QRectF(3.5, 7.4, 5, 1.2));
    });
}

// A box camera channel: idle, shown in a window, or played back.
QImage TreeCamera(const Palette& pal, const QColor& body, bool playback)
{
    return Tiny([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRoundedRect(QRectF(1, 4, 10, 8), 1.5, 1.5);
        QPolygonF lens;
        lens << QPointF(11, 6.5) << QPointF(15, 4.5) << QPointF(15, 11.5) << QPointF(11, 9.5);
        p.drawPolygon(lens);
        p.setBrush(pal.panel);
        p.drawEllipse(QPointF(6, 8), 2, 2);
        if (playback) {
            p.setBrush(kPlay);
            QPolygonF tri;
            tri << QPointF(8, 9) << QPointF(15, 12.5) << QPointF(8, 16);
            p.drawPolygon(tri);
        }
    });
}

// An IP dome camera.
QImage TreeDome(const Palette& pal, const QColor& body, bool playback)
{
    return Tiny([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRoundedRect(QRectF(1.5, 2, 13, 3), 1, 1);
        p.drawChord(QRectF(3, -1.5, 10, 13), 180 * 16, 180 * 16);
        p.setBrush(pal.panel);
        p.drawEllipse(QPointF(8, 8), 2, 2);
        if (playback) {
            p.setBrush(kPlay);
            QPolygonF tri;
            tri << QPointF(8, 9) << QPointF(15, 12.5) << QPointF(8, 16);
            p.drawPolygon(tri);
        }
    });
}

QImage TreeAlarmIn(const Palette& pal)
{
    return Tiny([&](QPainter& p) {
        p.setPen(QPen(pal.ink, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(kAlarm);
        p.drawRoundedRect(QRectF(7.1, 4, 1.8, 5.5), 0.9, 0.9);
        p.drawEllipse(QPointF(8, 11.3), 1.1, 1.1);
    });
}

// An alarm output: a beacon.
QImage TreeAlarmOut(const Palette& pal)
{
    return Tiny([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.ink);
        p.drawRoundedRect(QRectF(3, 12, 10, 2.5), 1, 1);
        p.setBrush(kAlarm);
        p.drawChord(QRectF(4, 3, 8, 16), 0, 180 * 16);
        p.setPen(QPen(kAlarm, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 0.8), QPointF(8, 2));
        p.drawLine(QPointF(2, 4), QPointF(3, 5));
        p.drawLine(QPointF(14, 4), QPointF(13, 5));
    });
}

void DrawTree(const QString& root, const Palette& pal)
{
    const QString dir = root + "/TreeIcon/";
    Save(TreeGroup(pal), dir + "Group.png");
    Save(TreeRecorder(pal, true), dir + "DVROnline.png");
    Save(TreeRecorder(pal, false), dir + "DVROffline.png");
    Save(TreeCamera(pal, pal.ink, false), dir + "CameraOnline.png");
    Save(TreeCamera(pal, kOnline, false), dir + "CameraMonitor.png");
    Save(TreeCamera(pal, pal.ink, true), dir + "CameraPlayback.png");
    Save(TreeDome(pal, pal.ink, false), dir + "IPCOnline.png");
    Save(TreeDome(pal, kOffline.darker(130), false), dir + "IPCOffline.png");
    Save(TreeDome(pal, kOnline, false), dir + "IPCMonitor.png");
    Save(TreeDome(pal, pal.ink, true), dir + "IPCPlayback.png");
    Save(TreeAlarmIn(pal), dir + "AlarmIn.png");
    Save(TreeAlarmOut(pal), dir + "AlarmOut.png");
}

// ---- video-window grid pictures (18x18)

QImage Glyph(const std::function<void(QPainter&)>& draw)
{
    QImage img = Canvas(18, 18);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

QPen Stroke(const QColor& c)
{
    return QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The windows of a split, as the grid lays them out. Boards finer than 4x4 cannot be told apart
// at this size: their frame holds the number of windows instead.
QImage Split(const Palette& pal, int n)
{
    return Glyph([&](QPainter& p) {
        const int board = n == 6 ? 3 : n == 8 ? 4 : int(std::ceil(std::sqrt(double(n))));
        const QRectF area(2, 2, 14, 14);
        const double unit = area.width() / board;
        p.setPen(QPen(pal.ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area);
        if (board > 4) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(9);
            font.setBold(true);
            font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
            p.setFont(font);
            p.drawText(area.adjusted(0, 0, 1, 1), Qt::AlignCenter, QString::number(n));
            return;
        }
        if (n == 6 || n == 8) {
            const double big = (board - 1) * unit;
            p.drawLine(QPointF(area.left() + big, area.top()), QPointF(area.left() + big, area.bottom()));
            p.drawLine(QPointF(area.left(), area.top() + big), QPointF(area.right(), area.top() + big));
            for (int i = 1; i < board - 1; ++i) {
                p.drawLine(QPointF(area.left() + big, area.top() + i * unit),
                           QPointF(area.right(), area.top() + i * unit));
                p.drawLine(QPointF(area.left() + i * unit, area.top() + big),
                           QPointF(area.left() + i * unit, area.bottom()));
            }
            return;
        }
        for (int i = 1; i < board; ++i) {
            p.drawLine(QPointF(area.left() + i * unit, area.top()), QPointF(area.left() + i * unit, area.bottom()));
            p.drawLine(QPointF(area.left(), area.top() + i * unit), QPointF(area.right(), area.top() + i * unit));
        }
    });
}

void DrawGrid(const QString& root, const Palette& pal)
{
    const QString dir = root + "/Quadrix/";
    const QColor ink = pal.ink;
    Save(Glyph([&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kAlarm);
             p.drawEllipse(QPointF(9, 9), 5, 5);
         }),
         dir + "record.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawRoundedRect(QRectF(2, 5, 14, 10), 2, 2);
             p.drawRect(QRectF(6, 3, 6, 2));
             p.drawEllipse(QPointF(9, 10), 3, 3);
         }),
         dir + "snapshot.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             QPolygonF cone;
             cone << QPointF(2, 7) << QPointF(5, 7) << QPointF(9, 3) << QPointF(9, 15) << QPointF(5, 11)
                  << QPointF(2, 11);
             p.drawPolygon(cone);
             p.setPen(Stroke(ink));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(7, 5, 6, 8), -60 * 16, 120 * 16);
             p.drawArc(QRectF(6, 2, 10, 14), -60 * 16, 120 * 16);
         }),
         dir + "audio.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawArc(QRectF(3, 3, 12, 12), 100 * 16, 290 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             QPolygonF head;
             head << QPointF(2, 2) << QPointF(7, 3) << QPointF(3, 7);
             p.drawPolygon(head);
             p.drawRect(QRectF(8.2, 6, 1.6, 4));
             p.drawRect(QRectF(8.2, 8.6, 3.5, 1.4));
         }),
         dir + "replay.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawEllipse(QPointF(7.5, 7.5), 5, 5);
             p.drawLine(QPointF(11, 11), QPointF(16, 16));
             p.drawLine(QPointF(5.5, 7.5), QPointF(9.5, 7.5));
             p.drawLine(QPointF(7.5, 5.5), QPointF(7.5, 9.5));
         }),
         dir + "region.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawLine(QPointF(4.5, 4.5), QPointF(13.5, 13.5));
             p.drawLine(QPointF(13.5, 4.5), QPointF(4.5, 13.5));
         }),
         dir + "close.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             p.drawRoundedRect(QRectF(4.5, 3.5, 3, 11), 1, 1);
             p.drawRoundedRect(QRectF(10.5, 3.5, 3, 11), 1, 1);
         }),
         dir + "pause.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             p.drawRoundedRect(QRectF(4, 4, 10, 10), 1.5, 1.5);
         }),
         dir + "stopall.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             p.drawRoundedRect(QRectF(2, 4, 6, 3), 1, 1);
             p.setPen(Stroke(ink));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(2, 6, 14, 9), 1.5, 1.5);
         }),
         dir + "openfile.png");
    auto arrows = [&](bool forward) {
        return Glyph([&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            for (int i = 0; i < 2; ++i) {
                const double x = 2 + i * 7;
                QPolygonF tri;
                if (forward)
                    tri << QPointF(x, 4) << QPointF(x + 7, 9) << QPointF(x, 14);
                else
                    tri << QPointF(x + 7, 4) << QPointF(x, 9) << QPointF(x + 7, 14);
                p.drawPolygon(tri);
            }
        });
    };
    Save(arrows(false), dir + "slower.png");
    Save(arrows(true), dir + "faster.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawEllipse(QPointF(9, 9), 6.5, 6.5);
             p.drawLine(QPointF(9, 9), QPointF(9, 5));
             p.drawLine(QPointF(9, 9), QPointF(12, 10.5));
             p.setPen(Stroke(kPlay));
             p.drawLine(QPointF(1.5, 16.5), QPointF(16.5, 16.5));
         }),
         dir + "timeclip.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawLine(QPointF(9, 2), QPointF(9, 11));
             p.drawPolyline(QPolygonF() << QPointF(5, 7.5) << QPointF(9, 11.5) << QPointF(13, 7.5));
             p.drawPolyline(QPolygonF() << QPointF(2.5, 12) << QPointF(2.5, 15.5) << QPointF(15.5, 15.5)
                                        << QPointF(15.5, 12));
         }),
         dir + "download.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawPolyline(QPolygonF() << QPointF(11, 4) << QPointF(6, 9) << QPointF(11, 14));
         }),
         dir + "pageup.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawPolyline(QPolygonF() << QPointF(7, 4) << QPointF(12, 9) << QPointF(7, 14));
         }),
         dir + "pagedown.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             QPolygonF mark;
             mark << QPointF(4, 2.5) << QPointF(14, 2.5) << QPointF(14, 15.5) << QPointF(9, 11.5) << QPointF(4, 15.5);
             p.drawPolygon(mark);
         }),
         dir + "saveview.png");
    Save(Glyph([&](QPainter& p) {
             p.setPen(Stroke(ink));
             p.drawPolyline(QPolygonF() << QPointF(2.5, 6.5) << QPointF(2.5, 2.5) << QPointF(6.5, 2.5));
             p.drawPolyline(QPolygonF() << QPointF(11.5, 2.5) << QPointF(15.5, 2.5) << QPointF(15.5, 6.5));
             p.drawPolyline(QPolygonF() << QPointF(15.5, 11.5) << QPointF(15.5, 15.5) << QPointF(11.5, 15.5));
             p.drawPolyline(QPolygonF() << QPointF(6.5, 15.5) << QPointF(2.5, 15.5) << QPointF(2.5, 11.5));
         }),
         dir + "fullscreen.png");
    for (int n : {1, 4, 6, 8, 9, 16, 25, 36, 64})
        Save(Split(pal, n), dir + QStringLiteral("split%1.png").arg(n));
}

void DrawSkin(const QString& root, const Palette& pal, bool dark)
{
    Save(Warning(), root + "/Common/Warning_tip.png");
    Save(DropArrow(pal), root + "/Common/arrow_down.png");
    DrawSpinArrows(root, pal, dark);
    Save(TextTip(pal), root + "/TabImages/TextTip.png");
    Save(Folder(pal), root + "/Dialog/file.png");
    Save(Close(Qt::transparent, pal.ink), root + "/Dialog/close.png");
    Save(Close(QColor(0xe8, 0x3a, 0x3a), Qt::white), root + "/Dialog/close_hover.png");
    Save(Close(QColor(0xb8, 0x22, 0x22), Qt::white), root + "/Dialog/close_pressed.png");
    Save(PageArrow(pal, true, true), root + "/Common/page_first.png");
    Save(PageArrow(pal, true, false), root + "/Common/page_previous.png");
    Save(PageArrow(pal, false, false), root + "/Common/page_next.png");
    Save(PageArrow(pal, false, true), root + "/Common/page_last.png");
    Save(Chevron(pal, true), root + "/Playback/al.png");
    Save(Chevron(pal, false), root + "/Playback/ar.png");
    Save(Edit(pal), root + "/User/Edit.png");
    Save(Search(pal), root + "/User/Search.png");
    Save(AlarmBadge(false), root + "/TabImages/alarm_widget.png");
    Save(AlarmBadge(true), root + "/TabImages/alarm_widget_s.png");
    Save(Pad(pal, 0), root + "/LiveView/1234567.png");
    Save(Pad(pal, 1), root + "/LiveView/12345678.png");
    Save(Pad(pal, 2), root + "/LiveView/123456789.png");
    Save(Icon(96), root + "/TabImages/icon.ico");
    Save(MeterBackground(dark), root + "/TabImages/menu_background.png");
    DrawTabWindowArt(root, pal, dark);
    DrawTree(root, pal);
    DrawGrid(root, pal);
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString resources = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    DrawSkin(resources + "/ResourcesBlank", kDark, true);
    DrawSkin(resources + "/ResourcesWhite", kLight, false);
    return 0;
}
