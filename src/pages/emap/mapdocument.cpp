/*
 * Keeps the map document as a tinyxml2 tree and moves it between memory and disk. The constructor
 * and every outcome of Load leave an EMAPDATA root with GlobalID, IMGINFO and MAPINFO under it,
 * and AddMap and NextMapId use these without null checks. A map's record and its scene are tied
 * together by having the same id. The elements handed out point into the tree: removing them, or
 * calling Load or MakeDefault, ends their life. Changes stay in memory until Save.
 */
#include "pages/emap/mapdocument.h"

#include "data/datafile.h"
#include "pages/emap/emapitemkey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using tinyxml2::XMLElement;

namespace {
constexpr qint64 kFirstCounter = 10000;
}

bool EmapItemKey::FromElement(const XMLElement* element, Key* key)
{
    if (!element || !element->Attribute("id"))
        return false;
    int64_t id = -1;
    // The upper limit leaves room for the shift by 11 bits in the key: 2^50 becomes 2^61, which
    // still fits a signed 64-bit number and stays positive.
    if (element->QueryInt64Attribute("id", &id) != tinyxml2::XML_SUCCESS || id < 0 || id > (Key(1) << 50))
        return false;
    // Whatever is not an IDEV is keyed as a hot point, so a map record and a hot point leading to
    // that map get the same key. Id 10001 gives 10001 * 2048 + 1024 = 20483072.
    if (qstrcmp(element->Name(), "IDEV") != 0) {
        *key = HotPoint(id);
        return true;
    }
    // A missing attribute reads as 0, and a type other than 1 is folded to 0 below. Device 5, type
    // 1, channel 3 gives 5 * 2048 + 512 + 3 = 10755. The channel check keeps a large channel from
    // spilling into the type bits.
    const qint64 type = CMapDocument::Int(element, "channelType");
    const qint64 channel = CMapDocument::Int(element, "channel");
    if (channel < 0 || channel >= kChannels)
        return false;
    *key = Device(id, type == 1 ? 1 : 0, int(channel));
    return true;
}

CMapDocument::CMapDocument()
{
    MakeDefault();
}

QString CMapDocument::MapsFolder(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/maps/");
}

QString CMapDocument::PathIn(const QString& dataFolder)
{
    return MapsFolder(dataFolder) + QStringLiteral("map.info");
}

void CMapDocument::MakeDefault()
{
    m_doc.Clear();
    XMLElement* root = m_doc.NewElement("EMAPDATA");
    m_doc.InsertEndChild(root);
    Complete();
}

// Files the program writes always hold the three children; others get the missing ones.
void CMapDocument::Complete()
{
    XMLElement* root = Root();
    // The order matters: GlobalID has to exist before IMGINFO is inserted, because it is the
    // anchor that insertion goes after. Children already present are left untouched.
    if (!Child("GlobalID")) {
        XMLElement* counter = m_doc.NewElement("GlobalID");
        counter->SetAttribute("id", int64_t(kFirstCounter));
        root->InsertFirstChild(counter);
    }
    if (!Child("IMGINFO"))
        root->InsertAfterChild(Child("GlobalID"), m_doc.NewElement("IMGINFO"));
    if (!Child("MAPINFO"))
        root->InsertEndChild(m_doc.NewElement("MAPINFO"));
}

CMapDocument::LoadResult CMapDocument::Load(const QString& path)
{
    // Both belong to the last load only, so a refusal caused by one file does not carry over to
    // the next.
    m_keptAside.clear();
    m_refuseSave = false;
    QFile file(path);
    if (!file.exists()) {
        MakeDefault();
        return m_lastLoad = Missing;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    m_doc.Clear();
    // A file that cannot be opened, breaks off while reading, is empty or does not parse counts as
    // damaged, and so does a well-formed one with another root element.
    const bool parsed = file.error() == QFileDevice::NoError && !bytes.isEmpty()
        && m_doc.Parse(bytes.constData(), size_t(bytes.size())) == tinyxml2::XML_SUCCESS;
    const XMLElement* root = parsed ? m_doc.RootElement() : nullptr;
    if (!root || qstrcmp(root->Name(), "EMAPDATA") != 0) {
        // When the copy fails, the file on disk is the only one left, so Save is blocked from
        // replacing it. The default document still takes its place in memory.
        m_keptAside = CDataFile::CopyAside(path);
        m_refuseSave = m_keptAside.isEmpty();
        MakeDefault();
        return m_lastLoad = Damaged;
    }
    Complete();
    return m_lastLoad = Loaded;
}

QByteArray CMapDocument::ToBytes() const
{
    tinyxml2::XMLPrinter printer;
    m_doc.Print(&printer);
    // CStrSize counts the terminating zero, which must not end up in the file.
    return QByteArray(printer.CStr(), int(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

bool CMapDocument::Save(const QString& path)
{
    // The block holds only while the unreadable file is still there; once it is gone there is
    // nothing to lose and saving works again.
    if (m_refuseSave && QFile::exists(path))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray bytes = ToBytes();
    if (!CDataFile::WritePrivate(path, bytes.constData(), bytes.size()))
        return false;
    m_refuseSave = false;
    return true;
}

XMLElement* CMapDocument::Root() const
{
    // The const methods hand out elements that callers may change, so constness here covers the
    // document object and not its tree.
    return const_cast<XMLElement*>(m_doc.RootElement());
}

XMLElement* CMapDocument::Child(const char* name) const
{
    XMLElement* root = Root();
    return root ? root->FirstChildElement(name) : nullptr;
}

XMLElement* CMapDocument::ImgInfo() const
{
    return Child("IMGINFO");
}

XMLElement* CMapDocument::MapInfo() const
{
    return Child("MAPINFO");
}

qint64 CMapDocument::LastId() const
{
    return Int(Child("GlobalID"), "id", kFirstCounter);
}

qint64 CMapDocument::NextMapId() const
{
    // Looking at the records as well guards against a counter that lags behind them: a counter of
    // 10000 with maps 10001 and 10005 gives 10006. Nothing is reserved here; two calls without an
    // AddMap between them return the same id.
    qint64 last = LastId();
    for (const XMLElement* img = ImgInfo()->FirstChildElement(); img; img = img->NextSiblingElement())
        last = qMax(last, Int(img, "id"));
    return last + 1;
}

XMLElement* CMapDocument::AddMap(const QString& name, const QString& image, const QString& desc)
{
    const qint64 id = NextMapId();
    XMLElement* img = m_doc.NewElement("IMG");
    img->SetAttribute("id", int64_t(id));
    img->SetAttribute("name", name.toUtf8().constData());
    img->SetAttribute("image", image.toUtf8().constData());
    img->SetAttribute("desc", desc.toUtf8().constData());
    img->SetAttribute("parentid", 0);
    ImgInfo()->InsertEndChild(img);
    // RemoveMap does not lower this counter, so the id of a deleted map is not given to a later
    // one.
    Child("GlobalID")->SetAttribute("id", int64_t(id));
    return img;
}

namespace {
XMLElement* FindById(XMLElement* parent, qint64 id)
{
    for (XMLElement* e = parent ? parent->FirstChildElement() : nullptr; e; e = e->NextSiblingElement())
        if (e->Attribute("id") && CMapDocument::Int(e, "id", -1) == id)
            return e;
    return nullptr;
}
} // namespace

XMLElement* CMapDocument::FindMapSource(qint64 id) const
{
    return FindById(ImgInfo(), id);
}

XMLElement* CMapDocument::FindScene(qint64 id) const
{
    return FindById(MapInfo(), id);
}

bool CMapDocument::RemoveMap(qint64 id)
{
    XMLElement* img = FindMapSource(id);
    if (!img)
        return false;
    // Pointers to the record and the scene are dead after this. Hot points in other scenes that
    // lead to this map are not touched.
    m_doc.DeleteNode(img);
    if (XMLElement* scene = FindScene(id))
        m_doc.DeleteNode(scene);
    return true;
}

bool CMapDocument::IsBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0))
        && QFileInfo(name).fileName() == name;
}

QString CMapDocument::PicturePath(const QString& mapsFolder, const QString& name)
{
    // A name with a path in it, such as "../a.png", gives an empty result, which keeps the path
    // inside the maps folder.
    if (!IsBareFileName(name))
        return {};
    QString folder = mapsFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

QString CMapDocument::Text(const XMLElement* element, const char* attribute)
{
    const char* value = element ? element->Attribute(attribute) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

qint64 CMapDocument::Int(const XMLElement* element, const char* attribute, qint64 fallback)
{
    int64_t value = fallback;
    // The fallback covers a null element, a missing attribute and text that is not a number alike,
    // so callers cannot tell these cases apart.
    if (!element || element->QueryInt64Attribute(attribute, &value) != tinyxml2::XML_SUCCESS)
        return fallback;
    return value;
}
