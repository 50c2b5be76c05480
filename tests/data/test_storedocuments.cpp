/*
 * Runs a store against real files in a temporary folder, from login to what ends up on disk. The
 * first test writes four XML documents, two of them faulty, runs LoadAll, compares the result code
 * of each document, then saves and looks at what the files hold. The second follows the record
 * database: the user name set on the store selects the tables, so it has to be set before LoadAll
 * or CreateTables. Each test has its own folder and stores, while the CAppContext settings are
 * shared.
 */
#include <QtTest>

#include "docfixture.h"
#include "core/appcontext.h"
#include "data/organizationdata.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using docfixture::ReadFile;
using docfixture::WriteFile;

namespace {
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
}

// The store reads the other documents at login and hands the save results of the alarm links back.
class TestStoreDocuments : public QObject
{
    Q_OBJECT
private slots:
    void loginLoadsDocumentsAndReportsResults()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        // The second device has no ChannelType, so the load ends with -401 after device 1 has been
        // taken in. The list is then half-read rather than empty, which the save checks below
        // depend on.
        const QByteArray alarm = kHeader
            + "<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\" />"
              "<AlarmDevice DevID=\"2\" Channel=\"0\" /></AlarmLink>";
        QVERIFY(WriteFile(folder + "/alarmlink.xml", alarm));
        QVERIFY(WriteFile(
            folder + "/MonitorScheme.xml",
            kHeader
                + "<MonitorScheme><Plans idCreator=\"1\"><Plan idPlan=\"1\" name=\"p\" /></Plans></MonitorScheme>"));
        QVERIFY(
            WriteFile(folder + "/userlist.xml",
                      kHeader + "<Userinfo><GlobalID ID=\"2\" /><User UserID=\"1\" UserName=\"admin\" /></Userinfo>"));
        // The text stops inside its tag and cannot be parsed, while backupPeriod.xml is not
        // written at all. Both loads give -102, yet only the unparsable document refuses to save
        // later.
        QVERIFY(WriteFile(folder + "/backup.xml", "<BackupManager"));

        COrganizationData store(folder, false);
        store.LoadAll();
        const COrganizationData::DocumentLoads loads = store.LastDocumentLoads();
        QCOMPARE(loads.alarmLinks, -401);
        QCOMPARE(loads.monitorScheme, 0);
        QCOMPARE(loads.userNames, 0);
        QCOMPARE(loads.backup, -102);
        QCOMPARE(loads.backupPeriods, -102); // missing
        {
            // The inner block releases the mutex before the saves below; a std::mutex must not be
            // locked twice by the same thread.
            std::lock_guard<std::mutex> lock(store.AlarmLinkLock());
            QVERIFY(store.AlarmLinkConfig().Exists(1, 0, 0));
        }
        QVERIFY(store.MonitorScheme().FindPlan(1));
        QVERIFY(store.UserNameList().Contains("ADMIN"));

        // The half-read alarm links are not written back without the caller's consent.
        QCOMPARE(store.SaveAlarmLinkConfig(), int(CXmlDocFile::ErrDamaged));
        QCOMPARE(ReadFile(folder + "/alarmlink.xml"), alarm);
        // With true the save goes through: device 1 is still in alarmlink.xml afterwards, and the
        // original bytes are kept in alarmlink.xml.bad.
        QCOMPARE(store.SaveAlarmLinkConfig(true), 0);
        QVERIFY(ReadFile(folder + "/alarmlink.xml").contains("<AlarmDevice DevID=\"1\""));
        QCOMPARE(ReadFile(folder + "/alarmlink.xml.bad"), alarm);
        QCOMPARE(store.BackupManager().Save(), int(CXmlDocFile::ErrDamaged));
        // No old content could be lost here, so the -102 from loading does not block the save,
        // which creates the file.
        QCOMPARE(store.BackupPeriods().Save(), 0);
        QVERIFY(QFile::exists(folder + "/backupPeriod.xml"));
    }

    // Each login opens the record database on the store's folder with the tables of the store's
    // current user; the settings' user name plays no part.
    void loginOpensTheUsersRecordTables()
    {
        QTemporaryDir dir;
        CAppContext* context = CAppContext::GetInstance();
        context->SetText(&CAppContext::strUserName, QStringLiteral("settings-user"));
        {
            COrganizationData store(dir.path(), false);
            // Must be registered before the call that logs the warning. One registration covers
            // one message, and the test fails if it does not arrive, so the insert below needs its
            // own.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ProcessInfo.db: no user is logged in"));
            store.LoadAll();
            QVERIFY(!store.LastDocumentLoads().recordDatabase); // nobody logged in: no tables
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ProcessInfo.db: no user is logged in"));
            QVERIFY(!store.ProcessInfoDb().InsertAlarm(LOG_SLOT()));
        }
        context->SetText(&CAppContext::strUserName, QString());
        COrganizationData store(dir.path(), false);
        store.SetCurrentUserName(QStringLiteral("guard"));
        store.LoadAll();
        QVERIFY(store.LastDocumentLoads().recordDatabase);
        QCOMPARE(store.ProcessInfoDb().CurrentUser(), QStringLiteral("guard"));
        QVERIFY(store.ProcessInfoDb().InsertAlarm(LOG_SLOT()));
        QVERIFY(store.ProcessInfoDb().InsertOperation(LOG_SLOT(), QStringLiteral("login")));
        // A later login as another user moves the records to that user's tables.
        store.SetCurrentUserName(QStringLiteral("night"));
        // Called directly, without a second LoadAll, and after the name change, so that it is
        // alarmnight that gets created.
        QVERIFY(store.ProcessInfoDb().CreateTables());
        QVERIFY(store.ProcessInfoDb().InsertAlarm(LOG_SLOT()));
        QVERIFY(QFile::exists(dir.path() + "/ProcessInfo.db"));
        {
            // The block destroys the query and the database handle before removeDatabase, which
            // otherwise warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(dir.path() + "/ProcessInfo.db");
            QVERIFY(db.open());
            const QStringList tables = db.tables();
            QVERIFY(tables.contains(QStringLiteral("alarmguard")));
            QVERIFY(tables.contains(QStringLiteral("operaterguard")));
            QVERIFY(tables.contains(QStringLiteral("alarmnight")));
            QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM alarmguard"), db);
            QVERIFY(q.next());
            // Only the insert made as guard counts: the one without a user was rejected and the
            // one as night went to alarmnight.
            QCOMPARE(q.value(0).toInt(), 1);
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        QCOMPARE(docfixture::ModeOf(dir.path() + "/ProcessInfo.db"), docfixture::kOwnerOnly);
    }
};

QTEST_GUILESS_MAIN(TestStoreDocuments)
#include "test_storedocuments.moc"
