#include "quadrixdrawing.h"

#include "idledrawingwidget.h"

namespace QuadrixDrawing {
namespace {

CIdleDrawingWidget* Idle(QWidget* widget)
{
    return qobject_cast<CIdleDrawingWidget*>(widget);
}

Seam DefaultSeam()
{
    Seam seam;
    seam.create = [](QWidget* parent) -> QWidget* { return new CIdleDrawingWidget(parent); };
    seam.setMessage = [](QWidget* widget, const QString& text) {
        if (CIdleDrawingWidget* idle = Idle(widget))
            idle->SetMessage(text);
    };
    seam.enableRefresh = [](QWidget*, bool) {};
    seam.reset = [](QWidget* widget) {
        if (CIdleDrawingWidget* idle = Idle(widget))
            idle->SetMessage(QString());
    };
    return seam;
}

Seam& Slot()
{
    static Seam seam = DefaultSeam();
    return seam;
}

} // namespace

const Seam& Current()
{
    return Slot();
}

void SetSeam(const Seam& seam)
{
    Slot() = seam.create ? seam : DefaultSeam();
}

} // namespace QuadrixDrawing
