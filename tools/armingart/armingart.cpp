// Draws the pictures of the arming schedule and the alarm linkage page for both skins. Run once
// after changing a drawing and commit the result:
//   g++ -std=c++17 -fPIC armingart.cpp -o /tmp/armingart $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/armingart ../../resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the parts a drawing leaves
    // uncovered would show garbage instead of transparency.
    image.fill(Qt::transparent);
    return image;
}

// With format null, Qt picks the file type from the suffix of path. A failed write is reported and
// the run goes on to the next picture; main still returns 0, so watch standard error.
void Save(const QImage& image, const QString& path, const char* format = nullptr)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, format))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The armed time on a day bar: a green band, lighter at the top.
QImage Band()
{
    QImage img = Canvas(8, 24);
    QPainter p(&img);
    // The gradient runs over the full image height with x constant, so the eight columns are
    // identical.
    QLinearGradient g(0, 0, 0, 24);
    g.setColorAt(0, QColor(0x6f, 0xd3, 0x7a));
    g.setColorAt(1, QColor(0x2e, 0x9e, 0x3c));
    p.fillRect(img.rect(), g);
    return img;
}

// Pencil cursor.
QImage Pencil()
{
    QImage img = Canvas(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    QPainterPath body;
    body.moveTo(5, 19);
    body.lineTo(17, 7);
    body.lineTo(20, 10);
    body.lineTo(8, 22);
    body.lineTo(4, 23);
    body.closeSubpath();
    p.setBrush(QColor(0xf5, 0xc2, 0x42));
    p.drawPath(body);
    p.setBrush(QColor(0xe8, 0x6a, 0x6a));
    p.drawRect(QRectF(17.5, 5.5, 3, 4.5));
    return img;
}

// Eraser cursor.
QImage Eraser()
{
    QImage img = Canvas(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    // The origin moves to the image centre before the turn, so the rectangles below are relative
    // to it: together they span x -9 to 9 and y -5 to 5. The farthest corner is about 10.3 from
    // the centre, so the turned shape stays within the 24 x 24 canvas.
    p.translate(12, 12);
    p.rotate(-35);
    p.setBrush(QColor(0xf2, 0x9b, 0xb4));
    p.drawRoundedRect(QRectF(-9, -5, 11, 10), 2, 2);
    p.setBrush(QColor(0x5b, 0x8d, 0xd6));
    p.drawRoundedRect(QRectF(2, -5, 7, 10), 2, 2);
    return img;
}

// Four states side by side (normal, hover, pressed, disabled) of an 18 x 18 button.
template <class Draw>
QImage Sprite(const QColor& ink, const QColor& hover, Draw draw)
{
    QImage img = Canvas(72, 18);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor inks[4] = {ink, hover, hover.darker(120), QColor(0x80, 0x80, 0x80)};
    for (int i = 0; i < 4; ++i) {
        // Without the save and restore the offsets would add up to 0, 18, 54, 108 instead of 0,
        // 18, 36, 54, putting the third state in the fourth column and the last one off the image.
        p.save();
        p.translate(18 * i, 0);
        draw(p, inks[i]);
        p.restore();
    }
    return img;
}

void Gear(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 5, 8, 8));
    for (int k = 0; k < 8; ++k) {
        p.save();
        p.translate(9, 9);
        p.rotate(45 * k);
        // A tooth runs from 5.5 to 8 from the centre. The pen's default square cap adds 1 at both
        // ends, so it touches the ring (outer radius 5) and ends at 9, the edge of the button.
        p.drawLine(QPointF(0, -5.5), QPointF(0, -8));
        p.restore();
    }
}

void Cross(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(13, 13));
    p.drawLine(QPointF(13, 5), QPointF(5, 13));
}

// Switch of 36 x 18, off or on.
QImage Switch(bool on, const QColor& track, const QColor& accent)
{
    QImage img = Canvas(36, 18);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? accent : track);
    // The corner radius is half the height of 14, which makes both ends semicircles.
    p.drawRoundedRect(QRectF(1, 2, 34, 14), 7, 7);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(on ? 20 : 2, 3, 12, 12));
    return img;
}

// Marker of an armed alarm type: a tick in a green disc.
QImage Armed()
{
    QImage img = Canvas(18, 18);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x9e, 0x3c));
    p.drawEllipse(QRectF(1, 1, 16, 16));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(8, 12), QPointF(13, 6)}));
    return img;
}

// Ink, accent and track follow the skin; the band, the cursors and the armed marker take no
// colours, so both skins get identical copies of them.
void Skin(const QString& root, bool dark)
{
    const QColor ink = dark ? QColor(0xd8, 0xda, 0xdf) : QColor(0x3a, 0x40, 0x48);
    const QColor accent = dark ? QColor(0x2f, 0x6d, 0xb5) : QColor(0x00, 0x78, 0xd7);
    const QColor track = dark ? QColor(0x4a, 0x50, 0x59) : QColor(0xb8, 0xc1, 0xcc);
    Save(Band(), root + "/Playback/color_green.png");
    Save(Pencil(), root + "/RecordPlan/draw.png");
    Save(Eraser(), root + "/RecordPlan/erase.ico", "ICO");
    Save(Sprite(ink, accent, Gear), root + "/EventCfg/set.png");
    Save(Sprite(ink, QColor(0xe8, 0x3a, 0x3a), Cross), root + "/EventCfg/delete.png");
    Save(Switch(false, track, accent), root + "/EventCfg/switch_off.png");
    Save(Switch(true, track, accent), root + "/EventCfg/switch_on.png");
    Save(Armed(), root + "/EventCfg/armed.png");
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Read after app is built, since QGuiApplication removes the Qt options it recognises from
    // argc and argv.
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    Skin(root + "/ResourcesBlank", true);
    Skin(root + "/ResourcesWhite", false);
    return 0;
}
