#pragma once

#include "media/videowidget.h"

#include <QGridLayout>
#include <QWidget>

#include <vector>

// count video windows in rows of columns cells of the given size, in video mode, inside grid (the
// caller shows it); the windows in order.
inline std::vector<CVideoWidget*> BuildVideoGrid(QWidget& grid, int count, int columns, int cellWidth, int cellHeight)
{
    auto* layout = new QGridLayout(&grid);
    layout->setSpacing(1);
    std::vector<CVideoWidget*> windows;
    for (int i = 0; i < count; ++i) {
        auto* w = new CVideoWidget(&grid);
        w->SetVideoMode(true);
        layout->addWidget(w, i / columns, i % columns);
        windows.push_back(w);
    }
    grid.resize(columns * cellWidth, (count + columns - 1) / columns * cellHeight);
    return windows;
}
