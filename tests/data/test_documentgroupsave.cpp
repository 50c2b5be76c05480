// Documents saved as one: when a later file cannot be written, the files written before it get
// their exact old bytes back (or go again when there were none) and their undo runs; a file that
// cannot be put back is named.
#include <QtTest>

#include "core/privatefile.h"
#include "data/datafile.h"
#include "data/documentgroupsave.h"
#include "docfixture.h"

namespace {
const QByteArray kNone = "<none>";
const QByteArray kDir = "<dir>";
const QByteArray kMissingFolder = "<missing folder>";

// What is at path: its bytes, "<none>" or "<dir>".
QByteArray State(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return kDir;
    if (!info.exists())
        return kNone;
    return docfixture::ReadFile(path);
}
} // namespace

class TestDocumentGroupSave : public QObject
{
    Q_OBJECT
private slots:
    void saveAsOne_data()
    {
        QTest::addColumn<QByteArrayList>("before"); // files a, b, c
        QTest::addColumn<int>("blocked");           // after its write, this file cannot be written again
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("notPutBack");
        QTest::addColumn<QString>("writes");
        QTest::addColumn<QString>("undos");
        QTest::addColumn<QByteArrayList>("after");
        // Old bytes no document parser would keep as they are.
        const QByteArray odd("old a\r\n\0\t <x/>", 15);
        QTest::newRow("all written") << QByteArrayList{odd, kNone, "old c"} << -1 << true << ""
                                     << ""
                                     << "a b c"
                                     << "" << QByteArrayList{"new a", "new b", "new c"};
        QTest::newRow("the last in place of a folder: the others put back exactly")
            << QByteArrayList{odd, kNone, kDir} << -1 << false << "c"
            << ""
            << "a b"
            << "b a" << QByteArrayList{odd, kNone, kDir};
        QTest::newRow("a write that fails: the later ones not written")
            << QByteArrayList{"old a", kMissingFolder, "old c"} << -1 << false << "b"
            << ""
            << "a b"
            << "a" << QByteArrayList{"old a", kNone, "old c"};
        QTest::newRow("the first fails: nothing written")
            << QByteArrayList{kDir, "old b", "old c"} << -1 << false << "a"
            << ""
            << ""
            << "" << QByteArrayList{kDir, "old b", "old c"};
        QTest::newRow("a file that cannot be put back is named, its undo not run")
            << QByteArrayList{"old a", "old b", kDir} << 0 << false << "c"
            << "a"
            << "a b"
            << "b" << QByteArrayList{kDir, "old b", kDir};
    }
    void saveAsOne()
    {
        QFETCH(QByteArrayList, before);
        QFETCH(int, blocked);
        QFETCH(bool, written);
        QFETCH(QString, failed);
        QFETCH(QString, notPutBack);
        QFETCH(QString, writes);
        QFETCH(QString, undos);
        QFETCH(QByteArrayList, after);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList names{"a", "b", "c"};
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray& content = before.at(i);
            QString path = dir.filePath(names[i] + QStringLiteral(".xml"));
            if (content == kMissingFolder)
                path = dir.filePath(QStringLiteral("gone/") + names[i] + QStringLiteral(".xml"));
            else if (content == kDir)
                QVERIFY(QDir().mkpath(path));
            else if (content != kNone)
                QVERIFY(docfixture::WriteFile(path, content));
            paths << path;
        }
        QStringList writeCalls;
        QStringList undoCalls;
        CDocumentGroupSave save;
        for (int i = 0; i < names.size(); ++i) {
            const QString path = paths[i];
            const QString name = names[i];
            save.Add(
                path,
                [&, path, name, i] {
                    writeCalls << name;
                    const QByteArray bytes = "new " + name.toLatin1();
                    if (!CDataFile::WritePrivate(path, bytes.constData(), bytes.size()))
                        return false;
                    // A file that turned into a folder with content: no write replaces it.
                    if (i == blocked)
                        return QFile::remove(path) && QDir().mkpath(path + QStringLiteral("/inside"));
                    return true;
                },
                [&undoCalls, name] { undoCalls << name; });
        }
        QCOMPARE(save.Run(), written);
        QCOMPARE(writeCalls.join(QLatin1Char(' ')), writes);
        QCOMPARE(undoCalls.join(QLatin1Char(' ')), undos);
        QCOMPARE(save.FailedPath(), failed.isEmpty() ? QString() : paths[names.indexOf(failed)]);
        QStringList expectNotPutBack;
        for (const QString& n : notPutBack.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            expectNotPutBack << paths[names.indexOf(n)];
        QCOMPARE(save.NotPutBack(), expectNotPutBack);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(State(paths[i]), after.at(i));
    }

    // Putting a group back is as durable as saving it: the folder's entries reach the disk after
    // each write, after the file of a document that had none is removed again, and after each old
    // content is back.
    void putBackReachesTheDisk()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString a = dir.filePath(QStringLiteral("a.xml"));
        const QString b = dir.filePath(QStringLiteral("b.xml"));
        const QString c = dir.filePath(QStringLiteral("c.xml"));
        QVERIFY(docfixture::WriteFile(a, "old a"));
        QVERIFY(QDir().mkpath(c)); // no write replaces it
        QStringList told;          // a and b as they were when the folder was synced
        CPrivateFile::SetFolderSynced([&](const QString& folder) {
            if (folder == QDir(dir.path()).absolutePath())
                told << QString::fromLatin1(State(a) + ',' + State(b));
        });
        CDocumentGroupSave save;
        for (const QString& path : {a, b, c})
            save.Add(path, [path] {
                const QByteArray bytes = "new " + QFileInfo(path).baseName().toLatin1();
                return CDataFile::WritePrivate(path, bytes.constData(), bytes.size());
            });
        const bool written = save.Run();
        CPrivateFile::SetFolderSynced(nullptr);
        QVERIFY(!written);
        QCOMPARE(told, (QStringList{"new a,<none>", "new a,new b", "new a,<none>", "old a,<none>"}));
    }
};

QTEST_MAIN(TestDocumentGroupSave)
#include "test_documentgroupsave.moc"
