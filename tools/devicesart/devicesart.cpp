// Draws the Devices page pictures of the two skins. Run once after changing a drawing and commit
// the result:
//   g++ -std=c++17 -fPIC devicesart.cpp -o /tmp/devicesart $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/devicesart ../../resources
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {
// Colours that change with the skin: ink for normal states, accent for hover, muted for the
// disabled gear. The constants below fill the fields by position, so a change of order here must
// be made there too.
struct Palette
{
    QColor ink;
    QColor accent;
    QColor muted;
};
const Palette kDark{QColor(0xd8, 0xda, 0xdf), QColor(0x4a, 0x90, 0xe2), QColor(0x6a, 0x70, 0x78)};
const Palette kLight{QColor(0x3a, 0x40, 0x48), QColor(0x00, 0x78, 0xd7), QColor(0xa8, 0xb0, 0xba)};

using Glyph = std::function<void(QPainter&, const QColor&)>;

void Save(const QImage& image, const QString& path)
{
    // QImage::save does not create folders, so the parent is made first. A failed write is
    // reported and the remaining pictures are still attempted.
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Round caps reach half the width past both end points, so a glyph must leave that margin inside
// its 16 x 16 cell: in Add, a line from 3 to 13 with width 2 covers 2 to 14.
QPen Stroke(const QColor& c, double w = 1.6)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Four 16x16 columns: normal (dark skin), hover, pressed, normal (light skin).
QImage Strip(const Palette& pal, const Glyph& glyph)
{
    QImage img(64, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The first and last columns both take the ink of the palette passed in, so one strip does not
    // mix the inks of the two skins.
    const QColor colours[4] = {pal.ink, pal.accent, pal.accent.darker(130), pal.ink};
    for (int c = 0; c < 4; ++c) {
        // The matching restore undoes the column offset and the pen or brush the glyph set, so
        // each column starts from the same state.
        p.save();
        p.translate(c * 16, 0);
        glyph(p, colours[c]);
        p.restore();
    }
    return img;
}

QImage Single(int size, const QColor& colour, const Glyph& glyph)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Glyphs are drawn in 16 x 16 units. For size 18 the factor is 1.125, so a stroke of 1.6 comes
    // out 1.8 pixels wide.
    p.scale(size / 16.0, size / 16.0);
    glyph(p, colour);
    return img;
}

void Search(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
}
void Add(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 2));
    p.drawLine(QPointF(8, 3), QPointF(8, 13));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
}
void Remove(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 1.8));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}
// The box and the shaft stay the same; up puts the arrow head at the shaft's top end, otherwise it
// sits at the bottom end. The extra parameter means Tray does not fit Glyph, hence the lambdas in
// DrawSkin.
void Tray(QPainter& p, const QColor& c, bool up)
{
    p.setPen(Stroke(c));
    p.drawPolyline(QPolygonF({QPointF(2.5, 10), QPointF(2.5, 13.5), QPointF(13.5, 13.5), QPointF(13.5, 10)}));
    p.drawLine(QPointF(8, 2.5), QPointF(8, 10));
    if (up)
        p.drawPolyline(QPolygonF({QPointF(5, 5.5), QPointF(8, 2.5), QPointF(11, 5.5)}));
    else
        p.drawPolyline(QPolygonF({QPointF(5, 7), QPointF(8, 10), QPointF(11, 7)}));
}
void Refresh(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
    // starts at 60 degrees and sweeps 280 to end at 340, leaving a gap of 80 degrees at the right;
    // the head below sits at its start.
    p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
    p.drawPolyline(QPolygonF({QPointF(10.5, 1.8), QPointF(10.8, 4.6), QPointF(8, 5)}));
}
void Pencil(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    QPainterPath body;
    body.moveTo(3, 13);
    body.lineTo(3.6, 10.2);
    body.lineTo(10.8, 3);
    body.lineTo(13, 5.2);
    body.lineTo(5.8, 12.4);
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(QPointF(9.2, 4.6), QPointF(11.4, 6.8));
}
void Gear(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 2.2));
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(8, 8);
        p.rotate(i * 45);
        // The outer end at 6.5 plus a cap of 1.1 reaches 7.6 of the 8 units available.
        p.drawLine(QPointF(0, -4.5), QPointF(0, -6.5));
        p.restore();
    }
    p.setPen(Stroke(c, 1.6));
    p.drawEllipse(QRectF(4, 4, 8, 8));
    p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
}
void Power(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 1.8));
    // Sweeping 300 degrees from 120 ends at 420, which is 60 again: the gap of 60 degrees is
    // centred on the top, where the bar passes.
    p.drawArc(QRectF(3, 3.5, 10, 10), 120 * 16, 300 * 16);
    p.drawLine(QPointF(8, 2), QPointF(8, 8));
}
void Dot(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(4, 4, 8, 8));
}

void DrawSkin(const QString& root, const Palette& pal)
{
    const QString d = root + "/Devices/";
    Save(Strip(pal, Search), d + "Search.png");
    Save(Strip(pal, Add), d + "Add.png");
    Save(Strip(pal, Remove), d + "Delete.png");
    Save(Strip(pal, [](QPainter& p, const QColor& c) { Tray(p, c, false); }), d + "Import.png");
    Save(Strip(pal, [](QPainter& p, const QColor& c) { Tray(p, c, true); }), d + "export.png");
    Save(Strip(pal, Refresh), d + "Refresh.png");
    // Two columns: online, offline.
    QImage state(32, 16, QImage::Format_ARGB32_Premultiplied);
    state.fill(Qt::transparent);
    {
        // The inner scope ends the painter before Save reads the image.
        QPainter p(&state);
        p.setRenderHint(QPainter::Antialiasing);
        Dot(p, QColor(0x3c, 0xb3, 0x71));
        p.translate(16, 0);
        Dot(p, QColor(0x9a, 0x9f, 0xa6));
    }
    Save(state, d + "OnlineState.png");
    Save(Single(18, pal.ink, Pencil), d + "modify.png");
    Save(Single(18, pal.accent, Pencil), d + "modify_hover.png");
    Save(Single(18, pal.ink, Gear), d + "config.png");
    Save(Single(18, pal.accent, Gear), d + "config_hover.png");
    Save(Single(18, pal.muted, Gear), d + "config_disabled.png");
    Save(Single(18, pal.ink, Power), d + "login.png");
    Save(Single(18, pal.accent, Power), d + "login_hover.png");
    // A fixed green, the same as the online dot, in both skins.
    Save(Single(18, QColor(0x3c, 0xb3, 0x71), Power), d + "logout.png");
    Save(Single(18, pal.ink, Remove), d + "delete.png");
    Save(Single(18, QColor(0xe0, 0x4a, 0x4a), Remove), d + "delete_hover.png");
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString resources = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    DrawSkin(resources + "/ResourcesBlank", kDark);
    DrawSkin(resources + "/ResourcesWhite", kLight);
    return 0;
}
