#include "pagesfixture.h"

#include "data/viewrecord.h"
#include "data/xmldocfile.h"
#include "data/xmlviewinfo.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/liveview/videogroupadddialog.h"
#include "pages/liveview/viewtreewidget.h"
#include "quadrix/quadrix.h"
#include "widgets/devicetreewidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {

const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

QByteArray Wnd(const char* no, const char* dev, const char* ch, const char* play = "1", const char* stream = "2")
{
    return QByteArray("<Wnd WndNo=\"") + no + "\" RealPlayType=\"" + stream + "\" DevID=\"" + dev + "\" ChannelNo=\""
        + ch + "\" PlayStatus=\"" + play + "\" ShowType=\"0\" NerverFocus=\"0\" />";
}

// Groups 2 ("Gate") and 10 ("Yard"); view 3 in group 2 with four windows, view 4 in group 10.
QByteArray Document()
{
    return kHeader
        + "<ViewInfo><MaxID value=\"11\" /><ViewGroud><Groud id=\"2\" Name=\"Gate\" /><Groud id=\"10\" Name=\"Yard\" />"
          "</ViewGroud><View>"
          "<monitor id=\"3\" Groudid=\"2\" ScreenNumber=\"5\" Name=\"Entrance\">"
        + Wnd("0", "10", "1") + Wnd("1", "12", "3", "0") + Wnd("2", "14", "0") + Wnd("3", "12", "5", "1", "1")
        + "</monitor><monitor id=\"4\" Groudid=\"10\" ScreenNumber=\"1\" Name=\"Lot\">" + Wnd("0", "14", "1")
        + "</monitor></View></ViewInfo>";
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Texts(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = tree->topLevelItem(i);
        out << g->text(0);
        for (int j = 0; j < g->childCount(); ++j)
            out << QStringLiteral("  ") + g->child(j)->text(0);
    }
    return out;
}

QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// The saved views panel over a fixture viewinfo.xml: listing, opening a view into the page's
// window records, the context menu actions, and a document that cannot be read.
class TestViewTreeWidget : public QObject
{
    Q_OBJECT
    PagesFixture f;
    QString m_path;
    QStringList m_titles;
    int m_reconnects = 0;
    int m_updates = 0;

    CLiveViewEnv Env()
    {
        CLiveViewEnv env = f.Env();
        env.setWndTitle = [this](int address, int, const QString& text) {
            m_titles << QStringLiteral("%1 %2").arg(address).arg(text);
        };
        env.startReconnectTimer = [this] { ++m_reconnects; };
        env.updateView = [this] { ++m_updates; };
        return env;
    }
    QList<int> LoginPosts() const
    {
        QList<int> devices;
        for (const Inner_Msg_t& m : f.window.posted)
            if (m.code >= InnerMsgCode::kLoginFirst && m.code <= InnerMsgCode::kLoginLast && m.kind == MSG_KIND_NOTIFY)
                devices << m.deviceId;
        return devices;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.Setup());
        CLiveViewWidget::InstallVideoWidgets();
        m_path = XMLViewInfo::FilePath();
        QVERIFY(!m_path.isEmpty());
    }
    void init()
    {
        f.Reset();
        m_titles.clear();
        m_reconnects = 0;
        m_updates = 0;
        QFile::remove(m_path + ".bad");
        QVERIFY(Write(m_path, Document()));
    }

    // Ids are ordered as text ("10" before "2"), each group with its views, all expanded.
    void listsGroupsAndViews()
    {
        CViewTreeWidget panel(0, nullptr, Env());
        QCOMPARE(Texts(panel.Tree()), (QStringList{"Yard", "  Lot", "Gate", "  Entrance"}));
        QTreeWidgetItem* view = Find(panel.Tree(), "Entrance");
        QCOMPARE(view->data(0, CViewTreeWidget::RoleId).toString(), QStringLiteral("3"));
        QCOMPARE(view->data(0, CViewTreeWidget::RoleKind).toInt(), int(CViewTreeWidget::KindView));
        QVERIFY(view->parent()->isExpanded());
        QVERIFY(!view->icon(0).isNull());
        QVERIFY(panel.ErrorLabel()->isHidden());
    }

    // A long list of groups is read from the document once, not once per group: the panel is
    // built at start with every live page, and per-group reading made a start with 10,000 groups
    // hang. The reads are counted, so the test shows the growth without timing anything.
    void manyGroupsReadOnce_data()
    {
        QTest::addColumn<int>("groups");
        QTest::newRow("1 group") << 1;
        QTest::newRow("300 groups") << 300;
        QTest::newRow("3000 groups") << 3000;
    }
    void manyGroupsReadOnce()
    {
        QFETCH(int, groups);
        QByteArray doc = kHeader + "<ViewInfo><MaxID value=\"" + QByteArray::number(2 * groups) + "\" /><ViewGroud>";
        for (int i = 0; i < groups; ++i)
            doc += "<Groud id=\"" + QByteArray::number(i) + "\" Name=\"Group " + QByteArray::number(i) + "\" />";
        doc += "</ViewGroud><View>";
        for (int i = 0; i < groups; ++i)
            doc += "<monitor id=\"" + QByteArray::number(groups + i) + "\" Groudid=\"" + QByteArray::number(i)
                + "\" ScreenNumber=\"4\" Name=\"View " + QByteArray::number(i) + "\">" + Wnd("0", "10", "1")
                + "</monitor>";
        doc += "</View></ViewInfo>";
        QVERIFY(Write(m_path, doc));

        const quint64 before = CXmlDocFile::LoadCount();
        CViewTreeWidget panel(0, nullptr, Env());
        QCOMPARE(CXmlDocFile::LoadCount() - before, quint64(1));
        QCOMPARE(panel.Tree()->topLevelItemCount(), groups);
        // Each group holds its own view, expanded.
        for (int i : {0, groups / 2, groups - 1}) {
            QTreeWidgetItem* group = Find(panel.Tree(), QStringLiteral("Group %1").arg(i));
            QVERIFY(group);
            QCOMPARE(group->childCount(), 1);
            QCOMPARE(group->child(0)->text(0), QStringLiteral("View %1").arg(i));
            QCOMPARE(group->child(0)->data(0, CViewTreeWidget::RoleId).toString(), QString::number(groups + i));
            QVERIFY(group->isExpanded());
        }
    }

    // A double click on a view on page 2: the page closes its windows, takes the split of 6 for
    // "5", and the playing windows are marked, titled on page 2 and their devices logged in;
    // the reconnect timer starts. A window saved as not playing is left out.
    void openViewMarksWindows()
    {
        CViewTreeWidget panel(2, nullptr, Env());
        QSignalSpy closed(&panel, &CViewTreeWidget::sig_closeAllWnd);
        QSignalSpy split(&panel, &CViewTreeWidget::sig_setPageNum);
        QTreeWidgetItem* view = Find(panel.Tree(), "Entrance");
        panel.Tree()->setCurrentItem(view);
        panel.OnNMDblclkTree(panel.Tree()->currentIndex());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(split.count(), 1);
        QCOMPARE(split.at(0).at(0).toInt(), 5);
        const struct
        {
            int window, dev, ch, stream;
        } marked[] = {{0, 10, 1, 2}, {2, 14, 0, 2}, {3, 12, 5, 1}};
        for (const auto& m : marked) {
            const CPlayWndInfo* r = f.ctx->GetLiveWndInfo(2, m.window);
            QCOMPARE(r->nDevId, m.dev);
            QCOMPARE(r->nChannel, m.ch);
            QCOMPARE(r->nStreamType, m.stream);
            QCOMPARE(r->nState, 1);
            QCOMPARE(r->nPlayStatus, 1);
            QCOMPARE(r->nPlayType, int(PLAY_TYPE_TREE));
            QVERIFY(r->bReconnect);
            QVERIFY(f.ctx->GetLiveWndInfo(0, m.window)->nState == 0); // never page 0's records
        }
        QCOMPARE(f.ctx->GetLiveWndInfo(2, 1)->nState, 0);
        QVERIFY(!f.ctx->GetLiveWndInfo(2, 1)->bReconnect);
        QCOMPARE(m_titles.size(), 3);
        QCOMPARE(m_titles.first(), QStringLiteral("2000 ") + f.store.store->GetChannelTitle(10, 1));
        QVERIFY(m_titles.at(1).startsWith("2002 "));
        QCOMPARE(LoginPosts(), (QList<int>{10, 14, 12}));
        QCOMPARE(m_reconnects, 1);

        // The live page's split rounding turns 5 into 6 windows.
        CLiveViewWidget page(2, nullptr, Env());
        page.ViewTree()->Tree()->setCurrentItem(Find(page.ViewTree()->Tree(), "Entrance"));
        page.ViewTree()->OnNMDblclkTree(QModelIndex());
        QCOMPARE(page.Grid()->ShowWndNo(), 6);
    }

    // Entries the document should not hold are skipped one by one; a channel without preview
    // right is left out without ending the walk; nothing marked means no reconnect timer.
    void openViewSkipsBadEntries_data()
    {
        QTest::addColumn<QByteArray>("wnds");
        QTest::addColumn<QList<int>>("markedWindows");
        QTest::newRow("window past the grid") << Wnd("75", "10", "0") + Wnd("1", "10", "1") << QList<int>{1};
        QTest::newRow("negative window") << Wnd("-1", "10", "0") + Wnd("2", "10", "1") << QList<int>{2};
        QTest::newRow("window not decimal") << Wnd("0x3", "10", "0") + Wnd("4", "10", "1") << QList<int>{4};
        QTest::newRow("unknown device") << Wnd("0", "77", "0") + Wnd("5", "10", "2") << QList<int>{5};
        QTest::newRow("empty field") << Wnd("0", "", "0") + Wnd("6", "10", "2") << QList<int>{6};
        QTest::newRow("denied channel in the middle")
            << Wnd("0", "10", "0") + Wnd("1", "10", "3") + Wnd("2", "14", "1") << QList<int>{0, 2};
        QTest::newRow("nothing left") << Wnd("80", "10", "0") + Wnd("1", "10", "1", "0") << QList<int>{};
    }
    void openViewSkipsBadEntries()
    {
        QFETCH(QByteArray, wnds);
        QFETCH(QList<int>, markedWindows);
        // The user is no administrator and may preview every channel used here but 10:3.
        f.ctx->bAdministrator = false;
        for (const char* key : {"10:0", "10:1", "10:2", "14:1", "77:0", ":0"})
            f.ctx->mapChannelRight.insert(QString::fromLatin1(key), QStringLiteral("7"));
        f.ctx->mapChannelRight.insert(QStringLiteral("10:3"), QStringLiteral("6"));
        QVERIFY(Write(m_path,
                      kHeader
                          + "<ViewInfo><MaxID value=\"9\" /><ViewGroud><Groud id=\"1\" Name=\"G\" /></ViewGroud><View>"
                            "<monitor id=\"2\" Groudid=\"1\" ScreenNumber=\"\" Name=\"V\">"
                          + wnds + "</monitor></View></ViewInfo>"));
        CViewTreeWidget panel(0, nullptr, Env());
        QSignalSpy split(&panel, &CViewTreeWidget::sig_setPageNum);
        panel.Tree()->setCurrentItem(Find(panel.Tree(), "V"));
        panel.OnNMDblclkTree(QModelIndex());
        QCOMPARE(split.count(), 0); // an empty split keeps the page's own
        QList<int> marked;
        for (int w = 0; w < CAppContext::kLiveWindows; ++w)
            if (f.ctx->GetLiveWndInfo(0, w)->bReconnect)
                marked << w;
        QCOMPARE(marked, markedWindows);
        QCOMPARE(m_reconnects, markedWindows.isEmpty() ? 0 : 1);
    }

    // A double click on a group closes the windows and opens nothing.
    void groupDoubleClickOnlyCloses()
    {
        CViewTreeWidget panel(0, nullptr, Env());
        QSignalSpy closed(&panel, &CViewTreeWidget::sig_closeAllWnd);
        panel.Tree()->setCurrentItem(Find(panel.Tree(), "Gate"));
        panel.OnNMDblclkTree(QModelIndex());
        QCOMPARE(closed.count(), 1);
        QVERIFY(m_titles.isEmpty());
        QCOMPARE(m_reconnects, 0);
    }

    // The menus offer what fits the item; deleting a group asks a question that names its views
    // and takes them along; a cancelled question changes nothing.
    void menusAndDeletes()
    {
        CViewTreeWidget panel(0, nullptr, Env());
        auto ids = [&](int kind) {
            std::unique_ptr<QMenu> menu(panel.BuildMenu(kind));
            QList<int> out;
            for (QAction* a : menu->actions())
                out << a->data().toInt();
            return out;
        };
        QCOMPARE(ids(0), (QList<int>{CViewTreeWidget::ActionNewGroup}));
        QCOMPARE(ids(CViewTreeWidget::KindGroup),
                 (QList<int>{CViewTreeWidget::ActionDelGroup, CViewTreeWidget::ActionEditGroup}));
        QCOMPARE(ids(CViewTreeWidget::KindView),
                 (QList<int>{CViewTreeWidget::ActionDelView, CViewTreeWidget::ActionEditView}));

        panel.Tree()->setCurrentItem(Find(panel.Tree(), "Gate"));
        f.answer = false;
        std::unique_ptr<QMenu> menu(panel.BuildMenu(CViewTreeWidget::KindGroup));
        panel.Onmenutriggered(menu->actions().at(0));
        QCOMPARE(f.questions.size(), 1);
        QVERIFY(f.questions.first().contains("views"));
        QCOMPARE(Read(m_path), Document());
        f.answer = true;
        panel.Onmenutriggered(menu->actions().at(0));
        QCOMPARE(m_updates, 1);
        panel.slot_updatetree();
        QCOMPARE(Texts(panel.Tree()), (QStringList{"Yard", "  Lot"}));
        QVERIFY(!XMLViewInfo::ViewNameExists("Entrance"));

        panel.Tree()->setCurrentItem(Find(panel.Tree(), "Lot"));
        panel.slot_DelView_click();
        panel.slot_updatetree();
        QCOMPARE(Texts(panel.Tree()), (QStringList{"Yard"}));
    }

    // New group and rename go through the group dialog and refresh every panel.
    void newAndRename()
    {
        CViewTreeWidget panel(0, nullptr, Env());
        QString typed = "Roof";
        QList<bool> renameModes;
        panel.SetDialogRunner([&](CVideoGroupAddDialog& d) {
            renameModes << !d.IsAddMode();
            d.lineGroudName->setText(typed);
            d.btnOk->click();
        });
        panel.slot_NewGroup_click();
        panel.slot_updatetree();
        QVERIFY(Texts(panel.Tree()).contains("Roof"));
        panel.Tree()->setCurrentItem(Find(panel.Tree(), "Lot"));
        typed = "Parking";
        panel.slot_EditView_click();
        panel.Tree()->setCurrentItem(Find(panel.Tree(), "Gate"));
        typed = "Front";
        panel.slot_EditGroup_click();
        panel.slot_updatetree();
        QCOMPARE(renameModes, (QList<bool>{false, true, true}));
        QCOMPARE(m_updates, 3);
        QCOMPARE(Texts(panel.Tree()),
                 (QStringList{"Yard", "  Parking", "Roof", "Front", "  Entrance"})); // ids 10, 11, 2
    }

    // A document that cannot be read is kept as it is, copied aside, and the panel says so.
    void damagedDocumentKept()
    {
        const QByteArray junk = "<ViewInfo><MaxID value=\"3\"><ViewGroud>";
        QVERIFY(Write(m_path, junk));
        CViewTreeWidget panel(0, nullptr, Env());
        QCOMPARE(panel.Tree()->topLevelItemCount(), 0);
        QVERIFY(!panel.ErrorLabel()->isHidden());
        QVERIFY(!panel.ErrorLabel()->text().isEmpty());
        QVERIFY(!panel.ErrorLabel()->text().startsWith("LiveView."));
        panel.SetDialogRunner([](CVideoGroupAddDialog& d) {
            d.lineGroudName->setText("New");
            d.btnOk->click();
        });
        panel.slot_NewGroup_click();
        QCOMPARE(Read(m_path), junk);
        QCOMPARE(Read(m_path + ".bad"), junk);
        // Mended from the copy, the panel lists again.
        QVERIFY(Write(m_path, Document()));
        panel.slot_updatetree();
        QVERIFY(panel.ErrorLabel()->isHidden());
        QCOMPARE(panel.Tree()->topLevelItemCount(), 2);
    }
};

QTEST_MAIN(TestViewTreeWidget)
#include "test_viewtreewidget.moc"
