#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

struct DEVICE_INFO;

// The Devices page's rules that need no widgets: which table lists a device, the state text and
// icon of a row, the type label, when the configuration button works, the column widths, the
// tabs, the add methods a model offers and the checks of the device dialogs.
class CDeviceRules
{
public:
    enum Table {
        TABLE_ALL = 0,
        TABLE_NUVO = 1,
        TABLE_CIR = 2
    };

    // Table of a device: an account's own (add method 9 nuvola, 16 CirrusCloud, in that
    // session's cloud group) goes into its account's table; every other device, a cloud one
    // kept in data.xml too, into the local table, which is always shown, counted and deletes from
    // the file.
    static int TableOf(int addMethod, bool inCloudGroup);

    // The state column: a translation key and the column of the two-column state picture
    // (0 online, 1 offline). building: the row is being built (cloud tables show code 10 as
    // 11 then). loggingIn: a login the operator asked for is under way (said while the device has
    // no session).
    struct StateLook
    {
        QString key;
        int icon = 1;
        bool operator==(const StateLook& o) const { return key == o.key && icon == o.icon; }
    };
    static StateLook StateOf(int table, int code, int loginHandle, bool building, bool loggingIn = false);
    static QString TypeKey(int deviceType);
    // Online counter: codes 11 and 12 only.
    static bool CountsOnline(int code);
    // The configuration button works for a logged-in device whose cloud link (P2P_V1) is up,
    // whose status is 0 or 5 and that is no nuvola device.
    static bool ConfigEnabled(int loginHandle, int addMethod, int cloudOnline, int status);
    static bool ConfigEnabled(const DEVICE_INFO& device);

    // Column widths of a table (10 columns for the local and nuvola tables, 9 for CirrusCloud)
    // for a container of the given width, truncated to whole pixels.
    static QList<int> ColumnWidths(int table, int containerWidth);

    // Tabs by the [P2P] p2p bits, as translation keys in their order.
    static QStringList TabKeys(int p2p);

    // Add methods the add dialog offers for a model: IP, domain, then the P2P kinds the settings
    // allow (SDK 0), or "Could" for any other SDK. Pairs of code and translation key.
    struct Method
    {
        int code;
        QString key;
    };
    static QList<Method> MethodsFor(int sdkNo, int p2p, bool disableZu, bool disableKo, bool nuvoLoggedIn);
    // Whether the port field shows (0, 1: shown; cloud kinds hidden; others unchanged = -1).
    static int PortShownFor(int method);
    // Address caption key for a method; empty: leave the caption as it is.
    static QString AddressKeyFor(int method);
    // Operation-log prefixes for add and change by add method; empty when none (a deleted
    // device's record is the main window's: CLogService::DeletedDeviceText).
    static QString AddLogKey(int method);
    static QString EditLogKey(int method);

    // Texts that go into fixed fields: the UTF-8 form must leave room for the terminator.
    static bool FitsField(const QString& text, int fieldSize);
    // A device name as the add dialog takes it, typed or imported, cleaned as user names are
    // (CleanDisplayName). Empty when nothing is left, which the add dialog refuses.
    static QString CleanName(const QString& text);
    // A text cut for a message: at most maxChars characters, "..." when it was cut.
    static QString ShortText(const QString& text, int maxChars = 32);
    // A port text: 1-65535 in decimal, nothing else; -1 otherwise.
    static int ParsePort(const QString& text);

    // Strict dotted IPv4 (four decimal parts 0-255, no blanks or other characters); false when
    // the text is no address.
    static bool ParseIPv4(const QString& text, std::array<uint8_t, 4>* out);
    // What the add dialog takes as a device's address: a dotted IPv4 address, or a host name. A
    // text of digits and dots only that is no address (a part above 255, too few or too many
    // parts) is neither, and is refused rather than looked up as a name.
    static bool IsAddressOrHostName(const QString& text);
    // A mask is an address whose set bits are contiguous from the top (0.0.0.0 excluded).
    static bool IsMask(const std::array<uint8_t, 4>& mask);
    // The gateway lies in the subnet of address and mask and is neither of its ends.
    static bool GatewayFits(const std::array<uint8_t, 4>& address, const std::array<uint8_t, 4>& mask,
                            const std::array<uint8_t, 4>& gateway);
    // "a.b.c.d" of four bytes.
    static QString DottedText(const uint8_t* bytes);
};
