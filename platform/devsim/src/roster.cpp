/*
 * Reads the XML roster that describes the simulated devices, their cloud accounts and the
 * addresses to listen on. Load goes through the document from top to bottom and stops at the first
 * error with a text for the user; what was read before that stays in the object. Most numbers
 * outside their range are pulled to the nearest limit, while identities, addresses and picture
 * sizes are refused. The lists are appended to without being cleared, so Load is meant for a fresh
 * Roster.
 */
#include "roster.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <tinyxml2.h>

using namespace tinyxml2;

namespace {
QString Attr(const XMLElement* e, const char* name, const QString& fallback = QString())
{
    // The fallback is for a missing attribute only; one that is present but empty gives an empty
    // text.
    const char* v = e->Attribute(name);
    return v ? QString::fromUtf8(v) : fallback;
}
int IntAttr(const XMLElement* e, const char* name, int fallback)
{
    // The fallback also applies when the text is not a number, so a typing error in a number does
    // not stop the load.
    return e->IntAttribute(name, fallback);
}
bool IsLoopback(const QString& address)
{
    QHostAddress a;
    return a.setAddress(address) && a.protocol() == QAbstractSocket::IPv4Protocol && (a.toIPv4Address() >> 24) == 127;
}
// "352x288" or "352*288"; an empty text leaves the values as they are.
bool ParseSize(const QString& text, int& w, int& h)
{
    if (text.trimmed().isEmpty())
        return true;
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{2,4})\\s*[x*]\\s*(\\d{2,4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int pw = m.captured(1).toInt(), ph = m.captured(2).toInt();
    // The pattern lets 2 to 4 digits through, so 9999 has to be caught here. An odd size such as
    // 353x288 is refused as well, and w and h stay untouched on failure.
    if (pw < 16 || ph < 16 || pw > 4096 || ph > 4096 || pw % 2 || ph % 2)
        return false;
    w = pw;
    h = ph;
    return true;
}
} // namespace

bool Roster::Load(const QString& path, QString& error)
{
    XMLDocument doc;
    if (doc.LoadFile(path.toLocal8Bit().constData()) != XML_SUCCESS) {
        error = QStringLiteral("cannot read roster %1: %2").arg(path, QString::fromUtf8(doc.ErrorStr()));
        return false;
    }
    const XMLElement* root = doc.FirstChildElement("Roster");
    if (!root) {
        error = QStringLiteral("roster %1 has no Roster element").arg(path);
        return false;
    }
    // The current member value is the fallback, so a missing attribute keeps the default, while a
    // value of 10 becomes 50.
    keepAliveMs = qBound(50, IntAttr(root, "keepAliveMs", keepAliveMs), 600000);
    upgradeStepMs = qBound(1, IntAttr(root, "upgradeStepMs", upgradeStepMs), 10000);
    mediaCache = Attr(root, "mediaCache", QStringLiteral("devsim-cache"));
    // A relative cache path counts from the folder of the roster, so it doesn't depend on where
    // the program was started.
    if (QDir::isRelativePath(mediaCache))
        mediaCache = QFileInfo(path).absoluteDir().filePath(mediaCache);
    if (const XMLElement* s = root->FirstChildElement("Service")) {
        serviceAddress = Attr(s, "address", serviceAddress);
        servicePort = IntAttr(s, "port", 0);
    }
    if (const XMLElement* c = root->FirstChildElement("Control")) {
        controlAddress = Attr(c, "address", controlAddress);
        controlPort = IntAttr(c, "port", 0);
    }
    // These sets live for one load and find repeated ids and endpoints among the devices read so
    // far.
    QSet<QString> ids, endpoints;
    for (const XMLElement* d = root->FirstChildElement("Device"); d; d = d->NextSiblingElement("Device")) {
        RosterDevice dev;
        dev.id = Attr(d, "id");
        dev.type = IntAttr(d, "type", 1);
        dev.sdk = IntAttr(d, "sdk", 0);
        dev.address = Attr(d, "address");
        dev.port = IntAttr(d, "port", 0);
        dev.mac = Attr(d, "mac");
        dev.ddnsId = Attr(d, "ddns");
        dev.channels = qBound(0, IntAttr(d, "channels", 4), 64);
        dev.alarmIn = qBound(0, IntAttr(d, "alarmIn", 0), 256);
        dev.alarmOut = qBound(0, IntAttr(d, "alarmOut", 0), 256);
        dev.disks = qBound(1, IntAttr(d, "disks", 1), 64);
        dev.maxSessions = qBound(1, IntAttr(d, "maxSessions", 8), 1000);
        dev.lockAfter = qBound(1, IntAttr(d, "lockAfter", 5), 1000);
        dev.netChange = d->BoolAttribute("netChange", true);
        dev.model = Attr(d, "model");
        dev.firmware = Attr(d, "firmware", dev.firmware);
        dev.newFirmware = Attr(d, "newFirmware");
        if (dev.id.isEmpty() || ids.contains(dev.id)) {
            error = QStringLiteral("device without id or with a repeated id '%1'").arg(dev.id);
            return false;
        }
        if (!IsLoopback(dev.address) || dev.port <= 0 || dev.port > 65535) {
            error = QStringLiteral("device %1: address must be a 127.x.y.z address with a port").arg(dev.id);
            return false;
        }
        const QString ep = dev.address + QLatin1Char(':') + QString::number(dev.port);
        if (endpoints.contains(ep)) {
            error = QStringLiteral("device %1: %2 is used twice").arg(dev.id, ep);
            return false;
        }
        ids.insert(dev.id);
        endpoints.insert(ep);
        if (dev.mac.isEmpty())
            dev.mac = QStringLiteral("SIM-%1").arg(dev.id);
        // Every channel gets a name before the Channel elements are read, so these need to list
        // only the channels they rename. The default names count from 1, the index attribute from
        // 0.
        for (int i = 0; i < dev.channels; ++i)
            dev.channelNames << QStringLiteral("%1 CH%2").arg(dev.id).arg(i + 1);
        // A missing size passes as an empty text and leaves the device's default in place.
        if (!ParseSize(Attr(d, "mainSize"), dev.mainWidth, dev.mainHeight)
            || !ParseSize(Attr(d, "subSize"), dev.subWidth, dev.subHeight)) {
            error = QStringLiteral("device %1: a picture size must read like 352x288 (even, 16..4096)").arg(dev.id);
            return false;
        }
        // Any other text, or none, leaves the device on the other codec.
        dev.h265 = Attr(d, "codec").compare(QLatin1String("h265"), Qt::CaseInsensitive) == 0;
        dev.fps = qBound(1, IntAttr(d, "fps", 25), 60);
        dev.loopSeconds = qBound(1, IntAttr(d, "loopSeconds", 4), 60);
        dev.bitrateKbps = qBound(0, IntAttr(d, "bitrateKbps", 0), 50000);
        dev.streamPassword = Attr(d, "streamPassword");
        for (const XMLElement* e = d->FirstChildElement("User"); e; e = e->NextSiblingElement("User"))
            dev.users.append({Attr(e, "name"), Attr(e, "password"), e->BoolAttribute("blacklisted", false),
                              e->BoolAttribute("locked", false)});
        for (const XMLElement* e = d->FirstChildElement("Channel"); e; e = e->NextSiblingElement("Channel")) {
            // An element without an index gets -1 and is skipped, as is one beyond the channel
            // count, so the list is never written out of range.
            const int idx = IntAttr(e, "index", -1);
            if (idx >= 0 && idx < dev.channels)
                dev.channelNames[idx] = Attr(e, "name");
        }
        for (const XMLElement* e = d->FirstChildElement("Talk"); e; e = e->NextSiblingElement("Talk"))
            dev.talk.append({IntAttr(e, "audioType", 0), IntAttr(e, "bits", 16), IntAttr(e, "rate", 8000)});
        for (const XMLElement* e = d->FirstChildElement("Resolution"); e; e = e->NextSiblingElement("Resolution")) {
            // The size before the append is the index of the entry about to be added. If several
            // are marked current, the last one wins.
            if (e->BoolAttribute("current", false))
                dev.currentResolution = int(dev.resolutions.size());
            // GetText returns null for an element without text, hence the empty string in its
            // place.
            dev.resolutions << QString::fromUtf8(e->GetText() ? e->GetText() : "");
        }
        // The standard list is used only when the device names no resolution of its own; it is not
        // mixed with given ones.
        if (dev.resolutions.isEmpty())
            dev.resolutions << QStringLiteral("1920*1080") << QStringLiteral("1280*720") << QStringLiteral("704*576");
        for (const XMLElement* e = d->FirstChildElement("Preset"); e; e = e->NextSiblingElement("Preset"))
            dev.presets.append({IntAttr(e, "channel", 0), IntAttr(e, "number", 1), IntAttr(e, "speed", 5),
                                IntAttr(e, "dwell", 5), Attr(e, "name"), IntAttr(e, "pan", 0), IntAttr(e, "tilt", 0),
                                IntAttr(e, "zoom", 10)});
        for (const XMLElement* e = d->FirstChildElement("Cruise"); e; e = e->NextSiblingElement("Cruise")) {
            // A cruise keeps its points in document order, and one without points is still added.
            RosterCruise c{IntAttr(e, "channel", 0), IntAttr(e, "number", 1), {}};
            for (const XMLElement* p = e->FirstChildElement("Point"); p; p = p->NextSiblingElement("Point"))
                c.points.append({IntAttr(p, "preset", 1), IntAttr(p, "dwell", 5), IntAttr(p, "speed", 5)});
            dev.cruises.append(c);
        }
        // The lower limits keep a small or negative time from making an alarm repeat without pause
        // or last no time.
        for (const XMLElement* e = d->FirstChildElement("Alarm"); e; e = e->NextSiblingElement("Alarm"))
            dev.alarms.append({IntAttr(e, "type", 1), IntAttr(e, "channel", 0), qMax(50, IntAttr(e, "everyMs", 10000)),
                               qMax(10, IntAttr(e, "forMs", 2000))});
        for (const XMLElement* e = d->FirstChildElement("Config"); e; e = e->NextSiblingElement("Config")) {
            // Hex text may be spread over lines and columns: simplified turns each run of white
            // space into one blank, and the replace removes those. "01 0a ff" becomes three bytes.
            const QByteArray hex = QByteArray(e->GetText() ? e->GetText() : "").simplified().replace(' ', "");
            dev.configs.append({IntAttr(e, "command", 0), IntAttr(e, "channel", -1), QByteArray::fromHex(hex)});
        }
        if (const XMLElement* e = d->FirstChildElement("Records")) {
            RosterRecords& rec = dev.records;
            rec.segment = qBound(2, IntAttr(e, "segment", rec.segment), 14400);
            // The segment must be bounded first, because it limits the gap. With a segment of 600
            // a gap of 600 becomes 599, which leaves each record at least one second.
            rec.gap = qBound(0, IntAttr(e, "gap", rec.gap), rec.segment - 1);
            rec.days = qBound(1, IntAttr(e, "days", rec.days), 3660);
            rec.downloadSpeed = qBound(1, IntAttr(e, "downloadSpeed", rec.downloadSpeed), 64);
            rec.pictureBytes = qBound(0, IntAttr(e, "pictureBytes", rec.pictureBytes), 4 * 1024 * 1024);
            if (const char* empty = e->Attribute("emptyDays")) {
                // The flag is set even for an empty list, which then means that no day within the
                // limit is empty. Without the attribute the record index picks the empty days by
                // its hash.
                rec.emptyDaysGiven = true;
                for (const QString& part : QString::fromUtf8(empty).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    bool ok = false;
                    const int day = part.trimmed().toInt(&ok);
                    // Numbers are days back from the start day. A 0 is accepted but has no effect,
                    // as the index treats the start day as recorded before it looks at this list.
                    if (!ok || day < 0) {
                        error = QStringLiteral("device %1: bad emptyDays '%2'").arg(dev.id, QString::fromUtf8(empty));
                        return false;
                    }
                    rec.emptyDays << day;
                }
            }
        }
        // The device is added only here, after all its checks, so a refused one never gets into
        // the list.
        devices.append(dev);
    }
    if (const XMLElement* cloud = root->FirstChildElement("Cloud")) {
        // Accounts and cloud devices are taken as they stand; they are not compared with each
        // other or with the devices above.
        for (const XMLElement* e = cloud->FirstChildElement("Account"); e; e = e->NextSiblingElement("Account"))
            accounts.append({Attr(e, "platform", QStringLiteral("nuvola")), Attr(e, "name"), Attr(e, "password")});
        for (const XMLElement* e = cloud->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
            RosterCloudDevice cd;
            cd.platform = Attr(e, "platform", QStringLiteral("nuvola"));
            cd.account = Attr(e, "account");
            cd.id = Attr(e, "id");
            cd.name = Attr(e, "name");
            cd.type = IntAttr(e, "type", 1);
            cd.kind = IntAttr(e, "kind", 1);
            cd.parent = Attr(e, "parent", QStringLiteral("0"));
            cd.user = Attr(e, "user");
            cd.password = Attr(e, "password");
            cd.online = e->BoolAttribute("online", true);
            cd.listed = e->BoolAttribute("listed", true);
            // A range attribute makes a numbered series (paging tests and demos).
            const int count = qBound(1, IntAttr(e, "count", 1), 5000);
            // An id of A with a count of 3 gives A1, A2 and A3, with the names numbered alike and
            // all else equal. A count of 1 keeps the id and name unchanged.
            for (int i = 0; i < count; ++i) {
                RosterCloudDevice one = cd;
                if (count > 1) {
                    one.id = cd.id + QString::number(i + 1);
                    one.name = cd.name + QLatin1Char(' ') + QString::number(i + 1);
                }
                cloudDevices.append(one);
            }
        }
    }
    // This check stands outside the Service and Control blocks, so it also covers addresses that
    // kept their defaults.
    if (!IsLoopback(serviceAddress) || !IsLoopback(controlAddress)) {
        error = QStringLiteral("service and control addresses must be 127.x.y.z addresses");
        return false;
    }
    return true;
}
