/*
 * Asks a dynamic-DNS server for the current address of a device, through a library loaded at run
 * time. A look-up copies the server settings, resolves the server's name if it has one, connects,
 * queries and closes the connection again; ReadAnswer then turns the raw answer block into an
 * address and port. The settings file and the library are each tried on first need, and the
 * outcome is remembered in a flag. Two separate mutexes guard the shared state, and DdnsLookup
 * never holds both at once.
 */
#include "logic/ddnssettings.h"

#include "core/appcontext.h"
#include "core/debuglog.h"
#include "data/datahelpers.h"
#include "logic/sdklibrary.h"

#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>

#include <cstring>

namespace {

// The position is the error index, so the order must stay: entry 3 is the text for
// kErrorCannotConnect.
const char* const kErrorTexts[] = {
    "DDNS Interal Error",
    "DDNSNo Error",
    "DDNS Invalid Ip or Port",
    "DDNS Cannot Connect to The DDNS Server",
    "DDNS Send Login Request Failed",
    "DDNS User Name or Password Is Not Correct",
    "DDNS Login to The DDNS Server Timeout",
    "DDNS Send Query By ID Request Failed",
    "DDNS The Device of This ID Is Not Existed",
    "DDNS Query By ID Timeout",
};

constexpr int kQueryTimeoutMs = 6000;
constexpr int kErrorCannotConnect = 3;

// Copies the bytes out because a position in a byte block need not be aligned for an int32_t; the
// value is taken in the host's byte order.
int32_t IntAt(const unsigned char* block, int offset)
{
    int32_t value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

} // namespace

void GetDdnsErrorText(int errorIndex, QString& text)
{
    if (errorIndex >= 0 && errorIndex < int(std::size(kErrorTexts)))
        text = QString::fromLatin1(kErrorTexts[errorIndex]);
    else
        text = QStringLiteral("Tip.DDNS UnKnown Error");
}

CDdnsSettings* CDdnsSettings::GetInstance()
{
    static CDdnsSettings settings;
    return &settings;
}

CDdnsSettings::CDdnsSettings() = default;

// Takes no lock itself: DdnsLookup calls it with m_sharedLock held, so locking that mutex in here
// would deadlock.
bool CDdnsSettings::LoadSettings(const QString& configIni)
{
    // Set before the file check, so a missing file also counts as tried and later look-ups do not
    // search for it again.
    m_settingsTried = true;
    if (!QFileInfo(configIni).isFile())
        return false;
    QSettings ini(configIni, QSettings::IniFormat);
    DataHelpers::CopyText(szServer, ini.value(QStringLiteral("DDNS/ServerIP")).toString().toUtf8().constData());
    DataHelpers::CopyText(szLoginName, ini.value(QStringLiteral("DDNS/LoginName")).toString().toUtf8().constData());
    DataHelpers::CopyText(szLoginPwd, ini.value(QStringLiteral("DDNS/LoginPwd")).toString().toUtf8().constData());
    nPort = ini.value(QStringLiteral("DDNS/ServerPort")).toInt();
    // Text that does not parse as an IP address is taken for a host name, which DdnsLookup must
    // resolve first.
    bDomain = QHostAddress(QString::fromUtf8(szServer)).isNull();
    // An address resolved for the previous server must not be used for the new one.
    szResolvedServer[0] = '\0';
    return true;
}

bool CDdnsSettings::LoadSettings()
{
    if (LoadSettings(CAppContext::ProgramFolder() + QStringLiteral("/../User/Config.ini")))
        return true;
    // Without that file the settings live in the data folder's Config.ini, beside the others.
    const QString dataFolder = CAppContext::GetInstance()->strDataFolder;
    return !dataFolder.isEmpty() && LoadSettings(dataFolder + QStringLiteral("/Config.ini"));
}

bool CDdnsSettings::LoadLibrary(const QString& programFolder)
{
    std::lock_guard<std::mutex> lock(m_libraryLock);
    // Set even when loading fails, so DdnsLookup does not search the folders each time; a direct
    // call still tries again.
    m_libraryTried = true;
    if (m_library)
        return true;
    QString why;
    for (const QString& folder : {programFolder + QStringLiteral("/SDK"), programFolder}) {
        const QString path = CSdkLibrary::ResolveInside(folder, QStringLiteral("libFerrox.so"), &why);
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            m_library = CSdkLibrary::Open(path, &why);
            if (m_library)
                return true;
        }
    }
    qCDebug(lcLumoraDebug).noquote() << "dynamic-DNS library not loaded:" << why;
    return false;
}

bool CDdnsSettings::DdnsLookup(const char* identity, void* result, int* errorIndex)
{
    // What the look-ups share is taken under the lock; the name's resolution, the connection and
    // the query (seconds each when the server is slow) hold only this device's look-up.
    char server[256] = {};
    QString name; // the server's name still to resolve
    int port = 0;
    void* library = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_sharedLock);
        // Settings nobody set are read once from their file, so a configured server is used.
        if (!m_settingsTried && !szServer[0])
            LoadSettings();
        if (!bDomain)
            DataHelpers::CopyText(server, szServer);
        else if (szResolvedServer[0])
            DataHelpers::CopyText(server, szResolvedServer);
        else
            name = QString::fromUtf8(szServer);
        port = nPort;
    }
    {
        std::unique_lock<std::mutex> lock(m_libraryLock);
        if (!m_libraryTried) {
            // LoadLibrary locks the same non-recursive mutex, so it must be released here. If two
            // threads get this far, the second finds m_library set, or repeats the failed search.
            lock.unlock();
            LoadLibrary(CAppContext::ProgramFolder());
            lock.lock();
        }
        library = m_library;
    }
    if (!name.isEmpty()) {
        const QHostInfo info = QHostInfo::fromName(name);
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty()) {
            const QByteArray text = info.addresses().first().toString().toUtf8();
            DataHelpers::CopyText(server, text.constData());
            // The lock is taken only to store the address, after the slow resolution; later
            // look-ups then skip that step.
            const std::lock_guard<std::mutex> lock(m_sharedLock);
            DataHelpers::CopyText(szResolvedServer, text.constData());
        }
    }

    // Without the library the connection cannot be made: the same outcome as a refused one.
    const int handle = CSdkLibrary::Call<int>(library, "Ferrox_ConnectDDNSServer", -1, static_cast<const char*>(server),
                                              int(port));
    if (handle < 0) {
        {
            // Forgetting the address makes the next look-up resolve the name again, in case the
            // server has moved.
            const std::lock_guard<std::mutex> lock(m_sharedLock);
            szResolvedServer[0] = '\0';
        }
        if (errorIndex)
            *errorIndex = kErrorCannotConnect;
        return false;
    }
    unsigned char block[kDdnsResultSize] = {};
    const bool found = CSdkLibrary::Call<int>(library, "Ferrox_QueryDevByID", -1, handle, identity,
                                              static_cast<void*>(block), kQueryTimeoutMs)
        == 0;
    // The answer is copied only on success, so a failed query leaves the caller's buffer as it
    // was. The buffer must hold kDdnsResultSize bytes.
    if (found && result)
        std::memcpy(result, block, sizeof block);
    // Reached whether or not the device was found, so the connection is closed in both cases.
    CSdkLibrary::CallVoid(library, "Ferrox_Close", handle);
    return found;
}

bool CDdnsSettings::ReadAnswer(const void* result, QString* address, int* port)
{
    const auto* block = static_cast<const unsigned char*>(result);
    // The address field runs from 64 up to 132, 68 bytes; the 69th byte stays 0 and ends the text
    // even when the field is full.
    char text[kDdnsResultPlainPortOffset - kDdnsResultAddressOffset + 1] = {};
    std::memcpy(text, block + kDdnsResultAddressOffset, sizeof text - 1);
    const QString host = QString::fromUtf8(text);
    const bool allZero = IntAt(block, kDdnsResultMappedOffset) == 0 && IntAt(block, kDdnsResultPortOffset) == 0
        && IntAt(block, kDdnsResultRelayOffset) == 0;
    // With 0, 0, 0 at the three positions the plain port is used. With 5, 0, 0 the port at +144 is
    // still the one read, and its 0 fails the range check below.
    const int value = allZero ? IntAt(block, kDdnsResultPlainPortOffset) : IntAt(block, kDdnsResultPortOffset);
    if (QHostAddress(host).isNull() || value < 1 || value > 65535)
        return false;
    // The outputs are written only after both checks pass, and either pointer may be null.
    if (address)
        *address = host;
    if (port)
        *port = value;
    return true;
}
