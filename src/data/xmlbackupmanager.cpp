/*
 * Reads backup.xml into settings, disks and channels held in memory, and writes them back as a
 * newly built document. Load empties both lists, remembers the path and fills the lists through
 * AddDisk and AddChannel; Save later writes to that same path. A load that did not read the file
 * fully is kept in m_damaged, which makes Save refuse unless the caller agrees to overwrite. The
 * disk list and the channel list each have one cursor, shared by everyone who walks that list with
 * the GetFirst and GetNext methods.
 */
#include "data/xmlbackupmanager.h"

#include "data/listwalk.h"

#include <tinyxml2.h>

using namespace tinyxml2;

CXmlBackUpManager::~CXmlBackUpManager() = default;

int CXmlBackUpManager::Load(const char* path)
{
    // A path that does not fit is refused before anything is cleared, so the lists and the path of
    // the previous load stay in place.
    if (!CXmlDocFile::PathFits(path, PathBytes))
        return CXmlDocFile::ErrNoPath;
    ClearChannels();
    ClearDisks();
    // Set before the file is read, so Save and Path refer to this file even when the load fails
    // below.
    m_path = QByteArray(path);
    XMLDocument doc;
    const XMLElement* root = nullptr;
    if (const int result = CXmlDocFile::LoadRoot(QString::fromUtf8(m_path), doc, "BackupManager", root, m_damaged))
        return result;
    // The settings are not reset first: without a Maininfo element they keep the values they had,
    // which on a new object are the header's defaults.
    if (const XMLElement* info = root->FirstChildElement("Maininfo")) {
        PacketTime = CXmlDocFile::ToInt(info->Attribute("PacketTime"));
        Reservetime = CXmlDocFile::ToInt(info->Attribute("Reservetime"));
        Linkpackettime = CXmlDocFile::ToInt(info->Attribute("Linkpackettime"));
        // Any nonzero number becomes 1, so a stored 7 is saved again as 1.
        Cover = CXmlDocFile::ToInt(info->Attribute("Cover")) != 0 ? 1 : 0;
        if (const char* name = info->Attribute("Name"))
            Name = CXmlDocFile::Cut(QString::fromUtf8(name), NameBytes);
        for (const XMLElement* d = info->FirstChildElement("Disk"); d; d = d->NextSiblingElement("Disk"))
            AddDisk(CXmlDocFile::ToInt(d->Attribute("Diskid")));
    }
    const XMLElement* channels = root->FirstChildElement("ChannelS");
    if (!channels)
        return 0;
    for (const XMLElement* c = channels->FirstChildElement("Channel"); c; c = c->NextSiblingElement("Channel")) {
        // A channel without a name keeps its place with an empty name rather than ending the load,
        // so that no later channel is lost at the next save.
        AddChannel(CXmlDocFile::ToInt(c->Attribute("DevID")), CXmlDocFile::ToInt(c->Attribute("ChannelNo")),
                   CXmlDocFile::FromUtf8Attr(c, "Name"), CXmlDocFile::ToInt(c->Attribute("channeltype")));
    }
    return 0;
}

int CXmlBackUpManager::Save(bool overwriteDamaged)
{
    if (const int refused = CXmlDocFile::CheckSave(!m_path.isEmpty(), m_damaged, overwriteDamaged))
        return refused;
    XMLDocument doc;
    XMLElement* root = CXmlDocFile::BeginRoot(doc, "UTF-8", "BackupManager");
    XMLElement* info = doc.NewElement("Maininfo");
    // Name is a public field that callers can set to any length, so the limit is applied again
    // here.
    info->SetAttribute("Name", CXmlDocFile::Cut(Name, NameBytes).toUtf8().constData());
    info->SetAttribute("PacketTime", PacketTime);
    info->SetAttribute("Cover", Cover);
    info->SetAttribute("Reservetime", Reservetime);
    info->SetAttribute("Linkpackettime", Linkpackettime);
    root->InsertEndChild(info);
    for (const auto& d : m_disks) {
        XMLElement* de = doc.NewElement("Disk");
        de->SetAttribute("Diskid", d->Diskid);
        info->InsertEndChild(de);
    }
    // Without channels the ChannelS element is left out, which Load reads back as an empty list
    // and not as an error.
    if (!m_channels.empty()) {
        XMLElement* list = doc.NewElement("ChannelS");
        root->InsertEndChild(list);
        for (const auto& c : m_channels) {
            XMLElement* ce = doc.NewElement("Channel");
            ce->SetAttribute("DevID", c->DevID);
            ce->SetAttribute("ChannelNo", c->ChannelNo);
            ce->SetAttribute("Name", CXmlDocFile::Cut(c->Name, CXmlBackupChannel::NameBytes).toUtf8().constData());
            ce->SetAttribute("channeltype", c->channeltype);
            list->InsertEndChild(ce);
        }
    }
    return CXmlDocFile::SaveResult(QString::fromUtf8(m_path), doc, m_damaged);
}

void CXmlBackUpManager::ClearChannels()
{
    m_channels.clear();
    m_channelCursor = -1;
}

void CXmlBackUpManager::ClearDisks()
{
    m_disks.clear();
    m_diskCursor = -1;
}

// The list owns the channel; the returned pointer stays valid while the list grows, because the
// vector moves only the owning pointers, and ends with ClearChannels or the next Load.
CXmlBackupChannel* CXmlBackUpManager::AddChannel(int devId, int channelNo, const QString& name, int channelType)
{
    m_channels.push_back(std::make_unique<CXmlBackupChannel>(devId, channelNo, name, channelType));
    return m_channels.back().get();
}

CXmlBackupChannel* CXmlBackUpManager::GetFirstChannel()
{
    return listwalk::First(m_channels, m_channelCursor);
}

CXmlBackupChannel* CXmlBackUpManager::GetNextChannel()
{
    return listwalk::Next(m_channels, m_channelCursor);
}

bool CXmlBackUpManager::HasChannel(int devId, int channelNo) const
{
    for (const auto& c : m_channels) {
        if (c->DevID == devId && c->ChannelNo == channelNo)
            return true;
    }
    return false;
}

CXmlBackupDisk* CXmlBackUpManager::AddDisk(int diskId)
{
    m_disks.push_back(std::make_unique<CXmlBackupDisk>(diskId));
    return m_disks.back().get();
}

bool CXmlBackUpManager::HasDisk(int diskId) const
{
    for (const auto& d : m_disks) {
        if (d->Diskid == diskId)
            return true;
    }
    return false;
}

// Removes the first disk with this id only; an unknown id changes nothing.
void CXmlBackUpManager::RemoveDisk(int diskId)
{
    for (size_t i = 0; i < m_disks.size(); ++i) {
        if (m_disks[i]->Diskid == diskId) {
            m_disks.erase(m_disks.begin() + static_cast<long>(i));
            // The disk walk keeps a position in the vector, so it has to learn which index went
            // away.
            listwalk::Removed(m_diskCursor, static_cast<int>(i));
            return;
        }
    }
}

CXmlBackupDisk* CXmlBackUpManager::GetFirstDisk()
{
    return listwalk::First(m_disks, m_diskCursor);
}

CXmlBackupDisk* CXmlBackUpManager::GetNextDisk()
{
    return listwalk::Next(m_disks, m_diskCursor);
}
