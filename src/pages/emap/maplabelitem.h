#pragma once

#include "pages/emap/emapitemkey.h"

#include <QFontMetrics>
#include <QGraphicsWidget>
#include <QPointF>

#include <memory>

class CEmapEnv;

// The icon of one camera or alarm input on a map: a dark plate with an icon and a label. The
// label blinks while the channel is in alarm. Presses, right presses and double clicks are
// reported by signals; in the editing view the item can be dragged (its element takes the new
// position on release) and removed through its close mark.
class CMapLabelItem : public QGraphicsWidget
{
    Q_OBJECT
public:
    // env gives device names and pictures; null: the process-wide objects.
    CMapLabelItem(tinyxml2::XMLElement* element, bool editable, QGraphicsItem* parent = nullptr,
                  const CEmapEnv* env = nullptr);
    // A label without element and key.
    CMapLabelItem(const QString& text, QGraphicsItem* parent = nullptr, const CEmapEnv* env = nullptr);
    ~CMapLabelItem() override;

    EmapItemKey::Key Key() const { return m_key; }
    void SetKey(EmapItemKey::Key key) { m_key = key; }
    // 1 camera, 0 alarm input, 2 hot point.
    int ChannelType() const { return m_channelType; }
    bool Editable() const { return m_editable; }
    QString Text() const { return m_text; }
    Qt::GlobalColor TextColor() const { return m_textColor; }
    bool Blinking() const { return m_timerId != 0; }

    virtual tinyxml2::XMLElement* Element() const { return m_element; }
    virtual void UpdateText();
    virtual QPoint IconPos() const { return QPoint(-8, -18); }
    virtual QRect TextRect() const;
    virtual QRect CloseRect() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Removes the element from the document.
    void DetachElement();
    // The element went with its parent.
    void ForgetElement() { m_element = nullptr; }

public slots:
    void start();
    void stop();

signals:
    void Clicked(qint64 index);
    void RClicked(qint64 index);
    void DoubleClicked(qint64 index);
    void Clicked(void* item);
    void RClicked(void* item);
    void DoubleClicked(void* item);
    void itemRmoved(qint64 index);
    void itemMoved();

protected:
    virtual void DrawIcon(QPainter* painter);
    void SetText(const QString& text);
    void SetChannelType(int type) { m_channelType = type; }
    QString Resource(const QString& relative) const;
    const CEmapEnv* Env() const { return m_env; }

    void timerEvent(QTimerEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void Init();
    int TextWidth() const;

    EmapItemKey::Key m_key = 0;
    int m_channelType = 1;
    tinyxml2::XMLElement* m_element = nullptr;
    std::unique_ptr<QFontMetrics> m_metrics;
    QString m_text = QStringLiteral("new item");
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_editable = false;
    QPointF m_pressPos;
    QPointF m_pressScenePos;
    Qt::GlobalColor m_textColor = Qt::white;
    int m_timerId = 0;
    const CEmapEnv* m_env = nullptr;
    std::unique_ptr<CEmapEnv> m_ownEnv;
};
