#pragma once

#include <QString>

// A page tab is recognised by its title: the translation of its title key.
class CPageTitles
{
public:
    // Title of a page kind (live pages: "Live View 1" to "4" by screen 0-3); empty for none.
    static QString Title(int type, int screen = 0);
    // The page kind of a tab title, -1 when it names no page.
    static int TypeOfTitle(const QString& title);
};
