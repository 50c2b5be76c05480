// Draws the e-map pictures for both skins: the icons of cameras, alarm inputs and hot points, the
// close mark, the pan and zoom buttons and the thumbnail button. Run once after changing a
// drawing and commit the result:
//   g++ -std=c++17 -fPIC emapart.cpp -o /tmp/emapart $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/emapart ../../resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

// Arrow, Sign and Corner draw with these colours, and accent and back serve Corner alone; the map
// icons use fixed ones. The constants below fill the fields by position, so keep the order in
// step.
struct Palette
{
    QColor ink;
    QColor accent;
    QColor back;
};

const Palette kDark{QColor(0xd8, 0xda, 0xdf), QColor(0x2f, 0x6d, 0xb5), QColor(0x2b, 0x30, 0x36)};
const Palette kLight{QColor(0x3a, 0x40, 0x48), QColor(0x00, 0x78, 0xd7), QColor(0xf2, 0xf4, 0xf7)};

void Save(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QImage Draw(int w, int h, const std::function<void(QPainter&)>& paint)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The callback runs before Draw returns, so the lambdas passed in may capture their caller's
    // parameters by reference.
    paint(p);
    return img;
}

// Map icons stand on a dark plate in both skins: light strokes, coloured marks.
QImage Camera()
{
    return Draw(16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 1.2));
        p.setBrush(QColor(0x4a, 0x90, 0xe2));
        p.drawRoundedRect(QRectF(1.5, 4.5, 9, 7), 1.5, 1.5);
        QPainterPath lens;
        // The lens shares the body's right edge at x 10.5 and widens from 2 units high there to 7
        // at its outer end.
        lens.moveTo(10.5, 7);
        lens.lineTo(14.5, 4.5);
        lens.lineTo(14.5, 11.5);
        lens.lineTo(10.5, 9);
        lens.closeSubpath();
        p.drawPath(lens);
        p.setBrush(QColor(0xf0, 0xf0, 0xf0));
        p.drawEllipse(QPointF(4.5, 8), 1.2, 1.2);
    });
}

QImage Alarm()
{
    return Draw(16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 1.2));
        p.setBrush(QColor(0xe0, 0x4b, 0x3a));
        QPainterPath bell;
        bell.moveTo(3, 12);
        // The two curves mirror each other about x 8: a control point at x has its partner at 16 -
        // x, as 4.5 and 11.5. Change both together or the bell turns lopsided.
        bell.cubicTo(4.5, 10, 4, 3, 8, 3);
        bell.cubicTo(12, 3, 11.5, 10, 13, 12);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawEllipse(QPointF(8, 13.5), 1.5, 1.2);
    });
}

QImage Scene()
{
    return Draw(16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 1.2));
        p.setBrush(QColor(0x3c, 0xb3, 0x71));
        QPainterPath pin;
        pin.moveTo(8, 15);
        pin.cubicTo(3, 9, 2.5, 7, 2.5, 6);
        // The arc lies on a circle of radius 5.5 around (8, 6). It starts at 180 degrees, exactly
        // where the curve before it ends, (2.5, 6), so no joining line appears. The negative sweep
        // goes clockwise over the top to (13.5, 6); a positive one would pass through the bottom.
        pin.arcTo(QRectF(2.5, 0.5, 11, 11), 180, -180);
        pin.cubicTo(13.5, 7, 13, 9, 8, 15);
        p.drawPath(pin);
        p.setBrush(QColor(0xf0, 0xf0, 0xf0));
        p.drawEllipse(QPointF(8, 6), 2, 2);
    });
}

QImage Close()
{
    return Draw(16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc0, 0x39, 0x2b));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    });
}

// Panel buttons: an arrow (angle 0 up, 90 right ...), plus, minus and the thumbnail's corner.
QImage Arrow(const Palette& c, int angle)
{
    return Draw(16, 16, [&](QPainter& p) {
        // Moving the origin first makes the triangle turn about the image centre. Positive angles
        // turn clockwise: with 90 the tip at (0, -4.5) goes to (4.5, 0), which is (12.5, 8) in the
        // image.
        p.translate(8, 8);
        p.rotate(angle);
        p.setPen(Qt::NoPen);
        p.setBrush(c.ink);
        QPainterPath a;
        a.moveTo(0, -4.5);
        a.lineTo(4.5, 2.5);
        a.lineTo(-4.5, 2.5);
        a.closeSubpath();
        p.drawPath(a);
    });
}

QImage Sign(const Palette& c, bool plus)
{
    return Draw(16, 16, [&](QPainter& p) {
        p.setPen(QPen(c.ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
        if (plus)
            p.drawLine(QPointF(8, 4), QPointF(8, 12));
    });
}

QImage Corner(const Palette& c, bool open)
{
    return Draw(15, 15, [&](QPainter& p) {
        p.setPen(QPen(c.accent, 1));
        p.setBrush(c.back);
        // The half-unit inset puts the 1 pixel border exactly on pixels 0 and 14; at whole
        // coordinates antialiasing would spread it over two pixels.
        p.drawRect(QRectF(0.5, 0.5, 14, 14));
        p.setPen(QPen(c.ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        // With open set the button shows a cross and is saved as thumb_hide.png; otherwise it
        // shows an arrow towards the upper left corner, saved as thumb_show.png.
        if (open) {
            p.drawLine(QPointF(4, 4), QPointF(11, 11));
            p.drawLine(QPointF(11, 4), QPointF(4, 11));
        } else {
            p.drawLine(QPointF(4, 4), QPointF(10, 4));
            p.drawLine(QPointF(4, 4), QPointF(4, 10));
            p.drawLine(QPointF(4, 4), QPointF(11, 11));
        }
    });
}

void Skin(const QString& root, const Palette& c)
{
    Save(Camera(), root + "/Emap/map_camera.png");
    Save(Alarm(), root + "/Emap/map_Alarm.png");
    Save(Scene(), root + "/Emap/map_scene.png");
    Save(Close(), root + "/TreeIcon/close_white.png");
    // The same pin as map_scene.png, so a change to Scene alters both the map and the tree
    // picture.
    Save(Scene(), root + "/TreeIcon/Emap.png");
    Save(Arrow(c, 0), root + "/Emap/up.png");
    Save(Arrow(c, 90), root + "/Emap/right.png");
    Save(Arrow(c, 180), root + "/Emap/down.png");
    Save(Arrow(c, 270), root + "/Emap/left.png");
    Save(Sign(c, true), root + "/Emap/larger.png");
    Save(Sign(c, false), root + "/Emap/smaller.png");
    Save(Corner(c, false), root + "/Emap/thumb_show.png");
    Save(Corner(c, true), root + "/Emap/thumb_hide.png");
}

} // namespace

int main(int argc, char** argv)
{
    // Built before argv[1] is read, since QGuiApplication removes the Qt options it recognises
    // from argc and argv.
    QGuiApplication app(argc, argv);
    const QString resources = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    Skin(resources + "/ResourcesBlank", kDark);
    Skin(resources + "/ResourcesWhite", kLight);
    return 0;
}
