/*
 * Reads XML files into tinyxml2 documents and writes documents back through a printer of its own,
 * whose output is meant to load back unchanged. A load goes through Load or LoadRoot to Parse, and
 * a file that exists but cannot be used is copied aside. The caller holds the damaged flag that
 * ties loading to saving: LoadRoot sets it, CheckSave refuses a save because of it, and SaveResult
 * clears it after a successful write. The only state kept here is a process-wide count of loads.
 */
#include "data/xmldocfile.h"

#include "data/datafile.h"
#include "data/datahelpers.h"

#include <QFile>

#include <tinyxml2.h>

#include <atomic>

#include <cstring>

using namespace tinyxml2;

namespace {

// Works on bytes, so UTF-8 sequences (all bytes 0x80 and above) pass through untouched. A null
// text adds nothing.
void Escape(const char* text, QByteArray& out)
{
    for (const char* p = text; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters become references, so a line break inside an attribute survives
            // the next load: byte 10 is written as &#x0A;. The longest result is six characters
            // plus the terminator, which fits the buffer.
            if (c < 32) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "&#x%02X;", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

// A text the parser drops (only spaces) keeps its spaces as references, so it loads back.
void EscapeText(const char* text, QByteArray& out)
{
    const char* p = text;
    while (*p == ' ')
        ++p;
    // A text of tabs or line breaks alone also takes this way, since Escape already turns those
    // into references.
    if (*p) {
        Escape(text, out);
        return;
    }
    for (p = text; *p; ++p)
        out += "&#x20;";
}

// Whether a node prints at all. The printer writes only what the parser reads back the same:
// empty texts, comments or unknown nodes that would end early, and declarations anywhere but at
// the start of the document are left out; so is text beside the root element (that is not XML).
bool Printable(const XMLNode* node, const CXmlDocFile::ElementFilter& skip)
{
    // A skipped element takes everything below it along, because PrintNode is never called for it.
    if (const XMLElement* el = node->ToElement())
        return !(skip && skip(*el));
    if (const XMLText* text = node->ToText())
        return *text->Value() && node->Parent() && !node->Parent()->ToDocument();
    if (node->ToComment())
        return !std::strstr(node->Value(), "-->");
    if (node->ToUnknown())
        return !std::strchr(node->Value(), '>');
    if (node->ToDeclaration()) {
        if (!node->Parent() || !node->Parent()->ToDocument() || std::strstr(node->Value(), "?>"))
            return false;
        // Several declarations in a row are allowed, but one that follows any other kind of node
        // is dropped.
        for (const XMLNode* n = node->PreviousSibling(); n; n = n->PreviousSibling()) {
            if (!n->ToDeclaration())
                return false;
        }
        return true;
    }
    return false;
}

// Returns the node itself when it prints, so loops must pass the next sibling to move on.
const XMLNode* NextPrintable(const XMLNode* node, const CXmlDocFile::ElementFilter& skip)
{
    while (node && !Printable(node, skip))
        node = node->NextSibling();
    return node;
}

// compact: inside an element that holds text, where every added blank would change the text.
void PrintNode(const XMLNode* node, int depth, bool compact, QByteArray& out, const CXmlDocFile::ElementFilter& skip)
{
    const QByteArray indent = compact ? QByteArray() : QByteArray(depth * 4, ' ');
    const char* newline = compact ? "" : "\n";
    if (const XMLDeclaration* decl = node->ToDeclaration()) {
        // The parsed value keeps the blank before the closing mark; without trimming, every load
        // and save would add another one.
        out += indent + "<?" + QByteArray(decl->Value()).trimmed() + " ?>" + newline;
    } else if (const XMLElement* el = node->ToElement()) {
        out += indent + '<' + el->Name();
        for (const XMLAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
            out += ' ';
            out += a->Name();
            out += "=\"";
            Escape(a->Value(), out);
            out += '"';
        }
        // The first child that prints decides the form: an element whose children are all filtered
        // out is closed as an empty one.
        const XMLNode* first = NextPrintable(el->FirstChild(), skip);
        if (!first) {
            out += QByteArray(" />") + newline;
            return;
        }
        // Once an ancestor holds text, everything below stays compact. Otherwise one printable
        // text child is enough: an element a with the text x and an empty child b prints as <a>x<b
        // /></a> on one line.
        bool holdsText = compact;
        for (const XMLNode* c = first; c && !holdsText; c = NextPrintable(c->NextSibling(), skip))
            holdsText = c->ToText() != nullptr;
        out += '>';
        if (!holdsText)
            out += '\n';
        for (const XMLNode* c = first; c; c = NextPrintable(c->NextSibling(), skip))
            PrintNode(c, depth + 1, holdsText, out, skip);
        // The element's own indent and final newline depend on its parent's mode, while the blank
        // before the closing tag depends on its own content.
        out += (holdsText ? QByteArray() : indent) + "</" + el->Name() + '>' + newline;
    } else if (const XMLText* text = node->ToText()) {
        // Indent and newline are empty here, since a printable text always makes its parent
        // compact.
        out += indent;
        EscapeText(text->Value(), out);
        out += newline;
    } else if (const XMLComment* comment = node->ToComment()) {
        out += indent + "<!--" + comment->Value() + "-->" + newline;
    } else if (const XMLUnknown* unknown = node->ToUnknown()) {
        out += indent + "<!" + unknown->Value() + '>' + newline;
    }
}

} // namespace

namespace {
std::atomic<quint64> g_loads{0};
} // namespace

quint64 CXmlDocFile::LoadCount()
{
    return g_loads.load();
}

bool CXmlDocFile::Parse(const QString& path, XMLDocument& doc, QString* why)
{
    ++g_loads;
    // Emptied before the file is opened, so a failed open does not leave the previous content
    // behind.
    doc.Clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const XMLError error = doc.Parse(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (error == XML_SUCCESS)
        return true;
    // The error text has to be taken before Clear, which resets the document's error.
    if (why)
        *why = error == XML_ERROR_EMPTY_DOCUMENT ? QStringLiteral("empty") : QString::fromUtf8(doc.ErrorStr());
    doc.Clear();
    return false;
}

CXmlDocFile::LoadState CXmlDocFile::Load(const QString& path, XMLDocument& doc)
{
    doc.Clear();
    if (path.isEmpty() || !QFile::exists(path)) {
        // Parse counts its own calls; a missing file never gets there and is counted here, so each
        // Load counts once.
        ++g_loads;
        return Missing;
    }
    if (!Parse(path, doc, nullptr)) {
        KeepAside(path);
        return Unreadable;
    }
    return Loaded;
}

// ErrFile covers two cases that only the damaged flag separates: false for a missing file, true
// for an unreadable one. On Ok, root points into doc and is valid only as long as doc keeps its
// content.
int CXmlDocFile::LoadRoot(const QString& path, XMLDocument& doc, const char* rootName, const XMLElement*& root,
                          bool& damaged)
{
    root = nullptr;
    const LoadState state = Load(path, doc);
    damaged = (state == Unreadable);
    if (state != Loaded)
        return ErrFile;
    root = doc.FirstChildElement(rootName);
    if (!root) {
        damaged = true;
        KeepAside(path);
        return ErrNoRoot;
    }
    return Ok;
}

// A failed write leaves damaged as it was, so a later CheckSave still refuses to overwrite the
// file.
int CXmlDocFile::SaveResult(const QString& path, const XMLDocument& doc, bool& damaged)
{
    if (!Save(path, doc))
        return ErrFile;
    damaged = false;
    return Ok;
}

bool CXmlDocFile::Save(const QString& path, const XMLDocument& doc)
{
    if (path.isEmpty())
        return false;
    const QByteArray bytes = Print(doc);
    return CDataFile::WritePrivate(path, bytes.constData(), bytes.size());
}

// Load and LoadRoot ignore the result, so a copy that fails does not change what they report.
bool CXmlDocFile::KeepAside(const QString& path)
{
    return !CDataFile::CopyAside(path).isEmpty();
}

QByteArray CXmlDocFile::Print(const XMLDocument& doc, const ElementFilter& skip)
{
    QByteArray out;
    for (const XMLNode* n = NextPrintable(doc.FirstChild(), skip); n; n = NextPrintable(n->NextSibling(), skip))
        PrintNode(n, 0, false, out, skip);
    // An empty file does not parse: a document with nothing to print is written as a declaration.
    if (out.isEmpty())
        out = "<?xml version=\"1.0\" ?>\n";
    return out;
}

// The encoding is only named in the declaration; no text is converted to it.
void CXmlDocFile::Begin(XMLDocument& doc, const char* encoding)
{
    doc.Clear();
    const QByteArray text = QByteArray("xml version=\"1.0\" encoding=\"") + encoding + '"';
    doc.InsertEndChild(doc.NewDeclaration(text.constData()));
}

XMLElement* CXmlDocFile::BeginRoot(XMLDocument& doc, const char* encoding, const char* rootName)
{
    // The declaration must go in before the root, as Printable drops one that follows an element.
    Begin(doc, encoding);
    XMLElement* root = doc.NewElement(rootName);
    doc.InsertEndChild(root);
    return root;
}

int CXmlDocFile::CheckSave(bool hasPath, bool damaged, bool overwriteDamaged)
{
    if (!hasPath)
        return ErrNoPath;
    if (damaged && !overwriteDamaged)
        return ErrDamaged;
    return Ok;
}

bool CXmlDocFile::PathFits(const char* path, int maxBytes)
{
    // Strictly less leaves room for the terminating zero: with maxBytes 4, "abc" fits and "abcd"
    // does not.
    return path && qstrlen(path) < uint(maxBytes);
}

int CXmlDocFile::ToInt(const char* text)
{
    return DataHelpers::ToInt(text);
}

// The limit counts UTF-8 bytes including a terminating zero. For "aé" (61 C3 A9) and maxBytes 3, n
// starts at 2 on the continuation byte A9, steps back to 1 and leaves "a".
QString CXmlDocFile::Cut(const QString& text, int maxBytes)
{
    QByteArray utf8 = text.toUtf8();
    if (maxBytes <= 0)
        return QString();
    if (utf8.size() <= maxBytes - 1)
        return text;
    int n = maxBytes - 1;
    // Step back over continuation bytes so no character is split.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    return QString::fromUtf8(utf8.left(n));
}

// Searches depth first below root, without testing root itself. A null or empty attrName accepts
// the first element with the tag.
XMLElement* CXmlDocFile::FindByAttribute(XMLElement* root, const char* tag, const char* attrName,
                                         const QString& attrValue)
{
    if (!root)
        return nullptr;
    const bool anyElement = !attrName || !*attrName;
    // An empty value finds nothing, even where an element carries the attribute with an empty
    // text.
    if (!anyElement && attrValue.isEmpty())
        return nullptr;
    const QByteArray value = attrValue.toUtf8();
    struct Search
    {
        const char* tag;
        const char* attrName;
        bool anyElement;
        const QByteArray& value;
        XMLElement* operator()(XMLElement* el) const
        {
            // An element with the right tag ends its branch whether or not the attribute matches;
            // elements nested in it are not searched.
            if (qstrcmp(el->Name(), tag) == 0) {
                if (anyElement)
                    return el;
                const char* v = el->Attribute(attrName);
                return (v && value == v) ? el : nullptr;
            }
            for (XMLElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement()) {
                if (XMLElement* found = (*this)(c))
                    return found;
            }
            return nullptr;
        }
    } search{tag, attrName, anyElement, value};
    for (XMLElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (XMLElement* found = search(c))
            return found;
    }
    return nullptr;
}

// An absent attribute gives a null QString and an empty one a non-null empty QString; isEmpty is
// true for both.
QString CXmlDocFile::FromUtf8Attr(const XMLElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}
