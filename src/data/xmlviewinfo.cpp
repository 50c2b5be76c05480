/*
 * Stores named views and the groups they belong to in one XML document, with groups and views in
 * separate sections tied together by the Groudid attribute. Each public call that needs the
 * content loads the file into its own XMLDocument through Open, so nothing is cached between
 * calls. Renaming and deleting go through Change, which finds an element by id, lets a callback
 * alter it and writes the result. Additions take their id from NextId, which serves both sections
 * from one counter. The element and attribute names, odd spellings included, are the file format
 * and must stay the same for reading and writing.
 */
#include "data/xmlviewinfo.h"

#include "core/appcontext.h"
#include "data/datahelpers.h"
#include "data/xmldocfile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <functional>

using namespace tinyxml2;

namespace {

void BuildDefault(XMLDocument& doc)
{
    XMLElement* root = CXmlDocFile::BeginRoot(doc, "utf-8", "ViewInfo");
    XMLElement* maxId = doc.NewElement("MaxID");
    // The counter holds the next id to hand out, not the last one used: a new document gives its
    // first element the id 0 and then stores 1.
    maxId->SetAttribute("value", "0");
    root->InsertEndChild(maxId);
    root->InsertEndChild(doc.NewElement("ViewGroud"));
    root->InsertEndChild(doc.NewElement("View"));
}

// Reads the document; a missing one is replaced by the default document, an unreadable one is left
// alone and reported.
int Open(XMLDocument& doc, XMLElement*& root)
{
    const QString path = XMLViewInfo::FilePath();
    if (path.isEmpty())
        return CXmlDocFile::ErrNoPath;
    switch (CXmlDocFile::Load(path, doc)) {
    case CXmlDocFile::Unreadable: return CXmlDocFile::ErrFile;
    case CXmlDocFile::Missing:
        // The default is built in doc itself, so the caller goes on with it as if it had been
        // loaded. Even a call that only reads can thus create the file.
        BuildDefault(doc);
        CXmlDocFile::Save(path, doc);
        break;
    case CXmlDocFile::Loaded: break;
    }
    root = doc.FirstChildElement("ViewInfo");
    if (!root) {
        // Well-formed but not ours: keep it, as an unreadable one.
        CXmlDocFile::KeepAside(path);
        return CXmlDocFile::ErrFile;
    }
    return 0;
}

int Write(const XMLDocument& doc)
{
    return CXmlDocFile::Save(XMLViewInfo::FilePath(), doc) ? 0 : CXmlDocFile::ErrFile;
}

XMLElement* Child(XMLDocument& doc, XMLElement* root, const char* name)
{
    XMLElement* el = root->FirstChildElement(name);
    if (!el) {
        // A document that lost one of its sections gets it back rather than failing every call.
        el = doc.NewElement(name);
        // Added in memory only; it reaches the file when the caller writes the document.
        root->InsertEndChild(el);
    }
    return el;
}

// Hands out the next id from MaxID; never an id that is already in the document, even when MaxID
// was lost or lowered by hand.
QString NextId(XMLDocument& doc, XMLElement* root)
{
    XMLElement* maxId = Child(doc, root, "MaxID");
    int next = CXmlDocFile::ToInt(maxId->Attribute("value"));
    // Groups and views share the counter, so both sections have to be searched. With MaxID at 5
    // and stored ids 3 and 7, next goes from 5 to 8; the new element gets "8" and MaxID becomes 9.
    for (const char* section : {"ViewGroud", "View"}) {
        const XMLElement* s = root->FirstChildElement(section);
        for (const XMLElement* e = s ? s->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
            const char* id = e->Attribute("id");
            // An id that HasNextId refuses is passed over, so that 1 is added only to ids that
            // have a successor.
            if (id && DataHelpers::HasNextId(CXmlDocFile::ToInt(id), "viewinfo.xml"))
                next = std::max(next, CXmlDocFile::ToInt(id) + 1);
        }
    }
    // The empty string tells the caller that no id is left; MaxID has not been touched at this
    // point.
    if (!DataHelpers::HasNextId(next, "viewinfo.xml"))
        return QString();
    maxId->SetAttribute("value", next + 1);
    return QString::number(next);
}

QString Attr(const XMLElement* el, const char* name)
{
    return CXmlDocFile::FromUtf8Attr(el, name);
}

int Change(const char* tag, const QString& id, const std::function<void(XMLElement*)>& change)
{
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int r = Open(doc, root))
        return r;
    XMLElement* el = XMLViewInfo::FindElement(root, tag, "id", id);
    // An unknown id ends the call before anything is altered or written.
    if (!el)
        return -1;
    // The callback may delete el, so el must not be used after this line.
    change(el);
    return Write(doc);
}

bool NameExists(const char* tag, const QString& name)
{
    XMLDocument doc;
    XMLElement* root = nullptr;
    // An empty name is answered without opening the file. False also covers a document that could
    // not be opened, so it does not prove that the name is free.
    if (name.isEmpty() || Open(doc, root) != 0)
        return false;
    return XMLViewInfo::FindElement(root, tag, "Name", name) != nullptr;
}

// Id text to name of every group; a repeated id keeps the last name.
void ReadGroups(const XMLElement* root, QMap<QString, QString>& groups)
{
    const XMLElement* list = root->FirstChildElement("ViewGroud");
    for (const XMLElement* g = list ? list->FirstChildElement("Groud") : nullptr; g; g = g->NextSiblingElement("Groud"))
        groups.insert(Attr(g, "id"), Attr(g, "Name"));
}

// The order must match the values arrays in AddView and LoadView, which are paired with this one
// by index. A new attribute has to be added in all three places, and the loop bound of 7 raised in
// both methods.
const char* const kWndAttrs[] = {"WndNo",      "RealPlayType", "DevID",      "ChannelNo",
                                 "PlayStatus", "ShowType",     "NerverFocus"};

} // namespace

QString XMLViewInfo::FilePath()
{
    const CAppContext* ctx = CAppContext::GetInstance();
    return ctx->strDataFolder.isEmpty() ? QString() : ctx->strViewInfoPath;
}

XMLElement* XMLViewInfo::FindElement(XMLElement* root, const char* tag, const char* attrName, const QString& attrValue)
{
    return CXmlDocFile::FindByAttribute(root, tag, attrName, attrValue);
}

int XMLViewInfo::CreateDefaultFile()
{
    const QString path = FilePath();
    if (path.isEmpty())
        return CXmlDocFile::ErrNoPath;
    XMLDocument doc;
    // The result is not needed, as the default is built whatever was found; the call is made for
    // the copy.
    CXmlDocFile::Load(path, doc); // an unreadable file is copied aside before it is replaced
    BuildDefault(doc);
    return Write(doc);
}

int XMLViewInfo::AddGroup(const QString& name)
{
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int r = Open(doc, root))
        return r;
    // Nothing here checks whether the name is taken: a caller that wants unique names asks
    // GroupNameExists first.
    XMLElement* groups = Child(doc, root, "ViewGroud");
    const QString id = NextId(doc, root);
    // Returning here leaves the file unchanged, because the document is written only at the end.
    if (id.isEmpty())
        return CXmlDocFile::ErrFile;
    XMLElement* group = doc.NewElement("Groud");
    group->SetAttribute("id", id.toUtf8().constData());
    group->SetAttribute("Name", name.toUtf8().constData());
    groups->InsertEndChild(group);
    return Write(doc);
}

int XMLViewInfo::RenameGroup(const QString& groupId, const QString& name)
{
    return Change("Groud", groupId, [&](XMLElement* el) { el->SetAttribute("Name", name.toUtf8().constData()); });
}

int XMLViewInfo::DeleteGroup(const QString& groupId)
{
    // The group's views go with it: left behind they could be neither listed nor deleted, and
    // their names would still be taken.
    return Change("Groud", groupId, [&](XMLElement* el) {
        // The callback gets only the group element, so the root is reached through its document.
        XMLElement* root = el->GetDocument()->FirstChildElement("ViewInfo");
        if (XMLElement* views = root ? root->FirstChildElement("View") : nullptr) {
            for (XMLElement* m = views->FirstChildElement("monitor"); m;) {
                // Taken before m may be deleted, since a freed element can no longer lead to its
                // sibling.
                XMLElement* next = m->NextSiblingElement("monitor");
                // Deleting group 4 removes the views whose Groudid is "4" and keeps one with "2".
                if (Attr(m, "Groudid") == groupId)
                    views->DeleteChild(m);
                m = next;
            }
        }
        // Comes last because it frees el, which was needed above to reach the document. Change
        // then writes once, so the group and its views leave the file in the same save.
        el->Parent()->DeleteChild(el);
    });
}

bool XMLViewInfo::GroupNameExists(const QString& name)
{
    return NameExists("Groud", name);
}

int XMLViewInfo::AddView(const CViewRecord& view)
{
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int r = Open(doc, root))
        return r;
    XMLElement* views = Child(doc, root, "View");
    // The view gets a new id; view.id is not read, and the new id is not passed back to the
    // caller.
    const QString id = NextId(doc, root);
    if (id.isEmpty())
        return CXmlDocFile::ErrFile;
    XMLElement* monitor = doc.NewElement("monitor");
    monitor->SetAttribute("id", id.toUtf8().constData());
    // Stored as given, without checking that such a group exists.
    monitor->SetAttribute("Groudid", view.Groudid.toUtf8().constData());
    monitor->SetAttribute("ScreenNumber", view.ScreenNumber.toUtf8().constData());
    monitor->SetAttribute("Name", view.Name.toUtf8().constData());
    for (const CViewWndRecord& w : view.windows) {
        XMLElement* wnd = doc.NewElement("Wnd");
        const QString* values[] = {&w.WndNo,      &w.RealPlayType, &w.DevID,      &w.ChannelNo,
                                   &w.PlayStatus, &w.ShowType,     &w.NerverFocus};
        for (int i = 0; i < 7; ++i)
            wnd->SetAttribute(kWndAttrs[i], values[i]->toUtf8().constData());
        monitor->InsertEndChild(wnd);
    }
    views->InsertEndChild(monitor);
    return Write(doc);
}

int XMLViewInfo::RenameView(const QString& viewId, const QString& name)
{
    return Change("monitor", viewId, [&](XMLElement* el) { el->SetAttribute("Name", name.toUtf8().constData()); });
}

int XMLViewInfo::DeleteView(const QString& viewId)
{
    // An element is removed through its parent in tinyxml2, and its Wnd children are freed with
    // it.
    return Change("monitor", viewId, [](XMLElement* el) { el->Parent()->DeleteChild(el); });
}

bool XMLViewInfo::ViewNameExists(const QString& name)
{
    return NameExists("monitor", name);
}

int XMLViewInfo::GetGroups(QMap<QString, QString>& groups)
{
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int r = Open(doc, root))
        return r;
    // Adds to the caller's map without clearing it. The keys are text, so the map lists id "10"
    // before id "2".
    ReadGroups(root, groups);
    return 0;
}

int XMLViewInfo::GetViewsOfGroup(QMap<QString, QString>& views, const QString& groupId)
{
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int r = Open(doc, root))
        return r;
    const XMLElement* list = root->FirstChildElement("View");
    for (const XMLElement* m = list ? list->FirstChildElement("monitor") : nullptr; m;
         m = m->NextSiblingElement("monitor")) {
        // A group that is unknown or has no views adds nothing, and the call still returns 0.
        if (Attr(m, "Groudid") == groupId)
            views.insert(Attr(m, "id"), Attr(m, "Name"));
    }
    return 0;
}

int XMLViewInfo::GetGroupsAndViews(QMap<QString, QString>& groups, QMap<QString, QMap<QString, QString>>& viewsByGroup)
{
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int r = Open(doc, root))
        return r;
    ReadGroups(root, groups);
    const XMLElement* views = root->FirstChildElement("View");
    // One pass over one load of the file sorts the views by group. A group without views gets no
    // entry in viewsByGroup, while a view whose Groudid matches no group still appears under that
    // id.
    for (const XMLElement* m = views ? views->FirstChildElement("monitor") : nullptr; m;
         m = m->NextSiblingElement("monitor"))
        viewsByGroup[Attr(m, "Groudid")].insert(Attr(m, "id"), Attr(m, "Name"));
    return 0;
}

int XMLViewInfo::LoadView(CViewRecord& view, const QString& viewId)
{
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int r = Open(doc, root))
        return r;
    const XMLElement* list = root->FirstChildElement("View");
    for (const XMLElement* m = list ? list->FirstChildElement("monitor") : nullptr; m;
         m = m->NextSiblingElement("monitor")) {
        // The record is left untouched until the id matches, so a result of -1 leaves it as the
        // caller passed it.
        if (Attr(m, "id") != viewId)
            continue;
        view.id = Attr(m, "id");
        view.Groudid = Attr(m, "Groudid");
        view.ScreenNumber = Attr(m, "ScreenNumber");
        view.Name = Attr(m, "Name");
        for (const XMLElement* w = m->FirstChildElement("Wnd"); w; w = w->NextSiblingElement("Wnd")) {
            CViewWndRecord rec;
            QString* values[] = {&rec.WndNo,      &rec.RealPlayType, &rec.DevID,      &rec.ChannelNo,
                                 &rec.PlayStatus, &rec.ShowType,     &rec.NerverFocus};
            for (int i = 0; i < 7; ++i)
                *values[i] = Attr(w, kWndAttrs[i]);
            // Windows are appended in document order to what the record already holds, so the
            // caller should pass one with an empty list.
            view.windows.append(rec);
        }
        return 0;
    }
    return -1;
}
