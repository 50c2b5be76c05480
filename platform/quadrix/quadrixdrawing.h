#pragma once

#include <QString>

#include <functional>

class QWidget;

// The seam between a grid cell and the widget the renderer draws a window's video into. The cell
// creates its drawing widget once, through the seam, and keeps it for the life of the grid; it
// passes the window's message and "refresh" switch on through the seam.
namespace QuadrixDrawing {

struct Seam
{
    std::function<QWidget*(QWidget* parent)> create;
    std::function<void(QWidget*, const QString&)> setMessage;
    std::function<void(QWidget*, bool)> enableRefresh;
    // Back to the idle look: no picture, no message.
    std::function<void(QWidget*)> reset;
};

// The seam in force: the video widget of the media library unless a test set another.
const Seam& Current();
// Test seam: grids built afterwards use these functions; an empty Seam restores the default.
void SetSeam(const Seam& seam);

} // namespace QuadrixDrawing
