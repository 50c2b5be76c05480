#include "data/xmldocfile.h"

#include "data/datafile.h"
#include "data/datahelpers.h"

#include <QFile>

#include <tinyxml2.h>


using namespace tinyxml2;

namespace {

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

void PrintNode(const XMLNode* node, int depth, QByteArray& out, const CXmlDocFile::ElementFilter& skip)
{
    const QByteArray indent(depth * 4, ' ');
    if (const XMLDeclaration* decl = node->ToDeclaration()) {
        out += indent + "<?" + QByteArray(decl->Value()).trimmed() + " ?>\n";
    } else if (const XMLElement* el = node->ToElement()) {
        if (skip && skip(*el))
            return;
        out += indent + '<' + el->Name();
        for (const XMLAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
            out += ' ';
            out += a->Name();
            out += "=\"";
            Escape(a->Value(), out);
            out += '"';
        }
        const XMLNode* first = el->FirstChild();
        if (!first) {
            out += " />\n";
        } else if (first->ToText() && !first->NextSibling()) {
            out += '>';
            Escape(first->Value(), out);
            out += QByteArray("</") + el->Name() + ">\n";
        } else {
            out += ">\n";
            for (const XMLNode* c = first; c; c = c->NextSibling())
                PrintNode(c, depth + 1, out, skip);
            out += indent + "</" + el->Name() + ">\n";
        }
    } else if (const XMLText* text = node->ToText()) {
        out += indent;
        Escape(text->Value(), out);
        out += '\n';
    } else if (const XMLComment* comment = node->ToComment()) {
        out += indent + "<!--" + comment->Value() + "-->\n";
    }
}

} // namespace

CXmlDocFile::LoadState CXmlDocFile::Load(const QString& path, XMLDocument& doc)
{
    doc.Clear();
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        KeepAside(path);
        return Unreadable;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (doc.Parse(bytes.constData(), static_cast<size_t>(bytes.size())) != XML_SUCCESS) {
        doc.Clear();
        KeepAside(path);
        return Unreadable;
    }
    return Loaded;
}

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

bool CXmlDocFile::KeepAside(const QString& path)
{
    // Documents read on every call meet the same damaged file again and again: one copy of each
    // content is enough.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    QString copy = path + QStringLiteral(".bad");
    for (int n = 1; QFile::exists(copy) && n < 1000; ++n) {
        QFile old(copy);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
            return true;
        copy = path + QStringLiteral(".bad.%1").arg(n);
    }
    return !CDataFile::CopyAside(path).isEmpty();
}

QByteArray CXmlDocFile::Print(const XMLDocument& doc, const ElementFilter& skip)
{
    QByteArray out;
    for (const XMLNode* n = doc.FirstChild(); n; n = n->NextSibling())
        PrintNode(n, 0, out, skip);
    return out;
}

void CXmlDocFile::Begin(XMLDocument& doc, const char* encoding)
{
    doc.Clear();
    const QByteArray text = QByteArray("xml version=\"1.0\" encoding=\"") + encoding + '"';
    doc.InsertEndChild(doc.NewDeclaration(text.constData()));
}

XMLElement* CXmlDocFile::BeginRoot(XMLDocument& doc, const char* encoding, const char* rootName)
{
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
    return path && qstrlen(path) < uint(maxBytes);
}

int CXmlDocFile::ToInt(const char* text)
{
    return DataHelpers::ToInt(text);
}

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

XMLElement* CXmlDocFile::FindByAttribute(XMLElement* root, const char* tag, const char* attrName,
                                         const QString& attrValue)
{
    if (!root)
        return nullptr;
    const bool anyElement = !attrName || !*attrName;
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

QString CXmlDocFile::FromUtf8Attr(const XMLElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}
