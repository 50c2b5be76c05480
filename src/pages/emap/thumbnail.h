#pragma once

#include "pages/emap/mapscene.h"

#include <QPixmap>
#include <QPoint>
#include <QVector>
#include <QWidget>

class QToolButton;

// The overview in the bottom-right corner of a map view: the whole map picture shrunk to 200 x H,
// a green outline of the part the view shows, a red dot per item, and a button that expands or
// collapses it. A press or drag on it asks the view to centre on the picked point.
class CThumbnail : public QWidget
{
    Q_OBJECT
public:
    explicit CThumbnail(QWidget* parent = nullptr);

    void SetPicture(const QPixmap& picture);
    void SetAspect(double ratio);

    int FrameWidth() const { return m_width; }
    int FrameHeight() const { return m_height; }
    double XRatio() const { return m_xRatio; }
    double YRatio() const { return m_yRatio; }
    double Zoom() const { return m_zoom; }
    QPoint Offset() const { return m_offset; }
    // The outline's four corners before the offset.
    QVector<QPoint> Frame() const { return m_frame; }
    QVector<QPoint> Dots() const { return m_dots; }
    QToolButton* Button() const { return m_showHide; }

public slots:
    void scaled(double zoom);
    void translate(int x, int y);
    void translate(QPoint pos) { translate(pos.x(), pos.y()); }
    void showHide(bool show);
    void updateItems(const EmapItems& items);

signals:
    void translateto(QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Reset();
    void WholeFrame();
    void Pick(QPoint at);

    int m_width = 200;
    int m_height = 150;
    QPixmap m_picture;
    double m_zoom = 1;
    double m_xRatio = 1;
    double m_yRatio = 1;
    QPoint m_offset;
    QVector<QPoint> m_frame;
    QVector<QPoint> m_dots;
    QToolButton* m_showHide = nullptr;
};
