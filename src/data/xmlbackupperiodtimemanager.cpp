/*
 * Reads the week plan of backupPeriod.xml into days that own their periods, and writes it back as
 * a newly built document. Load drops the old plan, remembers the path and adds a week per Week
 * element with its periods in file order. Save goes to that path, and is refused after a load that
 * did not read the file fully unless the caller agrees.
 */
#include "data/xmlbackupperiodtimemanager.h"

#include "data/xmldocfile.h"

#include <tinyxml2.h>

using namespace tinyxml2;

CXmlBackupPeriodTimeManager::~CXmlBackupPeriodTimeManager() = default;

int CXmlBackupPeriodTimeManager::Load(const char* path)
{
    if (!CXmlDocFile::PathFits(path, PathBytes))
        return CXmlDocFile::ErrNoPath;
    // From here on the old plan is gone, also when reading the new file fails; only a refused path
    // leaves it in place.
    Clear();
    m_path = QByteArray(path);
    XMLDocument doc;
    const XMLElement* root = nullptr;
    if (const int result = CXmlDocFile::LoadRoot(QString::fromUtf8(m_path), doc, "BackupManager", root, m_damaged))
        return result;
    const XMLElement* weeks = root->FirstChildElement("Weeks");
    if (!weeks)
        return 0;
    for (const XMLElement* w = weeks->FirstChildElement("Week"); w; w = w->NextSiblingElement("Week")) {
        CXmlBackupWeek* week = AddWeek(CXmlDocFile::ToInt(w->Attribute("WeekNo")));
        // The index is not stored in the file but counted anew for each day, so three periods
        // become 0, 1 and 2 whatever indexes they had when saved.
        int index = 0;
        for (const XMLElement* p = w->FirstChildElement("Period"); p; p = p->NextSiblingElement("Period")) {
            week->AddPeriod(index++, CXmlDocFile::ToInt(p->Attribute("Status")),
                            CXmlDocFile::ToInt(p->Attribute("StartTime")), CXmlDocFile::ToInt(p->Attribute("EndTime")),
                            CXmlDocFile::ToInt(p->Attribute("type")));
        }
    }
    return 0;
}

int CXmlBackupPeriodTimeManager::Save(bool overwriteDamaged)
{
    if (const int refused = CXmlDocFile::CheckSave(!m_path.isEmpty(), m_damaged, overwriteDamaged))
        return refused;
    XMLDocument doc;
    XMLElement* root = CXmlDocFile::BeginRoot(doc, "UTF-8", "BackupManager");
    if (!m_weeks.empty()) {
        XMLElement* weeks = doc.NewElement("Weeks");
        root->InsertEndChild(weeks);
        for (const auto& week : m_weeks) {
            XMLElement* we = doc.NewElement("Week");
            we->SetAttribute("WeekNo", week->WeekNo);
            weeks->InsertEndChild(we);
            // This walk uses the week's own cursor, so saving disturbs a walk over its periods
            // that a caller has under way.
            for (CXmlBackupPeriod* p = week->GetFirstPeriod(); p; p = week->GetNextPeriod()) {
                XMLElement* pe = doc.NewElement("Period");
                pe->SetAttribute("Status", p->Status);
                pe->SetAttribute("StartTime", p->StartTime);
                pe->SetAttribute("EndTime", p->EndTime);
                pe->SetAttribute("type", p->type);
                we->InsertEndChild(pe);
            }
        }
    }
    return CXmlDocFile::SaveResult(QString::fromUtf8(m_path), doc, m_damaged);
}

void CXmlBackupPeriodTimeManager::Clear()
{
    m_weeks.clear();
}

// Does not look for an existing week of the same number; FindWeek returns the first one added.
CXmlBackupWeek* CXmlBackupPeriodTimeManager::AddWeek(int weekNo)
{
    m_weeks.push_back(std::make_unique<CXmlBackupWeek>(weekNo));
    return m_weeks.back().get();
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::FindWeek(int weekNo) const
{
    for (const auto& w : m_weeks) {
        if (w->WeekNo == weekNo)
            return w.get();
    }
    return nullptr;
}
