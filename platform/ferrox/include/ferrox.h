#ifndef FERROX_H
#define FERROX_H
/* Dynamic-DNS client library. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FERROX_API __attribute__((visibility("default")))

/* Query results; the numbers are the indices of the client's error texts. */
enum {
    FERROX_OK = 0,
    FERROX_ERR_INTERNAL = -1,
    FERROX_ERR_INVALID_ADDRESS = 2,
    FERROX_ERR_CONNECT = 3,
    FERROX_ERR_SEND_QUERY = 7,
    FERROX_ERR_NOT_FOUND = 8,
    FERROX_ERR_QUERY_TIMEOUT = 9
};

#pragma pack(push, 1)
typedef struct FERROX_DEVICE_INFO
{
    char identity[64];
    char address[68];   /* +64 */
    int32_t port;       /* +132: the port to use when +140, +144 and +148 are all 0 */
    int32_t reserved0;  /* +136 */
    int32_t mapped;     /* +140 */
    int32_t mappedPort; /* +144 */
    int32_t relay;      /* +148 */
    uint8_t reserved[284 - 152];
} FERROX_DEVICE_INFO;
#pragma pack(pop)
#ifdef __cplusplus
static_assert(sizeof(FERROX_DEVICE_INFO) == 284, "dynamic-DNS answer");
#endif

/* Connection handle (> 0), or a negative value when the server cannot be reached. */
FERROX_API int Ferrox_ConnectDDNSServer(const char* serverAddress, int port);
/* 0 and the 284-byte block filled when the device is known; otherwise one of the errors above. */
FERROX_API int Ferrox_QueryDevByID(int handle, const char* identity, void* result, int timeoutMs);
FERROX_API void Ferrox_Close(int handle);

#ifdef __cplusplus
}
#endif
#endif
