#pragma once

#include "pages/emap/maplabelitem.h"

// The icon of a hot point: a marker on a map that leads to another map. Its label is the copy of
// the target map's name that the hot point keeps.
class CMapImageItem : public CMapLabelItem
{
    Q_OBJECT
public:
    CMapImageItem(tinyxml2::XMLElement* element, bool editable, QGraphicsItem* parent = nullptr,
                  const CEmapEnv* env = nullptr);

    void UpdateText() override;

protected:
    void DrawIcon(QPainter* painter) override;
};
