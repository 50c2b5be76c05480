// Draws the pictures of the saved views panel and the tour pages for both skins. Run once after
// changing a drawing and commit the result:
//   g++ -std=c++17 -fPIC tourart.cpp -o /tmp/tourart $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/tourart ../../resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <functional>

namespace {

// Colours of one skin. Both constants below fill it by position, so the order of the fields must
// match the order of their initialisers.
struct Palette
{
    QColor ink;    // strokes
    QColor accent; // highlights
    QColor cell;   // split cells
    QColor back;   // card background
    QColor hover;
};

const Palette kDark{QColor(0xd8, 0xda, 0xdf), QColor(0x2f, 0x6d, 0xb5), QColor(0x3a, 0x40, 0x48),
                    QColor(0x24, 0x28, 0x2d), QColor(0xff, 0xff, 0xff)};
const Palette kLight{QColor(0x3a, 0x40, 0x48), QColor(0x00, 0x78, 0xd7), QColor(0xd5, 0xdc, 0xe4),
                     QColor(0xf2, 0xf4, 0xf7), QColor(0x00, 0x00, 0x00)};

// Gives a fully transparent image. The fill is needed because a new QImage holds uninitialised
// pixels.
QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Creates the missing parent folders first, since QImage::save does not. A failed write is
// reported on stderr and the run goes on with the next picture.
void Save(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Runs paint on a fresh transparent canvas with antialiasing already on, so callers only set pens
// and brushes and draw in pixel coordinates.
QImage Draw(int w, int h, const std::function<void(QPainter&)>& paint)
{
    QImage img = Canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return img;
}

// Four columns of the same glyph: normal (dark skin), hover, pressed, normal (light skin).
QImage Strip(int size, const std::function<void(QPainter&, const QColor&)>& glyph)
{
    // The colours come from both palettes, not from the skin being written, so a strip has the
    // same pixels in either skin's folder.
    const QColor colors[] = {kDark.ink, kDark.accent, kDark.accent.darker(130), kLight.ink};
    QImage img = Canvas(size * 4, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        p.save();
        // Moves the origin to the column, so each glyph draws in 0..size; with size 18, column 2
        // starts at x = 36. The save and restore pair keeps offsets and pens from leaking into the
        // next column.
        p.translate(i * size, 0);
        glyph(p, colors[i]);
        p.restore();
    }
    return img;
}

void Plus(QPainter& p, const QColor& c, const QRectF& r, qreal width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void Cross(QPainter& p, const QColor& c, const QRectF& r, qreal width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// The cells of a split drawn as the grid lays them out: one big cell and small ones for 6 and 8.
QImage Split(int n, const Palette& pal)
{
    return Draw(180, 86, [&](QPainter& p) {
        const QRectF area(4, 4, 172, 78);
        // Smallest square grid that holds n cells: 4 gives 2, 25 gives 5.
        int side = 1;
        while (side * side < n)
            ++side;
        int big = 1;
        // The big cell spans big x big grid places and the rest stay single. For 6 that is 1 + (9
        // - 4) = 6 cells, for 8 it is 1 + (16 - 9) = 8.
        if (n == 6)
            big = 2, side = 3;
        if (n == 8)
            big = 3, side = 4;
        const qreal cw = area.width() / side, ch = area.height() / side;
        p.setPen(QPen(pal.ink, 1));
        p.setBrush(pal.cell);
        // Insetting by one pixel on every side leaves a gap of two between neighbouring cells.
        if (big > 1)
            p.drawRect(QRectF(area.left(), area.top(), cw * big, ch * big).adjusted(1, 1, -1, -1));
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                // These places are already covered by the big cell.
                if (big > 1 && r < big && c < big)
                    continue;
                p.drawRect(QRectF(area.left() + c * cw, area.top() + r * ch, cw, ch).adjusted(1, 1, -1, -1));
            }
    });
}

// Writes one skin's full set of pictures below root, overwriting files of the same name.
void Skin(const QString& root, const Palette& pal)
{
    // A saved view: a small screen with four windows.
    Save(Draw(16, 16,
              [&](QPainter& p) {
                  p.setPen(QPen(pal.ink, 1.2));
                  p.setBrush(Qt::NoBrush);
                  p.drawRoundedRect(QRectF(1.5, 2.5, 13, 10), 1.5, 1.5);
                  p.drawLine(QPointF(8, 2.5), QPointF(8, 12.5));
                  p.drawLine(QPointF(1.5, 7.5), QPointF(14.5, 7.5));
                  p.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
              }),
         root + "/Common/view.png");
    // The number of cells is also the file name, as in 6.png.
    for (int n : {1, 4, 6, 8, 9, 16, 25, 36, 64})
        Save(Split(n, pal), root + QStringLiteral("/TourTask/%1.png").arg(n));
    Save(Strip(18, [](QPainter& p, const QColor& c) { Plus(p, c, QRectF(4, 4, 10, 10), 2); }),
         root + "/TourTask/ADD.png");
    Save(Strip(18, [](QPainter& p, const QColor& c) { Cross(p, c, QRectF(5, 5, 8, 8), 2); }),
         root + "/TourTask/ListDelete.png");
    Save(Draw(190, 122,
              [&](QPainter& p) {
                  p.setPen(QPen(pal.ink, 1.5, Qt::DashLine));
                  p.setBrush(pal.back);
                  p.drawRoundedRect(QRectF(2, 2, 186, 118), 6, 6);
                  // Centred on the card: 80 + 15 = 95 and 46 + 15 = 61 are half of 190 and 122.
                  // Plus sets its own solid pen, so the dashes stay on the border.
                  Plus(p, pal.accent, QRectF(80, 46, 30, 30), 4);
              }),
         root + "/TourTask/addtask.png");
    Save(Draw(21, 17,
              [&](QPainter& p) {
                  p.setPen(QPen(pal.ink, 1.6, Qt::SolidLine, Qt::RoundCap));
                  p.drawLine(QPointF(5, 13), QPointF(15, 3));
                  p.drawLine(QPointF(4, 14), QPointF(8, 14));
              }),
         root + "/TourTask/edit.png");
    Save(Draw(18, 18, [&](QPainter& p) { Cross(p, pal.ink, QRectF(5, 5, 8, 8), 1.6); }), root + "/TourTask/delete.png");
    auto arrow = [&](bool up) {
        return Draw(18, 18, [&, up](QPainter& p) {
            p.setPen(QPen(pal.ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // y grows downwards, so the tip at y1 is the smaller value for up (6.5) and the larger
            // for down (11.5).
            const qreal y0 = up ? 11.5 : 6.5, y1 = up ? 6.5 : 11.5;
            p.drawLine(QPointF(4.5, y0), QPointF(9, y1));
            p.drawLine(QPointF(9, y1), QPointF(13.5, y0));
        });
    };
    Save(arrow(true), root + "/TourTask/moveup.png");
    Save(arrow(false), root + "/TourTask/movedown.png");
}

} // namespace

int main(int argc, char** argv)
{
    // Built before argv is read, because Qt removes the options it recognises from argc and argv;
    // argv[1] is then the output folder.
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    Skin(root + "/ResourcesBlank", kDark);
    Skin(root + "/ResourcesWhite", kLight);
    return 0;
}
