// The add map picture dialog, the e-map editing page and the e-map window, and the device
// handle's road for e-map alarms.
#include "emapfixture.h"

#include "core/devicewindownote.h"
#include "core/innermsgcodecs.h"
#include "data/alarmeventconfig.h"
#include "data/alarmlinkconfig.h"
#include "data/alarmlinkitem.h"
#include "data/logintrytimes.h"
#include "handles/alarmhandle.h"
#include "handles/emapalarmsink.h"
#include "logic/devicealarmtracker.h"
#include "media/videowidget.h"
#include "pages/emap/editmapsources.h"
#include "pages/emap/emapdlg.h"
#include "pages/emap/emapeditpage.h"
#include "pages/emap/emapitemkey.h"
#include "pages/emap/listwidgetwithdrag.h"
#include "pages/emap/mappicturecopy.h"
#include "pages/emap/mapscene.h"
#include "pages/emap/mapview.h"
#include "pages/emap/maplabelitem.h"
#include "pages/emap/mylistwidgetitem.h"
#include "pages/emap/thumbnail.h"
#include "pages/emap/viewdialog.h"
#include "pages/event/eventwidget.h"
#include "widgets/hintdialog.h"
#include "widgets/logindevicetree.h"
#include "widgets/mymimedata.h"
#include "widgets/organizationsignals.h"

#include <QFile>
#include <QScreen>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <thread>
#include <utility>

using tinyxml2::XMLElement;

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture file outside the data folder.
QString Source(const QTemporaryDir& dir, const QString& name, QColor colour, int w = 640, int h = 480)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path) ? path : QString();
}

void DropChannel(CMapView* view, int kind, int device, int channel, QPointF at)
{
    EmapFixture::DropChannel(view, kind, device, channel, at);
}

void DropMap(CMapView* view, const CMyListWidgetItem* entry, QPointF at)
{
    std::unique_ptr<QMimeData> mime(CListWidgetWithDrag::DragData(entry));
    EmapFixture::Drop(view, mime.get(), at);
}

void Press(CMapLabelItem* item)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    event.setPos(QPointF(5, -8));
    event.setScenePos(item->mapToScene(QPointF(5, -8)));
    item->scene()->sendEvent(item, &event);
}

int Children(const XMLElement* e)
{
    return EmapFixture::Children(e);
}

} // namespace

class TestEmapPage : public QObject
{
    Q_OBJECT
    EmapFixture f;
    QTemporaryDir m_sources;
    QString m_next; // the picture the add dialog picks next
    QStringList m_hints;

    CEmapEnv PageEnv()
    {
        CEmapEnv env = f.MapEnv();
        env.hint = [this](const QString& text) { m_hints.append(text); };
        env.addPicture = [this](QString& file, QString& name, QString& description) {
            if (m_next.isEmpty())
                return false;
            if (CMapPictureCopy::Copy(m_next, f.MapsFolder(), &file) != CMapPictureCopy::Copied)
                return false;
            name = QFileInfo(m_next).completeBaseName();
            description = QStringLiteral("picked in a test");
            return true;
        };
        return env;
    }

    CMyListWidgetItem* Entry(CEMapEditPage& page, int row)
    {
        return static_cast<CMyListWidgetItem*>(page.Strip()->item(row));
    }

    // Adds a picture through the page and opens its map.
    CMyListWidgetItem* AddAndOpen(CEMapEditPage& page, const QString& source)
    {
        m_next = source;
        page.on_newMapSource_clicked();
        CMyListWidgetItem* entry = Entry(page, page.Strip()->count() - 1);
        page.on_mapSourceList_itemActivated(entry);
        return entry;
    }

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init()
    {
        f.Reset();
        f.store.Load();
        f.Reset();
        f.told.clear();
        f.asked.clear();
        f.pushed.clear();
        f.answer = true;
        m_hints.clear();
        QDir(f.MapsFolder()).removeRecursively();
    }

    // The dialog refuses an empty path or name and anything that is not a picture; a picture of
    // an existing name but other content gets a name of its own, the same picture its old name.
    void addPictureDialog_data()
    {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<bool>("typed"); // typed into the field that has the focus, not chosen
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("told");
        QTest::newRow("file dialog cancelled") << "" << false << "Hall" << false << ""
                                               << "Emap.The path of picture is empty!";
        QTest::newRow("no name") << "floor.png" << false << "" << false << ""
                                 << "Emap.The name of picture is empty!";
        QTest::newRow("blank name") << "floor.png" << false << "   " << true << "floor.png"
                                    << "";
        QTest::newRow("not a picture") << "notes.png" << false << "Notes" << false << ""
                                       << "Emap.The file is not a picture!";
        QTest::newRow("same name, other picture") << "other/floor.png" << false << "Other" << true << "floor_1.png"
                                                  << "";
        QTest::newRow("same picture again") << "again/floor.png" << false << "Again" << true << "floor.png"
                                            << "";
        QTest::newRow("path typed") << "other/floor.png" << true << "Typed" << true << "floor_1.png"
                                    << "";
        QTest::newRow("typed path of no file") << "none/floor.png" << true << "Typed" << false << ""
                                               << "Emap.There is no picture file at that path!";
        QTest::newRow("typed path of a folder") << "other" << true << "Typed" << false << ""
                                                << "Emap.There is no picture file at that path!";
    }
    void addPictureDialog()
    {
        QFETCH(QString, pick);
        QFETCH(bool, typed);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QFETCH(QString, file);
        QFETCH(QString, told);
        QTemporaryDir dir;
        Source(dir, QStringLiteral("floor.png"), Qt::darkBlue);
        Source(dir, QStringLiteral("other/floor.png"), Qt::darkGreen);
        Source(dir, QStringLiteral("again/floor.png"), Qt::darkBlue);
        QFile text(dir.filePath(QStringLiteral("notes.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        QTemporaryDir maps;
        // The maps folder already holds this floor.png (dark blue).
        QString existing;
        QCOMPARE(CMapPictureCopy::Copy(dir.filePath(QStringLiteral("floor.png")), maps.path(), &existing),
                 CMapPictureCopy::Copied);
        QCOMPARE(existing, QStringLiteral("floor.png"));
        QStringList messages;
        CEditMapSources::Env env;
        env.mapsFolder = maps.path();
        env.choose = [&](QWidget*) { return pick.isEmpty() ? QString() : dir.filePath(pick); };
        env.inform = [&](const QString& t) { messages << t; };
        CEditMapSources dialog(nullptr, env);
        auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("filepath"));
        auto* mapName = dialog.findChild<QLineEdit*>(QStringLiteral("mapName"));
        if (typed) {
            // The operator types where the dialog opens: the path lands in the path field.
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QVERIFY(QApplication::focusWidget());
            QTest::keyClicks(QApplication::focusWidget(), dir.filePath(pick));
            QCOMPARE(path->text(), dir.filePath(pick));
            QCOMPARE(mapName->text(), QString());
        } else {
            dialog.findChild<QPushButton*>(QStringLiteral("browse"))->click();
        }
        mapName->setText(name);
        dialog.findChild<QTextEdit*>(QStringLiteral("description"))->setPlainText(QStringLiteral("east wing"));
        QSignalSpy done(&dialog, &QDialog::accepted);
        dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        QCOMPARE(done.size(), accepted ? 1 : 0);
        QCOMPARE(messages, told.isEmpty() ? QStringList() : QStringList{EmapFixture::Tr(told.toLatin1().constData())});
        if (accepted) {
            QCOMPARE(dialog.PicturePath(), file);
            QCOMPARE(dialog.PictureDescription(), QStringLiteral("east wing"));
            QCOMPARE(Read(QDir(maps.path()).filePath(file)), Read(dir.filePath(pick)));
            QCOMPARE(Read(QDir(maps.path()).filePath(QStringLiteral("floor.png"))),
                     Read(dir.filePath(QStringLiteral("floor.png"))));
        }
    }

    // Add a picture, open it, drop a camera and an alarm input, save: the file, the update
    // signal, the operation-log line; the e-map window reloads and lists the map with two rows;
    // deleting the device takes its rows and icons.
    void addLayOutSave()
    {
        CEMapDlg window(nullptr, f.MapEnv());
        CEMapEditPage page(nullptr, PageEnv());
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy updated(&page, &CEMapEditPage::sig_updateMap);
        AddAndOpen(page, Source(m_sources, QStringLiteral("hall.png"), Qt::darkCyan));
        QCOMPARE(page.Strip()->count(), 1);
        QVERIFY(page.Modified());
        QCOMPARE(page.MapName(), QStringLiteral("hall"));
        QVERIFY(page.View()->CurrentScene());
        DropChannel(page.View(), CLoginDeviceTree::NodeVideoChannel, 10, 0, QPointF(120, 80));
        DropChannel(page.View(), CLoginDeviceTree::NodeAlarmInput, 10, 1, QPointF(300, 200));
        QCOMPARE(page.View()->CurrentScene()->Items().size(), 2);
        page.findChild<QToolButton*>(QStringLiteral("saveBtn"))->click();

        QCOMPARE(updated.size(), 1);
        QVERIFY(!page.Modified());
        QCOMPARE(m_hints, QStringList{EmapFixture::Tr("Emap.save emap sucessfully!")});
        QCOMPARE(f.pushed.size(), 1);
        QCOMPARE(f.pushed.first().code, int(NOTIFY_LOG_RECORD));
        QCOMPARE(f.pushed.first().arg2, 10);
        QCOMPARE(QString::fromUtf8(Inner_Msg_t::BlockText(f.pushed.first().block1)),
                 EmapFixture::Tr("Emap.Edit emap configure!"));
        CMapDocument saved;
        QCOMPARE(saved.Load(CMapDocument::PathIn(f.data.path())), CMapDocument::Loaded);
        const XMLElement* scene = saved.FindScene(10001);
        QVERIFY(scene);
        QCOMPARE(Children(scene), 2);
        QCOMPARE(CMapDocument::Int(scene->FirstChildElement(), "channelType"), 1);
        QCOMPARE(CMapDocument::Int(scene->LastChildElement(), "channelType"), 0);
        QCOMPARE(CMapDocument::Int(scene->LastChildElement(), "channel"), 1);
        QCOMPARE(CMapDocument::Text(saved.FindMapSource(10001), "image"), QStringLiteral("hall.png"));

        QTreeWidget* tree = window.Tree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("hall"));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        // The device has not named its channels: the camera is its channel's title as a live
        // window shows it.
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Cam A:") + EmapFixture::Tr("Channel") + "1");

        // Deleting the device: its rows leave the window, its icons the shown maps.
        window.View()->ShowMap(10001);
        QCOMPARE(f.store.store->DeleteDevice(10), 0);
        emit COrganizationSignals::GetInstance()->sig_DelDevice(10, 1);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
        QVERIFY(window.View()->CurrentScene()->Items().isEmpty());
        QVERIFY(page.View()->CurrentScene()->Items().isEmpty());
    }

    // The e-map window's pop-up video of a camera and its icon when the operator deletes the
    // device (told as the main window tells it: the rows' notices while the store holds the device,
    // the windows' notice once it let it go) or logs it out. Deleted: the stream closes, the pop-up
    // says so instead of keeping the last picture and forgets the camera; the list and the shown
    // maps drop it; a login of that id later opens nothing. Logged out: the pop-up says so and
    // plays again after the device's next login. A refused login (the camera's password changed,
    // its account locked) is as logged out; the pop-up says the refusal, with the time of the next
    // try of a locked account.
    void cameraOfAnEndedDevice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("online");     // the device's online state at the notice
        QTest::addColumn<qint64>("nextTry"); // the login module's next try of the device
        QTest::newRow("deleted") << int(CDeviceWindowNote::kDeleted) << int(ONLINE_STATE_OFFLINE) << qint64(0);
        QTest::newRow("logged out") << int(CDeviceWindowNote::kLoggedOut) << int(ONLINE_STATE_OFFLINE) << qint64(0);
        QTest::newRow("refused") << int(CDeviceWindowNote::kRefused) << int(ONLINE_STATE_WRONG_PASSWORD) << qint64(0);
        QTest::newRow("locked") << int(CDeviceWindowNote::kRefusedLocked) << int(ONLINE_STATE_LOCKED)
                                << qint64(1900000000);
    }
    void cameraOfAnEndedDevice()
    {
        QFETCH(int, kind);
        QFETCH(int, online);
        QFETCH(qint64, nextTry);
        const bool deleted = kind == CDeviceWindowNote::kDeleted;
        CEMapEditPage page(nullptr, PageEnv());
        AddAndOpen(page, Source(m_sources, QStringLiteral("e.png"), Qt::darkGreen));
        DropChannel(page.View(), CLoginDeviceTree::NodeVideoChannel, 10, 0, QPointF(60, 60));
        QVERIFY(page.Save());
        CEMapDlg window(nullptr, f.MapEnv());
        CMapView* view = window.View();
        const EmapItemKey::Key camera = EmapItemKey::Device(10, 1, 0);
        QVERIFY(view->CurrentScene() && view->CurrentScene()->Item(camera));
        view->openview(camera);
        CViewDialog* popup = view->Popup();
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 1);
        QCOMPARE(f.ctx->GetEmapWndInfo(1)->nPlayStatus, 1);
        QVERIFY(popup->Video()->VideoMode());

        COrganizationSignals* org = COrganizationSignals::GetInstance();
        if (deleted) {
            emit org->sig_DelDevTreeItem(10, true);
            emit org->sig_DelDevice(10, 1);
            QCOMPARE(f.store.store->DeleteDevice(10), 0);
        } else {
            f.store.SetLogin(10, 0, DEVICE_STATE_LOGGED_OUT);
            f.store.store->UpdateDevice(10, [online](DEVICE_INFO& d) { d.OnlineState = online; });
            CLoginTryTimes::Instance().Set(10, nextTry);
        }
        auto noTry = qScopeGuard([this] { CLoginTryTimes::Instance().Set(10, 0); });
        emit org->sig_DeviceWindowsNote({10}, kind);
        QCOMPARE(f.Handled(InnerMsgCode::kCloseWindow).size(), 1);
        QCOMPARE(f.ctx->GetEmapWndInfo(1)->nPlayStatus, 0);
        QVERIFY(popup->isVisible());
        QVERIFY(!popup->Video()->VideoMode());
        QCOMPARE(popup->Video()->Message(), CDeviceWindowNote::Text(kind, nextTry));
        if (deleted) {
            QCOMPARE(view->PopupKey(), EmapItemKey::kNone);
            QVERIFY(!view->CurrentScene()->Item(camera));
            QVERIFY(!page.View()->CurrentScene()->Item(camera));
            QCOMPARE(window.Tree()->topLevelItem(0)->childCount(), 0);
            emit org->sig_LoginDevice(10);
            QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 1);
            QCOMPARE(popup->Video()->Message(), CDeviceWindowNote::Text(kind));
            return;
        }
        QCOMPARE(view->PopupKey(), camera);
        QVERIFY(view->CurrentScene()->Item(camera));
        f.store.SetLogin(10, 110, DEVICE_STATE_LOGGED_IN);
        f.store.store->UpdateDevice(10, [](DEVICE_INFO& d) { d.OnlineState = ONLINE_STATE_ONLINE; });
        emit org->sig_LoginDevice(10);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 2);
        QCOMPARE(f.ctx->GetEmapWndInfo(1)->nPlayStatus, 1);
        QVERIFY(popup->Video()->VideoMode());
        QCOMPARE(popup->Video()->Message(), QString());
    }

    // The notice of a save shows over the map, inside the page, covering none of its buttons
    // (Recover right after a save stays in reach).
    void saveNoticeKeepsOffTheButtons()
    {
        CEmapEnv env = PageEnv();
        env.hint = nullptr; // the real notice
        CEMapEditPage page(nullptr, env);
        // The page fills the screen, as the main window's page does when maximised.
        page.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        AddAndOpen(page, Source(m_sources, QStringLiteral("hall.png"), Qt::darkCyan));
        page.findChild<QToolButton*>(QStringLiteral("saveBtn"))->click();
        CHintDialog* notice = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<CHintDialog*>(w); n && n->isVisible())
                notice = n;
        QVERIFY2(notice, "no notice after the save");
        const QRect shown = notice->frameGeometry();
        const QRect pageRect(page.mapToGlobal(QPoint(0, 0)), page.size());
        QVERIFY2(pageRect.contains(shown), "the notice reaches beyond the page");
        for (const char* name : {"saveBtn", "clearBtn", "backBtn", "newMapSource"}) {
            auto* button = page.findChild<QToolButton*>(QString::fromLatin1(name));
            const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(!shown.intersects(r), name);
        }
        QVERIFY2(!shown.intersects(QRect(page.Strip()->mapToGlobal(QPoint(0, 0)), page.Strip()->size())),
                 "the notice covers the map pictures");
        const QWidget* overview = page.View()->Thumbnail();
        QVERIFY2(!overview->isVisible()
                     || !shown.intersects(QRect(overview->mapToGlobal(QPoint(0, 0)), overview->size())),
                 "the notice covers the map's overview");
        notice->close();
    }

    // Recover goes back to the file; a new, unsaved map disappears with it.
    void recover()
    {
        CEMapEditPage page(nullptr, PageEnv());
        AddAndOpen(page, Source(m_sources, QStringLiteral("yard.png"), Qt::darkYellow));
        DropChannel(page.View(), CLoginDeviceTree::NodeVideoChannel, 12, 3, QPointF(50, 50));
        QVERIFY(page.Save());
        page.findChild<QToolButton*>(QStringLiteral("clearBtn"))->click();
        QVERIFY(page.View()->CurrentScene()->Items().isEmpty());
        QVERIFY(page.Modified());
        page.findChild<QToolButton*>(QStringLiteral("backBtn"))->click();
        QVERIFY(!page.Modified());
        QCOMPARE(page.View()->CurrentScene()->MapId(), 10001);
        QCOMPARE(page.View()->CurrentScene()->Items().keys(), QList<qint64>{EmapItemKey::Device(12, 1, 3)});

        AddAndOpen(page, Source(m_sources, QStringLiteral("roof.png"), Qt::darkRed));
        QCOMPARE(page.Strip()->count(), 2);
        page.findChild<QToolButton*>(QStringLiteral("backBtn"))->click();
        QCOMPARE(page.Strip()->count(), 1);
        QCOMPARE(page.View()->CurrentScene(), nullptr);
    }

    // A hot point whose map was removed: following it offers its removal; removing a map marks
    // the document changed.
    void danglingHotPoint()
    {
        CEMapEditPage page(nullptr, PageEnv());
        AddAndOpen(page, Source(m_sources, QStringLiteral("a.png"), Qt::darkGray));
        CMyListWidgetItem* b = AddAndOpen(page, Source(m_sources, QStringLiteral("b.png"), Qt::gray));
        page.on_mapSourceList_itemActivated(Entry(page, 0));
        DropMap(page.View(), b, QPointF(40, 40));
        const EmapItemKey::Key hot = EmapItemKey::HotPoint(10002);
        QVERIFY(page.View()->CurrentScene()->Items().contains(hot));
        QVERIFY(page.Save());

        // Without Ctrl a click on the hot point stays on the map.
        Press(page.View()->CurrentScene()->Item(hot));
        QCoreApplication::processEvents(); // a wrongly deferred follow would run here
        QCOMPARE(page.View()->CurrentScene()->MapId(), 10001);
        // With Ctrl it follows the link.
        QTest::keyPress(&page, Qt::Key_Control);
        Press(page.View()->CurrentScene()->Item(hot));
        QTRY_COMPARE(page.View()->CurrentScene()->MapId(), 10002);
        QTest::keyRelease(&page, Qt::Key_Control);

        page.on_mapSourceList_itemActivated(Entry(page, 0));
        page.Strip()->setCurrentItem(b);
        page.removeMapSource();
        QCOMPARE(page.Strip()->count(), 1);
        QVERIFY(page.Modified());
        QTest::keyPress(&page, Qt::Key_Control);
        Press(page.View()->CurrentScene()->Item(hot));
        QTRY_COMPARE(f.asked, QStringList{EmapFixture::Tr("Tip.Map source error!")});
        QTest::keyRelease(&page, Qt::Key_Control);
        QVERIFY(!page.View()->CurrentScene()->Items().contains(hot));
        QCOMPARE(Children(page.View()->CurrentScene()->SceneElement()), 0);
    }

    // A failed save is told; no update, no log line, the edits stay unsaved.
    void failedSave()
    {
        CEMapEditPage page(nullptr, PageEnv());
        QSignalSpy updated(&page, &CEMapEditPage::sig_updateMap);
        AddAndOpen(page, Source(m_sources, QStringLiteral("c.png"), Qt::darkMagenta));
        QVERIFY(QDir().mkpath(CMapDocument::PathIn(f.data.path()))); // a folder where the file goes
        QVERIFY(!page.Save());
        QCOMPARE(f.told, QStringList{EmapFixture::Tr("Emap.The maps could not be saved!")});
        QCOMPARE(updated.size(), 0);
        QVERIFY(f.pushed.isEmpty());
        QVERIFY(page.Modified());
        QDir().rmdir(CMapDocument::PathIn(f.data.path()));
        // Unsaved edits are asked about: OK saves.
        page.onShowWaringMesaage();
        QCOMPARE(f.asked, QStringList{EmapFixture::Tr("Emap.The map setting has changed,do you want to save now?")});
        QCOMPARE(updated.size(), 1);
        QVERIFY(!page.Modified());
    }

    // The floating window's list: an alarm input shows the alarm input's icon, a camera the
    // camera's; no row is cut, however long the device's name (the screen check's measure); the
    // first map that can be shown is shown at once, its row current.
    void windowList()
    {
        QCOMPARE(f.store.store->UpdateDevice(
                     10, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "DVR-Lobby-East-Entrance", sizeof d.DevName); }),
                 0);
        QVERIFY(f.Picture(QStringLiteral("yard.png"), 400, 300));
        CMapDocument doc;
        // The first map's picture is missing: the window goes on to the next one.
        doc.AddMap(QStringLiteral("Gone"), QStringLiteral("gone.png"), QString());
        const qint64 yard = CMapDocument::Int(doc.AddMap(QStringLiteral("Yard"), QStringLiteral("yard.png"), QString()),
                                              "id");
        for (const qint64 id : {yard - 1, yard}) {
            XMLElement* scene = doc.Xml().NewElement("SCENE");
            scene->SetAttribute("id", int64_t(id));
            doc.MapInfo()->InsertEndChild(scene);
            for (const int kind : {1, 0}) {
                XMLElement* device = doc.Xml().NewElement("IDEV");
                device->SetAttribute("id", 10);
                device->SetAttribute("channel", 0);
                device->SetAttribute("channelType", kind);
                device->SetAttribute("posx", 100 + 50 * kind);
                device->SetAttribute("posy", 100);
                scene->InsertEndChild(device);
            }
        }
        QVERIFY(doc.Save(CMapDocument::PathIn(f.data.path())));

        QWidget owner;
        owner.resize(1024, 768);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        CEMapDlg window(&owner, f.MapEnv());
        window.slot_ShowEmap();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(window.View()->CurrentScene(), "the window opened on an empty map");
        QCOMPARE(window.View()->CurrentScene()->MapId(), yard);
        QTreeWidget* tree = window.Tree();
        QCOMPARE(tree->currentItem(), tree->topLevelItem(1));

        const QImage camera =
            QIcon(f.MapEnv().ResourcePath(QStringLiteral("/TreeIcon/CameraOnline.png"))).pixmap(16).toImage();
        const QImage input =
            QIcon(f.MapEnv().ResourcePath(QStringLiteral("/TreeIcon/AlarmIn.png"))).pixmap(16).toImage();
        QVERIFY(!camera.isNull() && !input.isNull() && camera != input);
        tree->expandAll();
        QCoreApplication::processEvents();
        const QRect port = tree->viewport()->rect();
        const QFontMetrics metrics(tree->font());
        QList<QTreeWidgetItem*> rows;
        for (int top = 0; top < tree->topLevelItemCount(); ++top) {
            QTreeWidgetItem* map = tree->topLevelItem(top);
            QCOMPARE(map->childCount(), 2);
            rows << map << map->child(0) << map->child(1);
            const QString name = QStringLiteral("DVR-Lobby-East-Entrance:");
            QCOMPARE(map->child(0)->text(0), name + EmapFixture::Tr("Channel") + QStringLiteral("1"));
            QVERIFY2(map->child(0)->icon(0).pixmap(16).toImage() == camera, "a camera without the camera's icon");
            QVERIFY(map->child(1)->text(0).startsWith(name));
            QVERIFY2(map->child(1)->icon(0).pixmap(16).toImage() == input,
                     "an alarm input without the alarm input's icon");
        }
        for (QTreeWidgetItem* row : std::as_const(rows)) {
            const QRect r = tree->visualItemRect(row);
            QVERIFY(port.intersects(r));
            const int room = qMin(r.right(), port.right()) - r.left() - tree->iconSize().width() - 4 - 6;
            QVERIFY2(metrics.horizontalAdvance(row->text(0)) <= room,
                     qPrintable(QStringLiteral("'%1' is cut to %2 pixels").arg(row->text(0)).arg(room)));
        }
    }

    // The window first opens over the middle of the main window, smaller than it, so the main
    // window stays in sight; never beyond it nor below the window's own least size.
    // Cameras are named by their channels' titles in the window's list and on the maps of the
    // window and of the page; names the device reports later (at its login) or a rename replace
    // them there.
    void camerasByChannelTitle()
    {
        QVERIFY(f.Picture(QStringLiteral("yard.png"), 400, 300));
        CMapDocument doc;
        const qint64 yard = CMapDocument::Int(doc.AddMap(QStringLiteral("Yard"), QStringLiteral("yard.png"), QString()),
                                              "id");
        XMLElement* scene = doc.Xml().NewElement("SCENE");
        scene->SetAttribute("id", int64_t(yard));
        doc.MapInfo()->InsertEndChild(scene);
        const int items[][2] = {{0, 1}, {1, 1}, {0, 0}}; // channel, channel type
        for (const auto& item : items) {
            XMLElement* device = doc.Xml().NewElement("IDEV");
            device->SetAttribute("id", 10);
            device->SetAttribute("channel", item[0]);
            device->SetAttribute("channelType", item[1]);
            device->SetAttribute("posx", 100 + 60 * item[0]);
            device->SetAttribute("posy", 100 + 60 * item[1]);
            scene->InsertEndChild(device);
        }
        QVERIFY(doc.Save(CMapDocument::PathIn(f.data.path())));
        VG_CHANNELNAME_CFG names{};
        qstrncpy(names.Entries[0].Name, "Lobby door", sizeof names.Entries[0].Name);
        qstrncpy(names.Entries[1].Name, "Cam A CH2", sizeof names.Entries[1].Name);
        f.store.store->SetChannelNames(10, names);

        CEMapDlg window(nullptr, f.MapEnv());
        CEMapEditPage page(nullptr, PageEnv());
        page.on_mapSourceList_itemActivated(Entry(page, 0));
        const auto listed = [&window] {
            QStringList rows;
            QTreeWidgetItem* map = window.Tree()->topLevelItem(0);
            for (int i = 0; map && i < map->childCount(); ++i)
                rows << map->child(i)->text(0);
            return rows;
        };
        const auto onMap = [](CMapView* view) {
            QStringList labels;
            for (QGraphicsWidget* item : view->Scene(view->MapIds().value(0))->Items())
                labels << static_cast<CMapLabelItem*>(item)->Text();
            labels.sort();
            return labels;
        };
        const QString input = QStringLiteral("Cam A:") + EmapFixture::Tr("Emap.Alarm Channel").trimmed() + " 1";
        QStringList expected = {QStringLiteral("Cam A:Lobby door"), QStringLiteral("Cam A CH2"), input};
        QCOMPARE(listed(), expected);
        expected.sort();
        QCOMPARE(onMap(window.View()), expected);
        QCOMPARE(onMap(page.View()), expected);

        // The device logs in again and names its first channel anew.
        qstrncpy(names.Entries[0].Name, "Front desk", sizeof names.Entries[0].Name);
        f.store.store->SetChannelNames(10, names);
        emit COrganizationSignals::GetInstance()->sig_LoginDevice(10);
        expected = QStringList{QStringLiteral("Cam A:Front desk"), QStringLiteral("Cam A CH2"), input};
        QCOMPARE(listed(), expected);
        expected.sort();
        QCOMPARE(onMap(window.View()), expected);
        QCOMPARE(onMap(page.View()), expected);
        f.store.store->SetChannelNames(10, VG_CHANNELNAME_CFG{});
    }

    // A view with no map shown is never a blank: it says how to get one, in the window and on the
    // page, and goes once a map shows.
    void noMapSaysHowToGetOne()
    {
        CEMapDlg window(nullptr, f.MapEnv());
        CEMapEditPage page(nullptr, PageEnv());
        page.resize(1000, 700);
        page.show();
        window.slot_ShowEmap();
        QVERIFY(QTest::qWaitForWindowExposed(&page) && QTest::qWaitForWindowExposed(&window));
        const auto says = [](CMapView* view) {
            QLabel* hint = view->NoMapHint();
            return hint->isVisible() && view->viewport()->rect().contains(hint->geometry()) ? hint->text() : QString();
        };
        QCOMPARE(says(window.View()),
                 EmapFixture::Tr("Emap.There are no maps yet. Lay one out on the E-Map page: add a "
                                 "picture of the site and place cameras on it."));
        QCOMPARE(says(page.View()),
                 EmapFixture::Tr("Emap.Add a picture of the site below, then double-click it to lay out its map."));
        m_next = Source(m_sources, QStringLiteral("hall.png"), Qt::darkCyan);
        page.on_newMapSource_clicked();
        QCOMPARE(page.Strip()->count(), 1);
        QCOMPARE(says(page.View()), EmapFixture::Tr("Emap.Double-click a map picture below to lay out its map."));
        page.on_mapSourceList_itemActivated(Entry(page, 0));
        QVERIFY(page.View()->CurrentScene());
        QCOMPARE(says(page.View()), QString());
        page.findChild<QToolButton*>(QStringLiteral("saveBtn"))->click();
        // Saved: the window lists the map and shows it at once.
        window.onUpdateMap();
        QVERIFY(window.View()->CurrentScene());
        QCOMPARE(says(window.View()), QString());
    }

    void windowPlacement_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QSize>("preferred");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("main window of the same size")
            << QRect(288, 116, 1024, 768) << QSize(1024, 768) << QSize(400, 300) << QRect(390, 193, 819, 614);
        QTest::newRow("large main window")
            << QRect(0, 0, 2560, 1400) << QSize(1024, 768) << QSize(400, 300) << QRect(768, 316, 1024, 768);
        QTest::newRow("main window below the least size")
            << QRect(10, 20, 500, 350) << QSize(1024, 768) << QSize(450, 320) << QRect(35, 35, 450, 320);
        QTest::newRow("least size above the main window")
            << QRect(10, 20, 500, 350) << QSize(1024, 768) << QSize(700, 500) << QRect(10, 20, 500, 350);
    }
    void windowPlacement()
    {
        QFETCH(QRect, owner);
        QFETCH(QSize, preferred);
        QFETCH(QSize, minimum);
        QFETCH(QRect, placed);
        QCOMPARE(CEMapDlg::PlaceOver(owner, preferred, minimum), placed);
    }

    // Shown on the main window's request, the window does not cover the whole main window; shown
    // again after the operator moved it, it stays where it was put.
    void windowOpensInsideMainWindow()
    {
        QWidget owner;
        // Within the screen: a window is kept on the screen as well.
        owner.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(40, 40, -40, -40));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        CEMapDlg window(&owner, f.MapEnv());
        window.slot_ShowEmap();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect main = owner.frameGeometry();
        const QRect shown = window.frameGeometry();
        QVERIFY2(
            main.contains(shown),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        QVERIFY(shown.width() <= main.width() * 4 / 5 && shown.height() <= main.height() * 4 / 5);
        QCOMPARE(shown.center(), main.center());
        window.hide();
        window.move(main.topLeft());
        window.slot_ShowEmap();
        QTRY_COMPARE(window.pos(), main.topLeft());
    }

    // The window's entry points reach its view on its own thread; a cleared device stops all.
    void windowAlarms()
    {
        CEMapEditPage page(nullptr, PageEnv());
        AddAndOpen(page, Source(m_sources, QStringLiteral("d.png"), Qt::blue));
        DropChannel(page.View(), CLoginDeviceTree::NodeVideoChannel, 10, 2, QPointF(60, 60));
        QVERIFY(page.Save());
        CEMapDlg window(nullptr, f.MapEnv());
        QSignalSpy alarms(&window, &CEMapDlg::sig_emapAlarm);
        window.EmitDeviceAlarmsCleared(7);
        QCOMPARE(alarms.size(), 1);
        QCOMPARE(alarms.first(), QVariantList({qint64(7), 0, -1, 0, -1}));
        std::thread other([&] { window.EmitEmapAlarm(10, 2, 1, 1, ALARM_TYPE_MOTION); });
        other.join();
        const EmapItemKey::Key key = EmapItemKey::Device(10, 1, 2);
        QTRY_VERIFY(window.View()->CurrentScene() && window.View()->CurrentScene()->Item(key)
                    && window.View()->CurrentScene()->Item(key)->Blinking());
        window.EmitDeviceAlarmsCleared(10);
        QTRY_VERIFY(!window.View()->CurrentScene()->Item(key)->Blinking());
    }

    // Saving on the e-map page keeps what blinks in the window: the running alarms go over to the
    // window's new icons with their count, a camera the save places while its alarm runs blinks
    // too, and the alarms' ends still stop them.
    void saveKeepsRunningAlarms()
    {
        CEMapDlg window(nullptr, f.MapEnv());
        CEMapEditPage page(nullptr, PageEnv());
        AddAndOpen(page, Source(m_sources, QStringLiteral("s.png"), Qt::darkGreen));
        DropChannel(page.View(), CLoginDeviceTree::NodeAlarmInput, 10, 1, QPointF(60, 60));
        DropChannel(page.View(), CLoginDeviceTree::NodeVideoChannel, 10, 0, QPointF(200, 60));
        QVERIFY(page.Save());
        CMapView* view = window.View();
        QVERIFY(view->CurrentScene());
        const EmapItemKey::Key input = EmapItemKey::Device(10, 0, 1);
        const EmapItemKey::Key camera = EmapItemKey::Device(10, 1, 0);
        const EmapItemKey::Key placed = EmapItemKey::Device(10, 1, 2);
        window.EmitEmapAlarm(10, 1, 0, 1, ALARM_TYPE_INPUT);
        window.EmitEmapAlarm(10, 2, 1, 1, ALARM_TYPE_MOTION); // camera 2 is on no map yet
        QTRY_VERIFY(view->CurrentScene()->Item(input)->Blinking());
        QCOMPARE(view->CurrentScene()->AlarmCount(), 1);

        DropChannel(page.View(), CLoginDeviceTree::NodeVideoChannel, 10, 2, QPointF(300, 200));
        page.findChild<QToolButton*>(QStringLiteral("saveBtn"))->click();
        QVERIFY(!page.Modified());
        CMapScene* shown = view->CurrentScene();
        QVERIFY(shown && shown->Item(placed));
        QVERIFY(shown->Item(input)->Blinking());
        QVERIFY(shown->Item(placed)->Blinking());
        QVERIFY(!shown->Item(camera)->Blinking());
        QCOMPARE(shown->AlarmCount(), 2);

        window.EmitEmapAlarm(10, 1, 0, 0, ALARM_TYPE_INPUT);
        QTRY_VERIFY(!shown->Item(input)->Blinking());
        QVERIFY(shown->Item(placed)->Blinking());
        window.EmitEmapAlarm(10, 2, 1, 0, ALARM_TYPE_MOTION);
        QTRY_VERIFY(!shown->Item(placed)->Blinking());
        QCOMPARE(shown->AlarmCount(), 0);
    }

    // A disconnection located on the e-map, along the program's road: the login module's notices
    // go to the device handle and the alarm handle, the armed reports to the device handle, whose
    // e-map sink reaches the window, and the alarm log records to the event list. The device's
    // camera blinks while the device is away; the login that brings it back, or the operator
    // handling the alarm in the list, stops it. The next disconnection blinks again.
    void disconnectionOnTheMap_data()
    {
        QTest::addColumn<bool>("handle"); // handled in the event list before the login
        QTest::newRow("ended by the login") << false;
        QTest::newRow("handled in the event list") << true;
    }
    void disconnectionOnTheMap()
    {
        QFETCH(bool, handle);
        CEMapEditPage page(nullptr, PageEnv());
        AddAndOpen(page, Source(m_sources, QStringLiteral("d.png"), Qt::blue));
        DropChannel(page.View(), CLoginDeviceTree::NodeVideoChannel, 10, 0, QPointF(60, 60));
        QVERIFY(page.Save());
        CEMapDlg window(nullptr, f.MapEnv());
        const EmapItemKey::Key camera = EmapItemKey::Device(10, 1, 0);
        CMapScene* shown = window.View()->CurrentScene();
        QVERIFY(shown && shown->Item(camera));

        CEmapAlarmSink& sink = CEmapAlarmSink::Instance();
        sink.alarm = [&](int d, int c, int t, int s, int source) { window.EmitEmapAlarm(d, c, t, s, source); };
        sink.cleared = [&](int d) { window.EmitDeviceAlarmsCleared(d); };
        sink.handled = [&](int d, int c, int t, int source) { window.EmitAlarmHandled(d, c, t, source); };
        CAlarmLinkConfig& links = f.store.store->AlarmLinkConfig();
        auto restore = qScopeGuard([&] {
            sink = CEmapAlarmSink();
            links.ClearItems();
        });
        // Event setup: the device's disconnection, armed all week, located on the e-map.
        links.ClearItems();
        handlefixture::ArmAllWeek(links.Create(10, 0, 2)->CreateEvent(ALARM_TYPE_DISCONNECT));
        f.ctx->bAcceptAll = false;

        std::function<void(long)> listed;
        CEventEnv listEnv;
        listEnv.store = f.store.store.get();
        listEnv.userName = [] { return QStringLiteral("operator1"); };
        listEnv.connectAlarms = [&](QObject*, std::function<void(long)> slot) { listed = std::move(slot); };
        CEventWidget list(nullptr, listEnv);
        QVERIFY(listed);

        CAlarmHandle alarms(f.store.store.get(), f.ctx, false);
        QVector<Inner_Msg_t> produced;
        alarms.SetSink([&](const Inner_Msg_t& m) { produced.append(m); });
        const auto route = [&](const Inner_Msg_t& m) {
            if (m.code == NOTIFY_LOGIN_STATE)
                f.handle->OnLogicMsgNotify(m);
            alarms.PushAlarmMessage(m);
            while (alarms.ProcessNext() == 0) {}
            for (const Inner_Msg_t& out : std::exchange(produced, {})) {
                InnerMsgCodec::LogNotice record;
                if (out.code == NOTIFY_ARMING_REPORT) {
                    f.handle->OnLogicMsgNotify(out);
                } else if (InnerMsgCodec::Decode(out, &record)) {
                    LOG_SLOT* slot = f.ctx->NewLogSlot();
                    slot->devId = record.deviceId;
                    slot->channel = quint8(record.channel);
                    slot->alarmType = quint8(record.type);
                    slot->time = record.time;
                    listed(slot->id);
                }
            }
        };
        // As the login module tells of a lost session (its end, then the alarm) and of the login.
        const auto disconnect = [&](int lost) {
            f.store.SetLogin(10, 0, DEVICE_STATE_RELOGIN);
            route(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, 10, lost}));
            route(InnerMsgCodec::Encode(InnerMsgCodec::AlarmEvent{10, 0, ALARM_TYPE_DISCONNECT, 1,
                                                                  qint32(QDateTime::currentSecsSinceEpoch())}));
        };
        const auto login = [&](int session) {
            f.store.SetLogin(10, session, DEVICE_STATE_LOGGED_IN);
            route(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, 10, 0}));
        };

        disconnect(110);
        QTRY_VERIFY(shown->Item(camera)->Blinking());
        QCOMPARE(shown->AlarmCount(), 1);
        QCOMPARE(list.Model()->rowCount(), 1);
        if (handle) {
            list.Model()->setData(list.Model()->index(0, CEventWidget::kColCheck), Qt::Checked, Qt::CheckStateRole);
            list.slot_btnHandelclick();
            QVERIFY(list.Model()->Handled(0));
            QTRY_VERIFY(!shown->Item(camera)->Blinking());
            QCOMPARE(shown->AlarmCount(), 0);
        }
        login(210);
        QTRY_VERIFY(!shown->Item(camera)->Blinking());
        QCOMPARE(shown->AlarmCount(), 0);

        disconnect(210);
        QTRY_VERIFY(shown->Item(camera)->Blinking());
        QCOMPARE(list.Model()->rowCount(), 2);
        login(310);
        QTRY_VERIFY(!shown->Item(camera)->Blinking());
        QCOMPARE(shown->AlarmCount(), 0);
    }

    // The device handle hands an armed alarm whose linkage includes the e-map to the window's
    // entry points, and asks for the window when the pop-up setting is on and the alarm starts.
    void handleRoad_data()
    {
        QTest::addColumn<int>("alarmType");
        QTest::addColumn<int>("emap");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("popEmap");
        QTest::addColumn<QString>("calls");
        QTest::newRow("alarm input starts") << 0 << 1 << 1 << true << "show;alarm 10 1 0 1 0";
        QTest::newRow("motion starts, no pop-up") << 1 << 1 << 1 << false << "alarm 10 1 1 1 1";
        QTest::newRow("motion ends") << 1 << 1 << 0 << true << "alarm 10 1 1 0 1";
        QTest::newRow("video loss ends, its kind handed on") << 3 << 1 << 0 << true << "alarm 10 1 1 0 3";
        QTest::newRow("linkage without the e-map") << 0 << 0 << 1 << true << "";
    }
    void handleRoad()
    {
        QFETCH(int, alarmType);
        QFETCH(int, emap);
        QFETCH(int, state);
        QFETCH(bool, popEmap);
        QFETCH(QString, calls);
        QStringList seen;
        CEmapAlarmSink& sink = CEmapAlarmSink::Instance();
        sink.show = [&] { seen << "show"; };
        sink.alarm = [&](int d, int c, int t, int s, int source) {
            seen << QStringLiteral("alarm %1 %2 %3 %4 %5").arg(d).arg(c).arg(t).arg(s).arg(source);
        };
        sink.cleared = [&](int d) { seen << QStringLiteral("cleared %1").arg(d); };
        f.ctx->bPopEmap = popEmap;
        HANDLE_CONTEXT ctx;
        ctx.alarm[0] = 10;
        ctx.alarm[1] = 1;
        ctx.alarm[2] = alarmType;
        ctx.config = std::make_shared<CAlarmEventConfig>(uint16_t(alarmType));
        ctx.config->Open = 1;
        ctx.config->Emap = int16_t(emap);
        f.handle->OnLogicMsgNotify(
            InnerMsgCodec::Encode(InnerMsgCodec::ArmingReport{f.ctx->AddHandleContext(ctx), state}));
        sink = CEmapAlarmSink();
        QCOMPARE(seen.join(';'), calls);
        f.ctx->bPopEmap = false;
    }
};

QTEST_MAIN(TestEmapPage)
#include "test_emappage.moc"
