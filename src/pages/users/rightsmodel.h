#pragma once

#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"

#include <QMap>
#include <QString>
#include <QVector>

// Roles and users travel to their stores in these records.
using CRoleRecord = ROLE_INFO;
using CUserRecord = USER_INFO;

// Menu-right bits: which pages a user may open.
enum MenuRight {
    MENU_RIGHT_LIVE_VIEW = 0x8000,
    MENU_RIGHT_PLAYBACK = 0x4000,
    MENU_RIGHT_EVENT = 0x2000,
    MENU_RIGHT_ACCESS = 0x1000,
    MENU_RIGHT_INTERCOM = 0x0800,
    MENU_RIGHT_VIDEO_WALL = 0x0400,
    MENU_RIGHT_PEOPLE_COUNTING = 0x0200,
    MENU_RIGHT_LOG = 0x0100,
    MENU_RIGHT_DEVICES = 0x0080,
    MENU_RIGHT_DEVICES_CFG = 0x0040,
    MENU_RIGHT_EVENT_CONFIG = 0x0020,
    MENU_RIGHT_TOUR_TASK = 0x0010,
    MENU_RIGHT_RECORD_PLAN = 0x0008,
    MENU_RIGHT_USER = 0x0004,
    MENU_RIGHT_SYSTEM_CONFIG = 0x0002,
    MENU_RIGHT_EMAP = 0x0001,
    MENU_RIGHT_ALL = 0xFFFF,
};

// Channel-right kinds; the bit of kind k is 1 << k.
enum ChannelRightKind {
    CHANNEL_KIND_PREVIEW = 0,
    CHANNEL_KIND_PLAYBACK = 1,
    CHANNEL_KIND_BACKUP = 2,
    CHANNEL_KIND_PTZ = 3,
    CHANNEL_KIND_EFOCUS = 4,
    CHANNEL_KIND_COUNT = 5,
};

// Channel-right map: "<device id>:<channel from 0>" -> decimal OR of the kind bits, or one of the
// two fixed entries "admin" -> "admin" (every channel) and "add" -> "add" (none).
using ChannelRight = QMap<QString, QString>;

// The rights vocabulary and the rules that keep a user's rights within its role's. Nothing here
// touches a widget; the stores are read only by RefreshRightsInForce.
class CRightsModel
{
public:
    struct MenuRightLabel
    {
        int bit;
        const char* key;
        bool offered; // a box on the users page ("User.User" only for the role "admin")
    };
    // All sixteen bits, highest first.
    static const QVector<MenuRightLabel>& MenuRightLabels();
    // The bits offered as boxes for a role (or a user of that role), in table order.
    static QVector<int> OfferedBits(const QString& roleName);
    static int OfferedMask(const QString& roleName);
    static const char* ChannelKindKey(int kind);
    static int ChannelKindBit(int kind) { return 1 << kind; }

    // Decimal text enciphered with the owner's name; empty when it does not fit the cipher.
    static QString EncodeMenuRight(int mask, const QString& owner);
    // 0 for a text that does not decipher with the owner's name or has no leading digits.
    static int DecodeMenuRight(const QString& hex, const QString& owner);
    // OR of the bits whose translated label equals text.
    static int LabelToBit(const QString& text);

    static QString ChannelKey(int device, int channel);
    static ChannelRight AllChannels();
    static ChannelRight NoChannels();
    static bool HasChannelRight(const ChannelRight& map, const QString& key, int kindBit);
    // Target value OR source value per key; missing keys are inserted.
    static void MergeChannelRights(ChannelRight& target, const ChannelRight& source);
    // Each user entry ANDed with the role's, "0" where the role lacks the key; no entry added or removed.
    static void RestrictChannelRights(ChannelRight& user, const ChannelRight& role);

    // Longest name and password in UTF-8 bytes: both together with the longest menu-right
    // text stay well inside what the cipher can read back.
    static constexpr int kMaxNameBytes = CAccountDocument::kMaxNameBytes;
    static constexpr int kMaxPasswordBytes = 32;
    static bool NameFits(const QString& name);

    // Reads the stored rights of user into the rights in force (the administrator gets every channel).
    static void RefreshRightsInForce(const QString& user);
};
