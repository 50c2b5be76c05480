#include "dbfixture.h"
#include "docfixture.h"
#include "helddatabase.h"
#include "lockrefusal.h"
#include "data/datafoldercheck.h"
#include "data/operationjournal.h"
#include "data/pendingoperations.h"
#include "data/processinfodb.h"
#include "data/usertablesrename.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

qint64 Local(const QString& text)
{
    return QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch();
}

LOG_SLOT Slot(int dev, int channel, int type, qint64 time)
{
    LOG_SLOT s;
    s.devId = dev;
    s.channel = quint8(channel);
    s.alarmType = quint8(type);
    s.time = time;
    return s;
}

AlarmQueryCond Cond(int dev, int channel, int type, qint64 from, qint64 to, int limit = 100)
{
    AlarmQueryCond c;
    c.devId = dev;
    c.channel = channel;
    c.alarmType = type;
    c.fromTime = from;
    c.toTime = to;
    c.limit = limit;
    return c;
}

// Times of the rows a query returned, in the order returned.
QVector<qint64> Times(const LOG_SLOT* out, int n)
{
    QVector<qint64> t;
    for (int i = 0; i < n; ++i)
        t << out[i].time;
    return t;
}

const qint64 kBase = Local("2023-05-01 12:00:00");

} // namespace

class TestProcessInfoDb : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    QString m_folder;
    std::unique_ptr<CProcessInfoDb> m_db;

    // A connection of the test's own to look at the file.
    QStringList Tables()
    {
        QStringList names;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(m_folder + "/ProcessInfo.db");
            if (db.open()) {
                QSqlQuery q("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", db);
                while (q.next())
                    names << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase("peek");
        return names;
    }

    // Runs statements on a connection of the test's own; the values of the first column of the
    // last one, as text.
    QStringList Peek(const QStringList& statements)
    {
        QStringList values;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(m_folder + "/ProcessInfo.db");
            if (db.open()) {
                for (const QString& sql : statements) {
                    QSqlQuery q(db);
                    if (!q.exec(sql))
                        values = QStringList{"error: " + q.lastError().text()};
                    else
                        for (values.clear(); q.next();)
                            values << q.value(0).toString();
                }
            }
        }
        QSqlDatabase::removeDatabase("peek");
        return values;
    }
    // Channels of the alarm rows of a user, in the order written.
    QStringList Channels(const QString& user = "guard")
    {
        return Peek({"SELECT channelNo FROM " + CProcessInfoDb::AlarmTable(user) + " ORDER BY id"});
    }

    int Query(const AlarmQueryCond& cond, QVector<qint64>* times = nullptr)
    {
        LOG_SLOT out[200];
        const int n = m_db->QueryAlarms(cond, out, 200);
        if (times)
            *times = Times(out, qMax(0, n));
        return n;
    }

private slots:
    void initTestCase() { SetUpProgramFolder(m_root); }

    void init()
    {
        FailOnDatabaseWarnings();
        static int n = 0;
        m_folder = m_root.path() + QString("/db%1").arg(++n);
        QVERIFY(QDir().mkpath(m_folder));
        m_db = std::make_unique<CProcessInfoDb>();
        m_db->SetCurrentUser("guard");
        QVERIFY(m_db->Open(m_folder));
        QVERIFY(m_db->CreateTables());
        CAppContext::GetInstance()->nAlarmLogSaveTime = -1;
        CAppContext::GetInstance()->nSystemLogSaveTime = -1;
    }

    void cleanup() { m_db.reset(); }

    void databaseFileIsPrivate() { QCOMPARE(docfixture::ModeOf(m_folder + "/ProcessInfo.db"), docfixture::kOwnerOnly); }

    // Records without a logged-in user have no table to go to: refused, and said in the log.
    void writesWithoutUserAreReported()
    {
        m_db->SetCurrentUser(QString());
        const QRegularExpression warning("ProcessInfo.db: no user is logged in");
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(!m_db->InsertAlarm(Slot(3, 0, 1, kBase)));
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(!m_db->InsertAlarms({Slot(3, 0, 1, kBase)}));
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(!m_db->InsertOperation(Slot(3, 0, 1, kBase), "x"));
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(!m_db->CreateTables());
    }

    void alarmRowAsStored()
    {
        QVERIFY(m_db->InsertAlarm(Slot(3, 0, 1, kBase)));
        QCOMPARE(Tables(),
                 QStringList({"alarmguard", "operaterguard", CProcessInfoDb::kJournalTable,
                              CProcessInfoDb::kPendingTable, "sqlite_sequence"}));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(m_folder + "/ProcessInfo.db");
            QVERIFY(db.open());
            QSqlQuery q("SELECT devID, channelNo, alarmType, receiveTime FROM alarmguard", db);
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 3);
            QCOMPARE(q.value(1).toInt(), 0);
            QCOMPARE(q.value(2).toInt(), 1);
            QCOMPARE(q.value(3).toString(), QString("2023-05-01 12:00:00"));
        }
        QSqlDatabase::removeDatabase("peek");
        LOG_SLOT out[1];
        QCOMPARE(m_db->QueryAlarms(Cond(0, -1, 13, kBase, kBase + 1), out, 1), 1);
        QCOMPARE(out[0].time, kBase);
        QCOMPARE(out[0].devId, 3);
    }

    void queryForms_data()
    {
        // Rows: time offset -> (device, channel, type).
        QTest::addColumn<int>("dev");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVector<qint64>>("offsets"); // expected rows, newest first
        QTest::newRow("all") << 0 << -1 << 13 << QVector<qint64>{6, 5, 4, 3, 2, 1};
        QTest::newRow("type only") << 0 << -1 << 1 << QVector<qint64>{4, 2, 1};
        QTest::newRow("type, channel without device") << 0 << 2 << 1 << QVector<qint64>{4, 2, 1};
        QTest::newRow("device") << 5 << -1 << 13 << QVector<qint64>{6, 5, 3, 2, 1};
        QTest::newRow("device and type") << 5 << -1 << 1 << QVector<qint64>{2, 1};
        QTest::newRow("device, channel, type") << 5 << 2 << 1 << QVector<qint64>{1};
        QTest::newRow("disk full ignores channel") << 5 << 2 << 4 << QVector<qint64>{3};
        QTest::newRow("disconnection ignores channel") << 5 << 0 << 7 << QVector<qint64>{5};
        QTest::newRow("channel with all types") << 5 << 2 << 13 << QVector<qint64>{6, 5, 1};
        QTest::newRow("unknown device") << 9 << -1 << 13 << QVector<qint64>{};
    }
    void queryForms()
    {
        QFETCH(int, dev);
        QFETCH(int, channel);
        QFETCH(int, type);
        QFETCH(QVector<qint64>, offsets);
        // Inserted out of time order: the result is sorted by time, not by insertion.
        QVERIFY(m_db->InsertAlarm(Slot(5, 0, 4, kBase + 3)));
        QVERIFY(m_db->InsertAlarm(Slot(5, 2, 1, kBase + 1)));
        QVERIFY(m_db->InsertAlarm(Slot(6, 2, 1, kBase + 4)));
        QVERIFY(m_db->InsertAlarm(Slot(5, 0, 1, kBase + 2)));
        QVERIFY(m_db->InsertAlarm(Slot(5, 2, 7, kBase + 5)));
        QVERIFY(m_db->InsertAlarm(Slot(5, 2, 2, kBase + 6)));
        QVector<qint64> expected;
        for (qint64 o : offsets)
            expected << kBase + o;
        QVector<qint64> got;
        QCOMPARE(Query(Cond(dev, channel, type, kBase, kBase + 100), &got), int(expected.size()));
        QCOMPARE(got, expected);
    }

    void olderDatabaseGainsIndexes()
    {
        // A file as an earlier version wrote it: the record tables without indexes.
        const QString folder = m_root.path() + "/old";
        QVERIFY(QDir().mkpath(folder));
        QStringList schemaBefore;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
            db.setDatabaseName(folder + "/ProcessInfo.db");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(
                q.exec("CREATE TABLE alarmold(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT NULL, channelNo "
                       "INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)"));
            QVERIFY(q.exec("CREATE TABLE operaterold(id INTEGER PRIMARY KEY AUTOINCREMENT, receiveTime datetime, "
                           "description VARCHAR(256) NOT NULL)"));
            QVERIFY(q.exec("CREATE TABLE alarmnotes(text)")); // not a record user's pair: left alone
            QVERIFY(q.exec(
                "INSERT INTO alarmold(devID,channelNo,alarmType,receiveTime) VALUES(3,1,1,'2024-01-02 03:04:05')"));
            QVERIFY(q.exec("INSERT INTO operaterold(receiveTime,description) VALUES('2024-01-02 03:04:05','kept')"));
            QVERIFY(q.exec("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name"));
            while (q.next())
                schemaBefore << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase("old");

        CProcessInfoDb db;
        db.SetCurrentUser("old");
        QVERIFY(db.Open(folder));
        LOG_SLOT out[4];
        AlarmQueryCond cond = Cond(3, 1, 1, 0, QDateTime::currentSecsSinceEpoch());
        QCOMPARE(db.QueryAlarms(cond, out, 4), 1);
        OPERATION_ENTRY ops[2];
        QCOMPARE(db.QueryOperations("old", 0, QDateTime::currentSecsSinceEpoch(), ops, 2), 1);
        QCOMPARE(QByteArray(ops[0].description), QByteArray("kept"));
        db.Close();

        QStringList schemaAfter;
        QMap<QString, QStringList> indexes;
        QStringList plans;
        {
            QSqlDatabase peek = QSqlDatabase::addDatabase("QSQLITE", "peekold");
            peek.setDatabaseName(folder + "/ProcessInfo.db");
            QVERIFY(peek.open());
            QSqlQuery q(peek);
            QVERIFY(q.exec("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name"));
            while (q.next())
                schemaAfter << q.value(0).toString();
            QVERIFY(q.exec("SELECT tbl_name, name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"));
            while (q.next())
                indexes[q.value(0).toString()] << q.value(1).toString();
            // The searches find their rows through an index, newest first, without sorting them.
            for (const char* where :
                 {"", " AND devID=3 AND alarmType=1", " AND devID=3 AND channelNo=1 AND alarmType=1"}) {
                QVERIFY(q.exec(
                    QString("EXPLAIN QUERY PLAN SELECT * FROM alarmold WHERE receiveTime>='a' AND receiveTime<'b'%1 "
                            "ORDER BY receiveTime DESC, id DESC LIMIT 5")
                        .arg(where)));
                QString plan;
                while (q.next())
                    plan += q.value(3).toString() + "; ";
                plans << plan;
            }
        }
        QSqlDatabase::removeDatabase("peekold");
        // The record tables are as they were; the tables of pending records and journals are added.
        for (const char* added : {CProcessInfoDb::kPendingTable, CProcessInfoDb::kJournalTable}) {
            const QStringList table = schemaAfter.filter(added);
            QCOMPARE(table.size(), 1);
            schemaAfter.removeAll(table.first());
        }
        QCOMPARE(schemaAfter, schemaBefore);
        QVERIFY(!indexes.value("alarmold").isEmpty());
        QVERIFY(!indexes.value("operaterold").isEmpty());
        QVERIFY(!indexes.contains("alarmnotes"));
        for (const QString& plan : plans) {
            QVERIFY2(plan.contains(QRegularExpression("USING (COVERING )?INDEX idx_alarmold")), qPrintable(plan));
            QVERIFY2(!plan.contains("TEMP B-TREE"), qPrintable(plan));
        }
    }

    void timeBoundsAndLimits()
    {
        QVector<LOG_SLOT> rows;
        for (int i = 0; i < 25; ++i)
            rows << Slot(1, 0, 1, kBase + i * 60);
        QVERIFY(m_db->InsertAlarms(rows));
        QVector<qint64> got;
        // From is included, to excluded.
        QCOMPARE(Query(Cond(0, -1, 13, kBase + 60, kBase + 180), &got), 2);
        QCOMPARE(got, (QVector<qint64>{kBase + 120, kBase + 60}));
        QCOMPARE(Query(Cond(0, -1, 13, kBase, kBase + 3600, 10), &got), 10);
        QCOMPARE(got.first(), kBase + 24 * 60); // the newest rows
        LOG_SLOT three[3];
        QCOMPARE(m_db->QueryAlarms(Cond(0, -1, 13, kBase, kBase + 3600, 10), three, 3), 3);
        QCOMPARE(m_db->QueryAlarms(Cond(0, -1, 13, kBase, kBase + 3600), nullptr, 10), -1);
        QCOMPARE(Query(Cond(0, -1, 13, kBase + 3600, kBase)), 0);
    }

    void otherUsersAndHostileNames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("quote and comment") << QString("bob\"--");
        QTest::newRow("quote inside") << QString("a\"b");
        QTest::newRow("sql") << QString("x'); DROP TABLE alarmbob;--");
        QTest::newRow("blank and unicode") << QString("Jörg Müller");
    }
    void otherUsersAndHostileNames()
    {
        QFETCH(QString, user);
        m_db->SetCurrentUser("bob");
        QVERIFY(m_db->CreateTables());
        QVERIFY(m_db->InsertAlarm(Slot(1, 0, 1, kBase)));
        QVERIFY(m_db->InsertOperation(Slot(0, 0, 0, kBase), "bob's login"));
        m_db->SetCurrentUser(user);
        QVERIFY(m_db->CreateTables());
        QVERIFY(m_db->InsertAlarm(Slot(2, 0, 1, kBase + 1)));
        QVERIFY(m_db->InsertOperation(Slot(0, 0, 0, kBase + 1), "it's \"quoted\"'); DELETE FROM operaterbob;--"));

        QVERIFY(Tables().contains("alarm" + user));
        QVERIFY(Tables().contains("operater" + user));
        QVERIFY(Tables().contains("alarmbob"));

        LOG_SLOT out[10];
        QCOMPARE(m_db->QueryAlarms(Cond(0, -1, 13, kBase, kBase + 10), out, 10), 1);
        QCOMPARE(out[0].devId, 2);
        AlarmQueryCond other = Cond(0, -1, 13, kBase, kBase + 10);
        other.userName = "bob";
        QCOMPARE(m_db->QueryAlarms(other, out, 10), 1);
        QCOMPARE(out[0].devId, 1);

        LOG_SLOT slot;
        OPERATION_ENTRY ops[10];
        for (auto& e : ops)
            e.slot = &slot;
        QCOMPARE(m_db->QueryOperations(QString(), kBase, kBase + 10, ops, 10), 1);
        QCOMPARE(QString::fromUtf8(ops[0].description), QString("it's \"quoted\"'); DELETE FROM operaterbob;--"));
        QCOMPARE(slot.time, kBase + 1);
        QCOMPARE(m_db->QueryOperations("bob", kBase, kBase + 10, ops, 10), 1);
        QCOMPARE(QString::fromUtf8(ops[0].description), QString("bob's login"));

        QVERIFY(m_db->DropUserTables(user));
        QCOMPARE(m_db->QueryAlarms(Cond(0, -1, 13, kBase, kBase + 10), out, 10), -1);
        QCOMPARE(m_db->QueryAlarms(other, out, 10), 1); // bob's tables stay
    }

    void operationsNewestFirstAndCut()
    {
        const QString longText = QString(200, QChar('x')) + QString(40, QChar(0x00E9)); // 280 UTF-8 bytes
        QVERIFY(m_db->InsertOperation(Slot(0, 0, 0, kBase), "first"));
        QVERIFY(m_db->InsertOperation(Slot(0, 0, 0, kBase + 5), longText));
        QVERIFY(m_db->InsertOperation(Slot(0, 0, 0, kBase + 10), "outside"));
        OPERATION_ENTRY ops[5];
        LOG_SLOT rows[5];
        for (int i = 0; i < 5; ++i)
            ops[i].slot = &rows[i];
        QCOMPARE(m_db->QueryOperations(QString(), kBase, kBase + 10, ops, 5), 2);
        QCOMPARE(rows[0].time, kBase + 5);
        QCOMPARE(rows[1].time, kBase);
        const QByteArray cut(ops[0].description);
        QVERIFY(cut.size() <= 255);
        QCOMPARE(QString::fromUtf8(cut), longText.left(200 + (cut.size() - 200) / 2)); // whole characters only
        QCOMPARE(m_db->QueryOperations(QString(), kBase, kBase + 10, nullptr, 5), -1);
        QCOMPARE(m_db->QueryOperations(QString(), kBase, kBase + 11, ops, 1), 1);
        QCOMPARE(QByteArray(ops[0].description), QByteArray("outside"));
    }

    void deletions()
    {
        QVERIFY(m_db->InsertAlarm(Slot(4, 1, 1, kBase)));
        QVERIFY(m_db->InsertAlarm(Slot(4, 2, 1, kBase + 1)));
        QVERIFY(m_db->InsertAlarm(Slot(8, 1, 1, kBase + 2)));
        QVERIFY(m_db->DeleteAlarm(Slot(8, 1, 1, kBase + 2)));
        QCOMPARE(Query(Cond(8, -1, 13, kBase, kBase + 10)), 0);
        QVERIFY(m_db->DeleteDeviceAlarms(4));
        QCOMPARE(Query(Cond(0, -1, 13, kBase, kBase + 10)), 0);
        QVERIFY(m_db->InsertOperation(Slot(0, 0, 0, kBase), "a"));
        QVERIFY(m_db->DeleteOperationsAt(kBase));
        OPERATION_ENTRY ops[2];
        QCOMPARE(m_db->QueryOperations(QString(), kBase, kBase + 10, ops, 2), 0);
    }

    void retention_data()
    {
        QTest::addColumn<int>("alarmDays");
        QTest::addColumn<int>("systemDays");
        QTest::addColumn<int>("alarmsLeft");
        QTest::addColumn<int>("operationsLeft");
        QTest::newRow("30 and 10 days") << 30 << 10 << 2 << 1;
        QTest::newRow("missing keys keep") << -1 << -1 << 3 << 3;
        QTest::newRow("zero keeps") << 0 << 0 << 3 << 3;
    }
    void retention()
    {
        QFETCH(int, alarmDays);
        QFETCH(int, systemDays);
        CAppContext::GetInstance()->nAlarmLogSaveTime = alarmDays;
        CAppContext::GetInstance()->nSystemLogSaveTime = systemDays;
        const QDateTime nowDt = QDateTime::fromSecsSinceEpoch(kBase);
        std::atomic<qint64> now{kBase};
        m_db->SetClock([&] { return now.load(); });
        // Alarms 31 days, 30 days less a second and 29 days ago; operations 12 days, exactly 10
        // days (purged: "to the second") and 10 days less a second ago.
        for (int days : {31, 30, 29}) {
            const qint64 t = nowDt.addDays(-days).toSecsSinceEpoch();
            QVERIFY(m_db->InsertAlarm(Slot(1, 0, 1, days == 30 ? t + 1 : t)));
        }
        for (qint64 t : {nowDt.addDays(-12).toSecsSinceEpoch(), nowDt.addDays(-10).toSecsSinceEpoch(),
                         nowDt.addDays(-10).toSecsSinceEpoch() + 1})
            QVERIFY(m_db->InsertOperation(Slot(0, 0, 0, t), "op"));
        QVERIFY(m_db->PurgeIfDue()); // the first check purges at once
        QTEST(Query(Cond(0, -1, 13, 0, kBase + 1)), "alarmsLeft");
        OPERATION_ENTRY ops[5];
        QTEST(m_db->QueryOperations(QString(), 0, kBase + 1, ops, 5), "operationsLeft");

        now = kBase + CProcessInfoDb::kPurgeIntervalSecs;
        QVERIFY(!m_db->PurgeIfDue());
        now = kBase + CProcessInfoDb::kPurgeIntervalSecs + 1;
        QVERIFY(m_db->PurgeIfDue());
        now = kBase; // clock set back
        QVERIFY(m_db->PurgeIfDue());
        QCOMPARE(m_db->PurgeCount(), 3);
        m_db->SetClock({});
    }

    void retentionThreadUsesItsOwnConnection()
    {
        CAppContext::GetInstance()->nAlarmLogSaveTime = 1;
        QVERIFY(m_db->InsertAlarm(Slot(1, 0, 1, kBase)));
        QVERIFY(m_db->InsertAlarm(Slot(1, 0, 1, QDateTime::currentSecsSinceEpoch())));
        m_db->StopRetention();
        m_db->SetRetentionPassMs(1);
        m_db->StartRetention();
        QTRY_VERIFY_WITH_TIMEOUT(m_db->PurgeCount() >= 1, 10000);
        m_db->StopRetention();
        QVERIFY(!m_db->IsRetentionRunning());
        QCOMPARE(Query(Cond(0, -1, 13, 0, QDateTime::currentSecsSinceEpoch() + 10)), 1);
    }

    void queuedStatements()
    {
        std::atomic<qint64> now{kBase};
        m_db->SetClock([&] { return now.load(); });
        const QString sql = "INSERT INTO " + CProcessInfoDb::OperationTable("guard")
            + "(receiveTime,description)VALUES(?,?)";
        m_db->QueueStatement(sql, {"2023-05-01 12:00:00", "queued 'one'"});
        QVERIFY(m_db->FlushIfDue()); // first flush: the last one is long ago
        m_db->QueueStatement(sql, {"2023-05-01 12:00:01", "queued two"});
        QVERIFY(!m_db->FlushIfDue());
        QCOMPARE(m_db->QueuedCount(), 1);
        now = kBase + 31;
        m_db->StartWriter();
        QTRY_COMPARE_WITH_TIMEOUT(m_db->QueuedCount(), 0, 10000);
        m_db->StopWriter();
        OPERATION_ENTRY ops[5];
        QCOMPARE(m_db->QueryOperations(QString(), kBase, kBase + 10, ops, 5), 2);
        QCOMPARE(QByteArray(ops[1].description), QByteArray("queued 'one'"));
        m_db->SetClock({});
    }

    // A second login opens again while the threads run; they go on with their own connections.
    void reopenWhileThreadsRun()
    {
        m_db->SetRetentionPassMs(1);
        m_db->StartWriter();
        QVERIFY(m_db->IsRetentionRunning());
        const int purges = m_db->PurgeCount();
        QVERIFY(m_db->Open(m_folder));
        QVERIFY(m_db->IsRetentionRunning());
        QVERIFY(m_db->InsertAlarm(Slot(1, 0, 1, kBase)));
        std::atomic<qint64> now{kBase};
        m_db->SetClock([&] { return now.load(); });
        QTRY_VERIFY_WITH_TIMEOUT(m_db->PurgeCount() > purges, 10000);
        m_db->Close();
        QVERIFY(!m_db->IsRetentionRunning());
        QVERIFY(m_db->InsertAlarm(Slot(1, 0, 1, kBase))); // a closed connection is opened again on use
        m_db->SetClock({});
    }

    // A burst queued while another connection holds the database is written in a transaction or
    // two once it is free, every row once, in the order queued.
    void queuedAlarmsShareTransactions()
    {
        QStringList queued;
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            for (int i = 0; i < 300; ++i) {
                QVERIFY(m_db->QueueAlarm(Slot(1 + i % 3, i % 200, 1, kBase + i)));
                queued << QString::number(i % 200);
            }
            QVERIFY(m_db->PendingAlarms() > 0);
        }
        QVERIFY(m_db->WaitAlarmsWritten(30000));
        QCOMPARE(m_db->PendingAlarms(), 0);
        QVERIFY2(m_db->AlarmCommits() <= 2, qPrintable(QString::number(m_db->AlarmCommits())));
        QCOMPARE(m_db->AlarmFailures(), 0);
        QCOMPARE(Channels(), queued);
        QVector<qint64> times;
        QCOMPARE(Query(Cond(2, -1, 1, kBase, kBase + 300), &times), 100);
        QCOMPARE(times.first(), kBase + 298);
    }

    // A row the database refuses fails its whole transaction: no row of it is written. Queued,
    // the failure is counted and the rows wait, in order, until the database takes them.
    // An operation record the database refuses is said and kept; it goes, in order, with the next
    // one the database takes, or with the close, or after the next open.
    void refusedOperationsKeptInOrder()
    {
        const QString refuse = "CREATE TRIGGER refuse BEFORE INSERT ON operaterguard BEGIN SELECT RAISE(ABORT, "
                               "'refused'); END";
        const QString table = CProcessInfoDb::OperationTable("guard");
        QCOMPARE(Peek({refuse}), QStringList());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 operation records could not be written"));
        QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "a"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("2 operation records could not be written"));
        QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "b"));
        QCOMPARE(m_db->UnwrittenOperations(), 2);
        QCOMPARE(Peek({"DROP TRIGGER refuse"}), QStringList());
        QVERIFY(m_db->RecordOperation(Slot(0, 0, 0, kBase), "c"));
        QCOMPARE(m_db->UnwrittenOperations(), 0);
        QCOMPARE(Peek({"SELECT description FROM " + table + " ORDER BY id"}), QStringList({"a", "b", "c"}));

        QCOMPARE(Peek({refuse}), QStringList());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 operation records could not be written"));
        QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "d"));
        QCOMPARE(Peek({"DROP TRIGGER refuse"}), QStringList());
        m_db->Close(); // tried once more: written
        QCOMPARE(m_db->UnwrittenOperations(), 0);
        QCOMPARE(Peek({"SELECT description FROM " + table + " ORDER BY id"}), QStringList({"a", "b", "c", "d"}));
    }

    // Pending records: written ahead with what they check, moved into their users' tables in
    // order with their pending rows gone, or settled: kept when the check holds, dropped otherwise.
    void pendingRecordsCommittedOrSettled()
    {
        auto row = [](const QString& text, int check, const QString& user = QString()) {
            CProcessInfoDb::OperationRow r;
            r.time = kBase;
            r.description = text;
            r.check = check;
            r.deviceId = 7;
            r.key = text.toUtf8();
            r.user = user;
            return r;
        };
        QVERIFY(m_db->CreateTables());
        QVector<CProcessInfoDb::OperationRow> rows{row("one", 1), row("two", 2), row("three", 1, "bob")};
        QVERIFY(m_db->InsertPending(rows, 100));
        QVERIFY(rows[0].pendingId != 0 && rows[1].pendingId > rows[0].pendingId);
        QCOMPARE(m_db->PendingCount(), 3);
        // Inserting again writes only rows without a pending row.
        rows.append(row("four", 2));
        QVERIFY(m_db->InsertPending(rows, 100));
        QCOMPARE(m_db->PendingCount(), 4);
        QVERIFY(m_db->CommitOperations(rows.mid(0, 2), 100));
        QCOMPARE(m_db->PendingCount(), 2);
        QCOMPARE(Peek({"SELECT description FROM operaterguard ORDER BY id"}), QStringList({"one", "two"}));

        // Settled: the rows whose check holds, in order, into their users' tables (bob's made).
        QVector<int> checked;
        QVERIFY(m_db->SettlePending([&](const CProcessInfoDb::OperationRow& r) {
            checked << r.check;
            return r.key != "four" && r.deviceId == 7;
        }));
        QCOMPARE(checked, QVector<int>({1, 2}));
        QCOMPARE(m_db->PendingCount(), 0);
        QCOMPARE(Peek({"SELECT description FROM operaterguard ORDER BY id"}), QStringList({"one", "two"}));
        QCOMPARE(Peek({"SELECT description FROM operaterbob ORDER BY id"}), QStringList({"three"}));

        // Many rows, more than one statement takes: each its own row; dropped by their ids.
        QVector<CProcessInfoDb::OperationRow> many;
        for (int i = 0; i < 250; ++i)
            many.append(row(QString::number(i), i % 3));
        QVERIFY(m_db->InsertPending(many, 100));
        QVector<qint64> ids;
        for (const CProcessInfoDb::OperationRow& r : many)
            ids << r.pendingId;
        QCOMPARE(Peek({"SELECT description FROM pendingoperation WHERE id=" + QString::number(ids[137])}),
                 QStringList({"137"}));
        QCOMPARE(Peek({"SELECT description FROM pendingoperation WHERE id=" + QString::number(ids.last())}),
                 QStringList({"249"}));
        QCOMPARE(m_db->PendingCount(), 250);
        QVERIFY(m_db->DropPending(ids.mid(0, 249), 100));
        QCOMPARE(Peek({"SELECT description FROM pendingoperation"}), QStringList({"249"}));
        QVERIFY(m_db->DropPending({ids.last()}, 100));

        // A held database: refused within the wait asked for, nothing written.
        QVector<CProcessInfoDb::OperationRow> more{row("five", 2)};
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!m_db->InsertPending(more, 100));
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        }
        QCOMPARE(more[0].pendingId, 0);
        QCOMPARE(m_db->PendingCount(), 0);
    }

    void failedTransactionWritesNothingAndLosesNothing()
    {
        m_db->SetAlarmRetryMs(100);
        QCOMPARE(Peek({"CREATE TRIGGER refuse BEFORE INSERT ON alarmguard WHEN NEW.channelNo = 99 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"}),
                 QStringList());
        QVERIFY(!m_db->InsertAlarms({Slot(1, 0, 1, kBase), Slot(1, 1, 1, kBase), Slot(1, 99, 1, kBase)}));
        QCOMPARE(Channels(), QStringList());

        const QList<int> channels{0, 1, 2, 3, 4, 99, 6, 7, 8, 9};
        for (int c : channels)
            QVERIFY(m_db->QueueAlarm(Slot(1, c, 1, kBase + c)));
        QTRY_VERIFY_WITH_TIMEOUT(m_db->AlarmFailures() >= 2, 30000); // tried again
        // Whatever was written is a run of rows ahead of the refused one; the rest waits.
        const QStringList written = Channels();
        QVERIFY2(written.size() <= channels.indexOf(99), qPrintable(written.join(',')));
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(written[i], QString::number(channels[i]));
        QCOMPARE(m_db->PendingAlarms(), channels.size() - written.size());

        QCOMPARE(Peek({"DROP TRIGGER refuse"}), QStringList());
        QVERIFY(m_db->WaitAlarmsWritten(30000));
        QStringList all;
        for (int c : channels)
            all << QString::number(c);
        QCOMPARE(Channels(), all);
    }

    // While the database is held the queue fills up to its limit; more is refused and said.
    void fullQueueRefuses()
    {
        m_db->SetAlarmQueueLimit(5);
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            for (int i = 0; i < 5; ++i)
                QVERIFY(m_db->QueueAlarm(Slot(1, i, 1, kBase)));
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("ProcessInfo.db: 5 alarm records wait to be written"));
            QVERIFY(!m_db->QueueAlarm(Slot(1, 5, 1, kBase)));
            QVERIFY(!m_db->QueueAlarm(Slot(1, 6, 1, kBase))); // said once
        }
        QVERIFY(m_db->WaitAlarmsWritten(30000));
        QVERIFY(m_db->QueueAlarm(Slot(1, 7, 1, kBase)));
        QVERIFY(m_db->WaitAlarmsWritten(30000));
        QCOMPARE(Channels(), QStringList({"0", "1", "2", "3", "4", "7"}));
    }

    // Rows queued by one user go to that user's table, also after another user logged in.
    void queuedAlarmsKeepTheirUser()
    {
        QVERIFY(m_db->QueueAlarm(Slot(1, 1, 1, kBase)));
        m_db->SetCurrentUser("bob");
        QVERIFY(m_db->CreateTables());
        QVERIFY(m_db->QueueAlarm(Slot(1, 2, 1, kBase)));
        QVERIFY(m_db->QueueAlarm(Slot(1, 3, 1, kBase)));
        QVERIFY(m_db->WaitAlarmsWritten(30000));
        QCOMPARE(Channels("guard"), QStringList({"1"}));
        QCOMPARE(Channels("bob"), QStringList({"2", "3"}));
        m_db->SetCurrentUser(QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ProcessInfo.db: no user is logged in"));
        QVERIFY(!m_db->QueueAlarm(Slot(1, 4, 1, kBase)));
        QCOMPARE(m_db->PendingAlarms(), 0);
    }

    // Closing writes what waits; what the database does not take is reported and written
    // after the next open.
    void closeWritesWhatWaits()
    {
        for (int i = 0; i < 50; ++i)
            QVERIFY(m_db->QueueAlarm(Slot(1, i, 1, kBase)));
        m_db->Close();
        QCOMPARE(m_db->PendingAlarms(), 0);
        QCOMPARE(Channels().size(), 50);

        QVERIFY(m_db->Open(m_folder));
        QCOMPARE(Peek({"CREATE TRIGGER refuse BEFORE INSERT ON alarmguard BEGIN SELECT RAISE(ABORT, 'refused'); END"}),
                 QStringList());
        m_db->SetAlarmRetryMs(60000);
        for (int i = 50; i < 60; ++i)
            QVERIFY(m_db->QueueAlarm(Slot(1, i, 1, kBase)));
        QTRY_VERIFY_WITH_TIMEOUT(m_db->AlarmFailures() >= 1, 30000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ProcessInfo.db: 10 alarm records are not written yet"));
        m_db->Close(); // one more try, refused again: kept
        QCOMPARE(m_db->PendingAlarms(), 10);
        QCOMPARE(Channels().size(), 50);
        QCOMPARE(Peek({"DROP TRIGGER refuse"}), QStringList());
        QVERIFY(m_db->Open(m_folder));
        QVERIFY(m_db->WaitAlarmsWritten(30000));
        QCOMPARE(Channels().size(), 60);
        QCOMPARE(Channels().last(), QString("59"));
    }

    void missingFolderFailsCleanly()
    {
        CProcessInfoDb db;
        db.SetCurrentUser("guard");
        QVERIFY(!db.Open(m_root.path() + "/no/such/folder"));
        QVERIFY(db.IsRetentionRunning());
        QVERIFY(!db.CreateTables());
        QVERIFY(!db.InsertAlarm(Slot(1, 0, 1, kBase)));
        LOG_SLOT out[1];
        QCOMPARE(db.QueryAlarms(Cond(0, -1, 13, 0, kBase), out, 1), -1);
        CProcessInfoDb noUser;
        QVERIFY(noUser.Open(m_folder));
        QVERIFY(!noUser.CreateTables()); // an empty user name has no tables
        QCOMPARE(noUser.QueryAlarms(Cond(0, -1, 13, 0, kBase), out, 1), -1);
    }

    // What a kill leaves on the disk: the database and the journal beside it, copied as they are.
    QString KilledCopy(const QString& name)
    {
        const QString copy = m_root.path() + "/" + name;
        QDir().mkpath(copy);
        for (const char* file : {"/ProcessInfo.db", "/ProcessInfo.waiting"}) {
            QFile::remove(copy + file);
            if (QFile::exists(m_folder + file))
                QFile::copy(m_folder + file, copy + file);
        }
        return copy;
    }
    // The operation records a start over folder writes: settled (every change counts as held)
    // and read back from the file.
    QStringList RecordsAfterStart(const QString& folder, const QString& user = "guard")
    {
        const QString kept = m_folder;
        {
            CProcessInfoDb db;
            db.SetCurrentUser(user);
            db.Open(folder);
            db.CreateTables();
            db.SettlePending([](const OperationRow&) { return true; });
        }
        m_folder = folder;
        const QStringList rows = Peek({QString("SELECT description FROM \"operater%1\" ORDER BY id").arg(user)});
        m_folder = kept;
        return rows;
    }

    // Records the database refuses (another process holds it, or its table refuses rows) wait in
    // a journal beside it: a kill while they wait loses none, a start writes them once, in order,
    // and the running program writes them once the database takes them.
    void refusedRecordsKeptThroughAKill_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("database held by another process") << true;
        QTest::newRow("table refuses rows") << false;
    }
    void refusedRecordsKeptThroughAKill()
    {
        QFETCH(bool, held);
        const QString journal = m_folder + "/" + CPendingOperations::kJournalName;
        QVERIFY(m_db->RecordOperation(Slot(0, 0, 0, kBase), "before"));
        QStringList killed;
        {
            std::unique_ptr<HeldDatabase> holder;
            if (held) {
                holder = std::make_unique<HeldDatabase>(m_folder);
                QVERIFY(holder->held());
            } else {
                QCOMPARE(Peek({"CREATE TRIGGER refuse BEFORE INSERT ON operaterguard BEGIN SELECT RAISE(ABORT, "
                               "'refused'); END"}),
                         QStringList());
            }
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase + 1), "a"));
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase + 2), "b"));
            QCOMPARE(m_db->UnwrittenOperations(), 2);
            QVERIFY(QFile::exists(journal));
            killed << KilledCopy(QString("killed%1").arg(held));
        }
        if (!held) {
            QCOMPARE(Peek({"DROP TRIGGER refuse"}), QStringList());
            const QString kept = m_folder;
            m_folder = killed[0];
            QCOMPARE(Peek({"DROP TRIGGER refuse"}), QStringList());
            m_folder = kept;
        }
        // Killed while they waited: the next start writes them, and a start after it nothing more.
        QCOMPARE(RecordsAfterStart(killed[0]), QStringList({"before", "a", "b"}));
        QVERIFY(!QFile::exists(killed[0] + "/" + CPendingOperations::kJournalName));
        QCOMPARE(RecordsAfterStart(killed[0]), QStringList({"before", "a", "b"}));
        // Not killed: the next write takes them, in order, and the journal goes.
        QVERIFY(m_db->RecordOperation(Slot(0, 0, 0, kBase + 3), "c"));
        QCOMPARE(m_db->UnwrittenOperations(), 0);
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(Peek({"SELECT description FROM operaterguard ORDER BY id"}), QStringList({"before", "a", "b", "c"}));
        m_db.reset();
        QCOMPARE(RecordsAfterStart(m_folder), QStringList({"before", "a", "b", "c"}));
    }

    // A start that gives a user a new name before the log is opened: the records the journal
    // holds of that user go into the new name's table, once; a journal a transaction took before
    // stays known as taken, and a second rename finds nothing to do.
    void journalFollowsRenamedUser_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("journal of a killed run") << false;
        QTest::newRow("journal left after it was taken") << true;
    }
    void journalFollowsRenamedUser()
    {
        QFETCH(bool, taken);
        QString folder = m_folder;
        QByteArray left;
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "a"));
            left = docfixture::ReadFile(m_folder + "/" + CPendingOperations::kJournalName);
            QVERIFY(!left.isEmpty());
            if (!taken)
                folder = KilledCopy("killedBeforeRename");
        }
        if (taken) {
            QVERIFY(m_db->RecordOperation(Slot(0, 0, 0, kBase + 1), "b"));
            m_db.reset();
            QVERIFY(docfixture::WriteFile(m_folder + "/" + CPendingOperations::kJournalName, left));
        }
        const QString journal = folder + "/" + CPendingOperations::kJournalName;
        const QVector<QPair<QString, QString>> renames{{"guard", "Night Watch"}};
        QString why, copy;
        QVERIFY2(CUserTablesRename::RenameAll(folder + "/ProcessInfo.db", renames, &why), qPrintable(why));
        QStringList users;
        QCOMPARE(CPendingOperations::RenameUsers(journal, renames, &copy, &users), 1);
        QCOMPARE(users, QStringList{"guard"});
        QCOMPARE(docfixture::ReadFile(copy), left);
        const COperationJournal::Reading was = COperationJournal::Read(copy);
        const COperationJournal::Reading now = COperationJournal::Read(journal);
        QCOMPARE(now.state, COperationJournal::State::Whole);
        QCOMPARE(now.content.token, was.content.token);
        QCOMPARE(now.content.rows.size(), 1);
        QCOMPARE(now.content.rows.at(0).row.user, QString("Night Watch"));
        QCOMPARE(CPendingOperations::RenameUsers(journal, renames, &copy, &users), 0);
        QCOMPARE(RecordsAfterStart(folder, "Night Watch"), taken ? QStringList({"a", "b"}) : QStringList({"a"}));
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(RecordsAfterStart(folder, "Night Watch"), taken ? QStringList({"a", "b"}) : QStringList({"a"}));
    }

    // Records the database refuses while the journal cannot be written either (a folder has its
    // name) are in memory only: said once, not again while that lasts, and again once the journal
    // had taken them and a later refusal leaves them kept nowhere once more.
    void recordsKeptNowhereToldOnce()
    {
        const QString journal = m_folder + "/" + CPendingOperations::kJournalName;
        CPendingOperations& pending = m_db->Pending();
        CPendingOperations::Unkept unkept;
        QVERIFY(QDir().mkdir(journal));
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            QVERIFY(!pending.TakeUnkept(&unkept)); // nothing waits yet
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "a"));
            QVERIFY(pending.TakeUnkept(&unkept));
            QCOMPARE(unkept.records, 1);
            QCOMPARE(unkept.journal, journal);
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase + 1), "b"));
            QVERIFY(!pending.TakeUnkept(&unkept)); // said already
            QVERIFY(QFileInfo(journal).isDir());   // left as it is
            // The journal can be written again: it takes them, nothing is said.
            QVERIFY(QDir().rmdir(journal));
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase + 2), "c"));
            QVERIFY(QFileInfo(journal).isFile());
            QVERIFY(!pending.TakeUnkept(&unkept));
            // Refused again: said again, with every record that waits.
            QVERIFY(QFile::remove(journal) && QDir().mkdir(journal));
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase + 3), "d"));
            QVERIFY(pending.TakeUnkept(&unkept));
            QCOMPARE(unkept.records, 4);
            QVERIFY(!pending.TakeUnkept(&unkept));
        }
        // The database takes them all; the folder is no journal of ours and stays.
        QVERIFY(m_db->RecordOperation(Slot(0, 0, 0, kBase + 4), "e"));
        QCOMPARE(m_db->UnwrittenOperations(), 0);
        QVERIFY(!pending.TakeUnkept(&unkept));
        QVERIFY(QFileInfo(journal).isDir());
        QCOMPARE(Peek({"SELECT description FROM operaterguard ORDER BY id"}), QStringList({"a", "b", "c", "d", "e"}));
    }

    // A journal left damaged or empty: the start's look names it and its copy, and the start
    // writes every whole record that can be read in it (never twice), in order. One that cannot
    // be opened (a folder at its name) is no damage: left as it is, nothing copied, nothing said.
    void damagedJournalAtStart_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<bool>("named");
        QTest::newRow("emptied") << "empty" << QStringList{"before"} << true;
        QTest::newRow("cut inside its first line") << "token" << QStringList{"before"} << true;
        QTest::newRow("cut after its first record") << "first" << QStringList{"before", "a"} << true;
        QTest::newRow("cut inside its second record") << "second" << QStringList{"before", "a"} << true;
        QTest::newRow("cut to half its length") << "half" << QStringList() << true;
        QTest::newRow("second record overwritten") << "overwritten" << QStringList{"before", "a", "c"} << true;
        QTest::newRow("whole") << "none" << QStringList{"before", "a", "b", "c"} << false;
        QTest::newRow("a folder at its name") << "folder" << QStringList{"before"} << false;
    }
    void damagedJournalAtStart()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, records);
        QFETCH(bool, named);
        QVERIFY(m_db->RecordOperation(Slot(0, 0, 0, kBase), "before"));
        QString killed;
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            for (const char* text : {"a", "b", "c"})
                QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase + 1), text));
            killed = KilledCopy("damaged-" + damage);
        }
        const QString journal = killed + "/" + CPendingOperations::kJournalName;
        QFile file(journal);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        const QList<QByteArray> lines = whole.split('\n');
        QCOMPARE(lines.size(), 6); // the token line, three records, the closing line, the end
        const qsizetype first = lines[0].size() + 1 + lines[1].size() + 1;
        QByteArray left = whole;
        if (damage == "empty")
            left.clear();
        else if (damage == "token")
            left = whole.left(lines[0].size() / 2);
        else if (damage == "first")
            left = whole.left(first);
        else if (damage == "second")
            left = whole.left(first + lines[2].size() / 2);
        else if (damage == "half")
            left = whole.left(whole.size() / 2);
        else if (damage == "overwritten")
            left = whole.left(first) + QByteArray(lines[2].size(), '\0') + whole.mid(first + lines[2].size());
        if (damage == "half") { // the records whose lines are whole before the cut, the token line first
            qsizetype end = lines[0].size();
            for (int i = 1; i <= 3 && end + 1 + lines[i].size() <= left.size(); ++i) {
                end += 1 + lines[i].size();
                records = QStringList{"before", "a", "b", "c"}.mid(0, i + 1);
            }
            if (records.isEmpty())
                records = QStringList{"before"};
        }
        if (damage == "folder") {
            QVERIFY(QFile::remove(journal) && QDir().mkdir(journal));
        } else if (left != whole) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(left), left.size());
            file.close();
        }
        const CDataFolderCheck::Result found = CDataFolderCheck::Run(killed);
        QCOMPARE(found.journals.size(), named ? 1 : 0);
        const QString notices = CDataFolderCheck::Notices(found).join("\n");
        if (named) {
            QCOMPARE(found.journals[0].file, journal);
            QCOMPARE(found.journals[0].copy, journal + ".bad");
            QVERIFY2(notices.contains("ProcessInfo.waiting (") && notices.contains("ProcessInfo.waiting.bad"),
                     qPrintable(notices));
            QFile copy(journal + ".bad");
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), left);
        } else {
            QVERIFY2(!notices.contains("ProcessInfo.waiting"), qPrintable(notices));
            QVERIFY(!QFile::exists(journal + ".bad"));
        }
        QCOMPARE(RecordsAfterStart(killed), records);
        QCOMPARE(QFileInfo(journal).isDir(), damage == "folder");
        QVERIFY(damage == "folder" || !QFile::exists(journal));
        // A start after it writes nothing twice and names nothing again.
        QCOMPARE(RecordsAfterStart(killed), records);
        QVERIFY(CDataFolderCheck::Run(killed).journals.isEmpty());
    }

    // SQLite calls a database busy also on a file system that refuses file locks, where no other
    // program holds it and no later start does better. The start's look names that refusal for both
    // record databases without waiting for another program, and leaves them as they are; the close
    // says the records that wait are kept for a move of the folder. A database another program holds
    // is still in use, its records written at the next start.
    void lockRefusingFileSystemToldFromBusy_data()
    {
        QTest::addColumn<bool>("refused"); // false: held by another program
        QTest::newRow("the file system refuses locks") << true;
        QTest::newRow("another program holds the log") << false;
    }
    void lockRefusingFileSystemToldFromBusy()
    {
        QFETCH(bool, refused);
        if (refused && !CLockRefusal::Available())
            QSKIP("the lock-refusing file system is not preloaded");
        const QString log = m_folder + "/ProcessInfo.db";
        const QString index = m_folder + "/StoryageInfo.db";
        QVERIFY(m_db->InsertOperation(Slot(0, 0, 0, kBase), "history"));
        QVERIFY(QFile::copy(log, index));
        const QByteArray before = docfixture::ReadFile(log);
        std::unique_ptr<CLockRefusal> refusal;
        std::unique_ptr<HeldDatabase> held;
        if (refused) {
            refusal = std::make_unique<CLockRefusal>(m_folder);
        } else {
            held = std::make_unique<HeldDatabase>(m_folder);
            QVERIFY(held->held());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ProcessInfo.db is in use by another program"));
        }

        QElapsedTimer took;
        took.start();
        const CDataFolderCheck::Result r = CDataFolderCheck::Run(m_folder, {}, refused ? 30000 : 300);
        QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(r.databases.isEmpty() && r.unchecked.isEmpty());
        const QString notices = CDataFolderCheck::Notices(r).join("\n");
        if (refused) {
            QCOMPARE(r.locksRefused.size(), 2);
            QVERIFY(r.busy.isEmpty());
            QVERIFY2(notices.contains("refuses file locks") && notices.contains("ProcessInfo.db")
                         && notices.contains("StoryageInfo.db") && !notices.contains("in use by another program"),
                     qPrintable(notices));
        } else {
            QCOMPARE(r.busy.size(), 1);
            QVERIFY(r.locksRefused.isEmpty());
            QVERIFY2(!notices.contains("refuses file locks"), qPrintable(notices));
        }
        QCOMPARE(docfixture::ReadFile(log), before);

        QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase + 1), "waits"));
        const CPendingOperations::Summary waiting = m_db->Pending().Finish(CPendingOperations::kBusyMs);
        QCOMPARE(waiting.Total(), 1);
        QCOMPARE(waiting.keptIn, m_folder + "/" + CPendingOperations::kJournalName);
        QCOMPARE(waiting.locksRefused, refused);
    }

    // The retry writes waiting records on its own as soon as the database takes them again.
    void retryWritesOnceTheDatabaseTakesThem()
    {
        m_db->Pending().SetRetryMs(20);
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "a"));
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase + 1), "b"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(Peek({"SELECT description FROM operaterguard ORDER BY id"}), QStringList({"a", "b"}),
                                  30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_db->UnwrittenOperations(), 0, 30000);
        QVERIFY(!QFile::exists(m_folder + "/" + CPendingOperations::kJournalName));
    }

    // A kill between the transaction that took a journal's records and the journal's removal
    // leaves the journal behind: the database names it as taken, so no start reads it again, and
    // a write that meets it when the database was unreadable at start writes nothing twice.
    void takenJournalNotReadAgain()
    {
        const QString journal = m_folder + "/" + CPendingOperations::kJournalName;
        QByteArray left;
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "a"));
            QFile f(journal);
            QVERIFY(f.open(QIODevice::ReadOnly));
            left = f.readAll();
        }
        QVERIFY(m_db->RecordOperation(Slot(0, 0, 0, kBase + 1), "b"));
        QVERIFY(!QFile::exists(journal));
        m_db.reset();
        {
            QFile f(journal);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(left) == left.size());
        }
        QCOMPARE(RecordsAfterStart(m_folder), QStringList({"a", "b"}));
        QVERIFY(!QFile::exists(journal));

        // The same check inside the transaction: nothing is written when a journal read is taken.
        const QString token = QJsonDocument::fromJson(left).object().value("token").toString();
        QVERIFY(!token.isEmpty());
        CProcessInfoDb db;
        db.SetCurrentUser("guard");
        QVERIFY(db.Open(m_folder));
        CProcessInfoDb::WaitingWrite w;
        OperationRow again;
        again.time = kBase;
        again.description = "a";
        w.commit << again;
        w.loaded << "another" << token;
        QVERIFY(!db.WriteWaiting(w, 1000));
        QCOMPARE(w.loadedTaken, token);
        w.loaded = QStringList{"another"};
        QVERIFY(db.WriteWaiting(w, 1000));
        QCOMPARE(w.loadedTaken, QString());
        // A journal not taken does not hold the write back.
        QCOMPARE(Peek({"SELECT description FROM operaterguard ORDER BY id"}), QStringList({"a", "b", "a"}));
    }

    // A journal of waiting records left by a run: count records of guard, texts r0, r1, ...
    static void LeaveJournal(const QString& folder, int count)
    {
        COperationJournal::Content left;
        left.token = QString("left-%1").arg(count);
        for (int i = 0; i < count; ++i) {
            COperationJournal::Row row;
            row.row.user = "guard";
            row.row.time = kBase;
            row.row.description = QString("r%1").arg(i);
            row.saved = true;
            left.rows << row;
        }
        QVERIFY(COperationJournal::Write(folder + "/" + CPendingOperations::kJournalName, left));
    }

    // What adding one record costs while the database refuses and `waiting` records wait: the
    // second record of the refusal is measured (the first finds out that it refuses).
    CPendingOperations::Work CostOfOneMore(int waiting)
    {
        const QString folder = m_folder + QString("/cost%1").arg(waiting);
        if (!QDir().mkpath(folder))
            return {};
        LeaveJournal(folder, waiting);
        const HeldDatabase held(folder);
        if (!held.held())
            return {};
        CProcessInfoDb db;
        db.SetCurrentUser("guard");
        db.Open(folder);
        db.Pending().SetRetryMs(3600 * 1000);      // the retry stays out of the count
        db.Pending().SetRecordLimit(waiting + 10); // none dropped
        db.RecordOperation(Slot(0, 0, 0, kBase), "first");
        const CPendingOperations::Work before = db.Pending().WorkDone();
        db.RecordOperation(Slot(0, 0, 0, kBase), "second");
        const CPendingOperations::Work after = db.Pending().WorkDone();
        if (db.UnwrittenOperations() != waiting + 2)
            return {};
        // The journal holds every record, read whole by the reader.
        const COperationJournal::Reading journal = COperationJournal::Read(folder + "/"
                                                                           + CPendingOperations::kJournalName);
        if (journal.state != COperationJournal::State::Whole || journal.content.rows.size() != waiting + 2
            || journal.content.rows.last().row.description != "second")
            return {};
        return {after.journalBytes - before.journalBytes, after.journalSyncs - before.journalSyncs,
                after.callerWaitMs - before.callerWaitMs};
    }

    // While the database refuses, a record costs the caller the same work however many wait: no
    // wait for the busy database, and the journal grows by that record only (not written whole).
    void addingARecordCostsTheSameHoweverManyWait()
    {
        m_db.reset(); // one database object per thread's connection
        const CPendingOperations::Work few = CostOfOneMore(100);
        const CPendingOperations::Work many = CostOfOneMore(10000);
        QVERIFY(few.journalBytes > 0);
        QVERIFY(many.journalBytes > 0);
        // 100 times the records waiting: the same bytes, give or take the longer counter in a text.
        QVERIFY2(many.journalBytes * 10 <= few.journalBytes * 12,
                 qPrintable(
                     QString("%1 bytes with 100 waiting, %2 with 10000").arg(few.journalBytes).arg(many.journalBytes)));
        QCOMPARE(few.callerWaitMs, 0);
        QCOMPARE(many.callerWaitMs, 0);
    }

    // Records appended to the journal are put on the disk by the retry thread, and once the
    // database takes writes again every record goes in, in order, the journal gone.
    void appendedRecordsSyncedAndWrittenInOrder()
    {
        LeaveJournal(m_folder, 3);
        m_db.reset();
        const QString journal = m_folder + "/" + CPendingOperations::kJournalName;
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            m_db = std::make_unique<CProcessInfoDb>();
            m_db->SetCurrentUser("guard");
            m_db->Open(m_folder);
            m_db->Pending().SetRetryMs(3600 * 1000);
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "a"));
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "b"));
            QTRY_VERIFY_WITH_TIMEOUT(m_db->Pending().WorkDone().journalSyncs > 0, 30000);
            const COperationJournal::Reading read = COperationJournal::Read(journal);
            QCOMPARE(read.state, COperationJournal::State::Whole);
            QCOMPARE(read.content.token, QString("left-3"));
            QStringList texts;
            for (const COperationJournal::Row& r : read.content.rows)
                texts << r.row.description;
            QCOMPARE(texts, QStringList({"r0", "r1", "r2", "a", "b"}));
            m_db->Pending().SetRetryMs(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_db->UnwrittenOperations(), 0, 30000);
        QCOMPARE(Peek({"SELECT description FROM operaterguard ORDER BY id"}),
                 QStringList({"r0", "r1", "r2", "a", "b"}));
        QVERIFY(!QFile::exists(journal));
    }

    // Past the limit of waiting records one more is dropped: said once (the notice is called once
    // and TakeDropped tells it once), not again for the next drops, and again after the database
    // took what waited and drops begin anew.
    void dropsToldOncePerRefusal()
    {
        CPendingOperations& pending = m_db->Pending();
        pending.SetRetryMs(3600 * 1000);
        pending.SetRecordLimit(3);
        std::atomic<int> notices{0};
        pending.SetNotice(this, [&notices] { ++notices; });
        int waited = 0;
        for (int round = 0; round < 2; ++round) {
            {
                const HeldDatabase held(m_folder);
                QVERIFY(held.held());
                for (int i = 0; i < 3; ++i)
                    QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), QString("kept%1").arg(i)));
                QVERIFY(!pending.TakeDropped(&waited)); // none dropped yet
                QCOMPARE(notices.load(), round);
                QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "dropped"));
                QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "dropped too"));
                QCOMPARE(notices.load(), round + 1);
                QVERIFY(pending.TakeDropped(&waited));
                QCOMPARE(waited, 3);
                QVERIFY(!pending.TakeDropped(&waited));
                QCOMPARE(m_db->UnwrittenOperations(), 3);
            }
            pending.Settle(CSqlConnection::kBusyTimeoutMs);
            QCOMPARE(m_db->UnwrittenOperations(), 0);
        }
        pending.ClearNotice(this);
        QCOMPARE(Peek({"SELECT count(*) FROM operaterguard WHERE description LIKE 'dropped%'"}), QStringList({"0"}));
        QCOMPARE(Peek({"SELECT count(*) FROM operaterguard WHERE description LIKE 'kept%'"}), QStringList({"6"}));
    }

    // Records kept nowhere are noticed as it happens, once, without anything else asking.
    void keptNowhereNoticedAsItHappens()
    {
        const QString journal = m_folder + "/" + CPendingOperations::kJournalName;
        QVERIFY(QDir().mkdir(journal));
        std::atomic<int> notices{0};
        m_db->Pending().SetNotice(this, [&notices] { ++notices; });
        {
            const HeldDatabase held(m_folder);
            QVERIFY(held.held());
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "a"));
            QCOMPARE(notices.load(), 1);
            QVERIFY(!m_db->RecordOperation(Slot(0, 0, 0, kBase), "b"));
            QCOMPARE(notices.load(), 1); // not taken yet, but said already
            CPendingOperations::Unkept unkept;
            QVERIFY(m_db->Pending().TakeUnkept(&unkept));
            QCOMPARE(unkept.records, 2);
        }
        // The database takes them again: the caller's write puts every record in, nothing is said.
        QVERIFY(m_db->RecordOperation(Slot(0, 0, 0, kBase), "c"));
        QCOMPARE(notices.load(), 1);
        m_db->Pending().ClearNotice(this);
        QCOMPARE(Peek({"SELECT description FROM operaterguard ORDER BY id"}), QStringList({"a", "b", "c"}));
    }
};

QTEST_GUILESS_MAIN(TestProcessInfoDb)
#include "test_processinfodb.moc"
