// The e-map window on a real (virtual) X display: an alarmed icon must blink on the screen itself
// (read back from the screen, not from the widget), whether the alarm came before or after the
// window was shown, after the map was panned, and after another window covered it and went away.
#include "emapfixture.h"

#include "logic/devicealarmtracker.h"
#include "pages/emap/emapdlg.h"
#include "pages/emap/emapitemkey.h"
#include "pages/emap/maplabelitem.h"
#include "pages/emap/mapview.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using tinyxml2::XMLElement;

namespace {

// Pixels of the screen region that were seen both yellow and green (the label's two colours).
struct BlinkWatch
{
    QSet<int> yellow, green;
    int shots = 0;

    void Shoot(const QRect& region)
    {
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, region.x(), region.y(), region.width(), region.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        ++shots;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                if (c.green() > 150 && c.blue() < 110) {
                    if (c.red() > 150)
                        yellow.insert(y * image.width() + x);
                    else if (c.red() < 110)
                        green.insert(y * image.width() + x);
                }
            }
    }
    int Both() const { return int(QSet<int>(yellow).intersect(green).size()); }
};

} // namespace

class TestEmapWindow : public QObject
{
    Q_OBJECT
    EmapFixture f;
    static constexpr qint64 kMap = 10001;
    static constexpr int kDevice = 10;
    static constexpr int kInput = 1;

    // A saved document with one map (a dark picture) holding alarm input 1 of device 10.
    void SaveDocument()
    {
        QVERIFY(f.Picture(QStringLiteral("floor.png"), 800, 600, QColor(30, 40, 60)));
        CMapDocument doc;
        XMLElement* record = doc.AddMap(QStringLiteral("Floor"), QStringLiteral("floor.png"), QString());
        QCOMPARE(CMapDocument::Int(record, "id"), kMap);
        XMLElement* scene = doc.Xml().NewElement("SCENE");
        scene->SetAttribute("id", int64_t(kMap));
        doc.MapInfo()->InsertEndChild(scene);
        XMLElement* input = doc.Xml().NewElement("IDEV");
        input->SetAttribute("id", kDevice);
        input->SetAttribute("channel", kInput);
        input->SetAttribute("channelType", 0);
        input->SetAttribute("posx", 400);
        input->SetAttribute("posy", 300);
        scene->InsertEndChild(input);
        QVERIFY(doc.Save(CMapDocument::PathIn(f.data.path())));
    }

    // The icon's screen rectangle, with a margin.
    static QRect IconOnScreen(CEMapDlg& window)
    {
        CMapView* view = window.View();
        CMapLabelItem* item = view->CurrentScene()->Item(EmapItemKey::Device(kDevice, 0, kInput));
        const QPoint at = view->viewport()->mapToGlobal(view->mapFromScene(item->scenePos()));
        const QRect box = item->boundingRect().toAlignedRect().translated(at).adjusted(-4, -4, 4, 4);
        return box;
    }

    // True when the icon's label was seen both yellow and green on the screen within the limit.
    static bool BlinksOnScreen(const QRect& region, int limitMs = 10000)
    {
        BlinkWatch watch;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limitMs && watch.Both() < 15) {
            watch.Shoot(region);
            QTest::qWait(50); // the sampling step: the screen tells of no blink by itself
        }
        return watch.Both() >= 15;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X display (run through scripts/xdisplay.sh with QT_QPA_PLATFORM=xcb)");
        QVERIFY(f.Setup());
    }
    void init() { f.Reset(); }

    // The alarm that brings the window up blinks at once; the blink survives another window
    // covering the map and going away again.
    void blinkSeenOnScreen_data()
    {
        QTest::addColumn<bool>("alarmBeforeShow");
        QTest::addColumn<bool>("coverWithTitleDialog");
        QTest::newRow("shown, then alarm; covered by a plain window") << false << false;
        QTest::newRow("alarm, then shown; covered by a plain window") << true << false;
        QTest::newRow("shown, then alarm; covered by a framed dialog") << false << true;
        QTest::newRow("alarm, then shown; covered by a framed dialog") << true << true;
    }
    void blinkSeenOnScreen()
    {
        QFETCH(bool, alarmBeforeShow);
        QFETCH(bool, coverWithTitleDialog);
        SaveDocument();
        QWidget owner;
        owner.resize(1024, 768);
        owner.move(0, 0);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        CEMapDlg window(&owner, f.MapEnv());
        window.move(0, 0);
        if (alarmBeforeShow)
            window.EmitEmapAlarm(kDevice, kInput, 0, 1, ALARM_TYPE_INPUT);
        window.slot_ShowEmap();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!alarmBeforeShow)
            window.EmitEmapAlarm(kDevice, kInput, 0, 1, ALARM_TYPE_INPUT);
        QTRY_VERIFY(window.View()->CurrentScene());
        QVERIFY2(BlinksOnScreen(IconOnScreen(window)), "no blink on screen after the alarm");
        // The operator pans the map: the view's pixels move with it.
        window.View()->on_moveCenterLeft();
        const QRect icon = IconOnScreen(window);
        QVERIFY2(BlinksOnScreen(icon), "no blink on screen after the map moved");

        std::unique_ptr<QWidget> cover;
        if (coverWithTitleDialog)
            cover = std::make_unique<CTitleDialog>(&owner, false);
        else
            cover = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        cover->setStyleSheet(QStringLiteral("background: rgb(200, 30, 200);"));
        cover->setGeometry(window.geometry());
        cover->show();
        QVERIFY(QTest::qWaitForWindowExposed(cover.get()));
        cover->raise();
        QTRY_VERIFY_WITH_TIMEOUT(!BlinksOnScreen(icon, 1200), 10000);
        cover->hide();
        QVERIFY2(BlinksOnScreen(icon), "no blink on screen after the cover went away");
        window.EmitEmapAlarm(kDevice, kInput, 0, 0, ALARM_TYPE_INPUT);
    }
};

QTEST_MAIN(TestEmapWindow)
#include "test_emapwindow.moc"
