/*
 * Turns a list of device records into an XML document with sealed passwords, and turns such a
 * document back into records that can be checked one by one. Encode derives one key from the
 * passphrase and a new salt, seals a known check text and then each password, and Write stores the
 * result. Read loads a file and hands it to Decode, which settles the root element and the key
 * before it looks at a single device. Failures of the whole file end up in Decoded, while a fault
 * in one device only marks its Entry as refused. Messages stay translation keys until Describe or
 * EntryLabel turns them into text.
 */
#include "pages/devices/devicelistcodec.h"

#include "core/blowfish.h"
#include "core/initlanguage.h"
#include "core/privatefile.h"
#include "data/datahelpers.h"
#include "pages/devices/devicerules.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <tinyxml2.h>

#include <array>
#include <cctype>
#include <memory>

namespace {

// Decode compares these two names exactly with the root attributes, so changing either text makes
// files already written unreadable.
constexpr char kCipherName[] = "AES-256-GCM";
constexpr char kKdfName[] = "PBKDF2-HMAC-SHA256";
constexpr char kCheckText[] = "DeviceList";
constexpr int kSaltSize = 16;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;
// Limit on the hexadecimal digits of a sealed value: 2 * (12 + 16 + 256) = 568, which leaves room
// for 256 bytes of plain text. Longer input is turned away before it is converted or decrypted.
constexpr int kMaxSealedHex = 2 * (kNonceSize + kTagSize + 256);

using Key = std::array<unsigned char, kKeySize>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The same passphrase, salt and round count give the same key, which is why Encode has to record
// the salt and the rounds in the root element. The passphrase goes in as UTF-8, so letters outside
// ASCII give the same bytes on every system.
bool DeriveKey(const QString& passphrase, const QByteArray& salt, int iterations, Key* key)
{
    const QByteArray p = passphrase.toUtf8();
    return PKCS5_PBKDF2_HMAC(p.constData(), int(p.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                             int(salt.size()), iterations, EVP_sha256(), kKeySize, key->data())
        == 1;
}

// Empty means that the generator failed. Callers must test for it, because there is no weaker
// source to fall back on.
QByteArray RandomBytes(int n)
{
    QByteArray b(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1)
        return {};
    return b;
}

// nonce || cipher text || tag; empty on failure.
QByteArray Seal(const Key& key, const QByteArray& plain, const QByteArray& aad)
{
    // A new nonce for each call is essential: the check text and all passwords of one document
    // share a key, and GCM loses its protection when a nonce repeats under the same key.
    const QByteArray nonce = RandomBytes(kNonceSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (nonce.isEmpty() || !ctx)
        return {};
    // GCM adds no padding, so the cipher text is as long as the plain text. The 16 spare bytes are
    // only headroom and are cut off again below.
    QByteArray out(plain.size() + 16, '\0');
    int len = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The order matters: choose the cipher, set the nonce length, and only then give key and
    // nonce. The additional data goes in with a null output before the plain text; it is
    // authenticated but does not appear in the result.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(),
                              reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                             int(aad.size()))
            != 1
        || EVP_EncryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                             int(plain.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), o + len, &tail) != 1)
        return {};
    out.truncate(len + tail);
    // The tag exists only once the final step has succeeded. An 8-byte password thus gives 12 + 8
    // + 16 = 36 bytes, or 72 digits in the file.
    QByteArray tag(kTagSize, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return {};
    return nonce + out + tag;
}

// False when the sealed bytes do not authenticate under the key.
bool Open(const Key& key, const QByteArray& sealed, const QByteArray& aad, QByteArray* plain)
{
    // Nonce and tag alone take 28 bytes. Exactly 28 is valid and stands for an empty text, as for
    // a device without a password.
    if (sealed.size() < kNonceSize + kTagSize)
        return false;
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray body = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.right(kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return false;
    QByteArray out(body.size() + 16, '\0');
    int len = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Mirrors the sequence in Seal, with the tag supplied before the final step. Only that step
    // tells whether key, additional data and cipher text belong together, so the bytes decrypted
    // before it must not be used yet.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(),
                              reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                             int(aad.size()))
            != 1
        || EVP_DecryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(body.constData()),
                             int(body.size()))
            != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), o + len, &tail) <= 0)
        return false;
    // Reached only after authentication; on every failure the caller's buffer keeps what it held.
    out.truncate(len + tail);
    *plain = out;
    return true;
}

// Ties a sealed password to its user name and address. If either attribute is edited in the file,
// or the sealed text is copied to another device, Open fails for that entry. Encode and Decode
// must build these bytes identically.
QByteArray PasswordAad(const QByteArray& user, const QByteArray& address)
{
    return QByteArrayLiteral("szPassWord\n") + user + '\n' + address;
}

// Upper-case hexadecimal only, whole bytes; false otherwise.
bool FromHex(const char* text, int maxDigits, QByteArray* out)
{
    // A missing attribute counts as empty text and succeeds with no bytes, so callers have to
    // check the length themselves: Decode does so for the salt, and Open for sealed values.
    const QByteArray hex(text ? text : "");
    if (hex.size() % 2 != 0 || hex.size() > maxDigits)
        return false;
    // Checked by hand because QByteArray::fromHex skips characters that are not hexadecimal
    // instead of reporting them.
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    *out = QByteArray::fromHex(hex);
    return true;
}

// A missing attribute and an empty one look the same here. Where the difference matters, Decode
// asks for the attribute itself.
QByteArray Text(const tinyxml2::XMLElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v ? QByteArray(v) : QByteArray();
}

// A numeric attribute inside [low, high]; false when missing, without digits or outside.
bool Number(const tinyxml2::XMLElement* e, const char* name, qint64 low, qint64 high, int32_t* out)
{
    qint64 v = 0;
    if (!CDeviceListCodec::LeadingNumber(e->Attribute(name), &v) || v < low || v > high)
        return false;
    *out = int32_t(v);
    // The cast loses nothing as long as callers pass bounds that fit 32 bits; the widest used here
    // is 65535.
    return true;
}

// An explicit list, not a range, since Decode accepts numbers from 0 to 255 first. A new add
// method has to be entered here before its devices can be imported.
bool KnownMethod(int m)
{
    switch (m) {
    case ADD_METHOD_IP:
    case ADD_METHOD_DOMAIN:
    case ADD_METHOD_SERIAL:
    case ADD_METHOD_P2P_V1:
    case ADD_METHOD_CLOUD:
    case ADD_METHOD_P2P_V3:
    case ADD_METHOD_P2P_V4:
    case ADD_METHOD_P2P_V5:
    case ADD_METHOD_P2P_V6:
    case ADD_METHOD_P2P_EXTRA: return true;
    default: return false;
    }
}

// The field's size comes from its array type. A text that does not fit is refused, not shortened,
// and the field is left as it was.
template <size_t N>
bool PutText(char (&field)[N], const QByteArray& utf8)
{
    if (!CDeviceRules::FitsField(QString::fromUtf8(utf8), int(N)))
        return false;
    DataHelpers::CopyText(field, utf8.constData());
    return true;
}

// Stops at the end of the array even when the text fills it without a terminator.
template <size_t N>
QByteArray FieldText(const char (&field)[N])
{
    return QByteArray(field, int(qstrnlen(field, N)));
}

} // namespace

// Counts the entries without a refusal: five devices of which two are refused give 3.
int CDeviceListCodec::Decoded::Usable() const
{
    int n = 0;
    for (const Entry& e : entries)
        n += e.Usable() ? 1 : 0;
    return n;
}

bool CDeviceListCodec::LeadingNumber(const char* text, qint64* out)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    qint64 v = 0;
    // Beyond 2^40 every use is out of range anyway; stop there so nothing overflows.
    constexpr qint64 kCap = qint64(1) << 40;
    // The cap is applied at each digit, so the largest intermediate value is ten times 2^40 plus
    // 9, well inside 64 bits. A long row of digits stays at the cap and then fails the caller's
    // range check.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        v = qMin(kCap, v * 10 + (*p - '0'));
    *out = negative ? -v : v;
    return true;
}

// Returns an empty document when random bytes, key derivation or any sealing fails, so a partial
// list never comes out. Write recognises that empty result.
QByteArray CDeviceListCodec::Encode(const QVector<DEVICE_INFO>& devices, const QString& passphrase, int iterations)
{
    const QByteArray salt = RandomBytes(kSaltSize);
    Key key{};
    if (salt.isEmpty() || !DeriveKey(passphrase, salt, iterations, &key))
        return {};
    // Lets Decode test the passphrase once, before any device is read. Its additional data differs
    // from that of a password, so a sealed password cannot stand in for it.
    const QByteArray check = Seal(key, kCheckText, kCheckText);
    if (check.isEmpty())
        return {};

    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("DeviceList");
    doc.InsertEndChild(root);
    root->SetAttribute("Cipher", kCipherName);
    root->SetAttribute("Kdf", kKdfName);
    root->SetAttribute("Iterations", iterations);
    root->SetAttribute("Salt", salt.toHex().toUpper().constData());
    root->SetAttribute("Check", check.toHex().toUpper().constData());
    for (const DEVICE_INFO& d : devices) {
        tinyxml2::XMLElement* e = doc.NewElement("Device");
        const QByteArray user = FieldText(d.UserName);
        const QByteArray address = FieldText(d.Adress);
        // Sealed with the user name and address exactly as they are written below, since Decode
        // rebuilds the additional data from those attributes.
        const QByteArray sealed = Seal(key, FieldText(d.PassWord), PasswordAad(user, address));
        if (sealed.isEmpty())
            return {};
        e->SetAttribute("Model", d.bIp);
        e->SetAttribute("devcFac", d.DevFac);
        e->SetAttribute("devcType", d.DevType);
        e->SetAttribute("szMac", FieldText(d.MAC).constData());
        e->SetAttribute("szDevName", FieldText(d.DevName).constData());
        e->SetAttribute("szDevIP", address.constData());
        e->SetAttribute("dwPort", unsigned(uint32_t(d.Port)));
        e->SetAttribute("szUserName", user.constData());
        e->SetAttribute("szPassWord", sealed.toHex().toUpper().constData());
        root->InsertEndChild(e);
    }
    OPENSSL_cleanse(key.data(), key.size());
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating zero, which does not belong in the file.
    return QByteArray(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

// "list" becomes "list.xml", "list.XML" stays, and "list.xml.bak" becomes "list.xml.bak.xml". An
// empty name stays empty instead of turning into a file called ".xml".
QString CDeviceListCodec::ListFileName(const QString& chosen)
{
    if (chosen.isEmpty() || chosen.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".xml");
}

bool CDeviceListCodec::Write(const QString& path, const QByteArray& document, QString* error)
{
    // Catches a failed Encode before the target is touched, so an existing file is not replaced by
    // nothing.
    if (document.isEmpty()) {
        if (error)
            *error = QStringLiteral("no document");
        return false;
    }
    // A file the operator chose: a link there is written through, as any program writes it.
    return CPrivateFile::Write(path, document.constData(), document.size(), error);
}

// Looks only for the Cipher attribute and does not ask whether the cipher is known. A document
// that does not parse also gives false; Decode is what reports that error.
bool CDeviceListCodec::IsSealed(const QByteArray& document)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(document.constData(), size_t(document.size())) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("DeviceList");
    return root && root->Attribute("Cipher");
}

CDeviceListCodec::Decoded CDeviceListCodec::Read(const QString& path, const QString& passphrase)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        // An empty path and a file that cannot be opened both come back in the shape of a Decode
        // failure, so callers handle one kind of result. The detail is shown only for the second,
        // whose text has a place for it.
        Decoded d;
        d.error = QStringLiteral(LANG_KEY("Device.Failed to import device config filr!"));
        d.reason = path.isEmpty() ? QStringLiteral(LANG_KEY("Device.No file was chosen."))
                                  : QStringLiteral(LANG_KEY("Device.The file cannot be read: %1"));
        d.detail = f.errorString();
        return d;
    }
    return Decode(f.readAll(), passphrase);
}

QString CDeviceListCodec::Describe(const Decoded& decoded)
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    QString text = language->Translate(decoded.error);
    if (!decoded.reason.isEmpty()) {
        const QString why = language->Translate(decoded.reason);
        // The detail is filled in after translation, because the key has to be looked up with its
        // %1 intact. Reasons without that mark are added as they are.
        text += QLatin1Char('\n') + (why.contains(QLatin1String("%1")) ? why.arg(decoded.detail) : why);
    }
    return text;
}

QString CDeviceListCodec::EntryLabel(const Entry& entry)
{
    QStringList parts{
        CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Device.Line %1"))).arg(entry.line)};
    for (const QString& text : {entry.name, entry.address}) {
        // Name and address come straight from the file, so both are cleaned before they enter a
        // message; what is empty after that is left out.
        const QString shown = CDeviceRules::ShortText(CDeviceRules::CleanName(text));
        if (!shown.isEmpty())
            parts << shown;
    }
    return parts.join(QStringLiteral(", "));
}

// Starts out as a failure, with ok false and a general error set, so each early return needs to
// add only what it knows. Success is declared at the very end.
CDeviceListCodec::Decoded CDeviceListCodec::Decode(const QByteArray& document, const QString& passphrase)
{
    Decoded result;
    result.error = QStringLiteral(LANG_KEY("Device.Failed to import device config filr!"));
    tinyxml2::XMLDocument doc;
    if (document.trimmed().isEmpty()) {
        result.reason = QStringLiteral(LANG_KEY("Device.The file is empty."));
        return result;
    }
    if (doc.Parse(document.constData(), size_t(document.size())) != tinyxml2::XML_SUCCESS) {
        // A file cut short (a copy that stopped half way) fails at its last line.
        result.reason = QStringLiteral(LANG_KEY("Device.The file is cut short or damaged at line %1."));
        result.detail = QString::number(doc.ErrorLineNum());
        return result;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement("DeviceList");
    if (!root) {
        result.reason = QStringLiteral(LANG_KEY("Device.The file holds no device list."));
        return result;
    }

    Key key{};
    // Set before the checks, so a caller learns that the file is protected even when reading it
    // fails.
    result.sealed = root->Attribute("Cipher") != nullptr;
    if (result.sealed) {
        QByteArray salt, check, plain;
        qint64 iterations = 0;
        // All root attributes are checked before the passphrase is asked for, since no passphrase
        // would help with an unsupported file. The bounds on the rounds also limit how long a file
        // can keep the key derivation busy. The salt must have 8 to 64 bytes.
        if (Text(root, "Cipher") != kCipherName || Text(root, "Kdf") != kKdfName
            || !LeadingNumber(root->Attribute("Iterations"), &iterations) || iterations < kMinIterations
            || iterations > kMaxIterations || !FromHex(root->Attribute("Salt"), 2 * 64, &salt) || salt.size() < 8
            || !FromHex(root->Attribute("Check"), kMaxSealedHex, &check)) {
            result.error = QStringLiteral(LANG_KEY("Device.The file is protected in a way this program cannot read."));
            return result;
        }
        if (passphrase.isEmpty()) {
            result.error = QStringLiteral(LANG_KEY("Device.Please enter the passphrase of the file."));
            result.askPassphrase = true;
            return result;
        }
        // A wrong passphrase and an altered salt, round count or check value all fail here and
        // cannot be told apart. An altered password passes this point and refuses only its own
        // entry.
        if (!DeriveKey(passphrase, salt, int(iterations), &key) || !Open(key, check, kCheckText, &plain)
            || plain != kCheckText) {
            result.error = QStringLiteral(LANG_KEY("Device.The passphrase is wrong or the file was changed."));
            result.askPassphrase = true;
            return result;
        }
    }

    for (const tinyxml2::XMLElement* e = root->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
        Entry entry;
        // A reference into the entry, so everything filled in below is part of what gets appended.
        DEVICE_INFO& d = entry.device;
        d.Clear();
        d.OrgID = 0;
        entry.line = e->GetLineNum();
        const QByteArray user = Text(e, "szUserName");
        const QByteArray address = Text(e, "szDevIP");
        entry.name = QString::fromUtf8(Text(e, "szDevName"));
        entry.address = QString::fromUtf8(address);
        // The name as the add dialog would take it; a file without one gets the address, as the
        // modify dialog offers it for a device without a name.
        QString name = CDeviceRules::CleanName(entry.name);
        if (name.isEmpty())
            name = CDeviceRules::CleanName(entry.address);
        // Stops at the first text that does not fit and leaves the later fields unfilled; the
        // entry is then refused, so they are not used.
        const bool textsFit = PutText(d.DevName, name.toUtf8()) && PutText(d.Adress, address)
            && PutText(d.MAC, Text(e, "szMac")) && PutText(d.UserName, user);
        QByteArray password;
        bool passwordRead = true;
        // A device without this attribute is accepted with an empty password. In a sealed file, an
        // attribute that is present has to open, even if it is empty.
        if (e->Attribute("szPassWord")) {
            if (result.sealed) {
                QByteArray sealed;
                passwordRead = FromHex(e->Attribute("szPassWord"), kMaxSealedHex, &sealed)
                    && Open(key, sealed, PasswordAad(user, address), &password);
            } else {
                // An older file: a text that does not decipher with this user name gives no password.
                QString text;
                if (DecryptPasswordFromHex(QString::fromLatin1(e->Attribute("szPassWord")), text,
                                           QString::fromUtf8(user)))
                    password = text.toUtf8();
            }
        }
        const bool passwordFits = PutText(d.PassWord, password);

        // The first failing test gives the reason, so an entry with several faults reports one.
        // Numbers come first, then text lengths, address and password. Port 0 is refused only for
        // the IP and domain methods: with a serial number it passes.
        if (!Number(e, "Model", 0, 255, &d.bIp) || !KnownMethod(d.bIp))
            entry.refusal = QStringLiteral(LANG_KEY("Device.The add method is missing or unknown."));
        else if (!Number(e, "devcFac", 0, kHighestSdk, &d.DevFac))
            entry.refusal = QStringLiteral(LANG_KEY("Device.The SDK number is missing or out of range."));
        else if (!Number(e, "devcType", 1, kHighestType, &d.DevType))
            entry.refusal = QStringLiteral(LANG_KEY("Device.The device type is missing or out of range."));
        else if (!Number(e, "dwPort", 0, 65535, &d.Port)
                 || (d.Port == 0 && (d.bIp == ADD_METHOD_IP || d.bIp == ADD_METHOD_DOMAIN)))
            entry.refusal = QStringLiteral(LANG_KEY("Device.The port is missing or out of range."));
        else if (!textsFit || !passwordFits)
            entry.refusal = QStringLiteral(LANG_KEY("Device.A text of the device is too long."));
        else if (address.isEmpty())
            entry.refusal = QStringLiteral(LANG_KEY("Device.The device has no address."));
        else if (!passwordRead)
            entry.refusal = QStringLiteral(LANG_KEY("Device.The password of the device could not be read."));
        // Refused entries are kept as well, so that the caller can name them with EntryLabel. A
        // list without any device is still read successfully.
        result.entries.append(entry);
    }
    OPENSSL_cleanse(key.data(), key.size());
    result.ok = true;
    result.error.clear();
    return result;
}
