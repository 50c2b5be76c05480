/*
 * Simulates one device: its listener, user accounts, configuration blocks, alarms, camera head and
 * firmware upgrade. Accepted sockets become CDeviceConnection objects, which use CheckLogin and
 * StreamKey for the login and pass requests to HandleRequest. That method hands recordings to the
 * record service and unknown types to the media hub, and decodes the rest into calls such as
 * ConfigSet and Ptz. Replies and alarm pushes go through Later, which adds the configured delay.
 * The roster copy m_r is live state: logins, moves, user changes and upgrades modify it, and later
 * answers are built from it.
 */
#include "simdevice.h"

#include "authcode.h"
#include "deviceconnection.h"
#include "mediahub.h"
#include "norvcodec.h"
#include "norvframe.h"
#include "norvwiretypes.h"
#include "recordservice.h"
#include "simsettings.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <cstring>

using namespace norvwire;

namespace {
std::vector<uint8_t> Vec(const QByteArray& b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}
QByteArray Bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Copies the struct as it lies in memory, so T must be plain data without pointers. Callers
// value-initialise the record first, which keeps unset fields at zero.
template <typename T>
QByteArray RecordBytes(const T& rec)
{
    return QByteArray(reinterpret_cast<const char*>(&rec), sizeof rec);
}

QByteArray ZeroBlock(int size)
{
    return QByteArray(size, '\0');
}

} // namespace

// The order matters: the media hub must exist before the record service that receives it, and the
// default blocks must be built before the roster's own blocks replace some of them. The device
// does not listen until Listen is called.
CSimDevice::CSimDevice(const RosterDevice& roster, int keepAliveMs, int upgradeStepMs, CLoopCache* loops,
                       QObject* parent)
    : QObject(parent), m_r(roster), m_keepAliveMs(keepAliveMs), m_upgradeStepMs(upgradeStepMs)
{
    m_media = new CMediaHub(this, loops, this);
    // Sizes the list as well as clearing it; its size is later the range check for output
    // requests.
    m_outputs.fill(0, m_r.alarmOut);
    // Channels count from 0 and preset numbers from 1 to 255, so a number fits the one-byte field
    // of PRESET_POINT. Entries outside are dropped, and of two with the same number the later one
    // stays.
    for (const RosterPreset& p : m_r.presets)
        if (p.channel >= 0 && p.channel < m_r.channels && p.number > 0 && p.number < 256)
            m_presets[p.channel][p.number] = Preset{p.number, p.speed, p.dwell, p.name};
    // Only presets kept above get a position. Pan wraps into 0 to 3599, so -100 becomes 3500 and
    // 3700 becomes 100; tilt and zoom are clamped instead, since they do not go round.
    for (const RosterPreset& p : m_r.presets)
        if (m_presets.value(p.channel).contains(p.number))
            m_ptz.SetPreset(
                p.channel, p.number,
                CSimPtz::Position{((p.pan % 3600) + 3600) % 3600, qBound(-900, p.tilt, 900), qBound(10, p.zoom, 300)});
    // Points after the 64th are cut off, the same limit that adding a point over the network
    // keeps.
    for (const RosterCruise& c : m_r.cruises)
        if (c.channel >= 0 && c.channel < m_r.channels && c.number > 0 && c.number < 256)
            m_cruises[c.channel][c.number] = Cruise{c.number, c.points.mid(0, 64)};
    BuildDefaultConfigs();
    m_records = new CRecordService(this, m_media, this);
    for (const RosterConfig& c : m_r.configs) {
        // A size of 0 marks a command without a known block, which is skipped. Other data is cut
        // or zero-filled to the exact size, so stored blocks have the length a client expects.
        const int size = norv_config_block_size(c.command);
        if (size > 0) {
            QByteArray block = c.data.left(size);
            block.append(ZeroBlock(size - int(block.size())));
            m_configs[{c.command, c.channel}] = block;
        }
    }
    for (const RosterAlarm& a : m_r.alarms) {
        auto* t = new QTimer(this);
        t->setInterval(a.periodMs);
        // Copied because the timer handler outlives the loop variable.
        const RosterAlarm alarm = a;
        connect(t, &QTimer::timeout, this, [this, alarm] {
            if (!IsOnline())
                return;
            SetAlarm(alarm.type, alarm.channel, true);
            // The clearing shot does not test IsOnline, so an alarm raised just before the device
            // goes offline does not stay on.
            QTimer::singleShot(alarm.durationMs, this, [this, alarm] { SetAlarm(alarm.type, alarm.channel, false); });
        });
        t->start();
        m_alarmTimers << t;
    }
    connect(&m_server, &QTcpServer::newConnection, this, &CSimDevice::OnNewConnection);
}

// Fills m_configs, keyed by command and channel, where channel -1 holds the block shared by all
// channels. It runs again after a move, because the network block repeats the address and port.
void CSimDevice::BuildDefaultConfigs()
{
    VG_CHANNELNAME_CFG names{};
    for (int i = 0; i < 64; ++i) {
        // All 64 entries carry their channel number, even those beyond the named channels, whose
        // text stays empty.
        names.entry[i].channel = i;
        if (i < m_r.channelNames.size())
            CopyText(names.entry[i].name, sizeof names.entry[i].name, m_r.channelNames[i].toStdString());
    }
    m_configs[{NORV_CFG_CHANNEL_NAME, -1}] = RecordBytes(names);

    TALK_ABILITY_CFG talk{};
    // The count is capped before the loop, so a longer roster list cannot write past the table.
    talk.count = int32_t(qMin<qsizetype>(68, m_r.talk.size()));
    for (int i = 0; i < talk.count; ++i)
        talk.entry[i] = TALK_PARAM{m_r.talk[i].audioType, m_r.talk[i].bits, m_r.talk[i].rate, 0};
    m_configs[{NORV_CFG_TALK, -1}] = RecordBytes(talk);

    RESOLUTION_CFG res{};
    res.count = int32_t(qMin<qsizetype>(16, m_r.resolutions.size()));
    for (int i = 0; i < res.count; ++i)
        CopyText(res.text[i], sizeof res.text[i], m_r.resolutions[i].toStdString());
    // Keeps the index inside the list. With three resolutions, 7 becomes 2; with none, the upper
    // bound is raised from -1 to 0 and the result is 0.
    res.current = qBound(0, m_r.currentResolution, qMax(0, res.count - 1));
    m_configs[{NORV_CFG_RESOLUTION, -1}] = RecordBytes(res);

    DISPLAY_MODE_CFG disp{};
    disp.count = m_r.channels;
    disp.mode = 2;
    // One bit per channel: 4 channels give 0xF. From 32 on all bits are set directly, since
    // shifting a 32-bit value by 32 is undefined.
    disp.channelMask = m_r.channels >= 32 ? -1 : int32_t((1u << m_r.channels) - 1);
    m_configs[{NORV_CFG_DISPLAY_MODE, -1}] = RecordBytes(disp);

    VG_NET_CONFIGURE net{};
    CopyText(net.ip, sizeof net.ip, m_r.address.toStdString());
    CopyText(net.mask, sizeof net.mask, "255.0.0.0");
    CopyText(net.gateway, sizeof net.gateway, "127.0.0.1");
    net.port = m_r.port;
    m_configs[{NORV_CFG_NET, -1}] = RecordBytes(net);

    m_configs[{NORV_CFG_PROBE, -1}] = ZeroBlock(NORV_CFG_PROBE_SIZE);

    // Stored per channel and not under -1: ConfigSet accepts video settings only for a channel
    // that already has its own block.
    for (int c = 0; c < m_r.channels && c < 64; ++c) {
        VIDEO_ENCODE_CFG video{};
        video.channel = c;
        video.frameRate = m_r.fps;
        video.bitrateKbps = m_r.bitrateKbps > 0 ? m_r.bitrateKbps : 1024;
        video.width = m_r.mainWidth > 0 ? m_r.mainWidth : 704;
        video.height = m_r.mainHeight > 0 ? m_r.mainHeight : 576;
        m_configs[{NORV_CFG_VIDEO_ENCODE, c}] = RecordBytes(video);
    }
    SimSettings::AddDefaults(m_r, m_configs);
}

// Calling it on a listening device does nothing and succeeds, so MoveTo has to close the server
// before it can bind a new address.
bool CSimDevice::Listen(QString& error)
{
    if (m_server.isListening())
        return true;
    if (!m_server.listen(QHostAddress(m_r.address), quint16(m_r.port))) {
        error = QStringLiteral("device %1 cannot listen on %2:%3: %4")
                    .arg(m_r.id, m_r.address)
                    .arg(m_r.port)
                    .arg(m_server.errorString());
        return false;
    }
    qInfo().noquote() << "devsim: device" << m_r.id << "online at" << m_r.address + ":" + QString::number(m_r.port);
    return true;
}

// Closing the server only stops new connections; the accepted ones stay open until DropAll ends
// them.
void CSimDevice::GoOffline()
{
    m_server.close();
    DropAll(QStringLiteral("device offline"));
    qInfo().noquote() << "devsim: device" << m_r.id << "offline";
}

// The new address is written to m_r first because Listen reads it from there. If binding fails,
// the old values return and a device that was online listens there again. Existing sessions are
// dropped only after success, so a refused move does not disturb them.
bool CSimDevice::MoveTo(const QString& address, int port, QString& error)
{
    const QString oldAddress = m_r.address;
    const int oldPort = m_r.port;
    const bool wasOnline = IsOnline();
    m_server.close();
    m_r.address = address;
    m_r.port = port;
    if (!Listen(error)) {
        m_r.address = oldAddress;
        m_r.port = oldPort;
        QString ignored;
        if (wasOnline)
            Listen(ignored);
        return false;
    }
    DropAll(QStringLiteral("network settings changed"));
    BuildDefaultConfigs();
    return true;
}

void CSimDevice::OnNewConnection()
{
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        // The TCP connection is already established at this point, so the client sees it open and
        // then break off, unlike the refusal it gets from a closed port.
        if (m_refuse) {
            qInfo().noquote() << "devsim: device" << m_r.id << "refuses a connection from"
                              << s->peerAddress().toString();
            s->abort();
            s->deleteLater();
            continue;
        }
        auto* c = new CDeviceConnection(this, s, m_keepAliveMs, this);
        m_conns << c;
        // The hub is told before the connection is deleted, so it can let go of the pointer.
        // Deletion is deferred because the signal comes from the object itself.
        connect(c, &CDeviceConnection::finished, this, [this](CDeviceConnection* self) {
            m_conns.removeAll(self);
            m_media->ConnectionGone(self);
            self->deleteLater();
        });
    }
}

// Without a delay fn runs before this returns, so callers must not count on it running later. With
// a delay the timer is tied to context, and fn is dropped if that object is destroyed first.
void CSimDevice::Later(QObject* context, std::function<void()> fn)
{
    if (m_delayMs <= 0)
        fn();
    else
        QTimer::singleShot(m_delayMs, context, std::move(fn));
}

CSimStream* CSimDevice::AttachStream(CDeviceConnection* conn, const norvwire::Frame& f,
                                     const std::vector<uint8_t>& nonce)
{
    return m_media->Attach(conn, f, nonce);
}

// Returns 1 or an error code, and the order of the tests decides which error a client sees. A
// locked user is told so even with the right password, and the session limit is reported only to
// someone who proved the password. Busy, unknown and blacklisted attempts change no counter.
int CSimDevice::CheckLogin(const QString& user, const std::vector<uint8_t>& serverNonce,
                           const std::vector<uint8_t>& clientNonce, const std::vector<uint8_t>& proof)
{
    if (m_busy)
        return NORV_ERR_BUSY;
    RosterUser* u = nullptr;
    for (RosterUser& x : m_r.users)
        if (x.name == user)
            u = &x;
    if (!u)
        return NORV_ERR_NO_USER;
    if (u->blacklisted)
        return NORV_ERR_BLACKLIST;
    if (u->locked) {
        ++m_refusedLogins[user];
        return NORV_ERR_LOCKED;
    }
    // The expected proof is recomputed from the stored password and both nonces, so a proof made
    // for another connection's nonce does not match.
    if (!SameBytes(proof, LoginProof(u->password.toStdString(), serverNonce, clientNonce, user.toStdString()))) {
        ++m_refusedLogins[user];
        // With lockAfter 5 the fifth wrong attempt still answers wrong password but sets the lock;
        // the sixth gets the locked error.
        if (++m_failures[user] >= m_r.lockAfter) {
            u->locked = true;
            qInfo().noquote() << "devsim: device" << m_r.id << "locks user" << user << "after" << m_failures[user]
                              << "failed logins";
        }
        return NORV_ERR_WRONG_PASSWORD;
    }
    // A correct password resets the count even if the session limit then refuses the login. The
    // refused total is kept.
    m_failures.remove(user);
    if (Sessions() >= m_r.maxSessions)
        return NORV_ERR_IN_USE;
    return 1;
}

// The meaning lies in the position, so slots must not shift. Slot 4 repeats the channel count for
// type 4 (NVR) only, and slots not set here stay 0.
QVector<int> CSimDevice::LoginInfo() const
{
    QVector<int> v(12, 0);
    v[0] = m_r.channels;
    v[1] = m_r.alarmIn;
    v[2] = m_r.alarmOut;
    v[3] = m_r.channels;
    v[4] = m_r.type == 4 ? m_r.channels : 0;
    v[5] = m_r.talk.isEmpty() ? 0 : 1;
    v[7] = m_r.type;
    return v;
}

// Derived from the password stored now and the nonces of the login. An unknown user gives an empty
// key.
std::vector<uint8_t> CSimDevice::StreamKey(const QString& user, const std::vector<uint8_t>& serverNonce,
                                           const std::vector<uint8_t>& clientNonce) const
{
    for (const RosterUser& u : m_r.users)
        if (u.name == user)
            return StreamSessionKey(u.password.toStdString(), serverNonce, clientNonce, user.toStdString());
    return {};
}

// Connections that have not finished their login are not counted, so they take no place under
// maxSessions.
int CSimDevice::Sessions() const
{
    int n = 0;
    for (CDeviceConnection* c : m_conns)
        if (c->LoggedIn())
            ++n;
    return n;
}

// Returns false for an unknown user or flag name.
bool CSimDevice::SetUserFlag(const QString& user, const QString& flag, bool on)
{
    for (RosterUser& u : m_r.users) {
        if (u.name != user)
            continue;
        if (flag == QLatin1String("lock")) {
            // Unlocking must also clear the failure count. Left at 5 with a limit of 5, the next
            // wrong password would make it 6 and lock the user again at once.
            u.locked = on;
            if (!on)
                m_failures.remove(user);
        } else if (flag == QLatin1String("blacklist")) {
            u.blacklisted = on;
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// An empty password is refused. Sessions already logged in are left alone; the next login is
// checked against the new one.
bool CSimDevice::SetPassword(const QString& user, const QString& password)
{
    for (RosterUser& u : m_r.users) {
        if (u.name == user && !password.isEmpty()) {
            u.password = password;
            return true;
        }
    }
    return false;
}

// Reports wrong passwords since the last correct one, and all counted refusals. Seven wrong logins
// with lockAfter 5 give failed=5 refused=7 locked=1, since attempts on a locked user add only to
// the second. An unknown user gives a null string.
QString CSimDevice::Failures(const QString& user) const
{
    for (const RosterUser& u : m_r.users)
        if (u.name == user)
            return QStringLiteral("failed=%1 refused=%2 locked=%3")
                .arg(m_failures.value(user))
                .arg(m_refusedLogins.value(user))
                .arg(u.locked ? 1 : 0);
    return QString();
}

void CSimDevice::DropAll(const QString& reason)
{
    // Works on a copy, because closing a connection can emit finished, whose handler removes it
    // from m_conns during the loop.
    const QList<CDeviceConnection*> conns = m_conns;
    for (CDeviceConnection* c : conns)
        c->Close(reason);
}

// Writes the bytes past the framing layer, so the client's frame parser meets data that is no
// valid message.
void CSimDevice::Garble()
{
    static const char kJunk[] = "\xde\xad\xbe\xef garbage that is no frame";
    // The length leaves out the literal's terminating zero.
    const QByteArray junk(kJunk, sizeof kJunk - 1);
    for (CDeviceConnection* c : m_conns)
        c->Socket()->SendRaw(junk);
}

// Gives the number of states an alarm type has: one per input, per disk or, for the other types,
// per channel.
int CSimDevice::AlarmWidth(int type) const
{
    switch (type) {
    case NORV_ALARM_INPUT: return m_r.alarmIn;
    case NORV_ALARM_DISK_FULL:
    case NORV_ALARM_DISK_ERROR: return m_r.disks;
    default: return m_r.channels;
    }
}

// Refuses unknown types and indexes outside the type's width. A valid call is pushed to the
// clients even if the state did not change.
bool CSimDevice::SetAlarm(int type, int channel, bool on)
{
    static const int known[] = {NORV_ALARM_INPUT,      NORV_ALARM_MOTION,    NORV_ALARM_VIDEO_COVER,
                                NORV_ALARM_VIDEO_LOSS, NORV_ALARM_DISK_FULL, NORV_ALARM_DISK_ERROR,
                                NORV_ALARM_ANALYTICS,  NORV_ALARM_FACE,      NORV_ALARM_HUMAN};
    if (std::find(std::begin(known), std::end(known), type) == std::end(known))
        return false;
    const int width = AlarmWidth(type);
    if (channel < 0 || channel >= width)
        return false;
    QByteArray& states = m_alarms[type];
    // On first use the entry is empty and gets one zero byte per input, disk or channel before it
    // is indexed.
    if (states.size() != width)
        states = ZeroBlock(width);
    states[channel] = on ? 1 : 0;
    PushAlarm(type);
    return true;
}

// Any state other than "full" or "error" clears both alarms. Each disk causes two pushes, so two
// disks send four messages to a connection.
void CSimDevice::SetDisk(const QString& state)
{
    for (int d = 0; d < m_r.disks; ++d) {
        SetAlarm(NORV_ALARM_DISK_FULL, d, state == QLatin1String("full"));
        SetAlarm(NORV_ALARM_DISK_ERROR, d, state == QLatin1String("error"));
    }
}

// Sends the states of all indexes of the type, not just the changed one. The payload is built
// before any delay, so a late push shows the states as they were at the change.
void CSimDevice::PushAlarm(int type)
{
    Writer w;
    w.I32(type).Blob(Vec(m_alarms.value(type)));
    const std::vector<uint8_t> payload = w.Data();
    for (CDeviceConnection* c : m_conns) {
        QPointer<CDeviceConnection> guard(c);
        Later(c, [guard, payload] {
            if (guard)
                guard->Push(kAlarm, payload);
        });
    }
}

// One line of key=value pairs; a dash stands for a PTZ command or mouse click not yet received, so
// no value is blank.
QString CSimDevice::Status() const
{
    QStringList outs;
    for (int o : m_outputs)
        outs << QString::number(o);
    return QStringLiteral(
               "online=%1 sessions=%2 outputs=%3 ptz=%4 mouse=%5 clockSet=%6 clockOffset=%7 firmware=%8 address=%9:%10")
        .arg(IsOnline() ? 1 : 0)
        .arg(Sessions())
        .arg(outs.join(QLatin1Char(',')), m_lastPtz.isEmpty() ? QStringLiteral("-") : m_lastPtz,
             m_lastMouse.isEmpty() ? QStringLiteral("-") : m_lastMouse)
        .arg(m_clockSet ? 1 : 0)
        .arg(m_clockOffset)
        .arg(m_r.firmware, m_r.address)
        .arg(m_r.port);
}

// A channel's own block wins over the shared one under -1. An empty result means that neither
// exists.
QByteArray CSimDevice::Config(int command, int channel) const
{
    auto it = m_configs.find({command, channel});
    if (it == m_configs.end())
        it = m_configs.find({command, -1});
    return it == m_configs.end() ? QByteArray() : it.value();
}

// User and about blocks are built from the roster on each read, so they show changes made by
// logins, user edits or upgrades without a stored copy to keep in step.
bool CSimDevice::ConfigGet(int command, int channel, QByteArray& out)
{
    if (command == NORV_CFG_DECODER_OUTPUT) {
        QByteArray& table = m_configs[{command, -1}];
        if (table.isEmpty()) {
            table = ZeroBlock(NORV_CFG_DECODER_OUTPUT_SIZE);
            const int32_t count = 64;
            // The table starts with the 4-byte entry count; the entries follow at offset 4, the
            // offset ConfigSet relies on.
            std::memcpy(table.data(), &count, 4);
        }
        out = table; // the whole table whatever the index
        return channel < 64;
    }
    if (command == NORV_CFG_USERS) {
        out = SimSettings::UsersBlock(m_r.users);
        return true;
    }
    if (command == NORV_CFG_ABOUT) {
        out = AboutBlock();
        return true;
    }
    out = Config(command, channel);
    return !out.isEmpty();
}

// Without a model in the roster, type 2 with one channel reads "IPC-1", and a type outside 1 to 5
// with four channels reads "Device-4".
QByteArray CSimDevice::AboutBlock() const
{
    static const char* const kTypeNames[] = {"DVR", "IPC", "Brolva", "NVR", "HVR"};
    ABOUT_CFG about{};
    const QString model = !m_r.model.isEmpty()
        ? m_r.model
        : QStringLiteral("%1-%2")
              .arg(QLatin1String(m_r.type >= 1 && m_r.type <= 5 ? kTypeNames[m_r.type - 1] : "Device"))
              .arg(m_r.channels);
    CopyText(about.name, sizeof about.name, m_r.id.toStdString());
    CopyText(about.model, sizeof about.model, model.toStdString());
    CopyText(about.firmware, sizeof about.firmware, m_r.firmware.toStdString());
    CopyText(about.mac, sizeof about.mac, m_r.mac.toStdString());
    CopyText(about.serverFirmware, sizeof about.serverFirmware, m_r.newFirmware.toStdString());
    return RecordBytes(about);
}

// On refusal returns false, with the reason in why, and stores nothing. Commands with their own
// rules come first; the others need a block of exactly the known size and end in the general store
// at the bottom.
bool CSimDevice::ConfigSet(int command, int channel, int value, const QByteArray& data, QString& why)
{
    // Accepted without looking at the data; HandleRequest closes the connection once the reply is
    // sent.
    if (command == NORV_CFG_LOGOUT)
        return true;
    if (command == NORV_CFG_ABOUT) {
        why = QStringLiteral("what the device says about itself cannot be set");
        return false;
    }
    if (command == NORV_CFG_DECODER_OUTPUT) {
        QByteArray table;
        // Read through ConfigGet so that the table is created if nobody has read it yet; the
        // single-value write below needs its full length.
        ConfigGet(command, -1, table);
        if (value == NORV_CFG49_SINGLE_VALUE) {
            if (data.size() != 4 || channel < 0 || channel >= 64) {
                why = QStringLiteral("decoder output value needs 4 bytes and an output 0-63");
                return false;
            }
            // Output 0 starts right behind the count at offset 4, output 3 three entry sizes
            // further. Only the first 4 bytes of the entry change.
            std::memcpy(table.data() + 4 + channel * NORV_DECODER_OUTPUT_ENTRY_SIZE, data.constData(), 4);
        } else {
            if (data.size() != NORV_CFG_DECODER_OUTPUT_SIZE) {
                why = QStringLiteral("decoder output table of %1 bytes").arg(data.size());
                return false;
            }
            table = data;
        }
        m_configs[{command, -1}] = table;
        return true;
    }
    const int size = norv_config_block_size(command);
    if (size == 0 || data.size() != size) {
        why = QStringLiteral("command %1 with %2 bytes").arg(command).arg(data.size());
        return false;
    }
    if (command == NORV_CFG_VIDEO_ENCODE) {
        VIDEO_ENCODE_CFG video;
        std::memcpy(&video, data.constData(), sizeof video);
        // The channel must own a block already, which rules out -1 and channels the device lacks,
        // and the number inside the block must agree with the one in the request.
        if (!m_configs.contains({command, channel}) || video.channel != channel || video.frameRate < 1
            || video.frameRate > 30 || video.bitrateKbps < 64 || video.bitrateKbps > 16384) {
            why = QStringLiteral("video encoding of channel %1 refused").arg(channel);
            return false;
        }
    }
    if (command == NORV_CFG_USERS) {
        if (!SimSettings::ApplyUsers(m_r.users, data, why))
            return false;
        // The user table may have changed, so old failure counts are dropped for everyone. The
        // block is not stored, as reads rebuild it from m_r.users.
        m_failures.clear();
        return true;
    }
    if ((command == NORV_CFG_RECORD || command == NORV_CFG_ALARM)
        && !SimSettings::Check(m_r, command, channel, data, why))
        return false;
    if (command == NORV_CFG_CHANNEL_NAME) {
        VG_CHANNELNAME_CFG names;
        std::memcpy(&names, data.constData(), sizeof names);
        for (int i = 0; i < m_r.channels && i < 64; ++i)
            m_r.channelNames[i] = QString::fromStdString(FieldText(names.entry[i].name, sizeof names.entry[i].name));
    }
    // Writes to the same block that Config would read for this channel. A channel without a block
    // of its own therefore changes the shared one, seen by all channels like it.
    m_configs[{command, m_configs.contains({command, channel}) ? channel : -1}] = data;
    return true;
}

// Checks and carries out one camera command. Preset names and numbers live in m_presets, positions
// in m_ptz, and both must be kept in step. List requests return their data in out.
bool CSimDevice::Ptz(int channel, int command, const QByteArray& param, const QByteArray& block, QByteArray& out,
                     QString& why)
{
    if (channel < 0 || channel >= m_r.channels) {
        why = QStringLiteral("no channel %1").arg(channel);
        return false;
    }
    PTZ_CTRL_PARAM p{};
    // A shorter parameter block leaves the remaining fields at zero, and a longer one is cut to
    // the struct.
    std::memcpy(&p, param.constData(), qMin<qsizetype>(param.size(), sizeof p));
    // Noted before the command is checked, so Status also shows a refused command.
    m_lastPtz = QStringLiteral("%1/%2/%3/%4/%5").arg(channel).arg(command).arg(p.value1).arg(p.value2).arg(p.stop);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto& presets = m_presets[channel];
    auto& cruises = m_cruises[channel];
    switch (command) {
    case NORV_PTZ_READ_PRESETS: {
        PRESET_LIST list{};
        for (const Preset& pr : presets) {
            if (list.count >= 256)
                break;
            PRESET_POINT& pt = list.point[list.count++];
            pt.channel = uint8_t(channel);
            pt.preset = uint8_t(pr.number);
            pt.speed = uint8_t(pr.speed);
            pt.dwell = uint8_t(pr.dwell);
            CopyText(pt.name, sizeof pt.name, pr.name.toStdString());
        }
        out = RecordBytes(list);
        return true;
    }
    case NORV_PTZ_SET_PRESET: {
        if (p.value2 <= 0 || p.value2 > 255 || block.size() != int(sizeof(PRESET_POINT))) {
            why = QStringLiteral("preset number %1 out of range").arg(p.value2);
            return false;
        }
        PRESET_POINT pt;
        std::memcpy(&pt, block.constData(), sizeof pt);
        // The number comes from value2, not from the block, which supplies speed, dwell and name.
        // The position stored is where the camera is at this moment.
        presets[p.value2] = Preset{p.value2, pt.speed, pt.dwell,
                                   QString::fromStdString(FieldText(pt.name, sizeof pt.name))};
        m_ptz.StorePreset(channel, p.value2, now);
        return true;
    }
    case NORV_PTZ_DELETE_PRESET:
        // Cruise points that use the preset stay in place; the cruise list then shows them with an
        // empty name.
        if (presets.remove(p.value2) == 0) {
            why = QStringLiteral("no preset %1").arg(p.value2);
            return false;
        }
        m_ptz.RemovePreset(channel, p.value2);
        return true;
    case NORV_PTZ_CALL_PRESET:
        if (!presets.contains(p.value2)) {
            why = QStringLiteral("no preset %1").arg(p.value2);
            return false;
        }
        if (!m_ptz.CallPreset(channel, p.value2, now))
            m_ptz.StorePreset(channel, p.value2, now); // a preset without a position: it is here now
        return true;
    case NORV_PTZ_READ_CRUISES: {
        CRUISE_LIST list{};
        for (const Cruise& c : cruises) {
            if (list.count >= 32)
                break;
            CRUISE_TRACK& t = list.track[list.count++];
            t.number = uint8_t(c.number);
            t.count = uint8_t(qMin<qsizetype>(64, c.points.size()));
            for (int i = 0; i < t.count; ++i) {
                PRESET_POINT& pt = t.point[i];
                // Positions count from 1, the same way value5 counts them when points are added or
                // deleted.
                pt.index = uint8_t(i + 1);
                pt.preset = uint8_t(c.points[i].preset);
                pt.dwell = uint8_t(c.points[i].dwell);
                pt.speed = uint8_t(c.points[i].speed);
                CopyText(pt.name, sizeof pt.name, presets.value(c.points[i].preset).name.toStdString());
            }
        }
        out = RecordBytes(list);
        return true;
    }
    case NORV_PTZ_ADD_CRUISE_POINT: {
        if (p.value1 <= 0 || p.value1 > 255 || p.value2 <= 0 || p.value2 > 255) {
            why = QStringLiteral("cruise %1 preset %2 out of range").arg(p.value1).arg(p.value2);
            return false;
        }
        // The limit of 32 tracks applies only to a new number; an existing cruise can still grow.
        // It is tested before the lookup below, which would create the entry.
        if (!cruises.contains(p.value1) && cruises.size() >= 32) {
            why = QStringLiteral("no room for another cruise");
            return false;
        }
        Cruise& c = cruises[p.value1];
        c.number = p.value1;
        if (c.points.size() >= 64) {
            why = QStringLiteral("cruise %1 is full").arg(p.value1);
            return false;
        }
        // value5 is a position counted from 1. With three points, 2 inserts at index 1 and moves
        // the old second point back; 0 or 4 appends at index 3.
        const int at = (p.value5 >= 1 && p.value5 <= c.points.size()) ? p.value5 - 1 : int(c.points.size());
        c.points.insert(at, RosterCruisePoint{p.value2, p.value3, p.value4});
        return true;
    }
    case NORV_PTZ_DELETE_CRUISE_POINT: {
        auto it = cruises.find(p.value1);
        if (it == cruises.end()) {
            why = QStringLiteral("no cruise %1").arg(p.value1);
            return false;
        }
        // The given position counts only if that point holds the given preset; otherwise the last
        // point with the preset is taken. With presets 3, 7, 3 and preset 3, position 1 removes
        // the first point, while position 2 holds 7 and so the third is removed.
        int at = p.value5 - 1;
        if (at < 0 || at >= it->points.size() || it->points[at].preset != p.value2) {
            at = -1;
            for (int i = 0; i < it->points.size(); ++i)
                if (it->points[i].preset == p.value2)
                    at = i;
        }
        if (at < 0) {
            why = QStringLiteral("cruise %1 has no point with preset %2").arg(p.value1).arg(p.value2);
            return false;
        }
        it->points.removeAt(at);
        // A cruise that loses its last point is removed, which frees its place among the 32 and
        // makes a later start fail.
        if (it->points.isEmpty())
            cruises.erase(it);
        return true;
    }
    // Succeeds even if there is no such cruise.
    case NORV_PTZ_CLEAR_CRUISE: cruises.remove(p.value1); return true;
    case NORV_PTZ_CRUISE:
        // Starting needs an existing cruise, stopping does not. The command is only checked and
        // noted; the camera does not move.
        if (!p.stop && !cruises.contains(p.value1)) {
            why = QStringLiteral("no cruise %1").arg(p.value1);
            return false;
        }
        return true;
    default:
        // The larger of value1 and value2 is passed on, so a command that fills only one of them
        // still works: 0 and 5 give 5.
        if (command < 0 || command >= 256)
            return false;
        // movement and lens commands move the camera; functions are accepted and remembered
        m_ptz.Command(channel, command, qMax(p.value1, p.value2), p.stop != 0, now);
        return true;
    }
}

// Positions are computed for the present moment, so two reports during a movement can differ. A
// preset reads like 3@3500/0/10/Gate, that is number, pan, tilt, zoom and name.
QString CSimDevice::PtzReport(int channel) const
{
    if (channel < 0 || channel >= m_r.channels)
        return QString();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const CSimPtz::Position at = m_ptz.At(channel, now);
    QStringList presets;
    for (const Preset& pr : m_presets.value(channel)) {
        const CSimPtz::Position pp = m_ptz.PresetAt(channel, pr.number);
        // Names are percent-encoded so that spaces and separators in them cannot split the line:
        // "Gate 1" becomes Gate%201.
        presets << QStringLiteral("%1@%2/%3/%4/%5")
                       .arg(pr.number)
                       .arg(pp.pan)
                       .arg(pp.tilt)
                       .arg(pp.zoom)
                       .arg(QString::fromLatin1(pr.name.toUtf8().toPercentEncoding()));
    }
    QStringList cruises;
    for (const Cruise& c : m_cruises.value(channel)) {
        QStringList points;
        for (const RosterCruisePoint& pt : c.points)
            points << QStringLiteral("%1/%2/%3").arg(pt.preset).arg(pt.dwell).arg(pt.speed);
        cruises << QStringLiteral("%1:%2").arg(c.number).arg(points.join(QLatin1Char(',')));
    }
    const int moving = m_ptz.Moving(channel);
    // The texts are filled in together by the last arg call, because a further call would take a
    // percent escape in a preset name for a place marker.
    return QStringLiteral("channel=%1 pan=%2 tilt=%3 zoom=%4 moving=%5 presets=%6 cruises=%7 last=%8")
        .arg(channel)
        .arg(at.pan)
        .arg(at.tilt)
        .arg(at.zoom)
        .arg(moving < 0 ? QStringLiteral("-") : QString::number(moving),
             presets.isEmpty() ? QStringLiteral("-") : presets.join(QLatin1Char(';')),
             cruises.isEmpty() ? QStringLiteral("-") : cruises.join(QLatin1Char(';')),
             m_lastPtz.isEmpty() ? QStringLiteral("-") : m_lastPtz);
}

// Schedules ten steps at once; with 100 ms per step they fire from 100 to 1000 ms. The timers
// belong to the device, so the upgrade finishes and changes the firmware even if the client
// leaves, and only the progress messages are lost.
void CSimDevice::StartUpgrade(CDeviceConnection* conn, qint64 total, const QString& version)
{
    m_upgrading = true;
    QPointer<CDeviceConnection> guard(conn);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        QTimer::singleShot(m_upgradeStepMs * i, this, [this, guard, i, total, version] {
            const bool last = i == steps;
            if (last) {
                m_upgrading = false;
                if (!version.isEmpty())
                    m_r.firmware = version;
                qInfo().noquote() << "devsim: device" << m_r.id << "upgraded to" << m_r.firmware;
            }
            if (!guard)
                return;
            // The message carries 32-bit numbers, so the total is capped. The product is computed
            // in 64 bits and cannot overflow: total 1000 at step 3 gives 300.
            const qint64 t = qMin<qint64>(total, INT32_MAX);
            Writer w;
            w.I32(last ? 1 : 0).I32(int32_t(t * i / steps)).I32(int32_t(t));
            guard->Push(kUpgradeProgress, w.Data());
        });
    }
}

// Each case decodes its fields, sets result and perhaps out or why, and leaves the answer to the
// common end. Record and media requests return early, as those services answer for themselves.
void CSimDevice::HandleRequest(CDeviceConnection* conn, const Frame& f)
{
    if (CRecordService::Handles(f.type)) {
        m_records->Handle(conn, f);
        return;
    }
    Reader r(f.payload);
    int32_t result = 0;
    QByteArray out;
    QString why;
    bool closeAfter = false;
    // Work that must not start until the reply is out, such as an upgrade whose progress messages
    // follow it.
    std::function<void()> after;
    switch (f.type) {
    case kConfigGet: {
        int32_t cmd = 0, ch = 0, value = 0;
        r.I32(cmd);
        r.I32(ch);
        r.I32(value);
        if (r.Ok())
            result = ConfigGet(cmd, ch, out) ? 1 : 0;
        if (r.Ok() && !result)
            why = QStringLiteral("unknown configuration %1").arg(cmd);
        break;
    }
    case kConfigSet: {
        int32_t cmd = 0, ch = 0, value = 0;
        std::vector<uint8_t> data;
        r.I32(cmd);
        r.I32(ch);
        r.I32(value);
        r.Blob(data, kMaxPayload);
        if (r.Ok()) {
            result = ConfigSet(cmd, ch, value, Bytes(data), why) ? 1 : 0;
            // Only noted here, since closing now would lose the reply.
            closeAfter = result && cmd == NORV_CFG_LOGOUT;
        }
        break;
    }
    case kPtz: {
        int32_t ch = 0, cmd = 0, flag = 0;
        std::vector<uint8_t> param, block;
        r.I32(ch);
        r.I32(cmd);
        r.Blob(param, 24);
        r.Blob(block, sizeof(PRESET_POINT));
        r.I32(flag);
        if (r.Ok())
            result = Ptz(ch, cmd, Bytes(param), Bytes(block), out, why) ? 1 : 0;
        break;
    }
    case kIoControl: {
        int32_t cmd = 0;
        std::vector<uint8_t> v;
        r.I32(cmd);
        r.Blob(v, 4);
        if (r.Ok() && cmd == 1 && v.size() == 4) {
            IO_CTRL_PARAM io;
            std::memcpy(&io, v.data(), 4);
            // An output outside the device's count is refused, and any non-zero state is stored as
            // 1.
            if (io.output >= 0 && io.output < m_outputs.size()) {
                m_outputs[io.output] = io.state ? 1 : 0;
                result = 1;
            } else {
                why = QStringLiteral("no alarm output %1").arg(io.output);
            }
        }
        break;
    }
    case kTimeSync: {
        int64_t t = 0;
        if (r.I64(t) && t > 0) {
            // Kept as a difference in seconds, so the simulated clock goes on running: a client 60
            // seconds ahead gives 60. The computer's own clock is not touched.
            m_clockOffset = t - QDateTime::currentSecsSinceEpoch();
            m_clockSet = true;
            result = 1;
        }
        break;
    }
    case kMouseClick: {
        std::vector<uint8_t> v;
        if (r.Blob(v, 12) && v.size() == 12) {
            MOUSE_CLICK_PARAM m;
            std::memcpy(&m, v.data(), 12);
            // An event outside 0 to 5 gets result 0 and leaves the last click as it was.
            if (m.event >= 0 && m.event <= 5) {
                m_lastMouse = QStringLiteral("%1@%2,%3").arg(m.event).arg(m.x).arg(m.y);
                result = 1;
            }
        }
        break;
    }
    case kUpgrade: {
        std::string name;
        int64_t size = 0;
        r.Str(name, 255);
        r.I64(size);
        // Accepts sizes from 1 byte to 1 GiB and one upgrade at a time. Only the name and size
        // matter in this request.
        if (!r.Ok() || size <= 0 || size > (int64_t(1) << 30) || m_upgrading) {
            why = m_upgrading ? QStringLiteral("upgrade already running") : QStringLiteral("bad upgrade file");
        } else {
            result = 1;
            // Drops the part after the last dot: "2.1.0.bin" gives 2.1.0. A name without a dot
            // gives an empty text, replaced by "upgraded" below.
            const QString version = QString::fromStdString(name).section(QLatin1Char('.'), 0, -2);
            after = [this, conn, size, version] {
                StartUpgrade(conn, size, version.isEmpty() ? QStringLiteral("upgraded") : version);
            };
        }
        break;
    }
    case kUpgradeCheck: {
        UPGRADE_DESC desc{};
        CopyText(desc.text, sizeof desc.text, m_r.newFirmware.toStdString());
        out = RecordBytes(desc);
        result = 1;
        break;
    }
    case kUpgradeServer: {
        std::vector<uint8_t> d;
        r.Blob(d, NORV_UPGRADE_DESC_SIZE);
        // The client must send back the description it got from the check request, and its text
        // must still equal the firmware on offer.
        if (r.Ok() && d.size() == NORV_UPGRADE_DESC_SIZE && !m_r.newFirmware.isEmpty() && !m_upgrading
            && QString::fromStdString(FieldText(reinterpret_cast<const char*>(d.data()), 128)) == m_r.newFirmware) {
            result = 1;
            const QString version = m_r.newFirmware;
            after = [this, conn, version] {
                // Withdraws the offer as the upgrade starts, so the next check finds none. The
                // version was copied beforehand for this reason.
                m_r.newFirmware.clear();
                // There is no file here, so 1000 serves as the total and progress runs 100, 200
                // and so on to 1000.
                StartUpgrade(conn, 1000, version);
            };
        } else {
            why = QStringLiteral("no such firmware on the server");
        }
        break;
    }
    default:
        // True means that the hub has taken over the request and its answer, so no second reply
        // may follow.
        if (m_media->HandleRequest(conn, f))
            return;
        // Unknown kinds get a failure answer, not a closed session.
        why = QStringLiteral("unsupported message type %1").arg(f.type);
        break;
    }
    // Replaces any earlier reason. The client gets a failure answer and keeps its session.
    if (!r.Ok())
        why = QStringLiteral("malformed message type %1").arg(f.type);
    if (!why.isEmpty())
        qInfo().noquote() << "devsim: device" << m_r.id << "refuses request:" << why;
    QPointer<CDeviceConnection> guard(conn);
    const std::vector<uint8_t> data = Vec(out);
    const uint32_t seq = f.seq;
    // The reply goes first, then the follow-up work, then the close. With a delay the connection
    // may be gone by then, and nothing is done, not even an accepted upgrade.
    Later(conn, [guard, seq, result, data, closeAfter, after] {
        if (!guard)
            return;
        guard->Socket()->Reply(seq, result, data);
        if (after)
            after();
        if (closeAfter)
            guard->Close(QStringLiteral("logout by command"));
    });
}
