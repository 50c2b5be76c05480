#pragma once

#include "mainwindow/dragtabbar.h"

// The main window's tab bar.
class FatherTabBar : public CDragTabBar
{
    Q_OBJECT
public:
    explicit FatherTabBar(QWidget* parent);

signals:
    void sig_tabDrag(int index, QPoint global);
    // A release left the main window without tabs.
    void sig_tabcount0();

protected:
    void DragOut(int index, QPoint global) override { emit sig_tabDrag(index, global); }
    void BarEmptied() override { emit sig_tabcount0(); }
};
