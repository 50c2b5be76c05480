// The map view: building and switching maps, zoom and pan, drops from the device tree and the
// picture list, alarms, and the pop-up video of a camera icon.
#include "emapfixture.h"

#include "core/playwndinfo.h"
#include "logic/devicealarmtracker.h"
#include "media/videowidget.h"
#include "pages/emap/emapitemkey.h"
#include "pages/emap/maplabelitem.h"
#include "pages/emap/mapview.h"
#include "pages/emap/thumbnail.h"
#include "pages/emap/viewdialog.h"
#include "widgets/logindevicetree.h"
#include "widgets/mymimedata.h"

#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using tinyxml2::XMLElement;

namespace {
// Requests of the live windows' road: the open and close of a window.
using InnerMsgCode::kCloseWindow;
using InnerMsgCode::kOpenChannel;

XMLElement* Place(CMapDocument& doc, XMLElement* scene, const char* tag, qint64 id, int channel, int type, int x, int y)
{
    XMLElement* e = doc.Xml().NewElement(tag);
    e->SetAttribute("id", int64_t(id));
    if (qstrcmp(tag, "IDEV") == 0) {
        e->SetAttribute("channel", channel);
        e->SetAttribute("channelType", type);
    }
    e->SetAttribute("posx", x);
    e->SetAttribute("posy", y);
    scene->InsertEndChild(e);
    return e;
}

XMLElement* SceneOf(CMapDocument& doc, qint64 id)
{
    XMLElement* s = doc.Xml().NewElement("SCENE");
    s->SetAttribute("id", int64_t(id));
    doc.MapInfo()->InsertEndChild(s);
    return s;
}

void Press(CMapLabelItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setButton(button);
    event.setButtons(button);
    event.setPos(QPointF(5, -8));
    event.setScenePos(item->mapToScene(QPointF(5, -8)));
    item->scene()->sendEvent(item, &event);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(button);
    release.setPos(QPointF(5, -8));
    release.setScenePos(item->mapToScene(QPointF(5, -8)));
    item->scene()->sendEvent(item, &release);
}

} // namespace

class TestEmapView : public QObject
{
    Q_OBJECT
    EmapFixture f;
    CEmapEnv m_env;
    std::unique_ptr<CMapDocument> m_doc;
    std::unique_ptr<CMapView> m_view;

    // Maps 10001 (800 x 600, camera 0 of device 10 and alarm input 1 of device 10), 10002
    // (400 x 300, camera 1 of device 10, hot point to 10001) and 10003 (800 x 600, camera 0 of
    // device 13, which is not logged in, and camera 2 of device 10).
    void Build(bool editable = true)
    {
        m_env = f.MapEnv();
        QVERIFY(f.Picture(QStringLiteral("a.png"), 800, 600));
        QVERIFY(f.Picture(QStringLiteral("b.png"), 400, 300));
        m_doc = std::make_unique<CMapDocument>();
        m_doc->AddMap(QStringLiteral("A"), QStringLiteral("a.png"), QString());
        m_doc->AddMap(QStringLiteral("B"), QStringLiteral("b.png"), QString());
        m_doc->AddMap(QStringLiteral("C"), QStringLiteral("a.png"), QString());
        XMLElement* a = SceneOf(*m_doc, 10001);
        Place(*m_doc, a, "IDEV", 10, 0, 1, 100, 100);
        Place(*m_doc, a, "IDEV", 10, 1, 0, 200, 100);
        XMLElement* b = SceneOf(*m_doc, 10002);
        Place(*m_doc, b, "IDEV", 10, 1, 1, 50, 50);
        Place(*m_doc, b, "IIMG", 10001, 0, 0, 80, 80);
        XMLElement* c = SceneOf(*m_doc, 10003);
        Place(*m_doc, c, "IDEV", 13, 0, 1, 300, 200);
        Place(*m_doc, c, "IDEV", 10, 2, 1, 600, 500);
        m_view.reset();
        m_view = std::make_unique<CMapView>(editable, nullptr, &m_env);
        m_view->SetVideoWindowIndex(0);
        m_view->resize(800, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->SetDocument(m_doc->MapInfo(), m_doc->ImgInfo());
    }

    CMapLabelItem* Icon(qint64 map, EmapItemKey::Key key) { return m_view->Scene(map)->Item(key); }

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init()
    {
        f.Reset();
        for (int i = 0; i < CAppContext::kEmapWindows; ++i)
            f.ctx->GetEmapWndInfo(i)->Reset();
    }
    void cleanup()
    {
        m_view.reset();
        m_doc.reset();
    }

    void documentBuildsScenesWithoutShowing()
    {
        Build();
        QCOMPARE(m_view->MapIds(), QList<qint64>({10001, 10002, 10003}));
        QCOMPARE(m_view->CurrentScene(), nullptr);
        QVERIFY(m_view->switchMapScene(10002, QPointF()));
        QCOMPARE(m_view->CurrentScene()->MapId(), 10002);
        QCOMPARE(m_view->Center(), QPoint(200, 150));
        // A SCENE of a map without picture record gives no map.
        XMLElement* orphan = m_doc->Xml().NewElement("SCENE");
        orphan->SetAttribute("id", 10099);
        QVERIFY(!m_view->switchMapScene(orphan));
        QCOMPARE(m_view->CurrentScene()->MapId(), 10002);
        m_doc->Xml().DeleteNode(orphan);
    }

    // Zoom levels: one wheel notch, the bounds, repeats, and the re-centring below level 48.
    void zoom()
    {
        Build();
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        QCOMPARE(m_view->Slider()->value(), 50);
        QCOMPARE(m_view->transform().m11(), 1.0);
        QWheelEvent notch(QPointF(100, 100), m_view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view->viewport(), &notch);
        QCOMPARE(m_view->ZoomLevel(), 49.0);
        QVERIFY(qAbs(m_view->transform().m11() - 1 / 1.125) < 1e-9);
        for (int bad : {101, 0, 49}) {
            m_view->on_zoomChanged(bad);
            QCOMPARE(m_view->ZoomLevel(), 49.0);
        }
        QVERIFY(qAbs(m_view->transform().m11() - 1 / 1.125) < 1e-9);
        m_view->PanelButton("larger")->click();
        QCOMPARE(m_view->ZoomLevel(), 50.0);
        QCOMPARE(m_view->Slider()->value(), 50);

        struct Case
        {
            int from;
            bool recentres;
        };
        for (const Case c : {Case{47, true}, Case{48, false}}) {
            m_view->on_zoomChanged(c.from);
            m_view->translateto(QPoint(10, 20));
            m_view->on_zoomChanged(c.from - 1);
            QCOMPARE(m_view->Center(), c.recentres ? QPoint(400, 300) : QPoint(10, 20));
        }
    }

    // Arrows move the centre by 50; the thumbnail's pick moves it there.
    void pan()
    {
        Build();
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        QCOMPARE(m_view->Center(), QPoint(400, 300));
        const struct
        {
            const char* button;
            QPoint centre;
        } steps[] = {{"up", {400, 250}}, {"right", {450, 250}}, {"down", {450, 300}}, {"left", {400, 300}}};
        for (const auto& s : steps) {
            m_view->PanelButton(s.button)->click();
            QCOMPARE(m_view->Center(), s.centre);
        }
        emit m_view->Thumbnail()->translateto(QPoint(123, 45));
        QCOMPARE(m_view->Center(), QPoint(123, 45));
        // At level 50 a view as wide as the picture gives the thumbnail the whole frame.
        m_view->resize(800 + m_view->width() - m_view->viewport()->width(), 600);
        QTRY_COMPARE(m_view->viewport()->width(), 800);
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        QCOMPARE(m_view->Thumbnail()->Zoom(), 1.0);
    }

    // Channels dragged from the device tree: video and alarm channels of known devices only.
    void treeDrop_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("added");
        QTest::addColumn<int>("type");
        QTest::newRow("alarm channel 2 of device 10") << int(CLoginDeviceTree::NodeAlarmInput) << 10 << 2 << true << 0;
        QTest::newRow("video channel 3 of device 10")
            << int(CLoginDeviceTree::NodeVideoChannel) << 10 << 3 << true << 1;
        QTest::newRow("already on the map") << int(CLoginDeviceTree::NodeVideoChannel) << 10 << 0 << false << 1;
        QTest::newRow("device node") << int(CLoginDeviceTree::NodeDevice) << 10 << 0 << false << 1;
        QTest::newRow("unknown device") << int(CLoginDeviceTree::NodeVideoChannel) << 88 << 0 << false << 1;
    }
    void treeDrop()
    {
        QFETCH(int, kind);
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(bool, added);
        QFETCH(int, type);
        Build();
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        QSignalSpy changed(m_view.get(), &CMapView::mapChanged);
        QVERIFY(EmapFixture::DropChannel(m_view.get(), kind, device, channel, QPointF(300, 250)));
        const int before = 2;
        QCOMPARE(m_view->CurrentScene()->Items().size(), before + (added ? 1 : 0));
        QCOMPARE(changed.size(), added ? 1 : 0);
        if (added) {
            const XMLElement* e = m_view->CurrentScene()->SceneElement()->LastChildElement();
            QCOMPARE(CMapDocument::Int(e, "id"), device);
            QCOMPARE(CMapDocument::Int(e, "channel"), channel);
            QCOMPARE(CMapDocument::Int(e, "channelType"), type);
            QVERIFY(qAbs(CMapDocument::Int(e, "posx") - 300) <= 1);
            QVERIFY(qAbs(CMapDocument::Int(e, "posy") - 250) <= 1);
        }
    }

    // Pictures dragged from the list make hot points, but never two maps leading to each other.
    void pictureDrop()
    {
        Build();
        auto drop = [&](qint64 id) {
            QMimeData mime;
            mime.setData(QString::fromLatin1(CMapView::kMapDragFormat), QByteArray::number(id));
            EmapFixture::Drop(m_view.get(), &mime, QPointF(10, 10));
        };
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        drop(10002); // map B holds a hot point to map A
        QVERIFY(!m_view->CurrentScene()->Items().contains(EmapItemKey::HotPoint(10002)));
        drop(10001); // its own picture
        QVERIFY(!m_view->CurrentScene()->Items().contains(EmapItemKey::HotPoint(10001)));
        drop(10003);
        QVERIFY(m_view->CurrentScene()->Items().contains(EmapItemKey::HotPoint(10003)));
        QCOMPARE(CMapDocument::Text(m_view->CurrentScene()->SceneElement()->LastChildElement(), "name"),
                 QStringLiteral("C"));
    }

    // An alarm on another map brings it forward centred on the icon, which blinks; counts are per
    // map; an alarm for an icon on no map leaves the view alone.
    void alarms()
    {
        Build(false);
        QVERIFY(m_view->switchMapScene(10002, QPointF()));
        const EmapItemKey::Key cam = EmapItemKey::Device(10, 1, 2);
        m_view->on_emapAlarm(10, 2, 1, 1, ALARM_TYPE_MOTION);
        QCOMPARE(m_view->CurrentScene()->MapId(), 10003);
        QCOMPARE(m_view->Center(), QPoint(600, 500));
        QVERIFY(Icon(10003, cam)->Blinking());
        // A repeated start counts: one start still runs after one end.
        m_view->on_emapAlarm(10, 2, 1, 1, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, 2, 1, 0, ALARM_TYPE_MOTION);
        QVERIFY(Icon(10003, cam)->Blinking());
        QCOMPARE(m_view->Scene(10003)->AlarmCount(), 1);

        // The shown map has an active alarm: an alarm elsewhere blinks there without switching.
        m_view->on_emapAlarm(10, 1, 0, 1, ALARM_TYPE_INPUT);
        QCOMPARE(m_view->CurrentScene()->MapId(), 10003);
        QVERIFY(Icon(10001, EmapItemKey::Device(10, 0, 1))->Blinking());
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 1);
        // Its end lowers that map's counter, not the shown one's.
        m_view->on_emapAlarm(10, 1, 0, 0, ALARM_TYPE_INPUT);
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 0);
        QCOMPARE(m_view->Scene(10003)->AlarmCount(), 1);

        // An icon on no map.
        m_view->on_emapAlarm(14, 0, 1, 1, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, 9, 1, 0, ALARM_TYPE_MOTION);
        QCOMPARE(m_view->CurrentScene()->MapId(), 10003);

        // The device's alarms cleared: every icon of it stops, counters stay.
        m_view->on_emapAlarm(10, 0, 1, 1, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, 2, 1, 1, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, -1, -1, 0, -1);
        QVERIFY(!Icon(10003, cam)->Blinking());
        QVERIFY(!Icon(10001, EmapItemKey::Device(10, 1, 0))->Blinking());
        QCOMPARE(m_view->Scene(10003)->AlarmCount(), 2);
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 1);
    }

    // Two alarms on one map, one of them ended twice (once when its device's session ended, once
    // by the device): the map still counts the other, so an alarm elsewhere leaves the view where
    // the icon blinks; an icon that leaves the map takes its running alarms with it.
    void alarmEndedTwiceCountsOnce()
    {
        Build(false);
        const EmapItemKey::Key cam = EmapItemKey::Device(10, 1, 0);
        const EmapItemKey::Key input = EmapItemKey::Device(10, 0, 1);
        m_view->on_emapAlarm(10, 0, 1, 1, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, 1, 0, 1, ALARM_TYPE_INPUT);
        QCOMPARE(m_view->CurrentScene()->MapId(), 10001);
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 2);
        m_view->on_emapAlarm(10, 0, 1, 0, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, 0, 1, 0, ALARM_TYPE_MOTION);
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 1);
        QVERIFY(!Icon(10001, cam)->Blinking());
        QVERIFY(Icon(10001, input)->Blinking());
        m_view->on_emapAlarm(10, 2, 1, 1, ALARM_TYPE_MOTION); // camera 2 is on map 10003 only
        QCOMPARE(m_view->CurrentScene()->MapId(), 10001);
        QVERIFY(Icon(10003, EmapItemKey::Device(10, 1, 2))->Blinking());
        m_view->on_emapAlarm(10, 1, 0, 0, ALARM_TYPE_INPUT);
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 0);

        m_view->on_emapAlarm(10, 1, 0, 1, ALARM_TYPE_INPUT);
        m_view->on_emapAlarm(10, 1, 0, 1, ALARM_TYPE_INPUT);
        m_view->Scene(10001)->removeItem(input);
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 0);
        m_view->on_emapAlarm(10, 1, 0, 0, ALARM_TYPE_INPUT);
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 0);
    }

    // A camera's alarms share its icon: the icon blinks while any of them runs, and an end ends
    // only a running start of its own kind (a motion that started while disarmed ends armed with
    // no start of its own). Steps: "+<type>" a start, "-<type>" an end; then whether the icon
    // blinks and the map's count.
    void sharedIconAlarmKinds_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("blinking");
        QTest::addColumn<int>("count");
        const QString loss = QString::number(ALARM_TYPE_VIDEO_LOSS);
        const QString motion = QString::number(ALARM_TYPE_MOTION);
        QTest::newRow("motion end without a start while video loss runs")
            << QStringList{"+" + loss, "-" + motion} << true << 1;
        QTest::newRow("then the video loss ends") << QStringList{"+" + loss, "-" + motion, "-" + loss} << false << 0;
        QTest::newRow("stray motion ends, then video loss ends twice")
            << QStringList{"+" + loss, "-" + motion, "-" + motion, "-" + loss, "-" + loss} << false << 0;
        QTest::newRow("both run, motion ends") << QStringList{"+" + motion, "+" + loss, "-" + motion} << true << 1;
        QTest::newRow("both run, both end")
            << QStringList{"+" + motion, "+" + loss, "-" + loss, "-" + motion} << false << 0;
        QTest::newRow("a start after the stray end blinks and counts")
            << QStringList{"-" + motion, "+" + motion} << true << 1;
        // "*<type>": the operator handled that alarm; every start of its kind ends.
        QTest::newRow("video loss started twice, handled")
            << QStringList{"+" + loss, "+" + loss, "*" + loss} << false << 0;
        QTest::newRow("both run, motion handled") << QStringList{"+" + motion, "+" + loss, "*" + motion} << true << 1;
        QTest::newRow("handled, then its end") << QStringList{"+" + loss, "*" + loss, "-" + loss} << false << 0;
        QTest::newRow("handled, a new start blinks") << QStringList{"+" + loss, "*" + loss, "+" + loss} << true << 1;
        QTest::newRow("a kind that does not run handled") << QStringList{"+" + loss, "*" + motion} << true << 1;
    }
    void sharedIconAlarmKinds()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, blinking);
        QFETCH(int, count);
        Build(false);
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        const EmapItemKey::Key cam = EmapItemKey::Device(10, 1, 0);
        for (const QString& step : std::as_const(steps)) {
            const int status = step.startsWith(QLatin1Char('+')) ? CMapView::kAlarmStarted
                : step.startsWith(QLatin1Char('*'))              ? CMapView::kAlarmHandled
                                                                 : CMapView::kAlarmEnded;
            m_view->on_emapAlarm(10, 0, 1, status, step.mid(1).toInt());
        }
        QCOMPARE(Icon(10001, cam)->Blinking(), blinking);
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), count);
        QCOMPARE(m_view->CurrentScene()->MapId(), 10001);
    }

    // The document loaded again (the editing page saved) keeps the running alarms on the new icons
    // of the same device, channel and type, with their counts, also an alarm whose icon was on no
    // map until then or is taken off every map by the reload; their ends still stop them.
    void reloadKeepsRunningAlarms()
    {
        Build(false);
        const EmapItemKey::Key cam = EmapItemKey::Device(10, 1, 0);
        const EmapItemKey::Key input = EmapItemKey::Device(10, 0, 1);
        const EmapItemKey::Key far = EmapItemKey::Device(10, 1, 2);   // on map C
        const EmapItemKey::Key later = EmapItemKey::Device(10, 1, 3); // on no map yet
        m_view->on_emapAlarm(10, 0, 1, 1, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, 0, 1, 1, ALARM_TYPE_VIDEO_LOSS);
        m_view->on_emapAlarm(10, 1, 0, 1, ALARM_TYPE_INPUT);
        m_view->on_emapAlarm(10, 2, 1, 1, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, 3, 1, 1, ALARM_TYPE_MOTION);
        QCOMPARE(m_view->CurrentScene()->MapId(), 10001);
        const auto reload = [&] {
            m_view->SetDocument(m_doc->MapInfo(), m_doc->ImgInfo());
            QVERIFY(m_view->switchMapScene(10001, QPointF()));
        };
        // Camera 3 placed on map B, the alarm input taken off map A.
        Place(*m_doc, m_doc->FindScene(10002), "IDEV", 10, 3, 1, 150, 150);
        XMLElement* inputElement = m_doc->FindScene(10001)->LastChildElement();
        QCOMPARE(CMapDocument::Int(inputElement, "channelType"), 0);
        m_doc->Xml().DeleteNode(inputElement);
        reload();
        QVERIFY(Icon(10001, cam)->Blinking());
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 2);
        QVERIFY(!Icon(10001, input));
        QVERIFY(Icon(10003, far)->Blinking());
        QCOMPARE(m_view->Scene(10003)->AlarmCount(), 1);
        QVERIFY(Icon(10002, later)->Blinking());
        QCOMPARE(m_view->Scene(10002)->AlarmCount(), 1);
        QVERIFY(!Icon(10002, EmapItemKey::Device(10, 1, 1))->Blinking());

        m_view->on_emapAlarm(10, 0, 1, 0, ALARM_TYPE_MOTION);
        QVERIFY(Icon(10001, cam)->Blinking()); // its video loss still runs
        m_view->on_emapAlarm(10, 0, 1, 0, ALARM_TYPE_VIDEO_LOSS);
        QVERIFY(!Icon(10001, cam)->Blinking());
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 0);
        m_view->on_emapAlarm(10, 2, 1, 0, ALARM_TYPE_MOTION);
        m_view->on_emapAlarm(10, 3, 1, 0, ALARM_TYPE_MOTION);
        QVERIFY(!Icon(10003, far)->Blinking());
        QVERIFY(!Icon(10002, later)->Blinking());
        QCOMPARE(m_view->Scene(10003)->AlarmCount() + m_view->Scene(10002)->AlarmCount(), 0);

        // The alarm input, placed again while its alarm runs, blinks until its end.
        Place(*m_doc, m_doc->FindScene(10001), "IDEV", 10, 1, 0, 200, 100);
        reload();
        QVERIFY(Icon(10001, input)->Blinking());
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 1);
        m_view->on_emapAlarm(10, 1, 0, 0, ALARM_TYPE_INPUT);
        QVERIFY(!Icon(10001, input)->Blinking());
        QCOMPARE(m_view->Scene(10001)->AlarmCount(), 0);
        // Nothing is left to come back.
        reload();
        for (const qint64 map : m_view->MapIds()) {
            QCOMPARE(m_view->Scene(map)->AlarmCount(), 0);
            for (QGraphicsWidget* item : m_view->Scene(map)->Items())
                QVERIFY(!static_cast<CMapLabelItem*>(item)->Blinking());
        }
    }

    // A click on a camera of a logged-in device opens its video through the live windows' road;
    // a second click closes it; alarm inputs and hot points open nothing.
    void popupVideo()
    {
        Build(false);
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        CViewDialog* popup = m_view->Popup();
        const int windowId = popup->Video()->WindowId();
        Press(Icon(10001, EmapItemKey::Device(10, 0, 1)));
        QCOMPARE(f.Handled(kOpenChannel).size(), 0);
        QVERIFY(!popup->isVisible());

        Press(Icon(10001, EmapItemKey::Device(10, 1, 0)));
        QVERIFY(popup->isVisible());
        QCOMPARE(f.Handled(kOpenChannel).size(), 1);
        const Inner_Msg_t open = f.Handled(kOpenChannel).first();
        QCOMPARE(open.deviceId, 10);
        QCOMPARE(open.arg1, 0);
        QCOMPARE(open.arg3, int(PLAY_TYPE_EMAP));
        QCOMPARE(open.arg5, windowId);
        QCOMPARE(open.wndCode, 0);
        QCOMPARE(f.ctx->GetEmapWndInfo(0)->nPlayStatus, 1);
        QVERIFY(popup->Video()->VideoMode());

        Press(Icon(10001, EmapItemKey::Device(10, 1, 0)));
        QCOMPARE(f.Handled(kCloseWindow).size(), 1);
        QCOMPARE(f.Handled(kCloseWindow).first().deviceId, 10);
        QVERIFY(!popup->isVisible());
        QCOMPARE(m_view->PopupKey(), EmapItemKey::kNone);
        QCOMPARE(f.ctx->GetEmapWndInfo(0)->nPlayStatus, 0);

        // The hot point on map B opens nothing either.
        QVERIFY(m_view->switchMapScene(10002, QPointF()));
        Press(Icon(10002, EmapItemKey::HotPoint(10001)));
        QCOMPARE(f.Handled(kOpenChannel).size(), 1);
    }

    // Closed from its menu, the pop-up forgets its camera, so the next click opens it again.
    void popupClosedFromMenu()
    {
        Build(false);
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        CMapLabelItem* camera = Icon(10001, EmapItemKey::Device(10, 1, 0));
        Press(camera);
        QCOMPARE(f.Handled(kOpenChannel).size(), 1);
        QCOMPARE(m_view->Popup()->Menu()->actions().size(), 1);
        QCOMPARE(m_view->Popup()->Menu()->actions().first()->text(), EmapFixture::Tr("Emap.close"));
        m_view->Popup()->Menu()->actions().first()->trigger();
        QCOMPARE(f.Handled(kCloseWindow).size(), 1);
        QVERIFY(!m_view->Popup()->isVisible());
        QCOMPARE(m_view->PopupKey(), EmapItemKey::kNone);
        Press(camera);
        QCOMPARE(f.Handled(kOpenChannel).size(), 2);
    }

    // Not logged in, or no preview right: the pop-up shows, nothing is asked of the device.
    void popupWithoutStream()
    {
        Build(false);
        QVERIFY(m_view->switchMapScene(10003, QPointF()));
        CMapLabelItem* offline = Icon(10003, EmapItemKey::Device(13, 1, 0));
        Press(offline);
        QVERIFY(m_view->Popup()->isVisible());
        QCOMPARE(m_view->PopupKey(), EmapItemKey::Device(13, 1, 0));
        Press(offline);
        QCOMPARE(m_view->PopupKey(), EmapItemKey::kNone);
        QVERIFY(m_view->Popup()->isVisible());
        QCOMPARE(f.window.posted.size(), 0);

        f.ctx->bAdministrator = false;
        f.ctx->mapChannelRight.clear();
        Press(Icon(10003, EmapItemKey::Device(10, 1, 2)));
        QCOMPARE(f.window.posted.size(), 0);
        QCOMPARE(m_view->Popup()->Video()->Message(), EmapFixture::Tr("Tip.No preview right for this channel."));
        f.ctx->bAdministrator = true;
    }

    // Removing a map takes its scene element; a hot point leading to it stays.
    void removeMap()
    {
        Build();
        QVERIFY(m_view->switchMapScene(10001, QPointF()));
        m_view->RemoveMap(10001);
        QCOMPARE(m_view->CurrentScene(), nullptr);
        QCOMPARE(m_doc->FindScene(10001), nullptr);
        QVERIFY(m_view->Scene(10002)->Items().contains(EmapItemKey::HotPoint(10001)));
        QVERIFY(!m_view->MapIds().contains(10001));
    }
};

QTEST_MAIN(TestEmapView)
#include "test_emapview.moc"
