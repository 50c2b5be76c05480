// The memory of refused logins in the data folder, cut short or damaged: the start's look keeps
// the file aside, writes it again with every refusal that still reads whole, and names it in its
// notice, which says that the devices it no longer remembers are tried once.
#include "core/initlanguage.h"
#include "data/datafile.h"
#include "data/datafoldercheck.h"
#include "data/deviceinfo.h"
#include "data/refusedloginsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

CRefusedLoginsFile::Entry Refusal(int device, int state)
{
    CRefusedLoginsFile::Entry e;
    e.device = device;
    e.onlineState = state;
    e.lockedAnswers = state == ONLINE_STATE_LOCKED ? 2 : 0;
    e.salt = QByteArray(CRefusedLoginsFile::kSaltBytes, char('a' + device));
    e.fingerprint = QByteArray(CRefusedLoginsFile::kDigestBytes, char('A' + device));
    return e;
}

std::vector<int> Devices(const std::vector<CRefusedLoginsFile::Entry>& entries)
{
    std::vector<int> out;
    for (const CRefusedLoginsFile::Entry& e : entries)
        out.push_back(e.device);
    return out;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestRefusedLoginsFile : public QObject
{
    Q_OBJECT

private slots:
    void damagedFileKeptAsideWhatReadsKept_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("cut in the third entry") << "cut" << QList<int>{3, 5};
        QTest::newRow("damaged bytes in the first entry") << "bytes" << QList<int>{5, 7};
        QTest::newRow("an entry that is no refusal") << "state" << QList<int>{3, 5};
        QTest::newRow("nothing readable") << "garbage" << QList<int>{};
    }
    void damagedFileKeptAsideWhatReadsKept()
    {
        QFETCH(QString, damage);
        QFETCH(QList<int>, kept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QString::fromLatin1(CRefusedLoginsFile::kName));
        const std::vector<CRefusedLoginsFile::Entry> entries{
            Refusal(3, ONLINE_STATE_WRONG_PASSWORD), Refusal(5, ONLINE_STATE_LOCKED), Refusal(7, ONLINE_STATE_NO_USER)};
        QByteArray data = CRefusedLoginsFile::Encode(entries);
        const int third = data.indexOf("\"device\": 7");
        const int first = data.indexOf("\"device\": 3");
        QVERIFY(third > 0 && first > 0);
        if (damage == QLatin1String("cut"))
            data.truncate(third + 4);
        else if (damage == QLatin1String("bytes"))
            data.replace(first, 4, "\x01\xff\"x");
        else if (damage == QLatin1String("state"))
            data.replace("\"state\": 4", "\"state\": 11"); // device 7: "online" is no refusal
        else
            data = QByteArray("\x00\x13garbage", 9);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();

        // Read on its own: damaged, with the entries that are whole.
        const CRefusedLoginsFile::Reading reading = CRefusedLoginsFile::Read(path);
        QVERIFY(reading.damaged);
        QVERIFY(!reading.why.isEmpty());
        QCOMPARE(Devices(reading.entries), std::vector<int>(kept.begin(), kept.end()));

        // The start's look: copied aside as it was, written again with what read, named.
        CDataFile::TakeKeptAside();
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(dir.path());
        QCOMPARE(r.refusals.size(), 1);
        QVERIFY(!r.Clean());
        QCOMPARE(r.refusals[0].file, path);
        QCOMPARE(r.refusals[0].copy, path + QStringLiteral(".bad"));
        QCOMPARE(ReadAll(path + QStringLiteral(".bad")), data);
        const CRefusedLoginsFile::Reading after = CRefusedLoginsFile::Read(path);
        QVERIFY(!after.damaged);
        QCOMPARE(Devices(after.entries), std::vector<int>(kept.begin(), kept.end()));
        const QStringList notices = CDataFolderCheck::Notices(r);
        QCOMPARE(notices.size(), 1);
        const QString said = CInitLanguage::GetInstance()->Translate(QStringLiteral(
            "Main.The memory of logins the devices refused could not be read whole. It was copied aside and the "
            "refusals that could be read are kept; a device it no longer remembers is tried once with its stored "
            "login:"));
        QVERIFY2(notices[0].startsWith(said) && notices[0].contains(QStringLiteral("RefusedLogins.json.bad")),
                 qPrintable(notices[0]));

        // The next start finds it whole: nothing more to say, no second copy.
        QVERIFY(CDataFolderCheck::Run(dir.path()).refusals.isEmpty());
        QVERIFY(!QFile::exists(path + QStringLiteral(".bad.1")));
    }

    // A whole file, and none at all, are no finding.
    void soundFileIsNoFinding()
    {
        QTemporaryDir dir;
        QVERIFY(CDataFolderCheck::Run(dir.path()).refusals.isEmpty());
        const QString path = dir.filePath(QString::fromLatin1(CRefusedLoginsFile::kName));
        QString why;
        QVERIFY(CRefusedLoginsFile::Write(path, {Refusal(4, ONLINE_STATE_BLACKLIST)}, &why));
        const QByteArray before = ReadAll(path);
        QVERIFY(CDataFolderCheck::Run(dir.path()).refusals.isEmpty());
        QCOMPARE(ReadAll(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));
        QCOMPARE(Devices(CRefusedLoginsFile::Read(path).entries), std::vector<int>{4});
    }
};

QTEST_GUILESS_MAIN(TestRefusedLoginsFile)
#include "test_refusedloginsfile.moc"
