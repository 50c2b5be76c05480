/*
 * Paints a home-page tile by hand from a picture path and a caption. The enter and leave handlers
 * flip the hover flags, start a short ticker and emit a signal; the ticker's values call update(),
 * and paintEvent() then draws the tile from the flags and the context's colours.
 */
#include "widgets/picturetoolbutton.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "widgets/skinstyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {
QPropertyAnimation* MakeTicker(QObject* target)
{
    // No property: the animation only produces values, each of which repaints the tile.
    auto* animation = new QPropertyAnimation(target, QByteArray(), target);
    // Whole numbers from 0 to 5 over 200 ms, so the value changes, and a repaint is asked for,
    // about every 40 ms.
    animation->setStartValue(0);
    animation->setEndValue(5);
    animation->setDuration(200);
    return animation;
}
} // namespace

CPictureToolButton::CPictureToolButton(QWidget* parent)
    : QToolButton(parent), m_pEnter(MakeTicker(this)), m_pLeave(MakeTicker(this))
{
    connect(m_pEnter, &QPropertyAnimation::valueChanged, this, &CPictureToolButton::slot_enterImageChanged);
    connect(m_pLeave, &QPropertyAnimation::valueChanged, this, &CPictureToolButton::slot_leaveImageChanged);
}

void CPictureToolButton::setText(const QString& text)
{
    // Hides QAbstractButton's setText(), which is not virtual: the caption lives in m_strText, and
    // the base class's text() does not follow it.
    m_strText = text;
    update();
}

void CPictureToolButton::setImage(const QString& image)
{
    m_strImage = image;
    update();
}

void CPictureToolButton::slot_enterImageChanged(const QVariant& index)
{
    Q_UNUSED(index);
    update();
}

void CPictureToolButton::slot_leaveImageChanged(const QVariant& index)
{
    Q_UNUSED(index);
    update();
}

void CPictureToolButton::enterEvent(QEnterEvent* event)
{
    Q_UNUSED(event);
    m_bHover = true;
    // paintEvent() looks at m_bResting alone; m_bHover only answers IsHovered(). Both must change
    // together here and in leaveEvent().
    m_bResting = false;
    m_pEnter->start();
    emit sig_mousestay();
}

void CPictureToolButton::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    m_bHover = false;
    m_bResting = true;
    m_pLeave->start();
    emit sig_mouseleave();
}

QFont CPictureToolButton::CaptionFont()
{
    QFont font;
    if (IsDarkSkin()) {
        font.setFamily(QStringLiteral("微软雅黑"));
        font.setPointSize(11);
    } else {
        font.setFamily(CInitLanguage::GetInstance()->GetLanguageIndex() != 0 ? QStringLiteral("Arial")
                                                                             : QStringLiteral("宋体"));
        font.setPointSize(10);
    }
    font.setBold(true);
    return font;
}

void CPictureToolButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (m_strImage.isEmpty())
        return;
    const CAppContext* ctx = CAppContext::GetInstance();
    const QFont font = CaptionFont();
    constexpr int kCaptionHeight = 40;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    const QPixmap picture = QPixmap(m_strImage).scaled(70, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QRect area = rect();

    if (!m_bResting) {
        const QColor fill(ctx->nBgColorR, ctx->nBgColorG, ctx->nBgColorB);
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        // All three stops have the same colour, so the gradient shows as a plain fill.
        gradient.setColorAt(0, fill);
        gradient.setColorAt(0.5, fill);
        gradient.setColorAt(1, fill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(area, 2, 2);
    }
    // The offsets count on a picture near 70x70. In a 100x140 tile the centre is (49, 69), so the
    // picture starts at (16, 24) and ends at row 93, above the caption's rows 100 to 139.
    painter.drawPixmap(area.center().x() - 33, area.center().y() - 45, picture);
    painter.setPen(QColor(ctx->nTextColorR, ctx->nTextColorG, ctx->nTextColorB));
    painter.drawText(QRect(0, height() - kCaptionHeight, width(), kCaptionHeight), Qt::AlignCenter, m_strText);
}
