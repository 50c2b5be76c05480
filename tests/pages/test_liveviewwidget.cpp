#include "pagesfixture.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/xmlviewinfo.h"
#include "data/viewrecord.h"
#include "media/videowidget.h"
#include "mainwindow/tabwindows.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/liveview/organizationswnd.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixbutton.h"
#include "quadrix/quadrixcell.h"
#include "widgets/devicetreewidget.h"
#include "widgets/keptsplitter.h"

#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {
double Luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// How far a button's caption stands out from its fill: the fill is the most common colour of its
// inside, the caption's colour the pixel farthest from it.
double CaptionContrast(QWidget* button)
{
    const QImage image = button->grab().toImage();
    const QRect inside = image.rect().adjusted(2, 2, -2, -2);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb fill = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            fill = it.key();
        }
    const double lf = Luminance(fill);
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = Luminance(it.key());
        best = qMax(best, (qMax(l, lf) + 0.05) / (qMin(l, lf) + 0.05));
    }
    return best;
}
} // namespace

// The live page over the grid: main-window signals filtered by address, splits, the drag
// exchange, the reconnect timer, channels opened from the tree, and the window actions.
class TestLiveViewWidget : public QObject
{
    Q_OBJECT
    PagesFixture f;
    QTemporaryDir m_pictures;

    std::unique_ptr<CLiveViewWidget> Page(int page)
    {
        auto p = std::make_unique<CLiveViewWidget>(page, nullptr, f.Env());
        p->resize(1000, 700);
        p->show();
        return p;
    }
    static QStringList MenuIds(QMenu* menu)
    {
        QStringList ids;
        for (QAction* a : menu->actions()) {
            if (a->menu())
                ids << MenuIds(a->menu());
            else if (a->data().isValid())
                ids << a->data().toString();
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.Setup());
        QVERIFY(m_pictures.isValid());
        CLiveViewWidget::InstallVideoWidgets();
    }
    void init()
    {
        f.Reset();
        f.ctx->strPicturePath = m_pictures.filePath("shots");
        f.ctx->nPicture = 0;
    }

    // The organisation tree's width comes from the one key of the four live screens, within its
    // bounds (206 when nothing is kept; the grid's own least width limits it in a small page).
    void treeWidthKeptForEveryScreen_data()
    {
        QTest::addColumn<QVariant>("kept");
        QTest::addColumn<int>("width");
        QTest::newRow("nothing kept") << QVariant() << 206;
        QTest::newRow("wider") << QVariant(300) << 300;
        QTest::newRow("below the least") << QVariant(40) << 160;
    }

    void treeWidthKeptForEveryScreen()
    {
        QFETCH(QVariant, kept);
        QFETCH(int, width);
        QVERIFY(!f.ctx->strDataFolder.isEmpty());
        {
            QSettings settings(f.ctx->strDataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
            if (kept.isValid())
                settings.setValue(QStringLiteral("LiveView/TreeWidth"), kept);
            else
                settings.remove(QStringLiteral("LiveView/TreeWidth"));
        }
        for (int screen : {0, 2}) {
            auto page = Page(screen);
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            auto* splitter = page->findChild<CKeptSplitter*>(QStringLiteral("splitterTree"));
            QVERIFY(splitter);
            QTRY_COMPARE(splitter->sizes().value(0), width);
        }
        QSettings(f.ctx->strDataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat)
            .remove(QStringLiteral("LiveView/TreeWidth"));
    }

    // The section buttons (organisation, views, PTZ) read at 4.5:1 or more, open or closed, in
    // both skins.
    void sectionButtonsReadable_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    void sectionButtonsReadable()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        auto page = Page(0);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QStringList names{QStringLiteral("btnOrganizations"), QStringLiteral("btnView"),
                                QStringLiteral("btnPTZ")};
        auto check = [&](const char* when) {
            for (const QString& name : names) {
                auto* button = page->findChild<QPushButton*>(name);
                QVERIFY(button);
                const double contrast = CaptionContrast(button);
                QVERIFY2(contrast >= 4.5,
                         qPrintable(QStringLiteral("%1 %2: %3").arg(name, QLatin1String(when)).arg(contrast)));
            }
        };
        check("at first");
        page->findChild<QPushButton*>(QStringLiteral("btnView"))->click();
        page->findChild<QPushButton*>(QStringLiteral("btnPTZ"))->click();
        check("opened");
        page.reset();
        widgetfixture::SelectSkin(1);
    }

    void recordsBoundToGrid()
    {
        auto p = Page(1);
        for (int w : {0, 37, 74}) {
            CPlayWndInfo* r = f.ctx->GetLiveWndInfo(1, w);
            QCOMPARE(r->nWndIndex, w);
            // A window off the split is built when first needed, its record bound then.
            QCOMPARE(r->nNativeWnd != 0, p->Grid()->IsBuilt(w));
            // Messages name the window by its registry id, which leads back to the same widget.
            QWidget* drawing = p->Grid()->GetHWND(w);
            QVERIFY(r->nNativeWnd != 0);
            QCOMPARE(static_cast<QWidget*>(CVideoWidget::FromWindowId(int(r->nNativeWnd))), drawing);
        }
        QCOMPARE(p->Grid()->ShowWndNo(), 4);
    }

    // The first show builds what the page shows: the windows of its split, not the PTZ panel
    // and its cruise editor, which come when the operator opens them; a larger split builds its
    // windows, each bound to its record.
    void firstShowBuildsWhatItShows()
    {
        auto p = Page(0);
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        const auto cells = [&p] { return int(p->findChildren<CQuadrixCell*>().size()); };
        const auto cruiseEditors = [] {
            int count = 0;
            for (QWidget* w : QApplication::allWidgets())
                count += w->inherits("CToollistdialog") ? 1 : 0;
            return count;
        };
        QCOMPARE(cells(), 4);
        QVERIFY(!p->findChild<QWidget*>(QStringLiteral("CPTZwnd")));
        QCOMPARE(cruiseEditors(), 0);
        QCOMPARE(f.ctx->GetLiveWndInfo(0, 20)->nNativeWnd, quint64(0));

        for (int split : {16, 64}) {
            const int before = cells();
            p->setPageNum(split);
            // More than a slice of windows come a slice per turn of the event loop.
            QVERIFY(cells() <= before + CQuadrix::kSliceWindows);
            QTRY_COMPARE(cells(), split);
            for (int w : {split - 1, split / 2}) {
                const quint64 id = f.ctx->GetLiveWndInfo(0, w)->nNativeWnd;
                QVERIFY(id != 0);
                QCOMPARE(static_cast<QWidget*>(CVideoWidget::FromWindowId(int(id))), p->Grid()->GetHWND(w));
            }
        }

        // The operator opens the PTZ section: the panel comes, its cruise editor not yet.
        p->findChild<QPushButton*>(QStringLiteral("btnPTZ"))->click();
        QWidget* ptz = p->findChild<QWidget*>(QStringLiteral("CPTZwnd"));
        QVERIFY(ptz);
        QVERIFY(p->PtzPanel());
        QCOMPARE(int(p->findChildren<QWidget*>(QStringLiteral("CPTZwnd")).size()), 1);
        QVERIFY(ptz->isVisible());
        QCOMPARE(cruiseEditors(), 0);
    }

    // A signal with address 2005 changes window 5 of page 2 only.
    void addressFilter()
    {
        std::vector<std::unique_ptr<CLiveViewWidget>> pages;
        for (int i = 0; i < 4; ++i)
            pages.push_back(Page(i));
        for (auto& p : pages) {
            p->slot_SetWindTitle(2005, 0, "Gate");
            p->slo_SetFunctionParam(2005, FUNCTION_MOUSE_PTZ);
        }
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages[i]->Grid()->Title(5), i == 2 ? QStringLiteral("Gate") : QString());
            QCOMPARE(pages[i]->Grid()->FunctionParam(5),
                     i == 2 ? int(FUNCTION_MOUSE_PTZ) : pages[0]->Grid()->FunctionParam(6));
        }
        // The tour's split reaches page 0 alone; the volume every page.
        for (auto& p : pages)
            p->slot_ChangeShowWnd(9);
        QCOMPARE(pages[0]->Grid()->ShowWndNo(), 9);
        QCOMPARE(pages[1]->Grid()->ShowWndNo(), 4);
    }

    // A tour lays out page 0's grid for its task: the grid shows the page the tour fills (windows
    // 0 .. n-1), not the page the operator was looking at.
    void tourShowsThePageItFills_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shown");
        QTest::newRow("page 2 of 4, tour of 4") << 4 << 1 << 4 << 4;
        QTest::newRow("page 3 of 9, tour of 6") << 9 << 2 << 6 << 6;
        QTest::newRow("page 2 of 1, tour of 1") << 1 << 1 << 1 << 1;
        QTest::newRow("page 1 of 4, tour of 9") << 4 << 0 << 9 << 9;
    }
    void tourShowsThePageItFills()
    {
        QFETCH(int, split);
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(int, shown);
        auto p = Page(0);
        p->setPageNum(split);
        p->Grid()->ShowPage(page);
        QCOMPARE(p->Grid()->PageNo(), page);
        p->slot_ChangeShowWnd(count);
        QCOMPARE(p->Grid()->ShowWndNo(), shown);
        QCOMPARE(p->Grid()->PageNo(), 0);
    }

    void splits()
    {
        auto p = Page(0);
        const int table[][2] = {{0, 1}, {5, 6}, {10, 16}, {25, 36}, {100, 64}};
        for (const auto& row : table) {
            p->setPageNum(row[0]);
            QCOMPARE(p->Grid()->ShowWndNo(), row[1]);
            QCOMPARE(f.ctx->nLiveWndCount, row[1]);
        }
        // The tree asks for windows through the page.
        emit p->Organizations()->sig_ChangeWndNum(7);
        QCOMPARE(p->Grid()->ShowWndNo(), 8);
    }

    // The window count the page keeps (the tree fills that many windows, the session saves them)
    // follows the grid whichever way its split changed: a layout restored from the last run and
    // a tour's task change it without the page's own call.
    void windowCountFollowsTheGrid_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("mode");
        QTest::newRow("page's call") << 0 << 16 << int(WND_SHOW_16);
        QTest::newRow("operator's split button") << 1 << 9 << int(WND_SHOW_9);
        QTest::newRow("restored layout 3x3") << 2 << 9 << int(WND_SHOW_9);
        QTest::newRow("restored layout 4x4") << 3 << 16 << int(WND_SHOW_16);
        QTest::newRow("restored layout 2x2") << 4 << 4 << int(WND_SHOW_4);
        QTest::newRow("tour's task of 6") << 5 << 6 << int(WND_SHOW_6);
    }
    void windowCountFollowsTheGrid()
    {
        QFETCH(int, path);
        QFETCH(int, shown);
        QFETCH(int, mode);
        auto p = Page(0);
        // Another screen stored its own count since: the page must not rely on the value it left.
        p->setPageNum(1);
        f.ctx->nLiveWndCount = 36;
        switch (path) {
        case 0: p->setPageNum(10); break;
        case 1: p->Grid()->SplitButton(9)->click(); break;
        case 2: p->Grid()->slot_changePageNo(4, 0); break;
        case 3: p->Grid()->slot_changePageNo(5, 0); break;
        case 4: p->Grid()->slot_changePageNo(1, 0); break;
        default: p->slot_ChangeShowWnd(6); break;
        }
        QCOMPARE(p->Grid()->ShowWndNo(), shown);
        QCOMPARE(p->ShownWindowCount(), shown);
        QCOMPARE(f.ctx->nLiveWndCount, shown);
        QCOMPARE(f.ctx->nLiveShowMode, mode);
    }

    void exchange()
    {
        auto p = Page(0);
        f.Play(0, 1, 12, 3);
        p->Grid()->SetTitle(1, "Gate 3");
        f.Play(0, 2, 10, 0)->nPlayType = PLAY_TYPE_TOUR;
        emit p->Grid()->sig_ChangeWnd(2, 1);
        QVERIFY(f.posted.isEmpty());
        emit p->Grid()->sig_ChangeWnd(1, 6);
        // The request, then the playing window's region cleared.
        QCOMPARE(f.posted.size(), 2);
        QCOMPARE(f.posted.last().code, InnerMsgCode::kZoom);
        QCOMPARE(f.posted.last().IntAt(24), 0);
        const Inner_Msg_t& m = f.posted.first();
        QCOMPARE(m.code, InnerMsgCode::kSwapWindows);
        QCOMPARE(m.IntAt(16), 12);
        QCOMPARE(m.IntAt(20), 0); // the empty window has no device
        QCOMPARE(m.IntAt(40), 1);
        QCOMPARE(m.IntAt(44), 6);
        QCOMPARE(m.IntAt(32), int(f.ctx->GetLiveWndInfo(0, 1)->nNativeWnd));
        QCOMPARE(m.IntAt(36), int(f.ctx->GetLiveWndInfo(0, 6)->nNativeWnd));
        QVERIFY(m.IntAt(32) != m.IntAt(36));
        QCOMPARE(p->Grid()->Title(6), QStringLiteral("Gate 3"));
    }

    void reconnectTimer()
    {
        auto p = Page(3);
        CPlayWndInfo* r = f.Play(3, 2, 12, 5);
        r->bReconnect = true;
        f.store.store->SetChannelState(CLiveViewRules::ChannelKey(12, 5), CHANNEL_LIVE_STATE());
        // While its device is away the window says so, over the error that broke its stream.
        const QString rtsp = CInitLanguage::GetInstance()->Translate(QStringLiteral("toolFuction.Rtsp error!"));
        f.store.SetLogin(12, 0, 3);
        p->Grid()->SetMessage(2, rtsp);
        p->slot_TimerOut();
        QVERIFY(f.posted.isEmpty());
        QCOMPARE(p->Grid()->Cell(2)->Message(),
                 CInitLanguage::GetInstance()->Translate(
                     QStringLiteral("Tip.Device offline: the window opens again when it is back.")));
        f.store.SetLogin(12, 77, 2);
        p->Grid()->SetMessage(2, rtsp);
        p->slot_startReconnectTimer();
        QVERIFY(p->ReconnectTimer()->isActive());
        QCOMPARE(p->ReconnectTimer()->interval(), 1000);
        p->slot_TimerOut();
        p->slot_TimerOut();
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.posted.first().code, InnerMsgCode::kOpenChannel);
        QCOMPARE(f.posted.first().IntAt(48), 3002);
        // The window says what it waits for while its open runs.
        QCOMPARE(p->Grid()->Cell(2)->Message(),
                 CInitLanguage::GetInstance()->Translate(QStringLiteral("Main.Connecting device now")));
        r->bReconnect = false;
        p->slot_TimerOut();
        QVERIFY(!p->ReconnectTimer()->isActive());
    }

    // Dropping a channel on window 3 of page 1 opens it at 1003 through the device handle and
    // makes the next window active; a double click opens into the active window.
    void dropAndDoubleClickOpen()
    {
        auto p = Page(1);
        CDeviceTreeWidget* tree = p->Organizations()->Tree();
        const auto found = tree->findItems("Channel2", Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        emit p->Grid()->sig_DragEvent(found.first(), 3);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 1);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).first().wndCode, 1003);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).first().deviceId, 12);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).first().arg1, 1);
        QCOMPARE(f.activeMoves, QList<int>{1000});
        // The handle marked the window as the tree's.
        QCOMPARE(f.ctx->GetLiveWndInfo(1, 3)->nPlayType, int(PLAY_TYPE_TREE));

        f.ctx->nActiveLiveWnd[1] = 1;
        const auto next = tree->findItems("Channel7", Qt::MatchExactly | Qt::MatchRecursive);
        tree->setCurrentItem(next.first());
        emit tree->doubleClicked(tree->currentIndex());
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 2);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).last().wndCode, 1001);
        QCOMPARE(f.activeMoves.last(), 1002);
    }

    void snapshot()
    {
        auto p = Page(0);
        f.Play(0, 2, 12, 1);
        emit p->Grid()->sig_OnWndBtnClick(2, BTN_SNAPSHOT);
        QCOMPARE(f.Handled(InnerMsgCode::kSnapshot).size(), 1);
        const QString path = QString::fromUtf8(
            Inner_Msg_t::BlockText(f.Handled(InnerMsgCode::kSnapshot).first().block1));
        QCOMPARE(path, f.ctx->strPicturePath + "/10.0.0.2_Channel_2-20240105_093000.jpg");
        // The window's thread leaves the picture folder alone: the module makes it with its picture.
        QVERIFY(!QFileInfo::exists(f.ctx->strPicturePath));
        // A device name that tries to leave the folder stays inside it.
        QCOMPARE(f.store.store->UpdateDevice(
                     12, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "../../../tmp/x", sizeof d.DevName); }),
                 0);
        emit p->Grid()->sig_OnWndBtnClick(2, BTN_SNAPSHOT);
        const QString hostile = QString::fromUtf8(
            Inner_Msg_t::BlockText(f.Handled(InnerMsgCode::kSnapshot).last().block1));
        QCOMPARE(QFileInfo(hostile).absolutePath(), f.ctx->strPicturePath);
        QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevName[0] = 0; }), 0);
        // An empty window takes no snapshot.
        emit p->Grid()->sig_OnWndBtnClick(3, BTN_SNAPSHOT);
        QCOMPARE(f.Handled(InnerMsgCode::kSnapshot).size(), 2);
    }

    // A record click the operator may not make says why, and nothing goes to the module; with
    // the right it asks the module, and the button keeps showing "not recording" until it answers.
    void recordClickWithoutTheRight_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("no backup right") << false;
        QTest::newRow("backup right") << true;
    }
    void recordClickWithoutTheRight()
    {
        QFETCH(bool, right);
        QTemporaryDir records;
        f.ctx->strHandleRecordPath = records.path();
        auto p = Page(0);
        f.Play(0, 2, 12, 1);
        f.ctx->bAdministrator = false;
        f.ctx->mapChannelRight.insert(QStringLiteral("12:1"),
                                      QString::number(CHANNEL_RIGHT_PREVIEW | (right ? CHANNEL_RIGHT_BACKUP : 0)));
        p->Grid()->SetBtnCheck(2, BTN_RECORD, true); // as the grid flips it on the click
        emit p->Grid()->sig_OnWndBtnClick(2, BTN_RECORD);
        // The start goes out once the look at the record folder allows it.
        QTRY_VERIFY_WITH_TIMEOUT(!f.handle->RecordLookPending(), 10000);
        QCOMPARE(f.Handled(InnerMsgCode::kStartRecord).size(), right ? 1 : 0);
        QCOMPARE(f.questions,
                 right ? QStringList() : QStringList{QStringLiteral("You have no right to record this channel.")});
        QVERIFY(!p->Grid()->btncheck(2, BTN_RECORD));
        f.ctx->bAdministrator = true;
        f.ctx->mapChannelRight.clear();
    }

    // Button 10 saves the operator's windows of the grid page on screen, whatever window was
    // clicked, numbered from the page's first window.
    void saveView_data()
    {
        QTest::addColumn<int>("gridPage");
        QTest::newRow("first page") << 0;
        QTest::newRow("fourth page") << 3;
    }
    void saveView()
    {
        QFETCH(int, gridPage);
        const int first = gridPage * 4;
        QFile::remove(XMLViewInfo::FilePath());
        QCOMPARE(XMLViewInfo::AddGroup("Floor"), 0);
        QMap<QString, QString> groups;
        XMLViewInfo::GetGroups(groups);
        auto p = Page(0);
        p->SetSaveViewAsker([&](QString& name, QString& group) {
            name = "Morning";
            group = groups.firstKey();
            return true;
        });
        p->Grid()->ShowPage(gridPage);
        QCOMPARE(p->Grid()->ShownWindows().first(), first);
        f.Play(0, first, 12, 4, 1)->nNerverFocus = 1;
        f.Play(0, first + 1, 10, 0)->nPlayType = PLAY_TYPE_TOUR;
        f.Play(0, first + 5, 12, 6);          // outside the four shown windows
        f.Play(0, first == 0 ? 9 : 2, 12, 7); // on another page
        emit p->Grid()->sig_OnWndBtnClick(first + 3, BTN_SAVE_VIEW);
        QMap<QString, QString> views;
        XMLViewInfo::GetViewsOfGroup(views, groups.firstKey());
        QCOMPARE(views.values(), QStringList{"Morning"});
        CViewRecord view;
        XMLViewInfo::LoadView(view, views.firstKey());
        QCOMPARE(view.ScreenNumber, QStringLiteral("4"));
        QCOMPARE(view.windows.size(), 1);
        const CViewWndRecord& w = view.windows.first();
        QCOMPARE(QStringList({w.WndNo, w.RealPlayType, w.DevID, w.ChannelNo, w.PlayStatus, w.ShowType, w.NerverFocus}),
                 QStringList({"0", "1", "12", "4", "1", "0", "1"}));
    }

    void windowSound()
    {
        auto p = Page(0);
        CPlayWndInfo* a = f.Play(0, 0, 12, 0);
        CPlayWndInfo* b = f.Play(0, 1, 12, 1);
        emit p->Grid()->sig_OnWndBtnClick(0, BTN_AUDIO);
        QVERIFY(a->bSoundOn);
        emit p->Grid()->sig_OnWndBtnClick(1, BTN_AUDIO);
        QVERIFY(b->bSoundOn);
        QVERIFY(!a->bSoundOn);
        QCOMPARE(f.Handled(InnerMsgCode::kSoundOn).size(), 2);
        emit p->Grid()->sig_OnWndBtnClick(1, BTN_AUDIO);
        QVERIFY(!b->bSoundOn);
        QCOMPARE(f.Handled(InnerMsgCode::kSoundOff).size(), 1);
        // While a talk runs no window gets sound.
        f.ctx->nTalkDevId = 10;
        emit p->Grid()->sig_OnWndBtnClick(0, BTN_AUDIO);
        QVERIFY(!a->bSoundOn);
        QCOMPARE(f.Handled(InnerMsgCode::kSoundOn).size(), 2);
        f.ctx->nTalkDevId = 0;
    }

    // The menu follows the device's SDK; the stream entries switch only to the other stream.
    void windowMenu()
    {
        auto p = Page(0);
        f.Play(0, 0, 12, 0, 1);
        std::unique_ptr<QMenu> menu(p->BuildWindowMenu(0));
        QStringList ids = MenuIds(menu.get());
        QVERIFY(ids.contains("2") && ids.contains("3") && ids.contains("305"));
        QVERIFY(!ids.contains("7")); // a channel of the recorder itself has no remote mouse
        for (int sdk : {12, 4}) {
            QCOMPARE(f.store.store->UpdateDevice(12, [sdk](DEVICE_INFO& d) { d.DevFac = sdk; }), 0);
            menu.reset(p->BuildWindowMenu(0));
            ids = MenuIds(menu.get());
            QCOMPARE(ids.contains("2"), sdk != 12);
            QCOMPARE(ids.contains("3"), sdk != 4);
        }
        QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 1; }), 0);
        // An empty window: title, scales, close all and full screen. The title names the window in
        // words.
        menu.reset(p->BuildWindowMenu(9));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Window 10"));
        ids = MenuIds(menu.get());
        QVERIFY(ids.contains("5") && ids.contains("10") && ids.contains("12"));
        QVERIFY(!ids.contains("4") && !ids.contains("305"));

        f.ctx->nActiveLiveWnd[0] = 0;
        p->RunMenuAction(305);
        QVERIFY(f.posted.isEmpty());
        p->RunMenuAction(306);
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.posted.first().code, InnerMsgCode::kToggleStream);
        QCOMPARE(f.posted.first().IntAt(20), 0);
        QCOMPARE(f.posted.first().IntAt(40), 12);
        // Region enlarge on, then a double click clears it and sends the empty region.
        p->RunMenuAction(3);
        QCOMPARE(f.ctx->GetLiveWndInfo(0, 0)->nFunctionMode, int(FUNCTION_REGION));
        emit p->Grid()->sig_DbClickWnd(0);
        QCOMPARE(f.ctx->GetLiveWndInfo(0, 0)->nFunctionMode, int(FUNCTION_NONE));
        QCOMPARE(f.posted.last().code, InnerMsgCode::kZoom);
        QCOMPARE(f.posted.last().IntAt(24), 0);
    }

    // Cancelling the close question keeps the video but clears the window's mode.
    void closeWindow()
    {
        auto p = Page(0);
        CPlayWndInfo* r = f.Play(0, 4, 12, 2);
        r->bLocalRecord = true;
        r->nFunctionMode = FUNCTION_MOUSE_PTZ;
        f.answer = false;
        emit p->Grid()->sig_OnWndBtnClick(4, BTN_STOP);
        QVERIFY(f.Handled(InnerMsgCode::kCloseWindow).isEmpty());
        QCOMPARE(r->nFunctionMode, int(FUNCTION_CLEARED));
        QCOMPARE(r->nState, 1);
        f.answer = true;
        emit p->Grid()->sig_OnWndBtnClick(4, BTN_STOP);
        QCOMPARE(f.Handled(InnerMsgCode::kCloseWindow).size(), 1);
        QCOMPARE(r->nState, 0);
    }

    // Closing the page's tab ends what the page runs: its windows' streams and local recordings
    // and the talk its own tree started (asked first, the talk named by its device; a cancel
    // keeps the tab and everything runs on). Another page's windows and a talk another page
    // started run on.
    void closingThePageEndsItsWork_data()
    {
        QTest::addColumn<int>("talkFrom"); // the screen whose tree starts the talk, -1 none
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("question"); // the key asked, empty: no question
        const QString recordings = QStringLiteral(
            "LiveView.Closing this page stops the local recordings of its windows. Close it?");
        const QString talk = QStringLiteral("LiveView.Closing this page ends the talk with %1. Close it?");
        const QString both = QStringLiteral(
            "LiveView.Closing this page stops its local recordings and the talk with %1. Close it?");
        QTest::newRow("talk from this page") << 0 << false << true << talk;
        QTest::newRow("talk from this page, cancelled") << 0 << false << false << talk;
        QTest::newRow("talk from another page") << 1 << false << true << QString();
        QTest::newRow("talk from another page, recording") << 1 << true << true << recordings;
        QTest::newRow("recording, closed") << -1 << true << true << recordings;
        QTest::newRow("recording and talk, cancelled") << 0 << true << false << both;
    }
    void closingThePageEndsItsWork()
    {
        QFETCH(int, talkFrom);
        QFETCH(bool, recording);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        const auto talkable = f.TalkCapable();
        auto p = Page(0);
        auto other = Page(1);
        CPlayWndInfo* shown = f.Play(0, 1, 12, 2);
        CPlayWndInfo* recorded = f.Play(0, 3, 12, 4);
        recorded->bLocalRecord = recording;
        CPlayWndInfo* elsewhere = f.Play(1, 0, 12, 5);
        elsewhere->bLocalRecord = true;
        p->slot_startReconnectTimer();
        if (talkFrom >= 0) {
            COrganizationswnd* tree = (talkFrom == 0 ? p : other)->Organizations();
            const auto device = tree->Tree()->findItems("10.0.0.2", Qt::MatchExactly | Qt::MatchRecursive);
            QCOMPARE(device.size(), 1);
            tree->Tree()->setCurrentItem(device.first());
            QVERIFY(tree->MenuIds(device.first()).contains(COrganizationswnd::kTalk));
            tree->RunMenuAction(COrganizationswnd::kTalk);
            QCOMPARE(f.ctx->nTalkDevId.load(), 12);
        }

        f.answer = answer;
        const bool closes = CTabWindows::MayClosePage(p.get());
        QStringList asked;
        if (!question.isEmpty())
            asked << CInitLanguage::GetInstance()->Translate(question).replace(QStringLiteral("%1"),
                                                                               QStringLiteral("10.0.0.2"));
        QCOMPARE(f.questions, asked);
        QCOMPARE(closes, question.isEmpty() || answer);
        if (!closes) {
            QVERIFY(f.Handled(InnerMsgCode::kCloseWindow).isEmpty());
            QVERIFY(f.Handled(InnerMsgCode::kStopTalk).isEmpty());
            QCOMPARE(recorded->nState, 1);
            QCOMPARE(recorded->bLocalRecord, recording);
            QCOMPARE(f.ctx->nTalkDevId.load(), 12);
            return;
        }
        CTabWindows::DropRemovedPage(p.get());
        // Every window of the page that showed a channel is closed, a recording one with its
        // recording; the other page's window is not.
        QMap<int, int> closed; // window address -> recording stopped with it
        for (const Inner_Msg_t& m : f.Handled(InnerMsgCode::kCloseWindow)) {
            InnerMsgCodec::CloseWindowRequest close;
            QVERIFY(InnerMsgCodec::Decode(m, &close));
            if (close.deviceId != 0)
                closed.insert(close.windowCode, close.closeRecording);
        }
        QCOMPARE(closed, (QMap<int, int>{{1, 0}, {3, recording ? 1 : 0}}));
        QCOMPARE(shown->nState, 0);
        QCOMPARE(recorded->nState, 0);
        QVERIFY(!recorded->bLocalRecord);
        QCOMPARE(elsewhere->nState, 1);
        QVERIFY(!p->ReconnectTimer()->isActive());
        const QVector<Inner_Msg_t> stops = f.Handled(InnerMsgCode::kStopTalk);
        if (talkFrom == 0) {
            QCOMPARE(stops.size(), 1);
            QCOMPARE(stops.first().deviceId, 12);
            QCOMPARE(f.ctx->nTalkDevId.load(), 0);
        } else {
            QVERIFY(stops.isEmpty());
            QCOMPARE(f.ctx->nTalkDevId.load(), talkFrom < 0 ? 0 : 12);
        }
    }

    void ptzGesture()
    {
        auto p = Page(2);
        f.ctx->nActiveLiveWnd[2] = 1;
        f.Play(2, 1, 12, 0);
        emit p->Grid()->sig_SendPtzCommand(1, 5, 0);
        emit p->Grid()->sig_SendPtzCommand(1, 5, 1);
        emit p->Grid()->sig_SendPtzCommand(1, 42, 0);
        const QVector<Inner_Msg_t> ptz = f.Handled(InnerMsgCode::kPtzMove);
        QCOMPARE(ptz.size(), 2);
        QCOMPARE(ptz[0].arg2, 32);
        QCOMPARE(ptz[0].wndCode, 0);
        QCOMPARE(ptz[1].wndCode, 1);
    }
};

QTEST_MAIN(TestLiveViewWidget)
#include "test_liveviewwidget.moc"
