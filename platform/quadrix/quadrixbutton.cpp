#include "quadrixbutton.h"

#include "quadrixlanguage.h"
#include "quadrixdrawing.h"

#include <QFile>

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
