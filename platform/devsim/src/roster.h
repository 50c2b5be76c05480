#pragma once
// The roster file: which devices the simulator serves and what they hold.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct RosterUser
{
    QString name;
    QString password;
    bool blacklisted = false;
    bool locked = false;
    int rights = 0xF; // NORV_RIGHT_* of the device's user table
};

struct RosterPreset
{
    int channel = 0;
    int number = 0;
    int speed = 0;
    int dwell = 0;
    QString name;
    int pan = 0, tilt = 0, zoom = 10; // the stored position (see CSimPtz)
};

struct RosterCruisePoint
{
    int preset = 0;
    int dwell = 0;
    int speed = 0;
};

struct RosterCruise
{
    int channel = 0;
    int number = 0;
    QList<RosterCruisePoint> points;
};

struct RosterAlarm
{
    int type = 0;
    int channel = 0;
    int periodMs = 0;
    int durationMs = 0;
};

struct RosterConfig
{
    int command = 0;
    int channel = -1;
    QByteArray data;
};

struct RosterTalk
{
    int audioType = 0;
    int bits = 16;
    int rate = 8000;
};

// Synthetic recordings: every day is cut into segments of `segment` seconds, each recorded but
// for its last `gap` seconds (some segments are left out); `days` days back from the start day (at most 3660).
struct RosterRecords
{
    int segment = 1800;
    int gap = 60;
    int days = 7;
    int downloadSpeed = 8;       // downloads run at this multiple of real time
    int pictureBytes = 0;        // pictures of recordings are padded to at least this size
    bool emptyDaysGiven = false; // false: empty days are chosen from the device and channel
    QList<int> emptyDays;        // days back from the start day (0 that day) without any record
};

struct RosterDevice
{
    QString id;
    int type = 1; // 1 DVR, 2 IPC, 3 Brolva, 4 NVR, 5 HVR
    int sdk = 0;
    QString address;
    int port = 0;
    QString mac;
    QString ddnsId;
    int channels = 4;
    int alarmIn = 0;
    int alarmOut = 0;
    int disks = 1;
    int maxSessions = 8;
    int lockAfter = 5;
    bool netChange = true;
    QString model; // empty: the type's name and the channel count ("NVR-16")
    QString firmware = QStringLiteral("1.0.0");
    QString newFirmware;
    QStringList channelNames;
    QList<RosterTalk> talk;
    QStringList resolutions;
    int currentResolution = 0;
    QList<RosterUser> users;
    QList<RosterPreset> presets;
    QList<RosterCruise> cruises;
    QList<RosterAlarm> alarms;
    QList<RosterConfig> configs;
    // Live streams: picture sizes (0 = from the current resolution / default), codec, pace.
    int mainWidth = 0, mainHeight = 0;
    int subWidth = 352, subHeight = 288;
    bool h265 = false;
    int fps = 25;
    int loopSeconds = 4;
    int bitrateKbps = 0;    // 0: chosen from the picture size
    QString streamPassword; // non-empty: streams are protected with this password
    RosterRecords records;
};

struct RosterCloudAccount
{
    QString platform; // "nuvola", "kora", "cirrus"
    QString name;
    QString password;
};

struct RosterCloudDevice
{
    QString platform;
    QString account;
    QString id; // cloud id or, for the P2P platform, the device address
    QString name;
    int type = 1;
    int kind = 1; // P2P platform: 0 group, 1 P2P device, 100 device by address
    QString parent = QStringLiteral("0");
    QString user;
    QString password;
    bool online = true;
    bool listed = true; // in the account's device list (cloud-listed changes it)
};

struct Roster
{
    QString serviceAddress = QStringLiteral("127.0.0.1");
    int servicePort = 0;
    QString controlAddress = QStringLiteral("127.0.0.1");
    int controlPort = 0;
    int keepAliveMs = 5000;
    int upgradeStepMs = 100;
    QList<RosterDevice> devices;
    QList<RosterCloudAccount> accounts;
    QList<RosterCloudDevice> cloudDevices;
    QString mediaCache; // folder of the encoded stream loops (absolute, or relative to the roster)

    // Reads and checks the file; on failure returns false with a reason.
    bool Load(const QString& path, QString& error);
};
