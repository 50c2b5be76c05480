// C entry points of the device SDK. Every call is thread-safe. Live view and talk are in
// liveentrypoints.cpp; record search, playback and download in recordentries.cpp.
#include "authcode.h"
#include "cloudops.h"
#include "norvcodec.h"
#include "norvsdk.h"
#include "recordjob.h"
#include "sdkcontext.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

using namespace norvwire;

namespace {

CSdkContext& Ctx()
{
    return CSdkContext::Get();
}

// True means only that the session exists and the device answered. The device's own verdict is in
// result, so callers that need success test both.
bool DeviceCall(int loginId, uint16_t type, const Writer& w, int32_t& result, std::vector<uint8_t>& data,
                int waitMs = -1)
{
    auto s = Ctx().Find(loginId);
    return s && s->Call(type, w.Data(), result, data, waitMs);
}

// Copies the smaller of the two sizes. With room for 100 bytes, a 60-byte answer writes 60 and
// leaves the last 40 as the caller had them, while a 140-byte answer is cut at 100.
void CopyOut(void* dst, size_t room, const std::vector<uint8_t>& data)
{
    std::memcpy(dst, data.data(), std::min(room, data.size()));
}

// Turns a null argument into an empty string, so the field is still written and the ones after it
// keep their place in the request.
std::string Text(const char* s)
{
    return s ? std::string(s) : std::string();
}

// Cloud call with the platform's login token.
int CloudCall(int platform, int op, const std::function<void(Writer&)>& args, std::vector<uint8_t>* data = nullptr)
{
    int32_t result = -1;
    std::vector<uint8_t> out;
    const std::string token = Ctx().CloudToken(platform);
    const bool ok = Ctx().ServiceCall(
        kCloud,
        [&](const std::vector<uint8_t>&) {
            Writer w;
            // Each cloud request starts with the operation and the token; args appends the fields
            // of the particular operation after them, in the order its caller writes them.
            w.I32(op).Str(token);
            args(w);
            return w.Data();
        },
        -1, result, out);
    // A missing answer becomes -1; otherwise the platform's code is passed through, with 0 as the
    // success value that the callers test for.
    if (!ok)
        return -1;
    if (data)
        *data = std::move(out);
    return result;
}

// Challenge-response login to one of the cloud platforms; the token is kept per platform.
int CloudLogin(int platform, const char* account, const char* password)
{
    if (!account || !password)
        return kCloudParamError;
    const std::vector<uint8_t> verifier = CloudVerifier(account, password);
    int32_t result = -1;
    std::vector<uint8_t> token;
    const bool ok = Ctx().ServiceCall(
        kCloud,
        [&](const std::vector<uint8_t>& nonce) {
            // The proof depends on the nonce handed to this builder, so it cannot be prepared
            // before ServiceCall. The client nonce is sent next to the proof because it is one of
            // the proof's inputs.
            const std::vector<uint8_t> clientNonce = RandomNonce();
            Writer w;
            w.I32(platform)
                .Str("")
                .Str(account)
                .Blob(clientNonce)
                .Blob(CloudProof(verifier, nonce, clientNonce, account));
            return w.Data();
        },
        -1, result, token);
    // Without an answer the token stored earlier for this platform stays in place. An answer that
    // refuses the login replaces it with an empty one.
    if (!ok)
        return -1;
    Ctx().SetCloudToken(platform, result == 0 ? std::string(token.begin(), token.end()) : std::string());
    return result;
}

// Copies whole records only and returns how many fit. With 100-byte records, 250 bytes of data
// give 2 entries and the trailing 50 bytes are ignored; room for 1 would give 1. The bytes are
// copied straight into T, so T must be a packed wire record.
template <typename T>
int FillEntries(T* out, size_t room, const std::vector<uint8_t>& data)
{
    const size_t n = std::min(room, data.size() / sizeof(T));
    if (out && n > 0)
        std::memcpy(out, data.data(), n * sizeof(T));
    return int(n);
}

// Common start for both kinds of upgrade. It returns 1 only when the device accepted the request;
// progress and the final state come later through cb.
int UpgradeStarted(int loginId, uint16_t type, const Writer& w, NORV_UPGRADE_CB cb, void* user)
{
    auto s = Ctx().Find(loginId);
    if (!s)
        return 0;
    s->SetUpgradeTarget(cb, user); // progress may arrive before the answer
    int32_t result = 0;
    std::vector<uint8_t> data;
    return s->Call(type, w.Data(), result, data) && result == 1 ? 1 : 0;
}

} // namespace

extern "C" {

NORV_API int Norv_InitSDK(int sdkNumber)
{
    Ctx().Init(sdkNumber);
    return 1;
}

NORV_API void Norv_UnInitSDK(void)
{
    CRecordJob::StopAll(); // unfinished downloads leave no partial files
    Ctx().Shutdown();
}

NORV_API int Norv_LoginDevice(const char* address, int port, const char* user, const char* password,
                              DEVICE_LOGIN_INFO* info, int* error, int connectionType)
{
    return Ctx().Login(address, port, user, password, info, error, connectionType);
}

NORV_API void Norv_Logout(int loginId)
{
    Ctx().Logout(loginId);
}

NORV_API int Norv_GetDevConfig(int loginId, int command, int channel, const void*, void* output, int waitMs, int value,
                               int)
{
    // A size of 0 marks a command that has no block to read, and it is refused before anything is
    // sent.
    const size_t size = size_t(norv_config_block_size(command));
    if (size == 0 || !output)
        return 0;
    Writer w;
    w.I32(command).I32(channel).I32(value);
    int32_t result = 0;
    std::vector<uint8_t> data;
    if (!DeviceCall(loginId, kConfigGet, w, result, data, waitMs) || result != 1)
        return 0;
    CopyOut(output, size, data);
    return 1;
}

NORV_API int Norv_SetDevConfig(int loginId, int command, int channel, const void* data, int value, int)
{
    size_t size = size_t(norv_config_block_size(command));
    // In single-value mode this command carries just 4 bytes instead of its full block, so the
    // caller's data may be that short. The size has to be reduced before the blob is built, or the
    // read would run past it.
    if (command == NORV_CFG_DECODER_OUTPUT && value == NORV_CFG49_SINGLE_VALUE)
        size = 4;
    // Logout is the one command allowed without data. It passes this check with a null pointer and
    // is sent with an empty blob.
    if (command != NORV_CFG_LOGOUT && (size == 0 || !data))
        return 0;
    Writer w;
    w.I32(command).I32(channel).I32(value).Blob(data, command == NORV_CFG_LOGOUT ? 0 : size);
    int32_t result = 0;
    std::vector<uint8_t> out;
    return DeviceCall(loginId, kConfigSet, w, result, out) && result == 1;
}

NORV_API int Norv_MakeKeyFrame(int, int, int)
{
    return 0;
}

NORV_API int Norv_SendPtzCtrl(int loginId, int channel, int command, const PTZ_CTRL_PARAM* param, void* block,
                              int withBlock, int)
{
    // A null param is sent as an all-zero block, so the request has the same layout either way.
    PTZ_CTRL_PARAM p{};
    if (param)
        p = *param;
    // At most one of the two sizes is set. Commands outside this list leave both at 0, so block
    // may be null for them and none of its bytes are sent.
    size_t inSize = 0, outSize = 0;
    if (command == NORV_PTZ_SET_PRESET)
        inSize = sizeof(PRESET_POINT);
    else if (command == NORV_PTZ_READ_PRESETS)
        outSize = sizeof(PRESET_LIST);
    else if (command == NORV_PTZ_READ_CRUISES)
        outSize = sizeof(CRUISE_LIST);
    if ((inSize || outSize) && !block)
        return 0;
    Writer w;
    w.I32(channel).I32(command).Blob(&p, sizeof p).Blob(block, inSize).I32(withBlock);
    int32_t result = 0;
    std::vector<uint8_t> data;
    if (!DeviceCall(loginId, kPtz, w, result, data) || result != 1)
        return 0;
    // Filled only after the device reported success, so a refused read leaves the caller's block
    // unchanged.
    if (outSize)
        CopyOut(block, outSize, data);
    return 1;
}

NORV_API int Norv_SearchDevice(SEARCH_DEVICE_RESULT* results, int* count, int waitMs)
{
    if (!results || !count)
        return 0;
    *count = 0;
    // The filter text sits in the same array that receives the answers, so it must be copied out
    // before FillEntries overwrites it.
    const std::string iface = FieldText(reinterpret_cast<const char*>(&results[0].net), 16);
    // Values from 1 to 4999 are used as given; anything else becomes 5000. So 3000 stays 3000,
    // while 0, -1 and 8000 all wait 5000 ms.
    const int wait = waitMs > 0 && waitMs < 5000 ? waitMs : 5000;
    int32_t result = 0;
    std::vector<uint8_t> data;
    if (!Ctx().ServiceCall(
            kSearch,
            [&](const std::vector<uint8_t>&) {
                Writer w;
                w.Str(iface).I32(Ctx().SdkNumber());
                return w.Data();
            },
            wait, result, data)
        || result != 1)
        return 0;
    *count = FillEntries(results, NORV_SEARCH_MAX, data);
    // A search that finds nothing still succeeds: the return value is 1 and the count is 0.
    return 1;
}

NORV_API void Norv_SetMessageCallback(int kind, void* callback, void* user)
{
    Ctx().SetCallback(kind, callback, user);
}

NORV_API void Norv_SynDeviceTime(int loginId)
{
    Writer w;
    // Sends the host's clock as a 64-bit count from time(), without any time zone. The answer is
    // dropped because the function has no way to report it.
    w.I64(int64_t(std::time(nullptr)));
    int32_t result = 0;
    std::vector<uint8_t> data;
    DeviceCall(loginId, kTimeSync, w, result, data);
}

NORV_API int Norv_IoControl(int loginId, int command, const void* value, int length)
{
    // The length must match exactly, since the blob below reads a full IO_CTRL_PARAM whatever the
    // caller passed.
    if (!value || length != int(sizeof(IO_CTRL_PARAM)))
        return 0;
    Writer w;
    w.I32(command).Blob(value, sizeof(IO_CTRL_PARAM));
    int32_t result = 0;
    std::vector<uint8_t> data;
    return DeviceCall(loginId, kIoControl, w, result, data) && result == 1;
}

NORV_API int NORV_InitP2PServerAddress(const char* server, int port, const char*, const char*, int)
{
    Ctx().SetService(server, port);
    return 1;
}

NORV_API int NORV_SetConfigOverNet(int, int, const void* block, int length, int waitMs)
{
    if (!block || length != int(sizeof(VG_CONFIG_NET_COMMON)))
        return -1;
    int32_t result = -1;
    std::vector<uint8_t> data;
    if (!Ctx().ServiceCall(
            kNetConfig,
            [&](const std::vector<uint8_t>&) {
                Writer w;
                w.Blob(block, sizeof(VG_CONFIG_NET_COMMON));
                return w.Data();
            },
            waitMs, result, data))
        return -1;
    return result;
}

NORV_API int NORV_MouseClick(int loginId, const MOUSE_CLICK_PARAM* click)
{
    if (!click)
        return 0;
    Writer w;
    w.Blob(click, sizeof *click);
    int32_t result = 0;
    std::vector<uint8_t> data;
    return DeviceCall(loginId, kMouseClick, w, result, data) && result == 1;
}

NORV_API int NORV_Upgrade(int loginId, const char* path, int, NORV_UPGRADE_CB cb, void* user)
{
    struct stat st
    {};
    // Refuses directories, other special files and empty files before the device is contacted.
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return 0;
    // Only the last path component is sent: "/tmp/fw.bin" becomes "fw.bin", and a path without a
    // slash goes out unchanged.
    const char* slash = std::strrchr(path, '/');
    Writer w;
    w.Str(slash ? slash + 1 : path).I64(int64_t(st.st_size));
    return UpgradeStarted(loginId, kUpgrade, w, cb, user);
}

NORV_API int NORV_CheckUpgradeFromServer(int loginId, void* description, int waitMs)
{
    if (!description)
        return -1;
    int32_t result = 0;
    std::vector<uint8_t> data;
    if (!DeviceCall(loginId, kUpgradeCheck, Writer(), result, data, waitMs) || result != 1)
        return -1;
    // The caller's buffer must hold NORV_UPGRADE_DESC_SIZE bytes, the same amount that
    // NORV_StartUpgradeFromServer later reads back from it.
    CopyOut(description, NORV_UPGRADE_DESC_SIZE, data);
    return 0;
}

NORV_API int NORV_StartUpgradeFromServer(int loginId, const void* description, NORV_UPGRADE_CB cb, void* user)
{
    if (!description)
        return -1;
    Writer w;
    w.Blob(description, NORV_UPGRADE_DESC_SIZE);
    // Failure is turned from the helper's 0 into -1, so callers must compare with 1 and not just
    // test for nonzero.
    return UpgradeStarted(loginId, kUpgradeServer, w, cb, user) ? 1 : -1;
}

NORV_API int NORV_LoginUser(const char* account, const char* password, int* error)
{
    const int r = CloudLogin(kCloudLogin, account, password);
    // error receives the raw code even on success, when it is 0. It is -1 when the service did not
    // answer.
    if (error)
        *error = r;
    return r == 0;
}

NORV_API int NORV_GetDeviceList(NUVOLA_DEVICE* out, int first, int pageSize)
{
    if (!out || first < 0 || pageSize <= 0)
        return 0;
    std::vector<uint8_t> data;
    if (CloudCall(
            kCloudLogin, kCloudDeviceList, [&](Writer& w) { w.I32(first).I32(pageSize); }, &data)
        != 0)
        return 0;
    // pageSize is both the number requested and the limit for copying, so a longer answer cannot
    // run past the caller's array.
    return FillEntries(out, size_t(pageSize), data);
}

NORV_API int NORV_Registered(const char* account)
{
    return CloudCall(kCloudLogin, kCloudRegister, [&](Writer& w) { w.Str(Text(account)); });
}

NORV_API int NORV_UserRegCheck(const char* account, const char* password, const char* code)
{
    // The platform only ever sees a verifier, so the length rule is checked here.
    if (!password || std::strlen(password) < 6)
        return kCloudShortPassword;
    return CloudCall(kCloudLogin, kCloudRegisterCheck, [&](Writer& w) {
        // CloudLogin derives its verifier from the same account and password, so a change to the
        // derivation affects registration, password reset and login together.
        w.Str(Text(account)).Blob(CloudVerifier(Text(account), password)).Str(Text(code));
    });
}

NORV_API int NORV_ForgetPwd(const char* account)
{
    return CloudCall(kCloudLogin, kCloudForget, [&](Writer& w) { w.Str(Text(account)); });
}

NORV_API int NORV_ForgetPwdCheck(const char* account, const char* newPassword, const char* code)
{
    // The same minimum as at registration. strlen counts bytes, so three two-byte UTF-8 characters
    // already reach 6.
    if (!newPassword || std::strlen(newPassword) < 6)
        return kCloudShortPassword;
    return CloudCall(kCloudLogin, kCloudForgetCheck, [&](Writer& w) {
        w.Str(Text(account)).Blob(CloudVerifier(Text(account), newPassword)).Str(Text(code));
    });
}

NORV_API int NORV_AddDevice(const char* cloudId, const char* name)
{
    return CloudCall(kCloudLogin, kCloudAddDevice, [&](Writer& w) { w.Str(Text(cloudId)).Str(Text(name)); });
}

NORV_API int NORV_DecDevice(const char* cloudId)
{
    return CloudCall(kCloudLogin, kCloudDeleteDevice, [&](Writer& w) { w.Str(Text(cloudId)); });
}

NORV_API int NORV_DeviceEdit(const char* cloudId, const char* name)
{
    return CloudCall(kCloudLogin, kCloudEditDevice, [&](Writer& w) { w.Str(Text(cloudId)).Str(Text(name)); });
}

NORV_API int NORV_DeviceShare(const char* address, const char* account, const char* text, int value)
{
    return CloudCall(kCloudLogin, kCloudShare,
                     [&](Writer& w) { w.Str(Text(address)).Str(Text(account)).Str(Text(text)).I32(value); });
}

// The platform has no status push; the entry point exists and says so.
NORV_API int NORV_SetDevStatusChangeCallback(void*, void*)
{
    return -1;
}

NORV_API int NORV_KO_GerDevState(const CLOUD_DEV_STATE* states, int count)
{
    // The cap bounds the size calculated below to 1000 records. A count of 0 is accepted and sends
    // an empty blob, though states must still be non-null.
    if (!states || count < 0 || count > 1000)
        return -1;
    // Uses the token of the Kora login, so NORV_LoginUser alone does not provide the one sent
    // here.
    return CloudCall(kCloudKoraLogin, kCloudStates,
                     [&](Writer& w) { w.Blob(states, size_t(count) * sizeof(CLOUD_DEV_STATE)); });
}

NORV_API int NORV_LoginKoraUser(const char* account, const char* password)
{
    return CloudLogin(kCloudKoraLogin, account, password) == 0;
}

NORV_API int NORV_GetKoraDevList(const char* parent, int page, int pageSize, KORA_DEVICE* out, int* count)
{
    // Cleared before the other arguments are checked, so a caller that ignores the return value
    // still sees no entries after a failure.
    if (count)
        *count = 0;
    if (!out || !count || page < 0 || pageSize <= 0)
        return 0;
    std::vector<uint8_t> data;
    if (CloudCall(
            kCloudKoraLogin, kCloudKoraList, [&](Writer& w) { w.Str(Text(parent)).I32(page).I32(pageSize); }, &data)
        != 0)
        return 0;
    *count = FillEntries(out, size_t(pageSize), data);
    return 1;
}

NORV_API int NORV_Importend(void)
{
    return CloudCall(kCloudKoraLogin, kCloudKoraEnd, [](Writer&) {}) == 0;
}

NORV_API int NORV_LoginCirUser(const char* account, const char* password, int* error)
{
    // The token is stored under its own platform number, so this login leaves those of the other
    // two platforms untouched.
    const int r = CloudLogin(kCloudCirLogin, account, password);
    if (error)
        *error = r;
    return r == 0;
}

NORV_API int NORV_GetCirDeviceList(CIR_DEVICE* out)
{
    if (!out)
        return 0;
    std::vector<uint8_t> data;
    if (CloudCall(
            kCloudCirLogin, kCloudCirList, [](Writer&) {}, &data)
        != 0)
        return 0;
    // There is no paging here: the array size is fixed by NORV_CIR_DEVICE_MAX and entries beyond
    // it are dropped.
    return FillEntries(out, NORV_CIR_DEVICE_MAX, data);
}

} // extern "C"
