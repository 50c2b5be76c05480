#include "quadrixbutton.h"

#include "quadrixlanguage.h"
#include "quadrixdrawing.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>

namespace {
// A grid of 64 windows has some 500 buttons over a dozen pictures: each picture file is looked
// for and read once.
struct Pictures
{
    QHash<QString, QIcon> icons; // a null icon: no such file
    QHash<QString, QIcon> greyed;
};

Pictures& Cache()
{
    static Pictures pictures;
    return pictures;
}

QIcon Picture(const QString& path)
{
    QHash<QString, QIcon>& icons = Cache().icons;
    auto it = icons.find(path);
    if (it == icons.end())
        it = icons.insert(path, QFile::exists(path) ? QIcon(path) : QIcon());
    return it.value();
}
} // namespace

CQuadrixButton::CQuadrixButton(Btn_type_EX type, const QString& picture, const QString& key, QWidget* parent)
    : QToolButton(parent), m_type(type)
{
    setObjectName(QStringLiteral("quadrixButton_") + picture);
    setCheckable(true);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    const QString text = CQuadrixLanguage::Translate(key);
    setToolTip(text);
    const QString path = QuadrixDrawing::SkinFolder() + QStringLiteral("/Quadrix/") + picture + QStringLiteral(".png");
    const QIcon icon = picture.isEmpty() ? QIcon() : Picture(path);
    if (!icon.isNull()) {
        m_picture = path;
        setIcon(icon);
        setIconSize(QSize(16, 16));
    } else {
        setText(text);
    }
}

void CQuadrixButton::ColourOnlyWhenChecked()
{
    if (m_picture.isEmpty())
        return;
    QHash<QString, QIcon>& greyed = Cache().greyed;
    if (const auto it = greyed.constFind(m_picture); it != greyed.cend()) {
        setIcon(it.value());
        return;
    }
    const QPixmap picture(m_picture);
    if (picture.isNull())
        return;
    // The same shape in a mid grey, readable on the dark and on the light skin.
    QImage grey = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            line[x] = qRgba(0x9a, 0x9a, 0x9a, qAlpha(line[x]));
    }
    const QPixmap idle = QPixmap::fromImage(grey);
    QIcon icon;
    icon.addPixmap(idle, QIcon::Normal, QIcon::Off);
    icon.addPixmap(picture, QIcon::Normal, QIcon::On);
    // A recording shows in its colours even while the window's controls are off.
    icon.addPixmap(picture, QIcon::Disabled, QIcon::On);
    greyed.insert(m_picture, icon);
    setIcon(icon);
}

QColor CQuadrixButton::CheckedFrame()
{
    // The active cell's blue: readable on the dark and on the light skin.
    return QColor(0x3d, 0x9b, 0xff);
}

void CQuadrixButton::paintEvent(QPaintEvent* event)
{
    if (!isChecked()) {
        QToolButton::paintEvent(event);
        return;
    }
    // The tint goes under the picture, which keeps its own colours (the red of a recording).
    {
        QPainter p(this);
        QColor fill = CheckedFrame();
        fill.setAlpha(60);
        p.fillRect(rect().adjusted(2, 2, -2, -2), fill);
    }
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(CheckedFrame(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
