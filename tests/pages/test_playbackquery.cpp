// The record search of the playback page: the condition bytes the device SDK reads, the record
// type codes and time rules, the ticked channels, the chain across channels with stale answers,
// and the local search over a recording index on disk.
#include "handlefixture.h"
#include "playbackfixture.h"
#include "widgetfixture.h"
#include "../core/lockrefusal.h"
#include "../data/helddatabase.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/storageindex.h"
#include "logic/playsessionmap.h"
#include "pages/playback/localrecordsearch.h"
#include "pages/playback/playbackmenuwnd.h"
#include "pages/playback/playbackwidget.h"
#include "pages/playback/recordquery.h"
#include "pages/playback/seachresultsdialog.h"
#include "widgets/defdatetimeedit.h"
#include "widgets/organizationsignals.h"
#include "widgets/skinicons.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWaitCondition>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>

using namespace playbackfixture;

namespace {

QByteArray Bytes(const PLAYBACK_QUERY& q)
{
    return QByteArray(reinterpret_cast<const char*>(&q), int(sizeof q));
}

QDateTime Utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

} // namespace

class TestPlaybackQuery : public QObject
{
    Q_OBJECT

    handlefixture::Store store;
    CAppContext* ctx = nullptr;
    std::unique_ptr<CPlaySessionMap> sessions;
    QStringList messages;
    QList<int> posted;
    int nextId = 500;

    CPlaybackEnv Env(CStorageIndex* index = nullptr)
    {
        CPlaybackEnv env;
        env.store = store.store.get();
        env.sessions = sessions.get();
        env.index = index;
        env.context = ctx;
        env.followWindow = false;
        env.queryRecords = [this](int id, bool) { posted.append(id); };
        env.inform = [this](const QString& text) { messages.append(text); };
        env.hint = [this](const QString& text, int) { messages.append(QStringLiteral("hint ") + text); };
        env.clock = [] { return QDateTime(QDate(2024, 1, 5), QTime(9, 30, 0)); };
        return env;
    }

    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)); }

    // The channel item of device and channel in a panel's tree.
    static QTreeWidgetItem* Channel(CPlaybackMenuwnd* panel, int device, int channel)
    {
        return panel->FindChannelItem(device, channel);
    }

    static void SetDay(CPlaybackMenuwnd* panel, const QDate& day)
    {
        auto* start = panel->findChild<DefDateTimeEdit*>(QStringLiteral("dateTimeEditStart"));
        QVERIFY(start);
        start->setDate(day);
        auto* finish = panel->findChild<DefDateTimeEdit*>(QStringLiteral("dateTimeEditFinish"));
        QCOMPARE(finish->date(), day);
    }

    static QPushButton* SearchButton(CPlaybackMenuwnd* panel) { return panel->SearchButton(); }

    // The local panel's search from its button, its answer waited for (it comes from another thread).
    static bool Search(CPlaybackMenuwnd* panel)
    {
        QTest::mouseClick(SearchButton(panel), Qt::LeftButton);
        return QTest::qWaitFor([panel] { return !panel->LocalSearch()->Searching(); }, 30000);
    }

    // The page's local panel, shown, on a day, with channel 2 of device 10 chosen.
    static CPlaybackMenuwnd* LocalPanelOn(CPlayBackWidget& page, const QDate& day)
    {
        page.show();
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("btnLocal")), Qt::LeftButton);
        CPlaybackMenuwnd* panel = page.LocalPanel();
        SetDay(panel, day);
        panel->Tree()->setCurrentItem(Channel(panel, 10, 1));
        return panel;
    }

    // A recording index on disk whose rows name copies of one file, every copy taken as there
    // (the one file's look).
    struct CopiesIndex
    {
        QTemporaryDir dir;
        QString file;
        std::unique_ptr<CStorageIndex> index;

        bool Make()
        {
            file = dir.filePath(QStringLiteral("rec/0.h264"));
            QFile f(file);
            if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("rec")) || !f.open(QIODevice::WriteOnly)
                || f.write("data") != 4)
                return false;
            index = std::make_unique<CStorageIndex>(dir.path());
            index->SetFileLook([path = file](const QString&, struct stat* st) {
                return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
            });
            return true;
        }
        // count recordings of channel 2 of device 10 on day, one after the other: one row entered
        // as the program enters it, the others copied from it in one statement.
        bool Enter(const QDate& day, int count)
        {
            VG_Record_File_Info r = Entry(10, 1, QDateTime(day, QTime(0, 0)), 3);
            r.recordType = 4;
            Inner_Msg_t::SetBlockText(r.filePath, file.toUtf8());
            if (!index->InsertRecord(r))
                return false;
            const QString name = QStringLiteral("copies");
            bool done = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(dir.filePath(QStringLiteral("StoryageInfo.db")));
                if (db.open()) {
                    QSqlQuery q(db);
                    done = q.exec(
                        QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO %2 (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                            "fileDriver,filePath) SELECT r.devID,r.ip,r.channelNo,r.startTime + i * 4,"
                            "r.endTime + i * 4,r.recordType,r.fileSize,r.fileDriver,r.filePath || '.' || i FROM %2 "
                            "r, n WHERE r.startTime = %3")
                            .arg(count - 1)
                            .arg(CStorageIndex::TableName(CStorageIndex::kManual))
                            .arg(r.startTime));
                    if (!done)
                        qWarning("%s", qPrintable(q.lastError().text()));
                    db.close();
                }
            }
            QSqlDatabase::removeDatabase(name);
            return done;
        }
    };

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        ctx = CAppContext::GetInstance();
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        QVERIFY(store.Load());
    }

    void init()
    {
        handlefixture::ResetContext(ctx);
        sessions.reset(new CPlaySessionMap);
        messages.clear();
        posted.clear();
        for (int device : {10, 12, 14})
            store.SetLogin(device, 100 + device, 2);
    }

    // The condition goes unchanged to the device SDK: every field at its place, the rest zero.
    void conditionLayout()
    {
        const PLAYBACK_QUERY device = CRecordQuery::DeviceQuery(true, 1, 12, 3, Utc(2023, 11, 14, 22, 13, 20),
                                                                Utc(2023, 11, 14, 23, 13, 20), 13, "10.0.0.2");
        const QByteArray golden = QByteArray::fromHex(
            "0101000000000000000000000c0000000300000000f1536510ff53650d000000400100000000000031302e302e302e32");
        QByteArray expected = golden + QByteArray(300 - golden.size(), '\0');
        QCOMPARE(Bytes(device).toHex(), expected.toHex());

        const PLAYBACK_QUERY local = CRecordQuery::LocalQuery(77, false, 10, 1, Utc(2023, 11, 14, 22, 13, 20),
                                                              Utc(2023, 11, 14, 23, 13, 20), 4, "10.0.0.1");
        const QByteArray goldenLocal = QByteArray::fromHex(
            "000000004d000000000000000a0000000100000000f1536510ff536504000000400100000100000031302e302e302e31");
        expected = goldenLocal + QByteArray(300 - goldenLocal.size(), '\0');
        QCOMPARE(Bytes(local).toHex(), expected.toHex());

        // An address longer than its field is cut, terminated, on a character boundary, and
        // never reaches the stream field behind it.
        const QByteArray longAddress = QByteArray(254, 'a') + QString::fromUtf8("\xc3\xa9\xc3\xa9").toUtf8();
        const PLAYBACK_QUERY cut = CRecordQuery::DeviceQuery(false, 0, 1, 0, Utc(2023, 1, 1, 0, 0, 0),
                                                             Utc(2023, 1, 1, 1, 0, 0), 0, longAddress);
        const QByteArray bytes = Bytes(cut);
        QCOMPARE(bytes.mid(40, 255), QByteArray(254, 'a') + '\0');
        QCOMPARE(bytes.mid(296, 4), QByteArray(4, '\0'));
    }

    void recordTypeCodes_data()
    {
        QTest::addColumn<int>("data");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("picture");
        QTest::newRow("all") << 0 << 0 << 10;
        QTest::newRow("time") << 1 << 3 << 13;
        QTest::newRow("manual") << 2 << 4 << 14;
        QTest::newRow("alarm") << 3 << 1 << 11;
        QTest::newRow("motion") << 4 << 2 << 12;
        QTest::newRow("intelligent") << 5 << 5 << 15;
        QTest::newRow("unknown") << 9 << 0 << 10;
    }
    void recordTypeCodes()
    {
        QFETCH(int, data);
        QFETCH(int, code);
        QFETCH(int, picture);
        QCOMPARE(CRecordQuery::RecordTypeCode(data, false), code);
        QCOMPARE(CRecordQuery::RecordTypeCode(data, true), picture);
    }

    void timeRules_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("refusal");
        const QDate day(2024, 1, 4);
        const QString earlier = QStringLiteral("PlayBack.End time earlier than the start time!");
        const QString sameDay = QStringLiteral("PlayBack.Start time and end times need to be on the same day!");
        QTest::newRow("equal") << QDateTime(day, QTime(10, 0)) << QDateTime(day, QTime(10, 0)) << earlier;
        QTest::newRow("reversed") << QDateTime(day, QTime(11, 0)) << QDateTime(day, QTime(10, 0)) << earlier;
        QTest::newRow("two days") << QDateTime(day, QTime(10, 0)) << QDateTime(day.addDays(1), QTime(9, 0)) << sameDay;
        QTest::newRow("as built") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << QDateTime(day, QTime(23, 59, 59))
                                  << sameDay;
        QTest::newRow("whole day") << QDateTime(day, QTime(0, 0)) << QDateTime(day, QTime(23, 59, 59)) << QString();
    }
    void timeRules()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, refusal);
        QCOMPARE(CRecordQuery::CheckTimes(start, end), refusal);
    }

    // Ticking a tenth channel unticks the one ticked first; the list keeps the newest nine in
    // ticking order, and a channel ticked again goes to the end.
    // A page of the local search ends before the second the next page starts in: the rows of that
    // second go to the next page only, none is listed twice or left out; more rows of one second
    // than a page holds still make a whole page.
    void pageEndsBeforeTheNextStart_data()
    {
        QTest::addColumn<QList<int>>("starts"); // of the rows found, in order (a page and one more)
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("moreFrom");
        QList<int> distinct;
        for (int i = 0; i <= CRecordQuery::kLargestCount; ++i)
            distinct << 1000 + i;
        QTest::newRow("every start its own") << distinct << CRecordQuery::kLargestCount << 1320;
        QList<int> shared = distinct;
        shared[CRecordQuery::kLargestCount - 2] = shared[CRecordQuery::kLargestCount - 1] =
            shared[CRecordQuery::kLargestCount];
        QTest::newRow("the last two in the next one's second") << shared << CRecordQuery::kLargestCount - 2 << 1320;
        QTest::newRow("one second alone")
            << QList<int>(CRecordQuery::kLargestCount + 1, 7000) << CRecordQuery::kLargestCount << 7000;
        QTest::newRow("everything listed") << distinct.mid(0, 12) << 12 << 0;
    }
    void pageEndsBeforeTheNextStart()
    {
        QFETCH(QList<int>, starts);
        QFETCH(int, listed);
        QFETCH(int, moreFrom);
        QVector<VG_Record_File_Info> rows(CRecordQuery::kLocalAsk);
        for (int i = 0; i < starts.size(); ++i)
            rows[i].startTime = starts[i];
        const CRecordQuery::LocalPage page = CRecordQuery::PageOf(rows, int(starts.size()));
        QCOMPARE(page.listed, listed);
        QCOMPARE(page.moreFrom, qint32(moreFrom));
    }

    void tickingKeepsNewestNine()
    {
        CPlaybackMenuwnd panel(nullptr, CPlaybackMenuwnd::kDevicePanel, Env());
        QList<CTickedChannels::Key> expected;
        for (int ch = 0; ch < 10; ++ch) {
            QTreeWidgetItem* item = Channel(&panel, 12, ch);
            QVERIFY2(item, qPrintable(QString::number(ch)));
            item->setCheckState(0, Qt::Checked);
            expected.append({12, ch});
        }
        expected.removeFirst();
        QCOMPARE(panel.Ticked().Keys(), expected);
        QCOMPARE(Channel(&panel, 12, 0)->checkState(0), Qt::Unchecked);
        QCOMPARE(Channel(&panel, 12, 1)->checkState(0), Qt::Checked);

        Channel(&panel, 12, 4)->setCheckState(0, Qt::Unchecked);
        expected.removeAll({12, 4});
        QCOMPARE(panel.Ticked().Keys(), expected);
        Channel(&panel, 12, 4)->setCheckState(0, Qt::Checked);
        expected.append({12, 4});
        QCOMPARE(panel.Ticked().Keys(), expected);

        // A device that logs out takes its channels out of the list.
        Channel(&panel, 10, 0)->setCheckState(0, Qt::Checked);
        panel.slot_delDeviceToPlaybackDlg(12, 0);
        QCOMPARE(panel.Ticked().Keys(), (QList<CTickedChannels::Key>{{10, 0}}));
        QVERIFY(!panel.FindDeviceItem(12, 0));
    }

    // A device that drops and logs in again comes back in its place among the devices, open if it
    // was open, with its channels ticked as they were, so the next search still has them.
    void reconnectKeepsTheTree()
    {
        // 14 joins 12 in the root group for this test.
        store.store->UpdateDevice(14, [](DEVICE_INFO& d) { d.OrgID = 0; });
        const auto back = qScopeGuard([this] { store.store->UpdateDevice(14, [](DEVICE_INFO& d) { d.OrgID = 2; }); });
        CPlaybackMenuwnd panel(nullptr, CPlaybackMenuwnd::kDevicePanel, Env());
        QTreeWidgetItem* first = panel.FindDeviceItem(12, 0);
        QVERIFY(first && first->parent());
        QTreeWidgetItem* group = first->parent();
        auto devices = [&group] {
            QList<int> out;
            for (int i = 0; i < group->childCount(); ++i)
                if (group->child(i)->data(0, CPlaybackMenuwnd::kRoleKind).toInt() == CPlaybackMenuwnd::kDeviceItem)
                    out.append(group->child(i)->data(0, CPlaybackMenuwnd::kRoleId).toInt());
            return out;
        };
        const QList<int> order = devices();
        QCOMPARE(order, (QList<int>{12, 14}));
        first->setExpanded(true);
        Channel(&panel, 10, 2)->setCheckState(0, Qt::Checked);
        Channel(&panel, 12, 1)->setCheckState(0, Qt::Checked);
        Channel(&panel, 12, 3)->setCheckState(0, Qt::Checked);

        for (int round = 0; round < 2; ++round) {
            store.SetLogin(12, 0, 0);
            panel.slot_delDeviceToPlaybackDlg(12, 0);
            QVERIFY(!panel.FindDeviceItem(12, 0));
            QCOMPARE(panel.Ticked().Keys(), (QList<CTickedChannels::Key>{{10, 2}}));
            store.SetLogin(12, 112, 2);
            panel.slot_insertDeviceToPlaybackDlg(12);
            QCOMPARE(devices(), order);
            QVERIFY(panel.FindDeviceItem(12, 0)->isExpanded());
            QVERIFY(!panel.FindDeviceItem(14, 0)->isExpanded());
            for (int ch : {0, 1, 2, 3})
                QCOMPARE(Channel(&panel, 12, ch)->checkState(0), ch == 1 || ch == 3 ? Qt::Checked : Qt::Unchecked);
            QCOMPARE(panel.Ticked().Keys(), (QList<CTickedChannels::Key>{{10, 2}, {12, 1}, {12, 3}}));
        }
    }

    // Both panels follow the main window's device notices: the device panel lists a device that
    // logs in and drops one that logs out, both rename a changed device and drop a deleted one.
    void panelsFollowDeviceNotices()
    {
        COrganizationSignals notices;
        CPlaybackEnv env = Env();
        env.followWindow = true;
        env.windowSignals = &notices;
        store.SetLogin(12, 0, 0);
        CPlaybackMenuwnd devices(nullptr, CPlaybackMenuwnd::kDevicePanel, env);
        CPlaybackMenuwnd local(nullptr, CPlaybackMenuwnd::kLocalPanel, env);
        QVERIFY(!devices.FindDeviceItem(12, 0));
        QVERIFY(local.FindDeviceItem(12, 0));

        store.SetLogin(12, 112, 2);
        emit notices.sig_LoginDevice(12);
        QVERIFY(devices.FindDeviceItem(12, 0));
        QVERIFY(Channel(&devices, 12, 3));

        const QString oldName = QString::fromUtf8(store.store->GetDevice(10)->DevName);
        store.store->UpdateDevice(10, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "Renamed", sizeof d.DevName); });
        const auto back = qScopeGuard([&] {
            store.store->UpdateDevice(
                10, [&](DEVICE_INFO& d) { qstrncpy(d.DevName, oldName.toUtf8().constData(), sizeof d.DevName); });
        });
        emit notices.sig_UpdateDevice(10);
        QCOMPARE(devices.FindDeviceItem(10, 0)->text(0), QStringLiteral("Renamed"));
        QCOMPARE(local.FindDeviceItem(10, 0)->text(0), QStringLiteral("Renamed"));

        store.SetLogin(12, 0, 0);
        emit notices.sig_LogoutDevice(12, 0);
        QVERIFY(!devices.FindDeviceItem(12, 0));
        QVERIFY(local.FindDeviceItem(12, 0));

        emit notices.sig_DelDevice(10, 0);
        QVERIFY(!devices.FindDeviceItem(10, 0));
        QVERIFY(!local.FindDeviceItem(10, 0));
    }

    // The local panel offers four record types, Manual selected, and no check boxes.
    void localPanelHasNoTicks()
    {
        CPlaybackMenuwnd panel(nullptr, CPlaybackMenuwnd::kLocalPanel, Env());
        auto* types = panel.findChild<QComboBox*>(QStringLiteral("cmbRecordType"));
        QCOMPARE(types->count(), 4);
        QCOMPARE(types->currentData().toInt(), 2);
        QCOMPARE(panel.RecordTypeCode(), 4);
        QTreeWidgetItem* item = Channel(&panel, 10, 0);
        QVERIFY(item);
        QVERIFY(!item->data(0, Qt::CheckStateRole).isValid());
        // Every device of the store is listed, also one that is not logged in; a device whose
        // group cannot be placed (its parent group is missing) is not.
        store.SetLogin(12, 0, 0);
        CPlaybackMenuwnd again(nullptr, CPlaybackMenuwnd::kLocalPanel, Env());
        QVERIFY(again.FindDeviceItem(12, 0));
        QVERIFY(!again.FindDeviceItem(14, 0));
        CPlaybackMenuwnd devices(nullptr, CPlaybackMenuwnd::kDevicePanel, Env());
        QVERIFY(!devices.FindDeviceItem(12, 0));
        QVERIFY(devices.FindDeviceItem(10, 0));
    }

    // The batch notices reach both panels through typed connections: devices added as one change
    // appear in the local panel, and devices deleted as one change leave either panel.
    void panelsFollowBatchNotices_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("local panel") << int(CPlaybackMenuwnd::kLocalPanel);
        QTest::newRow("device panel") << int(CPlaybackMenuwnd::kDevicePanel);
    }
    void panelsFollowBatchNotices()
    {
        QFETCH(int, mode);
        COrganizationSignals notices;
        CPlaybackEnv env = Env();
        env.followWindow = true;
        env.windowSignals = &notices;
        CPlaybackMenuwnd panel(nullptr, mode, env);
        QVector<DEVICE_INFO> list(2);
        for (int i = 0; i < list.size(); ++i) {
            std::snprintf(list[i].Adress, sizeof list[i].Adress, "10.5.0.%d", i + 1);
            list[i].Port = 80;
            list[i].TotalChannel = 2;
            list[i].OrgID = 1;
        }
        QVector<int> ids;
        QCOMPARE(store.store->AddDevices(list, &ids), 0);
        const auto gone = qScopeGuard([&] { store.store->DeleteDevices(ids, false); });
        if (mode == CPlaybackMenuwnd::kLocalPanel) {
            emit notices.sig_AddDevices(ids);
        } else {
            for (int id : ids) {
                store.SetLogin(id, 300 + id, 2);
                emit notices.sig_LoginDevice(id);
            }
        }
        for (int id : ids)
            QVERIFY(panel.FindDeviceItem(id, 0));
        emit notices.sig_DelDevices({ids[0], 10, ids[1]});
        for (int id : {ids[0], ids[1], 10})
            QVERIFY(!panel.FindDeviceItem(id, 0));
        QVERIFY(panel.FindDeviceItem(12, 0));
    }

    // Channels are matched by their number: a rights gap makes no duplicate, and a channel that
    // goes away on a refresh leaves the ticked list with its item.
    void refreshMatchesByChannel()
    {
        ctx->bAdministrator = false;
        ctx->mapChannelRight.insert(QStringLiteral("10:0"), QStringLiteral("2"));
        ctx->mapChannelRight.insert(QStringLiteral("10:2"), QStringLiteral("2"));
        ctx->mapChannelRight.insert(QStringLiteral("10:3"), QStringLiteral("6"));
        CPlaybackMenuwnd panel(nullptr, CPlaybackMenuwnd::kDevicePanel, Env());
        QTreeWidgetItem* dev = panel.FindDeviceItem(10, 0);
        QVERIFY(dev);
        auto channels = [dev] {
            QList<int> out;
            for (int i = 0; i < dev->childCount(); ++i)
                out.append(dev->child(i)->data(0, CPlaybackMenuwnd::kRoleId).toInt());
            return out;
        };
        QCOMPARE(channels(), (QList<int>{0, 2, 3}));
        Channel(&panel, 10, 2)->setCheckState(0, Qt::Checked);
        Channel(&panel, 10, 3)->setCheckState(0, Qt::Checked);
        panel.slot_UpDateDevice(10);
        QCOMPARE(channels(), (QList<int>{0, 2, 3}));
        QCOMPARE(Channel(&panel, 10, 2)->checkState(0), Qt::Checked);

        store.store->UpdateDevice(10, [](DEVICE_INFO& d) { d.TotalChannel = 3; });
        panel.slot_UpDateDevice(10);
        QCOMPARE(channels(), (QList<int>{0, 2}));
        QCOMPARE(panel.Ticked().Keys(), (QList<CTickedChannels::Key>{{10, 2}}));
        store.store->UpdateDevice(10, [](DEVICE_INFO& d) { d.TotalChannel = 4; });
        panel.slot_UpDateDevice(10);
        QCOMPARE(channels(), (QList<int>{0, 2, 3}));
        QCOMPARE(Channel(&panel, 10, 3)->checkState(0), Qt::Unchecked);
    }

    // Two ticked channels are asked one after the other; the second query goes out only after
    // the answer to the first, the first answer fills the results, the search button comes back
    // after the last; an answer to a replaced search is dropped; a refused query says so and the
    // chain goes on.
    void chainAcrossChannels()
    {
        CPlayBackWidget page(nullptr, Env());
        page.show();
        CPlaybackMenuwnd* panel = page.DevicePanel();
        const QDate day(2024, 1, 4);
        SetDay(panel, day);
        Channel(panel, 10, 0)->setCheckState(0, Qt::Checked);
        Channel(panel, 12, 1)->setCheckState(0, Qt::Checked);
        QSignalSpy searched(panel, &CPlaybackMenuwnd::sig_Searched);
        QPushButton* search = SearchButton(panel);
        // The panel fits the page's left column: the button is not cut off.
        QVERIFY(search->mapTo(panel, QPoint(search->width(), 0)).x() <= panel->width());
        QTest::mouseClick(search, Qt::LeftButton);
        QCOMPARE(posted.size(), 1);
        QVERIFY(!search->isEnabled());
        QCOMPARE(searched.size(), 1);
        QCOMPARE(searched.at(0).at(3).toInt(), 2);
        const int first = posted.at(0);
        PLAYBACK_QUERY q;
        QCOMPARE(sessions->GetQuery(first, q), 0);
        QCOMPARE(q.deviceId, 10);
        QCOMPARE(q.channel, 0);
        QCOMPARE(q.reserved1, quint8(0));
        QCOMPARE(q.startTime, qint32(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch()));
        QCOMPARE(q.endTime, qint32(QDateTime(day, QTime(23, 59, 59)).toSecsSinceEpoch()));

        VG_Record_Result_Info answer;
        answer.entries = {Entry(10, 0, QDateTime(day, QTime(1, 0)), 1740),
                          Entry(10, 0, QDateTime(day, QTime(1, 30)), 1740)};
        answer.totalCount = 2;
        sessions->SetRecordList(first, answer);
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, first), Reply(0));
        QCOMPARE(posted.size(), 2);
        QVERIFY(!search->isEnabled());
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 2);
        const int second = posted.at(1);
        QCOMPARE(sessions->GetQuery(second, q), 0);
        QCOMPARE(q.deviceId, 12);
        QCOMPARE(q.channel, 1);

        // The second channel's answer stays stored; it does not replace the first's rows.
        VG_Record_Result_Info other;
        other.entries = {Entry(12, 1, QDateTime(day, QTime(5, 0)), 600)};
        sessions->SetRecordList(second, other);
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, second), Reply(0));
        QCOMPARE(posted.size(), 2);
        QVERIFY(search->isEnabled());
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 2);
        // A click on the second ticked channel shows its answer.
        panel->slot_itemClick(Channel(panel, 12, 1), 0);
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 1);

        // A new search replaces the chain: a late answer to the old one is dropped.
        QTest::mouseClick(search, Qt::LeftButton);
        QCOMPARE(posted.size(), 3);
        const int third = posted.at(2);
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, second), Reply(0));
        QCOMPARE(posted.size(), 3);
        QVERIFY(sessions->GetQuery(second, q) != 0);

        // A refused query names the device and channel, and the chain continues.
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, third), Reply(-1));
        QCOMPARE(messages.size(), 1);
        // (by its title, as its windows name it)
        QCOMPARE(messages.at(0),
                 QStringLiteral("Cam A:") + Tr("Channel") + QStringLiteral("1:") + Tr("PlayBack.Query Failed!"));
        QCOMPARE(posted.size(), 4);
        QVERIFY(sessions->GetQuery(third, q) != 0);
        // An empty answer says so and clears the rows; it was the last channel.
        const int fourth = posted.at(3);
        sessions->SetRecordList(fourth, VG_Record_Result_Info());
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, fourth), Reply(0));
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(1),
                 QStringLiteral("10.0.0.2:") + Tr("Channel") + QStringLiteral("2:") + Tr("PlayBack.No record!"));
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 0);
        QCOMPARE(posted.size(), 4);
        QVERIFY(search->isEnabled());
    }

    // One ticked channel in picture mode carries the combo's code plus 10; several carry 9 and
    // each device's cloud flag.
    void pictureSearchCodes()
    {
        CPlaybackMenuwnd panel(nullptr, CPlaybackMenuwnd::kDevicePanel, Env());
        panel.show();
        SetDay(&panel, QDate(2024, 1, 4));
        auto* types = panel.findChild<QComboBox*>(QStringLiteral("cmbRecordType"));
        types->setCurrentIndex(types->findData(1));
        QTest::mouseClick(panel.findChild<QRadioButton*>(QStringLiteral("rdoPicture")), Qt::LeftButton);
        QCOMPARE(panel.RecordTypeCode(), 13);
        Channel(&panel, 10, 1)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(SearchButton(&panel), Qt::LeftButton);
        PLAYBACK_QUERY q;
        QCOMPARE(posted.size(), 1);
        QCOMPARE(sessions->GetQuery(posted.last(), q), 0);
        QCOMPARE(q.recordType, 13);
        QCOMPARE(q.pictureMode, quint8(1));

        store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.LoginValue8 = 1; });
        Channel(&panel, 12, 0)->setCheckState(0, Qt::Checked);
        panel.EnableSearch(true);
        QTest::mouseClick(SearchButton(&panel), Qt::LeftButton);
        QCOMPARE(posted.size(), 2);
        QCOMPARE(sessions->GetQuery(posted.last(), q), 0);
        QCOMPARE(q.recordType, 9);
        QCOMPARE(q.deviceId, 10);
        panel.SendNextQuery();
        QCOMPARE(posted.size(), 3);
        QCOMPARE(sessions->GetQuery(posted.last(), q), 0);
        QCOMPARE(q.deviceId, 12);
        QCOMPARE(q.reserved1, quint8(1));
        store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.LoginValue8 = 0; });
        QCOMPARE(panel.GetQueryId(0, false), posted.at(1));
        QCOMPARE(panel.GetQueryId(5, false), 0);

        // Refused: the start-up dates are not one day.
        CPlaybackMenuwnd fresh(nullptr, CPlaybackMenuwnd::kDevicePanel, Env());
        fresh.show();
        Channel(&fresh, 10, 0)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(SearchButton(&fresh), Qt::LeftButton);
        QCOMPARE(posted.size(), 3);
        // The start editor is on its first day, the finish editor on today.
        QVERIFY2(messages.last() == Tr("PlayBack.Start time and end times need to be on the same day!")
                     || messages.last() == Tr("PlayBack.End time earlier than the start time!"),
                 qPrintable(messages.last()));
        QVERIFY(SearchButton(&fresh)->isEnabled());
    }

    // The local panel searches the recording index on disk: the channel's rows of that type and
    // day whose files exist; a row whose file is not there (its folder not mounted, or the file
    // taken away) stays in the index and comes back with its file.
    void localSearchFromIndex()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("rec"));
        auto touch = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("data") == 4;
        };
        const QString a = dir.filePath(QStringLiteral("rec/a.h264"));
        const QString b = dir.filePath(QStringLiteral("rec/b.h264"));
        QVERIFY(touch(a));
        QVERIFY(touch(b));
        const QString gone = dir.filePath(QStringLiteral("unmounted/c.h264"));
        const QString deleted = dir.filePath(QStringLiteral("rec/deleted.h264"));
        CStorageIndex index(dir.path());
        const QDate day(2024, 1, 4);
        auto add = [&](int device, int channel, int type, const QTime& start, const QString& path) {
            VG_Record_File_Info r = Entry(device, channel, QDateTime(day, start), 600);
            r.recordType = quint8(type);
            Inner_Msg_t::SetBlockText(r.filePath, path.toUtf8());
            Inner_Msg_t::SetBlockText(r.address, "10.0.0.1");
            return index.InsertRecord(r);
        };
        QVERIFY(add(10, 1, 4, QTime(10, 0), a));
        QVERIFY(add(10, 1, 4, QTime(11, 0), b));
        QVERIFY(add(10, 2, 4, QTime(10, 0), a));       // another channel
        QVERIFY(add(10, 1, 3, QTime(10, 0), a));       // a timed recording
        QVERIFY(add(10, 1, 4, QTime(12, 0), gone));    // folder missing
        QVERIFY(add(10, 1, 4, QTime(13, 0), deleted)); // file deleted outside

        CPlayBackWidget page(nullptr, Env(&index));
        CPlaybackMenuwnd* panel = LocalPanelOn(page, day);
        QVERIFY(panel->isVisible());
        QSignalSpy shown(panel, &CPlaybackMenuwnd::sig_ShowSearchResults);
        QVERIFY(Search(panel));
        QCOMPARE(shown.size(), 1);
        QTableWidget* table = page.ResultsDialog()->Table();
        QCOMPARE(table->rowCount(), 2);
        VG_Record_File_Info e;
        QVERIFY(page.ResultsDialog()->RowEntry(1, &e));
        QCOMPARE(e.startTime, qint32(QDateTime(day, QTime(11, 0)).toSecsSinceEpoch()));
        QCOMPARE(e.sourceKind, quint8(1));
        QVERIFY(!table->cellWidget(0, 3)->findChild<QPushButton*>(QStringLiteral("btnDownload")));
        QVERIFY(page.ResultsDialog()->findChild<QPushButton*>(QStringLiteral("btnDownSeleted"))->isHidden());
        QCOMPARE(page.ResultsDialog()->RecordSource(), 1);

        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("unmounted")));
        QVERIFY(touch(gone));
        QVERIFY(touch(deleted));
        QVERIFY(Search(panel));
        QCOMPARE(table->rowCount(), 4);

        // Nothing found: the operator is told, the rows are gone.
        messages.clear();
        SetDay(panel, day.addDays(-1));
        QVERIFY(Search(panel));
        QCOMPARE(messages, QStringList{Tr("PlayBack.There is no record!")});
        QCOMPARE(table->rowCount(), 0);
    }

    // 400 recordings in a day, entered in no order: the search lists the first 320 by recording
    // time and says that more exist; "Show the next ones" lists the other 80 from where the first
    // page stopped. Every recording of the day is seen, once.
    void localSearchOf400Recordings()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CStorageIndex index(dir.path());
        const QDate day(2024, 1, 4);
        const qint64 t0 = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
        QVector<int> order(400);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("rec")));
        for (int i : order) {
            const QString path = dir.filePath(QStringLiteral("rec/%1.h264").arg(i));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("data") == 4);
            f.close();
            VG_Record_File_Info r = Entry(10, 1, QDateTime::fromSecsSinceEpoch(t0 + i * 48), 47);
            r.recordType = 4;
            Inner_Msg_t::SetBlockText(r.filePath, path.toUtf8());
            QVERIFY(index.InsertRecord(r));
        }
        CPlayBackWidget page(nullptr, Env(&index));
        CPlaybackMenuwnd* panel = LocalPanelOn(page, day);
        CSeachResultsDialog* results = page.ResultsDialog();
        QTableWidget* table = results->Table();
        QList<qint32> seen;
        const auto collect = [&] {
            for (int row = 0; row < table->rowCount(); ++row) {
                VG_Record_File_Info e;
                if (results->RowEntry(row, &e))
                    seen << e.startTime;
            }
        };
        QVERIFY(Search(panel));
        QCOMPARE(table->rowCount(), CRecordQuery::kLargestCount);
        collect();
        QVERIFY(!results->MoreNotice()->isHidden());
        QVERIFY(results->MoreNotice()->text().contains(QStringLiteral("04:15:12"))); // the last listed
        QVERIFY(!results->MoreButton()->isHidden());
        QTest::mouseClick(results->MoreButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 80, 30000);
        QVERIFY(!panel->LocalSearch()->Searching());
        collect();
        QVERIFY(results->MoreNotice()->isHidden());
        QVERIFY(results->MoreButton()->isHidden());
        QCOMPARE(seen.size(), 400);
        for (int i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], qint32(t0 + i * 48));
    }

    // A channel with 20,000 recordings in the day: the search's query runs on the index's thread,
    // never the window's. While the query is held the window's events go on, the panel says that
    // it searches and lists nothing of before; then the first page comes, with more to show.
    void localSearchOffTheWindowThread()
    {
        CopiesIndex index;
        QVERIFY(index.Make());
        const QDate day(2024, 1, 4);
        QVERIFY(index.Enter(day, 20000));

        CPlayBackWidget page(nullptr, Env(index.index.get()));
        CPlaybackMenuwnd* panel = LocalPanelOn(page, day);
        QTableWidget* table = page.ResultsDialog()->Table();
        auto* searching = panel->findChild<QLabel*>(QStringLiteral("spacebtn"));
        QVERIFY(searching);
        QSemaphore release;
        QMutex mutex;
        QList<QThread*> ranOn;
        panel->LocalSearch()->SetQuerySeen([&](const PLAYBACK_QUERY&) {
            {
                QMutexLocker lock(&mutex);
                ranOn << QThread::currentThread();
            }
            // Bounded: a query on the window's thread fails here instead of hanging.
            release.tryAcquire(1, 20000);
        });
        const auto queries = [&] {
            QMutexLocker lock(&mutex);
            return ranOn.size();
        };
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start();

        QTest::mouseClick(SearchButton(panel), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(queries(), 1, 30000);
        const int before = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= before + 10, 30000);
        QVERIFY(panel->LocalSearch()->Searching());
        QCOMPARE(searching->text(), Tr("PlayBack.Searching"));
        QVERIFY(searching->isVisible());
        QCOMPARE(table->rowCount(), 0);

        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->LocalSearch()->Searching(), 30000);
        QCOMPARE(queries(), 1);
        QVERIFY(ranOn.first() != QThread::currentThread());
        QVERIFY(searching->text().isEmpty());
        QCOMPARE(table->rowCount(), CRecordQuery::kLargestCount);
        QVERIFY(!page.ResultsDialog()->MoreButton()->isHidden());
        QVERIFY(messages.isEmpty());
    }

    // A look held by another folder that does not answer (a share gone from the network) holds no
    // search: the panel's search is answered meanwhile, while the look still waits for its folder.
    void localSearchWhileAnotherFolderIsHeld()
    {
        CopiesIndex index;
        QVERIFY(index.Make());
        const QDate day(2024, 1, 4);
        QVERIFY(index.Enter(day, 3));
        struct Share
        {
            QMutex mutex;
            QWaitCondition changed;
            bool held = false;
            bool open = false;
        };
        const auto share = std::make_shared<Share>();
        const auto release = [share] {
            QMutexLocker lock(&share->mutex);
            share->open = true;
            share->changed.wakeAll();
        };
        const auto answers = qScopeGuard(release);
        index.index->Later(index.dir.filePath(QStringLiteral("share")), [share] {
            QMutexLocker lock(&share->mutex);
            share->held = true;
            share->changed.wakeAll();
            // Bounded, so that a fault ends the test instead of holding it.
            QDeadlineTimer bound(20000);
            while (!share->open && !bound.hasExpired())
                share->changed.wait(&share->mutex, bound);
        });
        const auto held = [share] {
            QMutexLocker lock(&share->mutex);
            return share->held && !share->open;
        };
        QTRY_VERIFY_WITH_TIMEOUT(held(), 10000);

        CPlayBackWidget page(nullptr, Env(index.index.get()));
        CPlaybackMenuwnd* panel = LocalPanelOn(page, day);
        QTest::mouseClick(SearchButton(panel), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->LocalSearch()->Searching(), 10000);
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 3);
        QVERIFY(held());
    }

    // Searches asked while one runs: only the newest one's answer is shown (the held one's never),
    // and one superseded before it began never runs.
    void newerLocalSearchSupersedes()
    {
        CopiesIndex index;
        QVERIFY(index.Make());
        const QDate first(2024, 1, 2);
        const QDate second(2024, 1, 3);
        const QDate newest(2024, 1, 4);
        QVERIFY(index.Enter(first, 3));
        QVERIFY(index.Enter(second, 4));
        QVERIFY(index.Enter(newest, 5));

        CPlayBackWidget page(nullptr, Env(index.index.get()));
        CPlaybackMenuwnd* panel = LocalPanelOn(page, first);
        QTableWidget* table = page.ResultsDialog()->Table();
        QSemaphore release;
        QMutex mutex;
        QList<QDate> asked;
        panel->LocalSearch()->SetQuerySeen([&](const PLAYBACK_QUERY& ask) {
            {
                QMutexLocker lock(&mutex);
                asked << QDateTime::fromSecsSinceEpoch(ask.startTime).date();
            }
            release.tryAcquire(1, 20000);
        });
        const auto seen = [&] {
            QMutexLocker lock(&mutex);
            return asked;
        };
        QSignalSpy answered(panel->LocalSearch(), &CLocalRecordSearch::sig_Answered);

        QTest::mouseClick(SearchButton(panel), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(seen(), QList<QDate>{first}, 30000);
        SetDay(panel, second);
        QTest::mouseClick(SearchButton(panel), Qt::LeftButton);
        SetDay(panel, newest);
        QTest::mouseClick(SearchButton(panel), Qt::LeftButton);
        QVERIFY(panel->LocalSearch()->Searching());
        release.release(3);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->LocalSearch()->Searching(), 30000);
        QCOMPARE(seen(), (QList<QDate>{first, newest}));
        QCOMPARE(answered.size(), 1);
        QCOMPARE(table->rowCount(), 5);
        VG_Record_File_Info e;
        QVERIFY(page.ResultsDialog()->RowEntry(0, &e));
        QCOMPARE(QDateTime::fromSecsSinceEpoch(e.startTime).date(), newest);
        // The held search's answer came before the newest one's and was let go.
        QCoreApplication::processEvents();
        QCOMPARE(answered.size(), 1);
        QCOMPARE(table->rowCount(), 5);
    }

    // Recordings whose disk is not there now (its empty mount point left) are not listed and not
    // forgotten: the search says so instead of "no record", and lists them once the disk is back.
    void localSearchOfADiskNotThere()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CStorageIndex index(dir.path());
        const QDate day(2024, 1, 4);
        const QString folder = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 2; ++i) {
            const QString path = folder + QStringLiteral("/%1.h264").arg(i);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("data") == 4);
            VG_Record_File_Info r = Entry(10, 1, QDateTime(day, QTime(1 + i, 0)), 60);
            r.recordType = 4;
            Inner_Msg_t::SetBlockText(r.filePath, path.toUtf8());
            QVERIFY(index.InsertRecord(r));
        }
        CPlayBackWidget page(nullptr, Env(&index));
        CPlaybackMenuwnd* panel = LocalPanelOn(page, day);
        QVERIFY(Search(panel));
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 2);

        index.SetFileLook([&](const QString& path, struct stat* st) {
            if (path.startsWith(folder + '/'))
                return ENOENT;
            const int error = ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
            if (path == folder)
                st->st_dev += 1; // the root file system under the mount point
            return error;
        });
        messages.clear();
        QVERIFY(Search(panel));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QDir::toNativeSeparators(folder))
                     && messages.first().contains(QStringLiteral("not there")),
                 qPrintable(messages.first()));
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 0);

        index.SetFileLook(nullptr);
        messages.clear();
        QVERIFY(Search(panel));
        QVERIFY(messages.isEmpty());
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 2);
    }

    // A search while another program holds the recording index answers at once that the index is
    // in use, instead of waiting for it or saying there is nothing; on a file system that refuses
    // file locks, where SQLite says the same, it names that refusal instead of a later moment.
    void localSearchWhileIndexHeld_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("said");
        QTest::newRow("held by another program")
            << false << "PlayBack.The recording index is in use by another program; search again in a moment.";
        QTest::newRow("the file system refuses locks")
            << true
            << "PlayBack.The file system of the data folder refuses file locks, so the recording index cannot be "
               "searched there. Move the data folder to a local disk.";
    }
    void localSearchWhileIndexHeld()
    {
        QFETCH(bool, refused);
        QFETCH(QString, said);
        if (refused && !CLockRefusal::Available())
            QSKIP("the lock-refusing file system is not preloaded");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CStorageIndex index(dir.path());
        const QDate day(2024, 1, 4);
        CPlayBackWidget page(nullptr, Env(&index));
        CPlaybackMenuwnd* panel = LocalPanelOn(page, day);
        std::unique_ptr<HeldDatabase> held;
        std::unique_ptr<CLockRefusal> refusal;
        if (refused) {
            refusal = std::make_unique<CLockRefusal>(dir.path());
        } else {
            held = std::make_unique<HeldDatabase>(dir.path(), QStringLiteral("StoryageInfo.db"));
            QVERIFY(held->held());
        }
        messages.clear();
        QElapsedTimer took;
        took.start();
        QVERIFY(Search(panel));
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(messages, QStringList{Tr(said.toUtf8().constData())});
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 0);
    }

    // Playing by time takes the ticked channels that have an answer, at most nine.
    void timePlayList()
    {
        CPlaybackMenuwnd panel(nullptr, CPlaybackMenuwnd::kDevicePanel, Env());
        const QDate day(2024, 1, 4);
        SetDay(&panel, day);
        Time_Play_Info_t requests[9];
        bool several = true;
        QCOMPARE(panel.GetTimePlayList(requests, 8, 0, 0, &several), 0);
        QCOMPARE(messages.last(), Tr("PlayBack.Please select channel to play!"));
        for (int ch = 0; ch < 3; ++ch)
            Channel(&panel, 12, ch)->setCheckState(0, Qt::Checked);
        VG_Record_Result_Info answer;
        answer.entries = {Entry(12, 2, QDateTime(day, QTime(1, 0)), 60)};
        sessions->SetRecordList(900, answer);
        PLAYBACK_QUERY q;
        q.deviceId = 12;
        q.channel = 2;
        sessions->SetQuery(900, q);
        QCOMPARE(panel.GetTimePlayList(requests, 8, 30, 0, &several), 1);
        QVERIFY(!several);
        QCOMPARE(requests[0].deviceId, 12);
        QCOMPARE(requests[0].channel, 2);
        QCOMPARE(requests[0].rangeStart, qint32(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch()));
        QCOMPARE(requests[0].playFrom, qint32(QDateTime(day, QTime(8, 30)).toSecsSinceEpoch()));
        QCOMPARE(requests[0].rangeEnd, qint32(QDateTime(day, QTime(23, 59, 59)).toSecsSinceEpoch()));
        QCOMPARE(panel.GetTimePlayList(requests, 23, 59, 59, &several), 0);
        QCOMPARE(messages.last(), Tr("PlayBack.The set time is error!"));
    }
};

QTEST_MAIN(TestPlaybackQuery)
#include "test_playbackquery.moc"
