/*
 * Declares the C interface through which a program reaches devices and cloud accounts. Work is
 * bracketed by Norv_InitSDK and Norv_UnInitSDK; in between, Norv_LoginDevice yields the login id
 * that the device calls take until Norv_Logout. Live view, talk, playback and downloads have
 * handles of their own, which go to the matching stop call. Results and progress that come later
 * arrive through callbacks, which get back the user pointer given at registration. Success is not
 * reported uniformly: some functions return 1, others return 0 or a platform code, so check the
 * convention of each before testing its result.
 */
#ifndef NORVSDK_H
#define NORVSDK_H
/*
 * Device SDK of the Norv device family (our own stand-in, talks to devsim over TCP).
 * Handles are ints, 0 = failure. Texts are zero-terminated UTF-8. Records whose bytes
 * cross the wire or go into files are packed and their sizes checked at compile time.
 * Callbacks run on the library's own threads.
 */
#include <stddef.h>
#include <stdint.h>

#include "norvsettings.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
/* Keeps the entry points exported even when the library is built with hidden symbols as the
   default. */
#define NORV_API __attribute__((visibility("default")))
#else
#define NORV_API
#endif

#include "norvwiretypes.h"

/* Callbacks. */
typedef int (*NORV_STREAM_DATA_CB)(int handle, int dataType, void* data, int length, void* user);
/* Total comes before current here, while NORV_UPGRADE_CB passes current before total. Both are
   plain ints, so the compiler will not notice a handler that mixes them up. */
typedef void (*NORV_PROGRESS_CB)(int handle, int total, int current, void* user);
typedef void (*NORV_RECORD_ANSWER_CB)(VG_Record_File_Info* files, int count, void* user);
typedef void (*NORV_DISCONNECT_CB)(int loginId, int reserved1, int reserved2, void* user);            /* kind 3 */
typedef void (*NORV_DEVICE_MSG_CB)(int loginId, int messageKind, void* data, int length, void* user); /* kind 0 */
typedef void (*NORV_STREAM_MSG_CB)(int playHandle, int status, void* user);                           /* kind 10 */
typedef void (*NORV_TALK_AUDIO_CB)(int talkHandle, void* data, int length, int dataType, void* user);
/* Upgrade progress: state 0 running, 1 finished, -1 failed; current and total in bytes. */
typedef void (*NORV_UPGRADE_CB)(int loginId, int state, int current, int total, void* user);

NORV_API int Norv_InitSDK(int sdkNumber);
NORV_API void Norv_UnInitSDK(void);
NORV_API int Norv_LoginDevice(const char* address, int port, const char* user, const char* password,
                              DEVICE_LOGIN_INFO* info, int* error, int connectionType);
NORV_API void Norv_Logout(int loginId);
NORV_API int Norv_StartRealPlay(int loginId, int channel, int stream, int reserved, NORV_STREAM_DATA_CB cb, void* user,
                                int* error);
NORV_API int Norv_StopRealPlay(int playHandle, int loginId, int channel);
NORV_API int Norv_StartTalk(int loginId, const TALK_PARAM* param, NORV_TALK_AUDIO_CB cb, void* user);
NORV_API int Norv_StopTalk(int talkHandle, int reserved);
NORV_API int Norv_SendTalkData(int talkHandle, const void* packet, int length);
/* The caller's output buffer must hold the whole block that norv_config_block_size gives for the
   command, because no buffer length is passed. */
NORV_API int Norv_GetDevConfig(int loginId, int command, int channel, const void* input, void* output, int waitMs,
                               int value, int reserved);
NORV_API int Norv_SetDevConfig(int loginId, int command, int channel, const void* data, int value, int reserved);
NORV_API int Norv_MakeKeyFrame(int loginId, int channel, int stream);
/* The command decides the direction of block: it is read when a preset is set and written when
   presets or cruises are read, which is why it is not const. */
NORV_API int Norv_SendPtzCtrl(int loginId, int channel, int command, const PTZ_CTRL_PARAM* param, void* block,
                              int withBlock, int reserved);
NORV_API int Norv_QueryRecrodFile(const PLAYBACK_QUERY* query, NORV_RECORD_ANSWER_CB cb, void* user);
NORV_API int Norv_PlaybackByRecordFile(int loginId, int channel, const VG_Record_File_Info* file,
                                       NORV_PROGRESS_CB progress, NORV_STREAM_DATA_CB data, void* user);
NORV_API int Norv_DownLoadByRecordFile(int loginId, int channel, const VG_Record_File_Info* file, const char* localPath,
                                       NORV_PROGRESS_CB progress, void* user);
NORV_API int Norv_PlaybackByTime(int loginId, int channel, int start, int end, NORV_PROGRESS_CB progress,
                                 NORV_STREAM_DATA_CB data, void* user, intptr_t displayTarget, int streamType);
NORV_API int Norv_PlaybackControl(int playHandle, int code, int value, int reserved1, int reserved2);
NORV_API int Norv_PausePlayback(int playHandle, int reserved1, int reserved2, int pause);
NORV_API int Norv_StopPlayback(int playHandle, int reserved1, int reserved2);
NORV_API int Norv_StopDownLoad(int downloadHandle, int reserved1, int reserved2);
NORV_API int Norv_SeekPlayBack(int playHandle, int time, int offset, int reserved1, int reserved2);
/* results: room for NORV_SEARCH_MAX answers; the first 16 bytes of results[0].net carry the
 * local search address text (empty = all). */
NORV_API int Norv_SearchDevice(SEARCH_DEVICE_RESULT* results, int* count, int waitMs);
/* The kind numbers noted at the callback typedefs select the signature: 0 for device messages, 3
   for disconnects, 10 for stream messages. The callback travels as void*, so a function of the
   wrong type compiles and fails only when it is called. */
NORV_API void Norv_SetMessageCallback(int kind, void* callback, void* user);
NORV_API void Norv_SynDeviceTime(int loginId);
NORV_API int Norv_IoControl(int loginId, int command, const void* value, int length);
NORV_API int NORV_InitP2PServerAddress(const char* server, int port, const char* loginName, const char* loginPassword,
                                       int type);
/* Returns -1 for a bad block or a missing answer, otherwise the result code exactly as the service
   sent it. */
NORV_API int NORV_SetConfigOverNet(int command, int channel, const void* block, int length, int waitMs);
NORV_API int NORV_AudioEnableSend(int playHandle, int enable);
NORV_API int NORV_DownLoadByTime(int loginId, int channel, int start, int end, int reserved, const char* localPath,
                                 int reserved2, NORV_PROGRESS_CB progress, void* user, int fileFormat);
NORV_API int NORV_MouseClick(int loginId, const MOUSE_CLICK_PARAM* click);
/* The return value covers only the start of the upgrade. The callback can run before this function
   returns, so whatever user points to must be ready beforehand. */
NORV_API int NORV_Upgrade(int loginId, const char* path, int reserved, NORV_UPGRADE_CB cb, void* user);
/* Success is 0 and failure is -1, unlike the neighbouring calls that return 1 for success. The
   description it fills is the input for NORV_StartUpgradeFromServer. */
NORV_API int NORV_CheckUpgradeFromServer(int loginId, void* description, int waitMs);
NORV_API int NORV_StartUpgradeFromServer(int loginId, const void* description, NORV_UPGRADE_CB cb, void* user);
NORV_API int NORV_LoginUser(const char* account, const char* password, int* error);
/* out needs room for pageSize entries. The return value is the number filled in, so 0 can mean an
   empty page as well as a failed request. */
NORV_API int NORV_GetDeviceList(NUVOLA_DEVICE* out, int first, int pageSize);
NORV_API int NORV_Registered(const char* account);
NORV_API int NORV_UserRegCheck(const char* account, const char* password, const char* code);
NORV_API int NORV_ForgetPwd(const char* account);
NORV_API int NORV_ForgetPwdCheck(const char* account, const char* newPassword, const char* code);
NORV_API int NORV_AddDevice(const char* cloudId, const char* name);
NORV_API int NORV_DecDevice(const char* cloudId);
NORV_API int NORV_DeviceEdit(const char* cloudId, const char* name);
NORV_API int NORV_DeviceShare(const char* address, const char* account, const char* text, int value);
NORV_API int NORV_SetDevStatusChangeCallback(void* callback, void* user);
NORV_API int NORV_KO_GerDevState(const CLOUD_DEV_STATE* states, int count);
NORV_API int NORV_LoginKoraUser(const char* account, const char* password);
/* Unlike NORV_GetDeviceList, this reports the number of entries through count and returns 1 or 0,
   so an empty page can be told from a failure. */
NORV_API int NORV_GetKoraDevList(const char* parent, int page, int pageSize, KORA_DEVICE* out, int* count);
NORV_API int NORV_Importend(void);
NORV_API int NORV_LoginCirUser(const char* account, const char* password, int* error);
/* out: room for NORV_CIR_DEVICE_MAX entries. */
NORV_API int NORV_GetCirDeviceList(CIR_DEVICE* out);

#ifdef __cplusplus
}
#endif
#endif
