// The SDK list file: which entries are kept, which skipped, and what reaches the store.
#include "logic/sdkinforeader.h"
#include "sdktestutil.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"

#include <QtTest>

namespace {

// Number is taken as text, not as an int, so a row can pass "3x" or a count that disagrees with
// the entries that follow.
QByteArray Net(const QByteArray& number, const QByteArray& entries)
{
    return "<NetSDK><Total Number=\"" + number + "\">" + entries + "</Total></NetSDK>\n";
}

QByteArray Play(const QByteArray& number, const QByteArray& entries)
{
    return "<PlaySDK><Total Number=\"" + number + "\">" + entries + "</Total></PlaySDK>\n";
}

// Rows that only test device entries append this, because a list without a PlaySDK section is not
// read at all and would fail them for the wrong reason.
const QByteArray kNoPlay = Play("0", "");

} // namespace

// Each data row describes a list and the files around it. load() writes both to a folder of the
// row's own, runs a new reader over the list, then compares four results: the kept device entries,
// the kept player entries, what the store holds, and how many problems were noted. Comparing the
// reader's list and the store separately shows when an entry reaches one but not the other. The
// reload test instead uses one reader several times, to show what a further Load() clears and what
// it keeps.
class TestSdkInfoReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    // Raised before use, so the first row works in row1/SDK. With a folder for each row, a file
    // left by an earlier row cannot satisfy a later row's file check.
    int m_row = 0;

    // "fac=path" of each kept device entry, in number order.
    static QString NetList(const CSdkInfoReader& r)
    {
        // Entries 0 and 3 give "0=a.so,3=b.so". An empty list joins to an empty string, which is
        // what rows that expect nothing compare with.
        QStringList out;
        for (const auto& [fac, info] : r.NetSdkList())
            out << QStringLiteral("%1=%2").arg(fac).arg(QString::fromUtf8(info.path));
        return out.join(QLatin1Char(','));
    }
    static QString PlayList(const CSdkInfoReader& r)
    {
        QStringList out;
        for (const auto& [fac, info] : r.PlaySdkList())
            out << QStringLiteral("%1=%2").arg(fac).arg(QString::fromUtf8(info.path));
        return out.join(QLatin1Char(','));
    }
    static QString StoreList()
    {
        QStringList out;
        SDK_INFO info;
        // The store keeps the position of the walk itself, and any return code other than 0 ends
        // it. Info is shown here rather than the path, so the store column reads "0=A" where the
        // net column reads "0=a.so".
        for (int rc = COrganizationData::GetInstance()->GetFirstSdkInfo(&info); rc == 0;
             rc = COrganizationData::GetInstance()->GetNextSdkInfo(&info)) {
            out << QStringLiteral("%1=%2").arg(info.SdkNo).arg(QString::fromUtf8(info.Info));
            // The marker is an item of its own, so an entry that is not valid gives "0=A,invalid",
            // which matches no row's expected text.
            if (!info.Valid)
                out << QStringLiteral("invalid");
        }
        return out.join(QLatin1Char(','));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        CAppContext::SetProgramFolder(m_root.filePath(QStringLiteral("bin")));
        // This is the target of the link.so link. It has to exist so that the link resolves to a
        // real file outside the SDK folder rather than dangling.
        QVERIFY(SdkTest::WriteFile(m_root.filePath(QStringLiteral("outside/evil.so")), "x"));
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("files"); // created inside the SDK folder; "name->outside" makes a symlink
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("play");
        QTest::addColumn<QString>("store");
        // Counts what a single Load() noted. A refused or skipped entry adds one, and so does a
        // list that is not read as a whole.
        QTest::addColumn<int>("problems");

        // The three files most rows have on disk. none.so and gone.so are left out on purpose,
        // since the rows naming them need a missing file.
        const QStringList ab = {QStringLiteral("a.so"), QStringLiteral("b.so"), QStringLiteral("p.so")};

        // The second device entry has no Dirpath and is still kept, whereas a player entry needs
        // the attribute, even if it is empty.
        QTest::newRow("two top-level elements, both read")
            << Net("2",
                   "<NetSDKName path=\"a.so\" fac=\"0\" Dirpath=\".\" Info=\"A\" decode=\"4\"/>"
                   "<NetSDKName path=\"b.so\" fac=\"3\" Info=\"B\" decode=\"0\"/>")
                + Play("1", "<PlaySDKName path=\"p.so\" fac=\"4\" Dirpath=\"\"/>")
            << ab << "0=a.so,3=b.so"
            << "4=p.so"
            << "0=A,3=B" << 0;
        QTest::newRow("PlaySDK missing: neither section is read")
            << Net("1", "<NetSDKName path=\"a.so\" fac=\"0\" Info=\"A\" decode=\"0\"/>") << ab << ""
            << ""
            << "" << 1;
        QTest::newRow("one root around both: neither section is read") << "<Root>"
                + Net("1", "<NetSDKName path=\"a.so\" fac=\"0\" Info=\"A\" decode=\"0\"/>") + kNoPlay + "</Root>"
                                                                       << ab << ""
                                                                       << ""
                                                                       << "" << 1;
        QTest::newRow("not XML") << QByteArray("<NetSDK><Total") << ab << ""
                                 << ""
                                 << "" << 1;
        // Replacing an entry is not a problem, so the expected count is 0 although two of the four
        // entries disappear.
        QTest::newRow("duplicate numbers: the later wins, in the list and the store")
            << Net("2",
                   "<NetSDKName path=\"a.so\" fac=\"2\" Info=\"First\" decode=\"0\"/>"
                   "<NetSDKName path=\"b.so\" fac=\"2\" Info=\"Second\" decode=\"1\"/>")
                + Play("2",
                       "<PlaySDKName path=\"a.so\" fac=\"1\" Dirpath=\".\"/>"
                       "<PlaySDKName path=\"p.so\" fac=\"1\" Dirpath=\".\"/>")
            << ab << "2=b.so"
            << "1=p.so"
            << "2=Second" << 0;
        // Entry 0 goes because it has no decode. Entry 1 stays with an empty text, which the store
        // shows as "1=".
        QTest::newRow("missing decode skips the entry, missing Info keeps it")
            << Net("2",
                   "<NetSDKName path=\"a.so\" fac=\"0\" Info=\"A\"/>"
                   "<NetSDKName path=\"b.so\" fac=\"1\" decode=\"0\"/>")
                + kNoPlay
            << ab << "1=b.so"
            << ""
            << "1=" << 1;
        QTest::newRow("player entry without Dirpath is skipped") << Net("0", "")
                + Play("2",
                       "<PlaySDKName path=\"p.so\" fac=\"0\"/><PlaySDKName path=\"a.so\" fac=\"1\" Dirpath=\".\"/>")
                                                                 << ab << ""
                                                                 << "1=a.so"
                                                                 << "" << 1;
        // Entry 0 has one companion that exists and one that does not, and the single missing one
        // is enough to drop it. b.so can be a companion there and still be the library of entry 1.
        QTest::newRow("missing companion file skips the whole entry")
            << Net("2",
                   "<NetSDKName path=\"a.so\" fac=\"0\" Info=\"A\" decode=\"0\"><Filepath path=\"b.so\"/>"
                   "<Filepath path=\"gone.so\"/></NetSDKName>"
                   "<NetSDKName path=\"b.so\" fac=\"1\" Info=\"B\" decode=\"0\"><Filepath path=\"a.so\"/></NetSDKName>")
                + kNoPlay
            << ab << "1=b.so"
            << ""
            << "1=B" << 1;
        QTest::newRow("companion without path skips the entry")
            << Net("1", "<NetSDKName path=\"a.so\" fac=\"0\" Info=\"A\" decode=\"0\"><Filepath/></NetSDKName>")
                + kNoPlay
            << ab << ""
            << ""
            << "" << 1;
        // gone.so is missing here as well, yet no problem is counted, which shows that the
        // companions were not looked at once the library itself was absent.
        QTest::newRow("missing library: companions not checked, entry stays listed")
            << Net("1",
                   "<NetSDKName path=\"none.so\" fac=\"0\" Info=\"A\" decode=\"0\"><Filepath "
                   "path=\"gone.so\"/></NetSDKName>")
                + kNoPlay
            << ab << "0=none.so"
            << ""
            << "0=A" << 0;
        // 11 is the highest number kept. 12, -1 and a number too large for a 32-bit int are each
        // refused, which makes the three problems.
        QTest::newRow("numbers outside the decoder table are refused")
            << Net("4",
                   "<NetSDKName path=\"a.so\" fac=\"12\" Info=\"Twelve\" decode=\"0\"/>"
                   "<NetSDKName path=\"a.so\" fac=\"-1\" Info=\"Minus\" decode=\"0\"/>"
                   "<NetSDKName path=\"a.so\" fac=\"99999999999\" Info=\"Huge\" decode=\"0\"/>"
                   "<NetSDKName path=\"b.so\" fac=\"11\" Info=\"Eleven\" decode=\"0\"/>")
                + kNoPlay
            << ab << "11=b.so"
            << ""
            << "11=Eleven" << 3;
        // "3x" counts as 3 and "5abc" as 5. A decode of "x" has no digits but is present, so
        // unlike a missing decode it does not skip the entry.
        QTest::newRow("numbers read atoi-style")
            << Net("3x", "<NetSDKName path=\"a.so\" fac=\"5abc\" Info=\"A\" decode=\"x\"/>") + kNoPlay << ab << "5=a.so"
            << ""
            << "5=A" << 0;
        // Six device entries and one player entry make the seven problems. Entries 4 and 5 name
        // a.so, which exists inside the folder, so they can only fall on their Dirpath and their
        // companion. The player path uses backslashes, which must count as separators too.
        QTest::newRow("paths that leave the folder are refused")
            << Net("6",
                   "<NetSDKName path=\"../outside/evil.so\" fac=\"0\" Info=\"A\" decode=\"0\"/>"
                   "<NetSDKName path=\"/usr/lib/evil.so\" fac=\"1\" Info=\"B\" decode=\"0\"/>"
                   "<NetSDKName path=\"sub/../../outside/evil.so\" fac=\"2\" Info=\"C\" decode=\"0\"/>"
                   "<NetSDKName path=\"link.so\" fac=\"3\" Info=\"D\" decode=\"0\"/>"
                   "<NetSDKName path=\"a.so\" fac=\"4\" Dirpath=\"..\" Info=\"E\" decode=\"0\"/>"
                   "<NetSDKName path=\"a.so\" fac=\"5\" Info=\"F\" decode=\"0\"><Filepath "
                   "path=\"../outside/evil.so\"/></NetSDKName>")
                + Play("1", "<PlaySDKName path=\"..\\outside\\evil.so\" fac=\"0\" Dirpath=\".\"/>")
            << QStringList{QStringLiteral("a.so"), QStringLiteral("link.so->outside")} << ""
            << ""
            << "" << 7;
        // A "." step inside a path stays within the folder, so it must not be refused along with
        // the ".." paths.
        QTest::newRow("sub-folders inside are fine")
            << Net("1",
                   "<NetSDKName path=\"vendor/a.so\" fac=\"0\" Dirpath=\"vendor\" Info=\"A\" decode=\"0\">"
                   "<Filepath path=\"vendor/./b.so\"/></NetSDKName>")
                + kNoPlay
            << QStringList{QStringLiteral("vendor/a.so"), QStringLiteral("vendor/b.so")} << "0=vendor/a.so"
            << ""
            << "0=A" << 0;
        // Entry 0 has no decode and is skipped, but it uses up one of the two places. Entry 1
        // takes the second place, and entry 2 is never read, so it adds no problem.
        QTest::newRow("Number smaller than the entries: surplus ignored, skipped entries count")
            << Net("2",
                   "<NetSDKName path=\"a.so\" fac=\"0\" Info=\"A\"/>"
                   "<NetSDKName path=\"a.so\" fac=\"1\" Info=\"B\" decode=\"0\"/>"
                   "<NetSDKName path=\"a.so\" fac=\"2\" Info=\"C\" decode=\"0\"/>")
                + kNoPlay
            << ab << "1=a.so"
            << ""
            << "1=B" << 1;
        // Reading stops when the elements run out, so a count of 9 over two entries is no problem,
        // and the foreign element between them is passed over.
        QTest::newRow("Number larger than the entries, other elements between")
            << Net("9",
                   "<NetSDKName path=\"a.so\" fac=\"0\" Info=\"A\" decode=\"0\"/><Other/>"
                   "<NetSDKName path=\"b.so\" fac=\"1\" Info=\"B\" decode=\"0\"/>")
                + kNoPlay
            << ab << "0=a.so,1=b.so"
            << ""
            << "0=A,1=B" << 0;
        // The entry is complete enough to be kept, so the empty result comes from the missing
        // Number, which is read as a count of 0 without a problem being noted.
        QTest::newRow("no Number: empty section")
            << "<NetSDK><Total><NetSDKName path=\"a.so\" fac=\"0\" decode=\"0\"/></Total></NetSDK>" + kNoPlay << ab
            << ""
            << ""
            << "" << 0;
        // 400 characters are well over the limit, and 255 of them are expected after "0=" in the
        // store.
        const QByteArray longInfo(400, 'i');
        QTest::newRow("long texts are cut to 255")
            << Net("1", "<NetSDKName path=\"a.so\" fac=\"0\" Info=\"" + longInfo + "\" decode=\"0\"/>") + kNoPlay << ab
            << "0=a.so"
            << ""
            << "0=" + QString(255, QLatin1Char('i')) << 0;
    }

    void load()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, files);
        QFETCH(QString, net);
        QFETCH(QString, play);
        QFETCH(QString, store);
        QFETCH(int, problems);

        // The store is a singleton that outlives a row, so without this the previous row's entries
        // would still show up in StoreList().
        COrganizationData::DestroyInstance();
        const QString sdk = m_root.filePath(QStringLiteral("row%1/SDK").arg(++m_row));
        for (const QString& f : files) {
            if (f.endsWith(QStringLiteral("->outside"))) {
                // QFile::link does not create folders, so the SDK folder is made first in case a
                // row names a link before any plain file.
                QDir().mkpath(sdk);
                // "link.so->outside" is split at the arrow: "link.so" becomes the name of the
                // link, and the target is always outside/evil.so.
                QVERIFY(QFile::link(m_root.filePath(QStringLiteral("outside/evil.so")),
                                    sdk + QLatin1Char('/') + f.section(QStringLiteral("->"), 0, 0)));
            } else {
                QVERIFY(SdkTest::WriteFile(sdk + QLatin1Char('/') + f, "library"));
            }
        }
        QVERIFY(SdkTest::WriteFile(sdk + QStringLiteral("/SDKInfo.xml"), xml));

        // A new reader for each row is needed because player entries survive a further Load() and
        // would leak into the next row's play column.
        CSdkInfoReader reader;
        reader.Load(sdk + QStringLiteral("/SDKInfo.xml"));
        QCOMPARE(NetList(reader), net);
        QCOMPARE(PlayList(reader), play);
        QCOMPARE(StoreList(), store);
        QCOMPARE(reader.Problems().size(), problems);
    }

    // Device entries are replaced by each Load(), while player entries add up. The first list has
    // device 0 and player 0, the second has device 1 and player 2, so the end result is device 1
    // alone but players 0 and 2.
    void reloadKeepsPlayersAndClearsDevices()
    {
        COrganizationData::DestroyInstance();
        const QString sdk = m_root.filePath(QStringLiteral("reload/SDK"));
        QVERIFY(SdkTest::WriteFile(sdk + QStringLiteral("/a.so"), "x"));
        const QString list = sdk + QStringLiteral("/SDKInfo.xml");
        QVERIFY(SdkTest::WriteFile(list,
                                   Net("1", "<NetSDKName path=\"a.so\" fac=\"0\" decode=\"0\"/>")
                                       + Play("1", "<PlaySDKName path=\"a.so\" fac=\"0\" Dirpath=\".\"/>")));
        CSdkInfoReader reader;
        reader.Load(list);
        QVERIFY(SdkTest::WriteFile(list,
                                   Net("1", "<NetSDKName path=\"a.so\" fac=\"1\" decode=\"0\"/>")
                                       + Play("1", "<PlaySDKName path=\"a.so\" fac=\"2\" Dirpath=\".\"/>")));
        reader.Load(list);
        QCOMPARE(NetList(reader), QStringLiteral("1=a.so"));
        QCOMPARE(PlayList(reader), QStringLiteral("0=a.so,2=a.so"));

        // Device 1 is still listed at this point, so an empty list afterwards shows that the
        // clearing happens even when there is no file to read.
        reader.Load(QString());
        QVERIFY(reader.NetSdkList().empty());
        reader.Load(sdk + QStringLiteral("/missing.xml"));
        QVERIFY(reader.NetSdkList().empty());
        QCOMPARE(reader.Problems().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSdkInfoReader)
#include "test_sdkinforeader.moc"
