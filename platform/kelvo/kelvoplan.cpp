/*
 * Turns three XML documents into in-memory lists and answers what is to be recorded at a given
 * moment. Load resets everything and then reads each document on its own, so a failure in one adds
 * a line to m_problems and leaves the others to load. Channels and alarm inputs carry only a
 * device id, which is not checked against the device list while loading; FindDevice resolves it on
 * demand and may find nothing.
 */
#include "kelvoplan.h"

#include <QFile>

#include <tinyxml2.h>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

bool Open(XMLDocument& doc, const QString& path, QStringList& problems)
{
    if (!QFile::exists(path)) {
        problems << path + QStringLiteral(": missing");
        return false;
    }
    if (doc.LoadFile(QFile::encodeName(path).constData()) != tinyxml2::XML_SUCCESS) {
        problems << path + QStringLiteral(": unreadable");
        return false;
    }
    return true;
}

// Attribute returns null for an absent attribute, which becomes an empty string here.
QString Text(const XMLElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v ? QString::fromUtf8(v) : QString();
}

} // namespace

void CKelvoPlan::Load(const QString& dataFolder)
{
    // The loaders append, so a second Load without these clears would list everything twice.
    // Clearing also ends the life of any pointer handed out by FindDevice.
    m_devices.clear();
    m_channels.clear();
    m_inputs.clear();
    // LoadChannels sets this only when the attribute is present, so the default has to be restored
    // first.
    m_afterEventSeconds = kDefaultAfterEventMinutes * 60;
    for (auto& day : m_week)
        day.clear();
    m_problems.clear();
    LoadDevices(dataFolder + QStringLiteral("/data.xml"));
    LoadChannels(dataFolder + QStringLiteral("/backup.xml"));
    LoadWeek(dataFolder + QStringLiteral("/backupPeriod.xml"));
}

void CKelvoPlan::LoadDevices(const QString& path)
{
    XMLDocument doc;
    if (!Open(doc, path, m_problems))
        return;
    const XMLElement* list = doc.FirstChildElement("DeviceInfo");
    // A document without the expected root element yields no devices and no entry in the problems.
    for (const XMLElement* e = list ? list->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device")) {
        Device d;
        d.id = e->IntAttribute("ID");
        d.name = Text(e, "DevName");
        d.address = Text(e, "Adress");
        d.port = e->IntAttribute("Port");
        d.user = Text(e, "UserName");
        d.password = Text(e, "PassWord");
        m_devices.append(d);
    }
}

void CKelvoPlan::LoadChannels(const QString& path)
{
    XMLDocument doc;
    if (!Open(doc, path, m_problems))
        return;
    const XMLElement* root = doc.FirstChildElement("BackupManager");
    const XMLElement* main = root ? root->FirstChildElement("Maininfo") : nullptr;
    if (main && main->Attribute("Linkpackettime")) {
        // Minutes; bounded so a damaged value neither records for days nor goes negative.
        const int minutes = main->IntAttribute("Linkpackettime", kDefaultAfterEventMinutes);
        // 90 is cut to 60 minutes (3600 s) and -5 raised to 0. Text that is not a number gives the
        // default of 1 minute, 60 s.
        m_afterEventSeconds = qint64(qBound(0, minutes, 60)) * 60;
    }
    const XMLElement* list = root ? root->FirstChildElement("ChannelS") : nullptr;
    for (const XMLElement* c = list ? list->FirstChildElement("Channel") : nullptr; c;
         c = c->NextSiblingElement("Channel")) {
        const int type = c->IntAttribute("channeltype");
        // Type 2 is a video channel and type 3 an alarm input; other entries are passed over.
        if (type != 2 && type != 3)
            continue;
        QVector<Channel>& into = type == 2 ? m_channels : m_inputs;
        const Channel ch{c->IntAttribute("DevID"), c->IntAttribute("ChannelNo")};
        // A repeated pair of device and number is kept once, in the place where it was first
        // listed.
        bool known = false;
        for (const Channel& o : into)
            known = known || (o.deviceId == ch.deviceId && o.channel == ch.channel);
        if (!known && ch.channel >= 0)
            into.append(ch);
    }
}

void CKelvoPlan::LoadWeek(const QString& path)
{
    XMLDocument doc;
    if (!Open(doc, path, m_problems))
        return;
    const XMLElement* root = doc.FirstChildElement("BackupManager");
    const XMLElement* weeks = root ? root->FirstChildElement("Weeks") : nullptr;
    for (const XMLElement* w = weeks ? weeks->FirstChildElement("Week") : nullptr; w;
         w = w->NextSiblingElement("Week")) {
        // The default of -1 makes an entry without a number fall out below instead of counting as
        // Sunday.
        const int no = w->IntAttribute("WeekNo", -1);
        if (no < 0 || no > 6)
            continue;
        for (const XMLElement* p = w->FirstChildElement("Period"); p; p = p->NextSiblingElement("Period")) {
            const Period period{p->IntAttribute("StartTime"), p->IntAttribute("EndTime"), p->IntAttribute("type")};
            // Times are seconds within one day, so a span over midnight such as 79200 to 3600 is
            // dropped; it counts only when given as one period on each of the two days.
            if (period.type != 0 && period.end > period.start)
                m_week[size_t(no)].append(period);
        }
    }
}

// The pointer leads into m_devices and holds until the next Load. With a repeated id the first
// device wins.
const CKelvoPlan::Device* CKelvoPlan::FindDevice(int id) const
{
    for (const Device& d : m_devices)
        if (d.id == id)
            return &d;
    return nullptr;
}

QVector<int> CKelvoPlan::AlarmInputsOf(int deviceId) const
{
    QVector<int> inputs;
    for (const Channel& c : m_inputs)
        if (c.deviceId == deviceId)
            inputs.append(c.channel);
    return inputs;
}

int CKelvoPlan::TypesAt(const QDateTime& when) const
{
    // Qt counts Monday as 1 to Sunday as 7, so the remainder turns Sunday into 0 and leaves the
    // other days as they are.
    const int weekNo = when.date().dayOfWeek() % 7;
    const int second = when.time().msecsSinceStartOfDay() / 1000;
    int types = 0;
    // The end is exclusive: a period from 0 to 3600 covers second 3599 but not 3600. Overlapping
    // periods add up, so one of type 4 and one of type 2 give 6.
    for (const Period& p : m_week[size_t(weekNo)])
        if (p.start <= second && second < p.end)
            types |= p.type & (kRegular | kMotion | kAlarm);
    return types;
}
