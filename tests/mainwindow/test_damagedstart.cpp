// The start over a data folder holding a damaged document: every document the program keeps,
// each damaged in the ways a crash, a full disk or a careless edit leave it, goes through the look
// the program takes at start and the first step it chooses.
#include "widgetfixture.h"

#include "core/startup.h"
#include "data/datafile.h"
#include "data/datafoldercheck.h"
#include "mainwindow/sessionfiles.h"
#include "pages/login/firstrunsetup.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QtTest>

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
        QVERIFY2(text.contains(name) && text.contains(name + QStringLiteral(".bad")), qPrintable(text));
        // A damaged user or role document stops the start; nothing else opens the wizard.
        QCOMPARE(CFirstRunSetup::FirstStep(r), account ? EntryStep::Quit : EntryStep::Login);
        // The next start meets the same file: still reported, no second copy.
        const CDataFolderCheck::Result again = CDataFolderCheck::Run(Folder());
        QCOMPARE((account ? again.accounts : again.others).size(), 1);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad.1")));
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
};

QTEST_MAIN(TestDamagedStart)
#include "test_damagedstart.moc"
