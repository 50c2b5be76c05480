/*
 * Drives the static XMLViewInfo calls against a real viewinfo.xml in a temporary tree and checks
 * return codes, loaded records and often the exact bytes on disk. The tree is set up once, then
 * the document is removed before each case, so a case either writes its own or lets the class
 * create one. Nothing is held between calls on the test's side: what one call saved is seen by
 * loading it again or reading the file. Expected codes are 0 for success, -1 for an id that is not
 * there and -102 for a file that cannot be taken as a view document.
 */
#include <QtTest>

#include "core/appcontext.h"
#include "docfixture.h"
#include "data/xmldocfile.h"
#include "data/xmlviewinfo.h"

using docfixture::ReadFile;
using docfixture::WriteFile;

namespace {
// Must stay above kDefault, which is built from it at start-up: constants of one file are
// initialised in the order they are defined.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
// Compared byte for byte, so the indentation, the space before each "/>" and the spelling
// ViewGroud are part of the format being checked.
const QByteArray kDefault = kHeader
    + "<ViewInfo>\n    <MaxID value=\"0\" />\n    <ViewGroud />\n    <View />\n</ViewInfo>\n";

// Fills all seven fields, so each attribute in the expected text has a value; only window number
// and device differ between calls.
CViewWndRecord Wnd(const QString& no, const QString& dev)
{
    CViewWndRecord w;
    w.WndNo = no;
    w.RealPlayType = "1";
    w.DevID = dev;
    w.ChannelNo = "0";
    w.PlayStatus = "1";
    w.ShowType = "0";
    w.NerverFocus = "2";
    return w;
}
} // namespace

class TestViewInfo : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;
    QString m_path;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_root.path()).mkpath("bin"));
        QVERIFY(QDir(m_root.path()).mkpath("Organization"));
        // Has to come before FilePath(), whose result depends on it: with <root>/bin as program
        // folder the path is <root>/Organization/viewinfo.xml.
        CAppContext::SetProgramFolder(m_root.path() + "/bin");
        m_path = XMLViewInfo::FilePath();
        QCOMPARE(m_path, QDir(m_root.path()).absoluteFilePath("Organization/viewinfo.xml"));
    }
    // Qt Test calls this before every case, so the cases do not depend on their order.
    void init()
    {
        QFile::remove(m_path);
        QFile::remove(m_path + ".bad");
    }

    void missingFileGetsDefault()
    {
        QMap<QString, QString> groups;
        QCOMPARE(XMLViewInfo::GetGroups(groups), 0);
        QVERIFY(groups.isEmpty());
        QCOMPARE(ReadFile(m_path), kDefault);
        // Masks out the two read bits and compares with the empty set: neither group nor others
        // may read the new file.
        QCOMPARE(QFile(m_path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    void firstRunSequenceAndIds()
    {
        QCOMPARE(XMLViewInfo::CreateDefaultFile(), 0);
        QCOMPARE(ReadFile(m_path), kDefault);
        // Groups and views draw from one counter, and MaxID holds the next free id, not the
        // highest used. The group takes 0, the view takes 1, and the file ends with MaxID 2.
        QCOMPARE(XMLViewInfo::AddGroup(QString::fromUtf8("Gruppe \xc3\xbc")), 0);
        CViewRecord view;
        view.id = "77"; // not used: the document hands out the id
        view.Groudid = "0";
        view.ScreenNumber = "4";
        view.Name = "v1";
        view.windows << Wnd("0", "5") << Wnd("3", "6");
        QCOMPARE(XMLViewInfo::AddView(view), 0);
        QCOMPARE(ReadFile(m_path),
                 kHeader
                     + "<ViewInfo>\n    <MaxID value=\"2\" />\n    <ViewGroud>\n"
                       "        <Groud id=\"0\" Name=\"Gruppe \xc3\xbc\" />\n    </ViewGroud>\n    <View>\n"
                       "        <monitor id=\"1\" Groudid=\"0\" ScreenNumber=\"4\" Name=\"v1\">\n"
                       "            <Wnd WndNo=\"0\" RealPlayType=\"1\" DevID=\"5\" ChannelNo=\"0\" PlayStatus=\"1\" "
                       "ShowType=\"0\" NerverFocus=\"2\" />\n"
                       "            <Wnd WndNo=\"3\" RealPlayType=\"1\" DevID=\"6\" ChannelNo=\"0\" PlayStatus=\"1\" "
                       "ShowType=\"0\" NerverFocus=\"2\" />\n"
                       "        </monitor>\n    </View>\n</ViewInfo>\n");

        CViewRecord loaded;
        // The window put in beforehand stays at index 0 and the two from the file land at 1 and 2,
        // so a caller that reuses a record must clear its windows first.
        loaded.windows << Wnd("9", "9");
        QCOMPARE(XMLViewInfo::LoadView(loaded, "1"), 0);
        QCOMPARE(loaded.id, QStringLiteral("1"));
        QCOMPARE(loaded.Name, QStringLiteral("v1"));
        QCOMPARE(loaded.windows.size(), 3); // appended after what the record held
        QCOMPARE(loaded.windows[2].WndNo, QStringLiteral("3"));
        CViewRecord none;
        QCOMPARE(XMLViewInfo::LoadView(none, "0"), -1); // a group id is no view id
        QVERIFY(none.id.isEmpty());
    }

    void groupsAndViewsQueries()
    {
        QVERIFY(WriteFile(
            m_path,
            kHeader
                + "<ViewInfo><MaxID value=\"11\" /><ViewGroud>"
                  "<Groud id=\"2\" Name=\"two\" /><Groud id=\"10\" Name=\"ten\" /><Groud id=\"3\" Name=\"\" />"
                  "</ViewGroud><View>"
                  "<monitor id=\"4\" Groudid=\"2\" ScreenNumber=\"1\" Name=\"a\"><Wnd WndNo=\"0\" /></monitor>"
                  "<monitor id=\"5\" Groudid=\"10\" ScreenNumber=\"1\" Name=\"b\" />"
                  "<monitor id=\"6\" Groudid=\"2\" ScreenNumber=\"1\" Name=\"c\" />"
                  "</View></ViewInfo>"));
        QMap<QString, QString> groups;
        QCOMPARE(XMLViewInfo::GetGroups(groups), 0);
        // QMap sorts its string keys as text, which puts "10" before "2"; neither file order nor
        // numeric order survives.
        QCOMPARE(groups.keys(), (QStringList{"10", "2", "3"}));
        QMap<QString, QString> views;
        QCOMPARE(XMLViewInfo::GetViewsOfGroup(views, "2"), 0);
        QCOMPARE(views.values(), (QStringList{"a", "c"}));
        QVERIFY(XMLViewInfo::ViewNameExists("b"));
        QVERIFY(!XMLViewInfo::ViewNameExists("two"));
        QVERIFY(XMLViewInfo::GroupNameExists("ten"));
        QVERIFY(!XMLViewInfo::GroupNameExists("")); // an empty name never matches, not even an empty one

        CViewRecord a;
        QCOMPARE(XMLViewInfo::LoadView(a, "4"), 0);
        QCOMPARE(a.windows.size(), 1);
        // The Wnd element carries only WndNo; an absent attribute loads as an empty string and
        // does not fail the load.
        QVERIFY(a.windows[0].NerverFocus.isEmpty());

        const QByteArray before = ReadFile(m_path);
        QCOMPARE(XMLViewInfo::RenameGroup("99", "x"), -1);
        QCOMPARE(XMLViewInfo::DeleteView("99"), -1);
        QCOMPARE(XMLViewInfo::DeleteGroup(""), -1);
        QCOMPARE(ReadFile(m_path), before); // nothing written

        QCOMPARE(XMLViewInfo::DeleteGroup("2"), 0);
        // Cleared so that the check cannot be met or spoiled by entries from the earlier call.
        groups.clear();
        XMLViewInfo::GetGroups(groups);
        QCOMPARE(groups.keys(), (QStringList{"10", "3"}));
        views.clear();
        XMLViewInfo::GetViewsOfGroup(views, "2");
        QVERIFY(views.isEmpty()); // a group's views go with it, and free their names
        QVERIFY(!XMLViewInfo::ViewNameExists("a"));
        QVERIFY(!XMLViewInfo::ViewNameExists("c"));
        QVERIFY(XMLViewInfo::ViewNameExists("b")); // another group's view stays
        QCOMPARE(XMLViewInfo::RenameView("5", "renamed"), 0);
        QVERIFY(XMLViewInfo::ViewNameExists("renamed"));
        QCOMPARE(XMLViewInfo::DeleteView("5"), 0);
        QVERIFY(!XMLViewInfo::ViewNameExists("renamed"));
    }

    void idsStayUniqueWhenCounterIsLost()
    {
        QVERIFY(WriteFile(
            m_path,
            kHeader
                + "<ViewInfo><ViewGroud><Groud id=\"0\" Name=\"g\" /></ViewGroud>"
                  "<View><monitor id=\"4\" Groudid=\"0\" ScreenNumber=\"1\" Name=\"a\" /></View></ViewInfo>"));
        // Without MaxID the next id comes from the ids in use, across both kinds: the group has 0
        // and the view 4, so the new group gets 5 and 6 is written as the counter.
        QCOMPARE(XMLViewInfo::AddGroup("h"), 0);
        QMap<QString, QString> groups;
        XMLViewInfo::GetGroups(groups);
        QCOMPARE(groups.value("5"), QStringLiteral("h"));
        QVERIFY(ReadFile(m_path).contains("<MaxID value=\"6\" />"));
    }

    void unreadableFileIsKept()
    {
        const QByteArray junk = "<ViewInfo><MaxID value=\"3\"><ViewGroud>";
        QVERIFY(WriteFile(m_path, junk));
        QMap<QString, QString> groups;
        QCOMPARE(XMLViewInfo::GetGroups(groups), -102);
        QCOMPARE(XMLViewInfo::AddGroup("g"), -102);
        CViewRecord v;
        v.Name = "v";
        QCOMPARE(XMLViewInfo::AddView(v), -102);
        QCOMPARE(XMLViewInfo::DeleteGroup("0"), -102);
        // This call returns only a bool, so an unreadable file looks the same as a name that is
        // not taken.
        QVERIFY(!XMLViewInfo::GroupNameExists("g"));
        QCOMPARE(ReadFile(m_path), junk);
        QCOMPARE(ReadFile(m_path + ".bad"), junk);
        QVERIFY(!QFile::exists(m_path + ".bad.1")); // one copy however often it is met

        QVERIFY(WriteFile(m_path, kHeader + "<Other />")); // well-formed, but not a view document
        QCOMPARE(XMLViewInfo::AddGroup("g"), -102);
        QCOMPARE(ReadFile(m_path), kHeader + "<Other />");
        QCOMPARE(ReadFile(m_path + ".bad"), junk); // an earlier copy of other content stays
        QCOMPARE(ReadFile(m_path + ".bad.1"), kHeader + "<Other />");
        // init() removes only the plain .bad copy, so this case clears its numbered one itself.
        QFile::remove(m_path + ".bad.1");
    }
};

QTEST_GUILESS_MAIN(TestViewInfo)
#include "test_viewinfo.moc"
