/*
 * Keeps tour plans and schedules in memory and moves them to and from one XML document. Load
 * empties the scheme, remembers the path and fills the lists through ReadDocument; Save turns the
 * lists back into a document through BuildDocument and writes it to that same path, so a Load has
 * to come first. The damaged flag links the two: a file that was not read completely blocks a
 * plain Save. New plan ids come from a counter stored with the plans, and removing plans by id or
 * name also drops the schedule items that refer to them.
 */
#include "data/xmlmonitorscheme.h"

#include "data/listwalk.h"
#include "data/datahelpers.h"
#include "data/xmldocfile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <unordered_set>

using namespace tinyxml2;

namespace {

// Reads a required attribute; on a miss `missing` names it.
bool Need(const XMLElement* el, const char* name, const char*& value, const char*& missing)
{
    // The text belongs to the document and is valid just while that document lives. An attribute
    // that is present but empty counts as found; ToInt then makes 0 of it.
    value = el->Attribute(name);
    if (!value)
        missing = name;
    return value != nullptr;
}

// Linear search in list order, so among duplicates the first one wins. The list keeps ownership of
// the object returned.
template <class T, class Pred>
T* FindIn(const std::vector<std::unique_ptr<T>>& list, Pred pred)
{
    for (const auto& p : list) {
        if (pred(*p))
            return p.get();
    }
    return nullptr;
}

} // namespace

XMLMonitorScheme::~XMLMonitorScheme() = default;

// Hands the code back so that a failure fits in one return statement. Success does not clear the
// text, so it is meaningful just after a non-zero result of Load or Save.
int XMLMonitorScheme::Fail(int code, const QString& text)
{
    m_lastError = text;
    return code;
}

int XMLMonitorScheme::Load(const char* path)
{
    // Checked before anything is cleared: a refused path leaves the current scheme and its path as
    // they were.
    if (!CXmlDocFile::PathFits(path, PathBytes))
        return Fail(CXmlDocFile::ErrNoPath, QStringLiteral("Invalid Param"));
    ClearProjects();
    ClearPlans();
    // Set before the file is read, so that after loading a missing file Save can create it there.
    m_path = QByteArray(path);
    m_damaged = false;

    XMLDocument doc;
    const QString file = QString::fromUtf8(m_path);
    const CXmlDocFile::LoadState state = CXmlDocFile::Load(file, doc);
    if (state != CXmlDocFile::Loaded) {
        // A missing file has nothing to lose and leaves the flag false; one that exists but could
        // not be read makes a plain Save refuse.
        m_damaged = (state == CXmlDocFile::Unreadable);
        return Fail(CXmlDocFile::ErrFile, QStringLiteral("Load File Failed"));
    }
    const int result = ReadDocument(doc);
    if (result != 0) {
        // The file parsed, so CXmlDocFile::Load made no copy and it is made here. What was read
        // before the failure stays in the lists; the flag keeps a plain Save from writing that
        // part over the whole file.
        m_damaged = true;
        CXmlDocFile::KeepAside(file);
    }
    return result;
}

int XMLMonitorScheme::ReadDocument(const XMLDocument& doc)
{
    const XMLElement* root = doc.FirstChildElement("MonitorScheme");
    if (!root)
        return Fail(CXmlDocFile::ErrNoRoot, QStringLiteral("Not Found Root Node"));

    const char* missing = nullptr;
    // Captures by reference, so it reports what `missing` holds when called. The || chains stop at
    // the first failing Need: a Task without windows and time reports windows.
    auto missingAttr = [&]() {
        return Fail(-202, QStringLiteral("Not Found Attribute=[%1]").arg(QString::fromLatin1(missing)));
    };

    if (const XMLElement* plans = root->FirstChildElement("Plans")) {
        const char* v = nullptr;
        if (!Need(plans, "idCreator", v, missing))
            return missingAttr();
        // The counter holds the last id handed out. Without a Plans element it stays at the 0 set
        // by ClearPlans.
        m_idCreator = CXmlDocFile::ToInt(v);
        for (const XMLElement* pe = plans->FirstChildElement("Plan"); pe; pe = pe->NextSiblingElement("Plan")) {
            const char *idText = nullptr, *name = nullptr;
            if (!Need(pe, "idPlan", idText, missing) || !Need(pe, "name", name, missing))
                return missingAttr();
            auto* plan = new CMonitorPlan(CXmlDocFile::ToInt(idText), QString::fromUtf8(name));
            // Owned by the list before its tasks are read, so the early returns below do not leak
            // it.
            m_plans.emplace_back(plan);
            for (const XMLElement* te = pe->FirstChildElement("Task"); te; te = te->NextSiblingElement("Task")) {
                const char *tid = nullptr, *windows = nullptr, *tname = nullptr, *time = nullptr;
                if (!Need(te, "id", tid, missing) || !Need(te, "windows", windows, missing)
                    || !Need(te, "name", tname, missing) || !Need(te, "time", time, missing))
                    return missingAttr();
                const int count = CXmlDocFile::ToInt(windows);
                auto* task = new XMLTask(CXmlDocFile::ToInt(tid), QString::fromUtf8(tname), count,
                                         CXmlDocFile::ToInt(time));
                plan->AddTask(task);
                // Done before the Window elements are read, as each of them looks up its slot with
                // GetWindow.
                task->EnsureWindows(count);
                for (const XMLElement* we = te->FirstChildElement("Window"); we;
                     we = we->NextSiblingElement("Window")) {
                    const char* no = nullptr;
                    if (!Need(we, "wndNO", no, missing))
                        return missingAttr();
                    // wndNO counts from 1 and slots from 0: wndNO 1 is slot 0, while wndNO 0 gives
                    // -1 and is skipped below.
                    const int slot = CXmlDocFile::ToInt(no) - 1;
                    XMLWindow* window = task->GetWindow(slot);
                    // A window without a usable slot is passed over together with its channels;
                    // unlike a missing attribute this does not fail the load.
                    if (slot < 0 || slot >= XMLTask::MaxWindows || !window)
                        continue;
                    for (const XMLElement* ce = we->FirstChildElement("Channel"); ce;
                         ce = ce->NextSiblingElement("Channel")) {
                        const char *cid = nullptr, *cno = nullptr, *sub = nullptr, *span = nullptr, *preset = nullptr;
                        if (!Need(ce, "id", cid, missing) || !Need(ce, "no", cno, missing)
                            || !Need(ce, "subStream", sub, missing) || !Need(ce, "timeSpan", span, missing)
                            || !Need(ce, "presetPos", preset, missing))
                            return missingAttr();
                        window->AddChannel(CXmlDocFile::ToInt(cid), CXmlDocFile::ToInt(cno), CXmlDocFile::ToInt(sub),
                                           CXmlDocFile::ToInt(span), CXmlDocFile::ToInt(preset));
                    }
                }
            }
        }
    }

    const XMLElement* projects = root->FirstChildElement("Projects");
    // Projects is optional, as Plans is: a document with nothing but its root loads as an empty
    // scheme.
    if (!projects)
        return 0;
    for (const XMLElement* pe = projects->FirstChildElement("Project"); pe; pe = pe->NextSiblingElement("Project")) {
        const char* name = nullptr;
        if (!Need(pe, "name", name, missing))
            return missingAttr();
        XMLProject* project = CreateProject(name);
        for (const XMLElement* ie = pe->FirstChildElement("ITask"); ie; ie = ie->NextSiblingElement("ITask")) {
            const char *id = nullptr, *begin = nullptr, *end = nullptr;
            if (!Need(ie, "id", id, missing) || !Need(ie, "beginTime", begin, missing)
                || !Need(ie, "endTime", end, missing))
                return missingAttr();
            project->AddItemTask(CXmlDocFile::ToInt(id), CXmlDocFile::ToInt(begin), CXmlDocFile::ToInt(end));
        }
    }
    return 0;
}

int XMLMonitorScheme::Save(bool overwriteDamaged)
{
    if (m_path.isEmpty())
        return Fail(CXmlDocFile::ErrNoPath, QStringLiteral("Invalid Param"));
    if (m_damaged && !overwriteDamaged)
        return Fail(CXmlDocFile::ErrDamaged, QStringLiteral("Document Not Fully Loaded"));
    XMLDocument doc;
    const int built = BuildDocument(doc);
    if (built < 0)
        return Fail(built, QStringLiteral("Packet XML Failed"));
    if (!CXmlDocFile::Save(QString::fromUtf8(m_path), doc))
        return Fail(CXmlDocFile::ErrFile, QStringLiteral("Save File Failed"));
    // Later saves need no consent now. A failed write returns earlier and leaves the flag as it
    // was.
    m_damaged = false;
    return 0;
}

int XMLMonitorScheme::BuildDocument(XMLDocument& doc)
{
    XMLElement* root = CXmlDocFile::BeginRoot(doc, "UTF-8", "MonitorScheme");
    // The id counter is written as part of Plans. With no plan left neither is stored, and after
    // the next load the first new plan gets id 1.
    if (!m_plans.empty()) {
        XMLElement* plansEl = doc.NewElement("Plans");
        plansEl->SetAttribute("idCreator", m_idCreator);
        root->InsertEndChild(plansEl);
        for (const auto& plan : m_plans) {
            XMLElement* pe = doc.NewElement("Plan");
            pe->SetAttribute("idPlan", plan->GetId());
            pe->SetAttribute("name", plan->GetName().toUtf8().constData());
            plansEl->InsertEndChild(pe);
            for (XMLTask* task = plan->GetFirstTask(); task; task = plan->GetNextTask()) {
                XMLElement* te = doc.NewElement("Task");
                te->SetAttribute("id", task->GetId());
                te->SetAttribute("name", task->GetName().toUtf8().constData());
                te->SetAttribute("windows", task->GetWindowCount());
                te->SetAttribute("time", task->GetTime());
                pe->InsertEndChild(te);
                // The second bound matches the slot range ReadDocument accepts, whatever count the
                // task reports.
                for (int slot = 0; slot < task->GetWindowCount() && slot < XMLTask::MaxWindows; ++slot) {
                    XMLWindow* window = task->GetWindow(slot);
                    if (!window)
                        continue;
                    XMLElement* we = doc.NewElement("Window");
                    // Undoes the minus 1 of ReadDocument: window number 0 is written as wndNO 1.
                    we->SetAttribute("wndNO", window->GetNumber() + 1);
                    te->InsertEndChild(we);
                    for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel()) {
                        XMLElement* ce = doc.NewElement("Channel");
                        ce->SetAttribute("id", c->id);
                        ce->SetAttribute("no", c->no);
                        ce->SetAttribute("subStream", c->subStream);
                        ce->SetAttribute("timeSpan", c->timeSpan);
                        ce->SetAttribute("presetPos", c->presetPos);
                        we->InsertEndChild(ce);
                    }
                }
            }
        }
    }
    if (!m_projects.empty()) {
        XMLElement* projectsEl = doc.NewElement("Projects");
        root->InsertEndChild(projectsEl);
        for (const auto& project : m_projects) {
            XMLElement* pe = doc.NewElement("Project");
            pe->SetAttribute("name", project->GetName().toUtf8().constData());
            projectsEl->InsertEndChild(pe);
            // This walk uses the project's single cursor, so a walk a caller has under way over
            // the same items does not keep its place across a Save.
            for (XMLItemTask* item = project->GetFirstItemTask(); item; item = project->GetNextItemTask()) {
                XMLElement* ie = doc.NewElement("ITask");
                ie->SetAttribute("id", item->id);
                // Written as unsigned; ToInt keeps the low 32 bits on reading, so -1 goes out as
                // 4294967295 and comes back as -1.
                ie->SetAttribute("beginTime", static_cast<unsigned>(item->beginTime));
                ie->SetAttribute("endTime", static_cast<unsigned>(item->endTime));
                pe->InsertEndChild(ie);
            }
        }
    }
    return 0;
}

// Increments the counter before using it: at 5 the new plan gets id 6 and the counter stays at 6.
// The scheme owns the plan, and the name is not checked for duplicates; PlanNameExists is there
// for that.
CMonitorPlan* XMLMonitorScheme::CreatePlan(const char* name)
{
    if (!name || !DataHelpers::HasNextId(m_idCreator, "MonitorScheme.xml"))
        return nullptr;
    auto* plan = new CMonitorPlan(++m_idCreator, QString::fromUtf8(name));
    m_plans.emplace_back(plan);
    return plan;
}

// Takes ownership of the plan and replaces the id it came with. After -1 a non-null plan is gone
// as well, so the caller must not touch the pointer again.
int XMLMonitorScheme::AddPlan(CMonitorPlan* plan)
{
    if (!plan)
        return -1;
    if (!DataHelpers::HasNextId(m_idCreator, "MonitorScheme.xml")) {
        delete plan;
        return -1;
    }
    plan->SetId(++m_idCreator);
    m_plans.emplace_back(plan);
    return 0;
}

CMonitorPlan* XMLMonitorScheme::FindPlan(int id) const
{
    return FindIn(m_plans, [id](const CMonitorPlan& p) { return p.GetId() == id; });
}

// Compares the whole name, case included. A null name finds nothing, which also makes
// PlanNameExists answer false for it.
CMonitorPlan* XMLMonitorScheme::FindPlanByName(const char* name) const
{
    if (!name)
        return nullptr;
    const QString wanted = QString::fromUtf8(name);
    return FindIn(m_plans, [&](const CMonitorPlan& p) { return p.GetName() == wanted; });
}

bool XMLMonitorScheme::PlanNameExists(const char* name) const
{
    return FindPlanByName(name) != nullptr;
}

// Removes the first plan with this id, and its items from every project, so no schedule keeps
// pointing at it. An unknown id gives -1 and changes nothing.
int XMLMonitorScheme::RemovePlan(int id)
{
    for (size_t i = 0; i < m_plans.size(); ++i) {
        if (m_plans[i]->GetId() != id)
            continue;
        for (const auto& project : m_projects)
            project->RemoveItemTasksOfPlan(id);
        m_plans.erase(m_plans.begin() + static_cast<long>(i));
        // The walk is told which index went instead of being reset to -1 as in RemovePlans.
        listwalk::Removed(m_planCursor, static_cast<int>(i));
        return 0;
    }
    return -1;
}

int XMLMonitorScheme::RemovePlans(const std::vector<int>& ids)
{
    // A set makes each lookup cheap and absorbs repeated ids: with plans 3 and 4, the list 3, 3, 9
    // removes one plan and returns 1.
    const std::unordered_set<int> wanted(ids.begin(), ids.end());
    const size_t before = m_plans.size();
    m_plans.erase(
        std::remove_if(m_plans.begin(), m_plans.end(),
                       [&wanted](const std::unique_ptr<CMonitorPlan>& p) { return wanted.count(p->GetId()) > 0; }),
        m_plans.end());
    const int removed = static_cast<int>(before - m_plans.size());
    // With no plan removed, the projects and the cursor stay untouched, even if schedule items
    // carry one of the ids.
    if (removed == 0)
        return 0;
    m_planCursor = -1;
    for (const auto& project : m_projects)
        project->RemoveItemTasksOfPlans(wanted);
    return removed;
}

// Finds the first plan of that name and removes it by id, so its schedule items go too. A null
// name gives 0, an unknown one -1.
int XMLMonitorScheme::RemovePlanByName(const char* name)
{
    if (!name)
        return 0;
    CMonitorPlan* plan = FindPlanByName(name);
    if (!plan)
        return -1;
    RemovePlan(plan->GetId());
    return 0;
}

// Also restarts the id counter, so ids are handed out from 1 again. Items in the projects are not
// touched; Load clears the projects itself.
void XMLMonitorScheme::ClearPlans()
{
    m_plans.clear();
    m_planCursor = -1;
    m_idCreator = 0;
}

// Starts the scheme's one plan walk, which GetNextPlan continues. Both share m_planCursor, so two
// walks over the plans cannot be nested.
CMonitorPlan* XMLMonitorScheme::GetFirstPlan()
{
    return listwalk::First(m_plans, m_planCursor);
}

CMonitorPlan* XMLMonitorScheme::GetNextPlan()
{
    return listwalk::Next(m_plans, m_planCursor);
}

// Adds a project even if the name is already in use. The scheme owns it; the pointer stays valid
// while the vector grows, as the vector holds pointers and not the projects themselves.
XMLProject* XMLMonitorScheme::CreateProject(const char* name)
{
    if (!name)
        return nullptr;
    m_projects.push_back(std::make_unique<XMLProject>(QString::fromUtf8(name)));
    return m_projects.back().get();
}

// The scheme takes ownership, so the caller must not delete the project afterwards.
int XMLMonitorScheme::AddProject(XMLProject* project)
{
    if (!project)
        return -1;
    m_projects.emplace_back(project);
    return 0;
}

XMLProject* XMLMonitorScheme::FindProject(const char* name) const
{
    if (!name)
        return nullptr;
    const QString wanted = QString::fromUtf8(name);
    return FindIn(m_projects, [&](const XMLProject& p) { return p.GetName() == wanted; });
}

bool XMLMonitorScheme::ProjectExists(const char* name) const
{
    return FindProject(name) != nullptr;
}

// Removes the first project of that name. An unknown name also gives 0; -1 is kept for a null
// name.
int XMLMonitorScheme::RemoveProject(const char* name)
{
    if (!name)
        return -1;
    const QString wanted = QString::fromUtf8(name);
    for (size_t i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i]->GetName() == wanted) {
            m_projects.erase(m_projects.begin() + static_cast<long>(i));
            // Erasing shifts the later projects, so a walk has to start again with
            // GetFirstProject.
            m_projectCursor = -1;
            break;
        }
    }
    return 0;
}

void XMLMonitorScheme::ClearProjects()
{
    m_projects.clear();
    m_projectCursor = -1;
}

XMLProject* XMLMonitorScheme::GetFirstProject()
{
    return listwalk::First(m_projects, m_projectCursor);
}

XMLProject* XMLMonitorScheme::GetNextProject()
{
    return listwalk::Next(m_projects, m_projectCursor);
}
