// Draws the pictures of the login dialogs (and the message box's round icons) for the two skins. Run once after changing a drawing
// and commit the result:
//   g++ -std=c++17 -fPIC loginart.cpp -o /tmp/loginart $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/loginart ../../resources
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {
struct Palette
{
    QColor top, bottom; // background gradient
    QColor border;
    QColor ink;   // glyph strokes
    QColor muted; // secondary text and strokes
    QColor accent;
    QColor step; // step mark not yet reached
};

const Palette kDark{QColor(0x2e, 0x33, 0x3a), QColor(0x1b, 0x1d, 0x21), QColor(0x3c, 0x41, 0x49),
                    QColor(0xd8, 0xda, 0xdf), QColor(0x8a, 0x90, 0x99), QColor(0x2f, 0x6d, 0xb5),
                    QColor(0x3a, 0x3f, 0x47)};
const Palette kLight{QColor(0xff, 0xff, 0xff), QColor(0xe6, 0xeb, 0xf1), QColor(0xc3, 0xcb, 0xd5),
                     QColor(0x3a, 0x40, 0x48), QColor(0x7a, 0x84, 0x90), QColor(0x00, 0x78, 0xd7),
                     QColor(0xd9, 0xdf, 0xe7)};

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

// The login background: a rounded panel, the product name and a lens emblem above the fields.
QImage Background(const Palette& pal)
{
    QImage img = Canvas(754, 461);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(0.5, 0.5, 753, 460), 8, 8);
    QLinearGradient fill(0, 0, 0, 461);
    fill.setColorAt(0, pal.top);
    fill.setColorAt(1, pal.bottom);
    p.fillPath(panel, fill);
    p.setPen(QPen(pal.border, 1));
    p.drawPath(panel);
    // Accent band along the top edge.
    p.save();
    p.setClipPath(panel);
    p.fillRect(QRectF(0, 0, 754, 4), pal.accent);
    p.restore();
    // Emblem: a lens in a ring.
    const QPointF c(300, 72);
    p.setPen(QPen(pal.accent, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 22, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    p.drawEllipse(c, 10, 10);
    p.setBrush(pal.top);
    p.drawEllipse(c + QPointF(-3, -3), 3, 3);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(34);
    font.setBold(true);
    p.setFont(font);
    p.setPen(pal.ink);
    p.drawText(QRectF(334, 48, 200, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumora"));
    // A thin rule under the buttons.
    p.setPen(QPen(pal.border, 1));
    p.drawLine(QPointF(200, 405.5), QPointF(554, 405.5));
    return img;
}

// Four 41 x 41 columns: normal, hover, pressed (accent), and the light skin's own ink.
template <class Glyph>
QImage Sprite(const Palette& pal, Glyph glyph)
{
    QImage img = Canvas(164, 41);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor inks[4] = {pal.muted, pal.ink, pal.accent, kLight.muted};
    for (int col = 0; col < 4; ++col) {
        p.save();
        p.translate(col * 41, 0);
        glyph(p, inks[col]);
        p.restore();
    }
    return img;
}

void UserGlyph(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(20.5, 15), 5.5, 5.5);
    QPainterPath body;
    body.moveTo(10.5, 30);
    body.cubicTo(11, 22, 30, 22, 30.5, 30);
    body.closeSubpath();
    p.drawPath(body);
}

void LockGlyph(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(14.5, 9, 12, 14), 0, 180 * 16);
    p.drawLine(QPointF(14.5, 16), QPointF(14.5, 19));
    p.drawLine(QPointF(26.5, 16), QPointF(26.5, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(12, 18.5, 17, 12.5), 2, 2);
}

// The message box's round icons: a white mark on the accent's disc.
QImage Disc(const Palette& pal, const std::function<void(QPainter&)>& mark)
{
    QImage img = Canvas(23, 23);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    p.drawEllipse(QRectF(1, 1, 21, 21));
    mark(p);
    return img;
}

QImage Information(const Palette& pal)
{
    return Disc(pal, [](QPainter& p) {
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(10, 5, 3, 3));
        p.drawRoundedRect(QRectF(10, 9.5, 3, 8.5), 1.2, 1.2);
    });
}

// A confirmation's question: told from the information icon by its mark.
QImage Question(const Palette& pal)
{
    return Disc(pal, [](QPainter& p) {
        QPainterPath hook;
        hook.moveTo(8, 8.5);
        hook.cubicTo(8, 4.8, 15, 4.8, 15, 8.5);
        hook.cubicTo(15, 11, 11.5, 11, 11.5, 13.8);
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(10, 16, 3, 3));
    });
}

// Eye of the show-password button; open (accent) when the password is shown.
QImage Eye(const Palette& pal, bool shown)
{
    QImage img = Canvas(20, 20);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = shown ? pal.accent : pal.muted;
    QPainterPath lid;
    lid.moveTo(2, 10);
    lid.quadTo(10, 2, 18, 10);
    lid.quadTo(10, 18, 2, 10);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(lid);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(10, 10), 2.8, 2.8);
    if (!shown) {
        p.setPen(QPen(ink, 1.6));
        p.drawLine(QPointF(4, 16), QPointF(16, 4));
    }
    return img;
}

// Tick of a ticked check box, white on the accent.
QImage Tick()
{
    QImage img = Canvas(14, 14);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(3, 7.5);
    tick.lineTo(6, 10.5);
    tick.lineTo(11, 4);
    p.drawPath(tick);
    return img;
}

// Step marks of the wizard: an arrow-shaped band, filled with the accent when current.
QImage Step(const Palette& pal, bool first, bool current)
{
    QImage img = Canvas(280, 41);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    const qreal notch = first ? 0 : 14;
    band.moveTo(0, 0);
    band.lineTo(262, 0);
    band.lineTo(280, 20.5);
    band.lineTo(262, 41);
    band.lineTo(0, 41);
    band.lineTo(notch, 20.5);
    band.closeSubpath();
    p.fillPath(band, current ? pal.accent : pal.step);
    return img;
}

void DrawSkin(const QString& folder, const Palette& pal)
{
    Save(Background(pal), folder + "/TabImages/bg.png");
    Save(Sprite(pal, UserGlyph), folder + "/TabImages/UserName.png");
    Save(Sprite(pal, LockGlyph), folder + "/TabImages/Password.png");
    Save(Information(pal), folder + "/TabImages/Information.png");
    Save(Question(pal), folder + "/Common/Question_tip.png");
    Save(Eye(pal, false), folder + "/TabImages/eye.png");
    Save(Eye(pal, true), folder + "/TabImages/eye_on.png");
    Save(Tick(), folder + "/TabImages/check.png");
    Save(Step(pal, true, true), folder + "/Dialog/step1_check.png");
    Save(Step(pal, true, false), folder + "/Dialog/step1_normal.png");
    Save(Step(pal, false, true), folder + "/Dialog/step2_check.png");
    Save(Step(pal, false, false), folder + "/Dialog/step2_normal.png");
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
