#pragma once

#include "data/deviceinfo.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The device-list file ("DeviceList" of "Device" elements with nine attributes), without widgets.
//
// Passwords are sealed with AES-256-GCM under a key derived from the operator's passphrase
// (PBKDF2-HMAC-SHA256, random salt); the root element names the cipher, the salt and the rounds,
// and carries a sealed check value so a wrong passphrase is told apart from a changed file. A
// file without those root attributes is an older one: its passwords are read with the stored-
// password cipher and the device's user name as suffix.
class CDeviceListCodec
{
public:
    static constexpr int kIterations = 200000;
    static constexpr int kMinIterations = 1000;
    static constexpr int kMaxIterations = 10000000;
    static constexpr int kMinPassphrase = 8;
    static constexpr int kHighestSdk = 16;
    static constexpr int kHighestType = 32;

    // One "Device" element: the record it gives (group 0) and, when it cannot be added, the
    // translation key of the reason.
    struct Entry
    {
        DEVICE_INFO device;
        QString refusal;
        int line = 0; // of the element in the file
        QString name; // the element's name and address as written, to name it in messages
        QString address;
        bool Usable() const { return refusal.isEmpty(); }
    };
    struct Decoded
    {
        bool ok = false;            // the document was read; entries hold every "Device" element
        QString error;              // translation key when not ok
        QString reason;             // translation key of why, when there is more to say; %1 takes detail
        QString detail;             // untranslated: the system's error text or a line number
        bool askPassphrase = false; // not ok for want of the right passphrase: ask for it again
        bool sealed = false;        // passwords were sealed with a passphrase
        QVector<Entry> entries;
        int Usable() const;
    };

    // The document for the devices, passwords sealed under the passphrase.
    static QByteArray Encode(const QVector<DEVICE_INFO>& devices, const QString& passphrase,
                             int iterations = kIterations);
    // Writes the whole document or nothing; false with the system's reason otherwise.
    static bool Write(const QString& path, const QByteArray& document, QString* error);
    // The name a list chosen as `chosen` is written under: ".xml" added unless the name ends so
    // (in any case), so that Import's chooser, which lists XML files, shows it.
    static QString ListFileName(const QString& chosen);

    // True when the document's passwords need a passphrase.
    static bool IsSealed(const QByteArray& document);
    static Decoded Decode(const QByteArray& document, const QString& passphrase);
    static Decoded Read(const QString& path, const QString& passphrase);
    // The failure as the operator reads it: the error and, on the next line, why.
    static QString Describe(const Decoded& decoded);
    // How a message names an element: its line, then its name and address (cleaned of control
    // characters and cut short), each when it has one: "Line 7, Gate, 10.0.0.1".
    static QString EntryLabel(const Entry& entry);

    // A numeric attribute as the file format reads it: optional blanks and sign, then the leading
    // digits ("12ab" is 12); false when there is no digit at all.
    static bool LeadingNumber(const char* text, qint64* out);
};
