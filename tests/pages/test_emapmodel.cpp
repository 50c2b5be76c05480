// The map document, item keys, map items, the map scene and the thumbnail, without a view.
#include "emapfixture.h"

#include "pages/emap/emapitemkey.h"
#include "pages/emap/mapimageitem.h"
#include "pages/emap/maplabelitem.h"
#include "pages/emap/mapscene.h"
#include "pages/emap/thumbnail.h"

#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using tinyxml2::XMLElement;

namespace {

// A path that cannot be opened gives the same empty array as an empty file, so a caller that must
// tell the two apart needs a check of its own.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates what was there, and the file is closed when f goes out of scope,
// so the bytes can be read back as soon as this returns. Empty content counts as success, since 0
// bytes written equals a size of 0; the "empty" row of damagedFileKeptAside needs that.
bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The element belongs to the document's memory but hangs nowhere in its tree until a test inserts
// it or drops it on a scene. Type 1 is a camera, 0 an alarm input. The order in which the
// attributes are set is the order they are written in, which workedExampleRoundTrip compares.
XMLElement* Device(CMapDocument& doc, qint64 id, int channel, int type)
{
    XMLElement* e = doc.Xml().NewElement("IDEV");
    // tinyxml2 has overloads for several number types, and qint64 need not be the same type as
    // int64_t; without the cast the call can be ambiguous.
    e->SetAttribute("id", int64_t(id));
    e->SetAttribute("channel", channel);
    e->SetAttribute("channelType", type);
    return e;
}

// A SCENE for the map appended to MAPINFO.
XMLElement* SceneOf(CMapDocument& doc, qint64 id)
{
    XMLElement* s = doc.Xml().NewElement("SCENE");
    s->SetAttribute("id", int64_t(id));
    // The SCENE must hang in MAPINFO: icons dropped later become its children and reach the file
    // through it.
    doc.MapInfo()->InsertEndChild(s);
    return s;
}

// Delivers one mouse event straight to the item, with no hit test, so the item need not be shown
// in a view. The position is in the item's own coordinates. The call returns after the item has
// handled the event.
void Send(QGraphicsScene* scene, QGraphicsItem* item, QEvent::Type type, Qt::MouseButton button, QPointF itemPos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setButton(button);
    // button() names the button that changed, buttons() those still down, so a release carries the
    // left button in the first and none in the second.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    event.setPos(itemPos);
    // Worked out from where the item stands now: during a drag the same item position gives
    // another scene position once the item has moved.
    event.setScenePos(item->mapToScene(itemPos));
    scene->sendEvent(item, &event);
}

} // namespace

// QtTest runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. The fixture is shared by them all, so a test that changes its store puts
// the store back at its end. Documents, scenes and items are local to each test. Keep their order
// of declaration: scenes and icons hold pointers to the environment and to elements of the
// document, and being declared later they are destroyed first.
class TestEmapModel : public QObject
{
    Q_OBJECT
    EmapFixture f;

private slots:
    // If this fails, QtTest skips the test functions, so none runs on a fixture that is half set
    // up.
    void initTestCase() { QVERIFY(f.Setup()); }
    // Runs before each test function and again before each data row.
    void init() { f.Reset(); }

    // The worked example: one map, opened, camera 1 of device 3 at (120, 80), saved; the file
    // read back and written again is the same, byte for byte.
    void workedExampleRoundTrip()
    {
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        // Relies on init() having left no document at this path. A missing file still leaves a
        // usable default document, whose counter of 10000 makes the first map 10001.
        QCOMPARE(doc.Load(env.DocumentPath()), CMapDocument::Missing);
        XMLElement* img = doc.AddMap(QStringLiteral("Hall"), QStringLiteral("hall.png"), QString());
        QCOMPARE(CMapDocument::Int(img, "id"), 10001);
        CMapScene scene(nullptr, true, &env);
        scene.SetMapId(10001);
        scene.LoadScene(SceneOf(doc, 10001));
        // The dropped element joins the SCENE given to LoadScene, which is part of doc, so saving
        // doc is enough to store the icon.
        QVERIFY(scene.AddDroppedItem(Device(doc, 3, 0, 1), 120, 80));
        QVERIFY(doc.Save(env.DocumentPath()));

        const QByteArray written = Read(env.DocumentPath());
        QVERIFY(!written.contains("<?xml"));
        tinyxml2::XMLDocument check;
        // Parsed with plain tinyxml2 instead of CMapDocument, so the layout of the file is checked
        // independently of the class that wrote it.
        QCOMPARE(check.Parse(written.constData(), size_t(written.size())), tinyxml2::XML_SUCCESS);
        const XMLElement* root = check.RootElement();
        QCOMPARE(QByteArray(root->Name()), QByteArray("EMAPDATA"));
        QCOMPARE(QByteArray(root->FirstChildElement()->Name()), QByteArray("GlobalID"));
        QCOMPARE(QByteArray(root->FirstChildElement("GlobalID")->Attribute("id")), QByteArray("10001"));
        const XMLElement* record = root->FirstChildElement("IMGINFO")->FirstChildElement("IMG");
        QCOMPARE(QByteArray(record->Attribute("id")), QByteArray("10001"));
        QCOMPARE(QByteArray(record->Attribute("parentid")), QByteArray("0"));
        const XMLElement* idev = root->FirstChildElement("MAPINFO")->FirstChildElement("SCENE")->FirstChildElement();
        QCOMPARE(QByteArray(idev->Name()), QByteArray("IDEV"));
        QStringList attrs;
        for (const tinyxml2::XMLAttribute* a = idev->FirstAttribute(); a; a = a->Next())
            attrs << QStringLiteral("%1=%2").arg(QString::fromUtf8(a->Name()), QString::fromUtf8(a->Value()));
        // Both the values and their order count: the first three come from Device(), and the drop
        // appends posx and posy behind them.
        QCOMPARE(attrs, QStringList({"id=3", "channel=0", "channelType=1", "posx=120", "posy=80"}));

        CMapDocument again;
        QCOMPARE(again.Load(env.DocumentPath()), CMapDocument::Loaded);
        // Saved under a second name, so the first file stays as it was and the two results can be
        // compared.
        const QString second = f.data.filePath(QStringLiteral("second.info"));
        QVERIFY(again.Save(second));
        QCOMPARE(Read(second), written);
    }

    // An unreadable file is kept aside before the default document takes its place, and the next
    // save does not lose it.
    void damagedFileKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The text breaks off with elements still open. Its counter of 10004 must not be carried
        // over: the test expects LastId() to be 10000.
        QTest::newRow("not well formed") << QByteArray("<EMAPDATA><GlobalID id=\"10004\"/><IMGINFO>");
        QTest::newRow("another root") << QByteArray("<USERS><User/></USERS>");
        // The file exists with no bytes in it, which has to count as damaged and not as missing.
        QTest::newRow("empty") << QByteArray("");
    }
    void damagedFileKeptAside()
    {
        QFETCH(QByteArray, content);
        // A folder for each row, so a copy kept aside by one row cannot be mistaken for that of
        // another.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.info"));
        QVERIFY(Write(path, content));
        CMapDocument doc;
        QCOMPARE(doc.Load(path), CMapDocument::Damaged);
        QVERIFY(!doc.KeptAside().isEmpty());
        QCOMPARE(Read(doc.KeptAside()), content);
        QCOMPARE(doc.LastId(), 10000);
        QVERIFY(doc.ImgInfo() && doc.MapInfo());
        QCOMPARE(doc.ImgInfo()->FirstChildElement(), nullptr);
        doc.AddMap(QStringLiteral("New"), QStringLiteral("n.png"), QString());
        QVERIFY(doc.Save(path));
        // Read once more after the save, because saving to the original path must leave the copy
        // alone.
        QCOMPARE(Read(doc.KeptAside()), content);
    }

    // New ids are above the counter and above every id present, and never come back.
    void newIds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("next");
        // Empty content stands for no file at all; newIds() then skips the write.
        QTest::newRow("new document") << QByteArray() << qint64(10001);
        QTest::newRow("counter") << QByteArray("<EMAPDATA><GlobalID id=\"10007\"/><IMGINFO/><MAPINFO/></EMAPDATA>")
                                 << qint64(10008);
        // The counter lags behind a record: 10000 against an existing 10005. The larger one
        // decides, so the next id is 10006.
        QTest::newRow("record above counter")
            << QByteArray("<EMAPDATA><GlobalID id=\"10000\"/><IMGINFO><IMG id=\"10005\" name=\"a\" "
                          "image=\"a.png\"/></IMGINFO><MAPINFO/></EMAPDATA>")
            << qint64(10006);
    }
    void newIds()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, next);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.info"));
        if (!content.isEmpty())
            QVERIFY(Write(path, content));
        CMapDocument doc;
        // The result is left unchecked because it differs between the rows: the first has no file
        // to load.
        doc.Load(path);
        XMLElement* a = doc.AddMap(QStringLiteral("A"), QStringLiteral("a.png"), QStringLiteral("desc"));
        QCOMPARE(CMapDocument::Int(a, "id"), next);
        QCOMPARE(doc.LastId(), next);
        // Removes the map with the highest id, the case in which a search for the largest id
        // present would hand the same number out again. With 10001 removed, the next map must be
        // 10002; otherwise a hot point still holding 10001 would lead to a different map.
        QVERIFY(doc.RemoveMap(next));
        QCOMPARE(doc.FindMapSource(next), nullptr);
        XMLElement* b = doc.AddMap(QStringLiteral("B"), QStringLiteral("b.png"), QString());
        QCOMPARE(CMapDocument::Int(b, "id"), next + 1);
    }

    // Picture names from the document are bare file names or nothing.
    void pictureNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("used");
        QTest::newRow("bare") << "hall.png" << true;
        QTest::newRow("blank inside") << "floor 2.png" << true;
        QTest::newRow("parent") << "../outside.png" << false;
        QTest::newRow("absolute") << "/tmp/outside.png" << false;
        QTest::newRow("sub folder") << "sub/hall.png" << false;
        // Refused on each platform, also where a back-slash is an ordinary character in a file
        // name.
        QTest::newRow("back-slash") << "..\\outside.png" << false;
        // Contains no separator, so a check for slashes alone would let it through.
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("empty") << "" << false;
    }
    void pictureNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, used);
        QCOMPARE(CMapDocument::IsBareFileName(name), used);
        // A refused name gives an empty path, not the folder itself, so callers can test for
        // emptiness.
        QCOMPARE(CMapDocument::PicturePath(QStringLiteral("/maps/"), name).isEmpty(), !used);
    }

    // A picture outside the maps folder never becomes a background, even when it exists.
    void backgroundStaysInMapsFolder()
    {
        CEmapEnv env = f.MapEnv();
        QVERIFY(f.Picture(QStringLiteral("inside.png"), 800, 600));
        QImage outside(50, 50, QImage::Format_RGB32);
        outside.fill(Qt::red);
        QVERIFY(outside.save(f.data.filePath(QStringLiteral("outside.png"))));
        CMapScene scene(nullptr, false, &env);
        QVERIFY(!scene.SetBackground(QStringLiteral("../outside.png")));
        QVERIFY(scene.Background().isNull());
        QVERIFY(!scene.SetBackground(QStringLiteral("missing.png")));
        QVERIFY(scene.SetBackground(QStringLiteral("inside.png")));
        // The picture's rectangle with a margin of 500 on each side: from -500, 800 + 2 * 500 =
        // 1800 wide and 600 + 2 * 500 = 1600 high.
        QCOMPARE(scene.sceneRect(), QRectF(-500, -500, 1800, 1600));
    }

    // Keys of different elements never meet, whatever the ids.
    void keys_data()
    {
        // EmapItemKey::Device takes id, type, channel, while the Device() helper above takes id,
        // channel, type. Device(doc, 3, 1, 0) therefore has the key Device(3, 0, 1): alarm input 1
        // of device 3.
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::newRow("camera and alarm input 1 of device 3")
            << EmapItemKey::Device(3, 1, 1) << EmapItemKey::Device(3, 0, 1);
        // The same number, 10002, is once a map and once a device, so the key must also carry
        // which kind it is.
        QTest::newRow("hot point to map 10002 and alarm input 0 of device 10002")
            << EmapItemKey::HotPoint(10002) << EmapItemKey::Device(10002, 0, 0);
        QTest::newRow("large device ids") << EmapItemKey::Device(3000000, 1, 0) << EmapItemKey::Device(3000001, 1, 0);
        // Guards against a key that keeps too few bits of the id: cut to 21 bits, 1 << 22 would
        // become 0 and meet device 0.
        QTest::newRow("ids beyond 2^21") << EmapItemKey::Device(qint64(1) << 22, 1, 0) << EmapItemKey::Device(0, 1, 0);
    }
    void keys()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QVERIFY(a != b);
        // From here on the checks do not depend on the row. They take a key apart again and show
        // that hot points and alarm inputs do not pass for cameras.
        QCOMPARE(EmapItemKey::Id(EmapItemKey::Device(3000000, 1, 7)), 3000000);
        QCOMPARE(EmapItemKey::Channel(EmapItemKey::Device(3000000, 1, 7)), 7);
        QVERIFY(EmapItemKey::IsCamera(EmapItemKey::Device(3000000, 1, 7)));
        QVERIFY(!EmapItemKey::IsCamera(EmapItemKey::HotPoint(10001)));
        QVERIFY(!EmapItemKey::IsCamera(EmapItemKey::Device(5, 0, 0)));
        CMapDocument doc;
        EmapItemKey::Key key = 0;
        // An element whose channel is refused, or that has no attributes, yields no key; callers
        // must look at the result before using key.
        QVERIFY(!EmapItemKey::FromElement(Device(doc, 4, 512, 1), &key));
        QVERIFY(!EmapItemKey::FromElement(doc.Xml().NewElement("IDEV"), &key));
    }

    // Labels from the store: a camera by its channel's title as the live windows show it (the
    // channel's own name, after the device's name unless it starts with it; a channel the device
    // did not name by the number), the device's address when its name is empty, the id for
    // unknown devices.
    void labels_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("camera") << QByteArray("IDEV") << 10 << 0 << 1 << "Cam A:Lobby door";
        QTest::newRow("named after its device") << QByteArray("IDEV") << 10 << 1 << 1 << "Cam A CH2";
        // Channels are stored from 0 and shown from 1, so channel 2 reads as number 3.
        QTest::newRow("channel not named")
            << QByteArray("IDEV") << 10 << 2 << 1 << "Cam A:" + EmapFixture::Tr("Channel") + "3";
        QTest::newRow("no name") << QByteArray("IDEV") << 12 << 1 << 1
                                 << "10.0.0.2:" + EmapFixture::Tr("Channel") + "2";
        QTest::newRow("unknown device") << QByteArray("IDEV") << 77 << 0 << 1 << "77:1";
        // Named as an alarm input, its number apart from the word.
        QTest::newRow("alarm input") << QByteArray("IDEV") << 10 << 2 << 0 << "Cam A:Alarm input 3";
        QTest::newRow("hot point") << QByteArray("IIMG") << 10002 << 0 << 0
                                   << EmapFixture::Tr("Emap.Map") + QStringLiteral(":Floor 2");
    }
    void labels()
    {
        QFETCH(QByteArray, tag);
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(int, type);
        QFETCH(QString, label);
        // Zeroed first, so the entries not filled below are empty names; the "channel not named"
        // row depends on that for channel 2.
        VG_CHANNELNAME_CFG names{};
        qstrncpy(names.Entries[0].Name, "Lobby door", sizeof names.Entries[0].Name);
        qstrncpy(names.Entries[1].Name, "Cam A CH2", sizeof names.Entries[1].Name);
        f.store.store->SetChannelNames(10, names);
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        XMLElement* e = doc.Xml().NewElement(tag.constData());
        e->SetAttribute("id", device);
        if (tag == "IDEV") {
            e->SetAttribute("channel", channel);
            e->SetAttribute("channelType", type);
        } else {
            // A hot point takes its label from the name in its own element, not from the store.
            e->SetAttribute("name", "Floor 2");
        }
        std::unique_ptr<CMapLabelItem> item(tag == "IDEV" ? new CMapLabelItem(e, true, nullptr, &env)
                                                          : new CMapImageItem(e, true, nullptr, &env));
        QCOMPARE(item->Text(), label);
        // Measured with the item's own font, so the expected sizes hold whatever font the platform
        // supplies.
        const int width = QFontMetrics(item->font()).horizontalAdvance(label);
        // For a label 100 pixels wide the rectangle runs from x = -10 to 130, and the close mark
        // from 110 to 126, which leaves 4 pixels to its right.
        QCOMPARE(item->boundingRect(), QRectF(-10, -21, width + 40, 26));
        QCOMPARE(item->CloseRect(), QRect(width + 10, -18, 16, 16));
        // Hot points report 2, apart from the 0 and 1 of alarm inputs and cameras.
        QCOMPARE(item->ChannelType(), tag == "IDEV" ? type : 2);
        CMapLabelItem readOnly(e, false, nullptr, &env);
        QVERIFY(readOnly.CloseRect().isEmpty());
        // The store outlives this test, and names left in it would change the camera labels of
        // later ones.
        f.store.store->SetChannelNames(10, VG_CHANNELNAME_CFG{});
    }

    // Blinking alternates yellow and green; stop always ends white, whatever ran.
    void blinking()
    {
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        CMapLabelItem item(Device(doc, 10, 0, 1), false, nullptr, &env);
        item.start();
        // Starts are not counted: the single stop() below must end the blinking after two of them.
        item.start();
        QVERIFY(item.Blinking());
        // The waits keep the event loop running, without which the colour would not change. The
        // 5000 ms are an upper limit, not the blink interval.
        QTRY_COMPARE_WITH_TIMEOUT(item.TextColor(), Qt::yellow, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(item.TextColor(), Qt::green, 5000);
        item.stop();
        QVERIFY(!item.Blinking());
        QCOMPARE(item.TextColor(), Qt::white);
        item.stop();
        QCOMPARE(item.TextColor(), Qt::white);
    }

    // The items a SCENE holds, with their keys; a later element with the same key takes the
    // table entry while the earlier icon stays on the map.
    void loadScene()
    {
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        XMLElement* s = SceneOf(doc, 10001);
        // Each entry is id, channel, type, x. The last two share a key and differ in x alone, so
        // the position shows which of them the table kept.
        for (auto [id, channel, type, x] : {std::tuple{3, 1, 1, 10}, {3, 1, 0, 20}, {10, 0, 1, 30}, {10, 0, 1, 40}}) {
            XMLElement* e = Device(doc, id, channel, type);
            // No posy is set; the icon is then expected at y = 0.
            e->SetAttribute("posx", x);
            s->InsertEndChild(e);
        }
        // An element of an unknown kind is passed over and does not stop the load.
        s->InsertEndChild(doc.Xml().NewElement("OTHER"));
        CMapScene scene(nullptr, false, &env);
        scene.LoadScene(s);
        // Compared in key order, which differs from the order of the elements: the alarm input of
        // device 3 comes before its camera, although the camera was inserted first.
        QCOMPARE(
            scene.Items().keys(),
            QList<qint64>({EmapItemKey::Device(3, 0, 1), EmapItemKey::Device(3, 1, 1), EmapItemKey::Device(10, 1, 0)}));
        QCOMPARE(scene.Item(EmapItemKey::Device(10, 1, 0))->pos(), QPointF(40, 0));
        // Four icons but three table entries: the earlier icon of device 10 is still drawn, though
        // Item() no longer finds it.
        QCOMPARE(scene.items().size(), 4);
    }

    // Drops: devices once per map, hot points never to the map itself, a copy of the name.
    void drops()
    {
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        XMLElement* target = doc.AddMap(QStringLiteral("Floor 2"), QStringLiteral("f2.png"), QString());
        const qint64 id = CMapDocument::Int(target, "id");
        CMapScene scene(nullptr, true, &env);
        // Tells the scene which map it is, so that it can refuse a hot point leading to itself.
        scene.SetMapId(id);
        scene.LoadScene(SceneOf(doc, id));
        QSignalSpy updates(&scene, &CMapScene::updateItems);
        QVERIFY(scene.AddDroppedItem(Device(doc, 5, 0, 1), 10, 20));
        QVERIFY(!scene.AddDroppedItem(Device(doc, 5, 0, 1), 30, 40));
        // Same device and channel as the first drop, but an alarm input, so it has another key and
        // is accepted.
        QVERIFY(scene.AddDroppedItem(Device(doc, 5, 0, 0), 30, 40));
        QVERIFY(!scene.AddDroppedItem(doc.Xml().NewElement("IDEV"), 0, 0));
        // A map's own picture makes no hot point on it.
        QVERIFY(!scene.AddDroppedItem(target, 0, 0));
        XMLElement* other = doc.AddMap(QStringLiteral("Yard"), QStringLiteral("y.png"), QString());
        // Given a map's IMG record, the scene makes an IIMG element of its own with the id, name
        // and position.
        QVERIFY(scene.AddDroppedItem(other, 50, 60));
        // One signal for each accepted drop; the three refused ones are silent.
        QCOMPARE(updates.size(), 3);
        QCOMPARE(scene.Items().size(), 3);
        const XMLElement* hot = scene.SceneElement()->LastChildElement();
        QCOMPARE(QByteArray(hot->Name()), QByteArray("IIMG"));
        QCOMPARE(CMapDocument::Int(hot, "id"), id + 1);
        QCOMPARE(CMapDocument::Text(hot, "name"), QStringLiteral("Yard"));
        QCOMPARE(CMapDocument::Int(hot, "posx"), 50);
        QVERIFY(scene.Items().contains(EmapItemKey::HotPoint(id + 1)));
        // The refused drops must leave no element behind either, or they would turn up at the next
        // load.
        QCOMPARE(EmapFixture::Children(scene.SceneElement()), 3);
    }

    // Removal takes the element with the icon; signals in order; unknown keys change nothing.
    void removal()
    {
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        CMapScene scene(nullptr, true, &env);
        scene.LoadScene(SceneOf(doc, 10001));
        QVERIFY(scene.AddDroppedItem(Device(doc, 10, 0, 1), 0, 0));
        QVERIFY(scene.AddDroppedItem(Device(doc, 10, 1, 1), 0, 0));
        QStringList order;
        connect(&scene, &CMapScene::itemChanged, this, [&] { order << "changed"; });
        // The signal carries the items left after the removal, hence "update 1" when one of two is
        // taken away.
        connect(&scene, &CMapScene::updateItems, this,
                [&](const EmapItems& items) { order << QStringLiteral("update %1").arg(items.size()); });
        scene.removeItem(EmapItemKey::Device(10, 1, 0));
        QCOMPARE(order, QStringList({"changed", "update 1"}));
        // First and last child being the same element means that exactly one is left.
        QCOMPARE(scene.SceneElement()->FirstChildElement(), scene.SceneElement()->LastChildElement());
        QCOMPARE(CMapDocument::Int(scene.SceneElement()->FirstChildElement(), "channel"), 1);
        order.clear();
        scene.removeItem(EmapItemKey::Device(99, 1, 0));
        QVERIFY(order.isEmpty());
        QCOMPARE(scene.Items().size(), 1);
        scene.removeAll();
        QVERIFY(scene.Items().isEmpty());
        QCOMPARE(scene.SceneElement()->FirstChildElement(), nullptr);
    }

    // Icons of devices the store no longer knows leave with their elements; hot points stay.
    void purgeDeletedDevices()
    {
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        // Not editable for the operator, yet AddDroppedItem still works: the flag does not
        // restrict calls from code.
        CMapScene scene(nullptr, false, &env);
        scene.LoadScene(SceneOf(doc, 10001));
        QVERIFY(scene.AddDroppedItem(Device(doc, 14, 0, 1), 0, 0));
        QVERIFY(scene.AddDroppedItem(Device(doc, 10, 0, 1), 0, 0));
        XMLElement* map = doc.AddMap(QStringLiteral("B"), QStringLiteral("b.png"), QString());
        QVERIFY(scene.AddDroppedItem(map, 5, 5));
        QCOMPARE(f.store.store->DeleteDevice(14), 0);
        scene.PurgeMissingDevices();
        QCOMPARE(scene.Items().keys(),
                 QList<qint64>({EmapItemKey::Device(10, 1, 0), EmapItemKey::HotPoint(CMapDocument::Int(map, "id"))}));
        QCOMPARE(EmapFixture::Children(scene.SceneElement()), 2);
        // Brings device 14 back for the tests that follow, since they share this store.
        f.store.Load();
    }

    // In the editing view a drag moves the icon and its element; a read-only icon only clicks.
    void mouseOnItems_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::newRow("editing") << true;
        QTest::newRow("read-only") << false;
    }
    void mouseOnItems()
    {
        QFETCH(bool, editable);
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        CMapScene scene(nullptr, editable, &env);
        scene.LoadScene(SceneOf(doc, 10001));
        XMLElement* e = Device(doc, 10, 0, 1);
        QVERIFY(scene.AddDroppedItem(e, 100, 100));
        // The scene uses the very element it was given, so the new position can be read from e
        // below.
        CMapLabelItem* item = scene.Item(EmapItemKey::Device(10, 1, 0));
        QSignalSpy clicked(&scene, qOverload<qint64>(&CMapScene::itemClicked));
        QSignalSpy changed(&scene, &CMapScene::itemChanged);
        // The press is at scene point (105, 92) and the move at (135, 112), a shift of (30, 20)
        // that takes the icon from (100, 100) to (130, 120). By the release the icon has moved, so
        // the same item position lies elsewhere in the scene; the release must not shift it again.
        Send(&scene, item, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(5, -8));
        Send(&scene, item, QEvent::GraphicsSceneMouseMove, Qt::LeftButton, QPointF(35, 12));
        Send(&scene, item, QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, QPointF(35, 12));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().first().toLongLong(), EmapItemKey::Device(10, 1, 0));
        QCOMPARE(item->pos(), editable ? QPointF(130, 120) : QPointF(100, 100));
        QCOMPARE(CMapDocument::Int(e, "posx"), editable ? 130 : 100);
        QCOMPARE(CMapDocument::Int(e, "posy"), editable ? 120 : 100);
        // One signal for the whole drag. The spy was made after the drop, so the drop itself is
        // not counted.
        QCOMPARE(changed.size(), editable ? 1 : 0);
    }

    // A press on the close mark removes the icon and its element after the press returned.
    void closeMark()
    {
        CEmapEnv env = f.MapEnv();
        CMapDocument doc;
        CMapScene scene(nullptr, true, &env);
        scene.LoadScene(SceneOf(doc, 10001));
        QVERIFY(scene.AddDroppedItem(Device(doc, 10, 0, 1), 0, 0));
        CMapLabelItem* item = scene.Item(EmapItemKey::Device(10, 1, 0));
        QSignalSpy clicked(&scene, qOverload<qint64>(&CMapScene::itemClicked));
        Send(&scene, item, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(item->CloseRect().center()));
        // The press on the mark counts as a removal and must not be reported as a click as well.
        QCOMPARE(clicked.size(), 0);
        // The removal waits for the event loop, because the icon cannot be destroyed while it is
        // still handling its own press. Do not use item after this point.
        QTRY_VERIFY_WITH_TIMEOUT(scene.Items().isEmpty(), 5000);
        QCOMPARE(scene.SceneElement()->FirstChildElement(), nullptr);
    }

    // The overview of a 1000 x 750 picture.
    void thumbnail()
    {
        QWidget host;
        // Declared after its parent, so it is destroyed first and detaches itself; in the other
        // order the parent would try to delete an object on the stack.
        CThumbnail t(&host);
        QCOMPARE(t.size(), QSize(15, 15));
        QPixmap picture(1000, 750);
        picture.fill(Qt::darkGray);
        t.SetPicture(picture);
        // The picture is drawn at 200 x 150: 1000 * 0.2 and 750 * 0.2.
        QCOMPARE(t.XRatio(), 0.2);
        QCOMPARE(t.YRatio(), 0.2);
        t.scaled(2);
        // Point 2 of the frame is the corner opposite its origin. At twice the size the view shows
        // half of each side: 200 / 2 and 150 / 2.
        QCOMPARE(t.Frame().value(2), QPoint(100, 75));
        t.translate(500, 375);
        // Scene point (500, 375) is (100, 75) in the overview. Less half the frame, (50, 37.5),
        // that puts its top left corner at (50, 37.5), rounded to (50, 38).
        QCOMPARE(t.Offset(), QPoint(50, 38));
        t.scaled(0.5);
        QCOMPARE(t.Frame().value(2), QPoint(200, 150));
        t.translate(500, 375);
        // The frame now fills the overview, so centring it on the middle leaves no offset.
        QCOMPARE(t.Offset(), QPoint(0, 0));
        QSignalSpy picked(&t, &CThumbnail::translateto);
        t.showHide(true);
        // One pixel more each way than the drawn 200 x 150.
        QCOMPARE(t.size(), QSize(201, 151));
        QTest::mousePress(&t, Qt::LeftButton, {}, QPoint(100, 75));
        QCOMPARE(picked.size(), 1);
        // The way back from overview to scene divides by the ratio: 100 / 0.2 = 500 and 75 / 0.2 =
        // 375.
        QCOMPARE(picked.first().first().toPoint(), QPoint(500, 375));
        QGraphicsWidget item;
        item.setPos(250, 100);
        EmapItems items;
        items.insert(1, &item);
        t.updateItems(items);
        // The icon's position times the ratio: 250 * 0.2 = 50 and 100 * 0.2 = 20.
        QCOMPARE(t.Dots(), QVector<QPoint>({QPoint(50, 20)}));
        t.showHide(false);
        QCOMPARE(t.size(), QSize(15, 15));
        // Without a picture there is no size to derive a ratio from, so both fall back to 1 and
        // the dots of the old map go.
        t.SetPicture(QPixmap());
        QCOMPARE(t.XRatio(), 1.0);
        QVERIFY(t.Dots().isEmpty());
    }
};

// The tests create widgets and pixmaps, which need the application object this main sets up. The
// moc include has to stay below the class, as Q_OBJECT is used in a source file.
QTEST_MAIN(TestEmapModel)
#include "test_emapmodel.moc"
