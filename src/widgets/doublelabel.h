#pragma once

#include <QLabel>

// A label that reports double clicks (to open its editor).
class CDoubleLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CDoubleLabel(QWidget* parent = nullptr);

signals:
    void sig_openedit();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
