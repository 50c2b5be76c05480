#pragma once
// Reads the #include lines of a source tree and reports what breaks the layer order:
// a library that includes one above it, a stand-in under platform/ that includes the
// client, and circles of three or more units (a header and its source are one unit).
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class CIncludeGraph
{
public:
    // The client's libraries from the bottom up.
    static QStringList layerOrder();

    // Reads every .h/.cpp under root/src and root/platform.
    void load(const QString& root);

    // "src/a/x.cpp -> b/y.h" for each include of a higher library.
    QStringList upwardIncludes() const;
    // "platform/q/x.cpp -> core/y.h" for each include that reaches src/.
    QStringList platformIntoClient() const;
    // "src/pages/p/x.cpp -> mainwindow/y.h" for each include of the main window by a page file
    // that is not an environment object (a unit whose name ends in "env").
    QStringList pagesIntoMainWindow() const;
    // Each circle of three or more units, its members sorted and joined by " ".
    QStringList circles() const;

private:
    QString resolve(const QString& from, const QString& name) const;
    static QString unitOf(const QString& file);
    static QString libraryOf(const QString& file);

    // file (relative to root) -> included names as written
    QMap<QString, QStringList> m_includes;
    // base name -> files under platform/ with that name
    QHash<QString, QStringList> m_platformByName;
};
