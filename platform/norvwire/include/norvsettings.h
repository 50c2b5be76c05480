#ifndef NORVSETTINGS_H
#define NORVSETTINGS_H
/*
 * Configuration blocks of the device's own settings screens: recording and alarm settings of a
 * channel, the device's user accounts and what the device says about itself. Packed, little-endian, sizes checked at compile time.
 */
#include <stdint.h>

enum {
    NORV_CFG_RECORD = 21,
    NORV_CFG_ALARM = 22,
    NORV_CFG_USERS = 23,
    NORV_CFG_ABOUT = 24
};
#define NORV_CFG_RECORD_SIZE 64
#define NORV_CFG_ALARM_SIZE 64
#define NORV_CFG_USERS_SIZE 1156
#define NORV_USERS_MAX 16
#define NORV_CFG_ABOUT_SIZE 320

/* Record types of a day of the recording schedule. */
enum {
    NORV_RECORD_OFF = 0,
    NORV_RECORD_REGULAR = 1,
    NORV_RECORD_MOTION = 2,
    NORV_RECORD_ALARM = 3
};
/* Rights of a device user. */
enum {
    NORV_RIGHT_PREVIEW = 0x1,
    NORV_RIGHT_PLAYBACK = 0x2,
    NORV_RIGHT_PTZ = 0x4,
    NORV_RIGHT_CONFIG = 0x8
};

#pragma pack(push, 1)

typedef struct NORV_RECORD_DAY
{
    uint8_t type;      /* NORV_RECORD_* */
    uint8_t startHour; /* 0..23 */
    uint8_t endHour;   /* startHour+1..24 */
    uint8_t pad;
} NORV_RECORD_DAY;

/* Recording of one channel (command 21, per channel). */
typedef struct RECORD_CFG
{
    int32_t channel;
    int32_t enabled;        /* 0/1 */
    int32_t stream;         /* 0 main, 1 sub */
    int32_t preSeconds;     /* 0..30 */
    int32_t postSeconds;    /* 0..300 */
    NORV_RECORD_DAY day[7]; /* Monday first */
    int32_t reserved[4];
} RECORD_CFG;

/* Motion detection of one channel and what an alarm there sets off (command 22, per channel). */
typedef struct ALARM_CFG
{
    int32_t channel;
    int32_t motionEnabled; /* 0/1 */
    int32_t sensitivity;   /* 1..6 */
    int32_t outputMask;    /* alarm outputs switched, bit n = output n */
    int32_t recordLink;    /* 0/1: record the channel */
    int32_t buzzer;        /* 0/1 */
    int32_t holdSeconds;   /* 5..600 */
    int32_t reserved[9];
} ALARM_CFG;

/* The device's user accounts (command 23, whole table). A read never gives a password out; in a
 * write an empty password keeps the named user's password. */
typedef struct NORV_DEVICE_USER
{
    char name[32];
    char password[32];
    int32_t rights; /* NORV_RIGHT_* */
    int32_t reserved;
} NORV_DEVICE_USER;
typedef struct USERS_CFG
{
    int32_t count;
    NORV_DEVICE_USER user[NORV_USERS_MAX];
} USERS_CFG;

/* What the device says about itself (command 24, read only): UTF-8 texts, zero-terminated.
 * serverFirmware names the newer firmware the upgrade server offers the device; empty: none. */
typedef struct ABOUT_CFG
{
    char name[64];
    char model[64];
    char firmware[64];
    char mac[32];
    char serverFirmware[64];
    int32_t reserved[8];
} ABOUT_CFG;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(RECORD_CFG) == NORV_CFG_RECORD_SIZE, "record block");
static_assert(sizeof(ALARM_CFG) == NORV_CFG_ALARM_SIZE, "alarm block");
static_assert(sizeof(USERS_CFG) == NORV_CFG_USERS_SIZE, "users block");
static_assert(sizeof(ABOUT_CFG) == NORV_CFG_ABOUT_SIZE, "about block");
#endif

/* Block size of a settings command; 0 for others. */
static inline int norv_settings_block_size(int command)
{
    switch (command) {
    case NORV_CFG_RECORD: return NORV_CFG_RECORD_SIZE;
    case NORV_CFG_ALARM: return NORV_CFG_ALARM_SIZE;
    case NORV_CFG_USERS: return NORV_CFG_USERS_SIZE;
    case NORV_CFG_ABOUT: return NORV_CFG_ABOUT_SIZE;
    default: return 0;
    }
}

#endif
