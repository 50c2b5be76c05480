/*
 * Manages the items of one schedule, kept in the order they were added. Lookup and single removal
 * go by plan id and begin time together, bulk removal by plan id alone. Whatever removes an item
 * resets the walk cursor.
 */
#include "data/xmlproject.h"

#include "data/listwalk.h"
#include "data/xmldocfile.h"

#include <algorithm>

// NameBytes includes the terminator, leaving 63 bytes of UTF-8: of 40 two-byte characters 31 are
// kept, 62 bytes.
XMLProject::XMLProject(const QString& name) : m_name(CXmlDocFile::Cut(name, NameBytes))
{
}

XMLProject::~XMLProject() = default;

void XMLProject::SetName(const QString& name)
{
    m_name = CXmlDocFile::Cut(name, NameBytes);
}

// Does not look for an equal item first; HasItemTask tells. The project owns the item returned.
XMLItemTask* XMLProject::AddItemTask(int id, int beginTime, int endTime)
{
    m_items.push_back(std::make_unique<XMLItemTask>(id, beginTime, endTime));
    return m_items.back().get();
}

// endTime plays no part in the match.
XMLItemTask* XMLProject::FindItemTask(int id, int beginTime) const
{
    for (const auto& item : m_items) {
        if (item->id == id && item->beginTime == beginTime)
            return item.get();
    }
    return nullptr;
}

bool XMLProject::HasItemTask(int id, int beginTime) const
{
    return FindItemTask(id, beginTime) != nullptr;
}

int XMLProject::RemoveItemTask(int id, int beginTime)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->id == id && m_items[i]->beginTime == beginTime) {
            m_items.erase(m_items.begin() + static_cast<long>(i));
            m_cursor = -1;
            return 0;
        }
    }
    return -1;
}

int XMLProject::RemoveItemTasksOfPlan(int id)
{
    return RemoveItemTasksOfPlans({id});
}

int XMLProject::RemoveItemTasksOfPlans(const std::unordered_set<int>& ids)
{
    const size_t before = m_items.size();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&ids](const std::unique_ptr<XMLItemTask>& item) { return ids.count(item->id) > 0; }),
                  m_items.end());
    // A walk under way goes on undisturbed when nothing was removed.
    if (m_items.size() != before)
        m_cursor = -1;
    return 0;
}

void XMLProject::ClearItemTasks()
{
    m_items.clear();
    m_cursor = -1;
}

XMLItemTask* XMLProject::GetFirstItemTask()
{
    return listwalk::First(m_items, m_cursor);
}

XMLItemTask* XMLProject::GetNextItemTask()
{
    return listwalk::Next(m_items, m_cursor);
}

// Takes over the name but appends the items to those already here; call ClearItemTasks first for
// an exact copy.
int XMLProject::CopyFrom(const XMLProject* other)
{
    if (!other)
        return -1;
    m_name = other->m_name;
    const size_t n = other->m_items.size(); // copying from itself appends each item once
    for (size_t i = 0; i < n; ++i)
        m_items.emplace_back(other->m_items[i]->Clone());
    return 0;
}

// The caller owns the copy, for instance to pass it to XMLMonitorScheme::AddProject.
XMLProject* XMLProject::Clone() const
{
    auto* copy = new XMLProject(QString());
    copy->CopyFrom(this);
    return copy;
}
