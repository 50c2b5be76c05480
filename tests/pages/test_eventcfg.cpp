// The alarm linkage page offscreen against the fixture store in a temporary data folder: the
// alarm types of each source, defaults of a new source, dropped changes, the drop table on the
// policy grid, edits in the policy table, and what a save writes to alarmlink.xml (or reports).
#include <QtTest>

#include "handlefixture.h"
#include "widgetfixture.h"

#include "pages/alarmconfig/defencetimewidget.h"
#include "pages/alarmconfig/eventcfg.h"
#include "pages/alarmconfig/timewidget.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixbutton.h"
#include "quadrix/quadrixcell.h"
#include "widgets/devicetreewidget.h"
#include "widgets/information.h"
#include "widgets/logindevicetree.h"
#include "widgets/messageseam.h"
#include "widgets/organizationsignals.h"
#include "widgets/quadrixhost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QScopeGuard>
#include <QXmlStreamReader>

namespace {

// Expected texts go through the same translation lookup as the page, so comparisons hold in
// whichever language is loaded; tests should name keys here and not literal wording.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Elements of a document as "Name a=1 b=2" lines (attributes sorted), in document order.
QStringList Elements(const QString& path, const QString& only = QString())
{
    QStringList out;
    QFile file(path);
    // An unopenable file gives one marker entry instead of an empty list, so a full comparison
    // shows the cause in its failure text. An empty list means the file was opened but held no
    // matching element.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // An empty filter keeps all elements. With a name, nesting is ignored: "Policy" finds such
        // elements at whatever depth they stand.
        if (!only.isEmpty() && xml.name() != only)
            continue;
        QStringList attrs;
        for (const QXmlStreamAttribute& a : xml.attributes())
            attrs << a.name().toString() + QLatin1Char('=') + a.value().toString();
        // Sorting makes the line independent of the order in which the writer put the attributes.
        // Capitals sort before small letters, so stayTime and window come last in a Policy line.
        attrs.sort();
        // Trimming drops the space left behind a name without attributes, so the root reads
        // "AlarmLink" and not "AlarmLink ".
        out << (xml.name().toString() + QLatin1Char(' ') + attrs.join(QLatin1Char(' '))).trimmed();
    }
    return out;
}

} // namespace

// Drives one CEventCfg page through its widgets and through signals emitted in place of the source
// tree and the grid, then compares three views of the result: what the widgets show, what
// CurrentConfig() holds, and what alarmlink.xml contains. Questions and messages go to callbacks
// that record the text and return a preset answer, so no dialog blocks a run. init() gives each
// case and each data row an empty link configuration and a new page; a test that needs another
// skin or login state builds the page again itself.
class TestEventCfg : public QObject
{
    Q_OBJECT
    handlefixture::Store m_store;
    COrganizationSignals m_signals;
    // Declared after the store and the signal hub, to which it holds plain pointers, so that it is
    // destroyed before both of them.
    std::unique_ptr<CEventCfg> m_page;
    QStringList m_questions;
    QStringList m_messages;
    QStringList m_notices;
    // The reply to the page's yes/no questions. It stands at no unless a test changes it before
    // the click that leads to the question.
    bool m_answer = false;
    QStringList m_unsaved; // questions about unsaved edits
    int m_unsavedAnswer = CInformation::ChoiceDiscard;
    // Owns the items made by Node(). They belong to no tree, and the grid's drag signal carries
    // only a bare pointer, so they are kept until the test object ends.
    std::vector<std::unique_ptr<QTreeWidgetItem>> m_items;

    QString LinkFile() const { return m_store.dir.filePath(QStringLiteral("alarmlink.xml")); }

    // The callbacks capture this, so a page built from this environment must not outlive the test
    // object. The result is a plain value: a test may replace single fields, as
    // damagedDocumentAsks() does with the store.
    CEventCfgEnv Env()
    {
        CEventCfgEnv env;
        env.store = m_store.store.get();
        env.notices = &m_signals; // the page's trees hear only the test
        // The text is recorded before the answer is returned, so a test can check both that the
        // page asked and what it did with the reply.
        env.ask = [this](const QString& t) {
            m_questions << t;
            return m_answer;
        };
        // Returns one of the CInformation choices and is recorded apart from the yes/no questions,
        // so the two kinds can be counted separately.
        env.askSaveDiscard = [this](const QString& t) {
            m_unsaved << t;
            return m_unsavedAnswer;
        };
        // Failures arrive here and success notes in the callback below. The tests rely on this
        // split to show that a failed save does not also report success.
        env.inform = [this](const QString& t) { m_messages << t; };
        env.notice = [this](QWidget*, const QString& t) { m_notices << t; };
        return env;
    }

    template <class T>
    T* W(const char* name) const
    {
        // Searches the page's whole widget tree by object name and type. The result is null if
        // either does not match, and most callers use it unchecked, so a renamed widget must be
        // renamed here too.
        return m_page->findChild<T*>(QString::fromLatin1(name));
    }

    QStringList TypeRows() const
    {
        QStringList rows;
        auto* list = W<QListWidget>("listWidget");
        // Each row pairs the visible text with the number stored under UserRole. That number is
        // the alarm type, not the row: "Video lost" stands in row 2 but carries 3.
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text() + QLatin1Char('=') + list->item(i)->data(Qt::UserRole).toString();
        return rows;
    }

    bool MarkerShown(int row) const
    {
        auto* list = W<QListWidget>("listWidget");
        QPushButton* marker = list->itemWidget(list->item(row))->findChild<QPushButton*>(QStringLiteral("btnChoose"));
        // Asks isHidden() and not isVisible(), because most tests never show the page, and a child
        // of an unshown window is not visible even when its own marker is switched on.
        return marker && !marker->isHidden();
    }

    // A tree item as the channel tree makes it.
    QTreeWidgetItem* Node(int kind, int device, int index)
    {
        // Only the three roles that identify a node are filled in. The index counts from 0,
        // whereas the policy table shows channels from 1.
        auto* item = new QTreeWidgetItem;
        item->setData(0, CLoginDeviceTree::RoleKind, kind);
        item->setData(0, CLoginDeviceTree::RoleDevice, device);
        item->setData(0, CLoginDeviceTree::RoleId, index);
        m_items.emplace_back(item);
        return item;
    }

    // Rows as "window|device|channel|preset|stream|stay".
    QStringList Rows() const
    {
        QStringList rows;
        auto* table = W<QTableWidget>("tableWidget");
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            // The first six columns must hold items in each row. The operation column is left out,
            // as it holds a cell widget with the delete button.
            for (int c = 0; c < 6; ++c)
                cells << table->item(r, c)->text();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Windows with a title as "window=title".
    QStringList Titles() const
    {
        QStringList titles;
        // Goes over all windows of the grid, not just those in the current split, since a link may
        // lie in a window that is not shown. Windows count from 0 here and from 1 in Rows().
        for (int w = 0; w < m_page->Grid()->WindowCount(); ++w)
            if (!m_page->Grid()->Title(w).isEmpty())
                titles << QStringLiteral("%1=%2").arg(w).arg(m_page->Grid()->Title(w));
        return titles;
    }

    // Policies of the configuration shown, by window.
    QStringList Policies() const
    {
        // Keyed by window so that the result comes out in window order whatever order the
        // configuration stores its policies in. This lets dropTable() compare it with the table
        // row by row.
        QMultiMap<int, QString> byWindow;
        ALARM_LINK_POLICY p;
        CAlarmEventConfig* cfg = m_page->CurrentConfig();
        // Both calls return 0 as long as they have filled in a policy; another value ends the
        // walk. A source must have been chosen first, because the current configuration is used
        // unchecked.
        for (int r = cfg->GetFirstPolicy(p); r == 0; r = cfg->GetNextPolicy(p))
            byWindow.insert(p.window,
                            QStringLiteral("%1:%2@%3 pre%4 st%5 stay%6 dec%7/%8")
                                .arg(p.DevID)
                                .arg(p.Channel)
                                .arg(p.window)
                                .arg(p.Prepoint)
                                .arg(p.Stream)
                                .arg(p.stayTime)
                                .arg(p.Decoder)
                                .arg(p.DecoderChanner));
        return byWindow.values();
    }

    void Edit(int row, int column, const QString& text)
    {
        auto* table = W<QTableWidget>("tableWidget");
        // The cell is made current before its text changes, as when an operator edits it. Setting
        // the text then raises the table's change signal, through which the page passes the value
        // on to the policy.
        table->setCurrentCell(row, column);
        table->item(row, column)->setText(text);
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        CQuadrixHost::Install();
        QVERIFY(m_store.Load());
        // Messages sent through the global seam land in the same list as those from the page's own
        // inform callback, so an unexpected one also breaks a comparison with an empty list.
        CMessageSeam::Install([this](const QString& t) { m_messages << t; });
    }

    void init()
    {
        // The old page goes first, while the store it points to is still unchanged. The new one is
        // built last, so it starts from the cleared configuration.
        m_page.reset();
        // This removes a plain file only. The next line deals with the folder that the
        // failing-save cases put under the same name.
        QFile::remove(LinkFile());
        QDir(LinkFile()).removeRecursively(); // left by a failed case
        // Undoes the login that unsavedEditsAsk() gives device 10, which would otherwise carry
        // over, as the store is shared by all tests.
        m_store.SetLogin(10, 0, 0);
        m_store.store->AlarmLinkConfig().ClearItems();
        m_questions.clear();
        m_messages.clear();
        m_notices.clear();
        m_answer = false;
        m_unsaved.clear();
        m_unsavedAnswer = CInformation::ChoiceDiscard;
        m_page.reset(new CEventCfg(nullptr, Env()));
        m_page->resize(1280, 800);
    }

    void cleanupTestCase() { m_page.reset(); }

    // The page's grid builds the windows its split shows, and more when the split grows.
    void gridBuildsWhatItShows()
    {
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        // Counts the cell widgets that exist, not the windows the grid could hold. The cast gives
        // QCOMPARE the same type on both sides.
        const auto cells = [this] { return int(m_page->Grid()->findChildren<CQuadrixCell*>().size()); };
        QCOMPARE(m_page->Grid()->ShowWndNo(), 4);
        QCOMPARE(cells(), 4);
        // As a linkage of 16 windows lays it out.
        m_page->Grid()->SetShowWndNo(16);
        // Sixteen in all: a grid that built a new set and left its first four cells in place would
        // give 20.
        QCOMPARE(cells(), 16);
        m_page->hide();
    }

    // Disabled until a source is chosen; each kind of source lists its own alarm types.
    void sourcesAndTypes()
    {
        QVERIFY(!W<QWidget>("listWnd")->isEnabled());
        QVERIFY(!W<QWidget>("eventWnd")->isEnabled());
        // With no source chosen the list holds the types of all three kinds together: 6 for a
        // video channel, 1 for an alarm input and 3 for a device.
        QCOMPARE(TypeRows().size(), 10);
        // The arguments are device, channel and kind of source. Kind 0 is a video channel, 1 an
        // alarm input and 2 the device itself; the last one decides which alarm types are listed.
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 0);
        QVERIFY(W<QWidget>("eventWnd")->isEnabled());
        QCOMPARE(
            TypeRows(),
            (QStringList{Tr("EventCfg.motion") + "=1", Tr("EventCfg.Shelter") + "=2", Tr("EventCfg.Video lost") + "=3",
                         Tr("EventCfg.Analyze") + "=8", Tr("EventCfg.Face") + "=11", Tr("EventCfg.Human") + "=12"}));
        QCOMPARE(W<QLabel>("labAlarmType")->text(), Tr("EventCfg.motion"));
        emit m_page->SourceTree()->sig_currentCHNNL(10, 0, 1);
        QCOMPARE(TypeRows(), QStringList{Tr("EventCfg.AlarmSensor") + "=0"});
        emit m_page->SourceTree()->sig_currentCHNNL(10, 0, 2);
        QCOMPARE(TypeRows(),
                 (QStringList{Tr("EventCfg.DiskFull") + "=4", Tr("EventCfg.DiskError") + "=5",
                              Tr("EventCfg.Disconnect") + "=7"}));
        emit m_page->SourceTree()->sig_disable();
        QVERIFY(!W<QWidget>("listWnd")->isEnabled());
        QVERIFY(!W<QWidget>("eventWnd")->isEnabled());
        // Only looked at: nothing enters the store.
        QCOMPARE(m_store.store->AlarmLinkConfig().ItemCount(), 0);
    }

    // The record time is kept only: beside it the page says where alarm recording is set, whole
    // and inside its tab, in both skins and at the smallest window.
    void recordNoteSaysWhereAlarmsRecord_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dark 1280x800") << 1 << QSize(1280, 800);
        QTest::newRow("light 1280x800") << 2 << QSize(1280, 800);
        QTest::newRow("dark 1024x768") << 1 << QSize(1024, 768);
        QTest::newRow("light 1024x768") << 2 << QSize(1024, 768);
    }
    void recordNoteSaysWhereAlarmsRecord()
    {
        QFETCH(int, skin);
        QFETCH(QSize, size);
        widgetfixture::SelectSkin(skin);
        // A failed check returns from the test at once, so the skin is put back by a guard and not
        // by a last statement. Later tests expect skin 1.
        auto restore = qScopeGuard([] { widgetfixture::SelectSkin(1); });
        // The page from init() was built under the first skin, so a new one is made after the skin
        // has been selected.
        m_page.reset(new CEventCfg(nullptr, Env()));
        m_page->resize(size);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 0);
        auto* tabs = W<QTabWidget>("tabWidget");
        // A widget on a tab page that is not current stays invisible, so the tab must be in front
        // before the note's visibility and size are checked.
        tabs->setCurrentWidget(W<QWidget>("tabNotify"));
        QLabel* note = m_page->RecordNote();
        QVERIFY(note);
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 10000);
        QCOMPARE(note->text(), Tr("EventCfg.Alarm recording note"));
        // The note must use the plan page's name as that page's own key translates it. Changing
        // the name in only one of the two translations fails here.
        QVERIFY(note->text().contains(Tr("RecordPlan.Record Plan")));
        // Whole: as high as its wrapped text needs, inside the tab, below the record option.
        QTRY_VERIFY_WITH_TIMEOUT(note->height() >= note->heightForWidth(note->width()), 10000);
        QWidget* tab = W<QWidget>("tabNotify");
        // Both rectangles are mapped into the tab's coordinates, because the note and the record
        // box may have different parents.
        const QRect inTab(note->mapTo(tab, QPoint(0, 0)), note->size());
        QVERIFY2(tab->rect().contains(inTab), "the note reaches past its tab");
        const QRect box(m_page->RecordBox()->mapTo(tab, QPoint(0, 0)), m_page->RecordBox()->size());
        QVERIFY(inTab.top() >= box.bottom());
        // A very narrow label could still be as high as its wrapped text needs and pass the height
        // check above, so a minimum width is asked for as well.
        QVERIFY(note->width() > 200);
    }

    // A new source: every type at its defaults.
    void newSourceDefaults()
    {
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 0);
        auto* list = W<QListWidget>("listWidget");
        for (int row = 0; row < list->count(); ++row) {
            // Selecting a row switches the page to that type's configuration, so the checks below
            // are made afresh for each of the six types.
            list->setCurrentRow(row);
            QVERIFY(!W<QPushButton>("btnOpen")->isChecked());
            QVERIFY(!MarkerShown(row));
            QCOMPARE(m_page->RecordTimeBox()->currentText(), QStringLiteral("60"));
            QVERIFY(!m_page->RecordBox()->isChecked());
            QCOMPARE(m_page->Grid()->ShowWndNo(), 4);
            QCOMPARE(Rows(), QStringList());
            for (int d = 0; d < 7; ++d) {
                const DEFENCE_SECTION* day = m_page->CurrentConfig()->Time.Day[d];
                QCOMPARE(day[0].Begin(), 0);
                // The last second of the day, 24 * 3600 - 1. A whole armed day is one section from
                // 0 to 86399, with the next section empty.
                QCOMPARE(day[0].End(), 86399);
                QVERIFY(day[1].IsEmpty());
                // Compares addresses, not contents: the bar must work on the current
                // configuration's own sections. If it had a copy, or stayed bound to the previous
                // type, drawing on it would not change what is saved.
                QCOMPARE(m_page->DefenceTime()->Bar(d)->Day(), day);
            }
        }
    }

    // Unsaved changes stay when the same source comes back (after an organisation was chosen),
    // without a question; saved ones come back after the page showed another source.
    void droppedAndKeptChanges()
    {
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 0);
        W<QPushButton>("btnOpen")->click();
        QVERIFY(MarkerShown(0));
        QCOMPARE(m_page->CurrentConfig()->Open, int16_t(1));
        // Stands for choosing an organisation: the page is disabled, but its edits are neither
        // dropped nor asked about.
        emit m_page->SourceTree()->sig_disable();
        QVERIFY(!W<QWidget>("eventWnd")->isEnabled());
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 0);
        QVERIFY(W<QWidget>("eventWnd")->isEnabled());
        QVERIFY(MarkerShown(0));
        QVERIFY(W<QPushButton>("btnOpen")->isChecked());
        QCOMPARE(m_unsaved, QStringList());

        // Row 2 is "Video lost". Changing a second type before the save shows that one save covers
        // both.
        W<QListWidget>("listWidget")->setCurrentRow(2);
        W<QPushButton>("btnSound")->click();
        m_page->RecordTimeBox()->setCurrentIndex(5);
        W<QPushButton>("btnSave")->click();
        QCOMPARE(m_notices, QStringList{Tr("EventCfg.Alarm scheme is saved sucessfully.")});
        QVERIFY(!m_page->HasUnsavedEdits());
        emit m_page->SourceTree()->sig_currentCHNNL(10, 0, 1);
        QCOMPARE(m_unsaved, QStringList()); // saved: nothing to ask
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 0);
        QVERIFY(W<QPushButton>("btnOpen")->isChecked());
        QVERIFY(MarkerShown(0));
        // The marker follows the linkage switch alone. This type has its sound on but its linkage
        // off, so it stays unmarked.
        QVERIFY(!MarkerShown(2));
        W<QListWidget>("listWidget")->setCurrentRow(2);
        QVERIFY(W<QPushButton>("btnSound")->isChecked());
        // Entry 5 of the list. The page showed another source in between, so this value has come
        // back from the store.
        QCOMPARE(m_page->RecordTimeBox()->currentText(), QStringLiteral("120"));
    }

    // Another source picked in the tree while the shown one has unsaved edits asks first: Save
    // writes them and moves on, Discard drops them and moves on, Cancel stays with the edited
    // source and puts the tree back on it. Looking at every alarm type, or an edit taken back,
    // asks nothing; a save that fails stays too.
    void unsavedEditsAsk_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<QString>("stored"); // "element:attribute" the document holds; empty: no document
        // The choices are copied to int so that they match the type of the "answer" column, which
        // QFETCH must name exactly.
        const int stay = CInformation::ChoiceStay;
        const int save = CInformation::ChoiceSave;
        const int drop = CInformation::ChoiceDiscard;
        QTest::newRow("linkage on, cancel") << "open" << stay << true << true << "";
        QTest::newRow("linkage on, discard") << "open" << drop << true << false << "";
        QTest::newRow("linkage on, save") << "open" << save << true << false << "AlarmSensor:Open=1";
        QTest::newRow("sound, cancel") << "sound" << stay << true << true << "";
        QTest::newRow("record time, save") << "time" << save << true << false << "AlarmSensor:TimeAfter=20";
        QTest::newRow("grid split, discard") << "split" << drop << true << false << "";
        QTest::newRow("linked channel, save") << "drop" << save << true << false << "Policy:DevID=10";
        QTest::newRow("armed time, cancel") << "bar" << stay << true << true << "";
        QTest::newRow("armed time, save") << "bar" << save << true << false << "Time:BeginHour=6";
        // "browse" matches no edit branch in the test: the source is only selected, which must not
        // count as a change.
        QTest::newRow("only looked at") << "browse" << stay << false << false << "";
        QTest::newRow("ticked and unticked") << "undo" << stay << false << false << "";
        // The answer is Save, yet the page must stay because the write fails. The Discard that
        // follows writes nothing, hence no stored text.
        QTest::newRow("save fails") << "fail" << save << true << true << "";
    }

    void unsavedEditsAsk()
    {
        QFETCH(QString, edit);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, stays);
        QFETCH(QString, stored);
        m_store.SetLogin(10, 1, 2); // the tree shows logged-in devices only
        // Built again after the login, so that the new page's tree starts out with device 10 in
        // it.
        m_page.reset(new CEventCfg(nullptr, Env()));
        m_page->resize(1280, 800);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QTreeWidget* tree = m_page->SourceTree()->Tree();
        tree->expandAll();
        QTreeWidgetItem* input = nullptr;
        QTreeWidgetItem* channel = nullptr;
        // Looks for input 0 and channel 1 of device 10. Both kind and index are compared, since
        // different kinds of node use the same index numbers.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const int kind = (*it)->data(0, CLoginDeviceTree::RoleKind).toInt();
            const int id = (*it)->data(0, CLoginDeviceTree::RoleId).toInt();
            if ((*it)->data(0, CLoginDeviceTree::RoleDevice).toInt() != 10)
                continue;
            if (kind == CLoginDeviceTree::NodeAlarmInput && id == 0)
                input = *it;
            if (kind == CLoginDeviceTree::NodeVideoChannel && id == 1)
                channel = *it;
        }
        QVERIFY(input && channel);
        // A real click on the viewport moves the tree's current item, which an emitted signal
        // would not do, and the test checks that item later. The node is scrolled into view first,
        // as a click outside the viewport would miss it.
        auto clickNode = [tree](QTreeWidgetItem* node) {
            tree->scrollToItem(node);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(node).center());
        };
        clickNode(input);
        QCOMPARE(TypeRows(), QStringList{Tr("EventCfg.AlarmSensor") + "=0"});

        if (edit == "open" || edit == "fail") {
            W<QPushButton>("btnOpen")->click();
        } else if (edit == "undo") {
            // Two clicks return the switch to its old state. The page must then report no unsaved
            // edits, so a mere "was touched" flag would not do.
            W<QPushButton>("btnOpen")->click();
            W<QPushButton>("btnOpen")->click();
        } else if (edit == "sound") {
            W<QPushButton>("btnSound")->click();
        } else if (edit == "time") {
            // Entry 0 is 20 seconds, while a new source starts at 60, so this is a real change.
            m_page->RecordTimeBox()->setCurrentIndex(0);
        } else if (edit == "split") {
            emit m_page->Grid()->sig_wndNumberChanged(9);
        } else if (edit == "drop") {
            emit m_page->Grid()->sig_DragEvent(Node(2, 10, 1), 0);
        } else if (edit == "bar") {
            // Monday's 00:00-06:00 erased on its bar.
            W<QTabWidget>("tabWidget")->setCurrentIndex(2);
            CTimeWidget* monday = m_page->DefenceTime()->Bar(1);
            // Fixes the scale at 4 pixels per cell. The bar has 96 cells of a quarter of an hour
            // each, so positions can be worked out from the time wanted.
            monday->resize(CTimeWidget::kMargin + 96 * 4, 30);
            // The extra 2 pixels hit the middle of a cell and not its edge. Cell 24 is 24 * 15
            // minutes, which is 06:00.
            auto x = [](int cell) { return CTimeWidget::kMargin + cell * 4 + 2; };
            QTest::mousePress(monday, Qt::LeftButton, Qt::NoModifier, QPoint(x(0), 10));
            // Dragging over armed time clears it up to the cell of the release. Cells 0 to 23 go,
            // and the section then begins at 06:00, the BeginHour=6 expected in the document.
            QTest::mouseRelease(monday, Qt::LeftButton, Qt::NoModifier, QPoint(x(24), 10));
        }
        if (edit == "fail")
            QVERIFY(QDir().mkpath(LinkFile())); // a folder where the file should go
        QCOMPARE(m_page->HasUnsavedEdits(), asked);

        // Set before the click, because the page asks its question while it handles the change of
        // source.
        m_unsavedAnswer = answer;
        clickNode(channel);
        QCOMPARE(m_unsaved.size(), asked ? 1 : 0);
        if (stays) {
            // Polled, so the page may also put the selection back after the click has been
            // handled.
            QTRY_COMPARE(tree->currentItem(), input);
            QCOMPARE(TypeRows(), QStringList{Tr("EventCfg.AlarmSensor") + "=0"});
            QVERIFY(m_page->HasUnsavedEdits());
            QVERIFY(W<QWidget>("eventWnd")->isEnabled());
            // Asked again on the next try, and Discard then lets the other source in.
            m_unsavedAnswer = CInformation::ChoiceDiscard;
            clickNode(channel);
            QCOMPARE(m_unsaved.size(), 2);
        }
        // Both paths meet here: the page moved on at once, or it stayed and was let go by the
        // Discard above. Either way the channel with its six types is now shown and nothing is
        // left unsaved.
        QCOMPARE(tree->currentItem(), channel);
        QCOMPARE(TypeRows().size(), 6);
        QVERIFY(!m_page->HasUnsavedEdits());
        if (edit == "fail") {
            // Exactly one message: the first try reported the failed write, and the Discard on the
            // second try made no attempt to write.
            QCOMPARE(m_messages, QStringList{Tr("EventCfg.The alarm scheme could not be written to its file.")});
            // The folder has to go before the check below, since QFile::exists() is also true for
            // a folder.
            QVERIFY(QDir(LinkFile()).removeRecursively());
        }
        if (stored.isEmpty()) {
            QVERIFY(!QFile::exists(LinkFile()));
        } else {
            // "AlarmSensor:Open=1" is split at the colon: the first part filters the elements, the
            // rest must occur in one of the lines found.
            const QStringList found = Elements(LinkFile(), stored.section(QLatin1Char(':'), 0, 0));
            QVERIFY2(found.join(QLatin1Char('\n')).contains(stored.section(QLatin1Char(':'), 1)),
                     qPrintable(found.join(QLatin1Char('\n'))));
        }
    }

    // A stored record time that is no entry of the list is shown as none and kept.
    void recordTimeNotInList()
    {
        {
            // The configuration is put straight into the store, because the page's list offers no
            // 30 to choose.
            CAlarmLinkItem* item = m_store.store->AlarmLinkConfig().Create(10, 0, 1);
            CAlarmEventConfig* cfg = item->CreateEvent(0);
            cfg->ResetTimes();
            cfg->TimeAfter = 30;
            cfg->AlarmRecord = 1;
        }
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 0); // leaves the combo on an entry
        emit m_page->SourceTree()->sig_currentCHNNL(10, 0, 1);
        QCOMPARE(m_page->RecordTimeBox()->currentIndex(), -1);
        QVERIFY(m_page->RecordBox()->isChecked());
        // Clearing the combo's selection must not be taken for a choice and written back. The save
        // below then still stores 30.
        QCOMPARE(m_page->CurrentConfig()->TimeAfter, int16_t(30));
        W<QPushButton>("btnSave")->click();
        QCOMPARE(Elements(LinkFile(), "AlarmSensor").value(0).contains("TimeAfter=30"), true);
        // Choosing an entry does store it.
        m_page->RecordTimeBox()->setCurrentIndex(0);
        QCOMPARE(m_page->CurrentConfig()->TimeAfter, int16_t(20));
    }

    // Drops and window drags on the grid: "d<kind>:<device>.<channel>@<window>" drops a tree
    // node, "m<a>><b>" drags window a onto window b.
    void dropTable_data()
    {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("titles");
        const QString none = Tr("EventCfg.None");
        const QString sub = Tr("EventCfg.Sub Stream");
        // Builds the row a fresh drop should give: no preset, sub stream, 20 seconds. Window and
        // channel count from 1 here, so dropping "10.0" on window 0 is row(1, "Cam A", 1).
        auto row = [&](int window, const QString& name, int ch) {
            return QStringLiteral("%1|%2|%3|%4|%5|20").arg(window).arg(name).arg(ch).arg(none, sub);
        };
        QTest::newRow("channel on a window")
            << "d2:10.0@0" << QStringList{row(1, "Cam A", 1)} << QStringList{"0=Cam A:1"};
        QTest::newRow("same channel elsewhere moves it")
            << "d2:10.0@0 d2:10.0@5" << QStringList{row(6, "Cam A", 1)} << QStringList{"5=Cam A:1"};
        QTest::newRow("another channel replaces the window's")
            << "d2:10.0@0 d2:10.1@0" << QStringList{row(1, "Cam A", 2)} << QStringList{"0=Cam A:2"};
        // Dropped on windows 5, 2, 0 and 3, the rows must come out as 1, 3, 4 and 6. Windows 4 and
        // up lie outside the default split of four and still take a link.
        QTest::newRow("rows stay in window order")
            << "d2:10.0@5 d2:10.1@2 d2:14.1@0 d2:10.2@3"
            << QStringList{row(1, "Site B cam", 2), row(3, "Cam A", 2), row(4, "Cam A", 3), row(6, "Cam A", 1)}
            << QStringList{"0=Site B cam:2", "2=Cam A:2", "3=Cam A:3", "5=Cam A:1"};
        QTest::newRow("swap two linked windows")
            << "d2:10.0@0 d2:10.1@3 m0>3" << QStringList{row(1, "Cam A", 2), row(4, "Cam A", 1)}
            << QStringList{"0=Cam A:2", "3=Cam A:1"};
        QTest::newRow("linked onto empty moves")
            << "d2:10.0@0 m0>7" << QStringList{row(8, "Cam A", 1)} << QStringList{"7=Cam A:1"};
        // Dragging swaps the contents of the two windows whichever end is linked, so starting from
        // empty window 2 brings the channel from window 3 to window 2.
        QTest::newRow("empty onto linked moves it there")
            << "d2:10.1@3 m2>3" << QStringList{row(3, "Cam A", 2)} << QStringList{"2=Cam A:2"};
        QTest::newRow("empty onto empty does nothing")
            << "d2:10.1@3 m1>2" << QStringList{row(4, "Cam A", 2)} << QStringList{"3=Cam A:2"};
        QTest::newRow("device node ignored") << "d1:10.0@0" << QStringList() << QStringList();
        QTest::newRow("alarm input ignored") << "d3:10.0@0" << QStringList() << QStringList();
        QTest::newRow("unknown device ignored") << "d2:99.0@0" << QStringList() << QStringList();
        QTest::newRow("window past the grid ignored") << "d2:10.0@75" << QStringList() << QStringList();
    }

    void dropTable()
    {
        QFETCH(QString, actions);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, titles);
        emit m_page->SourceTree()->sig_currentCHNNL(10, 0, 1);
        CQuadrix* grid = m_page->Grid();
        for (const QString& a : actions.split(QLatin1Char(' '))) {
            if (a.startsWith(QLatin1Char('d'))) {
                // "d2:10.1@3" gives kind 2, device 10, channel 1 and window 3. The QVERIFY below
                // makes a mistyped action fail instead of being skipped.
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("d(\\d):(\\d+)\\.(\\d+)@(\\d+)")).match(a);
                QVERIFY(m.hasMatch());
                emit grid->sig_DragEvent(Node(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                                         m.captured(4).toInt());
            } else {
                // For "m0>3", mid(1) strips the letter and the part before the sign gives 0. The
                // target is the part after the sign, 3, where the letter does not get in the way.
                emit grid->sig_ChangeWnd(a.mid(1).section('>', 0, 0).toInt(), a.section('>', 1, 1).toInt());
            }
        }
        QCOMPARE(Rows(), rows);
        QCOMPARE(Titles(), titles);
        // The configuration holds one policy per row, each in its row's window.
        const QStringList policies = Policies();
        QCOMPARE(policies.size(), rows.size());
        // Table windows count from 1 and policy windows from 0, so row "6|..." must match "@5 ".
        // The space after the number keeps window 1 from matching window 10.
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY2(policies[i].contains(QStringLiteral("@%1 ").arg(rows[i].section('|', 0, 0).toInt() - 1)),
                     qPrintable(policies[i]));
    }

    // A drop stores the documented defaults; edits in the table go to the policy; a move keeps
    // them; the delete button unlinks.
    void editsMovesAndDelete()
    {
        emit m_page->SourceTree()->sig_currentCHNNL(10, 0, 1);
        CQuadrix* grid = m_page->Grid();
        emit grid->sig_DragEvent(Node(2, 10, 0), 0);
        // In the policy, preset 0 stands for "None" and stream 2 for the sub stream; the main
        // stream is 1.
        QCOMPARE(Policies(), QStringList{"10:0@0 pre0 st2 stay20 dec0/-1"});
        // The drop also makes its window the active one.
        QCOMPARE(grid->activeWndNo(), 0);
        Edit(0, CEventCfg::ColPreset, QStringLiteral("7"));
        Edit(0, CEventCfg::ColStream, Tr("EventCfg.Main Stream"));
        Edit(0, CEventCfg::ColStay, QStringLiteral("45"));
        QCOMPARE(Policies(), QStringList{"10:0@0 pre7 st1 stay45 dec0/-1"});
        emit grid->sig_ChangeWnd(0, 2);
        QCOMPARE(Policies(), QStringList{"10:0@2 pre7 st1 stay45 dec0/-1"});
        QCOMPARE(Rows(), QStringList{"3|Cam A|1|7|" + Tr("EventCfg.Main Stream") + "|45"});
        auto* table = W<QTableWidget>("tableWidget");
        table->setCurrentCell(0, CEventCfg::ColDevice);
        Edit(0, CEventCfg::ColPreset, Tr("EventCfg.None"));
        Edit(0, CEventCfg::ColStream, Tr("EventCfg.Sub Stream"));
        QCOMPARE(Policies(), QStringList{"10:0@2 pre0 st2 stay45 dec0/-1"});
        // Selecting a row activates its window: row 0 now belongs to window 2, where the link was
        // moved.
        QCOMPARE(grid->activeWndNo(), 2);
        // Dropped again, the channel starts over with the defaults.
        emit grid->sig_DragEvent(Node(2, 10, 0), 4);
        QCOMPARE(Policies(), QStringList{"10:0@4 pre0 st2 stay20 dec0/-1"});
        emit grid->sig_DragEvent(Node(2, 10, 3), 1);
        // The new link is in window 1 and the older one in window 4, so the older one has become
        // row 1. That is the row whose delete button is pressed next.
        QCOMPARE(table->rowCount(), 2);
        table->cellWidget(1, CEventCfg::ColOperation)->findChild<QPushButton*>(QStringLiteral("btnDelete"))->click();
        QCOMPARE(Policies(), QStringList{"10:3@1 pre0 st2 stay20 dec0/-1"});
        QCOMPARE(Titles(), QStringList{"1=Cam A:4"});
    }

    // A policy of a device the store no longer has is kept but not shown.
    void policyOfMissingDevice()
    {
        {
            CAlarmLinkItem* item = m_store.store->AlarmLinkConfig().Create(10, 0, 1);
            CAlarmEventConfig* cfg = item->CreateEvent(0);
            cfg->ResetTimes();
            ALARM_LINK_POLICY gone;
            gone.DevID = 77;
            gone.window = 1;
            // Device 77 is not in the store. It is added first, so the page has to pass over it
            // and still show the policy behind it.
            cfg->AddPolicy(gone);
            ALARM_LINK_POLICY kept;
            kept.DevID = 10;
            kept.Channel = 2;
            kept.window = 3;
            kept.stayTime = 30;
            cfg->AddPolicy(kept);
        }
        emit m_page->SourceTree()->sig_currentCHNNL(10, 0, 1);
        QCOMPARE(Rows(),
                 QStringList{QStringLiteral("4|Cam A|3|%1|%2|30").arg(Tr("EventCfg.None"), Tr("EventCfg.Sub Stream"))});
        // Two policies but one table row: hiding a link must not remove it, and the save below
        // must write both.
        QCOMPARE(m_page->CurrentConfig()->PolicyCount(), 2);
        W<QPushButton>("btnSave")->click();
        QCOMPARE(Elements(LinkFile(), "Policy").size(), 2);
    }

    // The whole scenario of one alarm input: linked to channel 2 of a device in window 1, armed on
    // Monday mornings only, saved; the document holds exactly that, and every alarm type edited.
    void saveWritesDocument()
    {
        // This source must leave no trace: the expected document has no AlarmDevice for device 12.
        emit m_page->SourceTree()->sig_currentCHNNL(12, 0, 2); // looked at only
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 1);
        W<QPushButton>("btnOpen")->click();
        W<QPushButton>("btnPicture")->click();
        m_page->RecordBox()->click();
        emit m_page->Grid()->sig_wndNumberChanged(9);
        emit m_page->Grid()->sig_DragEvent(Node(2, 10, 1), 0);
        // A reference into the configuration itself. Changing it here works because the bars use
        // the same sections, as newSourceDefaults() checks.
        DefenceTime& t = m_page->CurrentConfig()->Time;
        // Empties each day but Monday, which is index 1. Empty sections are not written, so the
        // document has a single Time element, with Week=1.
        for (int d = 0; d < 7; ++d)
            if (d != 1)
                t.Day[d][0] = DEFENCE_SECTION();
        // Monday: 00:00:00-23:59:59 cut down to 06:00-12:00 on the bar.
        CTimeWidget* monday = m_page->DefenceTime()->Bar(1);
        monday->resize(CTimeWidget::kMargin + 96 * 4, 30);
        auto x = [](int cell) { return CTimeWidget::kMargin + cell * 4 + 2; };
        QTest::mousePress(monday, Qt::LeftButton, Qt::NoModifier, QPoint(x(0), 10));
        QTest::mouseRelease(monday, Qt::LeftButton, Qt::NoModifier, QPoint(x(24), 10));
        // Cell 48 is 12:00. This second drag clears from there to the end of the day and leaves
        // 06:00-12:00 of the full day.
        QTest::mousePress(monday, Qt::LeftButton, Qt::NoModifier, QPoint(x(48), 10));
        // Released 20 pixels past the last cell, which must count as the end of the day and not as
        // an invalid position.
        QTest::mouseRelease(monday, Qt::LeftButton, Qt::NoModifier, QPoint(CTimeWidget::kMargin + 96 * 4 + 20, 10));
        W<QPushButton>("btnSave")->click();
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(m_notices.size(), 1);
        // The whole document is compared, so an extra element fails the test as much as a missing
        // one. WndCount=9 comes from the split chosen above; TimeAfter=60 and stayTime=20 are
        // untouched defaults.
        const QStringList expected{
            "AlarmLink",
            "AlarmSet",
            "AlarmDevice Channel=1 ChannelType=1 DevID=10",
            "AlarmSensor AlarmRecord=1 Capture=1 Emap=0 Open=1 Sound=0 TimeAfter=60 TimeBefore=10 WndCount=9",
            "Time BeginHour=6 BeginMin=0 BeginSec=0 EndHour=12 EndMin=0 EndSec=0 Week=1",
            "Policy Channel=1 Decoder=0 DecoderChanner=-1 DevID=10 Prepoint=0 Stream=2 stayTime=20 window=0",
        };
        QCOMPARE(Elements(LinkFile()), expected);
    }

    // Two alarm types edited, one save writes both.
    void oneSaveTwoTypes()
    {
        emit m_page->SourceTree()->sig_currentCHNNL(10, 0, 0);
        W<QPushButton>("btnOpen")->click();
        W<QListWidget>("listWidget")->setCurrentRow(2);
        W<QPushButton>("btnEmap")->click();
        W<QPushButton>("btnSave")->click();
        // The element name must be spelled exactly as the document has it, since Elements()
        // compares names literally.
        const QStringList motion = Elements(LinkFile(), "MotionDetecet");
        const QStringList lost = Elements(LinkFile(), "VideoLost");
        QCOMPARE(motion.size(), 1);
        QVERIFY(motion[0].contains("Open=1"));
        QCOMPARE(lost.size(), 1);
        // Open=0 shows that each type keeps its own settings: the linkage switched on for motion
        // did not spread to this type.
        QVERIFY(lost[0].contains("Emap=1") && lost[0].contains("Open=0"));
    }

    // A write that fails is reported and nothing else is claimed; the next save writes.
    void failedSaveReported()
    {
        // A folder under the file's name makes the write fail without depending on the access
        // rights of the user who runs the tests.
        QVERIFY(QDir().mkpath(LinkFile())); // a folder where the file should go
        emit m_page->SourceTree()->sig_currentCHNNL(10, 1, 1);
        W<QPushButton>("btnOpen")->click();
        W<QPushButton>("btnSave")->click();
        QCOMPARE(m_messages, QStringList{Tr("EventCfg.The alarm scheme could not be written to its file.")});
        QCOMPARE(m_notices, QStringList());
        QVERIFY(QDir(LinkFile()).removeRecursively());
        // Nothing is edited in between, so this save succeeds with Open=1 only if the failed one
        // kept the changes.
        W<QPushButton>("btnSave")->click();
        QCOMPARE(m_notices.size(), 1);
        QVERIFY(Elements(LinkFile(), "AlarmSensor").value(0).contains("Open=1"));
    }

    // A document that could not be read in full is replaced only after the operator agrees.
    void damagedDocumentAsks()
    {
        // A second store with its own folder, because the damaged document must be in place before
        // loading and the shared store is already loaded.
        handlefixture::Store other;
        QFile broken(other.dir.filePath(QStringLiteral("alarmlink.xml")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The text breaks off inside a start tag, so it is not well-formed XML and cannot be read
        // to its end.
        broken.write("<AlarmLink><AlarmDevice DevID=\"10\" Channel=\"1\"");
        broken.close();
        QVERIFY(other.Load() || other.store); // data.xml loads; the link document does not
        QVERIFY(other.store->AlarmLinkConfig().IsDamaged());
        // Only the store is exchanged; questions and notices still arrive in this object's lists.
        // The page below is declared after the other store and is therefore destroyed before it.
        CEventCfgEnv env = Env();
        env.store = other.store.get();
        CEventCfg page(nullptr, env);
        emit page.SourceTree()->sig_currentCHNNL(10, 1, 1);
        page.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_notices.size(), 0);
        QVERIFY(broken.open(QIODevice::ReadOnly));
        // After a no, the file must be byte for byte what it was. A second save then has to ask
        // again, which gives the count of two below.
        QCOMPARE(broken.readAll(), QByteArray("<AlarmLink><AlarmDevice DevID=\"10\" Channel=\"1\""));
        broken.close();
        m_answer = true;
        page.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QCOMPARE(m_questions.size(), 2);
        QCOMPARE(m_notices.size(), 1);
        // After a yes, the unreadable document is kept beside the new one under an added ".bad",
        // so its contents are not lost.
        QVERIFY(QFile::exists(broken.fileName() + ".bad"));
        QCOMPARE(Elements(broken.fileName(), "AlarmDevice").size(), 1);
    }
};

QTEST_MAIN(TestEventCfg)
#include "test_eventcfg.moc"
