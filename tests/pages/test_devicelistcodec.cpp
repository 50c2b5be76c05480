// The device-list file: sealed export and import, older files, malformed files, failed writes.
#include "core/blowfish.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "pages/devices/devicelistcodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

constexpr int kFastRounds = 1000; // keeps the tests quick; the rounds travel in the file
const QString kPass = QStringLiteral("correct horse");

// Builds a device record. The texts go in with strcpy, so a caller must pass ones that fit their
// arrays together with the terminator.
DEVICE_INFO Device(int method, int sdk, int type, const char* name, const char* address, int port, const char* user,
                   const char* password, const char* mac = "")
{
    DEVICE_INFO d;
    d.bIp = method;
    d.DevFac = sdk;
    d.DevType = type;
    std::strcpy(d.DevName, name);
    std::strcpy(d.Adress, address);
    d.Port = port;
    std::strcpy(d.UserName, user);
    std::strcpy(d.PassWord, password);
    std::strcpy(d.MAC, mac);
    // Any group other than 0 would do. Decode must hand the device back with OrgID 0, and starting
    // from 3 shows that the group is not taken over from the export.
    d.OrgID = 3;
    return d;
}

// One device for each of the add methods 0 to 3, in that order, which other tests rely on when
// they pick an entry by index. The texts hold what an XML writer or a sealed password could spoil:
// UTF-8 bytes in a name and a password, the characters XML escapes, and an empty password. Methods
// 2 and 3 come with port 0.
QVector<DEVICE_INFO> Sample()
{
    return {Device(0, 0, 2, "Gate \xc3\xa9t\xc3\xa9", "10.1.0.5", 8000, "admin", "p<&>\"'w"),
            Device(1, 3, 4, "Yard", "yard.example", 37777, "op", ""),
            Device(2, 0, 1, "Shed", "SN-77", 0, "admin", "12345678", "SN-77"),
            Device(3, 0, 2, "Cloud cam", "P2P-9", 0, "u", "\xe5\xaf\x86\xe7\xa0\x81", "M9")};
}

// A file in the older format: passwords with the stored-password cipher and the user as suffix.
QByteArray OldFile(const QString& devices)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceList>\n") + devices
            + QStringLiteral("</DeviceList>\n"))
        .toUtf8();
}

QString OldDevice(const QString& attributes)
{
    return QStringLiteral("<Device %1/>\n").arg(attributes);
}

// Gives the password as the older format stores it. EncryptPasswordToHex fills the text passed to
// it by reference. The result depends on the user: a text made for "root" reads back as an empty
// password when the device's user is "admin".
QString Hex(const QString& password, const QString& user)
{
    QString hex;
    EncryptPasswordToHex(password, hex, user);
    return hex;
}

// Attributes of a device that Decode accepts. The malformed rows change one attribute of it at a
// time, so a refusal can only come from that change. It has no szPassWord, which an older file may
// leave out: the device is then usable with an empty password.
const QString kGood = QStringLiteral(
    "Model=\"0\" devcFac=\"0\" devcType=\"2\" szMac=\"\" szDevName=\"Cam\" szDevIP=\"10.0.0.9\" dwPort=\"8000\" "
    "szUserName=\"admin\"");

} // namespace

// Qt Test calls the private slots in the order of their declaration, and a slot with a _data
// partner once for each of its rows. The class keeps no members, so a test builds the documents
// and folders it needs and does not depend on the ones before it.
class TestDeviceListCodec : public QObject
{
    Q_OBJECT

private slots:
    void sealedRoundTripKeepsEveryField();
    void importIntoEmptyStoreThenEveryDuplicateIsRefused();
    void passphraseIsCheckedBeforeAnyDevice();
    void changedPasswordRefusesOnlyItsDevice();
    void olderFileStillImports();
    void malformedFiles_data();
    void malformedFiles();
    void numbersReadAsTheFormatSays_data();
    void numbersReadAsTheFormatSays();
    void failedWriteSaysSo();
    void namesAsTheAddDialogTakesThem_data();
    void namesAsTheAddDialogTakesThem();
};

void TestDeviceListCodec::sealedRoundTripKeepsEveryField()
{
    const QVector<DEVICE_INFO> in = Sample();
    const QByteArray doc = CDeviceListCodec::Encode(in, kPass, kFastRounds);
    QVERIFY(doc.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    QVERIFY(CDeviceListCodec::IsSealed(doc));
    // No password is readable in the file, neither in clear nor with the stored-password cipher.
    QVERIFY(!doc.contains("12345678"));
    QVERIFY(!doc.contains(Hex(QStringLiteral("12345678"), QStringLiteral("admin")).toLatin1()));

    const CDeviceListCodec::Decoded out = CDeviceListCodec::Decode(doc, kPass);
    QVERIFY2(out.ok, qPrintable(out.error));
    QVERIFY(out.sealed);
    QCOMPARE(out.entries.size(), in.size());
    for (int i = 0; i < in.size(); ++i) {
        const DEVICE_INFO& a = in[i];
        const DEVICE_INFO& b = out.entries[i].device;
        QVERIFY2(out.entries[i].Usable(), qPrintable(out.entries[i].refusal));
        QCOMPARE(b.bIp, a.bIp);
        QCOMPARE(b.DevFac, a.DevFac);
        QCOMPARE(b.DevType, a.DevType);
        QCOMPARE(QByteArray(b.DevName), QByteArray(a.DevName));
        QCOMPARE(QByteArray(b.Adress), QByteArray(a.Adress));
        QCOMPARE(b.Port, a.Port);
        QCOMPARE(QByteArray(b.UserName), QByteArray(a.UserName));
        QCOMPARE(QByteArray(b.PassWord), QByteArray(a.PassWord));
        QCOMPARE(QByteArray(b.MAC), QByteArray(a.MAC));
        QCOMPARE(b.OrgID, 0); // the root group, whatever group the device had
    }
    // Each export seals with a fresh salt and fresh nonces.
    QVERIFY(CDeviceListCodec::Encode(in, kPass, kFastRounds) != doc);
}

void TestDeviceListCodec::importIntoEmptyStoreThenEveryDuplicateIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("device.xml"));
    QString error;
    QVERIFY(CDeviceListCodec::Write(path, CDeviceListCodec::Encode(Sample(), kPass, kFastRounds), &error));

    {
        // The store loads an existing data.xml: here the root group with ID 0 and no devices.
        // Decoded devices carry OrgID 0, so this is the group they go into. The block closes the
        // file before the store reads it; bytes still held in the QFile buffer would be missing on
        // disk.
        QFile data(dir.filePath(QStringLiteral("data.xml")));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"1\"/>\n<OrgInfo>\n"
                   "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/>\n</OrgInfo>\n<DeviceInfo/>\n");
    }
    COrganizationData store(dir.path(), false);
    QCOMPARE(store.LoadAll(), 0);
    const CDeviceListCodec::Decoded file = CDeviceListCodec::Read(path, kPass);
    QVERIFY(file.ok);
    // On the whole result Usable counts the entries without a refusal. It must equal the four of
    // the sample, since the loop below adds entries without looking at their refusals.
    QCOMPARE(file.Usable(), Sample().size());
    for (const auto& e : file.entries) {
        DEVICE_INFO d(e.device);
        QVERIFY2(store.AddDevice(&d) > 0, d.Adress);
    }
    COrganizationData::DeviceWalk walk(&store);
    int stored = 0;
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next()) {
        const DEVICE_INFO& want = Sample()[stored++];
        QCOMPARE(QByteArray(d->Adress), QByteArray(want.Adress));
        QCOMPARE(QByteArray(d->PassWord), QByteArray(want.PassWord));
        QCOMPARE(d->Port, want.Port);
    }
    QCOMPARE(stored, Sample().size());
    // The same file again: every device is already there.
    for (const auto& e : CDeviceListCodec::Read(path, kPass).entries) {
        DEVICE_INFO d(e.device);
        QVERIFY2(store.AddDevice(&d) <= 0, d.Adress);
    }
}

void TestDeviceListCodec::passphraseIsCheckedBeforeAnyDevice()
{
    const QByteArray doc = CDeviceListCodec::Encode(Sample(), kPass, kFastRounds);
    // An empty list holds no sealed password that could fail to open. That a wrong passphrase is
    // still noticed shows that the file carries something of its own to check it against.
    const QByteArray empty = CDeviceListCodec::Encode({}, kPass, kFastRounds);
    QVERIFY(CDeviceListCodec::Decode(empty, kPass).ok);
    QCOMPARE(CDeviceListCodec::Decode(empty, kPass).entries.size(), 0);
    for (const QByteArray& d : {doc, empty}) {
        const auto wrong = CDeviceListCodec::Decode(d, QStringLiteral("correct horsf"));
        QVERIFY(!wrong.ok);
        QCOMPARE(wrong.error, QStringLiteral("Device.The passphrase is wrong or the file was changed."));
        QVERIFY(wrong.entries.isEmpty());
        // No passphrase at all gets a message of its own, which lets the import ask for one rather
        // than call it wrong.
        const auto none = CDeviceListCodec::Decode(d, QString());
        QVERIFY(!none.ok);
        QCOMPARE(none.error, QStringLiteral("Device.Please enter the passphrase of the file."));
    }
    // A cipher this program does not know is not guessed at.
    QByteArray other = doc;
    // The cipher's name stands in clear in the file. The passphrase is right here, so the refusal
    // comes from the name alone. Were the name absent, replace would change nothing, Decode would
    // succeed, and the comparison below would fail.
    other.replace("AES-256-GCM", "AES-128-CBC");
    QCOMPARE(CDeviceListCodec::Decode(other, kPass).error,
             QStringLiteral("Device.The file is protected in a way this program cannot read."));
}

void TestDeviceListCodec::changedPasswordRefusesOnlyItsDevice()
{
    QByteArray doc = CDeviceListCodec::Encode(Sample(), kPass, kFastRounds);
    // Move the sealed password of the first device to another user name: it must not open there.
    doc.replace("szUserName=\"op\"", "szUserName=\"admin\"");
    const auto out = CDeviceListCodec::Decode(doc, kPass);
    QVERIFY(out.ok);
    QCOMPARE(out.entries.size(), 4);
    // Index 1 is the device whose user was "op". Its password is empty, and the refusal shows that
    // an empty password is sealed too and bound to its user name, since otherwise there would be
    // nothing to fail.
    QCOMPARE(out.entries[1].refusal, QStringLiteral("Device.The password of the device could not be read."));
    QCOMPARE(out.Usable(), 3);
}

void TestDeviceListCodec::olderFileStillImports()
{
    const QString both = OldDevice(
        kGood + QStringLiteral(" szPassWord=\"%1\"").arg(Hex(QStringLiteral("s3cret"), QStringLiteral("admin"))));
    const QString noPassword = OldDevice(
        kGood + QStringLiteral(" szPassWord=\"%1\"").arg(Hex(QString(), QStringLiteral("admin"))));
    const QString lower = OldDevice(
        kGood
        + QStringLiteral(" szPassWord=\"%1\"").arg(Hex(QStringLiteral("s3cret"), QStringLiteral("admin")).toLower()));
    const QString otherUser = OldDevice(
        kGood + QStringLiteral(" szPassWord=\"%1\"").arg(Hex(QStringLiteral("s3cret"), QStringLiteral("root"))));
    const QString missing = OldDevice(kGood);
    const QByteArray doc = OldFile(both + noPassword + lower + otherUser + missing);
    QVERIFY(!CDeviceListCodec::IsSealed(doc));
    const auto out = CDeviceListCodec::Decode(doc, QString());
    QVERIFY(out.ok);
    QVERIFY(!out.sealed);
    QCOMPARE(out.entries.size(), 5);
    // Only the text made for the same user, in upper case, opens. The other four give an empty
    // password and the device stays usable, unlike in a sealed file, where a password that cannot
    // be read refuses the device.
    const QList<QByteArray> want = {"s3cret", "", "", "", ""};
    for (int i = 0; i < 5; ++i) {
        QVERIFY2(out.entries[i].Usable(), qPrintable(out.entries[i].refusal));
        QCOMPARE(QByteArray(out.entries[i].device.PassWord), want[i]);
    }
}

void TestDeviceListCodec::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("error");        // whole file refused
    QTest::addColumn<QStringList>("refusals"); // else one reason (or "") per device

    const QString failed = QStringLiteral("Device.Failed to import device config filr!");
    const QString method = QStringLiteral("Device.The add method is missing or unknown.");
    const QString sdk = QStringLiteral("Device.The SDK number is missing or out of range.");
    const QString type = QStringLiteral("Device.The device type is missing or out of range.");
    const QString port = QStringLiteral("Device.The port is missing or out of range.");
    const QString tooLong = QStringLiteral("Device.A text of the device is too long.");
    // Returns a copy of the attributes with one of them changed; a is taken by value, so kGood
    // stays whole. A null value removes the attribute, another one replaces it: dwPort with "0"
    // turns dwPort="8000" into dwPort="0", and with QString() the attribute is gone. An empty but
    // non-null text would leave it in place with nothing between the quotes.
    auto with = [](QString a, const QString& name, const QString& value) {
        const QRegularExpression re(QStringLiteral("%1=\"[^\"]*\"").arg(name));
        return value.isNull() ? a.remove(re) : a.replace(re, QStringLiteral("%1=\"%2\"").arg(name, value));
    };
    auto one = [&](const QString& attributes) { return OldFile(OldDevice(attributes)); };

    QTest::newRow("not xml") << QByteArray("DeviceList <Device") << failed << QStringList();
    QTest::newRow("empty file") << QByteArray() << failed << QStringList();
    QTest::newRow("no DeviceList") << QByteArray("<?xml version=\"1.0\"?><Devices><Device/></Devices>") << failed
                                   << QStringList();
    // The codec takes a list without devices as a good file with no entries. It is the import
    // command that reports it as holding no device.
    QTest::newRow("no devices") << OldFile(QString()) << QString() << QStringList();
    QTest::newRow("other elements skipped")
        << OldFile(QStringLiteral("<!-- c --><Camera Model=\"0\"/>") + OldDevice(kGood)) << QString()
        << QStringList{QString()};
    // XML allows a single root element, so a parser reading on would find an error here. The row
    // passes only if reading ends with the first list.
    QTest::newRow("second list ignored") << (OldFile(OldDevice(kGood)) + "<DeviceList>" + OldDevice(kGood).toUtf8()
                                             + "</DeviceList>")
                                         << QString() << QStringList{QString()};
    QTest::newRow("missing Model") << one(with(kGood, QStringLiteral("Model"), QString())) << QString()
                                   << QStringList{method};
    QTest::newRow("unknown Model 6") << one(with(kGood, QStringLiteral("Model"), QStringLiteral("6"))) << QString()
                                     << QStringList{method};
    QTest::newRow("Model without digits")
        << one(with(kGood, QStringLiteral("Model"), QStringLiteral("ab"))) << QString() << QStringList{method};
    QTest::newRow("missing devcFac") << one(with(kGood, QStringLiteral("devcFac"), QString())) << QString()
                                     << QStringList{sdk};
    QTest::newRow("devcFac 17") << one(with(kGood, QStringLiteral("devcFac"), QStringLiteral("17"))) << QString()
                                << QStringList{sdk};
    QTest::newRow("devcFac -1") << one(with(kGood, QStringLiteral("devcFac"), QStringLiteral("-1"))) << QString()
                                << QStringList{sdk};
    QTest::newRow("missing devcType") << one(with(kGood, QStringLiteral("devcType"), QString())) << QString()
                                      << QStringList{type};
    QTest::newRow("missing dwPort") << one(with(kGood, QStringLiteral("dwPort"), QString())) << QString()
                                    << QStringList{port};
    // 4294967295 is -1 written as an unsigned 32-bit number. It must be judged at full width: cut
    // to 16 bits it would be 65535, which is a port in range.
    QTest::newRow("exported -1 port") << one(with(kGood, QStringLiteral("dwPort"), QStringLiteral("4294967295")))
                                      << QString() << QStringList{port};
    // Method 0 needs a real port, while the sample's devices of methods 2 and 3 pass with port 0,
    // so the check depends on Model.
    QTest::newRow("port 0 for an address")
        << one(with(kGood, QStringLiteral("dwPort"), QStringLiteral("0"))) << QString() << QStringList{port};
    QTest::newRow("port 65536") << one(with(kGood, QStringLiteral("dwPort"), QStringLiteral("65536"))) << QString()
                                << QStringList{port};
    // The limit counts bytes and leaves room for the terminator: 64 are refused here, and the next
    // row accepts 63.
    QTest::newRow("name of 64 bytes") << one(with(kGood, QStringLiteral("szDevName"), QString(64, QLatin1Char('n'))))
                                      << QString() << QStringList{tooLong};
    QTest::newRow("name of 63 bytes") << one(with(kGood, QStringLiteral("szDevName"), QString(63, QLatin1Char('n'))))
                                      << QString() << QStringList{QString()};
    // U+00E9 takes two bytes in UTF-8, so these 32 characters make 64 bytes. A check that counted
    // characters would let them through.
    QTest::newRow("two-byte characters over the field")
        << one(with(kGood, QStringLiteral("szUserName"), QString(32, QChar(0xe9)))) << QString()
        << QStringList{tooLong};
    QTest::newRow("address of 256 bytes") << one(with(kGood, QStringLiteral("szDevIP"), QString(256, QLatin1Char('a'))))
                                          << QString() << QStringList{tooLong};
    QTest::newRow("empty address") << one(with(kGood, QStringLiteral("szDevIP"), QString())) << QString()
                                   << QStringList{QStringLiteral("Device.The device has no address.")};
    QTest::newRow("one good one bad") << OldFile(
        OldDevice(kGood) + OldDevice(with(kGood, QStringLiteral("devcType"), QStringLiteral("99"))))
                                      << QString() << QStringList{QString(), type};
}

void TestDeviceListCodec::malformedFiles()
{
    QFETCH(QByteArray, doc);
    QFETCH(QString, error);
    QFETCH(QStringList, refusals);
    const auto out = CDeviceListCodec::Decode(doc, QString());
    QCOMPARE(out.error, error);
    QCOMPARE(out.ok, error.isEmpty());
    QCOMPARE(out.entries.size(), refusals.size());
    for (int i = 0; i < refusals.size(); ++i) {
        QCOMPARE(out.entries[i].refusal, refusals[i]);
        // Refused or not, no field lost its terminator.
        const DEVICE_INFO& d = out.entries[i].device;
        // qstrnlen looks no further than the size it is given and returns that size when it finds
        // no terminator, so a result below the size proves there is one.
        QVERIFY(qstrnlen(d.DevName, sizeof d.DevName) < sizeof d.DevName);
        QVERIFY(qstrnlen(d.Adress, sizeof d.Adress) < sizeof d.Adress);
        QVERIFY(qstrnlen(d.UserName, sizeof d.UserName) < sizeof d.UserName);
    }
}

void TestDeviceListCodec::numbersReadAsTheFormatSays_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << QByteArray("37777") << true << qint64(37777);
    QTest::newRow("leading digits") << QByteArray("12ab") << true << qint64(12);
    QTest::newRow("blanks and sign") << QByteArray("  -5") << true << qint64(-5);
    QTest::newRow("plus") << QByteArray("+7") << true << qint64(7);
    QTest::newRow("no digits") << QByteArray("ab") << false << qint64(0);
    QTest::newRow("sign only") << QByteArray("-") << false << qint64(0);
    QTest::newRow("empty") << QByteArray("") << false << qint64(0);
    // The digits go far beyond qint64. The expected value is 2 to the power of 40, 1099511627776:
    // too large for a 32-bit field, so a range check can refuse it, where a wrapped result might
    // look like a valid port.
    QTest::newRow("huge stays huge") << QByteArray("99999999999999999999999") << true << (qint64(1) << 40);
}

void TestDeviceListCodec::numbersReadAsTheFormatSays()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, read);
    QFETCH(qint64, value);
    qint64 v = 0;
    QCOMPARE(CDeviceListCodec::LeadingNumber(text.constData(), &v), read);
    if (read)
        QCOMPARE(v, value);
}

void TestDeviceListCodec::failedWriteSaysSo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray doc = CDeviceListCodec::Encode(Sample(), kPass, kFastRounds);
    QString error;
    QVERIFY(!CDeviceListCodec::Write(dir.filePath(QStringLiteral("missing/device.xml")), doc, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!CDeviceListCodec::Write(QString(), doc, &error));
    QVERIFY(!error.isEmpty());

    // A name that is a folder: nothing is written over it.
    const QString folder = dir.filePath(QStringLiteral("device.xml"));
    QVERIFY(QDir().mkpath(folder));
    // Emptied between the calls, so that a message from an earlier failure cannot pass for this
    // one.
    error.clear();
    QVERIFY(!CDeviceListCodec::Write(folder, doc, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!CDeviceListCodec::Write(dir.filePath(QStringLiteral("empty.xml")), QByteArray(), &error));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("empty.xml"))));
}

// Names go through the add dialog's rule: control characters and line breaks fold into blanks,
// direction controls and the other characters that show as nothing go, a name of blanks (or none)
// takes the address; too long after that is refused, and the refusal names the element by its
// line, name and address.
void TestDeviceListCodec::namesAsTheAddDialogTakesThem_data()
{
    QTest::addColumn<QString>("attribute"); // as written in the file
    QTest::addColumn<QByteArray>("stored"); // empty: refused
    QTest::addColumn<QString>("labelName");
    QTest::newRow("plain") << QStringLiteral("Gate") << QByteArray("Gate") << QStringLiteral("Gate");
    // The character references matter: an XML parser turns a plain tab or line break in an
    // attribute into a blank, but keeps a referenced one. Decode then folds each run into one
    // blank and drops the last one: "Gate", tab, "1", line feed, carriage return, "north", blank
    // becomes "Gate 1 north".
    QTest::newRow("tabs and line breaks")
        << QStringLiteral("Gate&#9;1&#10;&#13;north ") << QByteArray("Gate 1 north") << QStringLiteral("Gate 1 north");
    QTest::newRow("direction override") << QStringLiteral("cam\u202Eexe.live\u202C\u2066") << QByteArray("camexe.live")
                                        << QStringLiteral("camexe.live");
    // "Gate\u200B1" would list as a second "Gate1".
    QTest::newRow("zero-width and format characters")
        << QStringLiteral("Gate\u200B1\u200D\uFEFF\u00AD") << QByteArray("Gate1") << QStringLiteral("Gate1");
    // The name becomes the address, and the label then gives the address once, so labelName is
    // empty here.
    QTest::newRow("blanks only") << QStringLiteral(" &#9; &#10;") << QByteArray("10.0.0.9") << QString();
    QTest::newRow("empty") << QString() << QByteArray("10.0.0.9") << QString();
    // 305 characters as written but 6 once the blanks are folded, so the length must be measured
    // after the folding.
    QTest::newRow("fits once folded") << QStringLiteral("Yard") + QString(300, QLatin1Char(' ')) + QStringLiteral("1")
                                      << QByteArray("Yard 1") << QStringLiteral("Yard 1");
    // Refused as a device, yet still named: the label takes the first 29 characters and three
    // dots, 32 in all, so a message stays short however long the name is.
    QTest::newRow("too long") << QString(5000, QLatin1Char('A')) << QByteArray()
                              << QString(29, QLatin1Char('A')) + QStringLiteral("...");
    QTest::newRow("too long with an override") << QStringLiteral("\u202E") + QString(70, QLatin1Char('B'))
                                               << QByteArray() << QString(29, QLatin1Char('B')) + QStringLiteral("...");
}

void TestDeviceListCodec::namesAsTheAddDialogTakesThem()
{
    QFETCH(QString, attribute);
    QFETCH(QByteArray, stored);
    QFETCH(QString, labelName);
    const QString device = QStringLiteral("Model=\"0\" devcFac=\"0\" devcType=\"2\" szMac=\"\" szDevName=\"%1\" "
                                          "szDevIP=\"10.0.0.9\" dwPort=\"8000\" szUserName=\"admin\"")
                               .arg(attribute);
    const auto out = CDeviceListCodec::Decode(OldFile(OldDevice(device)), QString());
    QVERIFY(out.ok);
    QCOMPARE(out.entries.size(), 1);
    const CDeviceListCodec::Entry& entry = out.entries[0];
    QCOMPARE(entry.line, 3);
    if (stored.isEmpty()) {
        QCOMPARE(entry.refusal, QStringLiteral("Device.A text of the device is too long."));
    } else {
        QVERIFY2(entry.Usable(), qPrintable(entry.refusal));
        QCOMPARE(QByteArray(entry.device.DevName), stored);
    }
    const QString label = CDeviceListCodec::EntryLabel(entry);
    const QString lineWord = CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.Line %1")).arg(3);
    const QString want = labelName.isEmpty()
        ? lineWord + QStringLiteral(", 10.0.0.9")
        : lineWord + QStringLiteral(", ") + labelName + QStringLiteral(", 10.0.0.9");
    QCOMPARE(label, want);
}

// The codec and the store need no windows here, so a main without a GUI application is enough. The
// moc file is included because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestDeviceListCodec)
#include "test_devicelistcodec.moc"
