#pragma once

#include <QByteArray>
#include <QString>

#include <tinyxml2.h>

// The map document "map.info": every map picture of the system (IMGINFO/IMG) and, for each map
// laid out in the editing page, the cameras, alarm inputs and hot points placed on it
// (MAPINFO/SCENE/IDEV|IIMG). The e-map window and the editing page each keep one in memory.
//
// A file that exists but cannot be read is copied aside ("map.info.bad") before the default
// document takes its place, so a later save never loses it.
class CMapDocument
{
public:
    enum LoadResult {
        Loaded,
        Missing,
        Damaged
    };

    CMapDocument();
    CMapDocument(const CMapDocument&) = delete;
    CMapDocument& operator=(const CMapDocument&) = delete;

    // data folder + "/maps/"
    static QString MapsFolder(const QString& dataFolder);
    // data folder + "/maps/map.info"
    static QString PathIn(const QString& dataFolder);

    // Reads the file; on any failure the default document stands. Damaged: the file was kept
    // aside (KeptAside() names the copy, empty when even that failed).
    LoadResult Load(const QString& path);
    LoadResult LastLoad() const { return m_lastLoad; }
    QString KeptAside() const { return m_keptAside; }
    // Writes the whole document, replacing the file at once; false on failure, and when an
    // unreadable file stands there that could not be kept aside.
    bool Save(const QString& path);
    QByteArray ToBytes() const;
    void MakeDefault();

    tinyxml2::XMLDocument& Xml() { return m_doc; }
    tinyxml2::XMLElement* Root() const;
    tinyxml2::XMLElement* ImgInfo() const;
    tinyxml2::XMLElement* MapInfo() const;
    // The GlobalID counter: the last map id given out.
    qint64 LastId() const;
    // The id a new map gets: above the counter and above every map id present.
    qint64 NextMapId() const;
    // Appends a map record (id, name, image, desc, parentid 0) and moves the counter to its id.
    tinyxml2::XMLElement* AddMap(const QString& name, const QString& image, const QString& desc);
    tinyxml2::XMLElement* FindMapSource(qint64 id) const;
    tinyxml2::XMLElement* FindScene(qint64 id) const;
    // Removes the map's record and its SCENE; false when there is no record.
    bool RemoveMap(qint64 id);

    // A picture name from the document is used only when it is a bare file name.
    static bool IsBareFileName(const QString& name);
    // maps folder + name, empty when the name is not a bare file name.
    static QString PicturePath(const QString& mapsFolder, const QString& name);
    static QString Text(const tinyxml2::XMLElement* element, const char* attribute);
    static qint64 Int(const tinyxml2::XMLElement* element, const char* attribute, qint64 fallback = 0);

private:
    tinyxml2::XMLElement* Child(const char* name) const;
    void Complete();

    tinyxml2::XMLDocument m_doc;
    LoadResult m_lastLoad = Missing;
    QString m_keptAside;
    bool m_refuseSave = false;
};
