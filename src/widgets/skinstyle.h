#pragma once

#include <QString>

// Skin helpers shared by the toolkit's controls.

// A style sheet of the skin's Qss folder (e.g. "dialogsheet.qss"), UTF-8, with every ".*?"
// replaced by the resource folder; empty when the file cannot be read.
QString ReadSkinStyle(const QString& qssFileName);
// The skin's resource folder followed by the relative path ("/Common/Warning_tip.png").
QString SkinPath(const QString& relative);
// Skin 1 is the dark one; every other number is treated as the light skin.
bool IsDarkSkin();
// Translation of a key ("Area.English text") through the selected language file.
QString Translate(const QString& key);
