/*
 * Checks the camera tour scheme kept in one XML file, both as objects and as saved bytes. A scheme
 * holds plans and projects, a plan its tasks, a task its window slots and a window its channels,
 * while the items of a project point at plans by id. Load comes before Save, as it also ties the
 * scheme to its path. The First and Next calls take no position, so each walked object keeps its
 * own cursor and two walks over it would disturb each other. A file that does not load whole is
 * copied aside and refused by a plain Save.
 */
#include <QtTest>

#include "docfixture.h"
#include "data/xmldocfile.h"
#include "data/xmlmonitorscheme.h"

using docfixture::ReadFile;
using docfixture::WriteFile;

namespace {
// Saved files are compared with this byte for byte, including the blank before "?>".
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Writes the full set of attributes, because a channel without presetPos makes the whole load fail
// with -202.
QByteArray Ch(int id, int no, int span)
{
    return QStringLiteral("<Channel id=\"%1\" no=\"%2\" subStream=\"1\" timeSpan=\"%3\" presetPos=\"-1\" />")
        .arg(id)
        .arg(no)
        .arg(span)
        .toUtf8();
}
// A scheme of many plans with one task each, as a site with a plan per camera round keeps it.
QByteArray ManyPlans(int plans)
{
    // Plans are numbered from 1, so the counter equals the id of the last plan.
    QByteArray xml = kHeader + "<MonitorScheme><Plans idCreator=\"" + QByteArray::number(plans) + "\">\n";
    for (int i = 1; i <= plans; ++i)
        xml += "<Plan idPlan=\"" + QByteArray::number(i) + "\" name=\"Plan " + QByteArray::number(i)
            + "\"><Task id=\"1\" name=\"t\" windows=\"1\" time=\"10\"><Window wndNO=\"1\">" + Ch(i, 0, 10)
            + "</Window></Task></Plan>\n";
    // The single schedule item points at the last plan, so it has to stay until exactly that plan
    // is removed.
    return xml + "</Plans><Projects><Project name=\"Day\"><ITask id=\"" + QByteArray::number(plans)
        + "\" beginTime=\"0\" endTime=\"60\" /></Project></Projects></MonitorScheme>\n";
}

} // namespace

class TestMonitorScheme : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests of the class, so each one uses a file name of its own.
    QTemporaryDir m_dir;
    QByteArray Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toUtf8(); }

private slots:
    void loadRenumbersTasksAndPlacesWindows()
    {
        const QByteArray path = Path("load.xml");
        // Window numbers count from 1 in the file but from 0 in GetWindow: number 1 is slot 0 and
        // number 6 is slot 5. Numbers 0 and 65 lie outside the 64 slots, and their channels are
        // dropped.
        QVERIFY(WriteFile(path,
                          kHeader
                              + "<MonitorScheme><Plans idCreator=\"5\">"
                                "<Plan idPlan=\"-128\" name=\"old\">"
                                "<Task id=\"7\" name=\"a\" windows=\"4\" time=\"10\">"
                                "<Window wndNO=\"0\">"
                              + Ch(1, 0, 5)
                              + "</Window>"
                                "<Window wndNO=\"65\">"
                              + Ch(1, 1, 5)
                              + "</Window>"
                                "<Window wndNO=\"1\">"
                              + Ch(2, 0, 10) + Ch(2, 1, 20)
                              + "</Window>"
                                "<Window wndNO=\"6\">"
                              + Ch(3, 0, 30)
                              + "</Window>"
                                "</Task>"
                                "<Task id=\"3\" name=\"b\" windows=\"1\" time=\"20\" />"
                                "<Task id=\"9\" name=\"c\" windows=\"1\" time=\"30\" />"
                                "</Plan></Plans></MonitorScheme>"));
        XMLMonitorScheme scheme;
        QCOMPARE(scheme.Load(path.constData()), 0);
        QCOMPARE(scheme.GetIdCreator(), 5);
        CMonitorPlan* plan = scheme.FindPlan(-128); // ids written by older versions still load
        QVERIFY(plan);
        QList<int> ids;
        for (XMLTask* t = plan->GetFirstTask(); t; t = plan->GetNextTask())
            ids << t->GetId();
        // Task ids are given anew in file order, so 7, 3 and 9 become 1, 2 and 3.
        QCOMPARE(ids, (QList<int>{1, 2, 3}));
        XMLTask* first = plan->GetFirstTask();
        QCOMPARE(first->GetWindow(0)->GetChannelCount(), 2);
        // The sum of the window's two channels, 10 + 20.
        QCOMPARE(first->GetWindow(0)->GetTotalTimeSpan(), 30);
        QCOMPARE(first->GetWindow(5)->GetChannelCount(), 1); // kept in memory beyond `windows`
        // Shows that the channels of windows 0 and 65 did not end up in some other slot.
        for (int slot = 1; slot < 64; ++slot) {
            if (slot != 5)
                QCOMPARE(first->GetWindow(slot)->GetChannelCount(), 0);
        }

        QCOMPARE(scheme.Save(), 0);
        const QByteArray text = ReadFile(path);
        // The layout is compared down to the indent. Window 1 now comes first although it was
        // third in the loaded file, since windows are written in slot order.
        QVERIFY(text.startsWith(kHeader
                                + "<MonitorScheme>\n    <Plans idCreator=\"5\">\n        "
                                  "<Plan idPlan=\"-128\" name=\"old\">\n            "
                                  "<Task id=\"1\" name=\"a\" windows=\"4\" time=\"10\">\n                "
                                  "<Window wndNO=\"1\">\n                    <Channel id=\"2\""));
        // With a count of 4, slots 0 to 3 are written, and an empty one still gets its element.
        QVERIFY(text.contains("<Window wndNO=\"4\" />"));
        QVERIFY(!text.contains("wndNO=\"6\"")); // only the windows below `windows` are written
        QVERIFY(!text.contains("<Projects"));
    }

    void planIdsAreThirtyTwoBit()
    {
        XMLMonitorScheme scheme;
        // 300 plans go past 127 and 255, where an 8-bit id would turn 128 into -128 and 257 into
        // 1. Names count from 0 and ids from 1, so plan 128 is named "127".
        for (int i = 0; i < 300; ++i)
            QVERIFY(scheme.CreatePlan(QByteArray::number(i).constData()));
        QCOMPARE(scheme.FindPlan(128)->GetName(), QStringLiteral("127"));
        QVERIFY(!scheme.FindPlan(-128));
        QCOMPARE(scheme.FindPlan(257)->GetName(), QStringLiteral("256"));
        QCOMPARE(scheme.FindPlan(1)->GetName(), QStringLiteral("0"));
        QCOMPARE(scheme.RemovePlan(257), 0);
        QVERIFY(scheme.FindPlan(1)); // removing plan 257 leaves plan 1 alone
        QVERIFY(!scheme.FindPlan(257));
        auto* added = new CMonitorPlan(0, QStringLiteral("added"));
        QCOMPARE(scheme.AddPlan(added), 0);
        // The 0 given to the constructor is replaced by the next id after 300; the free id 257 is
        // not used again.
        QCOMPARE(added->GetId(), 301);
        QCOMPARE(scheme.AddPlan(nullptr), -1);
        QVERIFY(!scheme.CreatePlan(nullptr));
    }

    void roundTripWithProjects()
    {
        XMLMonitorScheme scheme;
        const QByteArray path = Path("round.xml");
        QCOMPARE(scheme.Load(path.constData()), -102); // no file yet: empty scheme bound to the path
        QCOMPARE(scheme.GetLastError(), QStringLiteral("Load File Failed"));
        CMonitorPlan* plan = scheme.CreatePlan("Tour \xc3\xa9t\xc3\xa9");
        auto* task = new XMLTask(-1, QStringLiteral("first"), 4, 10);
        QCOMPARE(plan->AddTask(task), 0);
        // The task is still changed after AddTask, which works because the plan keeps this very
        // object and not a copy.
        task->GetWindow(2)->AddChannel(5, 1, 0, 15, 3);
        CMonitorPlan* other = scheme.CreatePlan("other");
        XMLProject* day = scheme.CreateProject("day");
        day->AddItemTask(plan->GetId(), 480, 1439);
        // This end time does not fit a signed 32-bit number. It is written to the file as
        // unsigned, and reads back into the int field as -294967296, hence the cast in the later
        // comparison.
        day->AddItemTask(other->GetId(), 600, 4000000000u);
        day->AddItemTask(plan->GetId(), 900, 0);
        QCOMPARE(scheme.Save(), 0);
        QVERIFY(ReadFile(path).contains("<ITask id=\"2\" beginTime=\"600\" endTime=\"4000000000\" />"));

        XMLMonitorScheme back;
        QCOMPARE(back.Load(path.constData()), 0);
        QCOMPARE(back.GetPlanCount(), 2);
        CMonitorPlan* p = back.FindPlanByName("Tour \xc3\xa9t\xc3\xa9");
        QVERIFY(p);
        XMLChannel* c = p->GetFirstTask()->GetWindow(2)->GetFirstChannel();
        QVERIFY(c);
        QCOMPARE(c->id, 5);
        QCOMPARE(c->timeSpan, 15);
        QCOMPARE(c->presetPos, 3);
        XMLProject* proj = back.FindProject("day");
        QVERIFY(proj);
        // A schedule item is found by plan id and begin time together, as one plan may appear
        // several times in a project.
        QVERIFY(proj->HasItemTask(1, 480));
        QCOMPARE(proj->FindItemTask(2, 600)->endTime, int(4000000000u));

        // Removing a plan removes its schedule items everywhere.
        QCOMPARE(back.RemovePlan(1), 0);
        // The items were plan 1 at 480, plan 2 at 600 and plan 1 at 900; two go with plan 1 and
        // one is left.
        QCOMPARE(proj->GetItemCount(), 1);
        QVERIFY(proj->HasItemTask(2, 600));
        QCOMPARE(back.RemovePlan(1), -1);
        QCOMPARE(back.RemovePlanByName("nope"), -1);
        // A null name counts as nothing to do and gives 0, while a name that matches no plan gives
        // -1.
        QCOMPARE(back.RemovePlanByName(nullptr), 0);
    }

    void emptySchemeWritesNoPlans()
    {
        XMLMonitorScheme scheme;
        // Without an earlier Load there is no path to write to.
        QCOMPARE(scheme.Save(), -101);
        QCOMPARE(scheme.GetLastError(), QStringLiteral("Invalid Param"));
        // A path of 300 characters is refused whole, so the scheme stays without a file and the
        // next Save fails as before.
        QCOMPARE(scheme.Load(QByteArray(300, 'a').constData()), -101); // never cut to another file name
        QCOMPARE(scheme.Save(), -101);
        const QByteArray path = Path("empty.xml");
        // The result is not checked: the file does not exist yet, and the call is made to bind the
        // path.
        scheme.Load(path.constData());
        scheme.CreatePlan("gone");
        QCOMPARE(scheme.RemovePlan(1), 0);
        QCOMPARE(scheme.Save(), 0);
        // Once the last plan is gone, no Plans element is written and the id counter goes with it,
        // which is why the fresh load below reports 0.
        QCOMPARE(ReadFile(path), kHeader + "<MonitorScheme />\n");
        XMLMonitorScheme back;
        QCOMPARE(back.Load(path.constData()), 0);
        QCOMPARE(back.GetIdCreator(), 0);
    }

    void damagedFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("plansLeft");
        QTest::newRow("not xml") << QByteArray("<MonitorScheme><Plans") << -102 << "Load File Failed" << 0;
        QTest::newRow("no root") << QByteArray(kHeader + "<Other />") << -201 << "Not Found Root Node" << 0;
        // The error lies in the second plan, yet both plans are expected in memory: what was read
        // before the error is not thrown away.
        QTest::newRow("missing presetPos")
            << QByteArray(kHeader
                          + "<MonitorScheme><Plans idCreator=\"2\"><Plan idPlan=\"1\" name=\"x\" />"
                            "<Plan idPlan=\"2\" name=\"y\"><Task id=\"1\" name=\"t\" windows=\"1\" time=\"5\">"
                            "<Window wndNO=\"1\"><Channel id=\"1\" no=\"0\" subStream=\"0\" timeSpan=\"5\" />"
                            "</Window></Task></Plan></Plans></MonitorScheme>")
            << -202 << "Not Found Attribute=[presetPos]" << 2;
    }
    void damagedFileIsKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(QString, error);
        QFETCH(int, plansLeft);
        const QByteArray path = docfixture::RowFile(m_dir, "damaged").toUtf8();
        QVERIFY(WriteFile(path, content));
        XMLMonitorScheme scheme;
        QCOMPARE(scheme.Load(path.constData()), result);
        QCOMPARE(scheme.GetLastError(), error);
        QCOMPARE(scheme.GetPlanCount(), plansLeft);
        QVERIFY(scheme.IsDamaged());
        // The copy aside is made by Load, so it exists before any save is tried.
        QCOMPARE(ReadFile(path + ".bad"), content);
        // A plain Save is refused and must leave the file as it was; otherwise the partly read
        // scheme would replace it.
        QCOMPARE(scheme.Save(), int(CXmlDocFile::ErrDamaged));
        QCOMPARE(ReadFile(path), content);
        QCOMPARE(scheme.Save(true), 0); // the caller agreed; the copy aside stays
        QVERIFY(ReadFile(path) != content);
        QCOMPARE(ReadFile(path + ".bad"), content);
    }

    // 100,000 plans load whole; the same file cut short is refused with a reason and kept aside,
    // never saved over. Removing most of them at once leaves the rest in order and drops the
    // schedule entries of the removed ones.
    void manyPlans()
    {
        constexpr int kPlans = 100000;
        const QByteArray whole = ManyPlans(kPlans);
        const QByteArray path = docfixture::RowFile(m_dir, "many").toUtf8();
        QVERIFY(WriteFile(path, whole));
        XMLMonitorScheme scheme;
        QCOMPARE(scheme.Load(path.constData()), 0);
        QCOMPARE(scheme.GetPlanCount(), kPlans);
        QCOMPARE(scheme.GetIdCreator(), kPlans);
        QCOMPARE(scheme.FindPlan(kPlans)->GetName(), QStringLiteral("Plan %1").arg(kPlans));
        QCOMPARE(scheme.FindPlan(kPlans)->GetTaskAt(0)->GetWindow(0)->GetFirstChannel()->id, kPlans);
        QCOMPARE(scheme.FindProject("Day")->GetItemCount(), 1);

        std::vector<int> gone;
        // Keeps each thousandth plan: 1000, 2000 and so on up to 100000, so 99,900 ids go in one
        // call and 100 plans stay.
        for (int id = 1; id <= kPlans; ++id)
            if (id % 1000 != 0)
                gone.push_back(id);
        QCOMPARE(scheme.RemovePlans(gone), int(gone.size()));
        QCOMPARE(scheme.GetPlanCount(), kPlans / 1000);
        int expected = 1000;
        // The expected id grows in the loop header together with the plan, so a gap or a changed
        // order fails at the first wrong plan.
        for (CMonitorPlan* plan = scheme.GetFirstPlan(); plan; plan = scheme.GetNextPlan(), expected += 1000)
            QCOMPARE(plan->GetId(), expected);
        QCOMPARE(scheme.FindProject("Day")->GetItemCount(), 1); // its plan is still there
        QCOMPARE(scheme.RemovePlans({kPlans, kPlans, -5}), 1);  // repeats and unknown ids count once / not
        // The last plan owned the project's only item, so the list is empty now.
        QCOMPARE(scheme.FindProject("Day")->GetItemCount(), 0);

        // The last 200 bytes reach back into the last plan, so the file ends in the middle of a
        // tag.
        const QByteArray cut = whole.left(whole.size() - 200);
        QVERIFY(WriteFile(path, cut));
        XMLMonitorScheme damaged;
        QVERIFY(damaged.Load(path.constData()) != 0);
        QVERIFY(!damaged.GetLastError().isEmpty());
        QVERIFY(damaged.IsDamaged());
        QCOMPARE(ReadFile(path + ".bad"), cut);
        QCOMPARE(damaged.Save(), int(CXmlDocFile::ErrDamaged));
        QCOMPARE(ReadFile(path), cut);
    }

    void tourRingAndTimeSpan()
    {
        XMLWindow w(0);
        // An empty window has no ring to step through and gives null.
        QVERIFY(!w.GetTourChannel(true));
        w.AddChannel(1, 0, 0, 10, -1);
        w.AddChannel(2, 0, 0, 20, -1);
        w.AddChannel(3, 0, 0, 30, -1);
        QList<int> seq;
        // Each call with true moves one channel on and wraps after the third, so five calls give
        // 1, 2, 3, 1, 2.
        for (int i = 0; i < 5; ++i)
            seq << w.GetTourChannel(true)->id;
        QCOMPARE(seq, (QList<int>{1, 2, 3, 1, 2}));
        // With false the ring starts over at the first channel, and the next step goes on from
        // there to 2.
        QCOMPARE(w.GetTourChannel(false)->id, 1);
        QCOMPARE(w.GetTourChannel(true)->id, 2);
        QCOMPARE(w.GetTotalTimeSpan(), 60);
        QVERIFY(!w.GetNextChannel()); // the span walk leaves the channel cursor at the end
        QCOMPARE(w.RemoveChannel(2, 0), 0);
        QCOMPARE(w.RemoveChannel(2, 0), -1);
        QCOMPARE(w.GetTourChannel(true)->id, 1); // the cursor stood on the removed channel
        // The caller owns the clone, so a smart pointer holds it. Its channels are objects of its
        // own, which the pointer comparison below shows.
        std::unique_ptr<XMLWindow> clone(w.Clone());
        QCOMPARE(clone->GetChannelCount(), 2);
        QVERIFY(clone->GetFirstChannel() != w.GetFirstChannel());
    }

    void windowCounts()
    {
        XMLTask task(1, QStringLiteral("t"), 9, 10);
        // A task has 64 slots at most; a larger count is refused and the old one stays.
        QCOMPARE(task.SetWindowCount(65), -1);
        QCOMPARE(task.GetWindowCount(), 9);
        QCOMPARE(task.SetWindowCount(4), 0);
        // Shrinking to 4 takes away the slots from 4 up, so slot 5 gives null until the count
        // grows again.
        QVERIFY(!task.GetWindow(5));
        QVERIFY(task.GetWindow(3));
        QCOMPARE(task.SetWindowCount(9), 0);
        QVERIFY(task.GetWindow(5));
        QVERIFY(!task.GetWindow(64));
        task.GetWindow(1)->AddChannel(7, 0, 0, 5, -1);
        task.SwapWindows(1, 8);
        // A swap moves the channels, but the number follows the position: the window now in slot 8
        // reports 8.
        QCOMPARE(task.GetWindow(8)->GetNumber(), 8);
        QCOMPARE(task.GetWindow(8)->GetChannelCount(), 1);

        XMLTask copy(0, QString(), 2, 10);
        QCOMPARE(copy.CopyFrom(&task), 0);
        // The copy takes over the count of 9 in place of its own 2 and gets windows of its own,
        // not pointers into the source.
        QCOMPARE(copy.GetWindowCount(), 9);
        QCOMPARE(copy.GetWindow(8)->GetChannelCount(), 1);
        QVERIFY(copy.GetWindow(8) != task.GetWindow(8));
        std::unique_ptr<XMLTask> clone(task.Clone());
        QCOMPARE(clone->GetId(), 1);
        QVERIFY(clone->GetWindow(40)); // slots above `windows` hold empty windows in a clone

        XMLTask longName(1, QString(40, QChar(0x00e9)), 1, 1); // 80 bytes of UTF-8
        // Each of these letters takes two bytes, so 31 of them make 62; a cut at 63 bytes would
        // split the next one.
        QCOMPARE(longName.GetName().toUtf8().size(), 62);      // cut below 64 bytes on a character boundary
    }

    void swapKeepsIdsUnique()
    {
        CMonitorPlan plan(1, QStringLiteral("p"));
        for (const char* n : {"a", "b", "c"})
            plan.AddTask(new XMLTask(-1, QString::fromLatin1(n), 4, 10));
        QCOMPARE(plan.SwapTasks(0, 2), 0);
        // The three tasks have positions 0 to 2, so position 3 is refused.
        QCOMPARE(plan.SwapTasks(0, 3), -1);
        QStringList order;
        QSet<int> ids;
        for (XMLTask* t = plan.GetFirstTask(); t; t = plan.GetNextTask()) {
            order << t->GetName();
            ids.insert(t->GetId());
        }
        QCOMPARE(order, (QStringList{"c", "b", "a"}));
        QCOMPARE(ids.size(), 3);
        // The card at position 0 now shows "c"; deleting by its id removes exactly that task.
        QCOMPARE(plan.RemoveTask(plan.GetTaskAt(0)->GetId()), 0);
        QCOMPARE(plan.GetTaskAt(0)->GetName(), QStringLiteral("b"));
        QCOMPARE(plan.GetTaskAt(1)->GetName(), QStringLiteral("a"));
        plan.AddTask(new XMLTask(-1, QStringLiteral("d"), 4, 10));
        // The new task gets the number after the highest one given so far, not the one the removed
        // task left free.
        QCOMPARE(plan.GetTaskAt(2)->GetId(), 4);
        plan.ClearTasks();
        plan.AddTask(new XMLTask(-1, QStringLiteral("e"), 4, 10));
        // Clearing the plan also starts the numbering of its tasks at 1 again.
        QCOMPARE(plan.GetTaskAt(0)->GetId(), 1);
    }

    void projectsCopy()
    {
        XMLProject a(QStringLiteral("a"));
        a.AddItemTask(1, 10, 20);
        // The same plan and begin time may be added twice. Removal takes just the first match, so
        // the item ending at 30 is the one found later.
        a.AddItemTask(1, 10, 30);
        XMLProject b(QStringLiteral("b"));
        b.AddItemTask(2, 0, 0);
        QCOMPARE(b.CopyFrom(&a), 0);
        QCOMPARE(b.GetName(), QStringLiteral("a"));
        QCOMPARE(b.GetItemCount(), 3); // appended after its own
        QCOMPARE(a.RemoveItemTask(1, 10), 0);
        QCOMPARE(a.FindItemTask(1, 10)->endTime, 30);
        QCOMPARE(a.RemoveItemTask(5, 5), -1);
        XMLMonitorScheme scheme;
        scheme.CreateProject("x");
        QVERIFY(scheme.ProjectExists("x"));
        QCOMPARE(scheme.RemoveProject("x"), 0);
        QVERIFY(!scheme.ProjectExists("x"));
        // For projects a null name is an error, unlike the removal of a plan by a null name.
        QCOMPARE(scheme.RemoveProject(nullptr), -1);
    }
};

QTEST_GUILESS_MAIN(TestMonitorScheme)
#include "test_monitorscheme.moc"
