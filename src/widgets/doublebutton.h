#pragma once

#include <QPushButton>

// A button that reports double clicks.
class CDoubleButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CDoubleButton(QWidget* parent = nullptr);

signals:
    void doubleclick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
