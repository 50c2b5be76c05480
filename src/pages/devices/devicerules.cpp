/*
 * Holds the decisions behind the device tables and dialogs as functions that keep no state and
 * touch no widget. Captions, labels and log prefixes come back as translation keys, so the caller
 * does the translating. The address checks work as a chain: ParseIPv4 turns text into four bytes,
 * and IsMask and GatewayFits read such bytes as one 32-bit word with the first byte on top.
 */
#include "pages/devices/devicerules.h"

#include "core/initlanguage.h"
#include "core/toolfunction.h"
#include "data/deviceinfo.h"
#include "data/onlinestatekeys.h"

#include <QStringList>

#include <algorithm>

int CDeviceRules::TableOf(int addMethod, bool inCloudGroup)
{
    if (!inCloudGroup)
        return TABLE_ALL;
    if (addMethod == ADD_METHOD_P2P_V6)
        return TABLE_NUVO;
    if (addMethod == ADD_METHOD_P2P_EXTRA)
        return TABLE_CIR;
    return TABLE_ALL;
}

namespace {
// The number is the picture column, so a login under way shares the offline picture and differs
// from it by its text alone.
const CDeviceRules::StateLook kOffline{QStringLiteral("Device.Offline"), 1};
const CDeviceRules::StateLook kOnline{QStringLiteral("Device.Online"), 0};
const CDeviceRules::StateLook kLoggingIn{QStringLiteral(LANG_KEY("Device.Logging in...")), 1};
} // namespace

CDeviceRules::StateLook CDeviceRules::StateOf(int table, int code, int loginHandle, bool building, bool loggingIn)
{
    // A requested login wins over any code, but only while there is no session handle. Once a
    // handle exists, the code and the handle decide.
    if (loggingIn && loginHandle == 0)
        return kLoggingIn;
    StateLook look = kOffline;
    if (table == TABLE_ALL) {
        // In the local table the code picks the text, and code 11 or 12 gives the online picture.
        // Codes outside the range keep the offline look.
        if (code >= ONLINE_STATE_OFFLINE && code <= ONLINE_STATE_NOT_LOGGED_IN)
            look = {QString::fromLatin1(COnlineStateKeys::Key(code)), code >= ONLINE_STATE_ONLINE ? 0 : 1};
        // A live session overrides whatever the code said, so a stale offline code does not hide a
        // working login.
        if (loginHandle != 0)
            look = kOnline;
        return look;
    }
    // This changes only the local copy of the code. Without a session the promoted code still ends
    // as offline through the check further down.
    if (building && code == ONLINE_STATE_UNKNOWN_ERROR)
        code = ONLINE_STATE_ONLINE;
    if (code >= ONLINE_STATE_OFFLINE && code <= ONLINE_STATE_ONLINE)
        look = {QString::fromLatin1(COnlineStateKeys::Key(code)), code == ONLINE_STATE_ONLINE ? 0 : 1};
    // The cloud tables show the online picture only together with a session. A code that already
    // has the offline picture keeps its own, more precise text.
    if (loginHandle == 0 && look.icon == 0)
        look = kOffline;
    return look;
}

QString CDeviceRules::TypeKey(int deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_IPC: return QStringLiteral(LANG_KEY("Device.IPC"));
    case DEVICE_TYPE_BROLVA: return QStringLiteral(LANG_KEY("Device.Brolva"));
    case DEVICE_TYPE_NVR: return QStringLiteral(LANG_KEY("Device.NVR"));
    case DEVICE_TYPE_HVR: return QStringLiteral(LANG_KEY("Device.HVR"));
    default: return QStringLiteral(LANG_KEY("Device.DVR"));
    }
}

bool CDeviceRules::CountsOnline(int code)
{
    return code == ONLINE_STATE_ONLINE || code == ONLINE_STATE_NOT_LOGGED_IN;
}

bool CDeviceRules::ConfigEnabled(int loginHandle, int addMethod, int cloudOnline, int status)
{
    return loginHandle != 0 && (addMethod != ADD_METHOD_P2P_V1 || cloudOnline == 1) && (status == 0 || status == 5)
        && addMethod != ADD_METHOD_P2P_V6;
}

bool CDeviceRules::ConfigEnabled(const DEVICE_INFO& d)
{
    // Only the low byte of LoginValue8 is the cloud state, so it is masked before the comparison
    // with 1; 0x0301, for example, still counts as 1.
    return ConfigEnabled(d.LoginHandle, d.bIp, d.LoginValue8 & 0xff, d.LoginValue9);
}

QList<int> CDeviceRules::ColumnWidths(int table, int containerWidth)
{
    // Shares of the container width, one for each column in table order. For a width of 1005 the
    // first local column gets int(100.5), which is 100 pixels.
    static const double kLocal[10] = {0.10, 0.12, 0.12, 0.07, 0.07, 0.07, 0.15, 0.09, 0.10, 0.12};
    static const double kCir[9] = {0.11, 0.14, 0.14, 0.09, 0.09, 0.09, 0.15, 0.10, 0.10};
    QList<int> out;
    if (table == TABLE_CIR) {
        for (double f : kCir)
            out << int(containerWidth * f);
    } else {
        for (double f : kLocal)
            out << int(containerWidth * f);
    }
    return out;
}

QStringList CDeviceRules::TabKeys(int p2p)
{
    QStringList keys{QStringLiteral(LANG_KEY("Device.All Device"))};
    if (p2p & 0x10)
        keys << QStringLiteral(LANG_KEY("Device.Nuvola"));
    if (p2p & 0x20)
        keys << QStringLiteral(LANG_KEY("Device.Cirrus Cloud"));
    return keys;
}

QList<CDeviceRules::Method> CDeviceRules::MethodsFor(int sdkNo, int p2p, bool disableZu, bool disableKo,
                                                     bool nuvoLoggedIn)
{
    QList<Method> out{{ADD_METHOD_IP, QStringLiteral(LANG_KEY("Device.IP"))},
                      {ADD_METHOD_DOMAIN, QStringLiteral(LANG_KEY("Device.Domain"))}};
    // Any other SDK returns early, so neither the p2p bits nor the disable flags nor the nuvola
    // login affect its list.
    if (sdkNo != 0) {
        out.append({ADD_METHOD_P2P_V1, QStringLiteral(LANG_KEY("Could"))});
        return out;
    }
    if ((p2p & 0x1) && !disableZu)
        out.append({ADD_METHOD_P2P_V1, QStringLiteral(LANG_KEY("Device.P2P_V1"))});
    if ((p2p & 0x2) && !disableKo)
        out.append({ADD_METHOD_P2P_V3, QStringLiteral(LANG_KEY("Device.P2P_V3"))});
    if (p2p & 0x4)
        out.append({ADD_METHOD_P2P_V4, QStringLiteral(LANG_KEY("Device.P2P_V4"))});
    if (p2p & 0x8)
        out.append({ADD_METHOD_P2P_V5, QStringLiteral(LANG_KEY("Device.P2P_V5"))});
    // This entry depends on the session and not on a p2p bit. With p2p 0x5, nothing disabled and
    // no login, the list is IP, domain, P2P_V1 and P2P_V4.
    if (nuvoLoggedIn)
        out.append({ADD_METHOD_P2P_V6, QStringLiteral(LANG_KEY("Device.P2P_V6"))});
    return out;
}

int CDeviceRules::PortShownFor(int method)
{
    switch (method) {
    case ADD_METHOD_IP:
    case ADD_METHOD_DOMAIN: return 1;
    case ADD_METHOD_P2P_V1:
    case ADD_METHOD_CLOUD:
    case ADD_METHOD_P2P_V3:
    case ADD_METHOD_P2P_V4:
    case ADD_METHOD_P2P_V5:
    case ADD_METHOD_P2P_V6: return 0;
    default: return -1;
    }
}

QString CDeviceRules::AddressKeyFor(int method)
{
    // The caption follows the port rule, so the address caption and the port field cannot disagree
    // about whether a method is a cloud one.
    switch (PortShownFor(method)) {
    case 1: return QStringLiteral(LANG_KEY("Device.IP/Domain Name:"));
    case 0: return QStringLiteral(LANG_KEY("Device.Cloud ID:"));
    default: return QString();
    }
}

QString CDeviceRules::AddLogKey(int method)
{
    switch (method) {
    case ADD_METHOD_IP: return QStringLiteral(LANG_KEY("Device.Add device,Ip:"));
    case ADD_METHOD_SERIAL: return QStringLiteral(LANG_KEY("Device.Add device,Serial:"));
    case ADD_METHOD_P2P_V1:
    case ADD_METHOD_CLOUD:
    case ADD_METHOD_P2P_V3:
    case ADD_METHOD_P2P_V4: return QStringLiteral(LANG_KEY("Device.Add device,CloudID:"));
    default: return QString();
    }
}

QString CDeviceRules::EditLogKey(int method)
{
    switch (method) {
    case ADD_METHOD_IP: return QStringLiteral(LANG_KEY("Device.Edit device,Ip:"));
    case ADD_METHOD_SERIAL: return QStringLiteral(LANG_KEY("Device.Edit device,Serial:"));
    case ADD_METHOD_P2P_V1:
    case ADD_METHOD_CLOUD:
    case ADD_METHOD_P2P_V3: return QStringLiteral(LANG_KEY("Device.Edit device,CloudID:"));
    default: return QString();
    }
}

bool CDeviceRules::FitsField(const QString& text, int fieldSize)
{
    // Bytes count here, not characters: a 20-byte field takes 19 bytes at most, so ten two-byte
    // letters are refused.
    return text.toUtf8().size() < fieldSize;
}

QString CDeviceRules::CleanName(const QString& text)
{
    return CleanDisplayName(text);
}

QString CDeviceRules::ShortText(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    int cut = std::max(0, maxChars - 3);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return text.left(cut) + QStringLiteral("...");
}

int CDeviceRules::ParsePort(const QString& text)
{
    // The leading :: reaches the free function. Without it the name would find this method again
    // and recurse without end.
    return ::ParsePort(text);
}

bool CDeviceRules::ParseIPv4(const QString& text, std::array<uint8_t, 4>* out)
{
    // Empty parts are kept by split, so "1..2.3" yields four parts and is refused below for its
    // empty one.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::array<uint8_t, 4> bytes{};
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        // Three digits at most keep toInt far from overflow. Leading zeros pass and are read as
        // decimal, so "010" is 10.
        if (part.isEmpty() || part.size() > 3)
            return false;
        // Checked by hand because toInt alone would also take a sign, as in "+1".
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int v = part.toInt();
        if (v > 255)
            return false;
        bytes[size_t(i)] = uint8_t(v);
    }
    // Written only after all four parts have passed, so a failed parse leaves the caller's array
    // as it was. Null means the caller wants only the verdict.
    if (out)
        *out = bytes;
    return true;
}

bool CDeviceRules::IsAddressOrHostName(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return true; // a name: the resolver judges it
    return ParseIPv4(text, nullptr);
}

bool CDeviceRules::IsMask(const std::array<uint8_t, 4>& mask)
{
    const uint32_t m = (uint32_t(mask[0]) << 24) | (uint32_t(mask[1]) << 16) | (uint32_t(mask[2]) << 8) | mask[3];
    // Needs its own test: the inverse of 0 is all ones, adding one wraps to 0, and the bit test
    // below would accept it.
    if (m == 0)
        return false;
    // Contiguous from the top: the inverted mask plus one is a power of two.
    const uint32_t inv = ~m;
    return (inv & (inv + 1)) == 0;
}

bool CDeviceRules::GatewayFits(const std::array<uint8_t, 4>& address, const std::array<uint8_t, 4>& mask,
                               const std::array<uint8_t, 4>& gateway)
{
    auto word = [](const std::array<uint8_t, 4>& b) {
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    };
    const uint32_t a = word(address), m = word(mask), g = word(gateway);
    if ((a & m) != (g & m))
        return false;
    const uint32_t host = g & ~m;
    // A /31 or /32 has no network or broadcast address to avoid.
    if (~m <= 1)
        return true;
    return host != 0 && host != ~m;
}

// Reads exactly four bytes from the pointer, first byte first, so the caller must have that many
// behind it.
QString CDeviceRules::DottedText(const uint8_t* b)
{
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}
