#include "media/videowidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "logic/objectregistry.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
// An empty window takes the skin's colours: dark grey in the dark skin, light grey in the light one.
bool LightSkin()
{
    return CAppContext::GetInstance()->nStyle == 2;
}
QColor IdleBackground()
{
    return LightSkin() ? QColor(0xe1, 0xe6, 0xec) : QColor(28, 30, 34);
}
QColor MessageColour()
{
    return LightSkin() ? QColor(0x3a, 0x40, 0x48) : QColor(220, 220, 220);
}
const QColor kSelectionColour(0x00, 0xFF, 0x00);
} // namespace

CVideoWidget::CVideoWidget(QWidget* parent) : QWidget(parent), m_surface(std::make_shared<CVideoSurface>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_surface->SetId(CObjectRegistry::GetInstance()->Add(m_surface));
    m_surface->AttachWidget(this);
}

CVideoWidget::~CVideoWidget()
{
    // After this no decode thread reaches the widget; the surface itself may outlive it.
    m_surface->DetachWidget();
    CObjectRegistry::GetInstance()->Remove(m_surface->Id());
}

CVideoWidget* CVideoWidget::FromWindowId(int windowId)
{
    const VideoSurfacePtr surface = CObjectRegistry::GetInstance()->Find<CVideoSurface>(windowId);
    if (!surface)
        return nullptr;
    return surface->Widget();
}

void CVideoWidget::SetVideoMode(bool on)
{
    if (m_videoMode == on)
        return;
    m_videoMode = on;
    update();
}

void CVideoWidget::ClearPicture()
{
    m_surface->Clear();
    m_image = QImage();
    update();
}

void CVideoWidget::SetMessage(const QString& text)
{
    if (m_message == text)
        return;
    m_message = text;
    update();
}

void CVideoWidget::OnPictureReady()
{
    m_surface->RepaintHandled();
    update();
}

void CVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_videoMode) {
        painter.fillRect(rect(), IdleBackground());
        if (!m_message.isEmpty()) {
            painter.setFont(MessageFont());
            painter.setPen(MessageColour());
            painter.drawText(MessageRoom(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        }
        return;
    }
    if (m_surface->TakeNewest(m_image))
        m_surface->CountShown();
    if (m_image.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else if (m_image.deviceIndependentSize().toSize() == size()) {
        painter.drawImage(0, 0, m_image);
    } else {
        // Just resized: the image of the new size is being made; stretch the old one meanwhile.
        painter.drawImage(rect(), m_image);
    }

    const CVideoSurface::Overlay overlay = m_surface->CurrentOverlay();
    if (overlay.callback) {
        painter.save();
        overlay.callback(&painter, overlay.user);
        painter.restore();
    }
    if (overlay.selection) {
        painter.setPen(QPen(kSelectionColour, 1, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        const QPoint outline[5] = {overlay.p1, QPoint(overlay.p1.x(), overlay.p2.y()), overlay.p2,
                                   QPoint(overlay.p2.x(), overlay.p1.y()), overlay.p1};
        painter.drawPolyline(outline, 5);
    }
    // A window that waits for its stream says why (a decode password, a device away), also over
    // the black of a stream that brings no picture; before its first picture it says it waits.
    const QString text = ShownText();
    if (!text.isEmpty()) {
        painter.setFont(MessageFont());
        DrawMessageBox(painter, text);
    }
}

QFont CVideoWidget::MessageFont() const
{
    QFont type = font();
    const QString text = ShownText();
    const QRect room = MessageRoom();
    if (text.isEmpty() || room.isEmpty())
        return type;
    // The whole text in a smaller type rather than its end cut off.
    for (int pixels = QFontInfo(type).pixelSize(); pixels > kLeastMessagePixels; --pixels) {
        const QRect needed = QFontMetrics(type).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text);
        if (needed.width() <= room.width() && needed.height() <= room.height())
            break;
        type.setPixelSize(pixels - 1);
    }
    return type;
}

void CVideoWidget::DrawMessageBox(QPainter& painter, const QString& text)
{
    const QRect area = MessageRoom();
    QRect box = painter.fontMetrics().boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    box = box.adjusted(-6, -4, 6, 4).intersected(rect());
    painter.fillRect(box, QColor(0, 0, 0, 170));
    painter.setPen(QColor(235, 235, 235));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

QString CVideoWidget::WaitingText()
{
    return CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Main.Connecting device now")));
}

QString CVideoWidget::ShownText() const
{
    if (m_videoMode && m_image.isNull() && m_message.isEmpty())
        return WaitingText();
    return m_message;
}

void CVideoWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateShown();
}

void CVideoWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateShown();
}

void CVideoWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    UpdateShown();
}

void CVideoWidget::UpdateShown()
{
    m_surface->SetShown(isVisible(), size(), devicePixelRatioF());
}
