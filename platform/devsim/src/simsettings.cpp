/*
 * Builds, checks and applies configuration blocks, which travel as the raw bytes of fixed-size
 * records. Incoming bytes are first copied into a zeroed record and then checked field by field; a
 * refusal returns false with the reason in why. Check only judges a block and leaves storing it to
 * the caller, while ApplyUsers also replaces the user list once the whole table has passed.
 */
#include "simsettings.h"

#include "norvcodec.h"
#include "norvwiretypes.h"

#include <QSet>
#include <cstring>

using namespace norvwire;

namespace {
template <typename T>
QByteArray Bytes(const T& rec)
{
    return QByteArray(reinterpret_cast<const char*>(&rec), sizeof rec);
}
template <typename T>
T Record(const QByteArray& data)
{
    // Zeroed first because data may be shorter than the record: missing fields read as 0, and
    // surplus bytes are ignored.
    T rec{};
    std::memcpy(&rec, data.constData(), qMin<size_t>(sizeof rec, size_t(data.size())));
    return rec;
}
bool Flag(int32_t v)
{
    return v == 0 || v == 1;
}

bool CheckRecord(const RECORD_CFG& r, QString& why)
{
    if (!Flag(r.enabled) || !Flag(r.stream) || r.preSeconds < 0 || r.preSeconds > 30 || r.postSeconds < 0
        || r.postSeconds > 300) {
        why = QStringLiteral("record settings out of range");
        return false;
    }
    // Hours form a range within one day, so 0-24 is the whole day, while 22-6 is refused because
    // the end must lie after the start.
    for (const NORV_RECORD_DAY& d : r.day)
        if (d.type > NORV_RECORD_ALARM || d.startHour > 23 || d.endHour <= d.startHour || d.endHour > 24) {
            why = QStringLiteral("record schedule %1 %2-%3 refused").arg(d.type).arg(d.startHour).arg(d.endHour);
            return false;
        }
    return true;
}

bool CheckAlarm(const RosterDevice& device, const ALARM_CFG& a, QString& why)
{
    // One bit per alarm output the device has: 4 outputs give 15, so a mask of 16 is refused, and
    // with no outputs only 0 passes. The 64-bit shift keeps 31 outputs from overflowing.
    const int64_t outputs = (int64_t(1) << qBound(0, device.alarmOut, 31)) - 1;
    if (!Flag(a.motionEnabled) || !Flag(a.recordLink) || !Flag(a.buzzer) || a.sensitivity < 1 || a.sensitivity > 6
        || a.holdSeconds < 5 || a.holdSeconds > 600 || a.outputMask < 0 || (a.outputMask & ~outputs) != 0) {
        why = QStringLiteral("alarm settings out of range");
        return false;
    }
    return true;
}
} // namespace

namespace SimSettings {

// Writes both blocks for each channel, up to 64, replacing entries already under those keys.
// Fields not set here stay 0, so motion detection starts switched off.
void AddDefaults(const RosterDevice& device, QMap<QPair<int, int>, QByteArray>& configs)
{
    for (int c = 0; c < device.channels && c < 64; ++c) {
        RECORD_CFG record{};
        record.channel = c;
        record.enabled = 1;
        record.postSeconds = 30;
        for (NORV_RECORD_DAY& d : record.day)
            d = NORV_RECORD_DAY{NORV_RECORD_REGULAR, 0, 24, 0};
        configs[{NORV_CFG_RECORD, c}] = Bytes(record);
        ALARM_CFG alarm{};
        alarm.channel = c;
        alarm.sensitivity = 3;
        alarm.holdSeconds = 10;
        configs[{NORV_CFG_ALARM, c}] = Bytes(alarm);
    }
}

bool Check(const RosterDevice& device, int command, int channel, const QByteArray& data, QString& why)
{
    // The block's leading four bytes carry its own channel number, which must agree with the
    // channel it was sent for.
    const int32_t blockChannel = Record<int32_t>(data);
    if (channel < 0 || channel >= device.channels || blockChannel != channel) {
        why = QStringLiteral("settings of channel %1 (block %2) refused").arg(channel).arg(blockChannel);
        return false;
    }
    if (command == NORV_CFG_RECORD)
        return CheckRecord(Record<RECORD_CFG>(data), why);
    if (command == NORV_CFG_ALARM)
        return CheckAlarm(device, Record<ALARM_CFG>(data), why);
    // Blocks of other commands have only their channel checked.
    return true;
}

QByteArray UsersBlock(const QList<RosterUser>& users)
{
    USERS_CFG table{};
    for (const RosterUser& u : users) {
        // Users beyond the table's capacity are left out.
        if (table.count >= NORV_USERS_MAX)
            break;
        NORV_DEVICE_USER& e = table.user[table.count++];
        // The password field is left as the zeroes the table started with.
        CopyText(e.name, sizeof e.name, u.name.toStdString());
        e.rights = u.rights;
    }
    return Bytes(table);
}

bool ApplyUsers(QList<RosterUser>& users, const QByteArray& data, QString& why)
{
    const USERS_CFG table = Record<USERS_CFG>(data);
    if (table.count < 1 || table.count > NORV_USERS_MAX) {
        why = QStringLiteral("user table of %1 users").arg(table.count);
        return false;
    }
    // The new list is built aside, so a refusal halfway leaves the present users untouched.
    QList<RosterUser> next;
    QSet<QString> names;
    bool configurer = false;
    for (int i = 0; i < table.count; ++i) {
        const NORV_DEVICE_USER& e = table.user[i];
        const QString name = QString::fromStdString(FieldText(e.name, sizeof e.name));
        const QString password = QString::fromStdString(FieldText(e.password, sizeof e.password));
        // Names are compared exactly, including case and surrounding spaces; trimming only detects
        // blank ones. Rights may use the lowest four bits only.
        if (name.trimmed().isEmpty() || names.contains(name) || (e.rights & ~0xF) != 0) {
            why = QStringLiteral("user %1 refused").arg(i);
            return false;
        }
        names.insert(name);
        RosterUser u;
        u.name = name;
        u.rights = e.rights;
        // A known user keeps password, blacklisting and lock, and takes only the rights from the
        // table. Matching is by name, so a renamed user counts as new and needs a password.
        for (const RosterUser& old : users)
            if (old.name == name)
                u = RosterUser{old.name, old.password, old.blacklisted, old.locked, e.rights};
        if (!password.isEmpty())
            u.password = password;
        if (u.password.isEmpty()) {
            why = QStringLiteral("new user %1 without a password").arg(i);
            return false;
        }
        // One user with the configuration right is enough; without this check the table could lock
        // everyone out of the settings.
        configurer = configurer || (e.rights & NORV_RIGHT_CONFIG) != 0;
        next << u;
    }
    if (!configurer) {
        why = QStringLiteral("no user left who may configure the device");
        return false;
    }
    // Users absent from the table are removed here.
    users = next;
    return true;
}

} // namespace SimSettings
