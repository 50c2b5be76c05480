/*
 * Shows one element of a map as an icon with a text plate and reports clicks, moves and removal by
 * signals. The text comes from the XML element through the environment, and its measured width
 * sets the geometry for painting and hit testing. A press stores the starting point, moves shift
 * the item from there, and the release writes the position back into the element. The item does
 * not own the element, which must outlive it or be let go through DetachElement.
 */
#include "pages/emap/maplabelitem.h"

#include "core/initlanguage.h"
#include "data/alarmsourcename.h"
#include "pages/emap/emapenv.h"
#include "pages/emap/mapdocument.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTimerEvent>

namespace {
constexpr int kBlinkMs = 400;
}

CMapLabelItem::CMapLabelItem(tinyxml2::XMLElement* element, bool editable, QGraphicsItem* parent, const CEmapEnv* env)
    : QGraphicsWidget(parent), m_element(element), m_editable(editable), m_env(env)
{
    Init();
    // A virtual call in a constructor reaches this class's own version, so a subclass with other
    // text must call UpdateText again in its constructor.
    UpdateText();
}

CMapLabelItem::CMapLabelItem(const QString& text, QGraphicsItem* parent, const CEmapEnv* env)
    : QGraphicsWidget(parent), m_env(env)
{
    Init();
    SetText(text);
}

CMapLabelItem::~CMapLabelItem() = default;

void CMapLabelItem::Init()
{
    // A private environment is made only when none was passed; one that was passed is borrowed and
    // has to outlive the item.
    if (!m_env) {
        m_ownEnv = std::make_unique<CEmapEnv>();
        m_env = m_ownEnv.get();
    }
    setAcceptHoverEvents(true);
    // Painting is cached, so a change of text, colour, hover or press state shows only after
    // update().
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // The icon keeps its size at every zoom level while its place follows the map.
    setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    m_metrics = std::make_unique<QFontMetrics>(font());
}

void CMapLabelItem::SetText(const QString& text)
{
    // The bounding rectangle depends on the text width, so the scene must be told before the text
    // changes or it would keep a stale area in its index.
    prepareGeometryChange();
    m_text = text;
    update();
}

QString CMapLabelItem::Resource(const QString& relative) const
{
    return m_env->ResourcePath(relative);
}

void CMapLabelItem::UpdateText()
{
    // n is the channel counted from 1, or 0 when the element has none. An unknown device 7 with
    // camera channel 3 is labelled "7:4".
    const qint64 n = m_element && m_element->Attribute("channel") ? CMapDocument::Int(m_element, "channel") + 1 : 0;
    const qint64 device = CMapDocument::Int(m_element, "id");
    if (m_element && m_element->Attribute("channelType"))
        m_channelType = int(CMapDocument::Int(m_element, "channelType"));
    QString text;
    if (m_env->ItemText(device, int(n - 1), m_channelType, text)) {
        SetText(text);
        return;
    }
    // A device the store does not know is named by its id.
    if (m_channelType == 1)
        SetText(QStringLiteral("%1:%2").arg(device).arg(n));
    else
        SetText(QString::number(device) + QLatin1Char(':')
                + CAlarmSourceName::Text(
                    CAlarmSourceName::kAlarmInputType, int(n - 1), QString(),
                    CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Emap.Alarm Channel")))));
}

int CMapLabelItem::TextWidth() const
{
    return m_metrics->horizontalAdvance(m_text);
}

QRect CMapLabelItem::TextRect() const
{
    return QRect(12, -20, TextWidth(), 21);
}

QRect CMapLabelItem::CloseRect() const
{
    // The box sits just behind the text: a width of 60 puts it at x 70 to 86, inside the bounds
    // that run from -10 to 90. Outside editing the rectangle is empty and contains no point, so a
    // press cannot hit it.
    return m_editable ? QRect(TextWidth() + 10, -18, 16, 16) : QRect();
}

QRectF CMapLabelItem::boundingRect() const
{
    return QRectF(-10, -21, TextWidth() + 40, 26);
}

QPainterPath CMapLabelItem::shape() const
{
    QPainterPath path;
    path.addEllipse(boundingRect());
    return path;
}

void CMapLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    const QRectF plate = boundingRect().adjusted(1, 1, -4, -4);
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    painter->setOpacity(0.6);
    if (m_pressed)
        painter->translate(2, 2);
    else if (m_hovered)
        painter->translate(-2, -2);
    painter->drawRoundedRect(plate, 3, 3);
    painter->setOpacity(1);
    DrawIcon(painter);
    painter->setPen(QColor(m_textColor));
    painter->drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    if (m_editable && m_hovered)
        painter->drawPixmap(CloseRect().topLeft(), QPixmap(Resource(QStringLiteral("/TreeIcon/close_white.png"))));
    painter->restore();
}

void CMapLabelItem::DrawIcon(QPainter* painter)
{
    const QString icon = m_channelType == 1 ? QStringLiteral("/Emap/map_camera.png")
                                            : QStringLiteral("/Emap/map_Alarm.png");
    painter->drawPixmap(IconPos(), QPixmap(Resource(icon)));
}

void CMapLabelItem::DetachElement()
{
    if (!m_element)
        return;
    // DeleteNode frees the element together with its children, so the pointer is cleared
    // afterwards and a later release writes no position.
    if (tinyxml2::XMLDocument* doc = m_element->GetDocument())
        doc->DeleteNode(m_element);
    m_element = nullptr;
}

void CMapLabelItem::start()
{
    // A second start must not create another timer, since its id would overwrite the first and
    // stop() could then end only one of them.
    if (m_timerId == 0)
        m_timerId = startTimer(kBlinkMs);
}

void CMapLabelItem::stop()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    m_textColor = Qt::white;
    update();
}

void CMapLabelItem::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QGraphicsWidget::timerEvent(event);
        return;
    }
    // From white the first tick gives yellow, and after that green and yellow take turns until
    // stop() restores white.
    m_textColor = m_textColor == Qt::yellow ? Qt::green : Qt::yellow;
    update();
}

void CMapLabelItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    m_hovered = true;
    update();
    QGraphicsWidget::hoverEnterEvent(event);
}

void CMapLabelItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    m_hovered = false;
    update();
    QGraphicsWidget::hoverLeaveEvent(event);
}

void CMapLabelItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Only an item that accepts the press receives the moves and the release that follow it.
    event->accept();
    if (event->button() == Qt::LeftButton) {
        // The close box comes before the drag setup, so a press on it neither starts a move nor
        // counts as a click.
        if (CloseRect().contains(event->pos().toPoint())) {
            emit itemRmoved(m_key);
            return;
        }
        // Outside editing this stays false, so the item does not shift when pressed and cannot be
        // dragged, but it still emits its click signals.
        m_pressed = m_editable;
        m_pressPos = pos();
        m_pressScenePos = event->scenePos();
        emit Clicked(m_key);
        emit Clicked(static_cast<void*>(this));
    } else if (event->button() == Qt::RightButton) {
        emit RClicked(m_key);
        emit RClicked(static_cast<void*>(this));
    }
    update();
}

void CMapLabelItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The offset is taken from the press and not from the previous move, so no error builds up: an
    // item at (100,50) with the mouse gone from (110,60) to (130,65) lands at (120,55).
    if (m_editable && m_pressed)
        setPos(m_pressPos + (event->scenePos() - m_pressScenePos));
}

void CMapLabelItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    m_pressed = false;
    if (m_editable && event->button() == Qt::LeftButton) {
        // The position is rounded to whole units and goes into the document in memory only.
        // itemMoved follows even when the item stayed where it was or has no element.
        if (m_element) {
            m_element->SetAttribute("posx", qRound(pos().x()));
            m_element->SetAttribute("posy", qRound(pos().y()));
        }
        emit itemMoved();
    }
    update();
}

void CMapLabelItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // Qt delivers the first press as usual before this event, so receivers see Clicked ahead of
    // DoubleClicked.
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked(m_key);
        emit DoubleClicked(static_cast<void*>(this));
    }
    update();
}
