#pragma once

#include <QIcon>
#include <QString>

// Icons of the playback page's row buttons and record types, from the skin's resource folder;
// the play mark and the record type marks are drawn in the skin's text colour where the skin
// has no picture of its own.
class CPlaybackIcons
{
public:
    // "<resource folder>/Quadrix/<name>.png"; a null icon when the skin lacks it.
    static QIcon Skin(const QString& resourceFolder, const QString& name);
    // An 18 x 18 play triangle.
    static QIcon Play(int style);
    // A 24 x 24 mark in the colour of the record type of a record type combo entry.
    static QIcon RecordType(const QString& resourceFolder, const QString& picture, int comboData);
};
