#pragma once

#include <cstdint>

struct SEARCH_DEVICE_RESULT;
struct TALK_PARAM;
struct PLAYBACK_QUERY;
struct VG_Record_File_Info;

// Callbacks handed to a device SDK; they run on the SDK's own threads.
typedef int (*NetSdkStreamDataCallback)(int handle, int dataType, void* data, int length, void* user);
typedef void (*NetSdkProgressCallback)(int handle, int total, int current, void* user);
typedef void (*NetSdkRecordAnswerCallback)(VG_Record_File_Info* files, int count, void* user);
typedef void (*NetSdkTalkAudioCallback)(int talkHandle, void* data, int length, int dataType, void* user);
// Message callbacks differ by kind; Norv_SetMessageCallback takes them untyped.
typedef void (*NetSdkDisconnectCallback)(int loginId, int reserved1, int reserved2, void* user);
typedef void (*NetSdkDeviceMessageCallback)(int loginId, int messageKind, void* data, int length, void* user);
typedef void (*NetSdkStreamMessageCallback)(int playHandle, int status, void* user);
typedef void (*NetSdkUpgradeCallback)(int loginId, int state, int current, int total, void* user);

// The binding of one loaded device SDK library: one member per entry point, named as the entry
// point without its prefix. Each call looks the entry point up by name; a missing library or
// entry point gives 0/false (nothing) without a call. Int results are traced to stdout.
// Blocks whose layout belongs to the calling module travel as void*.
class CNetSdk
{
public:
    // The SDK is told no capacity for these two lists, so their size is fixed: the caller's array
    // holds this many entries, and a count above it is cut.
    static constexpr int kSearchDeviceMax = 100;
    static constexpr int kCirDeviceMax = 256;

    // Initialises the SDK (Norv_InitSDK, then NORV_InitP2PServerAddress with [tervel] of Config.ini).
    CNetSdk(int sdkNumber, void* library);
    CNetSdk(const CNetSdk&) = delete;
    CNetSdk& operator=(const CNetSdk&) = delete;

    void* Library() const { return m_library; }
    int SdkNumber() const { return m_sdkNumber; }

    bool InitSDK(int sdkNumber);
    void UnInitSDK();
    int LoginDevice(const char* address, int port, const char* user, const char* password, void* loginInfo, int* error,
                    int connectionType);
    void Logout(int loginId);
    int StartRealPlay(int loginId, int channel, int stream, int reserved, NetSdkStreamDataCallback callback, void* user,
                      int* error);
    int StopRealPlay(int playHandle, int loginId, int channel);
    int StartTalk(int loginId, const TALK_PARAM* param, NetSdkTalkAudioCallback callback, void* user);
    bool StopTalk(int talkHandle, int reserved);
    int SendTalkData(int talkHandle, const void* packet, int length);
    bool GetDevConfig(int loginId, int command, int channel, const void* input, void* output, int waitMs, int value,
                      bool reserved);
    bool SetDevConfig(int loginId, int command, int channel, const void* data, int value, bool reserved);
    bool MakeKeyFrame(int loginId, int channel, int stream);
    bool SendPtzCtrl(int loginId, int channel, int command, const void* param, void* block, int withBlock,
                     bool reserved);
    int QueryRecrodFile(const PLAYBACK_QUERY* query, NetSdkRecordAnswerCallback callback, void* user);
    int PlaybackByRecordFile(int loginId, int channel, const VG_Record_File_Info* file, NetSdkProgressCallback progress,
                             NetSdkStreamDataCallback data, void* user);
    int DownLoadByRecordFile(int loginId, int channel, const VG_Record_File_Info* file, const char* localPath,
                             NetSdkProgressCallback progress, void* user);
    int PlaybackByTime(int loginId, int channel, int start, int end, NetSdkProgressCallback progress,
                       NetSdkStreamDataCallback data, void* user, intptr_t displayTarget, int streamType);
    bool PlaybackControl(int playHandle, int code, int value, int reserved1, int reserved2);
    bool PausePlayback(int playHandle, int reserved1, int reserved2, bool pause);
    bool StopPlayback(int playHandle, int reserved1, int reserved2);
    bool StopDownLoad(int downloadHandle, int reserved1, int reserved2);
    bool SeekPlayBack(int playHandle, int time, int offset, int reserved1, int reserved2);
    // results: room for kSearchDeviceMax answers; *count comes back within 0..kSearchDeviceMax.
    bool SearchDevice(SEARCH_DEVICE_RESULT* results, int* count, int waitMs);
    void SetMessageCallback(int kind, void* callback, void* user);
    void SynDeviceTime(int loginId);
    bool IoControl(int loginId, int command, const void* value, int length);
    bool InitP2PServerAddress(const char* server, int port, const char* loginName, const char* loginPassword, int type);
    int SetConfigOverNet(int command, int channel, const void* block, int length, int waitMs);
    bool AudioEnableSend(int playHandle, bool enable);
    int DownLoadByTime(int loginId, int channel, int start, int end, int reserved, const char* localPath,
                       bool reserved2, NetSdkProgressCallback progress, void* user, int fileFormat);
    bool MouseClick(int loginId, const void* click);
    bool Upgrade(int loginId, const char* path, int reserved, NetSdkUpgradeCallback callback, void* user);
    int CheckUpgradeFromServer(int loginId, void* description, int waitMs);
    int StartUpgradeFromServer(int loginId, const void* description, NetSdkUpgradeCallback callback, void* user);
    bool LoginUser(const char* account, const char* password, int* error);
    int GetDeviceList(void* out, int first, int pageSize);
    int Registered(const char* account);
    int UserRegCheck(const char* account, const char* password, const char* code);
    int ForgetPwd(const char* account);
    int ForgetPwdCheck(const char* account, const char* newPassword, const char* code);
    int AddDevice(const char* cloudId, const char* name);
    int DecDevice(const char* cloudId);
    int DeviceEdit(const char* cloudId, const char* name);
    int DeviceShare(const char* address, const char* account, const char* text, int value);
    int SetDevStatusChangeCallback(void* callback, void* user);
    int KO_GerDevState(const void* states, int count);
    bool LoginKoraUser(const char* account, const char* password);
    bool GetKoraDevList(const char* parent, int page, int pageSize, void* out, int* count);
    bool Importend();
    bool LoginCirUser(const char* account, const char* password, int* error);
    // out: room for kCirDeviceMax entries of 132 bytes; the count is cut to 0..kCirDeviceMax.
    int GetCirDeviceList(void* out);

private:
    template <typename... Args>
    int CallInt(const char* name, Args... args);
    template <typename... Args>
    bool CallBool(const char* name, Args... args);

    void* m_library;
    int32_t m_sdkNumber;
};
