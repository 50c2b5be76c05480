#pragma once

#include "mainwindow/dragtabbar.h"

// The tab bar of a detached tab window; the window hides once its last tab left by dragging.
class ChildTabBar : public CDragTabBar
{
    Q_OBJECT
public:
    explicit ChildTabBar(QWidget* parent);

signals:
    void sigl_tabDrag(int index, QPoint global);

protected:
    void DragOut(int index, QPoint global) override { emit sigl_tabDrag(index, global); }
    void BarEmptied() override;
};
