#include "quadrixbutton.h"

#include "quadrixlanguage.h"
#include "quadrixdrawing.h"

#include <QFile>
#include <QImage>
#include <QPainter>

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
    if (!picture.isEmpty() && QFile::exists(path)) {
        m_picture = path;
        setIcon(QIcon(path));
        setIconSize(QSize(16, 16));
    } else {
        setText(text);
    }
}

void CQuadrixButton::ColourOnlyWhenChecked()
{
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
