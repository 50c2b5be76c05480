// The record plan page offscreen against the fixture store in a temporary data folder: the typed
// day algebra as a table of edits, the day bar under the mouse, the week saved to and read from
// backupPeriod.xml, the time-section dialog, and the channel list with its save, the restart
// question and the run button.
#include <QtTest>

#include "handlefixture.h"
#include "widgetfixture.h"

#include "pages/recordplan/channelitem.h"
#include "pages/recordplan/channelwidget.h"
#include "pages/recordplan/recordday.h"
#include "pages/recordplan/recordplanwidget.h"
#include "pages/recordplan/recordtable.h"
#include "pages/recordplan/recordtimewidget.h"
#include "pages/recordplan/timesect.h"
#include "widgets/devicetreewidget.h"
#include "widgets/iconbutton.h"
#include "widgets/information.h"
#include "widgets/logindevicetree.h"
#include "widgets/messageseam.h"
#include "widgets/mymimedata.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

// Looks the key up in the loaded language, so expectations built with it compare equal to what the
// page shows whichever language is active.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Elements of a document as "Name a=1 b=2" lines (attributes sorted), in document order.
QStringList Elements(const QString& path, const QString& only)
{
    QStringList out;
    QFile file(path);
    // A missing file yields one marker line instead of an empty list, so it cannot pass for a
    // document that simply has no such elements.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on a parse error, so a malformed document returns the elements read
    // before the error, and the comparison in the test then shows the shortfall.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != only)
            continue;
        QStringList attrs;
        for (const QXmlStreamAttribute& a : xml.attributes())
            attrs << a.name().toString() + QLatin1Char('=') + a.value().toString();
        // Sorting makes the line independent of the order in which the writer put the attributes.
        // Capitals sort before small letters, hence "EndTime StartTime Status type" in the
        // expectations.
        attrs.sort();
        out << attrs.join(QLatin1Char(' '));
    }
    return out;
}

// "b-e:type" per used slot, times as seconds.
QString Text(const RecordDay& day)
{
    // The parts follow slot order, not time order, so "7200-16200:4 0-1800:1" is a legitimate
    // result. A day whose slots are all of type 0 gives an empty string.
    QStringList parts;
    for (const RecordPeriod& p : day)
        if (p.Type != 0)
            parts << QStringLiteral("%1-%2:%3").arg(p.Begin()).arg(p.End()).arg(p.Type);
    return parts.join(QLatin1Char(' '));
}

// Fills the slots from the first one with {begin second, end second, type} and leaves the rest as
// a new RecordDay has them. There is no bounds check, so pass no more periods than a day has
// slots, which is six.
RecordDay Day(const QList<std::array<int, 3>>& periods)
{
    RecordDay day;
    for (int i = 0; i < periods.size(); ++i)
        day[size_t(i)] = RecordPeriod::Make(periods[i][0], periods[i][1], periods[i][2]);
    return day;
}

// A bar 490 wide: ten pixels per half-hour cell after the 10-pixel margin.
const CSectionBarGeometry kBar(490, CRecordDay::kCells, CRecordDay::kCellSeconds, 10);
// Gives the x of a cell's middle on a 490-pixel bar: cell 4 is 10 + 40 + 5 = 55 and cell 47 is
// 485. Aiming at the middle keeps a click clear of the cell borders.
int CellX(int cell)
{
    return 10 + cell * 10 + 5;
}

} // namespace

// Lets a RecordDay travel in a QVariant, which the "day" column of dayEdits needs. The macro has
// to stand at global scope and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(RecordDay)

class TestRecordPlan : public QObject
{
    Q_OBJECT
    handlefixture::Store m_store;
    // Texts passed to env.ask, which is how the restart question arrives; m_answer is the reply
    // given to it.
    QStringList m_questions;
    // Collects from two sources: env.inform for widgets built with an environment, and the
    // CMessageSeam hook installed in initTestCase for code that has none.
    QStringList m_messages;
    QStringList m_logs;
    // Values passed to env.sendProgress. An empty list proves that no restart was sent.
    QList<int> m_progress;
    QStringList m_calls;
    bool m_answer = true;
    // State reported to the page: 0 no program, 1 and 3 answered by "start", 2 recording. Reset()
    // leaves it alone, so a test that depends on it sets it itself.
    int m_state = 0;
    bool m_launchStarts = false; // a launch starts the backup program (state 2), as the client does
    int m_choice = CInformation::ChoiceStay;
    QStringList m_leaveQuestions;
    // Callback registered through env.watchState; a later registration replaces it. Calling it
    // plays the part of the main window announcing a state change, so the page that registered it
    // must still exist.
    std::function<void()> m_stateSlot;
    // Takes the place of running a dialog modally: the test's function fills in the dialog and
    // returns the result code that the caller would get from it.
    std::function<int(QDialog*)> m_run;

    // The environment is returned by value, but its callbacks capture this test object. Pages and
    // widgets built from separate Env() calls therefore share the same answers and the same
    // recorded lists.
    CRecordPlanEnv Env()
    {
        CRecordPlanEnv env;
        env.store = m_store.store.get();
        // Read at the moment of the call, so assigning m_state is enough for the page's next
        // query. A label or button already on screen is refreshed by calling m_stateSlot.
        env.backupState = [this] { return m_state; };
        // The call is recorded first. With m_launchStarts set, the state change is then announced
        // synchronously, still inside the button's click, so a test can check the button as soon
        // as click() returns.
        env.launch = [this](bool timeRecord) {
            m_calls << QStringLiteral("launch %1").arg(timeRecord ? 1 : 0);
            if (m_launchStarts) {
                m_state = 2;
                if (m_stateSlot)
                    m_stateSlot();
            }
        };
        env.startRecord = [this] { m_calls << QStringLiteral("start"); };
        env.pauseRecord = [this] { m_calls << QStringLiteral("pause"); };
        env.sendProgress = [this](int type) { m_progress << type; };
        env.watchState = [this](QObject*, std::function<void()> slot) { m_stateSlot = std::move(slot); };
        env.ask = [this](const QString& t) {
            m_questions << t;
            return m_answer;
        };
        // Answers the question on leaving the page, which has three outcomes, unlike the yes or no
        // of env.ask. The texts go to their own list so that the two kinds of question can be
        // counted separately.
        env.askSaveDiscard = [this](const QString& t) {
            m_leaveQuestions << t;
            return m_choice;
        };
        env.inform = [this](const QString& t) { m_messages << t; };
        env.writeLog = [this](const QString& t) { m_logs << t; };
        // Without a function in m_run a dialog ends with 0, which is QDialog::Rejected, so a
        // dialog opened unexpectedly counts as cancelled and does not block the run.
        env.run = [this](QDialog* d) { return m_run ? m_run(d) : 0; };
        return env;
    }
    QString Doc(const char* name) const { return m_store.dir.filePath(QString::fromLatin1(name)); }
    // Clears what the callbacks recorded and restores the default answers. It does not touch
    // m_state, m_stateSlot, the store or the files, so their contents carry over from one test
    // function to the next.
    void Reset()
    {
        m_questions.clear();
        m_messages.clear();
        m_logs.clear();
        m_progress.clear();
        m_calls.clear();
        m_answer = true;
        m_run = nullptr;
        m_launchStarts = false;
        m_choice = CInformation::ChoiceStay;
        m_leaveQuestions.clear();
    }
    // The store's two backup documents from the given files' contents, as the program read them.
    bool Documents(const QByteArray& channels, const QByteArray& weeks)
    {
        // Both files are written before either is loaded. The QFile is destroyed at the end of
        // each pass, which flushes and closes it; without that, Load could read an incomplete
        // document.
        for (const auto& [name, text] : {std::pair{"backup.xml", channels}, std::pair{"backupPeriod.xml", weeks}}) {
            QFile f(Doc(name));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
                return false;
        }
        // Load reports success as 0. The store's objects are replaced here, so call this before
        // building the page that is to show the documents.
        return m_store.store->BackupManager().Load(Doc("backup.xml").toUtf8().constData()) == 0
            && m_store.store->BackupPeriods().Load(Doc("backupPeriod.xml").toUtf8().constData()) == 0;
    }
    // Wraps Channel elements in an otherwise minimal document; an empty argument gives a valid
    // list without channels.
    static QByteArray ChannelDoc(const QByteArray& channels)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackupManager><Maininfo Name=\"\" PacketTime=\"30\" "
               "Cover=\"1\" Reservetime=\"0\" Linkpackettime=\"0\"/><ChannelS>"
            + channels + "</ChannelS></BackupManager>";
    }
    // The periods go to the week entry numbered 1, which the page shows in Table(1). The other
    // days have no entry and come up empty.
    static QByteArray WeekDoc(const QByteArray& periods)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackupManager><Weeks><Week WeekNo=\"1\">" + periods
            + "</Week></Weeks></BackupManager>";
    }
    // A double click on channel `channel` of device `deviceId` in the page's device tree.
    static bool DoubleClickChannel(CRecordPlanWidget& page, int deviceId, int channel)
    {
        QTreeWidget* tree = page.Tree()->Tree();
        QTreeWidgetItem* found = nullptr;
        // The loop ends once a channel is found. Matching needs the node kind as well as the id,
        // because device and channel nodes keep their numbers under the same role.
        for (QTreeWidgetItemIterator it(tree); *it && !found; ++it) {
            if ((*it)->data(0, CLoginDeviceTree::RoleKind).toInt() != CLoginDeviceTree::NodeDevice
                || (*it)->data(0, CLoginDeviceTree::RoleId).toInt() != deviceId)
                continue;
            // The device and its ancestors are expanded because an item under a collapsed parent
            // has no visible rectangle to click on.
            for (QTreeWidgetItem* p = *it; p; p = p->parent())
                tree->expandItem(p);
            // Children are compared by id alone and the loop does not stop at a hit, so if several
            // share the number the last one is taken.
            for (int i = 0; i < (*it)->childCount(); ++i)
                if ((*it)->child(i)->data(0, CLoginDeviceTree::RoleId).toInt() == channel)
                    found = (*it)->child(i);
        }
        if (!found)
            return false;
        // Brings the row into the viewport before its rectangle is read. Scrolling afterwards
        // would leave the point below aimed at another row.
        tree->scrollToItem(found);
        const QPoint at = tree->visualItemRect(found).center();
        // Item views receive mouse events on their viewport, and visualItemRect() uses viewport
        // coordinates, so the events go there and not to the tree widget itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        return true;
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        QFile backup(m_store.dir.filePath(QStringLiteral("backup.xml")));
        QVERIFY(backup.open(QIODevice::WriteOnly));
        // The entries differ on purpose: a video channel, an alarm input (type 3), a type 0 entry
        // and a channel of device 99, which the store does not know. The name, Reservetime and
        // Disk values let channelList check that a save keeps the rest of the document.
        backup.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackupManager><Maininfo Name=\"disk set\" PacketTime=\"30\" "
            "Cover=\"1\" Reservetime=\"7\" Linkpackettime=\"0\"><Disk Diskid=\"3\"/></Maininfo><ChannelS>"
            "<Channel DevID=\"10\" ChannelNo=\"2\" Name=\"Channel2\" channeltype=\"2\"/>"
            "<Channel DevID=\"10\" ChannelNo=\"1\" Name=\"In\" channeltype=\"3\"/>"
            "<Channel DevID=\"14\" ChannelNo=\"0\" Name=\"Odd\" channeltype=\"0\"/>"
            "<Channel DevID=\"99\" ChannelNo=\"5\" Name=\"Gone5\" channeltype=\"2\"/>"
            "</ChannelS></BackupManager>");
        backup.close();
        QFile plan(m_store.dir.filePath(QStringLiteral("backupPeriod.xml")));
        QVERIFY(plan.open(QIODevice::WriteOnly));
        // One real period, 37800 to 41400 seconds or 10:30 to 11:30, stands beside a zero-length
        // one and an empty slot of type 0. weekSaveAndLoad expects the first alone to appear.
        plan.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackupManager><Weeks><Week WeekNo=\"2\">"
                   "<Period Status=\"2\" StartTime=\"37800\" EndTime=\"41400\" type=\"4\"/>"
                   "<Period Status=\"2\" StartTime=\"500\" EndTime=\"500\" type=\"2\"/>"
                   "<Period Status=\"2\" StartTime=\"0\" EndTime=\"86399\" type=\"0\"/>"
                   "</Week></Weeks></BackupManager>");
        plan.close();
        // Has to follow the writing of both files, since the store takes its backup documents from
        // the folder at this point. A failure here makes QtTest skip the test functions.
        QVERIFY(m_store.Load());
        // The day bar is built without an environment, so its refusal message can reach m_messages
        // through this hook alone.
        CMessageSeam::Install([this](const QString& t) { m_messages << t; });
    }

    // Edits of a day: "from cell, to cell" as a press and the pointer, with the mode the press
    // chooses, for the current type.
    void dayEdits_data()
    {
        // Cells are half hours, so cell n starts at n * 1800 seconds. A click covers its whole
        // cell; a drag runs from the start of the lower cell to the start of the higher one. Types
        // are bits: 4 regular, 2 motion, 1 alarm, and 6 is regular with motion.
        QTest::addColumn<RecordDay>("day");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("refused");
        const RecordDay empty;
        QTest::newRow("click adds a half hour") << empty << 4 << 0 << 0 << "0-1800:4" << false;
        QTest::newRow("click removes it again") << Day({{0, 1800, 4}}) << 4 << 0 << 0 << "" << false;
        // Cell 47 runs from 47 * 1800 = 84600 to 86400, so the end of the day is stored as 24:00
        // and not as 23:59:59.
        QTest::newRow("last cell ends the day") << empty << 4 << 47 << 47 << "84600-86400:4" << false;
        // The cells are put in order first: 6 * 1800 = 10800 is the begin and 10 * 1800 = 18000
        // the end. The pressed cell 10 itself stays outside the period.
        QTest::newRow("drag to the left") << empty << 2 << 10 << 6 << "10800-18000:2" << false;
        // Cell 4 begins at 7200, exactly where the period ends. The end is exclusive, so the cell
        // counts as uncovered and the click adds to the period instead of erasing; the two join
        // into 3600-9000.
        QTest::newRow("touching extends") << Day({{3600, 7200, 4}}) << 4 << 4 << 4 << "3600-9000:4" << false;
        // The drag covers 9000 to 14400 and motion is present at cell 5, so motion is erased from
        // 9000 on. Regular keeps its full length, which turns one slot of type 6 into two slots.
        QTest::newRow("erase the motion tail of regular+motion")
            << Day({{3600, 10800, 6}}) << 2 << 5 << 8 << "3600-9000:2 3600-10800:4" << false;
        // The press on cell 8 finds no motion at 14400, so the drag back to cell 4 paints 7200 to
        // 14400 although part of that range already has motion. The union is 3600-14400, and the
        // regular half does not move.
        QTest::newRow("motion over part widens motion only")
            << Day({{3600, 10800, 6}}) << 2 << 8 << 4 << "3600-14400:2 3600-10800:4" << false;
        // Erasing 0 to 7200 clears both regular periods, including the gap between them. The
        // motion period from 9000 lies outside the range.
        QTest::newRow("erase covers two periods")
            << Day({{0, 1800, 4}, {3600, 5400, 4}, {9000, 10800, 2}}) << 4 << 0 << 4 << "9000-10800:2" << false;
        QTest::newRow("erase splits") << Day({{0, 36000, 4}}) << 4 << 4 << 5 << "0-7200:4 9000-36000:4" << false;
        // The motion half splits around 7200 to 9000 while the regular half stays whole, so a
        // single slot becomes three.
        QTest::newRow("erase one type of two")
            << Day({{0, 36000, 6}}) << 2 << 4 << 5 << "0-7200:2 0-36000:4 9000-36000:2" << false;
        // Uses up the six slots with separate regular periods, for the rows about what a full day
        // still permits.
        const RecordDay six = Day({{0, 3600, 4},
                                   {7200, 10800, 4},
                                   {14400, 18000, 4},
                                   {21600, 25200, 4},
                                   {28800, 36000, 4},
                                   {43200, 46800, 4}});
        // Cell 40 starts at 72000 and touches no period, so it would need a slot of its own. A
        // refused edit must leave the day unchanged, hence Text(six) as the expected result.
        QTest::newRow("seventh period refused") << six << 4 << 40 << 40 << Text(six) << true;
        // Cell 2 covers 3600 to 5400 and touches the first period, so that period grows to 0-5400
        // and no further slot is needed.
        QTest::newRow("full day may still grow a period") << six << 4 << 2 << 2
                                                          << "0-5400:4 7200-10800:4 14400-18000:4 "
                                                             "21600-25200:4 28800-36000:4 43200-46800:4"
                                                          << false;
        // Cell 17 covers 30600 to 32400 in the middle of 28800-36000. Erasing it would leave two
        // pieces and bring the total to seven.
        QTest::newRow("split refused when full") << six << 4 << 17 << 17 << Text(six) << true;
        const RecordDay fiveMixed = Day(
            {{0, 7200, 6}, {10800, 14400, 4}, {18000, 21600, 4}, {25200, 28800, 4}, {32400, 36000, 4}});
        // Erasing motion from 1800 to 3600 would turn the first slot into three: motion 0-1800,
        // regular 0-7200 and motion 3600-7200. With the other four that makes seven, so one free
        // slot is not enough.
        QTest::newRow("split of two types refused with one free")
            << fiveMixed << 2 << 1 << 1 << Text(fiveMixed) << true;
        const RecordDay sixMixed = Day({{0, 3600, 6},
                                        {7200, 10800, 4},
                                        {14400, 18000, 4},
                                        {21600, 25200, 4},
                                        {28800, 36000, 4},
                                        {43200, 46800, 4}});
        // Even without a split, removing motion from 0 to 1800 leaves regular 0-3600 and motion
        // 1800-3600. Their ranges differ, so they can no longer share a slot, and the day has none
        // free.
        QTest::newRow("head cut needing a seventh slot refused") << sixMixed << 2 << 0 << 0 << Text(sixMixed) << true;
    }
    void dayEdits()
    {
        QFETCH(RecordDay, day);
        QFETCH(int, type);
        QFETCH(int, press);
        QFETCH(int, to);
        QFETCH(QString, after);
        QFETCH(bool, refused);
        // Whether the edit erases or paints is settled once, by the pressed cell and the current
        // type, and then applies to the whole drag. It has to be read before Edit changes the day.
        const bool erase = CRecordDay::IsCellCovered(day, kBar, CellX(press), type);
        const auto result = CRecordDay::Edit(day, kBar, CellX(press), CellX(to), erase, type);
        // Other results are not told apart here; for them the resulting periods decide.
        QCOMPARE(result == CRecordDay::EditRefused, refused);
        QCOMPARE(Text(day), after);
    }

    // The day bar under the mouse: a click toggles a cell, a drag paints, a refusal says why.
    void dayBarMouse()
    {
        Reset();
        CRecordTable bar;
        // The width matches kBar, so CellX gives the right positions on this widget too.
        bar.resize(490, 100);
        bar.show();
        // The bar must be exposed before it gets mouse events, so that its size is final and the
        // later grab shows the laid-out bar.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(CellX(0), 50));
        QCOMPARE(Text(bar.Slots()), QStringLiteral("0-1800:4"));
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(CellX(4), 50));
        QTest::mouseMove(&bar, QPoint(CellX(9), 50));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(CellX(9), 50));
        // The drag from cell 4 to cell 9 yields 7200 to 9 * 1800 = 16200. The period at 0-1800
        // does not touch it and stays separate.
        QCOMPARE(Text(bar.Slots()), QStringLiteral("0-1800:4 7200-16200:4"));
        // What a click draws follows from this setting and not from the row under the mouse: the
        // clicks before and after it use the same y of 50.
        bar.SetRecordType(RecordAlarm);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(CellX(0), 50));
        // Same hours, different type: the alarm period covers exactly the regular one, yet it is
        // kept in a slot of its own instead of being merged into one of type 5.
        QCOMPARE(Text(bar.Slots()), QStringLiteral("0-1800:4 7200-16200:4 0-1800:1"));
        bar.SetRecordType(RecordRegular);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(CellX(0), 50)); // the regular part goes
        QCOMPARE(Text(bar.Slots()), QStringLiteral("7200-16200:4 0-1800:1"));
        bar.SetSlots(Day({{0, 3600, 4},
                          {7200, 10800, 4},
                          {14400, 18000, 4},
                          {21600, 25200, 4},
                          {28800, 36000, 4},
                          {43200, 46800, 4}}));
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(CellX(40), 50));
        // The whole list is compared, so this also shows that the edits before the refused one
        // gave no message.
        QCOMPARE(m_messages, QStringList{Tr("RecordPlan.The Period amount shall not be more than 6!")});
        // The regular row shows the regular colour, the motion row nothing.
        const QImage shot = bar.grab().toImage();
        const int rowH = bar.RowHeight();
        // CellX(1) lies in 1800-3600, inside the first period. Half a row below kTop is the middle
        // of the regular row, and one row height further down is the middle of the motion row.
        QCOMPARE(shot.pixelColor(CellX(1), CRecordTable::kTop + rowH / 2), QColor(0x3c, 0xb3, 0x4a));
        QVERIFY(shot.pixelColor(CellX(1), CRecordTable::kTop + rowH + rowH / 2) != QColor(0xe8, 0xc3, 0x2a));
    }

    // Save writes every day and slot with end after begin; a second editor reads it back.
    void weekSaveAndLoad()
    {
        Reset();
        // No page surrounds this widget; it reads its plan from the store that the environment
        // names.
        CRecordTimeWidget week(Env());
        // Loaded: Tuesday's stored 10:30 to 11:30; its zero-length period is not.
        QCOMPARE(Text(week.Table(2)->Slots()), QStringLiteral("37800-41400:4"));
        const RecordPeriod& first = week.Table(2)->Slots()[0];
        QCOMPARE(QList<int>({first.BeginHour, first.BeginMinute, first.EndHour, first.EndMinute}),
                 QList<int>({10, 30, 11, 30}));
        week.resize(700, 420);
        week.show();
        QVERIFY(QTest::qWaitForWindowExposed(&week));
        CRecordTable* sunday = week.Table(0);
        QVERIFY(sunday->HasHourScale());
        // The hour scale belongs to Sunday's bar and not to Monday's, so bar heights may differ.
        // That is why positions further down are taken from the widget itself.
        QVERIFY(!week.Table(1)->HasHourScale());
        // The filter: motion detection draws motion.
        week.FilterBox(RecordMD)->click();
        // The type filters exclude each other: choosing motion unticks regular and passes the new
        // type on to the bars.
        QVERIFY(!week.FilterBox(RecordRegular)->isChecked());
        QCOMPARE(sunday->RecordType(), int(RecordMD));
        // Here the layout decides the bar's width, so margin and unit come from the widget. CellX
        // holds for a width of 490 alone.
        const CSectionBarGeometry bar = sunday->Geometry();
        QVERIFY(bar.IsUsable());
        QTest::mouseClick(sunday, Qt::LeftButton, {},
                          QPoint(bar.Margin() + 47 * bar.Unit() + bar.Unit() / 2, sunday->height() - 12));
        QCOMPARE(Text(sunday->Slots()), QStringLiteral("84600-86400:2"));

        // The button asks the page, which writes both documents as one.
        QSignalSpy saved(&week, &CRecordTimeWidget::sig_save);
        week.SaveButton()->click();
        // The click just emits the signal. Nothing is connected that would write, so the edits
        // stay unsaved until WritePlan is called.
        QCOMPARE(saved.count(), 1);
        QVERIFY(week.HasUnsavedChanges());
        QVERIFY(week.WritePlan());
        QVERIFY(!week.HasUnsavedChanges());
        const QStringList periods = Elements(Doc("backupPeriod.xml"), QStringLiteral("Period"));
        // Seven days of six slots each.
        QCOMPARE(periods.size(), 42); // empty slots are written too
        QCOMPARE(periods.first(), QStringLiteral("EndTime=86400 StartTime=84600 Status=2 type=2"));
        // An empty slot is written as the whole day, 0 to 86399, with type 0. The type marks it as
        // unused, not its times.
        QCOMPARE(periods.at(1), QStringLiteral("EndTime=86399 StartTime=0 Status=2 type=0"));
        // Index 12 is two days of six slots, which is Tuesday's first slot. The period survived a
        // save that was caused by an edit to Sunday.
        QCOMPARE(periods.at(12), QStringLiteral("EndTime=41400 StartTime=37800 Status=2 type=4"));
        QCOMPARE(Elements(Doc("backupPeriod.xml"), QStringLiteral("Week")).size(), 7);

        // Loads the store from the file just written, so the second editor shows what is on disk.
        QVERIFY(m_store.store->BackupPeriods().Load(Doc("backupPeriod.xml").toUtf8().constData()) == 0);
        CRecordTimeWidget again(Env());
        QCOMPARE(Text(again.Table(0)->Slots()), QStringLiteral("84600-86400:2"));
        QCOMPARE(Text(again.Table(2)->Slots()), QStringLiteral("37800-41400:4"));
    }

    // The day dialog: 24:00:00 shown as 23:59:59 and written back; rows validated and packed;
    // the result copied to the ticked days.
    void timeSectionDialog()
    {
        Reset();
        CRecordTimeWidget week(Env());
        // Ends at 86400 on purpose, a value QTime cannot hold, to make the dialog convert it in
        // both directions.
        week.Table(3)->SetSlots(Day({{3600, 86400, 4}}));
        // Returning 0 at an unexpected point cancels the dialog; the comparisons after EditDay
        // then fail. Test macros are avoided in here because they would return without a value.
        m_run = [this](QDialog* d) {
            auto* dialog = qobject_cast<CTimeSect*>(d);
            if (!dialog)
                return 0;
            // The day being edited is ticked and locked in the list of copy targets, so the result
            // reaches at least that day.
            if (dialog->EndEdit(0)->time() != QTime(23, 59, 59) || !dialog->TypeBox(0, 0)->isChecked()
                || !dialog->DayBox(3)->isChecked() || dialog->DayBox(3)->isEnabled())
                return 0;
            // Rows 1 and 2 meet at 10:00 and have the same type. Column 2 of the type boxes is
            // alarm, column 1 motion and column 0 regular. The rows are expected back as one
            // period.
            dialog->BeginEdit(1)->setTime(QTime(8, 0, 0));
            dialog->EndEdit(1)->setTime(QTime(10, 0, 0));
            dialog->TypeBox(1, 2)->setChecked(true);
            dialog->BeginEdit(2)->setTime(QTime(10, 0, 0));
            dialog->EndEdit(2)->setTime(QTime(12, 15, 30));
            dialog->TypeBox(2, 2)->setChecked(true);
            // No type is ticked in this row yet, and the wrong order of its times is still enough
            // to refuse the dialog.
            dialog->BeginEdit(3)->setTime(QTime(12, 0, 0));
            dialog->EndEdit(3)->setTime(QTime(11, 0, 0)); // begins after it ends
            dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            // A refused OK leaves the dialog open with its entries, so the same dialog can be
            // corrected and confirmed below.
            if (dialog->result() == QDialog::Accepted || m_messages.size() != 1)
                return 0;
            // Any second of the last minute means the end of the day: 23:59:10 comes back as
            // 86400, not as 86350.
            dialog->EndEdit(3)->setTime(QTime(23, 59, 10));
            dialog->TypeBox(3, 1)->setChecked(true);
            dialog->DayBox(5)->click();
            dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            return dialog->result();
        };
        // EditDay runs the function above before it returns, so the bars can be compared
        // immediately.
        week.EditDay(3);
        QCOMPARE(m_messages, QStringList{Tr("RecordPlan.The begin time should smaller than the end time")});
        // Alarm runs from 8:00 = 28800 to 12:15:30 = 44130, joined from two rows. Motion runs from
        // 12:00 = 43200 and may overlap it, since periods of different types do not exclude each
        // other.
        const QString expected = QStringLiteral("3600-86400:4 28800-44130:1 43200-86400:2");
        QCOMPARE(Text(week.Table(3)->Slots()), expected);
        QCOMPARE(Text(week.Table(5)->Slots()), expected);
        // A day that was not ticked stays empty.
        QCOMPARE(Text(week.Table(4)->Slots()), QString());

        // Cancel changes nothing.
        m_run = [](QDialog* d) {
            // The changed end time lives in the dialog alone; with a rejected result it must not
            // reach the bar.
            auto* dialog = qobject_cast<CTimeSect*>(d);
            dialog->EndEdit(0)->setTime(QTime(2, 0, 0));
            return 0;
        };
        week.EditDay(3);
        QCOMPARE(Text(week.Table(3)->Slots()), expected);

        // The three values are changed in place. 23:58:59 is the last time before the final minute
        // and has to come back untouched.
        int h = 23, m = 58, s = 59;
        CTimeSect::ToEndOfDay(h, m, s);
        QCOMPARE(QList<int>({h, m, s}), QList<int>({23, 58, 59}));
    }

    void copyBoxes()
    {
        CTimeSect dialog;
        dialog.SetCurrentDay(2);
        // Day 2 is already ticked as the current day, so five clicks leave day 6 open and the
        // copy-all box must not be ticked yet.
        for (int d : {0, 1, 3, 4, 5}) {
            dialog.DayBox(d)->click();
            QVERIFY(!dialog.CopyAllBox()->isChecked());
        }
        // Ticking the last open day by hand ticks the copy-all box as well; unticking one day
        // below clears it again.
        dialog.DayBox(6)->click();
        QVERIFY(dialog.CopyAllBox()->isChecked());
        dialog.DayBox(4)->click();
        QVERIFY(!dialog.CopyAllBox()->isChecked());
        QVERIFY(!dialog.CopyFlag(4));
        dialog.CopyAllBox()->click();
        for (int d = 0; d < 7; ++d)
            QVERIFY2(dialog.CopyFlag(d) && dialog.DayBox(d)->isChecked(), qPrintable(QString::number(d)));
        // Clearing copy-all releases the other days but keeps the current one, whose box stays
        // ticked and disabled.
        dialog.CopyAllBox()->click();
        for (int d = 0; d < 7; ++d)
            QCOMPARE(dialog.CopyFlag(d), d == 2);
        QVERIFY(dialog.DayBox(2)->isChecked());
        QVERIFY(!dialog.DayBox(2)->isEnabled());
    }

    // Channels come by double click and by drop; the list is saved with the documented names, entries
    // this page cannot show are kept; the restart question and the log follow a save.
    void channelList()
    {
        Reset();
        CRecordPlanWidget page(Env());
        CChannelWidget* list = page.Channels();
        QStringList shown;
        for (CChannelItem* item : list->Items())
            shown << item->Name();
        // The name is the device's name and the channel number counted from one, so channel 2
        // reads "Cam A:3". The stored names are not displayed.
        QCOMPARE(shown, QStringList({"Cam A:3", "Cam A:2", "Site B cam:1"})); // the missing device has no tile
        // Double click on a channel of the tree.
        emit page.Tree()->sig_ChannelDouble(10, 0);
        emit page.Tree()->sig_ChannelDouble(10, 0);
        // The first signal added the channel and the second, being a duplicate, gave the message.
        // The count below is three tiles plus one.
        QCOMPARE(m_messages, QStringList{Tr("RecordPlan.This Channel has added!")});
        QCOMPARE(list->Items().size(), 4);
        // A drop of a video channel from a device tree; a device node is refused.
        QTreeWidget source;
        // The items belong to the tree widget declared above, which therefore has to outlive the
        // mime data that points to them.
        auto* channel = new QTreeWidgetItem(&source);
        channel->setData(0, CLoginDeviceTree::RoleKind, CLoginDeviceTree::NodeVideoChannel);
        channel->setData(0, CLoginDeviceTree::RoleDevice, 14);
        channel->setData(0, CLoginDeviceTree::RoleId, 1);
        auto* device = new QTreeWidgetItem(&source);
        device->setData(0, CLoginDeviceTree::RoleKind, CLoginDeviceTree::NodeDevice);
        device->setData(0, CLoginDeviceTree::RoleDevice, 12);
        device->setData(0, CLoginDeviceTree::RoleId, 12);
        // The refused node goes first, so that a wrongly accepted device would upset the count
        // after the loop.
        for (QTreeWidgetItem* item : {device, channel}) {
            MyMimeData mime;
            mime.setText(QStringLiteral("2"));
            mime.SetItem(item);
            QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction, &mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(list, &enter);
            QCOMPARE(enter.isAccepted(), item == channel);
            // Sent even when the enter event was refused, because direct delivery bypasses Qt's
            // own drag handling. The drop handler has to reject the device by itself.
            QDropEvent drop(QPointF(20, 20), Qt::MoveAction, &mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(list, &drop);
        }
        QCOMPARE(list->Items().size(), 5);
        QCOMPARE(list->Items().last()->Name(), QStringLiteral("Site B cam:2"));
        // Delete the first tile.
        list->Items().first()->DeleteButton()->click();
        // Waits with the event loop running, since a tile may go only after its button's click has
        // been handled.
        QTRY_COMPARE(list->Items().size(), 4);

        // The Save button asks about the restart even in state 0, which is the state here. Saving
        // on leaving the page does so only while the backup program runs.
        m_answer = false; // cancel the restart question
        page.SaveButton()->click();
        // Stored order is kept and new channels follow. Names of types 2 and 3 are rebuilt from
        // the number, so "In" becomes Port1 and "Gone5" becomes Channel5, while the type 0 entry
        // keeps "Odd". The entry of the unknown device is saved although it had no tile.
        QCOMPARE(
            Elements(Doc("backup.xml"), QStringLiteral("Channel")),
            QStringList({"ChannelNo=1 DevID=10 Name=Port1 channeltype=3", "ChannelNo=0 DevID=14 Name=Odd channeltype=0",
                         "ChannelNo=5 DevID=99 Name=Channel5 channeltype=2",
                         "ChannelNo=0 DevID=10 Name=Channel0 channeltype=2",
                         "ChannelNo=1 DevID=14 Name=Channel1 channeltype=2"}));
        // The rest of the document stays as it was.
        QCOMPARE(Elements(Doc("backup.xml"), QStringLiteral("Maininfo")),
                 QStringList{"Cover=1 Linkpackettime=0 Name=disk set PacketTime=30 Reservetime=7"});
        QCOMPARE(Elements(Doc("backup.xml"), QStringLiteral("Disk")), QStringList{"Diskid=3"});
        QCOMPARE(m_questions, QStringList{Tr("RecordPlan.Restart the backup progress to use the configure?")});
        // Declining the question holds back the restart, not the save: the file is written and the
        // log entry made.
        QVERIFY(m_progress.isEmpty());
        QCOMPARE(m_logs, QStringList{Tr("RecordPlan.Edit backup configure!")});

        m_answer = true;
        page.SaveButton()->click();
        QCOMPARE(m_progress, QList<int>{4}); // the restart goes to the backup program
        // A second save with nothing changed in between is logged again.
        QCOMPARE(m_logs.size(), 2);

        // A save that fails says so and neither asks nor logs.
        QFile::remove(Doc("backup.xml"));
        // A folder in the file's place makes opening it for writing fail, without relying on file
        // permissions.
        QVERIFY(QDir().mkpath(Doc("backup.xml")));
        m_messages.clear();
        page.SaveButton()->click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.first().startsWith(Tr("RecordPlan.The backup channels could not be saved.")));
        // Still the two questions from the saves that went through.
        QCOMPARE(m_questions.size(), 2);
        QCOMPARE(m_logs.size(), 2);
        // The folder has to go, or later tests could not write their backup.xml.
        QVERIFY(QDir(Doc("backup.xml")).removeRecursively());
    }

    // An empty channel list is not a blank area: it says how channels get there, and the line goes
    // with the first tile.
    void emptyListSaysHowToAdd()
    {
        Reset();
        CRecordPlanWidget page(Env());
        CChannelWidget* list = page.Channels();
        page.resize(1280, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(list->isVisible()); // the channels are the page's first view
        auto* hint = list->findChild<QLabel*>(QStringLiteral("labChannelHint"));
        QVERIFY(hint);
        QVERIFY(!hint->isVisible());
        // Tiles are deleted one at a time, and the wait lets the count drop before the next pass.
        // Otherwise the loop could click a tile that is already on its way out.
        while (!list->Items().isEmpty()) {
            const int before = int(list->Items().size());
            list->Items().first()->DeleteButton()->click();
            QTRY_COMPARE(int(list->Items().size()), before - 1);
        }
        QTRY_VERIFY(hint->isVisible());
        QCOMPARE(hint->text(), Tr("RecordPlan.No channel hint"));
        // The comparison above would also hold if the lookup merely returned the key, because both
        // sides use it. This line makes sure that a real text exists.
        QVERIFY(!hint->text().startsWith(QLatin1String("RecordPlan.")));
        // Readable where it stands: inside the area and wide enough for its words.
        QVERIFY(list->rect().contains(hint->geometry()));
        // A wrapped label that is lower than heightForWidth() for its width would cut off its last
        // lines.
        QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
        emit page.Tree()->sig_ChannelDouble(10, 0);
        QCOMPARE(list->Items().size(), 1);
        // Checked without waiting: the hint has to be gone as soon as the tile is added.
        QVERIFY(!hint->isVisible());
    }

    // The run button shows the state and asks for the step that fits it.
    void runButton_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("call");
        // The launch flag is 1, a timed recording. States 1 and 3 both lead to "start", since in
        // both the program runs without recording.
        QTest::newRow("none") << 0 << false << "launch 1";
        QTest::newRow("one") << 1 << false << "start";
        QTest::newRow("recording") << 2 << true << "pause";
        QTest::newRow("paused") << 3 << false << "start";
    }
    void runButton()
    {
        QFETCH(int, state);
        QFETCH(bool, ticked);
        QFETCH(QString, call);
        Reset();
        // The page is built in state 0 and the state changes afterwards, so the button can be
        // right only if the page handles the announcement.
        m_state = 0;
        CRecordPlanWidget page(Env());
        m_state = state;
        QVERIFY(m_stateSlot);
        m_stateSlot(); // the main window tells about a new state
        QCOMPARE(page.RunButton()->isChecked(), ticked);
        QCOMPARE(page.RunLabel()->text(), Tr(ticked ? "RecordPlan.Running" : "RecordPlan.Stop"));
        page.RunButton()->click();
        QCOMPARE(m_calls, QStringList{call});
        // A checkable button toggles when clicked, so the page has to set it back to the state.
        // m_launchStarts is off here, so the state stays as it was.
        QCOMPARE(page.RunButton()->isChecked(), ticked); // the answer changes it, not the click
        // Tabs switch the views.
        page.PlanTab()->click();
        QCOMPARE(page.Views()->currentIndex(), 1);
        QVERIFY(!page.ChannelTab()->isChecked());
        page.ChannelTab()->click();
        QCOMPARE(page.Views()->currentIndex(), 0);
    }

    // The operator's sequence: a channel double-clicked onto the list, the whole week planned in
    // the record plan view, Save there, OK to the restart question, the run button. The list is
    // saved with the plan, so the program the run button starts finds the channel in backup.xml.
    void listSavedWithThePlanThenRun()
    {
        Reset();
        // Starts from an empty list and an empty plan, so what is found in the files at the end
        // comes from this sequence.
        QVERIFY(Documents(ChannelDoc(""), WeekDoc("")));
        m_state = 0;
        m_launchStarts = true;
        m_store.SetLogin(10, 77, DEVICE_STATE_LOGGED_IN); // the tree lists logged-in devices
        // QVERIFY and QCOMPARE return from the function on failure. The guard logs the device out
        // on those paths too, so later tests find the tree unchanged.
        const auto logout = qScopeGuard([this] { m_store.SetLogin(10, 0, DEVICE_STATE_LOGGED_OUT); });
        CRecordPlanWidget page(Env());
        page.resize(1280, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(DoubleClickChannel(page, 10, 0));
        QCOMPARE(page.Channels()->Items().size(), 1);
        QCOMPARE(page.Channels()->Items().first()->Name(), QStringLiteral("Cam A:1"));

        page.PlanTab()->click();
        CRecordTimeWidget* week = page.Week();
        QVERIFY(week->isVisible());
        m_run = [](QDialog* d) {
            auto* dialog = qobject_cast<CTimeSect*>(d);
            if (!dialog)
                return 0;
            // Row 0 of an empty day already spans the whole day, so ticking a type is enough to
            // get 0-86400.
            dialog->TypeBox(0, 0)->setChecked(true); // regular, the whole day
            dialog->CopyAllBox()->click();
            dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            return dialog->result();
        };
        // The click opens the dialog through env.run and returns when it is finished; copy-all has
        // filled the seven days by then.
        week->SetButton(0)->click();
        for (int d = 0; d < CRecordTimeWidget::kDays; ++d)
            QCOMPARE(Text(week->Table(d)->Slots()), QStringLiteral("0-86400:4"));
        week->SaveButton()->click();
        // One question for the two documents, although the channel was added in the other view.
        QCOMPARE(m_questions, QStringList{Tr("RecordPlan.Restart the backup progress to use the configure?")});
        QCOMPARE(m_progress, QList<int>{4});
        QCOMPARE(m_logs, QStringList{Tr("RecordPlan.Edit backup configure!")});

        page.RunButton()->click();
        // The state is still 0 after the save, so the button launches the program instead of
        // starting or pausing it.
        QCOMPARE(m_calls, QStringList{"launch 1"});
        // Read back: what the backup program reads lists the channel and plans every day.
        QCOMPARE(Elements(Doc("backup.xml"), QStringLiteral("Channel")),
                 QStringList{"ChannelNo=0 DevID=10 Name=Channel0 channeltype=2"});
        // The other 35 of the 42 periods are empty slots and do not match this line.
        QCOMPARE(Elements(Doc("backupPeriod.xml"), QStringLiteral("Period"))
                     .count(QStringLiteral("EndTime=86400 StartTime=0 Status=2 type=4")),
                 7);
        // The launch callback set state 2 and announced it, which ticks the button; the click
        // alone would not.
        QVERIFY(page.RunButton()->isChecked());
        QCOMPARE(page.RunLabel()->text(), Tr("RecordPlan.Running"));
    }

    // The run button and its text follow the backup program's state and what it has to record:
    // "Running" only with a saved video channel and a saved period that the program took up.
    void runStateSaysWhatRecords_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("channels");
        QTest::addColumn<QByteArray>("periods");
        // Words separated by spaces, carried out in order. "restart" is no action but the answer
        // to the question that a save asks.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("key");
        const QByteArray cam = R"(<Channel DevID="10" ChannelNo="0" Name="Channel0" channeltype="2"/>)";
        const QByteArray input = R"(<Channel DevID="10" ChannelNo="1" Name="Port1" channeltype="3"/>)";
        // Device 99 is unknown to the store, so this entry is on the saved list but has nothing
        // that could be recorded.
        const QByteArray gone = R"(<Channel DevID="99" ChannelNo="0" Name="Channel0" channeltype="2"/>)";
        const QByteArray day = R"(<Period Status="2" StartTime="0" EndTime="86400" type="4"/>)";
        const QByteArray motion = R"(<Period Status="2" StartTime="0" EndTime="3600" type="2"/>)";
        // The form of an unused slot. It covers the day by its times and still must not count as a
        // planned period.
        const QByteArray none = R"(<Period Status="2" StartTime="0" EndTime="86399" type="0"/>)";
        const QString running = QStringLiteral("RecordPlan.Running");
        const QString noChannel = QStringLiteral(
            "RecordPlan.Recording nothing: no channel is saved on the backup list");
        const QString noPeriod = QStringLiteral("RecordPlan.Recording nothing: the saved record plan has no period");
        const QString stop = QStringLiteral("RecordPlan.Stop");
        QTest::newRow("a saved channel by a saved plan") << 2 << cam << day << "" << true << running;
        QTest::newRow("motion periods wait for events") << 2 << cam << motion << "" << true << running;
        QTest::newRow("nothing saved on the list") << 2 << QByteArray() << day << "" << true << noChannel;
        QTest::newRow("an alarm input alone") << 2 << input << day << "" << true << noChannel;
        QTest::newRow("a channel of a deleted device") << 2 << gone << day << "" << true << noChannel;
        QTest::newRow("no saved period") << 2 << cam << none << "" << true << noPeriod;
        // The program works with the saved files, so an unsaved addition changes the text but not
        // the ticked button.
        QTest::newRow("a channel added, not saved")
            << 2 << cam << day << "add" << true
            << "RecordPlan.Running the saved settings: the changes here are not saved";
        // No "restart" among the steps means that the question is declined, so the files are newer
        // than the settings the program took up.
        QTest::newRow("saved while running, no restart")
            << 2 << cam << day << "add save" << true
            << "RecordPlan.Running the earlier settings: restart it to use the saved ones";
        QTest::newRow("saved while running and restarted") << 2 << cam << day << "add save restart" << true << running;
        QTest::newRow("the list emptied, saved and restarted")
            << 2 << cam << day << "remove save restart" << true << noChannel;
        // Unsaved edits are mentioned only beside a running program; in state 0 the plain stopped
        // text stays.
        QTest::newRow("added while stopped, not saved") << 0 << QByteArray() << day << "add" << false << stop;
        QTest::newRow("paused") << 3 << cam << day << "" << false << stop;
        QTest::newRow("the start refused")
            << 0 << cam << day << "run" << false << "RecordPlan.Stopped: the backup program could not be started";
    }
    void runStateSaysWhatRecords()
    {
        QFETCH(int, state);
        QFETCH(QByteArray, channels);
        QFETCH(QByteArray, periods);
        QFETCH(QString, steps);
        QFETCH(bool, ticked);
        QFETCH(QString, key);
        Reset();
        // The documents and the state have to be in place before the page is built, since nothing
        // announces them to it later.
        QVERIFY(Documents(ChannelDoc(channels), WeekDoc(periods)));
        m_state = state;
        CRecordPlanWidget page(Env());
        // Empty parts are skipped so that "" gives no steps; a plain split would give one empty
        // step.
        const QStringList list = steps.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        m_answer = list.contains(QStringLiteral("restart"));
        for (const QString& step : list) {
            // Channel 2 is used because the rows already list channel 0 or 1 of device 10, and a
            // duplicate would be refused.
            if (step == QLatin1String("add"))
                emit page.Tree()->sig_ChannelDouble(10, 2);
            else if (step == QLatin1String("remove"))
                for (CChannelItem* item : page.Channels()->Items())
                    item->DeleteButton()->click();
            else if (step == QLatin1String("save"))
                page.SaveButton()->click();
            else if (step == QLatin1String("run"))
                page.RunButton()->click(); // the client finds no program to start: the state stays 0
        }
        QCOMPARE(page.RunLabel()->text(), Tr(key.toLatin1().constData()));
        QCOMPARE(page.RunButton()->isChecked(), ticked);
        // Guards against a text missing from the language file, which the comparison above could
        // not notice.
        QVERIFY(!page.RunLabel()->text().startsWith(QLatin1String("RecordPlan.")));
    }

    // A save that cannot write one of the two files writes neither: the message names the file,
    // no restart is asked, no "settings changed" record is written, both files are as they were
    // and the page keeps its edits; once the file can be written, the same save goes through.
    void partSaveFails_data()
    {
        // "how" selects the way of saving: the plan view's button, the channel view's button or
        // leaving the page.
        QTest::addColumn<QString>("unwritable");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("key");
        const QString channels = QStringLiteral("RecordPlan.The backup channels could not be saved.");
        const QString plan = QStringLiteral("RecordPlan.The record plan could not be saved.");
        QTest::newRow("plan view, channel list unwritable") << "backup.xml"
                                                            << "plan" << channels;
        QTest::newRow("plan view, plan unwritable") << "backupPeriod.xml"
                                                    << "plan" << plan;
        QTest::newRow("channel view, channel list unwritable") << "backup.xml"
                                                               << "channels" << channels;
        QTest::newRow("channel view, plan unwritable: the list put back") << "backupPeriod.xml"
                                                                          << "channels" << plan;
        QTest::newRow("leaving with both edited, plan unwritable") << "backupPeriod.xml"
                                                                   << "leave" << plan;
    }
    void partSaveFails()
    {
        QFETCH(QString, unwritable);
        QFETCH(QString, how);
        QFETCH(QString, key);
        Reset();
        const QByteArray cam = R"(<Channel DevID="10" ChannelNo="0" Name="Channel0" channeltype="2"/>)";
        QVERIFY(Documents(ChannelDoc(cam), WeekDoc(R"(<Period Status="2" StartTime="0" EndTime="86400" type="4"/>)")));
        // The marker keeps a missing file distinct from an empty one when the contents are
        // compared.
        const auto read = [this](const char* name) {
            QFile f(Doc(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
        };
        const QByteArray oldChannels = read("backup.xml");
        const QByteArray oldPlan = read("backupPeriod.xml");
        m_state = 2; // the backup program runs with the saved settings
        CRecordPlanWidget page(Env());
        emit page.Tree()->sig_ChannelDouble(10, 2);
        // Both views carry an edit, so the save has two documents to write and the failure of one
        // must hold back the other.
        page.Week()->Table(3)->SetSlots(Day({{0, 3600, 2}}));
        const QString path = m_store.dir.filePath(unwritable);
        QVERIFY(QFile::remove(path));
        // A folder under the file's name makes the write fail. The path is used again in the
        // expected message, which has to name it.
        QVERIFY(QDir().mkpath(path));
        // A row that fails leaves no folder for the next one.
        const auto cleanup = qScopeGuard([path] {
            // The folder test spares the regular file that a successful row has put back at the
            // same path.
            if (QFileInfo(path).isDir())
                QDir(path).removeRecursively();
        });
        // True means that the save went through. The buttons return nothing, so for them it is
        // read from the page's unsaved state; ConfirmLeave gives its own answer.
        const auto save = [&] {
            if (how == QLatin1String("plan"))
                page.Week()->SaveButton()->click();
            else if (how == QLatin1String("channels"))
                page.SaveButton()->click();
            else
                return page.ConfirmLeave();
            return !page.HasUnsavedChanges();
        };
        // Matters for the "leave" rows alone, since the two buttons save without this question.
        m_choice = CInformation::ChoiceSave;
        QVERIFY(!save());

        // One message, even though two documents were part of the save.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().startsWith(Tr(key.toLatin1().constData())), qPrintable(m_messages.first()));
        QVERIFY2(m_messages.first().contains(QDir::toNativeSeparators(path)), qPrintable(m_messages.first()));
        QVERIFY(m_questions.isEmpty());
        QVERIFY(m_progress.isEmpty());
        QVERIFY(m_logs.isEmpty());
        QVERIFY(QFileInfo(path).isDir());
        // The other file is compared byte for byte. In the channel view with an unwritable plan
        // this is the list that has to be put back.
        if (unwritable == QLatin1String("backup.xml"))
            QCOMPARE(read("backupPeriod.xml"), oldPlan);
        else
            QCOMPARE(read("backup.xml"), oldChannels);
        // The page keeps the edits as not saved and counts what the files hold as saved.
        QVERIFY(page.Channels()->HasUnsavedChanges());
        QVERIFY(page.Week()->HasUnsavedChanges());
        // The page shows two channels while the store still has one: the store follows the files,
        // and the tiles keep the edit.
        QCOMPARE(page.Channels()->Items().size(), 2);
        QCOMPARE(m_store.store->BackupManager().GetChannelCount(), 1);
        QCOMPARE(page.RunLabel()->text(), Tr("RecordPlan.Running the saved settings: the changes here are not saved"));

        // The file can be written again: the same save writes both and asks for the restart.
        QVERIFY(QDir(path).removeRecursively());
        QFile restored(path);
        const QByteArray old = unwritable == QLatin1String("backup.xml") ? oldChannels : oldPlan;
        // The old contents are written back because the file was removed to make room for the
        // folder. It is closed before the save so that the data is on disk.
        QVERIFY(restored.open(QIODevice::WriteOnly) && restored.write(old) == old.size());
        restored.close();
        QVERIFY(save());
        // Still the one message from the failed attempt; the successful save adds none.
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_questions, QStringList{Tr("RecordPlan.Restart the backup progress to use the configure?")});
        QCOMPARE(m_logs, QStringList{Tr("RecordPlan.Edit backup configure!")});
        QCOMPARE(Elements(Doc("backup.xml"), QStringLiteral("Channel")),
                 QStringList({"ChannelNo=0 DevID=10 Name=Channel0 channeltype=2",
                              "ChannelNo=2 DevID=10 Name=Channel2 channeltype=2"}));
        QVERIFY(Elements(Doc("backupPeriod.xml"), QStringLiteral("Period"))
                    .contains(QStringLiteral("EndTime=3600 StartTime=0 Status=2 type=2")));
    }

    // Leaving the page (its tab, or the program) with edits not saved asks first: stay keeps them,
    // save writes both documents, discard puts back what is saved. Nothing unsaved: no question.
    void leavingWithUnsavedEditsAsks()
    {
        Reset();
        const QByteArray cam = R"(<Channel DevID="10" ChannelNo="0" Name="Channel0" channeltype="2"/>)";
        QVERIFY(Documents(ChannelDoc(cam), WeekDoc(R"(<Period Status="2" StartTime="0" EndTime="86400" type="4"/>)")));
        // With no program running, the save on leaving further down must not ask about a restart.
        m_state = 0;
        CRecordPlanWidget page(Env());
        QVERIFY(page.ConfirmLeave());
        QVERIFY(m_leaveQuestions.isEmpty());

        emit page.Tree()->sig_ChannelDouble(10, 2);
        // Reset() left the choice at stay, so leaving is refused, the file still has one channel
        // and the page shows two.
        QVERIFY(!page.ConfirmLeave());
        QCOMPARE(m_leaveQuestions,
                 QStringList{Tr("RecordPlan.The backup channel list has unsaved changes. Save them?")});
        QCOMPARE(Elements(Doc("backup.xml"), QStringLiteral("Channel")).size(), 1);
        QCOMPARE(page.Channels()->Items().size(), 2);

        m_choice = CInformation::ChoiceSave;
        QVERIFY(page.ConfirmLeave());
        QCOMPARE(Elements(Doc("backup.xml"), QStringLiteral("Channel")),
                 QStringList({"ChannelNo=0 DevID=10 Name=Channel0 channeltype=2",
                              "ChannelNo=2 DevID=10 Name=Channel2 channeltype=2"}));
        QVERIFY(m_questions.isEmpty()); // no backup program runs: nothing to restart
        QCOMPARE(m_logs, QStringList{Tr("RecordPlan.Edit backup configure!")});
        QVERIFY(page.ConfirmLeave());
        // One question for staying and one for saving. The call just above asked nothing, because
        // the save had cleared the unsaved state.
        QCOMPARE(m_leaveQuestions.size(), 2);

        // Both views edited; discard writes nothing and shows the saved ones again.
        const auto files = [this] {
            QByteArray all;
            for (const char* name : {"backup.xml", "backupPeriod.xml"}) {
                QFile f(Doc(name));
                // The two files are joined into one value, so a single comparison shows whether
                // either was written.
                all += f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
            }
            return all;
        };
        const QByteArray saved = files();
        page.Week()->Table(3)->SetSlots(Day({{0, 3600, 2}}));
        // The deletion counts as an edit at once; ConfirmLeave follows without waiting for the
        // tile to go.
        page.Channels()->Items().first()->DeleteButton()->click();
        m_choice = CInformation::ChoiceDiscard;
        QVERIFY(page.ConfirmLeave());
        // With both views edited there is one question with a wording of its own, not one for each
        // view.
        QCOMPARE(m_leaveQuestions.last(), Tr("RecordPlan.Channels and plan have unsaved changes. Save them?"));
        QCOMPARE(files(), saved);
        QStringList shown;
        for (CChannelItem* item : page.Channels()->Items())
            shown << item->Name();
        // The deleted tile is back, and the channel saved earlier in this test is part of the
        // restored list.
        QCOMPARE(shown, QStringList({"Cam A:1", "Cam A:3"}));
        // Day 3 is empty again and day 1 has the period from the file, so discarding restores the
        // saved plan instead of clearing it.
        QCOMPARE(Text(page.Week()->Table(3)->Slots()), QString());
        QCOMPARE(Text(page.Week()->Table(1)->Slots()), QStringLiteral("0-86400:4"));
        QVERIFY(!page.HasUnsavedChanges());

        // The plan alone, and a save that fails: the page stays with its edits and says why.
        page.Week()->Table(2)->SetSlots(Day({{0, 1800, 4}}));
        QVERIFY(QFile::remove(Doc("backupPeriod.xml")));
        QVERIFY(QDir().mkpath(Doc("backupPeriod.xml")));
        m_choice = CInformation::ChoiceSave;
        // Choosing to save does not by itself allow leaving; the save has to succeed.
        QVERIFY(!page.ConfirmLeave());
        QCOMPARE(m_leaveQuestions.last(), Tr("RecordPlan.The record plan has unsaved changes. Save them?"));
        QVERIFY(!m_messages.isEmpty());
        QVERIFY(m_messages.last().startsWith(Tr("RecordPlan.The record plan could not be saved.")));
        QVERIFY(page.HasUnsavedChanges());
        // Neither folder nor file remains at the path, so the next save has to create the document
        // anew.
        QVERIFY(QDir(Doc("backupPeriod.xml")).removeRecursively());
        // While the backup program runs, a save on leaving offers its restart.
        m_state = 2;
        // The state changed without a call to m_stateSlot, so the page has to ask for it at the
        // time of the save.
        m_answer = true;
        QVERIFY(page.ConfirmLeave());
        // Exactly one restart, since the earlier save in this test ran in state 0 and sent none.
        QCOMPARE(m_progress, QList<int>{4});
        QVERIFY(!page.HasUnsavedChanges());
    }
};

// Supplies main() with the application object that widgets need. The moc file has to be included
// after the class, because a Q_OBJECT class in a source file has its meta-object code compiled in
// that same file.
QTEST_MAIN(TestRecordPlan)
#include "test_recordplan.moc"
