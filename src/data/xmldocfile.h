#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// File access shared by the XML documents of the data folder: reading that tells a missing file from a
// damaged one (a damaged one is copied aside, never replaced), and writing in the classic TinyXML layout.
class CXmlDocFile
{
public:
    enum Result {
        Ok = 0,
        ErrNoPath = -101,  // no path or no document
        ErrFile = -102,    // cannot be read, parsed or written
        ErrDamaged = -103, // refused: the file on disk was not fully read and would be lost
        ErrNoRoot = -201,
    };
    enum LoadState {
        Loaded,
        Missing,
        Unreadable
    };

    // Reads and parses path into doc. An existing file that cannot be read or parsed is copied to
    // "<path>.bad" and left in place.
    static LoadState Load(const QString& path, tinyxml2::XMLDocument& doc);
    // Reads and parses path into doc; nothing is copied aside. False, with why, for a file that
    // cannot be read or parsed ("empty" for one without any element).
    static bool Parse(const QString& path, tinyxml2::XMLDocument& doc, QString* why);
    // How many times Load or Parse has read a file in this process; lets tests show how often a
    // document is read for one piece of work.
    static quint64 LoadCount();

    // Load followed by the root element check: 0, ErrFile or ErrNoRoot. `damaged` tells whether an
    // existing file was not usable (it has then been copied aside).
    static int LoadRoot(const QString& path, tinyxml2::XMLDocument& doc, const char* rootName,
                        const tinyxml2::XMLElement*& root, bool& damaged);

    // Save reported as a result code; a written file is no longer damaged.
    static int SaveResult(const QString& path, const tinyxml2::XMLDocument& doc, bool& damaged);

    // Writes doc atomically with mode 0600.
    static bool Save(const QString& path, const tinyxml2::XMLDocument& doc);

    // Copies a file that could not be used aside (CDataFile::CopyAside).
    static bool KeepAside(const QString& path);

    // Prints as the TinyXML printer does: declaration first, one element per line, four spaces per
    // level, childless elements closed with " />"; the content of an element that holds text stays
    // on its line as it is. The result always parses back to the same document: what would not
    // (text beside the root element, a declaration after other nodes) is left out. Elements for
    // which skip answers true are left out together with everything below them.
    using ElementFilter = std::function<bool(const tinyxml2::XMLElement&)>;
    static QByteArray Print(const tinyxml2::XMLDocument& doc, const ElementFilter& skip = {});

    // Starts an empty document with the declaration version "1.0" and the given encoding.
    static void Begin(tinyxml2::XMLDocument& doc, const char* encoding);
    // Begin followed by the root element; returns the root.
    static tinyxml2::XMLElement* BeginRoot(tinyxml2::XMLDocument& doc, const char* encoding, const char* rootName);

    // The checks before a document is written: ErrNoPath without a path, ErrDamaged when the file on
    // disk was not fully read and overwriteDamaged is not given; 0 when the save may go on.
    static int CheckSave(bool hasPath, bool damaged, bool overwriteDamaged);

    // True when path is given and fits a field of maxBytes bytes (terminator included). A path that
    // does not fit is refused rather than cut: a cut one would name another file.
    static bool PathFits(const char* path, int maxBytes);

    // Plain decimal conversion: optional sign and leading digits, no digits give 0; the low 32 bits
    // are kept, so unsigned texts such as "4294967295" come back as -1.
    static int ToInt(const char* text);

    // Bounded copy of a text into a fixed field of maxBytes bytes (terminator included), cut on a
    // UTF-8 character boundary.
    static QString Cut(const QString& text, int maxBytes);

    // Depth-first search below the children of `root` for the first `tag` element whose attribute
    // `attrName` equals `attrValue` (an empty attribute name accepts any element of that tag; an empty
    // value never matches, so an empty name finds no user, role, group or view). An element named
    // `tag` is not searched further down.
    static tinyxml2::XMLElement* FindByAttribute(tinyxml2::XMLElement* root, const char* tag, const char* attrName,
                                                 const QString& attrValue);

    static QString FromUtf8Attr(const tinyxml2::XMLElement* element, const char* name);
};
