// The log page: searches over a seeded record database, the device list it follows, and the
// export file read back.
#include "widgetfixture.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "data/processinfodb.h"
#include "pages/log/logexport.h"
#include "pages/log/logquery.h"
#include "pages/log/logwidget.h"
#include "widgets/organizationsignals.h"
#include "widgets/porttable.h"

#include <QComboBox>
#include <QFileInfo>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <tinyxml2.h>

#include <memory>

namespace {

// The text is read as local time, and the page shows local time too, so expected strings such as
// "2024-03-01 08:00:00" hold whatever time zone the test machine uses.
qint64 Local(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss")).toSecsSinceEpoch();
}

// Every seeded record time is this moment plus some seconds, and so are the search ranges: kBase +
// 3600 is 09:00 on the same day.
const qint64 kBase = Local("2024-03-01 08:00:00");

// Channels are counted from 0 here while the page shows them from 1, so Slot(10, 0, ...) appears
// as "CH1". Channel and type are narrowed to 8 bits, so values must stay within 0 to 255.
LOG_SLOT Slot(int dev, int channel, int type, qint64 time)
{
    LOG_SLOT s;
    s.devId = dev;
    s.channel = quint8(channel);
    s.alarmType = quint8(type);
    s.time = time;
    return s;
}

// Three devices cover the ways a name can look: a plain one, an empty one that makes the page fall
// back to the address, and one full of XML markup. Once parsed, the last reads Gate & <Yard> "N",
// and the export has to escape it again.
const QByteArray kData = R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="40"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0"/>
</OrgInfo>
<DeviceInfo>
    <Device ID="10" bIp="0" MAC="" DevName="Cam A" Adress="10.0.0.1" Port="8000" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="2" OrgID="0"/>
    <Device ID="11" bIp="0" MAC="" DevName="" Adress="10.0.0.11" Port="8000" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="2" OrgID="0"/>
    <Device ID="12" bIp="0" MAC="" DevName="Gate &amp; &lt;Yard&gt; &quot;N&quot;" Adress="10.0.0.12" Port="8000" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="2" OrgID="0"/>
</DeviceInfo>
)";

} // namespace

// Each test builds its own page on Env(), whose callbacks stand in for message boxes, the file
// chooser and the file opener. They write to the lists below, so a test drives the page by clicks
// and then compares what was recorded. init() rebuilds the store and the record database before
// every test function and every data row, so no test depends on records left by another.
class TestLogPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the store is gone before the temporary
    // folder is removed.
    std::unique_ptr<COrganizationData> m_store;
    QStringList m_notices;
    // What the replaced save chooser returns; an empty string stands for Cancel. init() does not
    // clear it, so a test that exports sets it first.
    QString m_saveAs;
    QStringList m_suggested; // what the save chooser was opened on
    // Paths the page asked to open after an export. An export finishes after the click returns, so
    // tests wait on this list to know that the file is complete.
    QStringList m_opened;

    // The reference belongs to the current m_store and dangles once init() replaces the store, so
    // fetch it anew instead of keeping it.
    CProcessInfoDb& Db() { return m_store->ProcessInfoDb(); }

    // The callbacks capture this and the store is passed as a plain pointer, so a page must not
    // outlive the test function that made it. The pages are locals for that reason: the next
    // init() destroys the store.
    CLogEnv Env()
    {
        CLogEnv env;
        env.store = m_store.get();
        env.inform = [this](const QString& text) { m_notices << text; };
        env.ask = [](const QString&) { return true; };
        env.chooseSaveFile = [this](QWidget*, const QString& suggested) {
            m_suggested << suggested;
            return m_saveAs;
        };
        env.openFile = [this](const QString& path) { m_opened << path; };
        return env;
    }

    // Reads one column from the top row down. A cell without an item gives an empty string, the
    // same as an item with empty text, and an empty table gives an empty list.
    static QStringList Column(const CPortTable* table, int column)
    {
        QStringList cells;
        for (int r = 0; r < table->rowCount(); ++r)
            cells << (table->item(r, column) ? table->item(r, column)->text() : QString());
        return cells;
    }

    // Fills the form the way an operator would and presses the button. The log type is set first
    // because changing it empties the table. Device 0 and type 13 are the item data for no
    // restriction on device or type.
    static void Search(CLogWidget& page, int logType, qint64 from, qint64 to, int device = 0, int type = 13)
    {
        page.findChild<QComboBox*>(QStringLiteral("cmbLogType"))->setCurrentIndex(logType);
        page.findChild<QDateTimeEdit*>(QStringLiteral("dteStartTime"))
            ->setDateTime(QDateTime::fromSecsSinceEpoch(from));
        page.findChild<QDateTimeEdit*>(QStringLiteral("dteLastTime"))->setDateTime(QDateTime::fromSecsSinceEpoch(to));
        auto* devices = page.findChild<QComboBox*>(QStringLiteral("cmbDevice"));
        // Selected by item data, not by position: device 11 sits at index 2. An id that is not
        // listed gives -1, which leaves the combo box without a selection.
        devices->setCurrentIndex(devices->findData(device));
        auto* types = page.findChild<QComboBox*>(QStringLiteral("cmbAlarm"));
        types->setCurrentIndex(types->findData(type));
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("btnSearch")), Qt::LeftButton);
    }

private slots:
    // Runs once before the tests. If it fails, Qt Test runs none of the test functions.
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // The old store has to go before its files are replaced, as some platforms refuse to
        // remove a file that is still open.
        m_store.reset();
        // The result is ignored on purpose: before the first test there is no such file to remove.
        QFile::remove(m_dir.filePath(QStringLiteral("ProcessInfo.db")));
        QFile f(m_dir.filePath(QStringLiteral("data.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // write() returns the number of bytes taken, so a short write fails here instead of as a
        // puzzling load error.
        QCOMPARE(f.write(kData), kData.size());
        // Closing flushes the data to disk before LoadAll() reads it.
        f.close();
        m_store.reset(new COrganizationData(m_dir.path(), false));
        QCOMPARE(m_store->LoadAll(), 0);
        QVERIFY(Db().Open(m_dir.path()));
        Db().SetCurrentUser(QStringLiteral("admin"));
        QVERIFY(Db().CreateTables());
        QVector<LOG_SLOT> alarms;
        // Times rise by 60 seconds from one alarm to the next, so the expected lists, newest
        // first, are this order reversed. Device 11's alarm has type 0, for which the channel
        // number means an alarm input.
        alarms << Slot(10, 0, 1, kBase) << Slot(11, 2, 0, kBase + 60) << Slot(12, 1, 7, kBase + 120)
               << Slot(10, 3, 12, kBase + 180) << Slot(99, 0, 1, kBase + 240) // device since deleted
               << Slot(10, 1, 9, kBase + 300);                                // a type without a name
        QVERIFY(Db().InsertAlarms(alarms));
        // The operations lie at 0, 30 and 90 seconds; the last one serves as the exact end of a
        // range in searches_data().
        QVERIFY(Db().InsertOperation(Slot(0, 0, 0, kBase), QStringLiteral("Login")));
        QVERIFY(Db().InsertOperation(Slot(0, 0, 0, kBase + 30), QStringLiteral("Device 'Cam A' added")));
        QVERIFY(Db().InsertOperation(Slot(0, 0, 0, kBase + 90), QStringLiteral("Logout")));
        m_notices.clear();
        m_opened.clear();
        m_suggested.clear();
    }

    // In both skins the paging buttons under the table show their pictures: the page's own
    // sheet pads its text buttons, not them.
    void pagingButtonsShowTheirPictures_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    void pagingButtonsShowTheirPictures()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        {
            // The inner block destroys the page before the skin is switched back, so the change
            // does not restyle a page that is no longer needed.
            CLogWidget page(nullptr, Env());
            page.resize(1000, 600);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            for (const char* name : {"btnFirst", "btnPre", "btnNext", "btnLast"}) {
                auto* button = page.findChild<QPushButton*>(QString::fromLatin1(name));
                // The name is passed as the failure message, since otherwise a failure in the loop
                // would not tell which button it was.
                QVERIFY2(button && button->isVisible(), name);
                QVERIFY2(widgetfixture::DrawsSomething(button), name);
            }
        }
        widgetfixture::SelectSkin(1);
    }

    // Each search form as the page runs it, newest row on top, and what it refuses.
    void searches_data()
    {
        QTest::addColumn<int>("logType");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("type");
        // The last column carries the operation text in one log and the event name in the other,
        // so one expected list serves both forms.
        QTest::addColumn<QStringList>("lastColumn");
        QTest::addColumn<QString>("notice");
        QTest::newRow("operations") << 0 << kBase << kBase + 3600 << 0 << 13
                                    << QStringList{"Logout", "Device 'Cam A' added", "Login"} << QString();
        // "Logout" lies exactly at kBase + 90, the end of the range, and is left out. "Login" lies
        // exactly at the start and is found.
        QTest::newRow("operations, end excluded")
            << 0 << kBase << kBase + 90 << 0 << 13 << QStringList{"Device 'Cam A' added", "Login"} << QString();
        QTest::newRow("operations, reversed range")
            << 0 << kBase + 90 << kBase << 0 << 13 << QStringList{} << "The start time must be before the end time.";
        // With the end excluded, a range whose two times are equal could hold no record, so it is
        // refused like a reversed one.
        QTest::newRow("operations, equal times")
            << 0 << kBase << kBase << 0 << 13 << QStringList{} << "The start time must be before the end time.";
        // Six alarms are seeded but five rows are expected: the one at kBase + 240 belongs to
        // device 99, which the store does not have. The empty text on top is type 9 at kBase +
        // 300.
        QTest::newRow("alarms, all") << 1 << kBase << kBase + 3600 << 0 << 13
                                     << QStringList{"", "Human detection", "Disconnection", "Alarm input",
                                                    "Motion detection"}
                                     << QString();
        QTest::newRow("alarms, one type")
            << 1 << kBase << kBase + 3600 << 0 << 1 << QStringList{"Motion detection"} << QString();
        // Device 10 has alarms at 0, 180 and 300 seconds, hence three rows.
        QTest::newRow("alarms, one device") << 1 << kBase << kBase + 3600 << 10 << 13
                                            << QStringList{"", "Human detection", "Motion detection"} << QString();
        QTest::newRow("alarms, device and type")
            << 1 << kBase << kBase + 3600 << 10 << 12 << QStringList{"Human detection"} << QString();
        QTest::newRow("alarms, reversed range")
            << 1 << kBase + 60 << kBase << 0 << 13 << QStringList{} << "The start time must be before the end time.";
        // The range starts two hours after kBase while the last seeded alarm is five minutes after
        // it. The range itself is valid, so the notice differs from the one for a refused search.
        QTest::newRow("alarms, nothing matches")
            << 1 << kBase + 7200 << kBase + 9000 << 0 << 13 << QStringList{} << "No log records match.";
    }
    void searches()
    {
        QFETCH(int, logType);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, device);
        QFETCH(int, type);
        QFETCH(QStringList, lastColumn);
        QFETCH(QString, notice);
        CLogWidget page(nullptr, Env());
        page.resize(985, 469);
        Search(page, logType, from, to, device, type);
        CPortTable* table = page.Table();
        // This holds for refused and empty searches as well, because the columns follow the log
        // type and not the result.
        QCOMPARE(table->columnCount(), logType == 0 ? 3 : 5);
        QCOMPARE(Column(table, table->columnCount() - 1), lastColumn);
        // The whole list is compared, so a search that finds rows must also stay silent.
        QCOMPARE(m_notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
        // Of the data rows only "alarms, all" meets this; the refused and the empty search have no
        // expected texts.
        if (logType == 1 && device == 0 && type == 13 && !lastColumn.isEmpty()) {
            // Device names, or the address when there is none; channels from 1; the deleted device's row left out.
            QCOMPARE(Column(table, 1), (QStringList{"Cam A", "Cam A", "Gate & <Yard> \"N\"", "10.0.0.11", "Cam A"}));
            // The alarm input's alarm names its input, not a camera channel.
            QCOMPARE(Column(table, 2), (QStringList{"CH2", "CH4", "CH2", "Alarm input 3", "CH1"}));
            // Row 4 is the oldest alarm, stored at kBase itself.
            QCOMPARE(table->item(4, 3)->text(), QStringLiteral("2024-03-01 08:00:00"));
        }
    }

    // More matches than the table lists: the newest 200 are shown and the page says so.
    void moreThanTwoHundred()
    {
        // The 250 alarms run from kBase + 1000 to kBase + 1249. The search starts at kBase + 1000,
        // which keeps out device 11's seeded alarm at kBase + 60.
        QVector<LOG_SLOT> many;
        for (int i = 0; i < 250; ++i)
            many << Slot(11, 0, 1, kBase + 1000 + i);
        QVERIFY(Db().InsertAlarms(many));
        CLogWidget page(nullptr, Env());
        // The page must be shown, as isVisible() is false for a child of a hidden window.
        page.show();
        Search(page, 1, kBase + 1000, kBase + 5000, 11, 1);
        QCOMPARE(page.Table()->rowCount(), CLogQuery::kLimit);
        // The top row is the last alarm inserted, i = 249, which proves that the limit cuts off
        // the 50 oldest and not the newest.
        QCOMPARE(page.Table()->item(0, 3)->text(),
                 QDateTime::fromSecsSinceEpoch(kBase + 1249).toString("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("labCut"))->isVisible());
        // A second search on the same page must take back the notice of the first: five rows fit,
        // so the label is hidden again.
        Search(page, 1, kBase, kBase + 600, 0, 13);
        QCOMPARE(page.Table()->rowCount(), 5);
        QVERIFY(!page.findChild<QLabel*>(QStringLiteral("labCut"))->isVisible());
        // Switching the log type empties the table and changes its columns.
        page.findChild<QComboBox*>(QStringLiteral("cmbLogType"))->setCurrentIndex(0);
        QCOMPARE(page.Table()->rowCount(), 0);
        QCOMPARE(page.Table()->columnCount(), 3);
        QVERIFY(!page.findChild<QComboBox*>(QStringLiteral("cmbDevice"))->isVisible());
    }

    // The device list follows the store; a deleted device's alarm records go with it.
    void followsDevices()
    {
        CLogWidget page(nullptr, Env());
        auto* devices = page.findChild<QComboBox*>(QStringLiteral("cmbDevice"));
        // The three devices of kData and one entry for all of them.
        QCOMPARE(devices->count(), 4);
        QCOMPARE(devices->itemText(2), QStringLiteral("10.0.0.11"));
        DEVICE_INFO d;
        qstrncpy(d.DevName, "New cam", sizeof(d.DevName));
        qstrncpy(d.Adress, "10.0.0.30", sizeof(d.Adress));
        d.TotalChannel = 1;
        const int id = m_store->AddDevice(&d);
        QVERIFY(id > 0);
        emit COrganizationSignals::GetInstance()->sig_AddDevice(id);
        // Sent twice on purpose: a device already listed must not get a second entry, so the count
        // goes from 4 to 5 and not to 6.
        emit COrganizationSignals::GetInstance()->sig_AddDevice(id);
        QCOMPARE(devices->count(), 5);
        QCOMPARE(devices->itemData(4).toInt(), id);
        // A list added as one change: each new device once, in the list's order.
        DEVICE_INFO e;
        qstrncpy(e.DevName, "Other cam", sizeof(e.DevName));
        qstrncpy(e.Adress, "10.0.0.31", sizeof(e.Adress));
        const int other = m_store->AddDevice(&e);
        QVERIFY(other > 0);
        // Of the four ids only one is new to the list: id is listed already, other comes twice and
        // 999 is unknown to the store. The count therefore goes from 5 to 6.
        emit COrganizationSignals::GetInstance()->sig_AddDevices(QVector<int>{id, other, other, 999});
        QCOMPARE(devices->count(), 6);
        QCOMPARE(devices->itemData(5).toInt(), other);
        // The store is changed before the signal is sent, because the signal carries only the id
        // and the new name has to be read from the store.
        QCOMPARE(m_store->UpdateDevice(id, [](DEVICE_INFO& r) { qstrncpy(r.DevName, "Renamed", sizeof(r.DevName)); }),
                 0);
        emit COrganizationSignals::GetInstance()->sig_UpdateDevice(id);
        QCOMPARE(devices->itemText(4), QStringLiteral("Renamed"));

        // Only the signal is sent and the test deletes no records itself, so the empty query below
        // shows that the page removed them.
        emit COrganizationSignals::GetInstance()->sig_DelDevice(10, 0);
        QCOMPARE(devices->findData(10), -1);
        // The array size and the limit passed to QueryAlarms() must agree, or the query could
        // write past the end.
        LOG_SLOT rows[10];
        AlarmQueryCond cond;
        cond.alarmType = 13;
        cond.devId = 10;
        cond.fromTime = kBase;
        cond.toTime = kBase + 3600;
        QCOMPARE(Db().QueryAlarms(cond, rows, 10), 0);
        cond.devId = 11;
        // Device 11 keeps its one alarm, so the removal is limited to the deleted device.
        QCOMPARE(Db().QueryAlarms(cond, rows, 10), 1);
    }

    // The search fields stay where they are when the log type shows or hides the alarm fields.
    void searchFieldsStayPut()
    {
        CLogWidget page(nullptr, Env());
        page.resize(1200, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QStringList names{"dteStartTime", "dteLastTime", "cmbLogType", "btnSearch", "btnBackup"};
        // Gives each field as "name@x,y", so a failed comparison names the field that moved.
        // Positions are mapped to the page because a widget's own position is relative to its
        // parent, which may be a nested container.
        const auto places = [&page, &names] {
            QStringList at;
            for (const QString& name : names) {
                auto* w = page.findChild<QWidget*>(name);
                at << name + QLatin1Char('@') + QString::number(w->mapTo(&page, QPoint()).x()) + QLatin1Char(',')
                        + QString::number(w->mapTo(&page, QPoint()).y());
            }
            return at;
        };
        auto* type = page.findChild<QComboBox*>(QStringLiteral("cmbLogType"));
        type->setCurrentIndex(0);
        // Lets pending layout work finish, so that the reference positions are the settled ones.
        QCoreApplication::processEvents();
        const QStringList operation = places();
        type->setCurrentIndex(1);
        QTRY_VERIFY(page.findChild<QComboBox*>(QStringLiteral("cmbAlarm"))->isVisible());
        QCOMPARE(places(), operation);
        type->setCurrentIndex(0);
        QTRY_VERIFY(!page.findChild<QComboBox*>(QStringLiteral("cmbAlarm"))->isVisible());
        QCOMPARE(places(), operation);
    }

    // Export: the rows as shown, escaped, attribute names that are XML names, read back by a parser.
    void exportReadBack()
    {
        CLogWidget page(nullptr, Env());
        auto* backup = page.findChild<QPushButton*>(QStringLiteral("btnBackup"));
        QTest::mouseClick(backup, Qt::LeftButton);
        QCOMPARE(m_notices, QStringList{"There is nothing to export: search first."});
        m_notices.clear();

        Search(page, 1, kBase, kBase + 3600, 0, 13);
        // The accented letter checks that a file name outside ASCII survives the export.
        m_saveAs = m_dir.filePath(QStringLiteral("alarms é.xml"));
        QTest::mouseClick(backup, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_opened == QStringList{m_saveAs}, 10000);
        QVERIFY(backup->isEnabled());

        tinyxml2::XMLDocument doc;
        // The file is read through QFile and parsed from memory, so its non-ASCII name does not
        // have to pass through tinyxml2 as a char string.
        QFile file(m_saveAs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(doc.Parse(bytes.constData(), size_t(bytes.size())), tinyxml2::XML_SUCCESS);
        // Checked on the raw bytes, since the parser turns the entities back into characters and
        // would hide how they were written.
        QVERIFY(bytes.contains("Gate &amp; &lt;Yard&gt; &quot;N&quot;"));
        const tinyxml2::XMLElement* root = doc.FirstChildElement("Loginfo");
        QVERIFY(root);
        int n = 0;
        for (const tinyxml2::XMLElement* e = root->FirstChildElement("loginfo"); e;
             e = e->NextSiblingElement("loginfo")) {
            ++n;
            // Numbers start at 1, so element n belongs to table row n - 1.
            QCOMPARE(e->Attribute("No."), QByteArray::number(n).constData());
            QCOMPARE(QString::fromUtf8(e->Attribute("Device")), page.Table()->item(n - 1, 1)->text());
            QCOMPARE(QString::fromUtf8(e->Attribute("Event")), page.Table()->item(n - 1, 4)->text());
        }
        // Without this count a file with no entries would pass, as the loop would never run.
        QCOMPARE(n, 5);

        // Cancelled chooser: nothing written and no message box over the operator's own cancel.
        m_saveAs.clear();
        const int chooserOpened = m_suggested.size();
        QTest::mouseClick(backup, Qt::LeftButton);
        QCOMPARE(m_suggested.size(), chooserOpened + 1);
        // Gives a notice that might be queued the chance to arrive before the list is checked for
        // being empty.
        QCoreApplication::processEvents();
        QCOMPARE(m_notices, QStringList{});
        QVERIFY(backup->isEnabled());
        QCOMPARE(m_opened.size(), 1);
        // A folder that does not exist: the failure is reported, not a success.
        m_notices.clear();
        // The folder "missing" is never created, so the file cannot be opened for writing.
        m_saveAs = m_dir.filePath(QStringLiteral("missing/alarms.xml"));
        QTest::mouseClick(backup, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_notices, (QStringList{"The file could not be written. Choose another folder or file name."}), 10000);
        QCOMPARE(m_opened.size(), 1);
    }

    // The chooser opens on a name of the log's kind and searched range, first in the desktop
    // folder (the home folder without one), then where the last export went.
    void exportSuggestsKindAndRange_data()
    {
        QTest::addColumn<int>("logType");
        QTest::addColumn<QString>("name");
        // The name holds both ends of the searched range to the minute: kBase is 08:00 and kBase +
        // 3600 is 09:00.
        QTest::newRow("operation log") << 0 << "Operation log 20240301_0800-20240301_0900.xml";
        QTest::newRow("alarm log") << 1 << "Alarm log 20240301_0800-20240301_0900.xml";
    }
    void exportSuggestsKindAndRange()
    {
        QFETCH(int, logType);
        QFETCH(QString, name);
        CLogWidget page(nullptr, Env());
        auto* backup = page.findChild<QPushButton*>(QStringLiteral("btnBackup"));
        Search(page, logType, kBase, kBase + 3600, 0, 13);
        // Differs from the suggested name, so the second suggestion shows that the folder is
        // remembered but the file name is made anew.
        m_saveAs = m_dir.filePath(QStringLiteral("chosen.xml"));
        QTest::mouseClick(backup, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
        QCOMPARE(m_suggested.size(), 1);
        QCOMPARE(QFileInfo(m_suggested[0]).fileName(), name);
        // Expected for both data rows, although exports into m_dir came before, so the remembered
        // folder must not outlive its page.
        QCOMPARE(QFileInfo(m_suggested[0]).absolutePath(),
                 QFileInfo(CLogEnv::DefaultExportFolder()).absoluteFilePath());
        QVERIFY(QFileInfo(CLogEnv::DefaultExportFolder()).isDir());
        QTest::mouseClick(backup, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 2, 10000);
        QCOMPARE(m_suggested.size(), 2);
        QCOMPARE(m_suggested[1], m_dir.filePath(name));
    }

    // Header texts that are not XML names still give a well-formed file and lose no column.
    void attributeNames_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("translated") << QStringList{"No.", "Time", "Event"} << QStringList{"No.", "Time", "Event"};
        QTest::newRow("blanks and keys") << QStringList{"Log.Event Type", "Channel No"}
                                         << QStringList{"Log.Event_Type", "Channel_No"};
        // A name may not begin with a digit or be empty, so an underscore is put in front or
        // stands alone.
        QTest::newRow("leading digit, empty") << QStringList{"1st", ""} << QStringList{"_1st", "_"};
        // An element may not carry the same attribute twice, so repeats are numbered from 2.
        QTest::newRow("equal texts") << QStringList{"Time", "Time", "Time"} << QStringList{"Time", "Time_2", "Time_3"};
        // Each forbidden character becomes one underscore: the three in a row come from >, & and
        // the first quotation mark.
        QTest::newRow("markup") << QStringList{"a<b>&\"c\""} << QStringList{"a_b___c_"};
    }
    void attributeNames()
    {
        QFETCH(QStringList, headers);
        QFETCH(QStringList, names);
        QCOMPARE(CLogExport::AttributeNames(headers), names);
        CLogExport::Snapshot snapshot;
        snapshot.headers = headers;
        // One row with a cell for each header, every value holding characters that need escaping.
        snapshot.rows << QStringList(headers.size(), QStringLiteral("v&<\">"));
        const QByteArray xml = CLogExport::Document(snapshot);
        tinyxml2::XMLDocument doc;
        QCOMPARE(doc.Parse(xml.constData(), size_t(xml.size())), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement* row = doc.FirstChildElement("Loginfo")->FirstChildElement("loginfo");
        // Looking up every name and getting the unescaped value back shows that no column was
        // dropped or merged with another.
        for (const QString& name : names)
            QCOMPARE(row->Attribute(name.toUtf8().constData()), "v&<\">");
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLogPage)
#include "test_logpage.moc"
