/*
 * Exercises the user name list in memory and through its XML file. Entries are added, looked up,
 * erased during a walk, saved and loaded again, and the saved bytes are compared exactly.
 * Table-driven cases then pin which result code, surviving entries and next id each faulty or
 * unusual document leaves behind. A load that finds unusable content marks the list as damaged,
 * and a plain save then refuses to overwrite the file.
 */
#include <QtTest>

#include "docfixture.h"
#include "data/usernamelist.h"
#include "data/xmldocfile.h"

using docfixture::ReadFile;
using docfixture::WriteFile;

namespace {
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Flattens the list into text such as "1=a 3=c" so that ids, names and order are compared in one
// check. The walk stops at the first non-zero result, so an empty list gives an empty string.
QString Names(CUserNameList& list)
{
    QStringList out;
    USER_LIST_ITEM item;
    for (int r = list.GetFirst(item); r == 0; r = list.GetNext(item, false))
        out << QStringLiteral("%1=%2").arg(item.UserID).arg(item.UserName);
    return out.join(' ');
}
} // namespace

class TestUserNameList : public QObject
{
    Q_OBJECT
private:
    // Shared by the test functions of this object, so each uses file names of its own.
    QTemporaryDir m_dir;
    QByteArray Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toUtf8(); }

private slots:
    void roundTrip()
    {
        CUserNameList list;
        USER_LIST_ITEM admin;
        admin.UserName = "admin";
        // Add returns the id it assigned, or -1 on rejection. Rejected entries use up no id: after
        // two refusals the next name still gets 2.
        QCOMPARE(list.Add(admin), 1);
        USER_LIST_ITEM same;
        same.UserName = "Admin";
        QCOMPARE(list.Add(same), -1); // letter case ignored
        USER_LIST_ITEM empty;
        QCOMPARE(list.Add(empty), -1);
        USER_LIST_ITEM bob;
        // The literal is split because a hex escape takes in every hex digit that follows;
        // unsplit, the letter b would become part of \xb6.
        bob.UserName = QString::fromUtf8("b\xc3\xb6"
                                         "b");
        QCOMPARE(list.Add(bob), 2);
        QCOMPARE(list.DeleteByName("Admin"), -1); // deleting compares exactly
        QCOMPARE(list.DeleteByName(""), -1);
        QVERIFY(!list.Contains(""));

        const QByteArray path = Path("userlist.xml");
        QCOMPARE(list.SaveFile(path.constData()), 0);
        // GlobalID stores the next id to hand out, 3 after ids 1 and 2, and loading restores it
        // through NextId.
        QCOMPARE(ReadFile(path),
                 kHeader
                     + "<Userinfo>\n    <GlobalID ID=\"3\" />\n    <User UserID=\"1\" UserName=\"admin\" />\n"
                       "    <User UserID=\"2\" UserName=\"b\xc3\xb6"
                       "b\" />\n</Userinfo>\n");
        CUserNameList back;
        QCOMPARE(back.LoadFile(path.constData()), 0);
        QCOMPARE(Names(back), Names(list));
        QCOMPARE(back.NextId(), 3);
        USER_LIST_ITEM got;
        QCOMPARE(back.GetById(2, got), 0);
        QCOMPARE(got.UserName, bob.UserName);
        QCOMPARE(back.DeleteById(2), 0);
        QCOMPARE(back.GetById(2, got), -1);
        // The caller owns the object that Clone returns. The clone comes from list, so the
        // deletion made in back does not show in it.
        std::unique_ptr<CUserNameList> clone(list.Clone());
        QCOMPARE(Names(*clone), Names(list));
    }

    // With true, GetNext first erases the entry the walk stands on and then moves on, so the walk
    // survives the deletion. The remaining entries keep their ids.
    void walkWithErase()
    {
        CUserNameList list;
        for (const char* n : {"a", "b", "c", "d"}) {
            USER_LIST_ITEM item;
            item.UserName = n;
            list.Add(item);
        }
        USER_LIST_ITEM item;
        QCOMPARE(list.GetFirst(item), 0);       // a
        QCOMPARE(list.GetNext(item, false), 0); // b
        QCOMPARE(list.GetNext(item, true), 0);  // b erased, c
        QCOMPARE(item.UserName, QStringLiteral("c"));
        QCOMPARE(list.GetNext(item, false), 0); // d
        QCOMPARE(list.GetNext(item, true), -1); // d erased, end
        QCOMPARE(list.GetNext(item, false), -1);
        QCOMPARE(Names(list), QStringLiteral("1=a 3=c"));
    }

    void loadRules_data()
    {
        // QtTest runs loadRules once per row added here. QFETCH finds columns by name, so names
        // and types must match the variables there.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("names");
        QTest::addColumn<int>("nextId");
        // Without GlobalID the next id stays 1 even though id 4 is loaded: it is not derived from
        // the users.
        QTest::newRow("no GlobalID") << QByteArray("<Userinfo><User UserID=\"4\" UserName=\"x\" /></Userinfo>") << 0
                                     << "4=x" << 1;
        // A GlobalID lacking its ID ends the load before the user after it is read.
        QTest::newRow("GlobalID without ID")
            << QByteArray("<Userinfo><GlobalID /><User UserID=\"4\" UserName=\"x\" /></Userinfo>") << -401 << "" << 1;
        // What was read before the faulty user is kept, both the entry 4=x and the next id 9.
        QTest::newRow("User without UserName") << QByteArray(
            "<Userinfo><GlobalID ID=\"9\" /><User UserID=\"4\" UserName=\"x\" /><User UserID=\"5\" /></Userinfo>")
                                               << -402 << "4=x" << 9;
        // A repeated id is no error: y replaces x, the result is 0 and the list does not count as
        // damaged.
        QTest::newRow("same id twice keeps the later") << QByteArray(
            "<Userinfo><User UserID=\"4\" UserName=\"x\" /><User UserID=\"4\" UserName=\"y\" /></Userinfo>")
                                                       << 0 << "4=y" << 1;
        QTest::newRow("no root") << QByteArray("<Other />") << -201 << "" << 1;
    }
    void loadRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(QString, names);
        QFETCH(int, nextId);
        const QByteArray path = docfixture::RowFile(m_dir, "rules").toUtf8();
        QVERIFY(WriteFile(path, kHeader + content));
        CUserNameList list;
        QCOMPARE(list.LoadFile(path.constData()), result);
        QCOMPARE(Names(list), names);
        QCOMPARE(list.NextId(), nextId);
        QCOMPARE(list.IsDamaged(), result != 0);
        if (result != 0) {
            // The refused save leaves the file byte for byte as it was, and a copy of it exists
            // under the .bad name.
            QCOMPARE(list.SaveFile(path.constData()), int(CXmlDocFile::ErrDamaged));
            QCOMPARE(ReadFile(path), kHeader + content);
            QCOMPARE(ReadFile(path + ".bad"), kHeader + content);
        }
    }

    void unreadableFile()
    {
        const QByteArray path = Path("broken.xml");
        QVERIFY(WriteFile(path, "<Userinfo"));
        CUserNameList list;
        QCOMPARE(list.LoadFile(nullptr), -101);
        QCOMPARE(list.LoadFile(path.constData()), -102);
        QCOMPARE(list.SaveFile(path.constData()), int(CXmlDocFile::ErrDamaged));
        QCOMPARE(ReadFile(path), QByteArray("<Userinfo"));
        // A missing file gives the same -102 as an unparsable one but is not damage. Loading it
        // also clears the mark left on this list by broken.xml.
        QCOMPARE(list.LoadFile(Path("missing.xml").constData()), -102);
        QVERIFY(!list.IsDamaged());
    }
};

QTEST_GUILESS_MAIN(TestUserNameList)
#include "test_usernamelist.moc"
