/*
 * Draws a hot point by replacing two steps of the label item, its text and its icon, while the
 * frame, mouse handling and signals stay those of the base class.
 */
#include "pages/emap/mapimageitem.h"

#include "core/initlanguage.h"
#include "pages/emap/mapdocument.h"

#include <QPainter>

CMapImageItem::CMapImageItem(tinyxml2::XMLElement* element, bool editable, QGraphicsItem* parent, const CEmapEnv* env)
    : CMapLabelItem(element, editable, parent, env)
{
    SetChannelType(2);
    // During base construction the base version of UpdateText runs, so the label has to be set
    // again here.
    UpdateText();
}

void CMapImageItem::UpdateText()
{
    SetText(QStringLiteral("%1:%2").arg(CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Emap.Map"))),
                                        CMapDocument::Text(Element(), "name")));
}

void CMapImageItem::DrawIcon(QPainter* painter)
{
    painter->drawPixmap(IconPos(), QPixmap(Resource(QStringLiteral("/Emap/map_scene.png"))));
}
