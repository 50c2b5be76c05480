/*
 * Hands the grid a set of callbacks, so that it can create and drive video widgets, find skin
 * pictures and resolve drops through plain Qt types.
 */
#include "widgets/quadrixhost.h"

#include "media/videowidget.h"
#include "quadrix/quadrixdrawing.h"
#include "widgets/mymimedata.h"
#include "widgets/skinstyle.h"

#include <QTreeWidget>

void CQuadrixHost::Install()
{
    QuadrixDrawing::Seam seam;
    seam.create = [](QWidget* parent) -> QWidget* { return new CVideoWidget(parent); };
    seam.setMessage = [](QWidget* widget, const QString& text) {
        // The seam passes plain QWidget pointers; a widget of another class is ignored.
        if (auto* video = qobject_cast<CVideoWidget*>(widget))
            video->SetMessage(text);
    };
    seam.enableRefresh = [](QWidget* widget, bool enable) {
        if (auto* video = qobject_cast<CVideoWidget*>(widget))
            video->EnableRefresh(enable);
    };
    seam.reset = [](QWidget* widget) {
        if (auto* video = qobject_cast<CVideoWidget*>(widget)) {
            video->SetVideoMode(false);
            video->ClearPicture();
            video->SetMessage(QString());
        }
    };
    QuadrixDrawing::SetSeam(seam);
    // A function, not a fixed string, so each call asks SkinPath() afresh.
    QuadrixDrawing::SetSkinFolder([] { return SkinPath(QString()); });
    QuadrixDrawing::SetDropLookup([](const QMimeData* data) -> QTreeWidgetItem* {
        // Other drags fail the cast and give null, as does a tree drag whose item is gone.
        const auto* payload = qobject_cast<const MyMimeData*>(data);
        return payload ? payload->Item() : nullptr;
    });
}
