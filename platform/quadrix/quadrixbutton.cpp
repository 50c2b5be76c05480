#include "quadrixbutton.h"

#include "quadrixlanguage.h"
#include "quadrixdrawing.h"

#include <QFile>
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
        setIcon(QIcon(path));
        setIconSize(QSize(16, 16));
    } else {
        setText(text);
    }
}

QColor CQuadrixButton::CheckedFrame()
{
    // The active cell's blue: readable on the dark and on the light skin.
    return QColor(0x3d, 0x9b, 0xff);
}

void CQuadrixButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!isChecked())
        return;
    QPainter p(this);
    QColor fill = CheckedFrame();
    fill.setAlpha(60);
    p.fillRect(rect().adjusted(2, 2, -2, -2), fill);
    p.setPen(QPen(CheckedFrame(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
