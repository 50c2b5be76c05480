#pragma once

#include "data/viewrecord.h"

#include <QMap>
#include <QString>

namespace tinyxml2 {
class XMLElement;
}

// viewinfo.xml: views and view groups. Every call reads the document afresh and writes it back when it
// changes something. A missing document is created with the default content; one that exists but cannot
// be read is kept (and copied to "viewinfo.xml.bad") and every call reports -102 until it is mended.
// Results: 0 success, -1 no such id, -101 no data folder, -102 unreadable or unwritable document.
class XMLViewInfo
{
public:
    static QString FilePath();

    static int CreateDefaultFile();
    static int AddGroup(const QString& name);
    static int RenameGroup(const QString& groupId, const QString& name);
    static int DeleteGroup(const QString& groupId);
    static bool GroupNameExists(const QString& name);
    static int AddView(const CViewRecord& view);
    static int RenameView(const QString& viewId, const QString& name);
    static int DeleteView(const QString& viewId);
    static bool ViewNameExists(const QString& name);
    static int GetGroups(QMap<QString, QString>& groups);
    static int GetViewsOfGroup(QMap<QString, QString>& views, const QString& groupId);
    // Every group and, by group id, its views (id text to name), from one reading of the document:
    // a list of many groups costs one pass, not one pass per group.
    static int GetGroupsAndViews(QMap<QString, QString>& groups, QMap<QString, QMap<QString, QString>>& viewsByGroup);
    static int LoadView(CViewRecord& view, const QString& viewId);

    // Depth-first search below the children of `root` for the first `tag` element whose attribute
    // `attrName` equals `attrValue` (an empty attribute name accepts any element of that tag; an empty
    // value never matches). An element named `tag` is not searched further down.
    static tinyxml2::XMLElement* FindElement(tinyxml2::XMLElement* root, const char* tag, const char* attrName,
                                             const QString& attrValue);
};
