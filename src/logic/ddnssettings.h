#pragma once

#include <QString>

#include <cstdint>
#include <mutex>

// Size of the answer block Ferrox_QueryDevByID fills and the positions the login module reads.
constexpr int kDdnsResultSize = 284;
constexpr int kDdnsResultAddressOffset = 64;
constexpr int kDdnsResultPlainPortOffset = 132;
constexpr int kDdnsResultMappedOffset = 140;
constexpr int kDdnsResultPortOffset = 144;
constexpr int kDdnsResultRelayOffset = 148;

// The dynamic-DNS server the client asks for the address of a device added by serial number,
// and the look-up itself, through the dynamic-DNS client library (libFerrox.so, found in the SDK
// folder or else the program folder, loaded by absolute path).
//
// Look-ups of different devices run at once: what they share (the settings read from their file,
// the library, the server's resolved address) is read and written under a lock of its own, never
// held while the server is asked. The public fields are set before the first look-up.
class CDdnsSettings
{
public:
    static CDdnsSettings* GetInstance();

    CDdnsSettings();
    CDdnsSettings(const CDdnsSettings&) = delete;
    CDdnsSettings& operator=(const CDdnsSettings&) = delete;

    // True when the device was found; *result (284 bytes) then holds the answer. The caller presets
    // *errorIndex to 0; a failed connection sets it to 3, a failed query leaves it.
    bool DdnsLookup(const char* identity, void* result, int* errorIndex);

    // Reads [DDNS] ServerIP, LoginName, LoginPwd and ServerPort of `configIni`; false when the file
    // does not exist. The domain flag is set when ServerIP is not an IP address.
    bool LoadSettings(const QString& configIni);
    // The same for "../User/Config.ini" beside the program folder, or else the data folder's Config.ini.
    bool LoadSettings();

    // Loads libFerrox.so from programFolder/SDK or else programFolder; false when neither loads.
    bool LoadLibrary(const QString& programFolder);
    bool IsLibraryLoaded() const { return m_library != nullptr; }

    // Reads the device's address and port from an answer block: the port at +144, or the one at
    // +132 when +140, +144 and +148 are all 0. False when the answer holds no IP address or no
    // port in 1..65535 (an answer from the network is not trusted blindly).
    static bool ReadAnswer(const void* result, QString* address, int* port);

    int32_t nPort = 0;
    char szServer[256] = {};
    char szResolvedServer[256] = {};
    char szLoginName[64] = {};
    char szLoginPwd[64] = {};
    bool bDomain = false;

private:
    void* m_library = nullptr;
    bool m_libraryTried = false;
    bool m_settingsTried = false;
    std::mutex m_libraryLock;
    std::mutex m_sharedLock; // the settings' first read and the resolved address
};

// The text of a look-up error index; "Tip.DDNS UnKnown Error" for any index outside 0..9.
void GetDdnsErrorText(int errorIndex, QString& text);
