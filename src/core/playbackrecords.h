#pragma once

#include <QMetaType>
#include <QVector>
#include <QtGlobal>

#include <cstddef>

// Record query condition, handed unchanged to the device SDK's record query: fixed layout.
struct PLAYBACK_QUERY
{
    quint8 pictureMode = 0;   // 0: 1 when pictures rather than recordings are searched
    quint8 reserved1 = 0;     // 1
    quint8 reserved2[2] = {}; // 2
    qint32 queryId = 0;       // 4
    qint32 loginHandle = 0;   // 8: written by the playback module just before the query
    qint32 deviceId = 0;      // 12
    qint32 channel = 0;       // 16
    qint32 startTime = 0;     // 20: seconds since 1970
    qint32 endTime = 0;       // 24
    qint32 recordType = 0;    // 28: 0 all, 1 alarm, 2 motion, 3 regular, 4 manual, 5 intelligent (+10 pictures)
    qint32 fixed320 = 320;    // 32
    qint32 singleChannel = 0; // 36
    char address[256] = {};   // 40: device address text
    qint32 streamType = 0;    // 296: 0 main, 1 sub; written by the playback module
};

static_assert(sizeof(PLAYBACK_QUERY) == 300, "PLAYBACK_QUERY must stay 300 bytes");
static_assert(offsetof(PLAYBACK_QUERY, pictureMode) == 0);
static_assert(offsetof(PLAYBACK_QUERY, reserved1) == 1);
static_assert(offsetof(PLAYBACK_QUERY, queryId) == 4);
static_assert(offsetof(PLAYBACK_QUERY, loginHandle) == 8);
static_assert(offsetof(PLAYBACK_QUERY, deviceId) == 12);
static_assert(offsetof(PLAYBACK_QUERY, channel) == 16);
static_assert(offsetof(PLAYBACK_QUERY, startTime) == 20);
static_assert(offsetof(PLAYBACK_QUERY, endTime) == 24);
static_assert(offsetof(PLAYBACK_QUERY, recordType) == 28);
static_assert(offsetof(PLAYBACK_QUERY, fixed320) == 32);
static_assert(offsetof(PLAYBACK_QUERY, singleChannel) == 36);
static_assert(offsetof(PLAYBACK_QUERY, address) == 40);
static_assert(offsetof(PLAYBACK_QUERY, streamType) == 296);

// One record file (or picture) of a device channel as the device SDK delivers it; the bytes
// this program does not read are carried unchanged.
struct VG_Record_File_Info
{
    qint32 deviceId = 0;         // 0
    quint8 sourceKind = 0;       // 4: 0 a file on the remote device
    quint8 picture = 0;          // 5: non-zero for a picture
    quint8 recordType = 0;       // 6: record type of a local file (PLAYBACK_QUERY codes)
    quint8 channel = 0;          // 7
    quint8 reserved8[4] = {};    // 8
    qint32 startTime = 0;        // 12: seconds since 1970
    qint32 endTime = 0;          // 16
    char filePath[256] = {};     // 20: full path of a local file, UTF-8
    qint32 fileSize = 0;         // 276: bytes; KB for a local file (source kind 1)
    char address[256] = {};      // 280: device address text of a local file
    quint8 reserved536[16] = {}; // 536
};

static_assert(sizeof(VG_Record_File_Info) == 552, "VG_Record_File_Info must stay 552 bytes");
static_assert(offsetof(VG_Record_File_Info, deviceId) == 0);
static_assert(offsetof(VG_Record_File_Info, sourceKind) == 4);
static_assert(offsetof(VG_Record_File_Info, picture) == 5);
static_assert(offsetof(VG_Record_File_Info, channel) == 7);
static_assert(offsetof(VG_Record_File_Info, startTime) == 12);
static_assert(offsetof(VG_Record_File_Info, endTime) == 16);
static_assert(offsetof(VG_Record_File_Info, recordType) == 6);
static_assert(offsetof(VG_Record_File_Info, filePath) == 20);
static_assert(offsetof(VG_Record_File_Info, fileSize) == 276);
static_assert(offsetof(VG_Record_File_Info, address) == 280);

// The result of one record query. The entries are an implicitly shared array: a copy handed
// out by the registry stays valid after the registry drops or replaces its list.
struct VG_Record_Result_Info
{
    qint32 totalCount = 0; // entries in the list
    qint32 addedCount = 0; // entries the last answer added
    QVector<VG_Record_File_Info> entries;
    // A local search that found more than it lists: the start time the next page searches from
    // (0 when everything is listed).
    qint32 moreFrom = 0;
    qint32 reserved1 = 0;
    qint32 reserved2 = 0;
};

// Play record of a file playback or file download job. Window and display target are ids of
// CObjectRegistry, never addresses.
struct Series_Play_Info_t
{
    qint32 source = 0; // 0 a remote device, otherwise a local file
    qint32 sessionId = 0;
    qint32 deviceId = 0;
    qint32 channel = 0;
    qint32 windowIndex = 0; // playback window 0 to 8
    qint32 reserved = 0;
    qint32 windowId = 0;      // registry id of the window object
    qint32 displayId = 0;     // registry id of the display target
    qint32 entryIndex = 0;    // entry of the list to play or download
    qint32 playSdkNumber = 0; // player SDK of a local file, set once it is open
    QVector<VG_Record_File_Info> entries;
    bool openPicture = false; // show the downloaded picture when the download stops
    bool picture = false;
};

// Request of a playback or download by time range; times in seconds since 1970.
struct Time_Play_Info_t
{
    qint32 requestId = 0;
    qint32 reserved1 = 0;
    qint32 rangeStart = 0;
    qint32 playFrom = 0; // where playback starts; a seek by time sets it first
    qint32 rangeEnd = 0;
    qint32 reserved2 = 0;
    qint32 deviceId = 0;
    qint32 channel = 0;
    qint32 windowIndex = 0;
    qint32 reserved3 = 0;
    qint32 windowId = 0;  // registry id of the window object
    qint32 displayId = 0; // registry id of the display target
};

static_assert(sizeof(Time_Play_Info_t) == 48, "Time_Play_Info_t is twelve 32-bit fields");

Q_DECLARE_METATYPE(VG_Record_Result_Info)
