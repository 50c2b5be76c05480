// Draws the pictures of the two skins. Run once after changing a drawing and commit the result:
//   g++ -std=c++17 -fPIC skinart.cpp -o /tmp/skinart $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/skinart ../../resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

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

QImage DropArrow(const Palette& pal)
{
    QImage img = Canvas(10, 6);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF() << QPointF(1, 1) << QPointF(5, 5) << QPointF(9, 1));
    return img;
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

void DrawSkin(const QString& root, const Palette& pal, bool dark)
{
    Save(Warning(), root + "/Common/Warning_tip.png");
    Save(DropArrow(pal), root + "/Common/arrow_down.png");
    Save(TextTip(pal), root + "/TabImages/TextTip.png");
    Save(Folder(pal), root + "/Dialog/file.png");
    Save(Close(Qt::transparent, pal.ink), root + "/Dialog/close.png");
    Save(Close(QColor(0xe8, 0x3a, 0x3a), Qt::white), root + "/Dialog/close_hover.png");
    Save(Close(QColor(0xb8, 0x22, 0x22), Qt::white), root + "/Dialog/close_pressed.png");
    Save(Chevron(pal, true), root + "/Playback/al.png");
    Save(Chevron(pal, false), root + "/Playback/ar.png");
    Save(Edit(pal), root + "/User/Edit.png");
    Save(Pad(pal, 0), root + "/LiveView/1234567.png");
    Save(Pad(pal, 1), root + "/LiveView/12345678.png");
    Save(Pad(pal, 2), root + "/LiveView/123456789.png");
    Save(Icon(96), root + "/TabImages/icon.ico");
    Save(MeterBackground(dark), root + "/TabImages/menu_background.png");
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
