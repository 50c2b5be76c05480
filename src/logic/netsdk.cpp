/*
 * Turns typed member calls into calls of C entry points that are looked up by name in a loaded
 * library. Calls go through CallInt, which hands back the library's integer, through CallBool,
 * which tests it for non-zero, or through CSdkLibrary::CallVoid where no result is wanted. The
 * constructor initialises the library and then passes it the server settings from the application
 * context. SearchDevice and GetCirDeviceList also bound the counts that come back; the other
 * members pass their results on as they are.
 */
#include "logic/netsdk.h"

#include "core/appcontext.h"
#include "logic/sdklibrary.h"

#include <algorithm>
#include <cstdio>

// The function pointer type is built from the types of the arguments as passed, and nothing
// compares it with the library's real signature. Adding, dropping or retyping an argument at a
// call site therefore still compiles, but calls the entry point wrongly.
template <typename... Args>
int CNetSdk::CallInt(const char* name, Args... args)
{
    // With glibc a null handle means RTLD_DEFAULT, so dlsym would search the whole process for the
    // name instead of failing.
    if (!m_library)
        return 0;
    void* symbol = dlsym(m_library, name);
    // The caller can't tell this 0 from a 0 that the library itself returned.
    if (!symbol)
        return 0;
    using Fn = int (*)(Args...);
    const int result = reinterpret_cast<Fn>(symbol)(args...);
    return result;
}

// The 0 passed after the name is the result when there is nothing to call, which gives false. Any
// other value counts as true, negative ones included: 1 and -1 both give true, 0 gives false.
template <typename... Args>
bool CNetSdk::CallBool(const char* name, Args... args)
{
    return CSdkLibrary::Call<int>(m_library, name, 0, args...) != 0;
}

// The results of both initialising calls are dropped, so the object exists even when one of them
// failed. The library handle must already be open.
CNetSdk::CNetSdk(int sdkNumber, void* library) : m_library(library), m_sdkNumber(sdkNumber)
{
    InitSDK(sdkNumber);
    CAppContext* context = CAppContext::GetInstance();
    // These arrays own the UTF-8 bytes behind the constData() pointers below. They are freed when
    // the constructor ends, so the pointers are good for the duration of the call.
    const QByteArray server = context->Text(&CAppContext::strServerIP).toUtf8();
    const QByteArray name = context->Text(&CAppContext::strLoginName).toUtf8();
    const QByteArray password = context->Text(&CAppContext::strLoginPwd).toUtf8();
    InitP2PServerAddress(server.constData(), context->nServerPort, name.constData(), password.constData(),
                         context->nType);
}

bool CNetSdk::InitSDK(int sdkNumber)
{
    return CallBool("Norv_InitSDK", sdkNumber);
}

// The class has no destructor of its own, so destroying the object neither runs this nor closes
// the library handle; the owner has to do both.
void CNetSdk::UnInitSDK()
{
    CSdkLibrary::CallVoid(m_library, "Norv_UnInitSDK");
}

// When the entry point is missing the result is 0 and *error is left as it was, so a caller that
// reads it sets it beforehand.
int CNetSdk::LoginDevice(const char* address, int port, const char* user, const char* password, void* loginInfo,
                         int* error, int connectionType)
{
    return CallInt("Norv_LoginDevice", address, port, user, password, loginInfo, error, connectionType);
}

void CNetSdk::Logout(int loginId)
{
    CSdkLibrary::CallVoid(m_library, "Norv_Logout", loginId);
}

// The callback and user pointer are passed on as given. Nothing here keeps the object behind user
// alive, so the caller must do that for as long as the callback can run.
int CNetSdk::StartRealPlay(int loginId, int channel, int stream, int reserved, NetSdkStreamDataCallback callback,
                           void* user, int* error)
{
    return CallInt("Norv_StartRealPlay", loginId, channel, stream, reserved, callback, user, error);
}

int CNetSdk::StopRealPlay(int playHandle, int loginId, int channel)
{
    return CallInt("Norv_StopRealPlay", playHandle, loginId, channel);
}

int CNetSdk::StartTalk(int loginId, const TALK_PARAM* param, NetSdkTalkAudioCallback callback, void* user)
{
    return CallInt("Norv_StartTalk", loginId, param, callback, user);
}

bool CNetSdk::StopTalk(int talkHandle, int reserved)
{
    return CallBool("Norv_StopTalk", talkHandle, reserved);
}

int CNetSdk::SendTalkData(int talkHandle, const void* packet, int length)
{
    return CallInt("Norv_SendTalkData", talkHandle, packet, length);
}

bool CNetSdk::GetDevConfig(int loginId, int command, int channel, const void* input, void* output, int waitMs,
                           int value, bool reserved)
{
    // The cast makes the deduced parameter type int. A bare bool would produce a function pointer
    // type taking bool, which is a different signature.
    return CallBool("Norv_GetDevConfig", loginId, command, channel, input, output, waitMs, value, int(reserved));
}

bool CNetSdk::SetDevConfig(int loginId, int command, int channel, const void* data, int value, bool reserved)
{
    return CallBool("Norv_SetDevConfig", loginId, command, channel, data, value, int(reserved));
}

bool CNetSdk::MakeKeyFrame(int loginId, int channel, int stream)
{
    return CallBool("Norv_MakeKeyFrame", loginId, channel, stream);
}

bool CNetSdk::SendPtzCtrl(int loginId, int channel, int command, const void* param, void* block, int withBlock,
                          bool reserved)
{
    return CallBool("Norv_SendPtzCtrl", loginId, channel, command, param, block, withBlock, int(reserved));
}

// The records come through the callback, not the result. The quoted name must match the exported
// symbol letter for letter, or the look-up fails and this returns 0.
int CNetSdk::QueryRecrodFile(const PLAYBACK_QUERY* query, NetSdkRecordAnswerCallback callback, void* user)
{
    return CallInt("Norv_QueryRecrodFile", query, callback, user);
}

int CNetSdk::PlaybackByRecordFile(int loginId, int channel, const VG_Record_File_Info* file,
                                  NetSdkProgressCallback progress, NetSdkStreamDataCallback data, void* user)
{
    return CallInt("Norv_PlaybackByRecordFile", loginId, channel, file, progress, data, user);
}

int CNetSdk::DownLoadByRecordFile(int loginId, int channel, const VG_Record_File_Info* file, const char* localPath,
                                  NetSdkProgressCallback progress, void* user)
{
    return CallInt("Norv_DownLoadByRecordFile", loginId, channel, file, localPath, progress, user);
}

// Here progress comes before data, and both before user. displayTarget is pointer-wide: passing it
// as an int would cut it on a 64-bit system and change the deduced signature.
int CNetSdk::PlaybackByTime(int loginId, int channel, int start, int end, NetSdkProgressCallback progress,
                            NetSdkStreamDataCallback data, void* user, intptr_t displayTarget, int streamType)
{
    return CallInt("Norv_PlaybackByTime", loginId, channel, start, end, progress, data, user, displayTarget,
                   streamType);
}

bool CNetSdk::PlaybackControl(int playHandle, int code, int value, int reserved1, int reserved2)
{
    return CallBool("Norv_PlaybackControl", playHandle, code, value, reserved1, reserved2);
}

// One entry point takes both states: pause goes last, as 1 for true and 0 for false.
bool CNetSdk::PausePlayback(int playHandle, int reserved1, int reserved2, bool pause)
{
    return CallBool("Norv_PausePlayback", playHandle, reserved1, reserved2, int(pause));
}

bool CNetSdk::StopPlayback(int playHandle, int reserved1, int reserved2)
{
    return CallBool("Norv_StopPlayback", playHandle, reserved1, reserved2);
}

bool CNetSdk::StopDownLoad(int downloadHandle, int reserved1, int reserved2)
{
    return CallBool("Norv_StopDownLoad", downloadHandle, reserved1, reserved2);
}

bool CNetSdk::SeekPlayBack(int playHandle, int time, int offset, int reserved1, int reserved2)
{
    return CallBool("Norv_SeekPlayBack", playHandle, time, offset, reserved1, reserved2);
}

// The library isn't told how large the array is, so a smaller one than kSearchDeviceMax can be
// overrun before the count is looked at here.
bool CNetSdk::SearchDevice(SEARCH_DEVICE_RESULT* results, int* count, int waitMs)
{
    // Without the cast the deduced parameter would be SEARCH_DEVICE_RESULT* instead of the untyped
    // pointer.
    const bool ok = CallBool("Norv_SearchDevice", static_cast<void*>(results), count, waitMs);
    // Runs whether or not the call succeeded: 130 becomes 100 and -1 becomes 0. If the entry point
    // is missing, the caller's own number is what gets bounded, so start it at 0 or check the
    // result.
    if (count)
        *count = std::clamp(*count, 0, kSearchDeviceMax);
    return ok;
}

// The callback's signature depends on kind, and being untyped it isn't checked by the compiler.
// Pairing a kind with the wrong typedef shows up only when the library calls it.
void CNetSdk::SetMessageCallback(int kind, void* callback, void* user)
{
    CSdkLibrary::CallVoid(m_library, "Norv_SetMessageCallback", kind, callback, user);
}

void CNetSdk::SynDeviceTime(int loginId)
{
    CSdkLibrary::CallVoid(m_library, "Norv_SynDeviceTime", loginId);
}

bool CNetSdk::IoControl(int loginId, int command, const void* value, int length)
{
    return CallBool("Norv_IoControl", loginId, command, value, length);
}

// From here on the entry points carry the prefix NORV_ instead of Norv_. Symbol look-up is
// case-sensitive, so the two can't be exchanged.
bool CNetSdk::InitP2PServerAddress(const char* server, int port, const char* loginName, const char* loginPassword,
                                   int type)
{
    return CallBool("NORV_InitP2PServerAddress", server, port, loginName, loginPassword, type);
}

int CNetSdk::SetConfigOverNet(int command, int channel, const void* block, int length, int waitMs)
{
    return CallInt("NORV_SetConfigOverNet", command, channel, block, length, waitMs);
}

bool CNetSdk::AudioEnableSend(int playHandle, bool enable)
{
    return CallBool("NORV_AudioEnableSend", playHandle, int(enable));
}

// The argument order differs from PlaybackByTime: a reserved int precedes the path, and the second
// reserved value, widened to int, stands between the path and the callback.
int CNetSdk::DownLoadByTime(int loginId, int channel, int start, int end, int reserved, const char* localPath,
                            bool reserved2, NetSdkProgressCallback progress, void* user, int fileFormat)
{
    return CallInt("NORV_DownLoadByTime", loginId, channel, start, end, reserved, localPath, int(reserved2), progress,
                   user, fileFormat);
}

bool CNetSdk::MouseClick(int loginId, const void* click)
{
    return CallBool("NORV_MouseClick", loginId, click);
}

bool CNetSdk::Upgrade(int loginId, const char* path, int reserved, NetSdkUpgradeCallback callback, void* user)
{
    return CallBool("NORV_Upgrade", loginId, path, reserved, callback, user);
}

// The description block is writable here and read-only in StartUpgradeFromServer; its layout is
// the caller's concern.
int CNetSdk::CheckUpgradeFromServer(int loginId, void* description, int waitMs)
{
    return CallInt("NORV_CheckUpgradeFromServer", loginId, description, waitMs);
}

int CNetSdk::StartUpgradeFromServer(int loginId, const void* description, NetSdkUpgradeCallback callback, void* user)
{
    return CallInt("NORV_StartUpgradeFromServer", loginId, description, callback, user);
}

bool CNetSdk::LoginUser(const char* account, const char* password, int* error)
{
    return CallBool("NORV_LoginUser", account, password, error);
}

// The library receives a page size here, and its result is returned unbounded, unlike that of
// GetCirDeviceList.
int CNetSdk::GetDeviceList(void* out, int first, int pageSize)
{
    return CallInt("NORV_GetDeviceList", out, first, pageSize);
}

int CNetSdk::Registered(const char* account)
{
    return CallInt("NORV_Registered", account);
}

int CNetSdk::UserRegCheck(const char* account, const char* password, const char* code)
{
    return CallInt("NORV_UserRegCheck", account, password, code);
}

int CNetSdk::ForgetPwd(const char* account)
{
    return CallInt("NORV_ForgetPwd", account);
}

int CNetSdk::ForgetPwdCheck(const char* account, const char* newPassword, const char* code)
{
    return CallInt("NORV_ForgetPwdCheck", account, newPassword, code);
}

int CNetSdk::AddDevice(const char* cloudId, const char* name)
{
    return CallInt("NORV_AddDevice", cloudId, name);
}

int CNetSdk::DecDevice(const char* cloudId)
{
    return CallInt("NORV_DecDevice", cloudId);
}

int CNetSdk::DeviceEdit(const char* cloudId, const char* name)
{
    return CallInt("NORV_DeviceEdit", cloudId, name);
}

int CNetSdk::DeviceShare(const char* address, const char* account, const char* text, int value)
{
    return CallInt("NORV_DeviceShare", address, account, text, value);
}

int CNetSdk::SetDevStatusChangeCallback(void* callback, void* user)
{
    return CallInt("NORV_SetDevStatusChangeCallback", callback, user);
}

int CNetSdk::KO_GerDevState(const void* states, int count)
{
    return CallInt("NORV_KO_GerDevState", states, count);
}

bool CNetSdk::LoginKoraUser(const char* account, const char* password)
{
    return CallBool("NORV_LoginKoraUser", account, password);
}

// *count is passed back as the library left it, without the bounding that SearchDevice does, and
// stays untouched when the entry point is missing.
bool CNetSdk::GetKoraDevList(const char* parent, int page, int pageSize, void* out, int* count)
{
    return CallBool("NORV_GetKoraDevList", parent, page, pageSize, out, count);
}

bool CNetSdk::Importend()
{
    return CallBool("NORV_Importend");
}

bool CNetSdk::LoginCirUser(const char* account, const char* password, int* error)
{
    return CallBool("NORV_LoginCirUser", account, password, error);
}

int CNetSdk::GetCirDeviceList(void* out)
{
    // Bounds what the caller reads, not what the library writes, so out needs the full 256 * 132 =
    // 33792 bytes. A result of 300 becomes 256; a negative one becomes 0 and then looks like an
    // empty list.
    return std::clamp(CallInt("NORV_GetCirDeviceList", out), 0, kCirDeviceMax);
}
