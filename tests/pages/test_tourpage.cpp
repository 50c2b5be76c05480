#include "pagesfixture.h"

#include "core/innermsgcodecs.h"
#include "data/monitorplan.h"
#include "data/runtimetypes.h"
#include "data/xmlchannel.h"
#include "data/xmlmonitorscheme.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/tour/projectcommandhandler.h"
#include "pages/tour/taskeditdialog.h"
#include "pages/tour/taskitem.h"
#include "pages/tour/taskswidget.h"
#include "pages/tour/tourtaskrules.h"
#include "pages/tour/tourtaskwidget.h"
#include "quadrix/quadrix.h"
#include "widgets/doublelabel.h"
#include "widgets/iconbutton.h"
#include "widgets/logindevicetree.h"
#include "widgets/porttable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A tree item as the device tree gives it: kind, device and channel (or input) number.
std::unique_ptr<QTreeWidgetItem> TreeItem(int kind, int device, int number)
{
    auto item = std::make_unique<QTreeWidgetItem>();
    item->setData(0, CLoginDeviceTree::RoleKind, kind);
    item->setData(0, CLoginDeviceTree::RoleDevice, device);
    item->setData(0, CLoginDeviceTree::RoleId, number);
    return item;
}

QStringList Channels(XMLTask& task, int window)
{
    QStringList out;
    XMLWindow* w = task.GetWindow(window);
    for (XMLChannel* c = w ? w->GetFirstChannel() : nullptr; c; c = w->GetNextChannel())
        out << QStringLiteral("%1:%2/%3s/%4").arg(c->id).arg(c->no).arg(c->timeSpan).arg(c->subStream);
    return out;
}

QStringList Names(CMonitorPlan& plan)
{
    QStringList out;
    for (int i = 0; i < plan.GetTaskCount(); ++i)
        out << plan.GetTaskAt(i)->GetName();
    return out;
}

// The opens among the messages, as "device:channel family f window w".
QStringList Opens(const QVector<Inner_Msg_t>& messages)
{
    QStringList out;
    for (const Inner_Msg_t& m : messages)
        if (m.code == InnerMsgCode::kOpenChannel)
            out << QStringLiteral("%1:%2 family %3 window %4")
                       .arg(m.IntAt(40))
                       .arg(m.IntAt(16))
                       .arg(m.IntAt(24))
                       .arg(m.IntAt(48));
        else
            out << QStringLiteral("code %1").arg(m.code);
    return out;
}

// A live page that runs a one-task tour plan whose first window turns through the channels
// (device, channel; 10 s each), on a clock the test moves; the page closes and the plan goes
// with it.
struct PageTour
{
    PageTour(PagesFixture& f, XMLMonitorScheme& scheme, const QList<QPair<int, int>>& channels)
        : scheme(scheme), plan(scheme.CreatePlan("Round")), hands(f.handle.get(), f.ctx), page(0, nullptr, Env(f))
    {
        auto* task = new XMLTask(-1, "A", 1, 3600);
        for (const auto& c : channels)
            task->GetWindow(0)->AddChannel(c.first, c.second, 2, 10, 0);
        plan->AddTask(task);
        hands.Runner()->SetClock([this] { return now; });
    }
    ~PageTour()
    {
        page.PageClosed();
        scheme.RemovePlan(plan->GetId());
    }
    PageTour(const PageTour&) = delete;
    PageTour& operator=(const PageTour&) = delete;
    CLiveViewEnv Env(PagesFixture& f)
    {
        CLiveViewEnv env = f.Env();
        env.tourRunner = hands.Runner();
        return env;
    }
    // The tour and the page's reconnect step, a second at a time.
    void Turn(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            now += 1;
            hands.Runner()->Tick();
            page.slot_TimerOut();
        }
    }
    XMLMonitorScheme& scheme;
    CMonitorPlan* plan;
    qint64 now = 1700000000;
    CProjectCommandHandler hands;
    CLiveViewWidget page;
};

} // namespace

// The task editor (drop, table, split, swap, OK checks), the tour plan page (plans, cards, the
// running plan kept, swaps saved) and the live page's tour controls, offscreen over the fixture
// store and a temporary MonitorScheme.xml.
class TestTourPage : public QObject
{
    Q_OBJECT
    PagesFixture f;
    QTemporaryDir m_dir;
    QString m_schemePath;
    QStringList m_informs, m_hints, m_asks;
    bool m_answer = true;
    int m_combos = 0;
    QList<const CMonitorPlan*> m_edited;

    XMLMonitorScheme& Scheme() { return f.store.store->MonitorScheme(); }
    CTourEnv Env()
    {
        CTourEnv env;
        env.store = f.store.store.get();
        env.ask = [this](const QString& t) {
            m_asks << t;
            return m_answer;
        };
        env.inform = [this](const QString& t) { m_informs << t; };
        env.hint = [this](const QString& t) { m_hints << t; };
        env.updateCmbTourPlan = [this] { ++m_combos; };
        env.planEdited = [this](const CMonitorPlan* p) { m_edited << p; };
        return env;
    }
    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key)); }

private slots:
    void initTestCase()
    {
        QVERIFY(f.Setup());
        QVERIFY(m_dir.isValid());
        CLiveViewWidget::InstallVideoWidgets();
        m_schemePath = m_dir.filePath("MonitorScheme.xml");
    }
    void init()
    {
        f.Reset();
        QFile::remove(m_schemePath);
        QFile::remove(m_schemePath + ".bad");
        Scheme().Load(m_schemePath.toUtf8().constData()); // missing: an empty scheme saved there
        m_informs.clear();
        m_hints.clear();
        m_asks.clear();
        m_answer = true;
        m_combos = 0;
        m_edited.clear();
    }

    void nameAndTimeChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("error");
        QTest::newRow("fine") << "Gate"
                              << "10"
                              << "";
        QTest::newRow("no name") << ""
                                 << "10"
                                 << "TourTask.input Task Name!";
        QTest::newRow("no time") << "Gate"
                                 << ""
                                 << "TourTask.input Task Time!";
        QTest::newRow("time past an int") << "Gate"
                                          << "99999999999"
                                          << "TourTask.input Task Time!";
        QTest::newRow("50 characters") << QString(50, 'x') << "10"
                                       << "";
        QTest::newRow("51 characters") << QString(51, 'x') << "10"
                                       << "TourTask.Task Name too long!";
        QTest::newRow("21 three-byte characters fit") << QString(21, QChar(0x4e2d)) << "10"
                                                      << "";
        QTest::newRow("22 three-byte characters do not") << QString(22, QChar(0x4e2d)) << "10"
                                                         << "TourTask.Task Name too long!";
    }
    void nameAndTimeChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, time);
        QFETCH(QString, error);
        QCOMPARE(CTourTaskRules::TaskError(name, time), error);
        // The dialog shows the message and stays; the task keeps its old name.
        CTaskEditDialog editor(nullptr, Env());
        XMLTask task(-1, "old", 4, 10);
        editor.SetTask(&task);
        editor.lineTaskName->setText(name);
        editor.lineTaskTime->setText(time);
        editor.btnOk->click();
        QCOMPARE(editor.result(), error.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(m_informs, error.isEmpty() ? QStringList() : QStringList{Tr(error.toLatin1().constData())});
        QCOMPARE(task.GetName(), error.isEmpty() ? name : QStringLiteral("old"));
    }

    void dwellClamped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dwell");
        QTest::newRow("inside") << "30" << 30;
        QTest::newRow("below") << "3" << 5;
        QTest::newRow("empty") << "" << 5;
        QTest::newRow("above") << "50000" << 43200;
        QTest::newRow("past an int") << "99999999999" << 43200;
    }
    void dwellClamped()
    {
        QFETCH(QString, text);
        QFETCH(int, dwell);
        CTaskEditDialog editor(nullptr, Env());
        XMLTask task(-1, "T", 4, 100000);
        editor.SetTask(&task);
        editor.lineStayTime->setText(text);
        auto item = TreeItem(CLoginDeviceTree::NodeVideoChannel, 10, 1);
        editor.slot_DragEvent(item.get(), 1);
        editor.btnOk->click();
        QCOMPARE(Channels(task, 1), QStringList{QStringLiteral("10:1/%1s/2").arg(dwell)});
    }

    // Only a video channel of a known device is taken; it makes its window active and is added
    // with the stay box's time and the stream box's choice; the window is marked.
    void dropOnWindow()
    {
        CTaskEditDialog editor(nullptr, Env());
        XMLTask task(-1, "T", 4, 100);
        editor.SetTask(&task);
        for (auto& item :
             {TreeItem(CLoginDeviceTree::NodeAlarmInput, 10, 0), TreeItem(CLoginDeviceTree::NodeDevice, 10, 10),
              TreeItem(CLoginDeviceTree::NodeVideoChannel, 77, 0)})
            editor.slot_DragEvent(item.get(), 2);
        QCOMPARE(editor.Table()->rowCount(), 0);
        QCOMPARE(editor.Grid()->activeWndNo(), 0);
        editor.lineStayTime->setText("20");
        editor.cmbStream->setCurrentIndex(0);
        auto a = TreeItem(CLoginDeviceTree::NodeVideoChannel, 10, 1);
        auto b = TreeItem(CLoginDeviceTree::NodeVideoChannel, 14, 0);
        editor.slot_DragEvent(a.get(), 2);
        editor.slot_DragEvent(b.get(), 2);
        QCOMPARE(editor.Grid()->activeWndNo(), 2);
        QCOMPARE(editor.Table()->rowCount(), 2);
        QCOMPARE(editor.Table()->item(0, CTaskEditDialog::ColDevice)->text(), QStringLiteral("Cam A"));
        QCOMPARE(editor.Table()->item(0, CTaskEditDialog::ColChannel)->text(), Tr("TourTask.channel") + " 2");
        QCOMPARE(editor.Table()->item(1, CTaskEditDialog::ColStream)->text(), Tr("TourTask.Main Stream"));
        // Another window becoming active saves the table into window 2.
        editor.Grid()->SetActiveWnd(0);
        QCOMPARE(Channels(task, 2), (QStringList{"10:1/20s/1", "14:0/20s/1"}));
        QCOMPARE(editor.Table()->rowCount(), 0);
        editor.Grid()->SetActiveWnd(2);
        QCOMPARE(editor.Table()->rowCount(), 2);
    }

    // Move up on the first row and down on the last change nothing; the others move; delete
    // removes exactly its row.
    void tableButtons()
    {
        CTaskEditDialog editor(nullptr, Env());
        XMLTask task(-1, "T", 4, 100);
        for (int ch : {0, 1, 2})
            task.GetWindow(0)->AddChannel(10, ch, 2, 10, 0);
        editor.SetTask(&task);
        auto press = [&](int row, const char* name) {
            editor.Table()->cellWidget(row, CTaskEditDialog::ColOperation)->findChild<QPushButton*>(name)->click();
        };
        auto order = [&] {
            QList<int> out;
            for (int r = 0; r < editor.Table()->rowCount(); ++r)
                out << editor.Table()->item(r, CTaskEditDialog::ColChannel)->data(Qt::UserRole).toInt();
            return out;
        };
        press(0, "btnMoveup");
        press(2, "btnMovedown");
        QCOMPARE(order(), (QList<int>{0, 1, 2}));
        press(2, "btnMoveup");
        QCOMPARE(order(), (QList<int>{0, 2, 1}));
        QCOMPARE(editor.Table()->currentRow(), 1);
        press(0, "btnMovedown");
        QCOMPARE(order(), (QList<int>{2, 0, 1}));
        press(1, "btnDelete");
        QCOMPARE(order(), (QList<int>{2, 1}));
        editor.btnOk->click();
        QCOMPARE(Channels(task, 0), (QStringList{"10:2/10s/2", "10:1/10s/2"}));
    }

    // Reducing the split deletes the windows past it and moves the active window inside; a
    // window dragged onto another swaps their channel lists.
    void splitAndSwap()
    {
        CTaskEditDialog editor(nullptr, Env());
        XMLTask task(-1, "T", 9, 100);
        task.GetWindow(0)->AddChannel(10, 0, 2, 10, 0);
        task.GetWindow(2)->AddChannel(14, 1, 2, 10, 0);
        task.GetWindow(5)->AddChannel(12, 3, 2, 10, 0);
        editor.SetTask(&task);
        editor.Grid()->SetActiveWnd(5);
        QCOMPARE(editor.Table()->rowCount(), 1);
        editor.Grid()->SetShowWndNo(4);
        editor.slot_wndNumberChanged(4);
        QCOMPARE(task.GetWindowCount(), 4);
        QVERIFY(!task.GetWindow(5));
        QCOMPARE(editor.Grid()->activeWndNo(), 3);
        editor.slot_ChangeWnd(0, 2);
        QCOMPARE(Channels(task, 0), QStringList{"14:1/10s/2"});
        QCOMPARE(Channels(task, 2), QStringList{"10:0/10s/2"});
        QCOMPARE(editor.Grid()->activeWndNo(), 2);
        QCOMPARE(editor.Table()->item(0, CTaskEditDialog::ColDevice)->data(Qt::UserRole).toInt(), 10);
        // Growing again gives empty windows.
        editor.slot_wndNumberChanged(9);
        QCOMPARE(task.GetWindowCount(), 9);
        QVERIFY(Channels(task, 5).isEmpty());
    }

    // With channels dwelling longer than the task runs the editor asks; Cancel keeps it open.
    void dwellSumAsks()
    {
        CTaskEditDialog editor(nullptr, Env());
        XMLTask task(-1, "T", 4, 10);
        task.GetWindow(1)->AddChannel(10, 0, 2, 5, 0);
        task.GetWindow(1)->AddChannel(10, 1, 2, 10, 0);
        editor.SetTask(&task);
        m_answer = false;
        editor.btnOk->click();
        QCOMPARE(m_asks.size(), 1);
        QVERIFY(editor.result() != QDialog::Accepted);
        editor.lineTaskTime->setText("15");
        editor.btnOk->click();
        QCOMPARE(m_asks.size(), 1);
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(task.GetTime(), 15);
    }

    // Two new plans get consecutive ids; the second becomes current with only the add button.
    // Renaming and ticking save and refresh the live page's combo; check-all follows the list.
    void plansAddRenameCheck()
    {
        CTourTaskWidget page(nullptr, Env());
        page.AddButton()->click();
        page.AddButton()->click();
        QCOMPARE(page.PlanList()->count(), 2);
        const int first = page.PlanOf(page.PlanList()->item(0))->GetId();
        QCOMPARE(page.PlanOf(page.PlanList()->item(1))->GetId(), first + 1);
        QCOMPARE(page.PlanList()->currentRow(), 1);
        QCOMPARE(page.Title()->text(), Tr("TourTask.New TourPlan"));
        QCOMPARE(page.Tasks()->Widgets().size(), 1);
        QVERIFY(page.Tasks()->AddButton());
        QCOMPARE(m_combos, 2);
        QVERIFY(Read(m_schemePath).contains("idPlan"));

        page.PlanList()->item(1)->setText("Night");
        QCOMPARE(page.PlanOf(page.PlanList()->item(1))->GetName(), QStringLiteral("Night"));
        QCOMPARE(page.Title()->text(), QStringLiteral("Night"));
        QVERIFY(Read(m_schemePath).contains("name=\"Night\""));
        QCOMPARE(m_combos, 3);

        QCOMPARE(page.CheckAll()->checkState(), Qt::Unchecked);
        page.PlanList()->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(page.CheckAll()->checkState(), Qt::PartiallyChecked);
        page.PlanList()->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(page.CheckAll()->checkState(), Qt::Checked);
        page.CheckAll()->click(); // checked -> unchecked: every plan unticked
        QCOMPARE(page.PlanList()->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(page.PlanList()->item(1)->checkState(), Qt::Unchecked);
        page.CheckAll()->click();
        QCOMPARE(page.PlanList()->item(0)->checkState(), Qt::Checked);
    }

    // Deleting checked plans keeps the one the tour plays, with a notice; the others go.
    void deleteKeepsRunningPlan()
    {
        CTourTaskWidget page(nullptr, Env());
        for (int i = 0; i < 3; ++i)
            page.AddButton()->click();
        const int running = page.PlanOf(page.PlanList()->item(1))->GetId();
        f.ctx->nTourRunning = 1;
        f.ctx->nTourPlanNo = running;
        page.CheckAll()->click();
        page.DeleteButton()->click();
        f.ctx->nTourRunning = 0;
        QCOMPARE(m_hints, QStringList{Tr("TourTask.Executing TourPlan cannot be deleted!")});
        QCOMPARE(page.PlanList()->count(), 1);
        QCOMPARE(page.PlanOf(page.PlanList()->item(0))->GetId(), running);
        QCOMPARE(Scheme().GetPlanCount(), 1);
        // The card flow shows a plan that still exists.
        QCOMPARE(page.Tasks()->Plan(), page.PlanOf(page.PlanList()->currentItem()));
        // Deleted ids are not handed out again.
        page.AddButton()->click();
        QVERIFY(page.PlanOf(page.PlanList()->item(1))->GetId() > running + 1);
    }

    // Deleting many checked plans at once keeps the rest in order, each with its check mark, and
    // moves the current row to the next plan left (else the one before), as removing rows does.
    void deleteCheckedKeepsOrderAndCurrent_data()
    {
        QTest::addColumn<QList<int>>("checked"); // rows of six plans
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("left");  // rows of the plans left, as before the deletion
        QTest::addColumn<int>("currentAfter"); // as a row before the deletion
        QTest::newRow("current kept") << QList<int>{1, 3} << 2 << QList<int>{0, 2, 4, 5} << 2;
        QTest::newRow("current gone, next left") << QList<int>{1, 3, 4} << 3 << QList<int>{0, 2, 5} << 5;
        QTest::newRow("current gone, none after") << QList<int>{4, 5} << 5 << QList<int>{0, 1, 2, 3} << 3;
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5} << 0 << QList<int>{} << -1;
    }
    void deleteCheckedKeepsOrderAndCurrent()
    {
        QFETCH(QList<int>, checked);
        QFETCH(int, current);
        QFETCH(QList<int>, left);
        QFETCH(int, currentAfter);
        CTourTaskWidget page(nullptr, Env());
        for (int i = 0; i < 6; ++i)
            page.AddButton()->click();
        QList<int> ids;
        for (int row = 0; row < 6; ++row)
            ids << page.PlanOf(page.PlanList()->item(row))->GetId();
        for (int row : checked)
            page.PlanList()->item(row)->setCheckState(Qt::Checked);
        page.PlanList()->setCurrentRow(current);
        page.DeleteButton()->click();
        QList<int> idsLeft;
        for (int row = 0; row < page.PlanList()->count(); ++row) {
            QCOMPARE(page.PlanList()->item(row)->checkState(), Qt::Unchecked);
            idsLeft << page.PlanList()->item(row)->data(Qt::UserRole).toInt();
        }
        QList<int> expected;
        for (int row : left)
            expected << ids.at(row);
        QCOMPARE(idsLeft, expected);
        QList<int> inScheme;
        for (const CMonitorPlan* plan = Scheme().GetFirstPlan(); plan; plan = Scheme().GetNextPlan())
            inScheme << plan->GetId();
        QCOMPARE(inScheme, expected);
        const QListWidgetItem* now = page.PlanList()->currentItem();
        QCOMPARE(now ? now->data(Qt::UserRole).toInt() : -1, currentAfter < 0 ? -1 : ids.at(currentAfter));
        QCOMPARE(page.Tasks()->Plan(), page.PlanOf(now));
        QCOMPARE(page.Title()->text(), now ? now->text() : QString());
        // What is left is what the file holds.
        XMLMonitorScheme back;
        QCOMPARE(back.Load(m_schemePath.toUtf8().constData()), 0);
        QCOMPARE(back.GetPlanCount(), int(expected.size()));
    }

    // Tasks through the editor: a cancelled new task or edit changes nothing; an accepted one is
    // added or copied back and saved. Cards swapped by a drop are saved at once.
    void tasksAddEditSwap()
    {
        const auto editors = [] {
            int count = 0;
            for (QWidget* w : QApplication::allWidgets())
                count += qobject_cast<CTaskEditDialog*>(w) ? 1 : 0;
            return count;
        };
        const int before = editors();
        CTourTaskWidget page(nullptr, Env());
        page.AddButton()->click();
        CTasksWidget* tasks = page.Tasks();
        // The page shows cards: its task editor, with a grid of its own, comes with the first add.
        QCOMPARE(editors(), before);
        CMonitorPlan* plan = tasks->Plan();
        QString name;
        bool accept = false;
        tasks->SetEditorRunner([&](CTaskEditDialog& editor) {
            editor.lineTaskName->setText(name);
            if (!accept)
                return int(QDialog::Rejected);
            editor.btnOk->click();
            return editor.result();
        });
        name = "dropped";
        tasks->AddButton()->click();
        QCOMPARE(plan->GetTaskCount(), 0);
        QCOMPARE(editors(), before + 1);
        accept = true;
        for (const char* n : {"one", "two", "three"}) {
            name = n;
            tasks->AddButton()->click();
        }
        QCOMPARE(Names(*plan), (QStringList{"one", "two", "three"}));
        QCOMPARE(tasks->Cards().size(), 3);
        QVERIFY(Read(m_schemePath).contains("name=\"three\""));
        QVERIFY(m_edited.contains(plan));

        accept = false;
        name = "changed";
        tasks->Cards().at(1)->btnEdit->click();
        QCOMPARE(Names(*plan), (QStringList{"one", "two", "three"}));
        accept = true;
        tasks->Cards().at(1)->btnEdit->click();
        QCOMPARE(Names(*plan), (QStringList{"one", "changed", "three"}));
        QCOMPARE(tasks->Cards().at(1)->label->text(), QStringLiteral("changed"));

        // Card 3 dropped onto card 1: the flow and the plan read 3, 2, 1, and so does the file.
        QMimeData data;
        data.setText(CTaskItem::DragText());
        QList<CTaskItem*> cards = tasks->Cards();
        QVERIFY(!cards[0]->TakesDrop(&data, &page)); // only a card may drop here
        cards[0]->DropFrom(cards[2], &data);
        QCOMPARE(Names(*plan), (QStringList{"three", "changed", "one"}));
        QCOMPARE(tasks->Cards().first(), cards[2]);
        const QByteArray saved = Read(m_schemePath);
        QVERIFY(saved.indexOf("name=\"three\"") < saved.indexOf("name=\"one\""));
        // Deleting a card afterwards removes exactly its task.
        cards[0]->btndelete->click();
        QCOMPARE(Names(*plan), (QStringList{"three", "changed"}));
    }

    // A card renamed in place keeps at most what the task's field holds; empty keeps the name.
    void cardRename()
    {
        XMLTask task(1, "Gate", 4, 10);
        CTaskItem card;
        card.SetTask(&task);
        QSignalSpy saved(&card, &CTaskItem::sig_save);
        const struct
        {
            QString typed, stored;
        } cases[] = {{"Yard", "Yard"}, {"", "Yard"}, {QString(30, QChar(0x4e2d)), QString(21, QChar(0x4e2d))}};
        for (const auto& c : cases) {
            card.slot_OpenEdit();
            card.lineEdit->setText(c.typed);
            card.slot_CloseEdit();
            QCOMPARE(task.GetName(), c.stored);
            QCOMPARE(card.label->text(), c.stored);
        }
        QCOMPARE(saved.count(), 3);
        QVERIFY(card.PicturePath().endsWith("/TourTask/4.png"));
        QVERIFY(QFile::exists(card.PicturePath()));
    }

    // No plan id left: adding is refused with a message, nothing is added.
    void noPlanIdLeft()
    {
        QFile file(m_schemePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorScheme><Plans idCreator=\"2147483647\">"
                   "<Plan idPlan=\"5\" name=\"Old\"/></Plans></MonitorScheme>\n");
        file.close();
        QCOMPARE(Scheme().Load(m_schemePath.toUtf8().constData()), 0);
        CTourTaskWidget page(nullptr, Env());
        QCOMPARE(page.PlanList()->count(), 1);
        page.AddButton()->click();
        QCOMPARE(page.PlanList()->count(), 1);
        QCOMPARE(m_informs, QStringList{Tr("TourTask.No more tour plans can be created.")});
        QCOMPARE(Scheme().GetPlanCount(), 1);
    }

    // The live page's tour controls over the program's runner hands: the combo lists the plans,
    // a click starts the tour (the first task's channel opens by the tour in window 0), the
    // next click stops it and closes what the tour showed.
    void livePageTourControls()
    {
        CMonitorPlan* plan = Scheme().CreatePlan("Round");
        auto* task = new XMLTask(-1, "A", 1, 30);
        task->GetWindow(0)->AddChannel(10, 1, 2, 10, 0);
        plan->AddTask(task);
        CProjectCommandHandler hands(f.handle.get(), f.ctx);
        CLiveViewEnv env = f.Env();
        env.tourRunner = hands.Runner();
        CLiveViewWidget page(0, nullptr, env);
        QVERIFY(!page.TourButton()->isHidden());
        QCOMPARE(page.TourCombo()->count(), 1);
        QCOMPARE(page.TourCombo()->itemText(0), QStringLiteral("Round"));
        page.StartTourPlan(plan->GetId());
        QVERIFY(page.TourButton()->isChecked());
        QVERIFY(hands.Runner()->IsRunning());
        QCOMPARE(f.ctx->nTourRunning.load(), 1);
        QCOMPARE(f.ctx->nTourPlanNo, plan->GetId());
        QVERIFY(!page.TourCombo()->isEnabled());
        const CPlayWndInfo* w0 = f.ctx->GetLiveWndInfo(0, 0);
        QCOMPARE(w0->nDevId, 10);
        QCOMPARE(w0->nChannel, 1);
        QCOMPARE(w0->nPlayType, int(PLAY_TYPE_TOUR));
        page.TourButton()->click();
        QVERIFY(!hands.Runner()->IsRunning());
        QCOMPARE(f.ctx->nTourRunning.load(), 0);
        QCOMPARE(f.ctx->nTourPlanNo, -1);
        QCOMPARE(w0->nState, 0);
        QVERIFY(page.TourCombo()->isEnabled());
        // Other pages show no tour controls.
        CLiveViewWidget second(1, nullptr, env);
        QVERIFY(second.TourButton()->isHidden());
        Scheme().RemovePlan(plan->GetId());
    }

    // A tour window through a log out of its device and a login: it keeps its channel and says
    // the device is logged out while the tour turns on, and plays again after the login, with the
    // tour going on as before (no blank window until the task ends).
    void tourWindowWaitsThroughLogout()
    {
        PageTour tour(f, Scheme(), {{12, 4}});
        CLiveViewWidget& page = tour.page;
        page.StartTourPlan(tour.plan->GetId());
        QVERIFY(tour.hands.Runner()->IsRunning());
        CPlayWndInfo* w0 = f.ctx->GetLiveWndInfo(0, 0);
        QCOMPARE(w0->nDevId, 12);
        QCOMPARE(w0->nChannel, 4);
        QCOMPARE(w0->nPlayType, int(PLAY_TYPE_TOUR));
        const int opensBefore = f.Handled(InnerMsgCode::kOpenChannel).size();
        const QString loggedOut = Tr("Tip.Device logged out: the window plays again once it is logged in.");

        f.handle->LogoutDevice(12);
        QVERIFY(f.window.calls.contains(QStringLiteral("message 0 0 ") + loggedOut));
        f.store.SetLogin(12, 0, 0);
        f.store.store->SetChannelState(CLiveViewRules::ChannelKey(12, 4), CHANNEL_LIVE_STATE());
        const auto turn = [&] { tour.Turn(25); };
        turn();
        QCOMPARE(w0->nDevId, 12);
        QCOMPARE(w0->nChannel, 4);
        QCOMPARE(w0->nPlayType, int(PLAY_TYPE_TOUR));
        QVERIFY(w0->bReconnect);
        QCOMPARE(page.Grid()->Message(0), loggedOut);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), opensBefore);
        QVERIFY(f.posted.isEmpty());

        // Logged in again: the page opens the tour's channel again, as the tour's.
        f.store.SetLogin(12, 113, 2);
        page.slot_TimerOut();
        QCOMPARE(Opens(f.posted), QStringList{QStringLiteral("12:4 family 3 window 0")});
        InnerMsgCodec::OpenResult opened;
        opened.deviceId = 12;
        opened.channel = 4;
        opened.windowCode = 0;
        opened.family = PLAY_TYPE_TOUR;
        f.handle->OnLogicMsgNotify(InnerMsgCodec::Encode(opened));
        QVERIFY(!w0->bReconnect);
        turn();
        QCOMPARE(w0->nDevId, 12);
        QCOMPARE(w0->nPlayType, int(PLAY_TYPE_TOUR));
        QCOMPARE(w0->nPlayStatus, 1);
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), opensBefore);
    }

    // A tour that turns onto a channel of a device the operator logged out does not log it in:
    // the window says the device is logged out, the tour turns on through its other channel as
    // before, and once the operator logs the device in the window plays its channel again.
    void tourTurnsOntoALoggedOutDevice()
    {
        PageTour tour(f, Scheme(), {{10, 1}, {12, 4}});
        CLiveViewWidget& page = tour.page;
        f.handle->LogoutDevice(12);
        f.store.SetLogin(12, 0, DEVICE_STATE_LOGGED_OUT);
        const QString loggedOut = Tr("Tip.Device logged out: the window plays again once it is logged in.");
        CPlayWndInfo* w0 = f.ctx->GetLiveWndInfo(0, 0);
        const auto opensOf = [&](int device) {
            int n = 0;
            for (const Inner_Msg_t& m : f.Handled(InnerMsgCode::kOpenChannel))
                n += m.IntAt(40) == device ? 1 : 0;
            return n;
        };

        page.StartTourPlan(tour.plan->GetId());
        QVERIFY(tour.hands.Runner()->IsRunning());
        QCOMPARE(w0->nDevId, 10);
        tour.Turn(10);
        QCOMPARE(w0->nDevId, 12);
        QCOMPARE(w0->nChannel, 4);
        QCOMPARE(w0->nPlayType, int(PLAY_TYPE_TOUR));
        QCOMPARE(page.Grid()->Message(0), loggedOut);
        QVERIFY(f.Handled(InnerMsgCode::kLoginDevice).isEmpty());
        QCOMPARE(opensOf(12), 0);
        tour.Turn(10);
        QCOMPARE(w0->nDevId, 10);
        QCOMPARE(opensOf(10), 2);
        tour.Turn(10);
        QCOMPARE(w0->nDevId, 12);
        QCOMPARE(page.Grid()->Message(0), loggedOut);
        QVERIFY(f.Handled(InnerMsgCode::kLoginDevice).isEmpty());
        QVERIFY(f.posted.isEmpty());

        // The operator logs it in: the page opens the tour's channel again, as the tour's.
        f.store.SetLogin(12, 113, DEVICE_STATE_LOGGED_IN);
        page.slot_TimerOut();
        QCOMPARE(Opens(f.posted), QStringList{QStringLiteral("12:4 family 3 window 0")});
        QVERIFY(f.Handled(InnerMsgCode::kLoginDevice).isEmpty());
    }

    // A tour of the last run starts only with its page on screen: until then nothing turns and
    // no stream is asked for. Shown, the page starts that plan, and no other: a plan deleted
    // meanwhile, or a page closed meanwhile, starts nothing; a plan left without tasks is refused
    // with a message.
    void restoredTourWaitsForThePage_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("refused");
        QTest::newRow("nothing") << QString() << true << false;
        QTest::newRow("page already on screen") << QStringLiteral("shown") << true << false;
        QTest::newRow("plan deleted") << QStringLiteral("deleted") << false << false;
        QTest::newRow("plan emptied") << QStringLiteral("emptied") << false << true;
        QTest::newRow("page closed") << QStringLiteral("closed") << false << false;
    }
    void restoredTourWaitsForThePage()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, runs);
        QFETCH(bool, refused);
        // Another plan, first in the list, that must never start in the place of the right one.
        CMonitorPlan* other = Scheme().CreatePlan("Other");
        auto* first = new XMLTask(-1, "O", 1, 30);
        first->GetWindow(0)->AddChannel(10, 2, 2, 10, 0);
        other->AddTask(first);
        CMonitorPlan* plan = Scheme().CreatePlan("Round");
        auto* task = new XMLTask(-1, "A", 1, 30);
        task->GetWindow(0)->AddChannel(10, 1, 2, 10, 0);
        plan->AddTask(task);
        const int planId = plan->GetId();
        CProjectCommandHandler hands(f.handle.get(), f.ctx);
        CLiveViewEnv env = f.Env();
        env.tourRunner = hands.Runner();
        CLiveViewWidget page(0, nullptr, env);
        const auto cleanup = qScopeGuard([&] {
            page.PageClosed();
            page.hide();
            Scheme().RemovePlan(other->GetId());
            Scheme().RemovePlan(planId);
        });
        const CPlayWndInfo* w0 = f.ctx->GetLiveWndInfo(0, 0);
        const auto nothingRuns = [&] {
            QVERIFY(!hands.Runner()->IsRunning());
            QVERIFY(!page.TourButton()->isChecked());
            QCOMPARE(f.ctx->nTourRunning.load(), 0);
            QVERIFY(f.Handled(InnerMsgCode::kOpenChannel).isEmpty());
            QCOMPARE(w0->nState, 0);
        };
        if (meanwhile == QLatin1String("shown")) {
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
        }
        page.StartTourPlanWhenShown(planId);
        if (meanwhile != QLatin1String("shown")) {
            QCOMPARE(page.WaitingTourPlan(), planId);
            QCoreApplication::processEvents();
            nothingRuns();
            if (meanwhile == QLatin1String("deleted")) {
                Scheme().RemovePlan(planId);
                page.slot_updateCmbTourPlan();
            } else if (meanwhile == QLatin1String("emptied")) {
                plan->ClearTasks();
            } else if (meanwhile == QLatin1String("closed")) {
                page.PageClosed();
            }
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QTRY_COMPARE(page.WaitingTourPlan(), -1);
            QCoreApplication::processEvents();
        }
        if (!runs) {
            nothingRuns();
            QCOMPARE(f.questions,
                     refused ? QStringList{Tr("LiveView.This tour plan has no task. Add one on the Tour & Task page.")}
                             : QStringList{});
            return;
        }
        QTRY_VERIFY(hands.Runner()->IsRunning());
        QVERIFY(page.TourButton()->isChecked());
        QVERIFY(!f.Handled(InnerMsgCode::kOpenChannel).isEmpty());
        QCOMPARE(f.ctx->nTourPlanNo, planId);
        QCOMPARE(w0->nDevId, 10);
        QCOMPARE(w0->nChannel, 1);
        QCOMPARE(w0->nPlayType, int(PLAY_TYPE_TOUR));
        QVERIFY(f.questions.isEmpty());
    }

    // The plan a tour plays, edited on the tour page: deleting its last task asks first and, when
    // confirmed, stops the tour and closes what it showed; the emptied plan cannot be started
    // again (a message says why). The last task of a plan that does not play goes without a word.
    void runningPlanLosesItsLastTask()
    {
        CMonitorPlan* idle = Scheme().CreatePlan("Idle");
        idle->AddTask(new XMLTask(-1, "I", 1, 30));
        CMonitorPlan* plan = Scheme().CreatePlan("Round");
        auto* task = new XMLTask(-1, "A", 1, 30);
        task->GetWindow(0)->AddChannel(10, 1, 2, 10, 0);
        plan->AddTask(task);
        CProjectCommandHandler hands(f.handle.get(), f.ctx);
        CLiveViewEnv env = f.Env();
        env.tourRunner = hands.Runner();
        CLiveViewWidget live(0, nullptr, env);
        CTourEnv tourEnv = Env();
        tourEnv.planEdited = [&](const CMonitorPlan* p) { hands.Runner()->PlanEdited(p); };
        CTourTaskWidget page(nullptr, tourEnv);
        const auto cleanup = qScopeGuard([&] {
            live.PageClosed();
            Scheme().RemovePlan(idle->GetId());
            Scheme().RemovePlan(plan->GetId());
        });
        live.StartTourPlan(plan->GetId());
        QVERIFY(hands.Runner()->IsRunning());
        const CPlayWndInfo* w0 = f.ctx->GetLiveWndInfo(0, 0);
        QCOMPARE(w0->nPlayType, int(PLAY_TYPE_TOUR));

        const QString question = Tr(
            "TourTask.This is the last task of the running tour: deleting it stops the tour. Delete it?");
        page.PlanList()->setCurrentRow(1);
        QCOMPARE(page.Tasks()->Plan(), plan);
        m_answer = false;
        page.Tasks()->Cards().at(0)->btndelete->click();
        QCOMPARE(m_asks, QStringList{question});
        QCOMPARE(plan->GetTaskCount(), 1);
        QVERIFY(hands.Runner()->IsRunning());
        QCOMPARE(w0->nPlayType, int(PLAY_TYPE_TOUR));

        m_answer = true;
        page.Tasks()->Cards().at(0)->btndelete->click();
        QCOMPARE(m_asks.size(), 2);
        QCOMPARE(plan->GetTaskCount(), 0);
        QVERIFY(!Read(m_schemePath).contains("name=\"A\""));
        QVERIFY(!hands.Runner()->IsRunning());
        QVERIFY(!live.TourButton()->isChecked());
        QVERIFY(live.TourCombo()->isEnabled());
        QCOMPARE(f.ctx->nTourRunning.load(), 0);
        QCOMPARE(f.ctx->nTourPlanNo, -1);
        QCOMPARE(w0->nState, 0);

        // Started again, the empty plan is refused with a message and nothing is asked of a device.
        const int opens = f.Handled(InnerMsgCode::kOpenChannel).size();
        live.TourCombo()->setCurrentIndex(live.TourCombo()->findData(plan->GetId()));
        live.TourButton()->click();
        QVERIFY(!live.TourButton()->isChecked());
        QVERIFY(!hands.Runner()->IsRunning());
        QCOMPARE(f.ctx->nTourRunning.load(), 0);
        QCOMPARE(f.questions, QStringList{Tr("LiveView.This tour plan has no task. Add one on the Tour & Task page.")});
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), opens);

        // A plan that does not play loses its last task without a question.
        page.PlanList()->setCurrentRow(0);
        QCOMPARE(page.Tasks()->Plan(), idle);
        page.Tasks()->Cards().at(0)->btndelete->click();
        QCOMPARE(m_asks.size(), 2);
        QCOMPARE(idle->GetTaskCount(), 0);
    }
};

QTEST_MAIN(TestTourPage)
#include "test_tourpage.moc"
