#pragma once

#include <QString>

#include <functional>

class QMimeData;
class QTreeWidgetItem;
class QWidget;

// What the grid takes from the program that hosts it. The cell creates its drawing widget once,
// through the seam, and keeps it for the life of the grid; it passes the window's message and
// "refresh" switch on through the seam. Without a host the cells draw on plain widgets, take
// pictures from no skin folder and resolve dropped tree items from the drag's source tree.
namespace QuadrixDrawing {

struct Seam
{
    std::function<QWidget*(QWidget* parent)> create;
    std::function<void(QWidget*, const QString&)> setMessage;
    std::function<void(QWidget*, bool)> enableRefresh;
    // Back to the idle look: no picture, no message.
    std::function<void(QWidget*)> reset;
};

// The seam in force: a plain widget unless the host installed another.
const Seam& Current();
// Grids built afterwards use these functions; an empty Seam restores the plain widget.
void SetSeam(const Seam& seam);

// The folder of the skin in force (its pictures under "/Quadrix/"); asked each time a
// button is made, so a skin change reaches grids built afterwards.
void SetSkinFolder(std::function<QString()> folder);
QString SkinFolder();

// The MIME format of a dragged tree item.
inline constexpr char kTreeItemFormat[] = "mydata";
// The tree item a payload of kTreeItemFormat names; null when it is gone.
using DropLookup = std::function<QTreeWidgetItem*(const QMimeData*)>;
void SetDropLookup(DropLookup lookup);
const DropLookup& CurrentDropLookup();

} // namespace QuadrixDrawing
