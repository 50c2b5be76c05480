/*
 * Checks how two XML session files, one of pages with their tabs and one of a preview with its
 * windows, are written and read back, and how the readers treat hand-written text that is too
 * long, incomplete or not XML at all. Files holding several users pass through a list of parts
 * with the latest saver in front: SetPart updates the list, the Parts writers and readers carry it
 * to disk and back, and PartOf picks the part a user gets. The single-user calls work on the same
 * files and see the front part. Each test works in its own temporary directory, so the tests share
 * no state and can run in any order.
 */
#include "mainwindow/sessionfiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Puts raw bytes in place without going through CSessionFiles, so a test can set up text its
// writers would not produce. The result is false when the file can't be opened or takes fewer
// bytes than given; the QFile closes on return, before a reader opens the path.
bool WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestSessionFiles : public QObject
{
    Q_OBJECT
private slots:
    // The values are chosen to expose a lossy format: page number and position may be negative,
    // the two pages have different numbers of tabs, and the tabs 0, 10, 2 are unsorted, so their
    // order has to survive too.
    void lastPageRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LastPage.xml"));
        CSessionFiles::Page main{-1, 2, 40, 50, {0, 10, 2}};
        CSessionFiles::Page detached{3, 0, -20, 700, {7}};
        QVERIFY(CSessionFiles::WriteLastPage(path, {main, detached}));
        QVector<CSessionFiles::Page> back;
        QVERIFY(CSessionFiles::ReadLastPage(path, &back));
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].no, -1);
        QCOMPARE(back[0].current, 2);
        QCOMPARE(back[0].x, 40);
        QCOMPARE(back[0].y, 50);
        // The outer parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE(back[0].tabs, (QVector<int>{0, 10, 2}));
        QCOMPARE(back[1].no, 3);
        QCOMPARE(back[1].x, -20);
        QCOMPARE(back[1].tabs, QVector<int>{7});
    }

    void writtenPrivate()
    {
        QTemporaryDir dir;
        const QString lastPage = dir.filePath(QStringLiteral("LastPage.xml"));
        const QString preview = dir.filePath(QStringLiteral("preview.xml"));
        // Over files that were readable by everybody: the replacement is private again.
        QVERIFY(WriteText(lastPage, "<LastPage/>"));
        QVERIFY(WriteText(preview, "<preview/>"));
        // Qt's permission flags use one hex digit each for owner, user, group and others, with 4
        // for read and 2 for write. 0x6644 thus lets group and others read, and it is not an octal
        // Unix mode.
        QVERIFY(QFile::setPermissions(lastPage, QFileDevice::Permissions(0x6644)));
        QVERIFY(QFile::setPermissions(preview, QFileDevice::Permissions(0x6644)));
        QVERIFY(CSessionFiles::WriteLastPage(lastPage, {CSessionFiles::Page{-1, 0, 1, 2, {0}}}));
        CSessionFiles::Preview p;
        p.screenNumber = 10;
        QVERIFY(CSessionFiles::WritePreview(preview, p));
        // Permissions are tested through this mask of group and other bits, so the owner's own
        // bits don't affect the comparison.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther;
        for (const QString& path : {lastPage, preview}) {
            QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
            // Guards against passing with a file that nobody can read: the owner must keep access.
            QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
        }
        // The earlier text had no monitor, so a screen number of 10 shows that the new content
        // really took the old file's place.
        QCOMPARE(CSessionFiles::ReadPreview(preview).screenNumber, 10);
    }

    // A session file is outside input: however much it holds, no more is read than one run can have.
    void readingIsBounded_data()
    {
        // Pages and windows go to different files, and each row drives both. A row that floods one
        // file leaves the other empty or small.
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("tabsPerPage");
        QTest::addColumn<int>("wnds");
        QTest::newRow("10,000 pages of one tab") << 10000 << 1 << 0;
        QTest::newRow("one page of 10,000 tabs") << 1 << 10000 << 0;
        QTest::newRow("10,000 windows") << 0 << 0 << 10000;
        // This row catches a reader that stops too early: as long as the limits are no lower than
        // 3, 4 and 16, qMin yields the written counts and everything must come back.
        QTest::newRow("within the bounds") << 3 << 4 << 16;
    }

    void readingIsBounded()
    {
        QFETCH(int, pages);
        QFETCH(int, tabsPerPage);
        QFETCH(int, wnds);
        QTemporaryDir dir;
        QByteArray lastPage = "<?xml version=\"1.0\"?>\n<LastPage>\n";
        for (int p = 0; p < pages; ++p) {
            // Numbering starts at -1, the number the first page has in the other tests, so three
            // pages are -1, 0 and 1.
            lastPage += "<Page No=\"" + QByteArray::number(p - 1) + "\" Current=\"0\" X=\"0\" Y=\"0\">";
            lastPage += QByteArray("<Tab tabType=\"0\"/>").repeated(tabsPerPage);
            lastPage += "</Page>\n";
        }
        lastPage += "</LastPage>\n";
        QVERIFY(WriteText(dir.filePath(QStringLiteral("LastPage.xml")), lastPage));
        QVector<CSessionFiles::Page> back;
        // Too much content is cut off, not refused: the call must still return true for 10,000
        // pages.
        QVERIFY(CSessionFiles::ReadLastPage(dir.filePath(QStringLiteral("LastPage.xml")), &back));
        QCOMPARE(back.size(), qMin(pages, CSessionFiles::kMaxPages));
        int tabs = 0;
        for (const CSessionFiles::Page& page : back)
            tabs += page.tabs.size();
        QVERIFY(tabs <= CSessionFiles::kMaxPages * CSessionFiles::kMaxTabs);
        // The row with windows only writes no page, so there is no first page to look at. For one
        // page of 10,000 tabs the expected size is kMaxTabs.
        if (!back.isEmpty())
            QCOMPARE(back.at(0).tabs.size(), qMin(tabsPerPage, CSessionFiles::kMaxTabs));

        QByteArray preview =
            "<?xml version=\"1.0\"?>\n<preview><monitor ScreenNumber=\"10\" bProj=\"0\" ProjName=\"\">";
        for (int w = 0; w < wnds; ++w)
            preview += "<Wnd WndNo=\"" + QByteArray::number(w)
                + "\" RealPlayType=\"0\" DevID=\"1\" ChannelNo=\"0\" PlayStatus=\"1\"/>";
        preview += "</monitor></preview>\n";
        QVERIFY(WriteText(dir.filePath(QStringLiteral("preview.xml")), preview));
        const CSessionFiles::Preview p = CSessionFiles::ReadPreview(dir.filePath(QStringLiteral("preview.xml")));
        // The monitor carries a screen number in every row, so the preview is valid even when it
        // holds no window or more than are kept.
        QVERIFY(p.valid);
        QCOMPARE(p.wnds.size(), qMin(wnds, CSessionFiles::kMaxWnds));
    }

    // Each user's part comes back as written, in order (the last saver first); the single-user
    // form of either file, which reads only the root's own content, gets the last saver's.
    void userPartsRoundTrip()
    {
        QTemporaryDir dir;
        const QString lastPage = dir.filePath(QStringLiteral("LastPage.xml"));
        const QString previewPath = dir.filePath(QStringLiteral("preview.xml"));
        CSessionFiles::PageParts pages;
        CSessionFiles::PreviewParts previews;
        // The third name contains an ampersand and quotes, which must be escaped in an XML
        // attribute and come back unchanged.
        const QStringList users{QStringLiteral("amy"), QStringLiteral("bob"), QStringLiteral("cat & \"co\"")};
        for (int i = 0; i < users.size(); ++i) {
            // The loop index marks each user's data: it is the page's x and its only tab, and it
            // is added to the screen and device numbers below. A part returned under the wrong
            // name would show at once.
            CSessionFiles::SetPart(&pages, users.at(i), QVector<CSessionFiles::Page>{{-1, 0, i, 0, {i}}});
            CSessionFiles::Preview p;
            p.valid = true;
            p.screenNumber = 10 + i;
            CSessionFiles::Wnd w;
            w.wndNo = i;
            w.devId = 100 + i;
            w.playStatus = 1;
            p.wnds = {w};
            CSessionFiles::SetPart(&previews, users.at(i), p);
        }
        // Saved again: the user moves to the front, with the new value.
        CSessionFiles::SetPart(&pages, users.at(0), QVector<CSessionFiles::Page>{{-1, 0, 7, 0, {7}}});
        // The two lists now differ in order. Each SetPart puts its user in front, which leaves
        // cat, bob, amy in both; amy's second save touched only the pages, making those amy, cat,
        // bob.
        QVERIFY(CSessionFiles::WriteLastPageParts(lastPage, pages));
        QVERIFY(CSessionFiles::WritePreviewParts(previewPath, previews));

        CSessionFiles::PageParts pagesBack;
        QVERIFY(CSessionFiles::ReadLastPageParts(lastPage, &pagesBack));
        QCOMPARE(pagesBack.size(), 3);
        const QStringList pageOrder{users.at(0), users.at(2), users.at(1)};
        // These pair with pageOrder by index: 7 is amy's replaced value, while 2 and 1 are the
        // loop indexes of cat and bob.
        const QVector<int> firstTabs{7, 2, 1};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pagesBack.at(i).user, pageOrder.at(i));
            QCOMPARE(pagesBack.at(i).value.first().tabs, QVector<int>{firstTabs.at(i)});
        }
        // The reader for one user must return only the front part, amy's single page, and not
        // gather the pages of the others.
        QVector<CSessionFiles::Page> single;
        QVERIFY(CSessionFiles::ReadLastPage(lastPage, &single));
        QCOMPARE(single.size(), 1);
        QCOMPARE(single.first().tabs, QVector<int>{7});

        const CSessionFiles::PreviewParts previewsBack = CSessionFiles::ReadPreviewParts(previewPath);
        QCOMPARE(previewsBack.size(), 3);
        const QStringList previewOrder{users.at(2), users.at(1), users.at(0)};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(previewsBack.at(i).user, previewOrder.at(i));
            // The previews come back in reverse order of saving, so the numbers count down: cat
            // has 10 + 2 = 12, then 11 for bob and 10 for amy. The device numbers below run 102,
            // 101, 100 in the same way.
            QCOMPARE(previewsBack.at(i).value.screenNumber, 12 - i);
            QCOMPARE(previewsBack.at(i).value.wnds.size(), 1);
            QCOMPARE(previewsBack.at(i).value.wnds.first().devId, quint32(102 - i));
        }
        QCOMPARE(CSessionFiles::ReadPreview(previewPath).screenNumber, 12);
        QCOMPARE(CSessionFiles::ReadPreview(previewPath).wnds.size(), 1);
    }

    // Whose part a user restores: their own, else the last saver's (the first part, which is
    // also what a file of the single-user form holds). A name given twice keeps its first part.
    void partOfAUser_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("screen"); // -1: no part
        // The root's User attribute names the owner of the root's own content, and further users
        // follow as nested elements. Here bob appears twice, with 22 and 33, and the row that asks
        // for bob expects 22.
        const QByteArray owned("<preview User=\"amy\"><monitor ScreenNumber=\"11\"/>"
                               "<User Name=\"bob\"><monitor ScreenNumber=\"22\"/></User>"
                               "<User Name=\"bob\"><monitor ScreenNumber=\"33\"/></User></preview>");
        QTest::newRow("older file, any user")
            << QByteArray("<preview><monitor ScreenNumber=\"11\"/></preview>") << QStringLiteral("cat") << 11;
        QTest::newRow("own part first") << owned << QStringLiteral("amy") << 11;
        QTest::newRow("own part inside") << owned << QStringLiteral("bob") << 22;
        QTest::newRow("no own part: the last saver's") << owned << QStringLiteral("cat") << 11;
        // A monitor without a screen number makes no part, so amy's is left out although the root
        // names her. The front part is then bob's, and she gets 22 from it.
        QTest::newRow("own part without a usable monitor")
            << QByteArray("<preview User=\"amy\"><monitor/><User Name=\"bob\"><monitor ScreenNumber=\"22\"/></User>"
                          "</preview>")
            << QStringLiteral("amy") << 22;
        QTest::newRow("no part at all") << QByteArray("<preview User=\"amy\"/>") << QStringLiteral("amy") << -1;
    }
    void partOfAUser()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, user);
        QFETCH(int, screen);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preview.xml"));
        QVERIFY(WriteText(path, text));
        const CSessionFiles::PreviewParts parts = CSessionFiles::ReadPreviewParts(path);
        const CSessionFiles::Preview* part = CSessionFiles::PartOf(parts, user);
        // PartOf gives null when the list is empty. That is mapped to -1, which no row uses as a
        // screen number.
        QCOMPARE(part ? part->screenNumber : -1, screen);
    }

    // A file of the single-user form is the last run's: the first user who saves takes its place,
    // and the next user starts from that user's part.
    void olderFileGivesWayToTheNextSaver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LastPage.xml"));
        QVERIFY(CSessionFiles::WriteLastPage(path, {CSessionFiles::Page{-1, 0, 0, 0, {9}}}));
        CSessionFiles::PageParts parts;
        QVERIFY(CSessionFiles::ReadLastPageParts(path, &parts));
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().user, QString());
        // There is no part for amy yet, so she falls back to the front one and sees tab 9 from the
        // last run.
        QCOMPARE(CSessionFiles::PartOf(parts, QStringLiteral("amy"))->first().tabs, QVector<int>{9});
        CSessionFiles::SetPart(&parts, QStringLiteral("amy"), QVector<CSessionFiles::Page>{{-1, 0, 0, 0, {2}}});
        QVERIFY(CSessionFiles::WriteLastPageParts(path, parts));
        // The list still holds amy's part when it is passed in again. A size of 1 afterwards shows
        // that the reader replaces the content and doesn't append to it.
        QVERIFY(CSessionFiles::ReadLastPageParts(path, &parts));
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().user, QStringLiteral("amy"));
        // The fallback for bob is now amy's tab 2. Getting 9 would mean that the older part had
        // survived her save.
        QCOMPARE(CSessionFiles::PartOf(parts, QStringLiteral("bob"))->first().tabs, QVector<int>{2});
    }

    // A file keeps the parts of at most kMaxUsers users: the ones saved longest ago give way, and
    // a file holding more (by hand) is read no further.
    void usersBounded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LastPage.xml"));
        CSessionFiles::PageParts parts;
        // Ten users more than fit are saved, so the ten saved first, u0 to u9, have to drop out.
        const int users = CSessionFiles::kMaxUsers + 10;
        for (int i = 0; i < users; ++i)
            CSessionFiles::SetPart(&parts, QStringLiteral("u%1").arg(i),
                                   QVector<CSessionFiles::Page>{{-1, 0, 0, 0, {i}}});
        QCOMPARE(parts.size(), CSessionFiles::kMaxUsers);
        QCOMPARE(parts.first().user, QStringLiteral("u%1").arg(users - 1));
        // The oldest part kept is at the back: (kMaxUsers + 10) - kMaxUsers = 10, so it belongs to
        // u10.
        QCOMPARE(parts.last().user, QStringLiteral("u%1").arg(users - CSessionFiles::kMaxUsers));
        QVERIFY(CSessionFiles::WriteLastPageParts(path, parts));
        CSessionFiles::PageParts back;
        QVERIFY(CSessionFiles::ReadLastPageParts(path, &back));
        QCOMPARE(back.size(), CSessionFiles::kMaxUsers);

        // The root has no pages of its own here, so the parts kept all come from nested User
        // elements. The limit must hold while reading as well as in SetPart.
        QByteArray many = "<LastPage>";
        for (int i = 0; i < 10000; ++i)
            many += "<User Name=\"u" + QByteArray::number(i) + "\"><Page No=\"-1\"><Tab tabType=\"2\"/></Page></User>";
        many += "</LastPage>";
        QVERIFY(WriteText(path, many));
        QVERIFY(CSessionFiles::ReadLastPageParts(path, &back));
        QCOMPARE(back.size(), CSessionFiles::kMaxUsers);
        // The last part accepted before the cut must be whole, with its page and tab, and not an
        // entry left half read.
        QCOMPARE(back.last().value.first().tabs, QVector<int>{2});
    }

    void lastPageBadInput()
    {
        QTemporaryDir dir;
        QVector<CSessionFiles::Page> pages;
        QVERIFY(!CSessionFiles::ReadLastPage(dir.filePath(QStringLiteral("missing.xml")), &pages));
        const QString other = dir.filePath(QStringLiteral("other.xml"));
        // This is well-formed XML that even contains a Page, but under another root element. It
        // must be refused as a whole, leaving the list empty.
        QVERIFY(WriteText(other, "<?xml version=\"1.0\"?><Other><Page No=\"-1\"/></Other>"));
        QVERIFY(!CSessionFiles::ReadLastPage(other, &pages));
        QVERIFY(pages.isEmpty());
        // Missing attributes read as 0.
        const QString bare = dir.filePath(QStringLiteral("bare.xml"));
        // A tab without a type still counts as a tab and is not skipped, so two entries come back,
        // 0 and then 9.
        QVERIFY(WriteText(bare, "<LastPage><Page><Tab/><Tab tabType=\"9\"/></Page></LastPage>"));
        QVERIFY(CSessionFiles::ReadLastPage(bare, &pages));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].no, 0);
        QCOMPARE(pages[0].tabs, (QVector<int>{0, 9}));
    }

    void previewRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preview.xml"));
        CSessionFiles::Preview p;
        p.screenNumber = 13;
        p.tour = true;
        p.tourName = QStringLiteral("200");
        CSessionFiles::Wnd w;
        w.wndNo = 3;
        w.realPlayType = 2;
        // The value is above 2147483647, the largest signed 32-bit number, so a reader that parsed
        // device numbers as int would lose it.
        w.devId = 4000000000u;
        w.channelNo = 5;
        w.playStatus = 1;
        w.neverFocus = 7;
        p.wnds = {w};
        QVERIFY(CSessionFiles::WritePreview(path, p));
        const CSessionFiles::Preview back = CSessionFiles::ReadPreview(path);
        QVERIFY(back.valid);
        QCOMPARE(back.screenNumber, 13);
        QVERIFY(back.tour);
        QCOMPARE(back.tourName, QStringLiteral("200"));
        QCOMPARE(back.wnds.size(), 1);
        // The test never sets this flag before writing. It tells that the window element had the
        // attributes the reader needs, as the rule row for a window without a type shows from the
        // other side.
        QVERIFY(back.wnds[0].complete);
        QCOMPARE(back.wnds[0].devId, 4000000000u);
        QCOMPARE(back.wnds[0].wndNo, 3);
        QCOMPARE(back.wnds[0].channelNo, 5);
        QCOMPARE(back.wnds[0].realPlayType, 2);
        QCOMPARE(back.wnds[0].neverFocus, 7u);
    }

    void previewRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("tour");
        QTest::addColumn<int>("windows");
        QTest::addColumn<bool>("firstComplete");
        QTest::newRow("no monitor") << QByteArray("<preview/>") << false << false << 0 << false;
        // Without a screen number the rest of the monitor doesn't count: bProj is 1 here, yet tour
        // stays false.
        QTest::newRow("no screen number")
            << QByteArray("<preview><monitor bProj=\"1\"/></preview>") << false << false << 0 << false;
        // A negative screen number is still a number, so the preview is valid. The tour alone is
        // dropped, because it needs a name as well as bProj set to 1.
        QTest::newRow("tour without name")
            << QByteArray("<preview><monitor ScreenNumber=\"-1\" bProj=\"1\" ProjName=\"\"/></preview>") << true
            << false << 0 << false;
        // A window that lacks RealPlayType is kept in the list and only marked incomplete, so code
        // that uses the list has to check the flag for each window.
        QTest::newRow("window lacks type")
            << QByteArray("<preview><monitor ScreenNumber=\"4\" bProj=\"0\"><Wnd WndNo=\"1\" DevID=\"2\" "
                          "ChannelNo=\"0\" PlayStatus=\"1\"/></monitor></preview>")
            << true << false << 1 << false;
        QTest::newRow("not xml") << QByteArray("garbage<<") << false << false << 0 << false;
    }
    void previewRules()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preview.xml"));
        QVERIFY(WriteText(path, text));
        const CSessionFiles::Preview p = CSessionFiles::ReadPreview(path);
        // QTEST compares the value with the column of that name in the current row, which is why
        // there is no QFETCH for the expected results.
        QTEST(p.valid, "valid");
        QTEST(p.tour, "tour");
        QTEST(int(p.wnds.size()), "windows");
        // Rows without windows have no first window to test, so their firstComplete value is a
        // filler that is never compared.
        if (!p.wnds.isEmpty())
            QTEST(p.wnds[0].complete, "firstComplete");
    }
};

// The tests only read and write files and need no event loop, so they run without an application
// object.
QTEST_APPLESS_MAIN(TestSessionFiles)
#include "test_sessionfiles.moc"
