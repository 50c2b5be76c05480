// The backup program's index rows when the index refuses them (an insert refused, a full disk):
// each refused row is said and kept, and goes in, in its order, once the index takes rows again.
#include "indexsql.h"
#include "kelvoindex.h"

#include "filesizelimit.h"
#include "foldermark.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QStringList IndexedFiles(const QString& data)
{
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test"));
        db.setDatabaseName(data + QStringLiteral("/StoryageInfo.db"));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT filePath FROM TimeRecord ORDER BY id"), db);
            while (q.next())
                names << QFileInfo(q.value(0).toString()).fileName();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test"));
    return names;
}

// count finished files of 4 KB in dir, ten minutes each, and their rows.
QList<CKelvoIndex::Row> FinishedFiles(const QTemporaryDir& dir, int count)
{
    QList<CKelvoIndex::Row> rows;
    for (int i = 0; i < count; ++i) {
        CKelvoIndex::Row row;
        row.deviceId = 7;
        row.channel = 1;
        row.start = 1700000000 + i * 600;
        row.end = row.start + 600;
        row.path = dir.filePath(QStringLiteral("7_Gate_2_1_%1.avi").arg(i));
        QFile file(row.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'v')) != 4096)
            return {};
        rows << row;
    }
    return rows;
}

} // namespace

class TestKelvoIndex : public QObject
{
    Q_OBJECT
private slots:
    // The first start after the upgrade: rows of the last release in the record folder, no mark
    // known. With its disk away (the empty mount point) the folder takes nothing and no mark; with
    // its rows' files there it is the record disk and gets its mark, noted for the client too.
    void firstStartAfterTheUpgrade_data()
    {
        QTest::addColumn<bool>("diskThere");
        QTest::newRow("disk away") << false;
        QTest::newRow("disk there") << true;
    }
    void firstStartAfterTheUpgrade()
    {
        QFETCH(bool, diskThere);
        QTemporaryDir data, records;
        QVERIFY(data.isValid() && records.isValid());
        const QList<CKelvoIndex::Row> rows = FinishedFiles(records, 3);
        QCOMPARE(rows.size(), 3);
        {
            CKelvoIndex index(data.path());
            QString error;
            for (const CKelvoIndex::Row& row : rows)
                QVERIFY2(index.Insert(row, &error), qPrintable(error));
        }
        QVERIFY(!QFile::exists(CFolderMark::PathIn(records.path()))); // the last release left none
        if (!diskThere)
            for (const CKelvoIndex::Row& row : rows)
                QVERIFY(QFile::remove(row.path));
        CKelvoIndex index(data.path());
        QString error;
        QCOMPARE(index.ClaimFolder(records.path(), &error), diskThere);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(CFolderMark::Read(records.path()).isEmpty(), !diskThere);
        if (!diskThere)
            QVERIFY(QDir(records.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        else
            QCOMPARE(index.ClaimedMark(), CFolderMark::Read(records.path()));
    }

    void refusedRowsKept_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("resumeByInsert"); // the next finished file, or the retry of the tick
        for (const char* refusal : {"insert refused", "full disk"}) {
            QTest::addRow("%s, then the next file", refusal) << refusal << true;
            QTest::addRow("%s, then the retry", refusal) << refusal << false;
        }
    }
    void refusedRowsKept()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, resumeByInsert);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.path();
        const QList<CKelvoIndex::Row> rows = FinishedFiles(dir, 4);
        QCOMPARE(rows.size(), 4);
        CKelvoIndex index(data);
        QString error;
        QVERIFY2(index.Insert(rows[0], &error), qPrintable(error));

        std::unique_ptr<CFileSizeLimit> fullDisk;
        if (refusal == QLatin1String("full disk")) {
            fullDisk = std::make_unique<CFileSizeLimit>(0);
            QVERIFY(fullDisk->IsSet());
        } else {
            QVERIFY(ExecIndex(data,
                              QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TimeRecord "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        }
        for (int i = 1; i <= 2; ++i) {
            error.clear();
            QVERIFY(!index.Insert(rows[i], &error));
            QVERIFY(!error.isEmpty());
            QCOMPARE(index.KeptCount(), i);
        }
        QCOMPARE(index.RetryKept(&error), 2);
        fullDisk.reset();
        QCOMPARE(IndexedFiles(data), QStringList{"7_Gate_2_1_0.avi"});

        if (refusal != QLatin1String("full disk"))
            QVERIFY(ExecIndex(data, QStringLiteral("DROP TRIGGER refuse")));
        if (resumeByInsert) {
            QVERIFY2(index.Insert(rows[3], &error), qPrintable(error));
        } else {
            QCOMPARE(index.RetryKept(&error), 0);
            QVERIFY2(index.Insert(rows[3], &error), qPrintable(error));
        }
        QCOMPARE(index.KeptCount(), 0);
        // Every row once, in the order the files were finished.
        QCOMPARE(IndexedFiles(data),
                 QStringList({"7_Gate_2_1_0.avi", "7_Gate_2_1_1.avi", "7_Gate_2_1_2.avi", "7_Gate_2_1_3.avi"}));
    }

    // Refused rows wait up to a bound: a row refused past it is dropped (its file stays on disk)
    // and named; the kept ones go in, in order, once the index takes rows again.
    void keptRowsBounded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.path();
        CKelvoIndex index(data);
        index.SetKeptLimit(2);
        const QList<CKelvoIndex::Row> rows = FinishedFiles(dir, 6);
        QCOMPARE(rows.size(), 6);
        QStringList names;
        for (const CKelvoIndex::Row& row : rows)
            names << QFileInfo(row.path).fileName();
        QString error;
        QVERIFY2(index.Insert(rows[0], &error), qPrintable(error));
        QVERIFY(ExecIndex(data,
                          QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TimeRecord "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        for (int i = 1; i <= 4; ++i) {
            error.clear();
            QVERIFY(!index.Insert(rows[i], &error));
            QVERIFY(!error.isEmpty());
        }
        QCOMPARE(index.KeptCount(), 2);
        QCOMPARE(index.TakeDropped(), QStringList({rows[3].path, rows[4].path}));
        QCOMPARE(index.TakeDropped(), QStringList()); // each said once
        QVERIFY(ExecIndex(data, QStringLiteral("DROP TRIGGER refuse")));
        QVERIFY2(index.Insert(rows[5], &error), qPrintable(error));
        QCOMPARE(index.KeptCount(), 0);
        QCOMPARE(IndexedFiles(data), QStringList({names[0], names[1], names[2], names[5]}));
    }
};

QTEST_GUILESS_MAIN(TestKelvoIndex)
#include "test_kelvoindex.moc"
