// The start over a data folder holding a damaged document: every document the program keeps,
// each damaged in the ways a crash, a full disk or a careless edit leave it, goes through the look
// the program takes at start and the first step it chooses.
#include "widgetfixture.h"

#include "../core/filesizelimit.h"
#include "../data/helddatabase.h"
#include "changelogfixture.h"

#include "core/blowfish.h"
#include "core/privatefile.h"
#include "core/startup.h"
#include "data/accountdocument.h"
#include "data/datafile.h"
#include "data/datafoldercheck.h"
#include "data/pendingoperations.h"
#include "data/processinfodb.h"
#include "data/storageindex.h"
#include "data/usernamelist.h"
#include "data/userreferences.h"
#include "data/xmldocfile.h"
#include "data/xmlmonitorscheme.h"
#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"
#include "data/xmlviewinfo.h"
#include "mainwindow/sessionfiles.h"
#include "pages/login/firstrunsetup.h"
#include "pages/login/logincheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <tinyxml2.h>
#include <unistd.h>

#include <memory>

namespace {

QString Folder()
{
    return CAppContext::GetInstance()->strDataFolder;
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void EmptyFolder()
{
    QDir dir(Folder());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        QVERIFY(dir.remove(name));
    QDir maps(Folder() + QStringLiteral("/maps"));
    QVERIFY(!maps.exists() || maps.removeRecursively());
}

// A file of the bytes beside the data folder (for readers that take a path); the same path each call.
QString WrittenCopy(const QByteArray& bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

QByteArray Garbage()
{
    QByteArray bytes;
    quint32 x = 2463534242u;
    for (int i = 0; i < 3000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.append(char(x & 0xFF));
    }
    return bytes;
}

QByteArray DeeplyNested()
{
    return QByteArray("<?xml version=\"1.0\" ?>\n") + QByteArray("<a>").repeated(20000)
        + QByteArray("</a>").repeated(20000);
}

// Cut short inside a line, as a write that stopped half way leaves it.
QByteArray Truncated(const QByteArray& good, bool ini)
{
    if (!ini)
        return good.left(good.size() / 2);
    const int line = int(good.indexOf('\n', good.indexOf('['))) + 1;
    return good.left(line + 2);
}

// A record database of several pages: rows enough that cutting or overwriting part of it leaves
// a file SQLite opens but finds broken.
QByteArray SoundDatabase(const QString& path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        if (!db.open())
            return QByteArray();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE records(id INTEGER PRIMARY KEY, text VARCHAR(256))"));
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO records(text) VALUES(?)"));
        for (int i = 0; i < 2000; ++i) {
            q.addBindValue(QStringLiteral("operation record %1 ").arg(i).repeated(4));
            q.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    const QByteArray bytes = Read(path);
    QFile::remove(path);
    return bytes;
}

// A sound database as a crash in the middle of a write leaves it: pages of the unfinished change
// already in the file, the rollback journal with those pages as they were beside it.
struct CrashedDatabase
{
    QByteArray database;
    QByteArray journal;
};
CrashedDatabase CrashInTheMiddle(const QString& path, const QByteArray& good)
{
    CrashedDatabase crashed;
    if (!Write(path, good))
        return crashed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crash"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            // A small page cache spills the changed pages into the file before the commit.
            q.exec(QStringLiteral("PRAGMA cache_size=1"));
            db.transaction();
            q.exec(QStringLiteral("UPDATE records SET text = 'half written'"));
            q.exec(QStringLiteral("DELETE FROM records WHERE id % 3 = 0"));
            // What the disk holds at this moment is what a crash leaves.
            crashed.database = Read(path);
            crashed.journal = Read(path + QStringLiteral("-journal"));
            db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("crash"));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    return crashed;
}

// The rows of a record database, read after the check.
QStringList Records(const QString& path)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT id, text FROM records ORDER BY id"), db);
            while (q.next())
                rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return rows;
}

// Damage as a failing disk or a stray write leaves it.
QByteArray DamagedDatabase(const QByteArray& good, const QString& how)
{
    if (how == QLatin1String("garbage"))
        return Garbage();
    if (how == QLatin1String("truncated"))
        return good.left(good.size() / 3);
    QByteArray bytes = good; // the second quarter overwritten, header intact
    const QByteArray noise = Garbage();
    for (int at = good.size() / 4; at < good.size() / 2; at += noise.size())
        bytes.replace(at, qMin(noise.size(), good.size() / 2 - at), noise.left(good.size() / 2 - at));
    return bytes;
}

// A name with one character that shows as nothing between head and tail, one of each kind, and
// the name as a message writes it.
struct LookAlike
{
    const char* kind;
    QString raw;
    QString shown;
};
QVector<LookAlike> LookAlikes(const char* head, const char* tail)
{
    const struct
    {
        const char* kind;
        char32_t c;
        const char* shown;
    } kinds[] = {
        {"right-to-left override", 0x202E, "<U+202E>"}, {"left-to-right mark", 0x200E, "<U+200E>"},
        {"zero-width space", 0x200B, "<U+200B>"},       {"zero-width non-joiner", 0x200C, "<U+200C>"},
        {"zero-width joiner", 0x200D, "<U+200D>"},      {"word joiner", 0x2060, "<U+2060>"},
        {"byte-order mark", 0xFEFF, "<U+FEFF>"},        {"soft hyphen", 0x00AD, "<U+00AD>"},
        {"function application", 0x2061, "<U+2061>"},   {"tag beyond 16 bits", 0xE0041, "<U+E0041>"},
    };
    QVector<LookAlike> out;
    const QString h = QString::fromLatin1(head), t = QString::fromLatin1(tail);
    for (const auto& k : kinds) {
        // Not QString::fromUcs4: it takes a leading U+FEFF for a byte-order mark and drops it.
        const QString c = QStringView(QChar::fromUcs4(k.c)).toString();
        out.append({k.kind, h + c + t, h + QLatin1String(k.shown) + t});
    }
    return out;
}

// The accounts of an earlier version that stored names as typed: two roles and four users that
// are the same once cleaned, each with its own password, rights and channels.
struct StoredAccount
{
    int id;
    QString stored;
    QString named; // the name the start gives it
    int role;      // users only
    int mask;
    QString password;
};
const StoredAccount kAlikeRoles[] = {
    {2, QStringLiteral("Guard"), QStringLiteral("Guard"), 0, 0x8000, QString()},
    {3, QStringLiteral("Guard "), QStringLiteral("Guard (2)"), 0, 0x4000, QString()},
};
const StoredAccount kAlikeUsers[] = {
    {2, QStringLiteral("Guard"), QStringLiteral("Guard"), 2, 0x8000, QStringLiteral("Guard-Pass-2")},
    {3, QStringLiteral("Guard "), QStringLiteral("Guard (2)"), 3, 0x4000, QStringLiteral("Guard-Pass-3")},
    {4, QStringLiteral("  Guard"), QStringLiteral("Guard (3)"), 3, 0x4000, QStringLiteral("Guard-Pass-4")},
    {5, QStringLiteral("Gu\u200Bard"), QStringLiteral("Guard (4)"), 2, 0x0100, QStringLiteral("Guard-Pass-5")},
};

// The user names the start gives those accounts, as the user document hands them over.
QVector<CAccountDocument::NameChange> AlikeUserChanges()
{
    QVector<CAccountDocument::NameChange> changes;
    for (const StoredAccount& u : kAlikeUsers)
        if (u.named != u.stored)
            changes.append({u.stored, u.named, true});
    return changes;
}

QByteArray Enciphered(const QString& text, const QString& name)
{
    QString hex;
    EncryptPasswordToHex(text, hex, name);
    return hex.toLatin1();
}

// Each account's element appended to its list in a document of the installation.
QByteArray WithAccounts(QByteArray document, bool users)
{
    QByteArray items;
    int last = 1;
    for (const StoredAccount& a : users ? QVector<StoredAccount>(std::begin(kAlikeUsers), std::end(kAlikeUsers))
                                        : QVector<StoredAccount>(std::begin(kAlikeRoles), std::end(kAlikeRoles))) {
        const QByteArray name = a.stored.toUtf8();
        const QByteArray right = Enciphered(QString::number(a.mask), a.stored);
        const QByteArray chnl = "<chnl id=\"" + QByteArray::number(a.id) + ":0\" right=\"3\" />";
        items += users ? "        <User id=\"" + QByteArray::number(a.id) + "\" name=\"" + name + "\" pwd=\""
                + Enciphered(a.password, a.stored) + "\" roleID=\"" + QByteArray::number(a.role) + "\" right=\"" + right
                + "\" desc=\"\">" + chnl + "</User>\n"
                       : "        <Role id=\"" + QByteArray::number(a.id) + "\" name=\"" + name + "\" right=\"" + right
                + "\" desc=\"\">" + chnl + "</Role>\n";
        last = a.id;
    }
    const char* list = users ? "</Users>" : "</Roles>";
    return document.replace("<MaxID value=\"1\" />", "<MaxID value=\"" + QByteArray::number(last) + "\" />")
        .replace(list, items + "    " + list);
}

// One SQLite look at the record database: the rows of a query, fields joined by "|".
QStringList Query(const QString& path, const QString& sql)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql))
                while (q.next()) {
                    QStringList fields;
                    for (int i = 0; i < q.record().count(); ++i)
                        fields << q.value(i).toString();
                    rows << fields.join(QLatin1Char('|'));
                }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return rows;
}

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString Journal()
{
    return Folder() + QLatin1Char('/') + QLatin1String(CPendingOperations::kJournalName);
}
QString LastPage()
{
    return Folder() + QStringLiteral("/LastPage.xml");
}
QString Preview()
{
    return Folder() + QStringLiteral("/preview.xml");
}
// One page of the main window with one tab of type tab.
QVector<CSessionFiles::Page> Pages(int tab)
{
    CSessionFiles::Page page;
    page.tabs = {tab};
    return {page};
}
CSessionFiles::Preview Screen(int screenNumber)
{
    CSessionFiles::Preview preview;
    preview.valid = true;
    preview.screenNumber = screenNumber;
    return preview;
}
template <class T>
QStringList Owners(const CSessionFiles::Parts<T>& parts)
{
    QStringList users;
    for (const CSessionFiles::Part<T>& part : parts)
        users << part.user;
    return users;
}

} // namespace

class TestDamagedStart : public QObject
{
    Q_OBJECT
    QMap<QString, QByteArray> m_good; // the documents of a set-up installation

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        CInitLanguage* language = CInitLanguage::GetInstance();
        FIRST_RUN_INPUT in;
        in.password = QStringLiteral("Damage-Test-1");
        for (int i = 0; i < 3; ++i) {
            in.questions[i] = language->Translate(QString::fromLatin1(CFirstRunSetup::QuestionKey(i, i)));
            in.answers[i] = QStringLiteral("answer %1").arg(i);
        }
        QString detail;
        QCOMPARE(CFirstRunSetup::Run(in, &detail), QString());
        CSessionFiles::Page page{-1, 1, 10, 20, {0, 2}};
        QVERIFY(CSessionFiles::WriteLastPage(Folder() + QStringLiteral("/LastPage.xml"), {page}));
        CSessionFiles::Preview preview;
        preview.screenNumber = 10;
        QVERIFY(CSessionFiles::WritePreview(Folder() + QStringLiteral("/preview.xml"), preview));
        const QStringList names = {"userinfo.xml", "roleinfo.xml", "data.xml",  "viewinfo.xml",
                                   "LastPage.xml", "preview.xml",  "Config.ini"};
        for (const QString& name : names) {
            m_good.insert(name, Read(Folder() + QLatin1Char('/') + name));
            QVERIFY2(!m_good.value(name).isEmpty(), qPrintable(name));
        }
    }

    void init()
    {
        EmptyFolder();
        for (auto it = m_good.cbegin(); it != m_good.cend(); ++it)
            QVERIFY(Write(Folder() + QLatin1Char('/') + it.key(), it.value()));
        CDataFile::TakeKeptAside();
    }

    void setUpFolderStartsAtLogin()
    {
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(r.Clean());
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);
        QVERIFY(QDir(Folder()).entryList({QStringLiteral("*.bad*")}, QDir::Files).isEmpty());
    }

    void wizardOnlyOnFolderNeverSetUp_data()
    {
        QTest::addColumn<QStringList>("kept"); // documents of the set-up folder left in place
        QTest::newRow("empty folder") << QStringList();
        QTest::newRow("demo devices and settings") << QStringList{"data.xml", "Config.ini"};
    }

    void wizardOnlyOnFolderNeverSetUp()
    {
        QFETCH(QStringList, kept);
        EmptyFolder();
        for (const QString& name : kept)
            QVERIFY(Write(Folder() + QLatin1Char('/') + name, m_good.value(name)));
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(r.Clean());
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Wizard);
    }

    void damagedDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<bool>("account");
        const QStringList xml = {"userinfo.xml", "roleinfo.xml", "data.xml",
                                 "viewinfo.xml", "LastPage.xml", "preview.xml"};
        for (const QString& name : xml) {
            const bool account = name == QLatin1String("userinfo.xml") || name == QLatin1String("roleinfo.xml");
            const QByteArray good = m_good.value(name);
            QTest::addRow("%s truncated", qPrintable(name)) << name << Truncated(good, false) << account;
            QTest::addRow("%s empty", qPrintable(name)) << name << QByteArray() << account;
            QTest::addRow("%s garbage", qPrintable(name)) << name << Garbage() << account;
            QTest::addRow("%s deeply nested", qPrintable(name)) << name << DeeplyNested() << account;
        }
        // Parses, but is not the document.
        QTest::newRow("userinfo.xml other root") << QStringLiteral("userinfo.xml") << QByteArray("<RoleInfo/>") << true;
        // The map document sits in a folder of its own; the start names it too, not only the map page.
        const QByteArray map(
            "<?xml version=\"1.0\" ?>\n<EMAPDATA>\n    <IMGINFO GlobalID=\"1\">\n        <IMG id=\"1\" "
            "name=\"Hall\" image=\"hall.png\" desc=\"\" parentid=\"0\" />\n    </IMGINFO>\n"
            "    <MAPINFO />\n</EMAPDATA>\n");
        QTest::newRow("map.info truncated") << QStringLiteral("maps/map.info") << Truncated(map, false) << false;
        QTest::newRow("map.info garbage") << QStringLiteral("maps/map.info") << Garbage() << false;
        QTest::newRow("map.info other root") << QStringLiteral("maps/map.info") << QByteArray("<ViewInfo/>") << false;
        const QByteArray config = m_good.value(QStringLiteral("Config.ini"));
        QTest::newRow("Config.ini truncated") << QStringLiteral("Config.ini") << Truncated(config, true) << false;
        QTest::newRow("Config.ini empty") << QStringLiteral("Config.ini") << QByteArray() << false;
        QTest::newRow("Config.ini garbage") << QStringLiteral("Config.ini") << Garbage() << false;
        QTest::newRow("Config.ini deeply nested")
            << QStringLiteral("Config.ini") << QByteArray("[[[[").repeated(5000) << false;
    }

    void damagedDocument()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, damaged);
        QFETCH(bool, account);
        const QString path = Folder() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(Write(path, damaged));

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        const QVector<CDataFolderCheck::Finding>& found = account ? r.accounts : r.others;
        const QVector<CDataFolderCheck::Finding>& clean = account ? r.others : r.accounts;
        QCOMPARE(found.size(), 1);
        QVERIFY(clean.isEmpty());
        QCOMPARE(found.at(0).file, path);
        QCOMPARE(r.configDamaged, name == QLatin1String("Config.ini"));
        // Kept aside whole, and left in place.
        QCOMPARE(found.at(0).copy, path + QStringLiteral(".bad"));
        QCOMPARE(Read(path + QStringLiteral(".bad")), damaged);
        QCOMPARE(Read(path), damaged);
        // Named to the operator with its copy.
        const QString text = CDataFolderCheck::Describe(found);
        const QString fileName = QFileInfo(name).fileName();
        QVERIFY2(text.contains(fileName) && text.contains(fileName + QStringLiteral(".bad")), qPrintable(text));
        // A damaged user or role document stops the start; nothing else opens the wizard.
        QCOMPARE(CFirstRunSetup::FirstStep(r), account ? EntryStep::Quit : EntryStep::Login);
        // The next start meets the same file: still reported, no second copy.
        const CDataFolderCheck::Result again = CDataFolderCheck::Run(Folder());
        QCOMPARE((account ? again.accounts : again.others).size(), 1);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad.1")));
    }

    // What a kill inside a settings save of an earlier version leaves: Config.ini missing, empty or
    // cut short beside the whole file the save kept as "Config.ini.keep". The kept file is put back
    // (every key returns), durable before its second name is gone, and the start names it; the
    // damaged file is copied aside. Beside a whole Config.ini (the save had ended) the kept file is
    // stale and removed; one that is itself cut short puts nothing back.
    void keptConfigAtStart_data()
    {
        QTest::addColumn<QString>("config"); // "missing", "same file" or the bytes
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<bool>("putBack");
        const QByteArray good = m_good.value(QStringLiteral("Config.ini"));
        QTest::newRow("empty") << QString() << good << true;
        QTest::newRow("cut inside a line") << QString::fromUtf8(Truncated(good, true)) << good << true;
        QTest::newRow("missing") << QStringLiteral("missing") << good << true;
        // Whole lines but fewer keys: a cut after a line's end reads as whole, only the keys tell.
        QTest::newRow("cut after a whole line")
            << QString::fromUtf8(good.left(good.indexOf('\n', good.size() / 2) + 1)) << good << true;
        QTest::newRow("whole, fewer keys") << QStringLiteral("[Basic]\nInit=1\n") << good << true;
        QTest::newRow("whole, one file under both names") << QStringLiteral("same file") << good << false;
        QTest::newRow("kept file cut short too") << QString() << Truncated(good, true) << false;
    }
    void keptConfigAtStart()
    {
        QFETCH(QString, config);
        QFETCH(QByteArray, kept);
        QFETCH(bool, putBack);
        const QString path = Folder() + QStringLiteral("/Config.ini");
        const QString keptPath = path + QStringLiteral(".keep");
        const QByteArray damaged = config.toUtf8();
        QVERIFY(Write(keptPath, kept));
        if (config == QLatin1String("missing"))
            QVERIFY(QFile::remove(path));
        else if (config == QLatin1String("same file"))
            QVERIFY(QFile::remove(path)
                    && ::link(QFile::encodeName(keptPath).constData(), QFile::encodeName(path).constData()) == 0);
        else
            QVERIFY(Write(path, damaged));
        const QByteArray before = Read(path);

        QStringList synced; // what Config.ini and its kept file were when the folder was synced
        CPrivateFile::SetFolderSynced([&](const QString& folder) {
            if (folder == QDir(Folder()).absolutePath())
                synced << QString::fromLatin1(QFileInfo::exists(keptPath) ? "kept " : "")
                        + QString::fromLatin1(Read(path) == kept ? "restored" : "other");
        });
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        CPrivateFile::SetFolderSynced(nullptr);

        if (putBack) {
            QCOMPARE(Read(path), kept);
            QVERIFY(!QFileInfo::exists(keptPath));
            QVERIFY2(synced.contains(QStringLiteral("restored")), qPrintable(synced.join(',')));
            QCOMPARE(r.restored.size(), 1);
            QCOMPARE(r.restored.at(0).file, path);
            QVERIFY(!r.configDamaged && r.others.isEmpty());
            if (!damaged.isEmpty() && config != QLatin1String("missing")) {
                QCOMPARE(r.restored.at(0).copy, path + QStringLiteral(".bad"));
                QCOMPARE(Read(path + QStringLiteral(".bad")), damaged);
            }
            const QString notice = CDataFolderCheck::Notices(r).join('\n');
            QVERIFY2(notice.contains(QStringLiteral("Config.ini"))
                         && notice.contains(QStringLiteral("Config.ini.keep")),
                     qPrintable(notice));
            // Every key is back: the security answers and the folders with them.
            const QSettings ini(path, QSettings::IniFormat);
            QVERIFY(!ini.value(QStringLiteral("Login/Answer1")).toString().isEmpty());
            QVERIFY(!ini.value(QStringLiteral("Storage/PicturePath")).toString().isEmpty());
        } else if (kept == m_good.value(QStringLiteral("Config.ini"))) {
            QCOMPARE(Read(path), before);
            QVERIFY(!QFileInfo::exists(keptPath));
            QVERIFY(r.restored.isEmpty() && r.Clean());
        } else {
            // Nothing whole to put back: Config.ini is judged as it is, the kept file left alone.
            QVERIFY(r.restored.isEmpty());
            QVERIFY(r.configDamaged);
            QCOMPARE(Read(keptPath), kept);
        }
    }

    void keptConfigBesideFullerOne_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("outcome"); // "stale", "set aside" or "unreadable"
        const QByteArray good = m_good.value(QStringLiteral("Config.ini"));
        const int at = good.indexOf('\n', good.indexOf('=')); // the end of the first key's line
        QByteArray changed = good;
        changed.insert(at, "-changed");
        QTest::newRow("every key and more, same values") << good + "[Extra]\nAdded=1\n" << good << "stale";
        QTest::newRow("every key, a value changed") << changed << good << "set aside";
        QTest::newRow("kept file garbage") << good << Garbage() << "unreadable";
    }
    // A Config.ini that holds every key of the kept file stays: the save had ended. A kept file
    // whose values all are in Config.ini is removed without a word; one with other values is
    // copied aside first and named; one that cannot be read stays where it is and is named.
    void keptConfigBesideFullerOne()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, kept);
        QFETCH(QString, outcome);
        const QString path = Folder() + QStringLiteral("/Config.ini");
        const QString keptPath = path + QStringLiteral(".keep");
        QVERIFY(Write(path, config));
        QVERIFY(Write(keptPath, kept));
        const QStringList keptKeys = CDataFolderCheck::IniEntries(keptPath).keys();

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QCOMPARE(Read(path), config);
        QVERIFY(r.restored.isEmpty() && !r.configDamaged);
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        if (outcome == QLatin1String("stale")) {
            QVERIFY2(r.Clean(), qPrintable(notice));
            QVERIFY(!QFileInfo::exists(keptPath));
            QVERIFY(!QFileInfo::exists(keptPath + QStringLiteral(".bad")));
        } else if (outcome == QLatin1String("set aside")) {
            QVERIFY(!QFileInfo::exists(keptPath));
            QCOMPARE(r.superseded.size(), 1);
            QCOMPARE(r.superseded.at(0).file, keptPath);
            QCOMPARE(r.superseded.at(0).copy, keptPath + QStringLiteral(".bad"));
            QCOMPARE(Read(keptPath + QStringLiteral(".bad")), kept);
            QVERIFY2(notice.contains(QStringLiteral("Config.ini.keep.bad")), qPrintable(notice));
        } else {
            QCOMPARE(Read(keptPath), kept);
            QCOMPARE(r.others.size(), 1);
            QCOMPARE(r.others.at(0).file, keptPath);
            QVERIFY2(notice.contains(QStringLiteral("Config.ini.keep")), qPrintable(notice));
        }
        // No key is gone: Config.ini holds every one the kept file held.
        const QMap<QString, QString> now = CDataFolderCheck::IniEntries(path);
        if (outcome == QLatin1String("unreadable"))
            return;
        QVERIFY(keptKeys.size() > 10);
        for (const QString& key : keptKeys)
            QVERIFY2(now.contains(key), qPrintable(key));
    }

    // A Config.ini that a few damaged bytes make unreadable loses the lines they are in, nothing
    // else: it is copied aside whole and written again with every line that reads, and the notice
    // names the lines left out. One with nothing readable is reset at start, and says so.
    void damagedConfigKeepsWhatReads_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QStringList>("lost"); // entries of the good file that cannot be read
        const QByteArray good = m_good.value(QStringLiteral("Config.ini"));
        const QMap<QString, QString> entries = CDataFolderCheck::IniEntries(WrittenCopy(good));
        // Damage that falls on one line, on two, and on a section line.
        const int picture = good.indexOf("PicturePath=");
        const int lineEnd = good.indexOf('\n', picture);
        const int storage = good.indexOf("[Storage]");
        QVERIFY(picture > 0 && storage > 0 && storage < picture);
        const QString next = QString::fromUtf8(good.mid(lineEnd + 1, good.indexOf('=', lineEnd) - lineEnd - 1));
        QStringList storageKeys;
        for (const QString& key : entries.keys())
            if (key.startsWith(QLatin1String("Storage/")))
                storageKeys << key;
        QTest::newRow("8 NUL bytes over the middle of a line")
            << QByteArray(good).replace(picture + 2, 8, QByteArray(8, '\0'))
            << QStringList{QStringLiteral("Storage/PicturePath")};
        QTest::newRow("8 NUL bytes put in a line") << QByteArray(good).insert(picture + 2, QByteArray(8, '\0'))
                                                   << QStringList{QStringLiteral("Storage/PicturePath")};
        // Too few to have hidden a section line with its line ends.
        QTest::newRow("4 NUL bytes over a line's end")
            << QByteArray(good).replace(lineEnd - 2, 4, QByteArray(4, '\0'))
            << QStringList{QStringLiteral("Storage/PicturePath"), QStringLiteral("Storage/") + next};
        QTest::newRow("8 NUL bytes over a section line")
            << QByteArray(good).replace(storage + 1, 8, QByteArray(8, '\0')) << storageKeys;
        QTest::newRow("a line that is not UTF-8")
            << QByteArray(good).insert(lineEnd + 1, "Bad\xff\xfe=1\n") << QStringList();
        // NUL bytes over a whole section line, and over it with both its line ends: the entries under
        // it are left out up to the next section, never kept under the section before.
        const QList<QByteArray> lines = good.split('\n');
        QString section;
        int at = 0;
        for (int i = 0; i < lines.size(); at += lines.at(i).size() + 1, ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (!line.startsWith('['))
                continue;
            section = QString::fromUtf8(line.mid(1, line.size() - 2));
            QStringList keys;
            for (const QString& key : entries.keys())
                if (key.startsWith(section + QLatin1Char('/')))
                    keys << key;
            QTest::addRow("NUL bytes over [%s]", qPrintable(section))
                << QByteArray(good).replace(at, line.size(), QByteArray(line.size(), '\0')) << keys;
            if (i == 0)
                continue;
            // The line before goes too when it holds an entry (a file written by hand has no blank
            // line between sections).
            const QByteArray before = lines.at(i - 1).trimmed();
            if (before.indexOf('=') > 0) {
                const QMap<QString, QString> upTo = CDataFolderCheck::IniEntries(WrittenCopy(good.left(at)));
                for (auto it = upTo.cbegin(); it != upTo.cend(); ++it)
                    if (it.key().endsWith(QLatin1Char('/') + QString::fromUtf8(before.left(before.indexOf('=')))))
                        keys << it.key();
            }
            QTest::addRow("NUL bytes over [%s] and both its line ends", qPrintable(section))
                << QByteArray(good).replace(at - 1, line.size() + 2, QByteArray(line.size() + 2, '\0')) << keys;
        }
        // The same over a file written by hand, without blank lines between its sections.
        const QByteArray tight = QByteArray(good).replace("\n\n", "\n");
        const int login = tight.indexOf("\n[Login]\n");
        QVERIFY(login > 0);
        QStringList loginKeys;
        for (const QString& key : entries.keys())
            if (key.startsWith(QLatin1String("Login/")))
                loginKeys << key;
        const QByteArray lastBefore = tight.left(login).mid(tight.left(login).lastIndexOf('\n') + 1);
        QVERIFY(lastBefore.indexOf('=') > 0);
        const QMap<QString, QString> upTo = CDataFolderCheck::IniEntries(WrittenCopy(tight.left(login + 1)));
        QStringList withBefore = loginKeys;
        for (auto it = upTo.cbegin(); it != upTo.cend(); ++it)
            if (it.key().endsWith(QLatin1Char('/') + QString::fromUtf8(lastBefore.left(lastBefore.indexOf('=')))))
                withBefore << it.key();
        QTest::newRow("written by hand, NUL bytes over [Login]")
            << QByteArray(tight).replace(login + 1, 7, QByteArray(7, '\0')) << loginKeys;
        QTest::newRow("written by hand, NUL bytes over [Login] and both its line ends")
            << QByteArray(tight).replace(login, 9, QByteArray(9, '\0')) << withBefore;
    }
    void damagedConfigKeepsWhatReads()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QStringList, lost);
        const QString path = Folder() + QStringLiteral("/Config.ini");
        QVERIFY(Write(path, damaged));
        QVERIFY(!CDataFolderCheck::IsReadableIni(path, nullptr));

        CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(!r.configDamaged && r.others.isEmpty());
        QCOMPARE(r.salvaged.size(), 1);
        QCOMPARE(r.salvaged.at(0).copy, path + QStringLiteral(".bad"));
        QCOMPARE(Read(path + QStringLiteral(".bad")), damaged);
        QVERIFY(!CDataFolderCheck::ResetDamagedConfig(r));
        QVERIFY(QFileInfo::exists(path));
        // Every entry of the good file is there with its value, but those on the damaged lines.
        QVERIFY(CDataFolderCheck::IsReadableIni(path, nullptr));
        const QMap<QString, QString> wanted = CDataFolderCheck::IniEntries(
            WrittenCopy(m_good.value(QStringLiteral("Config.ini"))));
        const QMap<QString, QString> now = CDataFolderCheck::IniEntries(path);
        QStringList missing;
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            if (!now.contains(it.key()))
                missing << it.key();
            else
                QCOMPARE(now.value(it.key()), it.value());
        }
        QStringList expected = lost;
        expected.sort();
        QCOMPARE(missing, expected);
        // Nothing is moved into another section; only good keys are there.
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            QVERIFY2(wanted.contains(it.key()), qPrintable(it.key()));
        if (!lost.contains(QStringLiteral("Login/Answer1")))
            QVERIFY(!now.value(QStringLiteral("Login/Answer1")).isEmpty());
        // The words say what was done, and name the lines left out and every entry among them.
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        QVERIFY2(notice.contains(QStringLiteral("every other entry was kept"))
                     && notice.contains(QStringLiteral("Config.ini.bad")) && notice.contains(QStringLiteral("line "))
                     && !notice.contains(QStringLiteral("kept unchanged")),
                 qPrintable(notice));
        // (A key the damage fell on cannot be named.)
        for (const QString& key : lost) {
            const QString name = key.mid(key.indexOf(QLatin1Char('/')) + 1);
            if (damaged.contains(name.toUtf8() + '='))
                QVERIFY2(r.salvaged.at(0).why.contains(name), qPrintable(notice));
        }
        // The copy aside holds what was left out.
        QCOMPARE(Read(path + QStringLiteral(".bad")), damaged);
        // The next start finds nothing to mend; settings that every save writes and that were left
        // out are named with what is used instead.
        const CDataFolderCheck::Result again = CDataFolderCheck::Run(Folder());
        QVERIFY(again.salvaged.isEmpty() && again.others.isEmpty() && again.restored.isEmpty());
        QCOMPARE(again.lacking.isEmpty(), again.Clean());
    }

    // A Config.ini cut short with no kept file beside it: inside its last value (no line end, which
    // every save writes) the cut entry is left out and named, never used as if whole; after a whole
    // line the entries every save writes that are gone are named with what is used instead.
    void cutConfigAtStart_data()
    {
        QTest::addColumn<QByteArray>("cut");
        QTest::addColumn<QString>("gone");     // the entry the cut took or left unfinished
        QTest::addColumn<QString>("used");     // what the notice says is used instead
        QTest::addColumn<QString>("value");    // that value, which the next save writes
        QTest::addColumn<bool>("lineLeftOut"); // the cut line was left out of the file
        const QByteArray good = m_good.value(QStringLiteral("Config.ini"));
        // The service's port last (as a file written by hand may have it).
        QByteArray service = good;
        const int port = service.indexOf("\nServerPort=");
        QVERIFY(port > 0);
        service.remove(port + 1, service.indexOf('\n', port + 1) - port);
        service += "\n[tervel]\nServerPort=58821\n";
        QTest::newRow("inside the last value") << service.left(service.size() - 4) << "tervel/ServerPort"
                                               << "tervel/ServerPort, cut short; used instead: 0"
                                               << "0" << true;
        const int picture = good.indexOf("PicturePath=");
        const int end = good.indexOf('\n', picture);
        QByteArray pictureLast = good;
        const QByteArray pictureLine = good.mid(picture, end - picture + 1);
        pictureLast.remove(picture, pictureLine.size());
        pictureLast += "[Storage]\n" + pictureLine;
        QTest::newRow("inside the picture folder")
            << pictureLast.left(pictureLast.size() - 6) << "Storage/PicturePath"
            << "Storage/PicturePath, cut short; used instead: " + Folder() + "/Picture" << Folder() + "/Picture"
            << true;
        QTest::newRow("after a whole line")
            << good.left(picture) << "Storage/PicturePath"
            << "[Storage] PicturePath -> " + Folder() + "/Picture" << Folder() + "/Picture" << false;
        // Taken out by hand: the replay time the program goes back is a minute, as the dialog shows it.
        const int replay = good.indexOf("ReplayTime=");
        QVERIFY(replay > 0);
        QByteArray noReplay = good;
        noReplay.remove(replay, good.indexOf('\n', replay) - replay + 1);
        QTest::newRow("replay time taken out") << noReplay << "Basic/ReplayTime"
                                               << "[Basic] ReplayTime -> 1"
                                               << "1" << false;
    }
    void cutConfigAtStart()
    {
        QFETCH(QByteArray, cut);
        QFETCH(QString, gone);
        QFETCH(QString, used);
        QFETCH(QString, value);
        QFETCH(bool, lineLeftOut);
        const QString path = Folder() + QStringLiteral("/Config.ini");
        QVERIFY(Write(path, cut));

        CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(!r.configDamaged && r.others.isEmpty());
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        QVERIFY2(!CDataFolderCheck::IniEntries(path).contains(gone), qPrintable(notice));
        QVERIFY(CDataFolderCheck::IsWholeIni(path, nullptr));
        if (lineLeftOut) {
            QCOMPARE(r.salvaged.size(), 1);
            QCOMPARE(Read(path + QStringLiteral(".bad")), cut);
            QVERIFY2(r.salvaged.at(0).why.contains(gone + QStringLiteral(", cut short")), qPrintable(notice));
        } else {
            QVERIFY(r.salvaged.isEmpty());
            QCOMPARE(Read(path), cut);
        }
        // Named once, with the value used: the entry left out of the cut line is not named again
        // among those the file lacks.
        QVERIFY2(notice.contains(used), qPrintable(notice));
        const QString key = gone.mid(gone.indexOf(QLatin1Char('/')) + 1);
        QVERIFY2(notice.count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(key))) == 1, qPrintable(notice));
        QCOMPARE(r.lacking.size(), lineLeftOut ? 0 : 1);
        if (!lineLeftOut)
            QVERIFY2(r.lacking.at(0).why.contains(used)
                         && notice.contains(QStringLiteral("Settings are missing from Config.ini")),
                     qPrintable(notice));

        // The next save writes every entry and a line end, the folders as they are used.
        LOGIN_SETTINGS login;
        login.user = QStringLiteral("admin");
        QVERIFY(CLoginCheck::WriteSettings(path, login));
        QVERIFY(CDataFolderCheck::IsWholeIni(path, nullptr));
        const QSettings ini(path, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("Storage/PicturePath")).toString(), Folder() + QStringLiteral("/Picture"));
        QVERIFY(!ini.value(QStringLiteral("Storage/HandleRecordPath")).toString().isEmpty());
        QCOMPARE(ini.value(gone).toString(), value);
        QVERIFY(CDataFolderCheck::Run(Folder()).lacking.isEmpty());
    }

    // A Config.ini without the password questions (the user list made otherwise than by the wizard,
    // or the file lost and written again by a save) lacks nothing a save writes: the start names
    // nothing, at this start or any later one.
    void configWithoutQuestionsNamesNothing_data()
    {
        QTest::addColumn<bool>("lost"); // the file was gone before the save
        QTest::newRow("questions taken out") << false;
        QTest::newRow("file lost, then saved") << true;
    }
    void configWithoutQuestionsNamesNothing()
    {
        QFETCH(bool, lost);
        const QString path = Folder() + QStringLiteral("/Config.ini");
        QByteArray text = m_good.value(QStringLiteral("Config.ini"));
        QVERIFY(text.contains("Question1="));
        const QRegularExpression question(QStringLiteral("^(Question|Answer)[123]=.*\\n"),
                                          QRegularExpression::MultilineOption);
        text = QString::fromUtf8(text).remove(question).toUtf8();
        QVERIFY(!text.contains("Question") && !text.contains("Answer"));
        QVERIFY(lost ? QFile::remove(path) : Write(path, text));
        LOGIN_SETTINGS login;
        login.user = QStringLiteral("admin");
        QVERIFY(CLoginCheck::WriteSettings(path, login));
        for (int start = 0; start < 2; ++start) {
            const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
            const QString notice = CDataFolderCheck::Notices(r).join('\n');
            QVERIFY2(r.Clean() && notice.isEmpty(), qPrintable(notice));
        }
    }

    // A folder standing at Config.ini's name is no damaged file: it is named as a folder, left as it
    // is, nothing is said to be copied, and the notice gives the values the program uses.
    void folderAtConfigName()
    {
        const QString path = Folder() + QStringLiteral("/Config.ini");
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        const auto cleanup = qScopeGuard([&path] { QDir(path).removeRecursively(); });
        CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        QVERIFY2(r.others.isEmpty() && r.lacking.isEmpty() && r.salvaged.isEmpty(), qPrintable(notice));
        QCOMPARE(r.notFile.size(), 1);
        QCOMPARE(r.notFile.at(0).file, path);
        QVERIFY2(
            notice.contains(QStringLiteral("Config.ini: a folder, not a file: it was left as it is"))
                && notice.contains(QStringLiteral("[Basic] ReplayTime -> 1"))
                && notice.contains(QStringLiteral("[Storage] PicturePath -> ") + Folder() + QStringLiteral("/Picture"))
                && !notice.contains(QStringLiteral("copied aside")) && !notice.contains(QStringLiteral("copy")),
            qPrintable(notice));
        QVERIFY(!CDataFolderCheck::ResetDamagedConfig(r));
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
        QVERIFY(QDir(Folder()).entryList({QStringLiteral("Config.ini.*")}, QDir::AllEntries).isEmpty());
    }

    // Config.ini missing from a folder with users, or a symbolic link to no file or round in a
    // loop: named at start, and the link stays a link; a save writes the whole set to the link's
    // target, or is refused for a loop, never a plain file in the link's place.
    void missingConfigBesideUsers_data()
    {
        QTest::addColumn<QString>("how"); // "missing", "dangling link" or "loop"
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("link to a missing file") << QStringLiteral("dangling link");
        QTest::newRow("link in a loop") << QStringLiteral("loop");
    }
    void missingConfigBesideUsers()
    {
        QFETCH(QString, how);
        const QString path = Folder() + QStringLiteral("/Config.ini");
        const QString target = Folder() + QStringLiteral("/settings.ini");
        const QString other = Folder() + QStringLiteral("/other.ini");
        struct Cleanup
        {
            QStringList files;
            ~Cleanup()
            {
                for (const QString& file : files)
                    QFile::remove(file);
            }
        } cleanup{{path, target, other}};
        QVERIFY(QFile::remove(path));
        if (how == QLatin1String("dangling link"))
            QVERIFY(QFile::link(target, path));
        if (how == QLatin1String("loop"))
            QVERIFY(QFile::link(other, path) && QFile::link(path, other));

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        QCOMPARE(r.lacking.size(), 1);
        QCOMPARE(r.lacking.at(0).file, path);
        const QString why = r.lacking.at(0).why;
        QVERIFY2(why.contains(how == QLatin1String("missing")    ? QStringLiteral("missing")
                                  : how == QLatin1String("loop") ? QStringLiteral("loop")
                                                                 : target),
                 qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("Config.ini")), qPrintable(notice));
        QCOMPARE(QFileInfo(path).isSymLink(), how != QLatin1String("missing"));
        // Without users the wizard runs and nothing is named.
        QVERIFY(QFile::rename(XMLUserInfo::FilePath(), XMLUserInfo::FilePath() + QStringLiteral(".aside")));
        QVERIFY(CDataFolderCheck::Run(Folder()).lacking.isEmpty());
        QVERIFY(QFile::rename(XMLUserInfo::FilePath() + QStringLiteral(".aside"), XMLUserInfo::FilePath()));

        LOGIN_SETTINGS login;
        login.user = QStringLiteral("admin");
        const bool saved = CLoginCheck::WriteSettings(path, login);
        QCOMPARE(saved, how != QLatin1String("loop"));
        QCOMPARE(QFileInfo(path).isSymLink(), how != QLatin1String("missing"));
        if (how == QLatin1String("loop"))
            return;
        const QString written = how == QLatin1String("missing") ? path : target;
        QVERIFY(CDataFolderCheck::IsWholeIni(written, nullptr));
        const QSettings ini(written, QSettings::IniFormat);
        for (const char* folder : {"Storage/PicturePath", "Storage/HandleRecordPath", "Storage/RemoteRecordPath",
                                   "Storage/BackupRecordPath"})
            QVERIFY2(!ini.value(QLatin1String(folder)).toString().isEmpty(), folder);
        QCOMPARE(ini.value(QStringLiteral("Login/User")).toString(), QStringLiteral("admin"));
    }

    // A byte-order mark at the start of Config.ini, as many editors write it: the start reads the
    // file as any other, and the login's save and the settings save both write it.
    void byteOrderMarkedConfig()
    {
        const QString path = Folder() + QStringLiteral("/Config.ini");
        const QByteArray good = m_good.value(QStringLiteral("Config.ini"));
        const QByteArray marked = "\xEF\xBB\xBF" + good;
        const QMap<QString, QString> wanted = CDataFolderCheck::IniEntries(path);
        // A save meets the mark.
        QVERIFY(Write(path, marked));
        LOGIN_SETTINGS login;
        login.user = QStringLiteral("admin");
        login.remember = true;
        login.password = QStringLiteral("Damage-Test-1");
        QVERIFY(CLoginCheck::WriteSettings(path, login));
        QCOMPARE(CLoginCheck::ReadSettings(path).password, login.password);
        QCOMPARE(QSettings(path, QSettings::IniFormat).status(), QSettings::NoError);
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            if (!it.key().startsWith(QLatin1String("Login/")))
                QCOMPARE(CDataFolderCheck::IniEntries(path).value(it.key()), it.value());
        // The start meets the mark: every entry reads where it was written, the first section's too.
        QVERIFY(Write(path, marked));
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY2(r.Clean(), qPrintable(CDataFolderCheck::Notices(r).join('\n')));
        const QSettings ini(path, QSettings::IniFormat);
        QCOMPARE(ini.status(), QSettings::NoError);
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            QVERIFY2(ini.contains(it.key()), qPrintable(it.key()));
    }

    // A Config.ini that links to a file of NUL bytes: the start resets the target, the link stays.
    void linkToNulFileResetsItsTarget()
    {
        const QString path = Folder() + QStringLiteral("/Config.ini");
        const QString target = Folder() + QStringLiteral("/settings.ini");
        const QByteArray nul(4096, '\0');
        QVERIFY(Write(target, nul));
        QVERIFY(QFile::remove(path) && QFile::link(target, path));
        CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(r.configDamaged);
        QVERIFY(CDataFolderCheck::ResetDamagedConfig(r));
        QCOMPARE(r.reset.size(), 1);
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), QFileInfo(target).absoluteFilePath());
        QVERIFY(!Read(target).contains('\0'));
        QCOMPARE(Read(r.reset.at(0).copy), nul);
        // What the start writes next goes to the target.
        LOGIN_SETTINGS login;
        login.user = QStringLiteral("admin");
        QVERIFY(CLoginCheck::WriteSettings(path, login));
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QSettings(target, QSettings::IniFormat).value(QStringLiteral("Login/User")).toString(),
                 QStringLiteral("admin"));
        QVERIFY(QFile::remove(path) && QFile::remove(target));
    }

    // The operator's read-only mark stands at start: a Config.ini that would be put back from its
    // kept file, mended or reset stays byte for byte with its mode, and the notice names it. A
    // symbolic link that is put back through stays a link.
    void readOnlyConfigLeftAtStart_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("kept"); // empty: no kept file
        QTest::addColumn<QString>("how");     // "read-only" or "symbolic link"
        const QByteArray good = m_good.value(QStringLiteral("Config.ini"));
        QByteArray nul = good;
        nul.replace(good.size() / 2, 8, QByteArray(8, '\0'));
        QTest::newRow("read-only, fewer keys than the kept file")
            << QByteArray("[Basic]\nInit=1\n") << good << "read-only";
        QTest::newRow("read-only, cut inside a line beside the kept file")
            << Truncated(good, true) << good << "read-only";
        QTest::newRow("read-only, NUL bytes") << nul << QByteArray() << "read-only";
        QTest::newRow("read-only, nothing readable") << Garbage() << QByteArray() << "read-only";
        QTest::newRow("read-only, a byte-order mark") << "\xEF\xBB\xBF" + good << QByteArray() << "read-only";
        QTest::newRow("symbolic link, fewer keys than the kept file")
            << QByteArray("[Basic]\nInit=1\n") << good << "symbolic link";
        QTest::newRow("symbolic link, NUL bytes") << nul << QByteArray() << "symbolic link";
    }
    void readOnlyConfigLeftAtStart()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, kept);
        QFETCH(QString, how);
        const QString path = Folder() + QStringLiteral("/Config.ini");
        const QString keptPath = path + QStringLiteral(".keep");
        const QString target = Folder() + QStringLiteral("/settings/Config.target");
        QVERIFY(QDir().mkpath(Folder() + QStringLiteral("/settings")));
        struct Cleanup
        {
            QString dir;
            ~Cleanup() { QDir(dir).removeRecursively(); }
        } cleanup{Folder() + QStringLiteral("/settings")};
        if (!kept.isEmpty())
            QVERIFY(Write(keptPath, kept));
        if (how == QLatin1String("read-only")) {
            QVERIFY(Write(path, config));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else {
            QVERIFY(Write(target, config));
            QVERIFY(QFile::remove(path) && QFile::link(target, path));
        }
        const QFile::Permissions mode = QFileInfo(path).permissions();

        CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        const bool reset = CDataFolderCheck::ResetDamagedConfig(r);
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        if (how == QLatin1String("read-only")) {
            QVERIFY(!reset);
            QCOMPARE(Read(path), config);
            QCOMPARE(QFileInfo(path).permissions(), mode);
            QVERIFY(!QFileInfo(path).isSymLink());
            QCOMPARE(r.leftReadOnly.size(), 1);
            QCOMPARE(r.leftReadOnly.at(0).file, path);
            QVERIFY(r.restored.isEmpty() && r.salvaged.isEmpty() && r.reset.isEmpty());
            if (!kept.isEmpty())
                QCOMPARE(Read(keptPath), kept);
            QVERIFY2(notice.contains(QStringLiteral("read-only")) && notice.contains(QStringLiteral("Config.ini")),
                     qPrintable(notice));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            return;
        }
        QVERIFY(!reset);
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), QFileInfo(target).absoluteFilePath());
        if (!kept.isEmpty()) {
            QCOMPARE(Read(target), kept);
            QVERIFY(!QFileInfo::exists(keptPath));
            QCOMPARE(r.restored.size(), 1);
        } else {
            QCOMPARE(r.salvaged.size(), 1);
            QVERIFY(CDataFolderCheck::IsReadableIni(target, nullptr));
            QVERIFY(Read(target).size() > config.size() / 2);
        }
        QVERIFY(QFile::remove(path));
    }

    void damagedDatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        for (const char* name : {"ProcessInfo.db", "StoryageInfo.db"})
            for (const char* how : {"garbage", "truncated", "overwritten"})
                QTest::addRow("%s %s", name, how) << QString::fromLatin1(name) << QString::fromLatin1(how);
    }

    // A record database that cannot be used is moved aside and made anew, and named like the
    // damaged documents; the session's records go to the new one instead of failing one by one.
    void damagedDatabase()
    {
        QFETCH(QString, name);
        QFETCH(QString, how);
        const QString path = Folder() + QLatin1Char('/') + name;
        const QByteArray damaged = DamagedDatabase(SoundDatabase(path), how);
        QVERIFY(damaged.size() > 1000);
        QVERIFY(Write(path, damaged));
        QVERIFY(Write(path + QStringLiteral("-journal"), Garbage()));

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(r.accounts.isEmpty() && r.others.isEmpty());
        QCOMPARE(r.databases.size(), 1);
        QCOMPARE(r.databases.at(0).file, path);
        QVERIFY2(!r.databases.at(0).why.isEmpty(), "no reason given");
        QCOMPARE(r.databases.at(0).copy, path + QStringLiteral(".bad"));
        QCOMPARE(Read(path + QStringLiteral(".bad")), damaged);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal"))); // it went with its database
        const QString text = CDataFolderCheck::Describe(r.databases);
        QVERIFY2(text.contains(name) && text.contains(name + QStringLiteral(".bad")), qPrintable(text));
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);

        // New records land in a new database.
        if (name == QLatin1String("ProcessInfo.db")) {
            CProcessInfoDb db;
            QVERIFY(db.Open(Folder()));
            db.SetCurrentUser(QStringLiteral("guard"));
            QVERIFY(db.CreateTables());
            LOG_SLOT slot{};
            slot.time = 1700000000;
            QVERIFY(db.InsertOperation(slot, QStringLiteral("Login System")));
            LOG_SLOT back{};
            OPERATION_ENTRY entry;
            entry.slot = &back;
            QCOMPARE(db.QueryOperations(QString(), 0, 2000000000, &entry, 1), 1);
            QCOMPARE(QString::fromUtf8(entry.description), QStringLiteral("Login System"));
            db.Close();
        } else {
            CStorageIndex index(Folder());
            VG_Record_File_Info record{};
            qstrcpy(reinterpret_cast<char*>(&record) + 20, "/tmp/one.mp4");
            QVERIFY(index.InsertRecord(record));
        }
        // The next start finds the new database sound and leaves it alone.
        const CDataFolderCheck::Result again = CDataFolderCheck::Run(Folder());
        QVERIFY(again.Clean());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad.1")));
    }

    // A sound database is never touched, also when a crash left its journal behind: it stays in
    // its place, and with the journal it reads as it was before the unfinished write.
    void soundDatabaseKept()
    {
        const QString path = Folder() + QStringLiteral("/ProcessInfo.db");
        const QByteArray good = SoundDatabase(path);
        QVERIFY(Write(path, good));
        QVERIFY(CDataFolderCheck::Run(Folder()).Clean());
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad")));
        QCOMPARE(Read(path), good);
        const QStringList before = Records(path);
        QCOMPARE(before.size(), 2000);

        const CrashedDatabase crashed = CrashInTheMiddle(path, good);
        QVERIFY(!crashed.journal.isEmpty());
        QVERIFY(crashed.database != good);
        QVERIFY(Write(path, crashed.database));
        QVERIFY(Write(path + QStringLiteral("-journal"), crashed.journal));
        QVERIFY(CDataFolderCheck::Run(Folder()).Clean());
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad")));
        QCOMPARE(Records(path), before);
    }

    void heldDatabaseLeftInPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("log") << QStringLiteral("ProcessInfo.db");
        QTest::newRow("recording index") << QStringLiteral("StoryageInfo.db");
    }
    // Another program in the middle of a write holds a sound database for longer than the start
    // waits: busy is not damaged. It stays where it is with every row, nothing is moved aside,
    // and the start's notice names it as in use; once free, the next start finds it sound.
    void heldDatabaseLeftInPlace()
    {
        QFETCH(QString, name);
        const QString path = Folder() + QLatin1Char('/') + name;
        const QByteArray good = SoundDatabase(path);
        QVERIFY(Write(path, good));
        HeldDatabase held(Folder(), name);
        QVERIFY(held.held());

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder(), {}, 300);
        QVERIFY2(r.databases.isEmpty(), qPrintable(CDataFolderCheck::Describe(r.databases)));
        QCOMPARE(r.busy.size(), 1);
        QCOMPARE(r.busy.at(0).file, path);
        QVERIFY(r.unchecked.isEmpty() && r.others.isEmpty());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad")));
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        const QString inUse = CInitLanguage::GetInstance()->Translate(QStringLiteral(
            "Main.This record database is in use by another program and stayed so for longer than the program "
            "waits. It was left as it is; its new records wait and are written once it is free:"));
        QVERIFY2(notice.contains(inUse) && notice.contains(name) && !notice.contains(QStringLiteral(".bad")),
                 qPrintable(notice));

        held.Release();
        QCOMPARE(Records(path).size(), 2000);
        QVERIFY(CDataFolderCheck::Run(Folder()).Clean());
        QCOMPARE(Read(path), good);
    }

    // The log held at start by another program for longer than the start waits: the history
    // stays in ProcessInfo.db, the login is not held up, records made meanwhile wait in the
    // journal beside it and reach the database once it is free.
    void heldLogRecordsWaitThenArrive()
    {
        const QString path = Folder() + QStringLiteral("/ProcessInfo.db");
        const QString guard = QStringLiteral("guard");
        auto descriptions = [&](CProcessInfoDb& db) {
            QVector<LOG_SLOT> back(10);
            QVector<OPERATION_ENTRY> entries(10);
            for (int i = 0; i < 10; ++i)
                entries[i].slot = &back[i];
            const int n = db.QueryOperations(QString(), 0, 2000000000, entries.data(), 10);
            QStringList out;
            for (int i = 0; i < n; ++i)
                out << QString::fromUtf8(entries[i].description);
            out.sort();
            return out;
        };
        {
            CProcessInfoDb db;
            db.SetCurrentUser(guard);
            QVERIFY(db.Open(Folder()));
            QVERIFY(db.CreateTables());
            LOG_SLOT slot{};
            slot.time = 1700000000;
            QVERIFY(db.InsertOperation(slot, QStringLiteral("history one")));
            QVERIFY(db.InsertOperation(slot, QStringLiteral("history two")));
            db.Close();
        }
        HeldDatabase held(Folder());
        QVERIFY(held.held());
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder(), {}, 300);
        QVERIFY(r.databases.isEmpty());
        QCOMPARE(r.busy.size(), 1);
        QVERIFY(QFileInfo::exists(path) && !QFileInfo::exists(path + QStringLiteral(".bad")));

        CProcessInfoDb db;
        db.SetCurrentUser(guard);
        QElapsedTimer login;
        login.start();
        db.Open(Folder());
        db.CreateTables();
        // Well below the program's own busy wait: the login goes on while the file is held.
        QVERIFY2(login.elapsed() < CSqlConnection::kBusyTimeoutMs / 2, qPrintable(QString::number(login.elapsed())));
        LOG_SLOT slot{};
        slot.time = 1700000100;
        QVERIFY(!db.RecordOperation(slot, QStringLiteral("Login System")));
        QCOMPARE(db.UnwrittenOperations(), 1);
        const QString journal = Folder() + QLatin1Char('/') + QLatin1String(CPendingOperations::kJournalName);
        QVERIFY(Read(journal).contains("Login System"));

        held.Release();
        QTRY_COMPARE_WITH_TIMEOUT(db.UnwrittenOperations(), 0, 30000);
        QCOMPARE(descriptions(db),
                 (QStringList{QStringLiteral("Login System"), QStringLiteral("history one"),
                              QStringLiteral("history two")}));
        QVERIFY(!QFileInfo::exists(journal));
        db.Close();
    }

    // Each file is named before it is looked at, so the start can say what it waits for while a
    // large log database is checked: a damaged database is named while it is still in its place.
    void eachFileNamedBeforeItsCheck()
    {
        const QString processInfo = Folder() + QStringLiteral("/ProcessInfo.db");
        const QString storage = Folder() + QStringLiteral("/StoryageInfo.db");
        const QString view = Folder() + QStringLiteral("/viewinfo.xml");
        QVERIFY(Write(processInfo, SoundDatabase(processInfo)));
        QVERIFY(Write(storage, Garbage()));
        QVERIFY(Write(view, "<?xml version=\"1.0\" ?>\n<ViewInfo><MaxID value=\"0\" /></ViewInfo>\n"));
        QStringList told;
        QStringList inPlace;
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder(), [&](const QString& file) {
            told << file;
            if (QFileInfo::exists(file) && !QFileInfo::exists(file + QStringLiteral(".bad")))
                inPlace << file;
        });
        QCOMPARE(r.databases.size(), 1);
        QCOMPARE(r.databases.at(0).file, storage);
        QStringList files{processInfo, storage, view};
        for (const QString& name : m_good.keys())
            files << Folder() + QLatin1Char('/') + name;
        for (const QString& file : files) {
            QCOMPARE(told.count(file), 1);
            QVERIFY2(inPlace.contains(file), qPrintable(file));
        }
        QVERIFY(told.indexOf(processInfo) < told.indexOf(storage));
        // Only what exists is named.
        QVERIFY(!told.contains(Folder() + QStringLiteral("/MonitorScheme.xml")));
    }

    // A user or role document that reads well but whose id counter is wrong is no new
    // installation: the start goes to the login with every user kept, sets the counter to the
    // largest id and names the file once, with the copy of what it held.
    void wrongIdCounter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("counter"); // replaces the MaxID line; empty: none at all
        for (const char* name : {"userinfo.xml", "roleinfo.xml"}) {
            QTest::addRow("%s counter missing", name) << QString::fromLatin1(name) << QByteArray();
            QTest::addRow("%s counter below the ids", name)
                << QString::fromLatin1(name) << QByteArray("<MaxID value=\"0\" />");
            QTest::addRow("%s counter -1", name) << QString::fromLatin1(name) << QByteArray("<MaxID value=\"-1\" />");
            // No next id can come from these: every new user or role would fail to be saved.
            QTest::addRow("%s counter at the top", name)
                << QString::fromLatin1(name) << QByteArray("<MaxID value=\"2147483647\" />");
            QTest::addRow("%s counter of 20 digits", name)
                << QString::fromLatin1(name) << QByteArray("<MaxID value=\"12345678901234567890\" />");
            QTest::addRow("%s counter not a number", name)
                << QString::fromLatin1(name) << QByteArray("<MaxID value=\"abc\" />");
        }
    }

    void wrongIdCounter()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, counter);
        const QString path = Folder() + QLatin1Char('/') + name;
        QByteArray damaged = m_good.value(name);
        QVERIFY(damaged.contains("<MaxID value=\"1\" />"));
        damaged.replace("<MaxID value=\"1\" />", counter);
        QVERIFY(Write(path, damaged));

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(r.accounts.isEmpty());
        QVERIFY(r.others.isEmpty());
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Damage-Test-1")));
        QCOMPARE(r.repaired.size(), 1);
        QCOMPARE(r.repaired.at(0).file, path);
        QCOMPARE(r.repaired.at(0).copy, path + QStringLiteral(".bad"));
        QCOMPARE(Read(path + QStringLiteral(".bad")), damaged);
        QVERIFY(Read(path).contains("<MaxID value=\"1\" />"));
        const QString text = CDataFolderCheck::Describe(r.repaired);
        QVERIFY2(text.contains(name) && text.contains(name + QStringLiteral(".bad")), qPrintable(text));
        // The counter is named as it was stored, not as the number it reads as.
        const QByteArray stored = counter.isEmpty() ? QByteArray() : counter.split('"').value(1);
        if (!stored.isEmpty())
            QVERIFY2(text.contains(QString::fromLatin1(stored)), qPrintable(text));
        // One file: the notice speaks of one document.
        const QStringList notices = CDataFolderCheck::Notices(r);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(QStringLiteral("this document")), qPrintable(notices.first()));
        // A new item gets the next id.
        CAccountDocument doc(path, name == QLatin1String("userinfo.xml") ? "UserInfo" : "RoleInfo",
                             name == QLatin1String("userinfo.xml") ? "Users" : "Roles",
                             name == QLatin1String("userinfo.xml") ? "User" : "Role");
        QCOMPARE(doc.Open(false), 0);
        tinyxml2::XMLElement* item = doc.AppendItem();
        QVERIFY(item);
        QCOMPARE(QByteArray(item->Attribute("id")), QByteArray("2"));
        // Named once: the next start finds the counter right.
        const CDataFolderCheck::Result again = CDataFolderCheck::Run(Folder());
        QVERIFY(again.Clean());
        QCOMPARE(CFirstRunSetup::FirstStep(again), EntryStep::Login);
    }

    // User files that exist but are no sound user list stop the start with the damage named;
    // only a folder without the user file (and without a copy of one) is a new installation.
    void userFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: the file is removed
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("named"); // in the start's notice
        const QByteArray users = m_good.value(QStringLiteral("userinfo.xml"));
        const QByteArray roles = m_good.value(QStringLiteral("roleinfo.xml"));
        auto without = [](QByteArray text, const char* list) {
            const QRegularExpression element(QStringLiteral("<%1>.*</%1>|<%1 */>").arg(QLatin1String(list)),
                                             QRegularExpression::DotMatchesEverythingOption);
            return QString::fromUtf8(text).remove(element).toUtf8();
        };
        QTest::newRow("user file without Users") << QStringLiteral("userinfo.xml") << without(users, "Users")
                                                 << int(EntryStep::Quit) << QStringLiteral("no Users element");
        QTest::newRow("role file without Roles") << QStringLiteral("roleinfo.xml") << without(roles, "Roles")
                                                 << int(EntryStep::Quit) << QStringLiteral("no Roles element");
        QTest::newRow("role file missing") << QStringLiteral("roleinfo.xml") << QByteArray() << int(EntryStep::Login)
                                           << QStringLiteral("roleinfo.xml");
        QTest::newRow("user file missing, a damaged copy kept")
            << QStringLiteral("userinfo.xml") << QByteArray() << int(EntryStep::Quit)
            << QStringLiteral("userinfo.xml (");
    }

    void userFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, step);
        QFETCH(QString, named);
        const QString path = Folder() + QLatin1Char('/') + name;
        if (QTest::currentDataTag() == QLatin1String("user file missing, a damaged copy kept"))
            QVERIFY(Write(path + QStringLiteral(".bad"), Garbage()));
        if (content.isEmpty())
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(Write(path, content));
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QCOMPARE(int(CFirstRunSetup::FirstStep(r)), step);
        QVERIFY(!r.Clean());
        const QString text = step == int(EntryStep::Quit) ? CDataFolderCheck::Describe(r.accounts)
                                                          : CDataFolderCheck::Notices(r).join('\n');
        QVERIFY2(text.contains(named), qPrintable(text));
        // Nothing was changed in place.
        if (content.isEmpty())
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(Read(path), content);
    }

    // Only a user document as the installation ships it (or none) is a first run. One whose
    // entries give no usable user, or whose counter says users were made, stops the start and is
    // named; it is neither changed nor moved aside, and the setup refuses to run over it.
    void userDocumentWithoutUsableUser_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no user document
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("named"); // in the reason given
        const QByteArray users = m_good.value(QStringLiteral("userinfo.xml"));
        QVERIFY(users.contains("name=\"admin\"") && users.contains("<MaxID value=\"1\" />"));
        auto with = [&](const char* from, const QByteArray& to) { return QByteArray(users).replace(from, to); };
        const QByteArray shipped("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<UserInfo>\n"
                                 "    <MaxID value=\"0\" />\n    <Users />\n</UserInfo>\n");
        QTest::newRow("as shipped: wizard") << shipped << int(EntryStep::Wizard) << QString();
        QTest::newRow("none: wizard") << QByteArray() << int(EntryStep::Wizard) << QString();
        QTest::newRow("User without its name")
            << with(" name=\"admin\"", "") << int(EntryStep::Quit) << QStringLiteral("a User without a name");
        QTest::newRow("User with name=\"\"") << with("name=\"admin\"", "name=\"\"") << int(EntryStep::Quit)
                                             << QStringLiteral("a User with an empty name");
        QTest::newRow("name of blanks and controls")
            << with("name=\"admin\"", "name=\" &#9;\xE2\x80\xAE \"") << int(EntryStep::Quit)
            << QStringLiteral("only blanks or control characters");
        QTest::newRow("User renamed Usr")
            << with("<User ", "<Usr ") << int(EntryStep::Quit) << QStringLiteral("an element <Usr>");
        QTest::newRow("empty list, counter 1") << QByteArray(shipped).replace("value=\"0\"", "value=\"1\"")
                                               << int(EntryStep::Quit) << QStringLiteral("users were made");
        QTest::newRow("emptied list, counter 3")
            << QByteArray(shipped).replace("value=\"0\"", "value=\"3\"").replace("<Users />", "<Users>\n    </Users>")
            << int(EntryStep::Quit) << QStringLiteral("MaxID is \"3\"");
        QTest::newRow("empty list, no counter") << QByteArray(shipped).replace("    <MaxID value=\"0\" />\n", "")
                                                << int(EntryStep::Quit) << QStringLiteral("no id counter");
    }

    void userDocumentWithoutUsableUser()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, step);
        QFETCH(QString, named);
        const QString path = XMLUserInfo::FilePath();
        QVERIFY(QFile::remove(path));
        if (!content.isNull())
            QVERIFY(Write(path, content));
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QCOMPARE(int(CFirstRunSetup::FirstStep(r)), step);
        if (step == int(EntryStep::Wizard)) {
            QVERIFY(r.accounts.isEmpty());
            QVERIFY(CFirstRunSetup::IsFirstRun());
            return;
        }
        QCOMPARE(r.accounts.size(), 1);
        QCOMPARE(r.accounts.at(0).file, path);
        const QString text = CDataFolderCheck::Describe(r.accounts);
        QVERIFY2(text.contains(QStringLiteral("userinfo.xml")) && text.contains(named), qPrintable(text));
        QVERIFY(!CFirstRunSetup::IsFirstRun());
        // The setup does not run over it: no new administrator, nothing moved aside.
        FIRST_RUN_INPUT in;
        in.password = QStringLiteral("Other-Admin-2");
        for (int i = 0; i < 3; ++i)
            in.answers[i] = QStringLiteral("x");
        QVERIFY(!CFirstRunSetup::Run(in).isEmpty());
        QCOMPARE(Read(path), content);
        QVERIFY(QDir(Folder()).entryList({QStringLiteral("*.bak")}, QDir::Files).isEmpty());
        // The next start stops again.
        QCOMPARE(CFirstRunSetup::FirstStep(CDataFolderCheck::Run(Folder())), EntryStep::Quit);
    }

    // A stored user or role name with a character that shows as nothing ("\u202Enimda" shows as
    // "admin", "ni\u200Bmda" as "nimda") is written as it shows at start, its password and rights
    // kept, and named once in the start's notice with the character written out. The user logs in
    // as nothing until then; then as the cleaned name.
    void lookAlikeUserNameCleanedAtStart_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown"); // as the notice writes it
        QTest::addColumn<QString>("clean");
        for (const char* document : {"userinfo.xml", "roleinfo.xml"}) {
            const bool users = qstrcmp(document, "userinfo.xml") == 0;
            for (const LookAlike& a : LookAlikes(users ? "ni" : "op", users ? "mda" : "s"))
                QTest::addRow("%s: %s", document, a.kind) << QString::fromLatin1(document) << a.raw << a.shown
                                                          << (users ? QStringLiteral("nimda") : QStringLiteral("ops"));
        }
    }

    void lookAlikeUserNameCleanedAtStart()
    {
        QFETCH(QString, document);
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QFETCH(QString, clean);
        const bool users = document == QLatin1String("userinfo.xml");
        const QString password = QStringLiteral("Nimda-Pass-7");
        QString pwd, right;
        QVERIFY(EncryptPasswordToHex(password, pwd, raw));
        QVERIFY(EncryptPasswordToHex(QStringLiteral("32768"), right, raw));
        const QString path = Folder() + QLatin1Char('/') + document;
        QByteArray content = m_good.value(document);
        QVERIFY(content.contains("<MaxID value=\"1\" />"));
        content.replace("<MaxID value=\"1\" />", "<MaxID value=\"2\" />");
        if (users)
            content.replace("</Users>",
                            "    <User id=\"2\" name=\"" + raw.toUtf8() + "\" pwd=\"" + pwd.toLatin1()
                                + "\" roleID=\"1\" right=\"" + right.toLatin1() + "\" desc=\"\" />\n    </Users>");
        else
            content.replace("</Roles>",
                            "    <Role id=\"2\" name=\"" + raw.toUtf8() + "\" right=\"" + right.toLatin1()
                                + "\" desc=\"\" />\n    </Roles>");
        QVERIFY(Write(path, content));
        // As stored it is no user anyone can log in as, under either form.
        QVERIFY(!CLoginCheck::Verify(raw, password));
        QVERIFY(!CLoginCheck::Verify(clean, password));

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(r.accounts.isEmpty());
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);
        QCOMPARE(r.renamed.size(), 1);
        QCOMPARE(r.renamed.at(0).file, path);
        QCOMPARE(r.renamed.at(0).copy, path + QStringLiteral(".bad"));
        QCOMPARE(Read(path + QStringLiteral(".bad")), content);
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        QVERIFY2(notice.contains(document) && notice.contains(QStringLiteral("\"%1\" is now \"%2\"").arg(shown, clean)),
                 qPrintable(notice));
        QVERIFY(!Read(path).contains(raw.toUtf8()));
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Damage-Test-1")));
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("admin"), password));
        // Named once.
        QVERIFY(CDataFolderCheck::Run(Folder()).Clean());
        if (!users) {
            // The role's menu right follows its name.
            QCOMPARE(XMLRoleInfo::GetRoleIdByName(clean), QStringLiteral("2"));
            QString mask;
            QCOMPARE(DecryptPasswordFromHex(XMLRoleInfo::GetRoleRight(clean), mask, clean), 1);
            QCOMPARE(mask, QStringLiteral("32768"));
            return;
        }
        QVERIFY(CLoginCheck::Verify(clean, password));
        QCOMPARE(CLoginCheck::MenuRightOf(clean), 32768);
        // Remembered as it was stored, the login dialog shows the name as it is.
        LOGIN_SETTINGS remembered;
        remembered.user = raw;
        remembered.password = password;
        remembered.remember = true;
        QVERIFY(CLoginCheck::WriteSettings(CLoginCheck::ConfigPath(), remembered));
        QCOMPARE(CLoginCheck::ReadSettings(CLoginCheck::ConfigPath()).user, clean);
        QCOMPARE(CLoginCheck::ReadSettings(CLoginCheck::ConfigPath()).password, password);
        // Typed as it was stored it is the same user, and the session shows the name as it is.
        CLoginCheck check;
        LOGIN_SETTINGS typed;
        typed.user = raw;
        typed.password = password;
        QCOMPARE(check.Login(typed, false), CLoginCheck::Accepted);
        QCOMPARE(CAppContext::GetInstance()->Text(&CAppContext::strUserName), clean);
        QCOMPARE(CLoginCheck::ReadSettings(CLoginCheck::ConfigPath()).user, clean);
    }

private:
    // An earlier version's folder with accounts whose names are the same once cleaned, and what
    // names those users elsewhere: their record tables (and a pending record), the remembered
    // automatic login of Config.ini, userlist.xml, the journal of records the log refused, the
    // tabs and live windows each user left.
    void WriteAlikeAccounts()
    {
        QVERIFY(Write(XMLRoleInfo::FilePath(), WithAccounts(m_good.value(QStringLiteral("roleinfo.xml")), false)));
        QVERIFY(Write(XMLUserInfo::FilePath(), WithAccounts(m_good.value(QStringLiteral("userinfo.xml")), true)));
        auto log = std::make_unique<CProcessInfoDb>();
        CProcessInfoDb& db = *log;
        QVERIFY(db.Open(Folder()));
        for (const StoredAccount& u : kAlikeUsers) {
            db.SetCurrentUser(u.stored);
            QVERIFY(db.CreateTables());
            LOG_SLOT slot;
            slot.devId = u.id;
            slot.time = 1700000000 + u.id;
            QVERIFY(db.InsertAlarm(slot));
            QVERIFY(db.InsertOperation(slot, QStringLiteral("record of %1").arg(u.id)));
        }
        QVector<CProcessInfoDb::OperationRow> pending(1);
        pending[0].time = 1700000100;
        pending[0].description = QStringLiteral("pending of 3");
        pending[0].user = kAlikeUsers[1].stored;
        QVERIFY(db.InsertPending(pending, 1000));
        {
            // A record the database refused, journalled when the run ended (still refused).
            changelogfixture::HeldDatabase held(Folder());
            QVERIFY(held.held());
            db.SetCurrentUser(kAlikeUsers[1].stored);
            LOG_SLOT slot;
            slot.time = 1700000200;
            QVERIFY(!db.RecordOperation(slot, QStringLiteral("waiting of 3")));
            log.reset();
        }
        QVERIFY(QFile::exists(Journal()));
        // The tabs and live windows users left: "Guard " saved the tabs last, "Guard" the windows;
        // a part under "Guard (2)" is left by a user no account holds now.
        QVERIFY(CSessionFiles::WriteLastPageParts(
            LastPage(),
            {{kAlikeUsers[1].stored, Pages(3)}, {kAlikeUsers[0].stored, Pages(5)}, {kAlikeUsers[3].stored, Pages(7)}}));
        QVERIFY(CSessionFiles::WritePreviewParts(Preview(),
                                                 {{kAlikeUsers[0].stored, Screen(4)},
                                                  {kAlikeUsers[1].stored, Screen(9)},
                                                  {QStringLiteral("Guard (2)"), Screen(16)}}));
        LOGIN_SETTINGS last;
        last.user = kAlikeUsers[1].stored;
        last.password = kAlikeUsers[1].password;
        last.remember = true;
        last.autoLogin = true;
        QVERIFY(CLoginCheck::WriteSettings(CLoginCheck::ConfigPath(), last));
        QVERIFY(Write(Folder() + QStringLiteral("/userlist.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo>\n    <GlobalID ID=\"3\" />\n"
                      "    <User UserID=\"1\" UserName=\"Guard \" />\n    <User UserID=\"2\" UserName=\"Guard\" />\n"
                      "</Userinfo>\n"));
    }

    // Every account as the start left it: its new name, its own password, rights, channels and role,
    // and everything that named it following.
    void CheckAlikeAccountsToldApart()
    {
        for (const StoredAccount& r : kAlikeRoles) {
            QCOMPARE(XMLRoleInfo::GetRoleIdByName(r.named), QString::number(r.id));
            QString mask;
            QCOMPARE(DecryptPasswordFromHex(XMLRoleInfo::GetRoleRight(r.named), mask, r.named), 1);
            QCOMPARE(mask.toInt(), r.mask);
            QMap<QString, QString> chnl;
            QCOMPARE(XMLRoleInfo::GetRoleChannelRights(chnl, r.named), 0);
            QCOMPARE(chnl, (QMap<QString, QString>{{QStringLiteral("%1:0").arg(r.id), QStringLiteral("3")}}));
        }
        const QString db = Folder() + QStringLiteral("/ProcessInfo.db");
        for (const StoredAccount& u : kAlikeUsers) {
            QVERIFY2(CLoginCheck::Verify(u.named, u.password), qPrintable(u.named));
            for (const StoredAccount& other : kAlikeUsers)
                if (other.id != u.id)
                    QVERIFY(!CLoginCheck::Verify(u.named, other.password));
            QCOMPARE(XMLUserInfo::GetUserId(u.named), QString::number(u.id));
            QCOMPARE(CLoginCheck::MenuRightOf(u.named), u.mask);
            QMap<QString, QString> chnl;
            QCOMPARE(XMLUserInfo::GetUserChannelRights(chnl, u.named), 0);
            QCOMPARE(chnl, (QMap<QString, QString>{{QStringLiteral("%1:0").arg(u.id), QStringLiteral("3")}}));
            // The role it had, under the role's new name.
            QCOMPARE(XMLRoleInfo::GetRoleNameById(XMLUserInfo::GetUserRoleId(u.named)), kAlikeRoles[u.role - 2].named);
            // Its records, under its new name only.
            QCOMPARE(Query(db, QStringLiteral("SELECT description FROM %1").arg(Quoted("operater" + u.named))),
                     QStringList{QStringLiteral("record of %1").arg(u.id)});
            QCOMPARE(Query(db, QStringLiteral("SELECT devID FROM %1").arg(Quoted("alarm" + u.named))),
                     QStringList{QString::number(u.id)});
        }
        QCOMPARE(Query(db,
                       QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE '%Guard%' "
                                      "ORDER BY name")),
                 (QStringList{"alarmGuard", "alarmGuard (2)", "alarmGuard (3)", "alarmGuard (4)", "operaterGuard",
                              "operaterGuard (2)", "operaterGuard (3)", "operaterGuard (4)"}));
        const QStringList indexes = Query(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"));
        QVERIFY(indexes.contains(QStringLiteral("idx_operaterGuard (2)_time")));
        QVERIFY(!indexes.contains(QStringLiteral("idx_operaterGuard _time")));
        QCOMPARE(Query(db, QStringLiteral("SELECT user, description FROM pendingoperation")),
                 QStringList{QStringLiteral("Guard (2)|pending of 3")});
        // Each user starts from its own tabs and windows: the renamed ones from the parts they
        // saved, "Guard" from its own; the part left under "Guard (2)" gave way.
        CSessionFiles::PageParts pages;
        QVERIFY(CSessionFiles::ReadLastPageParts(LastPage(), &pages));
        QCOMPARE(Owners(pages), (QStringList{"Guard (2)", "Guard", "Guard (4)"}));
        for (const auto& [user, tab] : {std::make_pair("Guard (2)", 3), {"Guard", 5}, {"Guard (4)", 7}})
            QCOMPARE(CSessionFiles::PartOf(pages, QString::fromUtf8(user))->value(0).tabs, QVector<int>{tab});
        const CSessionFiles::PreviewParts previews = CSessionFiles::ReadPreviewParts(Preview());
        QCOMPARE(Owners(previews), (QStringList{"Guard", "Guard (2)"}));
        QCOMPARE(CSessionFiles::PartOf(previews, QStringLiteral("Guard"))->screenNumber, 4);
        QCOMPARE(CSessionFiles::PartOf(previews, QStringLiteral("Guard (2)"))->screenNumber, 9);
        // The journalled record goes into the table of the name its user has now, when a copy of
        // the folder's log starts.
        {
            QTemporaryDir started;
            QVERIFY(started.isValid());
            for (const QString& file : {db, Journal()})
                QVERIFY(QFile::copy(file, started.path() + QLatin1Char('/') + QFileInfo(file).fileName()));
            {
                CProcessInfoDb log;
                log.Open(started.path());
                QVERIFY(log.SettlePending([](const OperationRow&) { return true; }));
            }
            const QString copy = started.path() + QStringLiteral("/ProcessInfo.db");
            QCOMPARE(
                Query(copy, QStringLiteral("SELECT description FROM %1 ORDER BY id").arg(Quoted("operaterGuard (2)"))),
                (QStringList{"record of 3", "pending of 3", "waiting of 3"}));
            QCOMPARE(Query(copy,
                           QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE "
                                          "'operaterGuard%' ORDER BY name")),
                     (QStringList{"operaterGuard", "operaterGuard (2)", "operaterGuard (3)", "operaterGuard (4)"}));
        }
        // The automatic login is still that of the same account, its password remembered.
        const LOGIN_SETTINGS last = CLoginCheck::ReadSettings(CLoginCheck::ConfigPath());
        QCOMPARE(last.user, QStringLiteral("Guard (2)"));
        QCOMPARE(last.password, kAlikeUsers[1].password);
        QVERIFY(last.autoLogin);
        CUserNameList list;
        QCOMPARE(list.LoadFile((Folder() + QStringLiteral("/userlist.xml")).toUtf8().constData()), 0);
        USER_LIST_ITEM item;
        QCOMPARE(list.GetById(1, item), 0);
        QCOMPARE(item.UserName, QStringLiteral("Guard (2)"));
        QCOMPARE(list.GetById(2, item), 0);
        QCOMPARE(item.UserName, QStringLiteral("Guard"));
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Damage-Test-1")));
    }

private slots:
    // Roles and users that an earlier version stored under names that are the same once cleaned
    // ("Guard" and "Guard ") no longer stop the start: a name stored clean stays, the others are
    // numbered, each account keeps its password and rights, what names a user follows it, and the
    // start names every change once.
    void alikeAccountsToldApartAtStart()
    {
        WriteAlikeAccounts();
        const QByteArray users = Read(XMLUserInfo::FilePath());
        const QByteArray roles = Read(XMLRoleInfo::FilePath());
        const QByteArray config = Read(CLoginCheck::ConfigPath());
        QVector<QPair<QString, QByteArray>> sessions;
        for (const QString& file : {Journal(), LastPage(), Preview()})
            sessions.append({file, Read(file)});
        // As stored, the start stopped on them before.
        QCOMPARE(XMLUserInfo::Inspect(XMLUserInfo::FilePath()), XMLUserInfo::Content::NamesAlike);

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY2(!r.AccountsStop(), qPrintable(CDataFolderCheck::Describe(r.accounts + r.unrenamed)));
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);
        CheckAlikeAccountsToldApart();
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        for (const QString& said :
             {QStringLiteral("roleinfo.xml (a copy is kept as roleinfo.xml.bad)"),
              QStringLiteral("userinfo.xml (a copy is kept as userinfo.xml.bad)"),
              QStringLiteral("\"Guard \" is now \"Guard (2)\" (\"Guard\" is another role's name)"),
              QStringLiteral("\"Guard \" is now \"Guard (2)\" (\"Guard\" is another user's name)"),
              QStringLiteral("\"  Guard\" is now \"Guard (3)\""),
              QStringLiteral("\"Gu<U+200B>ard\" is now \"Guard (4)\""),
              QStringLiteral("Config.ini (a copy is kept as Config.ini.bad): the last login's user \"Guard \" is now "
                             "\"Guard (2)\""),
              QStringLiteral("userlist.xml (a copy is kept as userlist.xml.bad)"),
              QStringLiteral("ProcessInfo.waiting (a copy is kept as ProcessInfo.waiting.bad): the waiting records of "
                             "users \"Guard \" is now \"Guard (2)\""),
              QStringLiteral("LastPage.xml (a copy is kept as LastPage.xml.bad): the parts of users "),
              QStringLiteral("preview.xml (a copy is kept as preview.xml.bad): the parts of users \"Guard \" is now "
                             "\"Guard (2)\"; the parts saved under \"Guard (2)\", a name no account held, gave way")})
            QVERIFY2(notice.contains(said), qPrintable(said + QStringLiteral("\n---\n") + notice));
        QCOMPARE(Read(XMLUserInfo::FilePath() + QStringLiteral(".bad")), users);
        QCOMPARE(Read(XMLRoleInfo::FilePath() + QStringLiteral(".bad")), roles);
        QCOMPARE(Read(CLoginCheck::ConfigPath() + QStringLiteral(".bad")), config);
        for (const auto& [file, was] : sessions)
            QCOMPARE(Read(file + QStringLiteral(".bad")), was);

        // A restart changes nothing more.
        QStringList files{XMLUserInfo::FilePath(),
                          XMLRoleInfo::FilePath(),
                          CLoginCheck::ConfigPath(),
                          Folder() + QStringLiteral("/userlist.xml"),
                          Journal(),
                          LastPage(),
                          Preview()};
        QMap<QString, QByteArray> now;
        for (const QString& f : files)
            now.insert(f, Read(f));
        const CDataFolderCheck::Result again = CDataFolderCheck::Run(Folder());
        QVERIFY(again.Clean());
        for (const QString& f : files)
            QCOMPARE(Read(f), now.value(f));
        CheckAlikeAccountsToldApart();
    }

    // A start that cannot write the new names stops and says which names and why, the user and role
    // documents as they were; a start killed after the references followed but before the user
    // document was written finds them done. Either way the next start tells the accounts apart.
    void alikeAccountsAfterAFailedStart_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("killed before the user document was written") << false;
    }

    void alikeAccountsAfterAFailedStart()
    {
        QFETCH(bool, fullDisk);
        WriteAlikeAccounts();
        const QByteArray users = Read(XMLUserInfo::FilePath());
        const QByteArray roles = Read(XMLRoleInfo::FilePath());
        if (fullDisk) {
            CDataFolderCheck::Result r;
            bool limited = false;
            {
                CFileSizeLimit disk(0);
                limited = disk.IsSet();
                r = CDataFolderCheck::Run(Folder());
            }
            QVERIFY(limited);
            QVERIFY(r.AccountsStop());
            QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Quit);
            QCOMPARE(r.unrenamed.size(), 2);
            const QString text = CDataFolderCheck::Describe(r.unrenamed);
            QVERIFY2(text.contains(QStringLiteral("the user names \"Guard\" and \"Guard \" are the same once cleaned; "
                                                  "renaming them failed: userinfo.xml: no copy could be made"))
                         && text.contains(QStringLiteral("the role names \"Guard\" and \"Guard \" are the same once "
                                                         "cleaned; renaming them failed: roleinfo.xml could not be "
                                                         "written")),
                     qPrintable(text));
            QCOMPARE(Read(XMLUserInfo::FilePath()), users);
            QCOMPARE(Read(XMLRoleInfo::FilePath()), roles);
        } else {
            QVector<CUserReferences::Written> written;
            QString why;
            QVERIFY2(CUserReferences::Follow(Folder(), AlikeUserChanges(), {}, &written, &why), qPrintable(why));
            QCOMPARE(written.size(), 5);
        }
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY2(!r.AccountsStop(), qPrintable(CDataFolderCheck::Describe(r.accounts + r.unrenamed)));
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);
        CheckAlikeAccountsToldApart();
        QVERIFY(CDataFolderCheck::Run(Folder()).Clean());
    }

    // One of the files that name a user that cannot be written stops the rename and stays as it
    // was, as do the others; the next start renames them.
    void alikeReferenceNotWritten_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : {CPendingOperations::kJournalName, "LastPage.xml", "preview.xml"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    void alikeReferenceNotWritten()
    {
        QFETCH(QString, file);
        WriteAlikeAccounts();
        const QString path = Folder() + QLatin1Char('/') + file;
        const QByteArray before = Read(path);
        QVERIFY(!before.isEmpty());
        // Every other file that names a user is left out, as one set aside as damaged is.
        QStringList skip;
        for (const QString& other : {QStringLiteral("ProcessInfo.db"), QStringLiteral("Config.ini"),
                                     QStringLiteral("userlist.xml"), Journal(), LastPage(), Preview()}) {
            const QString otherPath = QFileInfo(other).isAbsolute() ? other : Folder() + QLatin1Char('/') + other;
            if (otherPath != path)
                skip << otherPath;
        }
        QVector<CUserReferences::Written> written;
        QString why;
        bool followed = true, limited = false;
        {
            CFileSizeLimit disk(0);
            limited = disk.IsSet();
            followed = CUserReferences::Follow(Folder(), AlikeUserChanges(), skip, &written, &why);
        }
        QVERIFY(limited);
        QVERIFY(!followed);
        // Nothing is rewritten without its copy aside, and the full disk takes none.
        QCOMPARE(why, file + QStringLiteral(": no copy could be made"));
        QVERIFY(written.isEmpty());
        QCOMPARE(Read(path), before);

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY2(!r.AccountsStop(), qPrintable(CDataFolderCheck::Describe(r.accounts + r.unrenamed)));
        CheckAlikeAccountsToldApart();
    }

    // An account stored beside the administrator under a name that shows as "admin" through a
    // hidden character is numbered; the administrator keeps the name and its password.
    void alikeAdministratorNumbered_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        for (const char* document : {"userinfo.xml", "roleinfo.xml"})
            for (const LookAlike& a : LookAlikes("ad", "min"))
                QTest::addRow("%s: %s", document, a.kind) << QString::fromLatin1(document) << a.raw << a.shown;
        QTest::newRow("userinfo.xml: blank at the end")
            << QStringLiteral("userinfo.xml") << QStringLiteral("admin ") << QStringLiteral("admin ");
        QTest::newRow("roleinfo.xml: tab at the end")
            << QStringLiteral("roleinfo.xml") << QStringLiteral("admin\t") << QStringLiteral("admin<U+0009>");
    }

    void alikeAdministratorNumbered()
    {
        QFETCH(QString, document);
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        const bool users = document == QLatin1String("userinfo.xml");
        const QString password = QStringLiteral("Second-Admin-9");
        const QString path = Folder() + QLatin1Char('/') + document;
        QByteArray content = m_good.value(document);
        const QByteArray name = raw.toHtmlEscaped().replace('\t', QStringLiteral("&#9;")).toUtf8();
        content.replace("<MaxID value=\"1\" />", "<MaxID value=\"2\" />");
        content.replace(users ? "</Users>" : "</Roles>",
                        users ? "    <User id=\"2\" name=\"" + name + "\" pwd=\"" + Enciphered(password, raw)
                                + "\" roleID=\"1\" right=\"" + Enciphered(QStringLiteral("256"), raw)
                                + "\" desc=\"\" />\n    </Users>"
                              : "    <Role id=\"2\" name=\"" + name + "\" right=\""
                                + Enciphered(QStringLiteral("256"), raw) + "\" desc=\"\" />\n    </Roles>");
        QVERIFY(Write(path, content));
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY2(!r.AccountsStop(), qPrintable(CDataFolderCheck::Describe(r.accounts + r.unrenamed)));
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        QVERIFY2(notice.contains(QStringLiteral("\"%1\" is now \"admin (2)\"").arg(shown)), qPrintable(notice));
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Damage-Test-1")));
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("admin"), password));
        if (users) {
            QVERIFY(CLoginCheck::Verify(QStringLiteral("admin (2)"), password));
            QCOMPARE(CLoginCheck::MenuRightOf(QStringLiteral("admin (2)")), 256);
        } else {
            QCOMPARE(XMLRoleInfo::GetRoleIdByName(QStringLiteral("admin")), QStringLiteral("1"));
            QCOMPARE(XMLRoleInfo::GetRoleIdByName(QStringLiteral("admin (2)")), QStringLiteral("2"));
            QString mask;
            QCOMPARE(DecryptPasswordFromHex(XMLRoleInfo::GetRoleRight(QStringLiteral("admin (2)")), mask,
                                            QStringLiteral("admin (2)")),
                     1);
            QCOMPARE(mask, QStringLiteral("256"));
        }
        QVERIFY(CDataFolderCheck::Run(Folder()).Clean());
    }

    // Users an earlier version stored under names that differ in letter case only ("Guard" and
    // "guard") wrote into one log table, as SQLite names tables without case: the start numbers
    // one of them, and from then on each writes and reads a log of its own. The rows of the shared
    // table carry no user and stay together with the user the table was made for; what does carry
    // the user (waiting records, the remembered login, the saved tabs) follows its own account.
    void caseAlikeUsersKeepTheirOwnLogs_data()
    {
        QTest::addColumn<QString>("creator"); // the user whose login made the shared tables
        QTest::newRow("tables made by the user that keeps its name") << QStringLiteral("Guard");
        QTest::newRow("tables made by the user that is numbered") << QStringLiteral("guard");
    }

    void caseAlikeUsersKeepTheirOwnLogs()
    {
        QFETCH(QString, creator);
        const QString kept = QStringLiteral("Guard"), stored = QStringLiteral("guard"),
                      numbered = QStringLiteral("guard (2)");
        const QString other = creator == kept ? stored : kept;
        QByteArray users = m_good.value(QStringLiteral("userinfo.xml"));
        QByteArray items;
        for (const auto& [id, name] : {std::make_pair(2, kept), std::make_pair(3, stored)})
            items += "        <User id=\"" + QByteArray::number(id) + "\" name=\"" + name.toUtf8() + "\" pwd=\""
                + Enciphered(QStringLiteral("Case-Pass-%1").arg(id), name) + "\" roleID=\"1\" right=\""
                + Enciphered(QString::number(0x100 * id), name) + "\" desc=\"\" />\n";
        users.replace("<MaxID value=\"1\" />", "<MaxID value=\"3\" />").replace("</Users>", items + "    </Users>");
        QVERIFY(Write(XMLUserInfo::FilePath(), users));
        QCOMPARE(XMLUserInfo::Inspect(XMLUserInfo::FilePath()), XMLUserInfo::Content::NamesAlike);
        {
            CProcessInfoDb db;
            QVERIFY(db.Open(Folder()));
            for (const QString& user : {creator, other}) {
                db.SetCurrentUser(user);
                QVERIFY(db.CreateTables());
                LOG_SLOT slot;
                slot.time = 1700000000;
                QVERIFY(db.InsertOperation(slot, QStringLiteral("first of %1").arg(user)));
            }
            QVector<CProcessInfoDb::OperationRow> pending(2);
            for (int i = 0; i < 2; ++i) {
                pending[i].time = 1700000100;
                pending[i].user = i == 0 ? stored : kept;
                pending[i].description = QStringLiteral("pending of %1").arg(pending[i].user);
            }
            QVERIFY(db.InsertPending(pending, 1000));
        }
        const QString db = Folder() + QStringLiteral("/ProcessInfo.db");
        // As the earlier version left them: one table for both.
        QCOMPARE(Query(db, QStringLiteral("SELECT description FROM %1").arg(Quoted("operater" + other))),
                 (QStringList{"first of " + creator, "first of " + other}));
        QVERIFY(
            CLoginCheck::WriteSettings(CLoginCheck::ConfigPath(), {stored, QStringLiteral("Case-Pass-3"), true, true}));
        QVERIFY(CSessionFiles::WriteLastPageParts(LastPage(), {{kept, Pages(3)}, {stored, Pages(5)}}));

        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY2(!r.AccountsStop(), qPrintable(CDataFolderCheck::Describe(r.accounts + r.unrenamed)));
        QCOMPARE(CFirstRunSetup::FirstStep(r), EntryStep::Login);
        const QString notice = CDataFolderCheck::Notices(r).join('\n');
        for (const QString& said :
             {QStringLiteral("\"guard\" is now \"guard (2)\" (\"Guard\" is another user's name)"),
              QStringLiteral("cannot be told apart and stay with \"%1\"").arg(creator == kept ? kept : numbered)})
            QVERIFY2(notice.contains(said), qPrintable(said + QStringLiteral("\n---\n") + notice));
        QCOMPARE(XMLUserInfo::Inspect(XMLUserInfo::FilePath()), XMLUserInfo::Content::Users);
        QCOMPARE(XMLUserInfo::GetUserId(kept), QStringLiteral("2"));
        QCOMPARE(XMLUserInfo::GetUserId(numbered), QStringLiteral("3"));
        QVERIFY(CLoginCheck::Verify(kept, QStringLiteral("Case-Pass-2")));
        QVERIFY(CLoginCheck::Verify(numbered, QStringLiteral("Case-Pass-3")));
        QCOMPARE(CLoginCheck::MenuRightOf(numbered), 0x300);

        QCOMPARE(Query(db, QStringLiteral("SELECT user, description FROM pendingoperation ORDER BY id")),
                 (QStringList{"guard (2)|pending of guard", "Guard|pending of Guard"}));
        // Each logs in and writes; each reads its own log.
        {
            CProcessInfoDb log;
            QVERIFY(log.Open(Folder()));
            for (const QString& user : {kept, numbered}) {
                log.SetCurrentUser(user);
                QVERIFY(log.CreateTables());
                LOG_SLOT slot;
                slot.time = 1700000200;
                QVERIFY(log.InsertOperation(slot, QStringLiteral("later of %1").arg(user)));
            }
        }
        const QString creatorNow = creator == kept ? kept : numbered;
        const QStringList shared{"first of " + creator, "first of " + other};
        for (const QString& user : {kept, numbered})
            QCOMPARE(Query(db, QStringLiteral("SELECT description FROM %1 ORDER BY id").arg(Quoted("operater" + user))),
                     (user == creatorNow ? shared : QStringList()) + QStringList{"later of " + user});
        const LOGIN_SETTINGS last = CLoginCheck::ReadSettings(CLoginCheck::ConfigPath());
        QCOMPARE(last.user, numbered);
        QCOMPARE(last.password, QStringLiteral("Case-Pass-3"));
        CSessionFiles::PageParts pages;
        QVERIFY(CSessionFiles::ReadLastPageParts(LastPage(), &pages));
        QCOMPARE(Owners(pages), (QStringList{kept, numbered}));
        QCOMPARE(CSessionFiles::PartOf(pages, numbered)->value(0).tabs, QVector<int>{5});
        QCOMPARE(CSessionFiles::PartOf(pages, kept)->value(0).tabs, QVector<int>{3});
        QVERIFY(CDataFolderCheck::Run(Folder()).Clean());
    }

    // A rename of alike names that meets a file it cannot replace (Config.ini or another marked
    // read-only) or a copy aside that does not read back stops before anything changed: the log
    // tables, the user document, the journal, the name list and the session files stay as they
    // were. The next start that can write renames them.
    void alikeRenameThatStopsChangesNothing_data()
    {
        QTest::addColumn<QString>("readOnly"); // a file marked read-only
        QTest::addColumn<QString>("badCopy");  // a file whose copy aside does not read back
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("configRefused"); // the disk refuses Config.ini's replacement
        QTest::newRow("Config.ini read-only") << "Config.ini" << QString() << "Config.ini is read-only" << false;
        // Met once the log tables were renamed in their transaction: it is rolled back.
        QTest::newRow("Config.ini not replaced") << QString() << QString() << "Config.ini could not be written" << true;
        QTest::newRow("LastPage.xml read-only") << "LastPage.xml" << QString() << "LastPage.xml is read-only" << false;
        QTest::newRow("journal read-only")
            << QString::fromLatin1(CPendingOperations::kJournalName) << QString()
            << QStringLiteral("%1 is read-only").arg(CPendingOperations::kJournalName) << false;
        QTest::newRow("journal's copy does not read back")
            << QString() << QString::fromLatin1(CPendingOperations::kJournalName)
            << QStringLiteral("%1: its copy %1.bad does not read back as the file")
                   .arg(CPendingOperations::kJournalName)
            << false;
        QTest::newRow("user document's copy does not read back")
            << QString() << "userinfo.xml"
            << "userinfo.xml: its copy userinfo.xml.bad does not read back as the file" << false;
    }

    void alikeRenameThatStopsChangesNothing()
    {
        QFETCH(QString, readOnly);
        QFETCH(QString, badCopy);
        QFETCH(QString, reason);
        QFETCH(bool, configRefused);
        WriteAlikeAccounts();
        const QString db = Folder() + QStringLiteral("/ProcessInfo.db");
        const QStringList files{XMLUserInfo::FilePath(),
                                CLoginCheck::ConfigPath(),
                                Folder() + QStringLiteral("/userlist.xml"),
                                Journal(),
                                LastPage(),
                                Preview()};
        auto state = [&] {
            QStringList now;
            for (const QString& f : files)
                now << f + QLatin1Char('\n') + QString::fromUtf8(Read(f));
            now << Query(db, QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master ORDER BY name"));
            now << Query(db, QStringLiteral("SELECT user, description FROM pendingoperation ORDER BY id"));
            return now;
        };
        const QStringList before = state();
        const QString marked = readOnly.isEmpty() ? QString() : Folder() + QLatin1Char('/') + readOnly;
        if (!marked.isEmpty())
            QVERIFY(QFile::setPermissions(marked, QFileDevice::ReadOwner));
        if (!badCopy.isEmpty())
            CDataFile::SetCopyMade([copyOf = Folder() + QLatin1Char('/') + badCopy](const QString& copy) {
                // The disk kept less than was written.
                if (copy.startsWith(copyOf + QStringLiteral(".bad")))
                    Write(copy, "<cut");
            });
        if (configRefused)
            CPrivateFile::SetRenameStep([](const QString&, const QString&) { return false; });
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        CPrivateFile::SetRenameStep(nullptr);
        CDataFile::SetCopyMade({});
        if (!marked.isEmpty())
            QVERIFY(QFile::setPermissions(marked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(r.AccountsStop());
        const QString text = CDataFolderCheck::Describe(r.unrenamed);
        QVERIFY2(text.contains(QStringLiteral("renaming them failed: ") + reason), qPrintable(text));
        const QStringList after = state();
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(after.value(i), before.at(i));
        QCOMPARE(after.size(), before.size());

        const CDataFolderCheck::Result again = CDataFolderCheck::Run(Folder());
        QVERIFY2(!again.AccountsStop(), qPrintable(CDataFolderCheck::Describe(again.accounts + again.unrenamed)));
        CheckAlikeAccountsToldApart();
    }

    void everyDamageInOneReport()
    {
        const QStringList names = {"data.xml", "viewinfo.xml", "LastPage.xml", "preview.xml", "Config.ini"};
        for (const QString& name : names)
            QVERIFY(Write(Folder() + QLatin1Char('/') + name, Garbage()));
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY(r.accounts.isEmpty());
        QCOMPARE(r.others.size(), names.size());
        const QString text = CDataFolderCheck::Describe(r.others);
        for (const QString& name : names)
            QCOMPARE(text.count(name + QStringLiteral(" (")), 1);
        // The copies are what the start tells about, each once.
        const QVector<CDataFile::KeptAside> kept = CDataFile::TakeKeptAside();
        QCOMPARE(kept.size(), names.size());
        QVERIFY(CDataFile::TakeKeptAside().isEmpty());
    }

    // Documents the loaders' parser reads although a strict reader refuses them are no damage.
    void lenientDocumentsKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("data.xml of several top-level elements")
            << QStringLiteral("data.xml") << QByteArray("<GlobalID ID=\"1\" />\n<OrgInfo />\n<Org />\n");
        QTest::newRow("viewinfo.xml with an entity left as it is")
            << QStringLiteral("viewinfo.xml")
            << QByteArray("<ViewInfo><MaxID value=\"1\" /><ViewGroud><Groud id=\"0\" Name=\"A&nbsp;B\" />"
                          "</ViewGroud><View /></ViewInfo>");
        QTest::newRow("viewinfo.xml in another encoding")
            << QStringLiteral("viewinfo.xml")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<ViewInfo><ViewGroud><Groud id=\"0\" "
                          "Name=\"Caf\xE9\" /></ViewGroud></ViewInfo>");
        QTest::newRow("viewinfo.xml with a document type")
            << QStringLiteral("viewinfo.xml") << QByteArray("<!DOCTYPE ViewInfo>\n<ViewInfo><ViewGroud /></ViewInfo>");
    }

    void lenientDocumentsKept()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, document);
        const QString path = Folder() + QLatin1Char('/') + name;
        QVERIFY(Write(path, document));
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(Folder());
        QVERIFY2(r.Clean(), qPrintable(CDataFolderCheck::Describe(r.others)));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad")));
        tinyxml2::XMLDocument doc;
        QCOMPARE(CXmlDocFile::Load(path, doc), CXmlDocFile::Loaded);
    }

    // A large view or tour plan document is parsed once between the start's look and its loader.
    void largeDocumentsParsedOnce()
    {
        constexpr int kItems = 5000;
        EmptyFolder();
        QByteArray views = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ViewInfo>\n<MaxID value=\""
            + QByteArray::number(2 * kItems) + "\" />\n<ViewGroud>\n";
        QByteArray plans = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorScheme>\n<Plans idCreator=\""
            + QByteArray::number(kItems) + "\">\n";
        for (int i = 0; i < kItems; ++i) {
            views += "<Groud id=\"" + QByteArray::number(i) + "\" Name=\"Group " + QByteArray::number(i) + "\" />\n";
            plans += "<Plan idPlan=\"" + QByteArray::number(i + 1) + "\" name=\"Plan " + QByteArray::number(i)
                + "\"><Task id=\"1\" name=\"Gate\" windows=\"1\" time=\"10\"><Window wndNO=\"1\"><Channel id=\"10\" "
                  "no=\"0\" subStream=\"1\" timeSpan=\"10\" presetPos=\"0\" /></Window></Task></Plan>\n";
        }
        views += "</ViewGroud>\n<View />\n</ViewInfo>\n";
        plans += "</Plans>\n</MonitorScheme>\n";
        const QString scheme = Folder() + QStringLiteral("/MonitorScheme.xml");
        QVERIFY(Write(XMLViewInfo::FilePath(), views));
        QVERIFY(Write(scheme, plans));

        const quint64 before = CXmlDocFile::LoadCount();
        QVERIFY(CDataFolderCheck::Run(Folder()).Clean());
        XMLMonitorScheme tours;
        QCOMPARE(tours.Load(scheme.toUtf8().constData()), 0);
        QCOMPARE(tours.GetPlanCount(), kItems);
        QMap<QString, QString> groups;
        QMap<QString, QMap<QString, QString>> viewsByGroup;
        QCOMPARE(XMLViewInfo::GetGroupsAndViews(groups, viewsByGroup), 0);
        QCOMPARE(groups.size(), kItems);
        QCOMPARE(CXmlDocFile::LoadCount() - before, quint64(2));
    }
};

QTEST_MAIN(TestDamagedStart)
#include "test_damagedstart.moc"
