/*
 * Keeps the host's hooks in function-local statics, built on first use and shared by the whole
 * process, so setters work at any time, even during static initialisation.
 */
#include "quadrixdrawing.h"

#include <QWidget>

namespace QuadrixDrawing {
namespace {

Seam PlainSeam()
{
    Seam seam;
    seam.create = [](QWidget* parent) -> QWidget* { return new QWidget(parent); };
    // Does nothing, but is set so that calling it on the plain seam doesn't throw.
    seam.setMessage = [](QWidget*, const QString&) {};
    seam.enableRefresh = [](QWidget*, bool) {};
    seam.reset = [](QWidget*) {};
    return seam;
}

Seam& Slot()
{
    static Seam seam = PlainSeam();
    return seam;
}

std::function<QString()>& SkinSlot()
{
    static std::function<QString()> folder;
    return folder;
}

DropLookup& DropSlot()
{
    static DropLookup lookup;
    return lookup;
}

} // namespace

const Seam& Current()
{
    return Slot();
}

void SetSeam(const Seam& seam)
{
    // Only `create` is tested: a seam that has it replaces all four functions, including any left
    // empty.
    Slot() = seam.create ? seam : PlainSeam();
}

void SetSkinFolder(std::function<QString()> folder)
{
    SkinSlot() = std::move(folder);
}

QString SkinFolder()
{
    // Calling an empty std::function would throw, so an unset folder gives a null string.
    return SkinSlot() ? SkinSlot()() : QString();
}

void SetDropLookup(DropLookup lookup)
{
    DropSlot() = std::move(lookup);
}

const DropLookup& CurrentDropLookup()
{
    // Empty until set, so test it before calling.
    return DropSlot();
}

} // namespace QuadrixDrawing
