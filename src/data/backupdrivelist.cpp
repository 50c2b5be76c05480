/*
 * Keeps an ordered list of distinct drive paths and carries it to and from an XML file. Load
 * replaces the list and notes damage in m_damaged, which Save checks before it writes.
 * GetFirstDrive and GetNextDrive walk the list through the one shared m_cursor, so only one walk
 * can run at a time.
 */
#include "data/backupdrivelist.h"

#include "data/xmldocfile.h"

#include <tinyxml2.h>

using namespace tinyxml2;

int CBackupDriveList::Load(const char* path)
{
    if (!path)
        return CXmlDocFile::ErrNoPath;
    XMLDocument doc;
    const QString file = QString::fromUtf8(path);
    const XMLElement* root = nullptr;
    const int result = CXmlDocFile::LoadRoot(file, doc, "DrivesInfo", root, m_damaged);
    if (result == CXmlDocFile::ErrFile)
        return result; // the list stays as it was
    Clear();
    if (!root)
        return result;
    for (const XMLElement* d = root->FirstChildElement("Drive"); d; d = d->NextSiblingElement("Drive")) {
        const char* drive = d->Attribute("FilePath");
        if (!drive) {
            // The drives read before this element stay in the list, while the damage mark makes a
            // plain Save refuse to replace the file.
            m_damaged = true;
            CXmlDocFile::KeepAside(file);
            return -202;
        }
        AddDrive(QString::fromUtf8(drive));
    }
    return 0;
}

int CBackupDriveList::Save(const char* path, bool overwriteDamaged)
{
    if (const int refused = CXmlDocFile::CheckSave(path != nullptr, m_damaged, overwriteDamaged))
        return refused;
    XMLDocument doc;
    XMLElement* root = CXmlDocFile::BeginRoot(doc, "UTF-8", "DrivesInfo");
    for (const QString& drive : m_drives) {
        XMLElement* d = doc.NewElement("Drive");
        d->SetAttribute("FilePath", drive.toUtf8().constData());
        root->InsertEndChild(d);
    }
    return CXmlDocFile::SaveResult(QString::fromUtf8(path), doc, m_damaged);
}

bool CBackupDriveList::AddDrive(const QString& path)
{
    if (m_drives.contains(path))
        return false;
    m_drives.append(path);
    return true;
}

void CBackupDriveList::RemoveDrive(const QString& path)
{
    const int i = static_cast<int>(m_drives.indexOf(path));
    if (i < 0)
        return;
    m_drives.removeAt(i);
    // Removing the current drive ends the walk. Removing an earlier one shifts the cursor with its
    // drive: at cursor 2, removing index 0 gives 1, and the next call returns the drive that was
    // at 3.
    if (m_cursor == i)
        m_cursor = -1;
    else if (m_cursor > i)
        --m_cursor;
}

int CBackupDriveList::GetFirstDrive(QString& out)
{
    if (m_drives.isEmpty()) {
        m_cursor = -1;
        return -1;
    }
    m_cursor = 0;
    out = m_drives.first();
    return 0;
}

int CBackupDriveList::GetNextDrive(QString& out)
{
    // A cursor of -1 means no walk is under way, so this fails until GetFirstDrive is called;
    // running past the end sets it back to -1.
    if (m_cursor < 0 || ++m_cursor >= static_cast<int>(m_drives.size())) {
        m_cursor = -1;
        return -1;
    }
    out = m_drives.at(m_cursor);
    return 0;
}

void CBackupDriveList::Clear()
{
    m_drives.clear();
    m_cursor = -1;
}
