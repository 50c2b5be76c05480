#include "pages/emap/thumbnail.h"

#include <QAbstractScrollArea>
#include <QGraphicsWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int kCollapsed = 15;
}

CThumbnail::CThumbnail(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CThumbnail"));
    setAttribute(Qt::WA_StyledBackground, true);
    Reset();
}

void CThumbnail::WholeFrame()
{
    m_frame = {QPoint(0, 0), QPoint(m_width, 0), QPoint(m_width, m_height), QPoint(0, m_height)};
}

void CThumbnail::Reset()
{
    setFixedSize(kCollapsed, kCollapsed);
    m_width = 200;
    m_height = 150;
    m_zoom = m_xRatio = m_yRatio = 1;
    m_picture = QPixmap();
    WholeFrame();
    m_offset = QPoint(0, 0);
    m_dots.clear();
    if (!m_showHide) {
        m_showHide = new QToolButton(this);
        m_showHide->setObjectName(QStringLiteral("m_showHide"));
        m_showHide->setFixedSize(kCollapsed, kCollapsed);
        m_showHide->setCheckable(true);
        m_showHide->setChecked(false);
        m_showHide->setWindowOpacity(0.8);
        m_showHide->move(0, 0);
        connect(m_showHide, &QToolButton::clicked, this, &CThumbnail::showHide);
    }
}

void CThumbnail::SetPicture(const QPixmap& picture)
{
    if (picture.isNull()) {
        Reset();
        update();
        return;
    }
    m_picture = picture.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_xRatio = double(m_width) / picture.width();
    m_yRatio = double(m_height) / picture.height();
    update();
}

void CThumbnail::SetAspect(double ratio)
{
    m_height = int(m_width * ratio);
}

void CThumbnail::scaled(double zoom)
{
    if (m_picture.isNull())
        return;
    m_zoom = zoom;
    if (zoom < 1)
        WholeFrame();
    else
        m_frame = {QPoint(0, 0), QPoint(int(m_width / zoom), 0), QPoint(int(m_width / zoom), int(m_height / zoom)),
                   QPoint(0, int(m_height / zoom))};
    update();
}

void CThumbnail::translate(int x, int y)
{
    if (m_zoom < 1 || m_picture.isNull()) {
        m_offset = QPoint(0, 0);
    } else {
        const QPoint p = m_frame.value(2);
        m_offset = QPoint(int(x * m_xRatio - p.x() / 2), int(y * m_yRatio - p.y() / 2));
    }
    update();
}

void CThumbnail::showHide(bool show)
{
    if (show) {
        setFixedSize(m_width + 1, m_height + 1);
    } else {
        setFixedSize(kCollapsed, kCollapsed);
        hide();
        this->show();
    }
}

void CThumbnail::updateItems(const EmapItems& items)
{
    m_dots.clear();
    for (const QGraphicsWidget* item : items) {
        const QPoint p = item->pos().toPoint();
        m_dots.append(QPoint(int(p.x() * m_xRatio), int(p.y() * m_yRatio)));
    }
    update();
}

void CThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawPixmap(QRect(0, 0, m_width, m_height), m_picture);
    p.save();
    p.translate(m_offset);
    p.setPen(Qt::green);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(m_frame.constData(), int(m_frame.size()), Qt::OddEvenFill);
    p.restore();
    p.setPen(QPen(Qt::red, 3));
    for (const QPoint& dot : std::as_const(m_dots))
        p.drawEllipse(dot, 3, 3);
}

void CThumbnail::Pick(QPoint at)
{
    emit translateto(QPoint(qRound(at.x() / m_xRatio), qRound(at.y() / m_yRatio)));
}

void CThumbnail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Pick(event->position().toPoint());
}

void CThumbnail::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        Pick(event->position().toPoint());
}

void CThumbnail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QWidget* host = parentWidget();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(host))
        host = area->viewport();
    if (host)
        move(host->width() - width(), host->height() - height());
}
