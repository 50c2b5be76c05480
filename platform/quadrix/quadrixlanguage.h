#pragma once

#include <QString>

// The grid's own texts (tool tips, button captions), looked up by key ("Quadrix.English text")
// in the language file the program hands over once at start. A key without a text shows the
// key itself, like every other text of the program.
class CQuadrixLanguage
{
public:
    static void SetFile(const QString& path);
    static QString File();
    static QString Translate(const QString& key);
};
