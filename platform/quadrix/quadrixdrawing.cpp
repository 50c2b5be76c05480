#include "quadrixdrawing.h"

#include "media/videowidget.h"

namespace QuadrixDrawing {
namespace {

CVideoWidget* Video(QWidget* widget)
{
    return qobject_cast<CVideoWidget*>(widget);
}

Seam DefaultSeam()
{
    Seam seam;
    seam.create = [](QWidget* parent) -> QWidget* { return new CVideoWidget(parent); };
    seam.setMessage = [](QWidget* widget, const QString& text) {
        if (CVideoWidget* video = Video(widget))
            video->SetMessage(text);
    };
    seam.enableRefresh = [](QWidget* widget, bool enable) {
        if (CVideoWidget* video = Video(widget))
            video->EnableRefresh(enable);
    };
    seam.reset = [](QWidget* widget) {
        if (CVideoWidget* video = Video(widget)) {
            video->SetVideoMode(false);
            video->ClearPicture();
            video->SetMessage(QString());
        }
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
