// The alarm event list and the badge: rows from alarm slots, holding back, handling, the header
// box, the cap, and the badge's count and blink.
#include "widgetfixture.h"

#include "core/alarmcount.h"
#include "core/appcontext.h"
#include "core/guibacklog.h"
#include "data/organizationdata.h"
#include "pages/event/alarmeventdialog.h"
#include "pages/event/eventlistmodel.h"
#include "pages/event/eventwidget.h"
#include "widgets/checkboxheaderview.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
const QByteArray kData = R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="40"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0"/>
</OrgInfo>
<DeviceInfo>
    <Device ID="10" bIp="0" MAC="" DevName="Cam A" Adress="10.0.0.1" Port="8000" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="2" OrgID="0"/>
    <Device ID="11" bIp="0" MAC="" DevName="" Adress="10.0.0.11" Port="8000" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="2" OrgID="0"/>
</DeviceInfo>
)";
const qint64 kBase = QDateTime(QDate(2024, 3, 1), QTime(8, 0)).toSecsSinceEpoch();

// Each row button (a cell widget the view takes as a child of its viewport) costs `costNs` of an
// injected clock.
class ButtonCost : public QObject
{
public:
    ButtonCost(QWidget* viewport, qint64* now, qint64 costNs) : m_now(now), m_costNs(costNs)
    {
        viewport->installEventFilter(this);
    }
    int placed = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(e)->child()->isWidgetType()) {
            ++placed;
            *m_now += m_costNs;
        }
        return false;
    }

private:
    qint64* m_now;
    const qint64 m_costNs;
};

// The operator's key presses, one posted as soon as the last is answered: between two answers the
// GUI thread ran at most one pass of what was posted before. Notes the most buttons placed from
// its making or one answer to the next.
class KeyChain : public QObject
{
public:
    explicit KeyChain(const int* placed) : m_placed(placed), m_last(*placed) {}
    void Start()
    {
        m_on = true;
        Post();
    }
    void Stop() { m_on = false; }
    int answers = 0;
    int mostBetween = 0;
    std::function<void()> onAnswer;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::event(e);
        mostBetween = qMax(mostBetween, *m_placed - m_last);
        m_last = *m_placed;
        ++answers;
        if (onAnswer)
            onAnswer();
        if (m_on)
            Post();
        return true;
    }

private:
    void Post() { QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier)); }
    const int* m_placed;
    int m_last;
    bool m_on = false;
};
} // namespace

class TestEventPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<COrganizationData> m_store;
    std::function<void(long)> m_deliver; // what the main window's notice reaches
    int m_opened = 0;

    CEventEnv Env()
    {
        CEventEnv env;
        env.store = m_store.get();
        env.userName = [] { return QStringLiteral("operator1"); };
        env.connectAlarms = [this](QObject*, std::function<void(long)> slot) { m_deliver = std::move(slot); };
        env.openEventPage = [this] { ++m_opened; };
        return env;
    }

    // An alarm as the main window lists it: a filled slot, then the notice with its id.
    static long Listed(int dev, int channel, int type, qint64 time)
    {
        LOG_SLOT* slot = CAppContext::GetInstance()->NewLogSlot();
        slot->devId = dev;
        slot->channel = quint8(channel);
        slot->alarmType = quint8(type);
        slot->time = time;
        return slot->id;
    }

    static QStringList Column(const QTableView* t, int c)
    {
        QStringList cells;
        for (int r = 0; r < Rows(t); ++r)
            cells << Text(t, r, c);
        return cells;
    }
    static int Rows(const QTableView* t) { return t->model()->rowCount(); }
    static QModelIndex At(const QTableView* t, int r, int c) { return t->model()->index(r, c); }
    static QString Text(const QTableView* t, int r, int c) { return At(t, r, c).data().toString(); }
    static QPushButton* Done(const QTableView* t, int r)
    {
        QWidget* cell = t->indexWidget(At(t, r, CEventWidget::kColStatus));
        return cell ? cell->findChild<QPushButton*>(QStringLiteral("btndone")) : nullptr;
    }
    static void Tick(QTableView* t, int r, Qt::CheckState state)
    {
        t->model()->setData(At(t, r, CEventWidget::kColCheck), state, Qt::CheckStateRole);
    }

    static QString Counters(const CEventWidget& page)
    {
        return page.findChild<QLabel*>(QStringLiteral("labHandlenum"))->text();
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        QVERIFY(m_dir.isValid());
        QFile f(m_dir.filePath(QStringLiteral("data.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(kData), kData.size());
        f.close();
        m_store.reset(new COrganizationData(m_dir.path(), false));
        QCOMPARE(m_store->LoadAll(), 0);
    }

    void init()
    {
        CAlarmCount::Instance().Set(0, 0, 0);
        m_opened = 0;
    }

    // Rows go on top, newest first; unknown slots and deleted devices add nothing; a held-back
    // burst comes out in arrival order; the slot is given back once its row is built.
    void rowsAndHoldingBack()
    {
        CEventWidget page(nullptr, Env());
        QSignalSpy added(&page, &CEventWidget::sig_RowAdded);
        QVERIFY(m_deliver);
        const long first = Listed(10, 0, 1, kBase);
        m_deliver(first);
        QVERIFY(!CAppContext::GetInstance()->FindLogSlot(int(first)));
        m_deliver(Listed(11, 3, 9, kBase + 1)); // a type without a name
        m_deliver(Listed(77, 0, 1, kBase + 2)); // device no longer in the store
        m_deliver(999999);                      // no such slot
        QTableView* t = page.Table();
        QCOMPARE(Rows(t), 2);
        QCOMPARE(added.count(), 2);
        QCOMPARE(Column(t, CEventWidget::kColDevice), (QStringList{"10.0.0.11", "Cam A"}));
        QCOMPARE(Column(t, CEventWidget::kColChannel), (QStringList{"Channel 4", "Channel 1"}));
        QCOMPARE(Column(t, CEventWidget::kColType), (QStringList{"", "Motion detection"}));
        QCOMPARE(Text(t, 1, CEventWidget::kColTime), QStringLiteral("2024-03-01 08:00:00"));
        // Not handled yet: said in words, and no time of handling.
        QCOMPARE(Column(t, CEventWidget::kColHandler), (QStringList{"Not handled", "Not handled"}));
        QCOMPARE(Column(t, CEventWidget::kColHandledAt), (QStringList{"", ""}));

        auto* hold = page.findChild<QCheckBox*>(QStringLiteral("ckbStopRefresh"));
        hold->setChecked(true);
        for (int i = 0; i < 3; ++i)
            m_deliver(Listed(10, i, 12, kBase + 100 + i));
        QCOMPARE(Rows(t), 2);
        QCOMPARE(CAlarmCount::Instance().Total(), 2);
        hold->setChecked(false);
        QCOMPARE(Rows(t), 5);
        QCOMPARE(Column(t, CEventWidget::kColChannel).mid(0, 3), (QStringList{"Channel 3", "Channel 2", "Channel 1"}));
        QCOMPARE(Counters(page), QStringLiteral("Total 5 alarms. Handled: 0, Unhandled: 5"));
    }

    // An alarm input's alarm names its input; every other alarm its video channel.
    void sourceNamedByKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("text");
        QTest::newRow("alarm input") << 0 << 1 << "Alarm input 2";
        QTest::newRow("first alarm input") << 0 << 0 << "Alarm input 1";
        QTest::newRow("motion") << 1 << 1 << "Channel 2";
        QTest::newRow("video loss") << 3 << 0 << "Channel 1";
    }
    void sourceNamedByKind()
    {
        QFETCH(int, type);
        QFETCH(int, channel);
        QFETCH(QString, text);
        CEventWidget page(nullptr, Env());
        QVERIFY(m_deliver);
        m_deliver(Listed(10, channel, type, kBase));
        QTableView* t = page.Table();
        QCOMPARE(Rows(t), 1);
        QCOMPARE(Text(t, 0, CEventWidget::kColChannel), text);
    }

    // In both skins the row's handle button shows its picture, before and after handling, and
    // the paging buttons show theirs: the page's own sheet must not pad them empty.
    void buttonsShowTheirPictures_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    void buttonsShowTheirPictures()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        {
            CEventWidget page(nullptr, Env());
            page.resize(1000, 600);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            m_deliver(Listed(10, 0, 1, kBase));
            // The row's button comes on the next pass of the event loop.
            QPushButton* done = nullptr;
            QTRY_VERIFY((done = page.findChild<QPushButton*>(QStringLiteral("btndone"))) && done->isVisible());
            QVERIFY(widgetfixture::DrawsSomething(done));
            QTest::mouseClick(done, Qt::LeftButton);
            QVERIFY(!done->isEnabled());
            QVERIFY(widgetfixture::DrawsSomething(done));
            for (const char* name : {"btnFirst", "btnPre", "btnNext", "btnLast"}) {
                auto* button = page.findChild<QPushButton*>(QString::fromLatin1(name));
                QVERIFY2(button && button->isVisible(), name);
                QVERIFY2(widgetfixture::DrawsSomething(button), name);
            }
        }
        widgetfixture::SelectSkin(1);
    }

    // The row's handle box shows the alarm's state in both skins: empty while unhandled, ticked
    // once handled; the counter line reads one alarm and many as English does.
    void handleBoxShowsTheState_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    void handleBoxShowsTheState()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        // Inside the box, where a tick would run: one colour means an empty box.
        const auto ticked = [](QPushButton* done) {
            const QImage image = done->grab().toImage();
            const QRect inside = done->rect().adjusted(5, 5, -5, -5);
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (image.pixel(x, y) != image.pixel(inside.topLeft()))
                        return true;
            return false;
        };
        {
            CEventWidget page(nullptr, Env());
            page.resize(1000, 600);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            m_deliver(Listed(10, 0, 1, kBase));
            // The row's button comes on the next pass of the event loop.
            QPushButton* done = nullptr;
            QTRY_VERIFY((done = page.findChild<QPushButton*>(QStringLiteral("btndone"))) && done->isVisible());
            QVERIFY2(!ticked(done), "an unhandled alarm shows a ticked box");
            QCOMPARE(Counters(page), QStringLiteral("Total 1 alarm. Handled: 0, Unhandled: 1"));
            QTest::mouseClick(done, Qt::LeftButton);
            QVERIFY2(ticked(done), "a handled alarm shows an empty box");
            QCOMPARE(Counters(page), QStringLiteral("Total 1 alarm. Handled: 1, Unhandled: 0"));
            m_deliver(Listed(10, 1, 1, kBase + 1));
            QCOMPARE(Counters(page), QStringLiteral("Total 2 alarms. Handled: 1, Unhandled: 1"));
        }
        widgetfixture::SelectSkin(1);
    }

    // Handling by a row's button or by the ticked boxes counts each alarm once; the remark freezes.
    void handling()
    {
        CEventWidget page(nullptr, Env());
        for (int i = 0; i < 3; ++i)
            m_deliver(Listed(10, i, 0, kBase + i));
        QTableView* t = page.Table();
        t->model()->setData(At(t, 2, CEventWidget::kColRemark), QStringLiteral("checked on site"));
        QVERIFY(t->model()->flags(At(t, 2, CEventWidget::kColRemark)) & Qt::ItemIsEditable);
        QTRY_VERIFY(Done(t, 2));
        QPushButton* done = Done(t, 2);
        QTest::mouseClick(done, Qt::LeftButton);
        QTest::mouseClick(done, Qt::LeftButton);
        QVERIFY(!done->isEnabled());
        QCOMPARE(Text(t, 2, CEventWidget::kColHandler), QStringLiteral("operator1"));
        QVERIFY(Text(t, 2, CEventWidget::kColHandledAt).endsWith(QLatin1Char(' ')));
        QCOMPARE(Text(t, 2, CEventWidget::kColRemark), QStringLiteral("checked on site"));
        QVERIFY(!(t->model()->flags(At(t, 2, CEventWidget::kColRemark)) & Qt::ItemIsEditable));
        QCOMPARE(Counters(page), QStringLiteral("Total 3 alarms. Handled: 1, Unhandled: 2"));

        // Tick all through the header; one box unticked makes it partly ticked.
        auto* header = qobject_cast<CCheckBoxHeaderView*>(t->horizontalHeader());
        QVERIFY(header);
        emit header->sig_HeardCheck(true);
        QCOMPARE(header->CheckState(), int(CCheckBoxHeaderView::Checked));
        Tick(t, 0, Qt::Unchecked);
        QCOMPARE(header->CheckState(), int(CCheckBoxHeaderView::PartlyChecked));
        Tick(t, 0, Qt::Checked);
        auto* handle = page.findChild<QPushButton*>(QStringLiteral("btnHandel"));
        QTest::mouseClick(handle, Qt::LeftButton);
        QTest::mouseClick(handle, Qt::LeftButton);
        QCOMPARE(Column(t, CEventWidget::kColHandler), (QStringList{"operator1", "operator1", "operator1"}));
        QCOMPARE(Counters(page), QStringLiteral("Total 3 alarms. Handled: 3, Unhandled: 0"));
    }

    // Handling an alarm tells the e-map, which stops that alarm's blinking, but only for the newest
    // listing of the alarm (device, channel and type): an older one stands for an occurrence a later
    // one followed, which may still run. Also when the newest went with the cap.
    void handlingTellsTheMap()
    {
        CEventEnv env = Env();
        QStringList told;
        env.alarmHandled = [&](int device, int channel, int type) {
            told << QStringLiteral("%1:%2:%3").arg(device).arg(channel).arg(type);
        };
        CEventWidget page(nullptr, env);
        page.SetMaxRows(4);
        m_deliver(Listed(10, 0, 1, kBase));     // row 3: motion, later listed again
        m_deliver(Listed(10, 1, 0, kBase + 1)); // row 2: alarm input
        m_deliver(Listed(11, 0, 7, kBase + 2)); // row 1: disconnection
        m_deliver(Listed(10, 0, 1, kBase + 3)); // row 0: motion again
        QTableView* t = page.Table();
        Tick(t, 3, Qt::Checked);
        page.slot_btnHandelclick();
        QVERIFY(told.isEmpty());
        QTRY_VERIFY(Done(t, 0));
        QTest::mouseClick(Done(t, 0), Qt::LeftButton);
        QCOMPARE(told, QStringList{"10:0:1"});
        Tick(t, 1, Qt::Checked);
        Tick(t, 2, Qt::Checked);
        page.slot_btnHandelclick();
        QCOMPARE(told, (QStringList{"10:0:1", "11:0:7", "10:1:0"}));

        // Past the cap the oldest handled rows go: a video loss listed twice, its newest handled,
        // then pushed off by newer alarms while the older listing stays.
        told.clear();
        m_deliver(Listed(11, 2, 3, kBase + 4));
        m_deliver(Listed(11, 2, 3, kBase + 5));
        Tick(t, 0, Qt::Checked);
        page.slot_btnHandelclick();
        QCOMPARE(told, QStringList{"11:2:3"});
        for (int i = 0; i < 3; ++i)
            m_deliver(Listed(10, 3, 1, kBase + 6 + i));
        QCOMPARE(Rows(t), 4);
        QCOMPARE(Column(t, CEventWidget::kColChannel).last(), QStringLiteral("Channel 3"));
        Tick(t, 3, Qt::Checked);
        page.slot_btnHandelclick();
        QCOMPARE(told, QStringList{"11:2:3"});
    }

    // The operator types a remark into an unhandled alarm's Remark cell, opened by a double click
    // or F2; it stays with its alarm when newer alarms push the row down, and a handled alarm's
    // remark no longer opens.
    void remarkTyped_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("handled");
        QTest::newRow("double click, unhandled") << "double click" << false;
        QTest::newRow("F2, unhandled") << "F2" << false;
        QTest::newRow("double click, handled") << "double click" << true;
        QTest::newRow("F2, handled") << "F2" << true;
    }

    void remarkTyped()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, handled);
        CEventWidget page(nullptr, Env());
        page.resize(1000, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (int i = 0; i < 2; ++i)
            m_deliver(Listed(10, i, 0, kBase + i));
        QTableView* t = page.Table();
        if (handled) {
            QTRY_VERIFY(Done(t, 1));
            QTest::mouseClick(Done(t, 1), Qt::LeftButton);
        }
        const QPoint cell = t->visualRect(t->model()->index(1, CEventWidget::kColRemark)).center();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        if (trigger == "F2")
            QTest::keyClick(t, Qt::Key_F2);
        else
            QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (handled) {
            QVERIFY(!editor || !t->viewport()->isAncestorOf(editor));
            QCOMPARE(Text(t, 1, CEventWidget::kColRemark), QString());
            return;
        }
        QVERIFY2(editor && t->viewport()->isAncestorOf(editor), "no editor opened on the remark");
        QTest::keyClicks(editor, QStringLiteral("gate "));
        // A newer alarm arrives while the operator types: the row moves down under the editor.
        m_deliver(Listed(10, 3, 0, kBase + 5));
        QVERIFY(QApplication::focusWidget() == editor);
        QTest::keyClicks(editor, QStringLiteral("checked"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over once the key has been handled; the remark goes with its
        // alarm (channel 1, now the third row), not with the row that took its place.
        QTRY_COMPARE(Text(t, 2, CEventWidget::kColRemark), QStringLiteral("gate checked"));
        QVERIFY(Text(t, 2, CEventWidget::kColChannel).endsWith(QLatin1String(" 1")));
        QCOMPARE(Text(t, 1, CEventWidget::kColRemark), QString());
        QCOMPARE(Text(t, 0, CEventWidget::kColRemark), QString());
        // Held back and released, more rows come in above it; the remark stays.
        page.findChild<QCheckBox*>(QStringLiteral("ckbStopRefresh"))->setChecked(true);
        m_deliver(Listed(10, 2, 0, kBase + 6));
        page.findChild<QCheckBox*>(QStringLiteral("ckbStopRefresh"))->setChecked(false);
        QCOMPARE(Text(t, 3, CEventWidget::kColRemark), QStringLiteral("gate checked"));
    }

    // Past the cap the oldest handled row goes first, else the oldest row; counters follow.
    void capped()
    {
        CEventWidget page(nullptr, Env());
        page.SetMaxRows(3);
        for (int i = 0; i < 3; ++i)
            m_deliver(Listed(10, i, 0, kBase + i)); // alarm inputs 1, 2, 3; newest on top
        QTableView* t = page.Table();
        // Handle the middle one (input 2), then a fourth alarm arrives: input 2's row goes.
        QTRY_VERIFY(Done(t, 1));
        QTest::mouseClick(Done(t, 1), Qt::LeftButton);
        m_deliver(Listed(10, 3, 0, kBase + 3));
        QCOMPARE(Column(t, CEventWidget::kColChannel),
                 (QStringList{"Alarm input 4", "Alarm input 3", "Alarm input 1"}));
        QCOMPARE(Counters(page), QStringLiteral("Total 3 alarms. Handled: 0, Unhandled: 3"));
        // Nothing handled: the oldest row goes.
        m_deliver(Listed(10, 0, 0, kBase + 4));
        QCOMPARE(Column(t, CEventWidget::kColChannel),
                 (QStringList{"Alarm input 1", "Alarm input 4", "Alarm input 3"}));
        QCOMPARE(Rows(t), 3);
    }

    // A storm costs the list a bounded amount of work per alarm: past a short burst the alarms
    // are added in a few passes instead of one pass over the list each; the cap holds, the newest
    // alarm ends on top, and while held back no more than the cap's worth of alarms is kept.
    void storm()
    {
        CEventWidget page(nullptr, Env());
        constexpr int kCap = 300, kAlarms = 3000;
        page.SetMaxRows(kCap);
        QSignalSpy added(&page, &CEventWidget::sig_RowAdded);
        CAppContext* ctx = CAppContext::GetInstance();
        const auto timeText = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t).toString("yyyy-MM-dd hh:mm:ss"); };
        const auto deliver = [&](int first, QList<long>* ids) {
            for (int i = first; i < first + kAlarms; ++i) {
                ids->append(Listed(10, i % 4, 1, kBase + i));
                m_deliver(ids->last());
            }
        };
        QTableView* t = page.Table();
        QList<long> ids;
        deliver(0, &ids);
        QTRY_COMPARE_WITH_TIMEOUT(Text(t, 0, CEventWidget::kColTime), timeText(kBase + kAlarms - 1), 20000);
        QCOMPARE(Rows(t), kCap);
        QCOMPARE(Counters(page), QStringLiteral("Total 300 alarms. Handled: 0, Unhandled: 300"));
        QVERIFY2(added.count() < 100, qPrintable(QString::number(added.count())));
        for (int i = 0; i < ids.size(); ++i) {
            const LOG_SLOT* slot = ctx->FindLogSlot(int(ids[i]));
            QVERIFY(!slot || slot->time != kBase + i);
        }

        auto* hold = page.findChild<QCheckBox*>(QStringLiteral("ckbStopRefresh"));
        hold->setChecked(true);
        ids.clear();
        deliver(kAlarms, &ids);
        // Slots given back are used again: an alarm still waits when its slot still holds it.
        int waiting = 0;
        for (int i = 0; i < ids.size(); ++i) {
            const LOG_SLOT* slot = ctx->FindLogSlot(int(ids[i]));
            waiting += slot && slot->time == kBase + kAlarms + i ? 1 : 0;
        }
        QCOMPARE(waiting, kCap);
        QCOMPARE(Text(t, 0, CEventWidget::kColTime), timeText(kBase + kAlarms - 1));
        hold->setChecked(false);
        QTRY_COMPARE_WITH_TIMEOUT(Text(t, 0, CEventWidget::kColTime), timeText(kBase + 2 * kAlarms - 1), 20000);
        QCOMPARE(Text(t, kCap - 1, CEventWidget::kColTime), timeText(kBase + 2 * kAlarms - kCap));
        QCOMPARE(Rows(t), kCap);
        for (int i = 0; i < ids.size(); ++i) {
            const LOG_SLOT* slot = ctx->FindLogSlot(int(ids[i]));
            QVERIFY(!slot || slot->time != kBase + kAlarms + i);
        }
    }

    // A storm that outlasts the burst window is gathered all through it: past its first window no
    // alarm is added on its own (each addition lays the list out and repaints it, a storm's worth
    // of work for the GUI thread), and the longer flushes of a storm take as many rows as the
    // short ones would. Once the alarms calm, the next one is added at once again.
    void stormGatheredThroughout()
    {
        qint64 now = 0;
        CEventEnv env = Env();
        env.clock = [&now] { return now; };
        CEventWidget page(nullptr, env);
        QTableView* t = page.Table();
        int alone = 0, largest = 0;
        connect(t->model(), &QAbstractItemModel::rowsInserted, &page, [&](const QModelIndex&, int first, int last) {
            alone += first == last ? 1 : 0;
            largest = qMax(largest, last - first + 1);
        });
        // Five windows of 60 alarms, then one of more than a short flush takes.
        const QList<int> windows{60, 60, 60, 60, 60, 3 * CEventWidget::kRowsPerFlush};
        const qint64 window = qint64(CEventWidget::kBurstWindowMs) * 1000000;
        int delivered = 0;
        for (int w = 0; w < windows.size(); ++w) {
            for (int i = 0; i < windows[w]; ++i) {
                now = w * window + (i + 1) * (window / windows[w]);
                m_deliver(Listed(10, i % 4, 1, kBase + delivered++));
            }
            QTRY_COMPARE_WITH_TIMEOUT(Rows(t), delivered, 20000);
        }
        QVERIFY2(alone <= CEventWidget::kBurstRows, qPrintable(QStringLiteral("%1 alarms added alone").arg(alone)));
        QCOMPARE(largest, windows.last());
        QCOMPARE(Text(t, 0, CEventWidget::kColTime),
                 QDateTime::fromSecsSinceEpoch(kBase + delivered - 1).toString("yyyy-MM-dd hh:mm:ss"));
        // Calm again: the next alarm is on the list as soon as it is delivered.
        now += 10 * window;
        m_deliver(Listed(10, 0, 1, kBase + delivered++));
        QCOMPARE(Rows(t), delivered);
    }

    // A scroll or a burst moves every row away from its button, and each button costs the GUI
    // thread about a millisecond: the rows near the view get theirs a budget's worth per pass of
    // the event loop, the rows in view first, so a click waits for one pass at most, not for
    // them all. In the end the rows near the view carry one each and no other row does.
    void buttonsPlacedInSlices_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("scrolled down") << "scroll";
        QTest::newRow("a burst on top") << "burst";
    }
    void buttonsPlacedInSlices()
    {
        QFETCH(QString, move);
        constexpr int kRows = 300, kBurst = 100;
        constexpr qint64 kCostNs = 3000000; // three buttons fill a pass of the default budget
        constexpr int kPerPass = int((CGuiBacklog::kBudgetNs + kCostNs - 1) / kCostNs);
        qint64 now = 0;
        CEventEnv env = Env();
        env.clock = [&now] { return now; };
        CEventWidget page(nullptr, env);
        page.SetMaxRows(kRows + kBurst);
        page.resize(1000, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableView* t = page.Table();
        ButtonCost cost(t->viewport(), &now, kCostNs);
        const auto near = [t](int row) {
            const int top = qMax(0, t->rowAt(0));
            const int bottom = t->rowAt(t->viewport()->height() - 1);
            return row >= top - CEventWidget::kButtonRowsAround
                && row <= (bottom < 0 ? Rows(t) - 1 : bottom) + CEventWidget::kButtonRowsAround;
        };
        // Every row near the view carries its button, and no other row does.
        const auto placed = [&] {
            for (int r = 0; r < Rows(t); ++r)
                if (bool(Done(t, r)) != near(r))
                    return false;
            return true;
        };
        for (int i = 0; i < kRows; ++i)
            m_deliver(Listed(10, i % 4, 1, kBase + i));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(t), kRows, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(placed(), 20000);
        // Past the burst window and any storm after it (the page's clock is this test's): the next
        // alarms come one by one again, then gathered.
        now += 3 * qint64(CEventWidget::kBurstWindowMs) * 1000000;
        QTRY_VERIFY_WITH_TIMEOUT(!page.PlacingButtons(), 20000);

        // The first answer after buttons began to come: how many, and how many of them in view.
        int placedAtFirst = 0, inViewAtFirst = 0;
        const int before = cost.placed;
        KeyChain keys(&cost.placed);
        keys.onAnswer = [&] {
            if (placedAtFirst > 0 || cost.placed == before)
                return;
            placedAtFirst = cost.placed - before;
            for (int r = qMax(0, t->rowAt(0)); r <= t->rowAt(t->viewport()->height() - 1); ++r)
                inViewAtFirst += Done(t, r) ? 1 : 0;
        };
        int rows = kRows;
        if (move == "scroll") {
            t->scrollTo(t->model()->index(150, 0), QAbstractItemView::PositionAtTop);
            QCOMPARE(t->rowAt(0), 150);
        } else {
            for (int i = 0; i < kBurst; ++i)
                m_deliver(Listed(10, i % 4, 1, kBase + kRows + i));
            rows += kBurst;
        }
        keys.Start();
        QTRY_COMPARE_WITH_TIMEOUT(Rows(t), rows, 20000);
        // None of the rows near the view after the move had a button before it.
        int nearRows = 0;
        for (int r = 0; r < rows; ++r)
            nearRows += near(r) ? 1 : 0;
        QTRY_VERIFY_WITH_TIMEOUT(cost.placed - before >= nearRows && placed(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(keys.answers > 0, 20000);
        keys.Stop();
        QVERIFY2(keys.mostBetween <= kPerPass,
                 qPrintable(QStringLiteral("%1 buttons placed between two key presses").arg(keys.mostBetween)));
        // The first pass that placed any gave rows in view their buttons.
        QVERIFY2(placedAtFirst >= 1 && placedAtFirst <= kPerPass, qPrintable(QString::number(placedAtFirst)));
        QCOMPARE(inViewAtFirst, placedAtFirst);
    }

    // At a site's size the rows are found by key: rows only come in on top, so every row's key
    // still names its row after inserts on top and deletes in the middle; ticks and handling
    // count each row once, and rows taken away take their tick and handling with them.
    void rowsFoundByKeyAtSize()
    {
        constexpr int kRows = 10000;
        CEventListModel model;
        std::vector<qint64> keys; // top first
        for (int batch = 0; batch < kRows / 200; ++batch) {
            std::vector<CEventListModel::Row> rows(200);
            for (size_t i = 0; i < rows.size(); ++i)
                rows[i].slotId = long(batch * 200 + int(i));
            model.AddOnTop(std::move(rows));
        }
        QCOMPARE(model.rowCount(), kRows);
        // The last added is on top.
        QCOMPARE(model.At(0).slotId, long(kRows - 1));
        QCOMPARE(model.At(kRows - 1).slotId, 0L);
        for (int r = 0; r < kRows; ++r)
            keys.push_back(model.At(r).key);
        // Deletes in the middle, at the ends and of neighbours.
        const std::vector<int> gone{0, 17, 18, 19, 5000, 9999};
        model.RemoveRows(gone);
        QCOMPARE(model.rowCount(), kRows - int(gone.size()));
        int row = 0;
        for (int r = 0; r < kRows; ++r) {
            const bool removed = std::find(gone.begin(), gone.end(), r) != gone.end();
            QCOMPARE(model.RowOfKey(keys[size_t(r)]), removed ? -1 : row);
            row += removed ? 0 : 1;
        }
        QCOMPARE(model.RowOfKey(0), -1);
        QCOMPARE(model.RowOfKey(keys.front() + 1), -1);

        model.SetAllTicked(true);
        QCOMPARE(model.TickedCount(), model.rowCount());
        QVERIFY(model.setData(model.index(10, CEventListModel::kColCheck), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(model.setData(model.index(10, CEventListModel::kColCheck), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(model.TickedCount(), model.rowCount() - 1);
        QVERIFY(model.Handle(10, QStringLiteral("op"), QStringLiteral("t")));
        QVERIFY(!model.Handle(10, QStringLiteral("op"), QStringLiteral("t")));
        const std::vector<int> handled = model.HandleTicked(QStringLiteral("op"), QStringLiteral("t"));
        QCOMPARE(int(handled.size()), model.rowCount() - 1);
        QCOMPARE(model.HandledCount(), model.rowCount());
        QVERIFY(model.HandleTicked(QStringLiteral("op"), QStringLiteral("t")).empty());
        QCOMPARE(model.index(11, CEventListModel::kColHandler).data().toString(), QStringLiteral("op"));
        QVERIFY(!(model.flags(model.index(11, CEventListModel::kColRemark)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(11, CEventListModel::kColRemark), QStringLiteral("late")));
        // Row 10 was handled but not ticked; row 11 both.
        QCOMPARE(model.RemoveRows({10, 11}), 2);
        QCOMPARE(model.TickedCount(), model.rowCount());
        QCOMPARE(model.HandledCount(), model.rowCount());
    }

    // A paint of a long list changes no cell (the row numbers are drawn, not written), so it sets
    // off no header pass; a tick changes one cell and the header follows it.
    void paintChangesNoCell()
    {
        constexpr int kRows = 2000;
        CEventWidget page(nullptr, Env());
        page.SetMaxRows(kRows);
        page.resize(1000, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableView* t = page.Table();
        for (int i = 0; i < kRows; ++i)
            m_deliver(Listed(10, i % 4, 1, kBase + i));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(t), kRows, 30000);
        QSignalSpy changed(t->model(), &QAbstractItemModel::dataChanged);
        t->viewport()->repaint();
        m_deliver(Listed(10, 0, 1, kBase + kRows)); // every row moves down one
        t->viewport()->repaint();
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
        t->viewport()->repaint();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(Rows(t), kRows);
        QCOMPARE(page.ShownText(0, CEventWidget::kColCheck), QStringLiteral("1"));
        QCOMPARE(page.ShownText(kRows - 1, CEventWidget::kColCheck), QString::number(kRows));

        auto* header = qobject_cast<CCheckBoxHeaderView*>(t->horizontalHeader());
        QVERIFY(header);
        Tick(t, kRows - 1, Qt::Checked);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(header->CheckState(), int(CCheckBoxHeaderView::PartlyChecked));
        emit header->sig_HeardCheck(true);
        QCOMPARE(header->CheckState(), int(CCheckBoxHeaderView::Checked));
        // A new unticked row: no longer all ticked. The ticked rows past the cap go with their rows.
        m_deliver(Listed(10, 1, 1, kBase + kRows + 1));
        QCOMPARE(header->CheckState(), int(CCheckBoxHeaderView::PartlyChecked));
        emit header->sig_HeardCheck(false);
        QCOMPARE(header->CheckState(), int(CCheckBoxHeaderView::Unchecked));
        Tick(t, 0, Qt::Checked);
        QCOMPARE(header->CheckState(), int(CCheckBoxHeaderView::PartlyChecked));
        Tick(t, 0, Qt::Unchecked);
        QCOMPARE(header->CheckState(), int(CCheckBoxHeaderView::Unchecked));
    }

    // The badge's number stands clear of its bell, in both skins and both pictures of the blink:
    // the pixels the number changes lie below the bell's lowest line and inside the plate.
    void badgeNumberBesideBell_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("ticks");
        QTest::newRow("dark") << 1 << 0;
        QTest::newRow("dark, blink") << 1 << 1;
        QTest::newRow("light") << 2 << 0;
        QTest::newRow("light, blink") << 2 << 1;
    }
    void badgeNumberBesideBell()
    {
        QFETCH(int, skin);
        QFETCH(int, ticks);
        widgetfixture::SelectSkin(skin);
        CAlarmCount::Instance().Set(100, 0, 100);
        CAlarmEventDialog badge(nullptr, Env());
        for (int i = 0; i < ticks; ++i)
            badge.Tick();
        badge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&badge));
        QCOMPARE(badge.CountText(), QStringLiteral("99+"));
        const QImage shown = badge.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        auto* label = badge.findChild<QLabel*>(QStringLiteral("label"));
        label->setText(QString());
        const QImage bare = badge.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        widgetfixture::SelectSkin(1);
        QCOMPARE(shown.size(), bare.size());
        // The bell: the picture's pale pixels (the plate is red).
        int bellBottom = -1;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x) {
                const QColor c = bare.pixelColor(x, y);
                if (c.alpha() > 200 && c.red() > 230 && c.green() > 180)
                    bellBottom = y;
            }
        QVERIFY2(bellBottom > 0, "no bell in the picture");
        QRect number;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != bare.pixel(x, y))
                    number |= QRect(x, y, 1, 1);
        QVERIFY2(!number.isEmpty(), "the number draws nothing");
        QVERIFY2(number.top() > bellBottom,
                 qPrintable(QStringLiteral("number from y %1, bell down to y %2").arg(number.top()).arg(bellBottom)));
        QVERIFY2(QRect(2, 2, 92, 70).contains(number),
                 qPrintable(QStringLiteral("number %1,%2 %3x%4 leaves the plate")
                                .arg(number.x())
                                .arg(number.y())
                                .arg(number.width())
                                .arg(number.height())));
    }

    // The badge is red only while something waits: with nothing unhandled its plate is grey, in
    // both skins, and turns red with the first unhandled alarm.
    void badgeRedOnlyWhileAlarmsWait_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }
    void badgeRedOnlyWhileAlarmsWait()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        CAlarmCount::Instance().Set(0, 0, 0);
        CAlarmEventDialog badge(nullptr, Env());
        badge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&badge));
        // How much of the plate is strongly red.
        const auto redShare = [&badge] {
            const QImage shown = badge.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            int red = 0, opaque = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    if (c.alpha() < 200)
                        continue;
                    ++opaque;
                    if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
                        ++red;
                }
            return opaque ? double(red) / opaque : 0.0;
        };
        const double calm = redShare();
        CAlarmCount::Instance().Set(3, 0, 3);
        badge.UpdateCount();
        const double alarmed = redShare();
        CAlarmCount::Instance().Set(0, 0, 0);
        badge.UpdateCount();
        const double calmAgain = redShare();
        widgetfixture::SelectSkin(1);
        QVERIFY2(calm < 0.01, qPrintable(QString::number(calm)));
        QVERIFY2(alarmed > 0.3, qPrintable(QString::number(alarmed)));
        QVERIFY2(calmAgain < 0.01, qPrintable(QString::number(calmAgain)));
    }

    // The badge: its count text, the blink only while alarms are unhandled, drag only from its
    // upper part, a double click opens the event page.
    void badge()
    {
        CAlarmEventDialog badge(nullptr, Env());
        for (auto [count, text] : {std::pair{0, "0"}, {99, "99"}, {100, "99+"}, {250, "99+"}}) {
            CAlarmCount::Instance().Set(count, 0, count);
            badge.UpdateCount();
            QCOMPARE(badge.CountText(), QString::fromLatin1(text));
            QCOMPARE(badge.findChild<QLabel*>(QStringLiteral("label"))->text(), QString::fromLatin1(text));
        }
        CAlarmCount::Instance().Set(2, 0, 2);
        badge.Tick();
        QVERIFY(badge.ShowsBlinkPicture());
        badge.Tick();
        QVERIFY(!badge.ShowsBlinkPicture());
        badge.Tick();
        QVERIFY(badge.ShowsBlinkPicture());
        CAlarmCount::Instance().Set(0, 0, 0);
        badge.Tick();
        QVERIFY(!badge.ShowsBlinkPicture());
        badge.Tick();
        QVERIFY(!badge.ShowsBlinkPicture());
        // The pictures exist in the skin and give the badge its size.
        QCOMPARE(badge.size(), QSize(96, 74));

        badge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&badge));
        const QPoint start = badge.pos();
        QTest::mousePress(&badge, Qt::LeftButton, {}, QPoint(40, 60)); // lower part: no drag
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 70), badge.mapToGlobal(QPointF(60, 70)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&badge, &move);
        QCOMPARE(badge.pos(), start);
        QTest::mouseRelease(&badge, Qt::LeftButton, {}, QPoint(60, 70));
        QTest::mousePress(&badge, Qt::LeftButton, {}, QPoint(40, 10)); // upper part: drags
        QMouseEvent drag(QEvent::MouseMove, QPointF(60, 30), badge.mapToGlobal(QPointF(60, 30)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&badge, &drag);
        QCOMPARE(badge.pos(), start + QPoint(20, 20));
        QTest::mouseRelease(&badge, Qt::LeftButton, {}, QPoint(60, 30));
        QTest::mouseDClick(&badge, Qt::LeftButton, {}, QPoint(40, 60));
        QCOMPARE(m_opened, 1);
    }
};

QTEST_MAIN(TestEventPage)
#include "test_eventpage.moc"
