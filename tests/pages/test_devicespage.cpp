#include "devicesfixture.h"

#include "pages/cloud/logincir.h"
#include "pages/cloud/loginnuvola.h"
#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/logintrytimes.h"
#include "pages/devices/deviceadddialog.h"
#include "pages/devices/deviceswidget.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/iconbutton.h"
#include "widgets/porttable.h"
#include "widgets/skinicons.h"
#include "widgets/tablepositions.h"

#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>

using W = CDevicesWidget;

// The Devices page over a store of thirteen devices: which tab and table lists each, what a row
// shows, how the main window's add, delete, update, login and logout relay keep the rows and
// the counters, the check-all header, the batch delete and the row commands.
class TestDevicesPage : public QObject
{
    Q_OBJECT
    DevicesFixture f;

    std::unique_ptr<W> Page()
    {
        auto p = std::make_unique<W>(nullptr, f.Env());
        p->resize(1000, 600);
        p->show();
        return p;
    }
    static QList<int> Ids(const CPortTable* t)
    {
        QList<int> ids;
        for (int r = 0; r < t->rowCount(); ++r)
            ids << int(t->item(r, 1)->data(W::kIdRole).toLongLong());
        return ids;
    }
    // What the cells show (a numbered column shows its row numbers).
    static QStringList Column(const CPortTable* t, int c)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << t->ShownText(r, c);
        return out;
    }
    static QPushButton* RowButton(CPortTable* t, int row, const char* name)
    {
        QWidget* cell = t->cellWidget(row, W::kOperationColumn);
        return cell ? cell->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }
    static QString Translated(const char* key) { return DevicesFixture::Tr(key); }
    // count devices of group 1, "Bulk <i>" at 10.8.<i / 256>.<i % 256>:8000.
    static QVector<DEVICE_INFO> Bulk(int count)
    {
        QVector<DEVICE_INFO> list;
        for (int i = 0; i < count; ++i) {
            DEVICE_INFO d;
            std::snprintf(d.DevName, sizeof d.DevName, "Bulk %d", i);
            std::snprintf(d.Adress, sizeof d.Adress, "10.8.%d.%d", i / 256, i % 256);
            d.Port = 8000;
            d.OrgID = 1;
            list.append(d);
        }
        return list;
    }
    // The state picture of a row is the online (0) or offline (1) column of the two-column strip.
    static bool ShowsIcon(const QTableWidgetItem* item, int column)
    {
        const QPixmap want = CSkinIcons::GetSpriteColumn(
            CAppContext::GetInstance()->strResourceFolder + "/Devices/OnlineState.png", 2, column);
        const QPixmap got = item->icon().pixmap(want.size());
        return !want.isNull()
            && got.toImage().convertToFormat(QImage::Format_ARGB32)
            == want.toImage().convertToFormat(QImage::Format_ARGB32);
    }

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init()
    {
        QVERIFY(f.Reset());
        f.MakeAccountGroups();
    }

    // A long list, one device at a time or as one change: every device gets its row, but only
    // the rows in view (and a screen around them) get their buttons, so the page does not hold
    // thousands of widgets; rows scrolled to get theirs, and the counters follow.
    void longListButtonsFollowTheView_data()
    {
        QTest::addColumn<bool>("asOneChange");
        QTest::newRow("one at a time") << false;
        QTest::newRow("as one change") << true;
    }
    void longListButtonsFollowTheView()
    {
        QFETCH(bool, asOneChange);
        auto p = Page();
        constexpr int kCount = 1000;
        QVector<DEVICE_INFO> list = Bulk(kCount);
        QVector<int> ids;
        QCOMPARE(f.store->AddDevices(list, &ids), 0);
        const int rowsBefore = p->tableAll->rowCount();
        if (asOneChange) {
            emit f.relay.sig_AddDevices(ids);
        } else {
            for (int id : ids)
                emit f.relay.sig_AddDevice(id);
        }
        QCOMPARE(p->tableAll->rowCount(), rowsBefore + kCount);
        QCOMPARE(p->numAllCDevices->text(), QString::number(rowsBefore + kCount));
        int withButtons = 0;
        for (int row = 0; row < p->tableAll->rowCount(); ++row)
            withButtons += p->tableAll->cellWidget(row, W::kOperationColumn) ? 1 : 0;
        QVERIFY2(withButtons <= 3 * W::kEagerButtonRows, qPrintable(QString::number(withButtons)));
        QVERIFY(RowButton(p->tableAll, 0, "btnLogin"));

        const int last = p->FindLocalRow(ids.last());
        QCOMPARE(last, p->tableAll->rowCount() - 1);
        QVERIFY(!RowButton(p->tableAll, last, "btnLogin"));
        p->tableAll->scrollToBottom();
        QVERIFY(RowButton(p->tableAll, last, "btnLogin"));
        QCOMPARE(RowButton(p->tableAll, last, "btnLogin")->toolTip(), Translated("Device.Login"));

        // A login far down the list is shown and counted without walking every row.
        f.SetState(ids.last(), 11, 7);
        emit f.relay.sig_LoginDevice(ids.last());
        QCOMPARE(p->tableAll->item(last, 8)->text(), Translated("Device.Online"));
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("1"));
    }

    // The page's first show over 200 devices builds buttons only for the rows in sight (the
    // rest, a few widgets each, would hold the window's first show); the rows scrolled to get
    // theirs and they work.
    void firstShowBuildsRowButtonsInSight()
    {
        QVector<DEVICE_INFO> list = Bulk(200);
        QVector<int> ids;
        QCOMPARE(f.store->AddDevices(list, &ids), 0);
        auto p = Page();
        CPortTable* t = p->tableAll;
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        QTRY_VERIFY_WITH_TIMEOUT(RowButton(t, std::max(0, t->rowAt(0)), "btnLogin"), 5000);
        QVERIFY(t->rowCount() >= 200);
        const int top = std::max(0, t->rowAt(0));
        const int bottom = t->rowAt(t->viewport()->height() - 1);
        QVERIFY(bottom > top);
        int withButtons = 0;
        for (int row = 0; row < t->rowCount(); ++row)
            withButtons += t->cellWidget(row, W::kOperationColumn) ? 1 : 0;
        const int inSight = bottom - top + 1;
        QVERIFY2(withButtons <= inSight,
                 qPrintable(QStringLiteral("%1 rows with buttons, %2 in sight").arg(withButtons).arg(inSight)));
        for (int row = top; row <= bottom; ++row)
            QVERIFY(RowButton(t, row, "btnLogin"));

        const int last = p->FindLocalRow(ids.last());
        QVERIFY(!RowButton(t, last, "btnLogin"));
        t->scrollToBottom();
        QPushButton* login = RowButton(t, last, "btnLogin");
        QVERIFY(login);
        QVERIFY(login->isVisible() || QTest::qWaitFor([&] { return login->isVisible(); }, 5000));
        QCOMPARE(login->toolTip(), Translated("Device.Login"));
        QVERIFY(RowButton(t, last, "btnModify"));
        QVERIFY(RowButton(t, last, "btndelete"));
    }

    // A header click on a long list: the rows come in the name's order in one pass (the items go
    // straight to their new cells, nothing is re-learnt after), each row keeps its device's id,
    // tick and buttons, the current row follows its device, and the rows now in view have buttons.
    void longListHeaderSortMovesEachRowOnce()
    {
        auto p = Page();
        constexpr int kCount = 1000;
        QVector<DEVICE_INFO> list = Bulk(kCount);
        QVector<int> ids;
        QCOMPARE(f.store->AddDevices(list, &ids), 0);
        emit f.relay.sig_AddDevices(ids);
        CPortTable* t = p->tableAll;
        const int chosen = ids[500];
        t->item(p->FindLocalRow(chosen), 0)->setCheckState(Qt::Checked);
        t->setCurrentCell(p->FindLocalRow(chosen), 1);
        QTRY_VERIFY_WITH_TIMEOUT(RowButton(t, 0, "btnLogin"), 5000);
        const CTablePositions* positions = CTablePositions::Of(t);
        QVERIFY(positions);
        const int relearns = positions->RelearnCount();

        QTest::mouseClick(p->m_pHeader->viewport(), Qt::LeftButton, {},
                          QPoint(p->m_pHeader->sectionViewportPosition(1) + 5, p->m_pHeader->height() / 2));
        QCOMPARE(positions->RelearnCount(), relearns);
        QStringList names = Column(t, 1);
        QStringList sorted = names;
        sorted.sort();
        if (p->m_pHeader->sortIndicatorOrder() == Qt::DescendingOrder)
            std::reverse(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        const QList<int> shown = Ids(t);
        QVERIFY(shown != QList<int>(ids.begin(), ids.end())); // the rows did move
        QCOMPARE(shown.size(), t->rowCount());
        int ticked = 0;
        for (int row = 0; row < shown.size(); ++row) {
            QCOMPARE(p->FindLocalRow(shown[row]), row);
            if (t->item(row, 0)->checkState() == Qt::Checked) {
                QCOMPARE(shown[row], chosen);
                ++ticked;
            }
            if (const QWidget* cell = t->cellWidget(row, W::kOperationColumn))
                QCOMPARE(cell->property(W::kCellDeviceProperty).toLongLong(), qlonglong(shown[row]));
        }
        QCOMPARE(ticked, 1);
        QCOMPARE(t->currentRow(), p->FindLocalRow(chosen));
        const int top = std::max(0, t->rowAt(0));
        QVERIFY(RowButton(t, top, "btnLogin"));
        QVERIFY(RowButton(t, top + 1, "btnLogin"));
    }

    void tabs_data()
    {
        QTest::addColumn<int>("p2p");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("none") << 0 << QStringList{"Device.All Device"};
        QTest::newRow("nuvola") << 0x10 << QStringList{"Device.All Device", "Device.Nuvola"};
        QTest::newRow("cirrus") << 0x20 << QStringList{"Device.All Device", "Device.Cirrus Cloud"};
        QTest::newRow("both") << 0x30 << QStringList{"Device.All Device", "Device.Nuvola", "Device.Cirrus Cloud"};
    }
    void tabs()
    {
        QFETCH(int, p2p);
        QFETCH(QStringList, tabs);
        f.ctx->nP2p = p2p;
        auto p = Page();
        QStringList shown;
        for (int i = 0; i < p->widgetDevice->count(); ++i)
            shown << p->widgetDevice->tabText(i);
        QStringList want;
        for (const QString& k : tabs)
            want << Translated(k.toUtf8().constData());
        QCOMPARE(shown, want);
        QCOMPARE(p->widgetDevice->currentIndex(), 0);
        QCOMPARE(p->nuvoSwnd->currentIndex(), 0);
        QCOMPARE(p->CirSwnd->currentIndex(), 0);
    }

    void membershipAndColumns()
    {
        f.SetState(10, 11, 100);
        f.SetState(11, 12, 0);
        f.SetState(12, 3, 0);
        f.SetState(16, 11, 0);
        auto p = Page();
        // Ascending ids; device 14's group is unknown, so it has no row.
        QCOMPARE(Ids(p->tableAll), (QList<int>{10, 11, 12, 13, 15, 21, 22}));
        QCOMPARE(Ids(p->tableNuvo), (QList<int>{16, 17, 18}));
        QCOMPARE(Ids(p->tableCir), (QList<int>{19, 20}));
        QCOMPARE(p->numAllCDevices->text(), QStringLiteral("7"));
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("2"));
        QCOMPARE(p->RebuildCount(), 1);
        QCOMPARE(p->tableAll->columnCount(), 10);
        QCOMPARE(p->tableCir->columnCount(), 9);

        // Name or address, address, model (unknown SDK 7: Kora), type, port, MAC, group.
        QCOMPARE(Column(p->tableAll, 1),
                 (QStringList{"Cam A", "Domain box", "Serial box", "P2P-13", "P2P three", "Recorder", "Hybrid"}));
        QCOMPARE(Column(p->tableAll, 2)[1], QStringLiteral("cam.example"));
        QCOMPARE(Column(p->tableAll, 3),
                 (QStringList{"Norv", "Norv", "Norv 3", "Norv", "Norv", "Norv", Translated("Device.Kora")}));
        QCOMPARE(Column(p->tableAll, 4),
                 (QStringList{Translated("Device.IPC"), Translated("Device.NVR"), Translated("Device.DVR"),
                              Translated("Device.IPC"), Translated("Device.IPC"), Translated("Device.DVR"),
                              Translated("Device.HVR")}));
        QCOMPARE(Column(p->tableAll, 5)[6], QStringLiteral("37777"));
        QCOMPARE(Column(p->tableAll, 6)[2], QStringLiteral("SN-12"));
        QCOMPARE(Column(p->tableAll, 7),
                 (QStringList{"Site A", "Root", "Floor 1", "Root", "Site A", "Site A", "Floor 1"}));
        QCOMPARE(p->tableAll->item(0, 7)->data(W::kIdRole).toLongLong(), 1LL);

        // States: logged in, online but not logged in, wrong password; a nuvola device with
        // code 11 but no login handle shows offline.
        QCOMPARE(p->tableAll->item(0, 8)->text(), Translated("Device.Online"));
        QVERIFY(ShowsIcon(p->tableAll->item(0, 8), 0));
        QCOMPARE(p->tableAll->item(1, 8)->text(), Translated("Device.Online(Not logged in)"));
        QVERIFY(ShowsIcon(p->tableAll->item(1, 8), 0));
        QCOMPARE(p->tableAll->item(2, 8)->text(), Translated("Device.Offline(Wrong password)"));
        QVERIFY(ShowsIcon(p->tableAll->item(2, 8), 1));
        QCOMPARE(p->tableNuvo->item(0, 8)->text(), Translated("Device.Offline"));

        // Buttons: four in a local row, three in a nuvola row, none in a CirrusCloud row; the
        // login button is checked while the device is logged in.
        QVERIFY(RowButton(p->tableAll, 0, "btnConfig"));
        QVERIFY(RowButton(p->tableAll, 0, "btnLogin")->isChecked());
        QCOMPARE(RowButton(p->tableAll, 0, "btnLogin")->toolTip(), Translated("Device.LogOut"));
        QVERIFY(!RowButton(p->tableAll, 1, "btnLogin")->isChecked());
        QVERIFY(RowButton(p->tableAll, 0, "btnConfig")->isEnabled());
        QVERIFY(!RowButton(p->tableAll, 1, "btnConfig")->isEnabled());
        QVERIFY(!RowButton(p->tableNuvo, 0, "btnConfig"));
        QVERIFY(RowButton(p->tableNuvo, 0, "btnModify"));
        QVERIFY(!p->tableCir->cellWidget(0, 8));
        // Check boxes only in the local table.
        QCOMPARE(p->tableAll->item(0, 0)->checkState(), Qt::Unchecked);
        QVERIFY(p->tableNuvo->item(0, 0)->data(Qt::CheckStateRole).isNull());
    }

    // A data.xml of an older version keeps cloud devices (nuvola, CirrusCloud) in an operator's
    // groups, one named like the cloud group; the program logs them in, so the page lists, counts,
    // logs out and deletes them like any device of the file, before and after an account's
    // sign-in. The delete takes the device out of data.xml (the account is not asked); the other
    // devices stay in the file.
    void olderFileCloudDevicesListed()
    {
        const QByteArray older = R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="40"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0">
        <Org ID="1" OrgID="0" OrgName="Nuvola" OrgType="0"/>
        <Org ID="2" OrgID="0" OrgName="CirrusCloud" OrgType="0"/>
    </Org>
</OrgInfo>
<DeviceInfo>
    <Device ID="10" bIp="0" MAC="" DevName="Gate" Adress="10.0.0.1" Port="8000" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="1"/>
    <Device ID="11" bIp="9" MAC="" DevName="Yard" Adress="NV-11" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="1"/>
    <Device ID="12" bIp="16" MAC="" DevName="Shed" Adress="CR-12" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="2"/>
</DeviceInfo>
)";
        QVERIFY(f.Reset(older));
        f.ctx->nP2p = 0x30;
        f.SetState(11, 11, 100);
        auto p = Page();
        QCOMPARE(Ids(p->tableAll), (QList<int>{10, 11, 12}));
        QCOMPARE(p->numAllCDevices->text(), QStringLiteral("3"));
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("1"));
        QCOMPARE(p->tableNuvo->rowCount() + p->tableCir->rowCount(), 0);
        QCOMPARE(p->tableAll->item(p->FindLocalRow(11), 7)->text(), QStringLiteral("Nuvola"));
        for (int id : {11, 12})
            for (const char* button : {"btnModify", "btnLogin", "btndelete"})
                QVERIFY2(RowButton(p->tableAll, p->FindLocalRow(id), button), button);

        // An account's sign-in adds its own table; the file's devices stay where they are.
        emit f.cloudRelay.sig_NuvoResult(19, 0);
        QCOMPARE(Ids(p->tableAll), (QList<int>{10, 11, 12}));
        QCOMPARE(p->tableNuvo->rowCount(), 0);

        QPushButton* login = RowButton(p->tableAll, p->FindLocalRow(11), "btnLogin");
        QVERIFY(login->isChecked());
        QTest::mouseClick(login, Qt::LeftButton);
        QCOMPARE(f.logouts, (QList<long>{11}));

        QTest::mouseClick(RowButton(p->tableAll, p->FindLocalRow(12), "btndelete"), Qt::LeftButton);
        QCOMPARE(f.deleted.size(), 1);
        QCOMPARE(f.deleted[0].ID, 12);
        for (const Inner_Msg_t& m : f.posted)
            QVERIFY(m.code != InnerMsgCode::kCloudDeleteDevice);
        QCOMPARE(Ids(p->tableAll), (QList<int>{10, 11}));
        QCOMPARE(p->numAllCDevices->text(), QStringLiteral("2"));
        QVERIFY(f.store->SaveDeviceFile() == 0);
        QFile file(f.dir.filePath(QStringLiteral("data.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(saved.contains("NV-11") && saved.contains("10.0.0.1"));
        QVERIFY(!saved.contains("CR-12"));
        f.ctx->nP2p = 0;
    }

    // A refused login's row: the cell's short word, and a tool tip that says the refusal whole with
    // the time of the program's next try (a locked or blacklisted account), as the windows say it,
    // translated in both skins; an operator's login under way or a new session takes it away.
    void refusedRowSaysTheNextTry_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("note");
        QTest::addColumn<bool>("tried");
        for (int skin : {1, 2}) {
            QTest::addRow("skin %d, wrong password", skin)
                << skin << int(ONLINE_STATE_WRONG_PASSWORD) << "Device.Offline(Wrong password)"
                << int(CDeviceWindowNote::kRefused) << false;
            QTest::addRow("skin %d, no such user", skin)
                << skin << int(ONLINE_STATE_NO_USER) << "Device.Offine(The user does not exist)"
                << int(CDeviceWindowNote::kRefused) << false;
            QTest::addRow("skin %d, locked", skin) << skin << int(ONLINE_STATE_LOCKED) << "Device.Offine(Locked)"
                                                   << int(CDeviceWindowNote::kRefusedLocked) << true;
            QTest::addRow("skin %d, blacklisted", skin)
                << skin << int(ONLINE_STATE_BLACKLIST) << "Device.Offine(In BlackList)"
                << int(CDeviceWindowNote::kRefusedBlacklisted) << true;
        }
    }
    void refusedRowSaysTheNextTry()
    {
        QFETCH(int, skin);
        QFETCH(int, code);
        QFETCH(QString, cell);
        QFETCH(int, note);
        QFETCH(bool, tried);
        widgetfixture::SelectSkin(skin);
        const qint64 next = QDateTime::currentSecsSinceEpoch() + 240;
        CLoginTryTimes::Instance().Set(21, tried ? next : 0);
        f.SetState(21, code, 0);
        auto p = Page();
        const QTableWidgetItem* state = p->tableAll->item(p->FindLocalRow(21), 8);
        QCOMPARE(state->text(), Translated(cell.toLatin1().constData()));
        const QString tip = state->toolTip();
        QCOMPARE(tip, CDeviceWindowNote::Text(note, tried ? next : 0));
        QVERIFY2(!tip.contains(QStringLiteral("Tip.")) && !tip.contains(QStringLiteral("Device.")), qPrintable(tip));
        const QString at = QDateTime::fromSecsSinceEpoch(next).toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(tip.contains(at), tried);
        // A new session: the state's own word again.
        f.SetState(21, 11, 7);
        emit f.relay.sig_UpdateDevice(21);
        QCOMPARE(state->toolTip(), Translated("Device.Online"));
        CLoginTryTimes::Instance().Set(21, 0);
        widgetfixture::SelectSkin(1);
    }

    void configRight()
    {
        f.ctx->nMenuRight = 0xffff & ~0x40;
        auto p = Page();
        for (int r = 0; r < p->tableAll->rowCount(); ++r) {
            QVERIFY(RowButton(p->tableAll, r, "btnConfig")->isHidden());
            QVERIFY(!RowButton(p->tableAll, r, "btnModify")->isHidden());
        }
        f.ctx->nMenuRight = 0xffff;
    }

    // The MAC/SN column: a device added by its serial shows that; the others show the MAC they
    // report at login, as soon as the login is told.
    void macFromTheDevice()
    {
        auto p = Page();
        const int row = p->FindLocalRow(21);
        QCOMPARE(p->tableAll->item(row, 6)->text(), QString());
        f.store->SetReportedMac(21, QStringLiteral("00-1A-2B-00-00-21"));
        f.store->SetReportedMac(12, QStringLiteral("00-1A-2B-00-00-12"));
        f.SetState(21, 11, 9);
        emit f.relay.sig_LoginDevice(21);
        QCOMPARE(p->tableAll->item(row, 6)->text(), QStringLiteral("00-1A-2B-00-00-21"));
        emit f.relay.sig_LoginDevice(12);
        QCOMPARE(p->tableAll->item(p->FindLocalRow(12), 6)->text(), QStringLiteral("SN-12"));
        // Built anew (another page), the rows show it from the start.
        auto again = Page();
        QCOMPARE(again->tableAll->item(again->FindLocalRow(21), 6)->text(), QStringLiteral("00-1A-2B-00-00-21"));
    }

    void signalsKeepRows()
    {
        auto p = Page();
        // Login reported: the row shows online whatever its code; the counter counts codes.
        f.SetState(21, 11, 9);
        emit f.relay.sig_LoginDevice(21);
        const int row = p->FindLocalRow(21);
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Online"));
        QVERIFY(RowButton(p->tableAll, row, "btnLogin")->isChecked());
        QVERIFY(RowButton(p->tableAll, row, "btnConfig")->isEnabled());
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("1"));

        // A state change arrives as an update.
        f.SetState(21, 3, 0);
        emit f.relay.sig_UpdateDevice(21);
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Offline(Wrong password)"));
        QVERIFY(!RowButton(p->tableAll, row, "btnLogin")->isChecked());
        QVERIFY(!RowButton(p->tableAll, row, "btnConfig")->isEnabled());
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("0"));

        // Logout reported.
        f.SetState(21, 11, 9);
        emit f.relay.sig_LoginDevice(21);
        emit f.relay.sig_LogoutDevice(21, 1);
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Offline"));
        QCOMPARE(RowButton(p->tableAll, row, "btnLogin")->toolTip(), Translated("Device.Login"));

        // A nuvola login does not change the local counter.
        f.SetState(17, 11, 4);
        emit f.relay.sig_LoginDevice(17);
        QCOMPARE(p->tableNuvo->item(p->FindNuvoRow(17), 8)->text(), Translated("Device.Online"));
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("1"));

        // An unknown id still refreshes the online counter.
        f.SetState(21, 0, 0);
        emit f.relay.sig_UpdateDevice(999);
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("0"));

        // Added devices become the last row of their table.
        DEVICE_INFO nu;
        std::strcpy(nu.DevName, "New cam");
        std::strcpy(nu.Adress, "10.0.0.99");
        nu.Port = 8000;
        nu.OrgID = 3;
        const int newId = f.store->AddDevice(&nu);
        QVERIFY(newId > 0);
        emit f.relay.sig_AddDevice(newId);
        QCOMPARE(Ids(p->tableAll).last(), newId);
        QCOMPARE(p->numAllCDevices->text(), QStringLiteral("8"));
        DEVICE_INFO cir;
        std::strcpy(cir.Adress, "CR-NEW");
        cir.bIp = 16;
        cir.OrgID = f.store->CirrusCloudGroupId();
        const int cirId = f.store->AddDevice(&cir);
        emit f.relay.sig_AddDevice(cirId);
        QCOMPARE(Ids(p->tableCir).last(), cirId);
        QCOMPARE(p->tableCir->item(2, 0)->text(), QStringLiteral("3"));

        // A modified name is shown; the device keeps its row.
        f.store->UpdateDevice(10, [](DEVICE_INFO& d) { std::strcpy(d.DevName, "Renamed"); });
        emit f.relay.sig_UpdateDevice(10);
        QCOMPARE(p->tableAll->item(p->FindLocalRow(10), 1)->text(), QStringLiteral("Renamed"));

        // Removal: the nuvola table keeps the numbers its rows were built with.
        emit f.relay.sig_DelDevice(17, 4);
        QCOMPARE(Ids(p->tableNuvo), (QList<int>{16, 18}));
        QCOMPARE(Column(p->tableNuvo, 0), (QStringList{"1", "3"}));
        emit f.relay.sig_DelDevice(newId, 3);
        QCOMPARE(p->FindLocalRow(newId), -1);
        QCOMPARE(p->numAllCDevices->text(), QStringLiteral("7"));
        QCOMPARE(p->RebuildCount(), 1);
    }

    void deleteRowWritesLog_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("ip") << 10 << Translated("Device.Del device,Ip:") + "10.0.0.1";
        QTest::newRow("serial") << 12 << Translated("Device.Del device,Serial:") + "SN-12";
        // The cloud id of a P2P device is its address, not its MAC text.
        QTest::newRow("p2p") << 13 << Translated("Device.Del device,CloudID:") + "P2P-13";
        QTest::newRow("domain") << 11 << QString();
    }
    void deleteRowWritesLog()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        auto p = Page();
        const int row = p->FindLocalRow(id);
        QVERIFY(row >= 0);
        p->DeleteRow(row);
        QCOMPARE(f.logs.size(), 1);
        QCOMPARE(f.logs[0].deviceId, id);
        QCOMPARE(DevicesFixture::LogText(f.logs[0]), text);
        QCOMPARE(f.deleted.size(), 1);
        QCOMPARE(f.deleted[0].ID, id);
        QCOMPARE(p->FindLocalRow(id), -1);
        QCOMPARE(p->numAllCDevices->text(), QStringLiteral("6"));
        QVERIFY(!CDeviceRef(f.store->GetDevice(id)));
    }

    void rowButtons()
    {
        f.SetState(10, 11, 100);
        auto p = Page();
        // Login on a logged-out device asks for the login and keeps the button as it was.
        QPushButton* login = RowButton(p->tableAll, p->FindLocalRow(11), "btnLogin");
        QTest::mouseClick(login, Qt::LeftButton);
        QCOMPARE(f.logins, (QList<long>{11}));
        QVERIFY(!login->isChecked());
        QPushButton* logout = RowButton(p->tableAll, p->FindLocalRow(10), "btnLogin");
        QTest::mouseClick(logout, Qt::LeftButton);
        QCOMPARE(f.logouts, (QList<long>{10}));
        QVERIFY(logout->isChecked());

        // Configuration opens the remote configuration page for the row's device, only with
        // the right.
        QPushButton* config = RowButton(p->tableAll, p->FindLocalRow(10), "btnConfig");
        QTest::mouseClick(config, Qt::LeftButton);
        QCOMPARE(f.configured, (QList<int>{10}));
        f.configRight = false;
        QTest::mouseClick(config, Qt::LeftButton);
        QCOMPARE(f.configured, (QList<int>{10}));

        // Delete asks first; a refusal deletes nothing.
        f.answer = false;
        QTest::mouseClick(RowButton(p->tableAll, p->FindLocalRow(21), "btndelete"), Qt::LeftButton);
        QCOMPARE(f.questions.size(), 1);
        QVERIFY(f.deleted.isEmpty());
        f.answer = true;
        QTest::mouseClick(RowButton(p->tableAll, p->FindLocalRow(21), "btndelete"), Qt::LeftButton);
        QCOMPARE(f.deleted.size(), 1);
        QCOMPARE(p->FindLocalRow(21), -1);

        // A nuvola row is deleted by the cloud account: the question names the device and the
        // account, and says the device leaves it for every client signed in to it; Cancel sends
        // nothing and keeps the row. OK sends request 213 with the cloud id, the row stays until
        // the cloud answers.
        auto* nuvola = p->findChild<CLoginnuvola*>(QStringLiteral("LoginNuvola"));
        QVERIFY(nuvola);
        nuvola->lineUserName->setText(QStringLiteral("site@example.com"));
        f.questions.clear();
        f.answer = false;
        QTest::mouseClick(RowButton(p->tableNuvo, p->FindNuvoRow(16), "btndelete"), Qt::LeftButton);
        QCOMPARE(f.questions,
                 QStringList{Translated("Device.Delete %1 from the Nuvola account %2? It leaves the account for every "
                                        "client signed in to it.")
                                 .arg(f.store->GetDeviceTitle(16), QStringLiteral("site@example.com"))});
        QVERIFY(f.questions[0].contains(QStringLiteral("site@example.com")));
        QVERIFY(f.posted.isEmpty());
        QVERIFY(p->FindNuvoRow(16) >= 0);
        f.answer = true;
        QTest::mouseClick(RowButton(p->tableNuvo, p->FindNuvoRow(16), "btndelete"), Qt::LeftButton);
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.posted[0].code, InnerMsgCode::kCloudDeleteDevice);
        QCOMPARE(f.posted[0].kind, qint32(MSG_KIND_NOTIFY));
        QCOMPARE(QByteArray(Inner_Msg_t::BlockText(f.posted[0].block1)), QByteArray("NV-16"));
        QVERIFY(p->FindNuvoRow(16) >= 0);
        QCOMPARE(f.deleted.size(), 1);
    }

    // Every road of the page that ends a device's session (log out, the row's delete, the delete of
    // the ticked rows, a Modify that changes the login, which logs the device out and in again)
    // asks first, naming the device's local recording, talk, playback and download; Cancel keeps
    // them all, OK goes on. A device with nothing running logs out (or in again) unasked; a Modify
    // of the name alone ends nothing and asks nothing.
    void endingWorkAsksFirst_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("running");
        QTest::newRow("log out") << "logout" << true;
        QTest::newRow("log out, nothing runs") << "logout" << false;
        QTest::newRow("row delete") << "delete" << true;
        QTest::newRow("row delete, nothing runs") << "delete" << false;
        QTest::newRow("ticked delete") << "ticked" << true;
        QTest::newRow("ticked delete of two") << "ticked two" << true;
        QTest::newRow("modify the password") << "modify" << true;
        QTest::newRow("modify the password, nothing runs") << "modify" << false;
        QTest::newRow("modify the name") << "modify name" << true;
    }
    void endingWorkAsksFirst()
    {
        QFETCH(QString, road);
        QFETCH(bool, running);
        CPlayWndInfo* playback = f.ctx->GetPlaybackWndInfo(2);
        QVERIFY(playback);
        const QByteArray recordKey = COrganizationData::ChannelKey(21, 2);
        const auto restore = qScopeGuard([&] {
            f.ctx->nTalkDevId = 0;
            playback->Reset();
        });
        f.SetState(21, 11, 100);
        f.ctx->nTalkDevId = 0;
        const QString download = QStringLiteral("Recorder-Channel4, 2024-02-29 08:00:00");
        CDevicesEnv env = f.Env();
        env.deviceDownloads = [&](int id) { return id == 21 && running ? QStringList{download} : QStringList(); };
        QList<long> newLogins;
        env.endWorkForNewLogin = [&](long id) { newLogins << id; };
        int dialogResult = -1;
        env.run = [&](QDialog* d) {
            auto* dialog = qobject_cast<CDeviceAddDialog*>(d);
            if (!dialog)
                return 0;
            if (road == "modify name")
                dialog->lineDeviceName->setText(QStringLiteral("Recorder 2"));
            else
                dialog->linePassword->setText(QStringLiteral("changed"));
            QTest::mouseClick(dialog->btnadd, Qt::LeftButton);
            dialogResult = dialog->result();
            return dialogResult;
        };
        if (running) {
            f.store->SetChannelRecording(recordKey, true);
            f.ctx->nTalkDevId = 21;
            playback->nDevId = 21;
            playback->nChannel = 5;
            playback->nState = 2;
        }
        W page(nullptr, env);
        page.resize(1000, 600);
        page.show();
        const auto act = [&] {
            if (road == "logout") {
                QTest::mouseClick(RowButton(page.tableAll, page.FindLocalRow(21), "btnLogin"), Qt::LeftButton);
            } else if (road.startsWith("modify")) {
                QTest::mouseClick(RowButton(page.tableAll, page.FindLocalRow(21), "btnModify"), Qt::LeftButton);
            } else if (road == "delete") {
                QTest::mouseClick(RowButton(page.tableAll, page.FindLocalRow(21), "btndelete"), Qt::LeftButton);
            } else {
                page.tableAll->item(page.FindLocalRow(21), 0)->setCheckState(Qt::Checked);
                if (road == "ticked two")
                    page.tableAll->item(page.FindLocalRow(22), 0)->setCheckState(Qt::Checked);
                QTest::mouseClick(page.btnDelete, Qt::LeftButton);
            }
        };
        const bool modifies = road.startsWith("modify");
        const bool deletes = road != "logout" && !modifies;
        QString lead = Translated("LiveView.Log out %1?").arg(QStringLiteral("Recorder"));
        if (modifies)
            lead = Translated("Device.Saving logs %1 out and in again. Save?").arg(QStringLiteral("Recorder"));
        else if (road == "delete" || road == "ticked")
            lead = Translated("Device.Are you sure to delete the device?");
        else if (road == "ticked two")
            lead = Translated("Device.Delete the %1 selected devices?").arg(2);

        f.answer = false;
        act();
        if (road == "modify name" || (!running && modifies)) {
            QVERIFY(f.questions.isEmpty());
            QCOMPARE(f.updated.size(), 1);
            QCOMPARE(dialogResult, int(QDialog::Accepted));
            QCOMPARE(newLogins, road == "modify name" ? QList<long>() : QList<long>{21});
            return;
        }
        if (!running && !deletes) {
            QVERIFY(f.questions.isEmpty());
            QCOMPARE(f.logouts, (QList<long>{21}));
            return;
        }
        QCOMPARE(f.questions.size(), 1);
        const QString question = f.questions.first();
        QVERIFY2(question.startsWith(lead), qPrintable(question));
        const QList<QPair<const char*, QString>> named = {
            {"Main.These local recordings stop:", f.store->GetChannelTitle(21, 2)},
            {"Main.This voice talk ends:", QStringLiteral("Recorder")},
            {"Main.These playbacks stop:", f.store->GetChannelTitle(21, 5)},
            {deletes ? "Main.These downloads stop:"
                     : "Main.These downloads break off until the device is logged in again:",
             download},
        };
        for (const auto& [heading, line] : named) {
            QCOMPARE(question.contains(Translated(heading)), running);
            QCOMPARE(question.contains(QStringLiteral("\n  ") + line), running);
        }
        // Cancel: the device stays, logged in, recording and talking, and keeps its login.
        QVERIFY(f.logouts.isEmpty());
        QVERIFY(f.deleted.isEmpty());
        QVERIFY(f.updated.isEmpty());
        QVERIFY(newLogins.isEmpty());
        if (modifies)
            QVERIFY(dialogResult != int(QDialog::Accepted)); // the dialog stays to be changed back
        QVERIFY(page.FindLocalRow(21) >= 0);
        QCOMPARE(f.store->IsChannelRecording(recordKey), running);
        QCOMPARE(f.ctx->nTalkDevId.load(), running ? 21 : 0);

        f.answer = true;
        act();
        QCOMPARE(f.questions.size(), 2);
        if (deletes) {
            QTRY_VERIFY_WITH_TIMEOUT(!page.Deleting(), 10000);
            QVERIFY(std::any_of(f.deleted.cbegin(), f.deleted.cend(), [](const DEVICE_INFO& d) { return d.ID == 21; }));
            QCOMPARE(page.FindLocalRow(21), -1);
        } else if (modifies) {
            QCOMPARE(f.updated.size(), 1);
            QCOMPARE(QByteArray(f.updated.first().PassWord), QByteArray("changed"));
            QCOMPARE(newLogins, (QList<long>{21}));
            QCOMPARE(dialogResult, int(QDialog::Accepted));
        } else {
            QCOMPARE(f.logouts, (QList<long>{21}));
        }
    }

    void modifyOpensDialogOnRow()
    {
        QString address;
        CDevicesEnv env = f.Env();
        env.run = [&address](QDialog* d) {
            address = d->findChild<QLineEdit*>(QStringLiteral("lineIPDomain"))->text();
            return 0;
        };
        W page(nullptr, env);
        page.show();
        QTest::mouseClick(RowButton(page.tableAll, page.FindLocalRow(22), "btnModify"), Qt::LeftButton);
        QCOMPARE(address, QStringLiteral("10.0.0.22"));
    }

    void checkAllHeader()
    {
        auto p = Page();
        CCheckBoxHeaderView* h = p->m_pHeader;
        QCOMPARE(h->CheckState(), int(CCheckBoxHeaderView::Unchecked));
        p->tableAll->item(2, 0)->setCheckState(Qt::Checked);
        QCOMPARE(h->CheckState(), int(CCheckBoxHeaderView::PartlyChecked));
        for (int r = 0; r < p->tableAll->rowCount(); ++r)
            p->tableAll->item(r, 0)->setCheckState(Qt::Checked);
        QCOMPARE(h->CheckState(), int(CCheckBoxHeaderView::Checked));
        // A press on the box unchecks every row.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->CheckBoxRect().center());
        for (int r = 0; r < p->tableAll->rowCount(); ++r)
            QCOMPARE(p->tableAll->item(r, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(h->CheckState(), int(CCheckBoxHeaderView::Unchecked));
    }

    // Ticked rows go through one delete of the list, found by key and removed without a rebuild;
    // the question names how many go, and with none ticked there is nothing to ask about.
    void batchDelete_data()
    {
        QTest::addColumn<int>("checked");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("ten") << 10;
        QTest::newRow("eleven") << 11;
    }
    void batchDelete()
    {
        QFETCH(int, checked);
        // Enough local devices: seven from the fixture and eight more, the last two online.
        for (int i = 0; i < 8; ++i) {
            DEVICE_INFO d;
            std::snprintf(d.Adress, sizeof d.Adress, "10.9.0.%d", i + 1);
            d.Port = 80;
            d.OrgID = 1;
            const int id = f.store->AddDevice(&d);
            QVERIFY(id > 0);
            if (i >= 6)
                f.SetState(id, 11, 50 + i);
        }
        auto p = Page();
        QCOMPARE(p->tableAll->rowCount(), 15);
        const int before = p->RebuildCount();
        // Checks from the top; the last rows (the two online ones among them) stay.
        QList<int> ids = Ids(p->tableAll);
        for (int r = 0; r < checked; ++r)
            p->tableAll->item(r, 0)->setCheckState(Qt::Checked);
        QTest::mouseClick(p->btnDelete, Qt::LeftButton);
        if (checked == 0) {
            QVERIFY(f.questions.isEmpty());
            QCOMPARE(f.informed, QStringList{Translated("Device.Please tick at least one device!")});
        } else {
            const QString question = checked == 1 ? Translated("Device.Are you sure to delete the device?")
                                                  : Translated("Device.Delete the %1 selected devices?").arg(checked);
            QCOMPARE(f.questions, QStringList{question});
        }
        QTRY_VERIFY_WITH_TIMEOUT(!p->Deleting(), 10000);
        QCOMPARE(p->RebuildCount(), before);
        QCOMPARE(f.deleted.size(), checked);
        QCOMPARE(f.deletedLists, checked ? QVector<int>{checked} : QVector<int>{});
        QCOMPARE(p->tableAll->rowCount(), 15 - checked);
        QCOMPARE(Ids(p->tableAll), ids.mid(checked));
        QCOMPARE(p->numAllCDevices->text(), QString::number(15 - checked));
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("2"));
        QCOMPARE(p->m_pHeader->CheckState(), int(CCheckBoxHeaderView::Unchecked));
        // Removals reach the page again afterwards.
        const int last = Ids(p->tableAll).last();
        emit f.relay.sig_DelDevice(last, 1);
        QCOMPARE(p->FindLocalRow(last), -1);
    }

    // Every online state reads as words (no "Net error", no "Wrong pwd") and fits its status cell
    // beside its icon on a page as narrow as the main window lets it be.
    void stateTextsReadAndFit()
    {
        auto p = Page();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        QTRY_VERIFY(p->tableAll->columnWidth(8) > 0);
        const int row = p->FindLocalRow(21);
        QStringList shown;
        for (int code = ONLINE_STATE_OFFLINE; code <= ONLINE_STATE_NOT_LOGGED_IN; ++code) {
            f.SetState(21, code, 0);
            emit f.relay.sig_UpdateDevice(21);
            QTableWidgetItem* item = p->tableAll->item(row, 8);
            QStyleOptionViewItem option;
            option.initFrom(p->tableAll->viewport());
            option.rect = p->tableAll->visualItemRect(item);
            option.icon = item->icon();
            option.decorationSize = p->tableAll->iconSize();
            option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
            option.text = item->text();
            option.displayAlignment = Qt::Alignment(item->textAlignment());
            const QRect room = p->tableAll->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, p->tableAll);
            QVERIFY2(p->tableAll->fontMetrics().horizontalAdvance(item->text()) <= room.width(),
                     qPrintable(QStringLiteral("'%1' in %2 pixels").arg(item->text()).arg(room.width())));
            shown << item->text();
        }
        QCOMPARE(shown.at(ONLINE_STATE_NETWORK_ERROR), QStringLiteral("Unreachable"));
        QCOMPARE(shown.at(ONLINE_STATE_HOST_NOT_FOUND), QStringLiteral("No such host"));
        QCOMPARE(shown.at(ONLINE_STATE_WRONG_PASSWORD), QStringLiteral("Bad login"));
    }

    // The operator's Log in: the row says the login is under way from the click to its answer,
    // also over the log out of a Log in again that comes meanwhile, then what the device said.
    void rowSaysLoggingIn()
    {
        f.SetState(21, ONLINE_STATE_OFFLINE, 0);
        auto p = Page();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        const int row = p->FindLocalRow(21);
        QTRY_VERIFY(RowButton(p->tableAll, row, "btnLogin"));
        QPushButton* login = RowButton(p->tableAll, row, "btnLogin");
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Offline"));
        login->click();
        QCOMPARE(f.logins, QList<long>{21});
        f.loggingIn.insert(21);
        emit f.relay.sig_LoginUnderWay(21);
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Logging in..."));
        emit f.relay.sig_LogoutDevice(21, 1);
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Logging in..."));
        // Refused: the row says why once the login is answered.
        f.SetState(21, ONLINE_STATE_WRONG_PASSWORD, 0);
        emit f.relay.sig_UpdateDevice(21);
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Logging in..."));
        f.loggingIn.remove(21);
        emit f.relay.sig_LoginUnderWay(21);
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Offline(Wrong password)"));
        QVERIFY(!login->isChecked());
    }

    // Thousands of ticked devices: the question names how many go; they go a slice at a time,
    // the window answering between slices with the progress shown, each with its log record, and
    // data.xml is written once for all of them.
    void massDeleteInSlices()
    {
        constexpr int kMany = 2000;
        QVector<DEVICE_INFO> list = Bulk(kMany);
        QVector<int> ids;
        QCOMPARE(f.store->AddDevices(list, &ids), 0);
        auto p = Page();
        const int rows = p->tableAll->rowCount();
        QCOMPARE(rows, 7 + kMany);
        QTest::mouseClick(p->m_pHeader->viewport(), Qt::LeftButton, {}, p->m_pHeader->CheckBoxRect().center());
        QCOMPARE(p->m_pHeader->CheckState(), int(CCheckBoxHeaderView::Checked));
        const int saves = f.store->DeviceDocument().SaveCount();

        // The GUI thread's pulse while the devices go: the rows left and the progress shown.
        QList<int> rowsAtTick;
        QStringList progressAtTick;
        QTimer pulse;
        pulse.setInterval(0);
        connect(&pulse, &QTimer::timeout, this, [&] {
            rowsAtTick << p->tableAll->rowCount();
            const auto* bar = p->findChild<QProgressBar*>(QStringLiteral("deleteProgress"));
            progressAtTick << (bar && bar->isVisible() ? bar->text() : QString());
        });
        pulse.start();
        QTest::mouseClick(p->btnDelete, Qt::LeftButton);
        const QLocale numbers = CInitLanguage::GetInstance()->GetLocale();
        QCOMPARE(f.questions,
                 QStringList{Translated("Device.Delete the %1 selected devices?").arg(numbers.toString(rows))});
        QTRY_COMPARE_WITH_TIMEOUT(p->tableAll->rowCount(), 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!p->findChild<QProgressBar*>(QStringLiteral("deleteProgress"))->isVisible(), 60000);
        pulse.stop();

        // Between slices the window ran: it saw part of the rows gone, and the progress.
        QVERIFY(std::any_of(rowsAtTick.begin(), rowsAtTick.end(), [&](int r) { return r > 0 && r < rows; }));
        const QRegularExpression partway(
            QRegularExpression::escape(Translated("Device.Deleting devices: %1 of %2"))
                .replace(QLatin1String("\\%1"), QLatin1String("([0-9,]+)"))
                .replace(QLatin1String("\\%2"), QRegularExpression::escape(numbers.toString(rows))));
        QVERIFY(partway.isValid());
        QVERIFY2(std::any_of(progressAtTick.begin(), progressAtTick.end(),
                             [&](const QString& text) {
                                 const QRegularExpressionMatch m = partway.match(text);
                                 const int done = m.hasMatch() ? numbers.toInt(m.captured(1)) : 0;
                                 return done > 0 && done < rows;
                             }),
                 qPrintable(progressAtTick.join('|')));
        QVERIFY(p->btnDelete->isEnabled());
        QCOMPARE(f.store->DeviceDocument().SaveCount() - saves, 1);
        QCOMPARE(f.logs.size(), rows);
        const auto sample = std::find_if(f.logs.begin(), f.logs.end(),
                                         [&](const DevicesFixture::LogRecord& m) { return m.deviceId == ids[7]; });
        QVERIFY(sample != f.logs.end());
        QCOMPARE(DevicesFixture::LogText(*sample), Translated("Device.Del device,Ip:") + "10.8.0.7");
        // The cloud tables' devices and the one without a group are all that is left.
        QCOMPARE(p->numAllCDevices->text(), QStringLiteral("0"));
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("0"));
        QCOMPARE(p->m_pHeader->CheckState(), int(CCheckBoxHeaderView::Unchecked));
        QCOMPARE(Ids(p->tableNuvo), (QList<int>{16, 17, 18}));
        QCOMPARE(f.store->DeviceCount(), 6);
        // The accounts' devices live for the session: the file keeps the one without a group.
        QFile file(f.dir.filePath(QStringLiteral("data.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("<Device "), 1);
    }

    // Whatever moved the rows (a sort, rows gone from the middle, rows added), each device's row
    // is found by its id, an update or a login lands on that row alone, and a row's button acts
    // for its own device.
    void rowsFoundByKeyAfterChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("sorted by name") << 0;
        QTest::newRow("sorted by address, descending") << 1;
        QTest::newRow("one gone from the middle") << 2;
        QTest::newRow("several gone at once, not neighbours") << 3;
        QTest::newRow("added at the end") << 4;
    }
    void rowsFoundByKeyAfterChanges()
    {
        QFETCH(int, change);
        QVector<DEVICE_INFO> list;
        for (int i = 0; i < 60; ++i) {
            DEVICE_INFO d;
            std::snprintf(d.DevName, sizeof d.DevName, "Unit %02d", (i * 37) % 60);
            std::snprintf(d.Adress, sizeof d.Adress, "10.6.0.%d", i + 1);
            d.Port = 80;
            d.OrgID = 1;
            list.append(d);
        }
        QVector<int> ids;
        QCOMPARE(f.store->AddDevices(list, &ids), 0);
        auto p = Page();
        switch (change) {
        case 0: p->tableAll->sortByColumn(1, Qt::AscendingOrder); break;
        case 1: p->tableAll->sortByColumn(2, Qt::DescendingOrder); break;
        case 2: emit f.relay.sig_DelDevice(ids[30], 1); break;
        case 3: emit f.relay.sig_DelDevices({ids[3], ids[40], ids[5], ids[41], 999999}); break;
        default: {
            QVector<DEVICE_INFO> more{list[0]};
            std::snprintf(more[0].Adress, sizeof more[0].Adress, "10.6.1.1");
            QVector<int> added;
            QCOMPARE(f.store->AddDevices(more, &added), 0);
            emit f.relay.sig_AddDevices(added);
            ids += added;
        }
        }
        const QList<int> shown = Ids(p->tableAll);
        QCOMPARE(p->numAllCDevices->text(), QString::number(shown.size()));
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(p->FindLocalRow(shown[i]), i);
        if (change == 3)
            for (int gone : {ids[3], ids[40], ids[5], ids[41]})
                QCOMPARE(p->FindLocalRow(gone), -1);

        const int id = change == 2 ? ids[31] : ids[20];
        f.store->UpdateDevice(id, [](DEVICE_INFO& d) { std::strcpy(d.DevName, "Renamed"); });
        emit f.relay.sig_UpdateDevice(id);
        f.SetState(id, 11, 9);
        emit f.relay.sig_LoginDevice(id);
        const int row = p->FindLocalRow(id);
        QCOMPARE(p->tableAll->item(row, 1)->text(), QStringLiteral("Renamed"));
        QCOMPARE(p->tableAll->item(row, 8)->text(), Translated("Device.Online"));
        QCOMPARE(Column(p->tableAll, 1).count(QStringLiteral("Renamed")), 1);
        QCOMPARE(Column(p->tableAll, 8).count(Translated("Device.Online")), 1);
        QCOMPARE(p->numOnlineCDevices->text(), QStringLiteral("1"));
        // The row's own button: its log-in button acts for its device (logged in: log out).
        p->tableAll->scrollToItem(p->tableAll->item(row, 1));
        QTRY_VERIFY_WITH_TIMEOUT(RowButton(p->tableAll, row, "btnLogin"), 5000);
        QTest::mouseClick(RowButton(p->tableAll, row, "btnLogin"), Qt::LeftButton);
        QCOMPARE(f.logouts, (QList<long>{id}));
        QCOMPARE(p->tableAll->currentRow(), row);
    }

    void columnWidthsFollowResize()
    {
        auto p = Page();
        // Already at the first show the columns fit: no horizontal scroll bar.
        QTRY_VERIFY_WITH_TIMEOUT(!p->tableAll->horizontalScrollBar()->isVisible(), 5000);
        p->resize(1200, 600);
        QTRY_VERIFY_WITH_TIMEOUT(p->tabwidget->width() > 1000, 5000);
        const int w = p->tabwidget->width();
        QCOMPARE(p->tableAll->columnWidth(1), int(w * 0.12));
        QCOMPARE(p->tableCir->columnWidth(1), int(w * 0.14));
        // Together the shown table's columns fit inside it: the widest gives up what the shares
        // overrun.
        int total = 0;
        for (int c = 0; c < p->tableAll->columnCount(); ++c)
            total += p->tableAll->columnWidth(c);
        QVERIFY(total <= p->tableAll->maximumViewportSize().width());
        QVERIFY(p->tableAll->columnWidth(6) < int(w * 0.15));
        QTRY_VERIFY_WITH_TIMEOUT(!p->tableAll->horizontalScrollBar()->isVisible(), 5000);
    }

    void rowNumbersAfterSort()
    {
        auto p = Page();
        // Sorting by name keeps the numbers running 1..n.
        QTest::mouseClick(p->m_pHeader->viewport(), Qt::LeftButton, {},
                          QPoint(p->m_pHeader->sectionViewportPosition(1) + 5, p->m_pHeader->height() / 2));
        p->tableAll->grab();
        QStringList names = Column(p->tableAll, 1);
        QStringList sorted = names;
        sorted.sort();
        QVERIFY(names == sorted || names == QStringList(sorted.crbegin(), sorted.crend()));
        QCOMPARE(Column(p->tableAll, 0), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
    }

    // The cloud tabs hold the account panels: a refused nuvola login keeps the panel, a good one
    // shows the account's table; an added or removed account device rebuilds the tables; a
    // CirrusCloud login shows its own table. (Last: the nuvola login flag stays set.)
    void cloudTabsLogIn()
    {
        f.ctx->nP2p = 0x30;
        auto p = Page();
        auto* nuvola = p->findChild<CLoginnuvola*>(QStringLiteral("LoginNuvola"));
        auto* cir = p->findChild<CLoginCir*>(QStringLiteral("LoginCir"));
        QVERIFY(nuvola && cir);
        QVERIFY(p->nuvoSwnd->widget(0)->isAncestorOf(nuvola));
        QVERIFY(p->CirSwnd->widget(0)->isAncestorOf(cir));
        nuvola->lineUserName->setText(QStringLiteral("me@example.com"));
        nuvola->linePassword->setText(QStringLiteral("pw"));
        QTest::mouseClick(nuvola->butLogin, Qt::LeftButton);
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.posted[0].code, InnerMsgCode::kCloudLogin);
        emit f.cloudRelay.sig_NuvoResult(19, 1004);
        QCOMPARE(p->nuvoSwnd->currentIndex(), 0);
        QCOMPARE(f.told, QStringList{Translated("The username and password do not match, please try again")});
        QTest::mouseClick(nuvola->butLogin, Qt::LeftButton);
        emit f.cloudRelay.sig_NuvoResult(19, 0);
        QCOMPARE(p->nuvoSwnd->currentIndex(), 1);
        // The table says whose devices it lists.
        auto* account = p->nuvoSwnd->widget(1)->findChild<QLabel*>(QStringLiteral("labNuvoAccount"));
        QVERIFY(account);
        QCOMPARE(account->text(), Translated("Device.Signed in as %1").arg(QStringLiteral("me@example.com")));
        QVERIFY(CDevicesEnv::NuvoLoggedIn());
        QCOMPARE(Ids(p->tableNuvo), (QList<int>{16, 17, 18}));
        const int rebuilds = p->RebuildCount();
        emit f.cloudRelay.sig_NuvoResult(26, 0);
        QCOMPARE(p->RebuildCount(), rebuilds);
        emit f.cloudRelay.sig_NuvoResult(24, 0);
        QCOMPARE(p->RebuildCount(), rebuilds + 1);
        emit f.cloudRelay.sig_NuvoResult(25, 5007);
        QCOMPARE(p->RebuildCount(), rebuilds + 1);
        QCOMPARE(p->CirSwnd->currentIndex(), 0);
        emit f.cloudRelay.sig_CirLoginResult(0, 0);
        QCOMPARE(p->CirSwnd->currentIndex(), 0);
        cir->lineUserName->setText(QStringLiteral("cirrus-user"));
        emit f.cloudRelay.sig_CirLoginResult(1, 0);
        QCOMPARE(p->CirSwnd->currentIndex(), 1);
        QCOMPARE(p->CirSwnd->widget(1)->findChild<QLabel*>(QStringLiteral("labCirAccount"))->text(),
                 Translated("Device.Signed in as %1").arg(QStringLiteral("cirrus-user")));
        QCOMPARE(f.told.size(), 3);
    }
};

QTEST_MAIN(TestDevicesPage)
#include "test_devicespage.moc"
