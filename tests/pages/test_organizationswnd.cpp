#include "pagesfixture.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "logic/deviceref.h"
#include "pages/liveview/organizationswnd.h"
#include "widgets/devicetreewidget.h"
#include "widgets/organizationsignals.h"

#include <QtTest>

// The organisation channel tree of a live page: what a user sees under three sets of rights,
// how logins and disconnections change it, moves inside the tree, and the channel actions
// (double click, drop on a window, open all) reaching the device handle.
class TestOrganizationswnd : public QObject
{
    Q_OBJECT
    PagesFixture f;

    std::unique_ptr<COrganizationswnd> Panel(int page = 0)
    {
        auto p = std::make_unique<COrganizationswnd>(page, nullptr, f.Env());
        p->show();
        return p;
    }
    // "Group/Device/Channel" paths of every item, in tree order.
    static QStringList Paths(COrganizationswnd* p)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(p->Tree()); *it; ++it) {
            QString path;
            for (QTreeWidgetItem* i = *it; i; i = i->parent())
                path = i->text(0) + (path.isEmpty() ? QString() : "/" + path);
            out << path;
        }
        return out;
    }
    static QTreeWidgetItem* Find(COrganizationswnd* p, const QString& text)
    {
        const auto found = p->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.size() == 1 ? found.first() : nullptr;
    }
    void User(const QString& name, const QMap<QString, QString>& channels)
    {
        f.ctx->strUserName = name;
        f.ctx->bAdministrator = false;
        f.ctx->mapChannelRight = channels;
    }

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init()
    {
        f.Reset();
        f.store.SetLogin(10, 0, 0);
        f.store.SetLogin(14, 0, 0);
    }

    void rights_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("channels");
        QStringList all;
        for (int i = 1; i <= 16; ++i)
            all << QStringLiteral("Channel%1").arg(i);
        QTest::newRow("admin") << "admin" << QStringList{"Cam A", "Cloud cam", "10.0.0.2"} << all;
        QTest::newRow("partial") << "op" << QStringList{"10.0.0.2"} << QStringList{"Channel1", "Channel2", "Channel4"};
        QTest::newRow("none") << "guest" << QStringList{} << QStringList{};
    }
    void rights()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, channels);
        if (user == "op")
            // Device 12: every listed channel previews (mask 1 & 3 & 5); channel 2 is not listed.
            // Device 10: its only channel lacks the preview bit.
            User(user, {{"12:0", "1"}, {"12:1", "3"}, {"12:3", "5"}, {"10:0", "2"}});
        else if (user == "guest")
            User(user, {});
        auto p = Panel();
        QStringList shownDevices, shownChannels;
        for (QTreeWidgetItemIterator it(p->Tree()); *it; ++it) {
            const TREE_NODE_INFO info = TREE_NODE_INFO::Of(*it);
            if (info.kind == 1)
                shownDevices << (*it)->text(0);
            if (info.kind == 2)
                shownChannels << (*it)->text(0);
        }
        shownDevices.sort();
        devices.sort();
        QCOMPARE(shownDevices, devices);
        QCOMPARE(shownChannels, channels);
        // Groups need no right; a group whose parent is unknown is left out with its devices.
        QVERIFY(Paths(p.get()).contains("Root/Site A/Floor & 1"));
        QVERIFY(!Find(p.get(), "Site B"));
        QVERIFY(!Find(p.get(), "Site B cam"));
        // The right is checked again when a channel is opened, whatever the tree shows.
        if (user == "op") {
            f.handle->OpenRealPlay(12, 2, 1, 3, PLAY_TYPE_TREE, 1);
            QVERIFY(f.Handled(InnerMsgCode::kOpenChannel).isEmpty());
        }
    }

    // Items follow the rights of the user who is logged in now, not of the one before.
    void rebuiltForAnotherUser()
    {
        auto p = Panel(3);
        QVERIFY(Find(p.get(), "Channel1"));
        User("guest", {});
        p->RebuildTree();
        QVERIFY(!Find(p.get(), "Channel1"));
        QVERIFY(!Find(p.get(), "10.0.0.2"));
        QVERIFY(Find(p.get(), "Floor & 1"));
        User("op", {{"12:0", "1"}});
        p->RebuildTree();
        QVERIFY(Find(p.get(), "Channel1"));
        QVERIFY(!Find(p.get(), "Channel2"));
    }

    // A group of another type is one item, with its sub-groups and devices under it.
    void groupOfAnotherType()
    {
        QTemporaryDir dir;
        QVERIFY(DataFixture::Write(dir.filePath("data.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="20"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0">
        <Org ID="1" OrgID="0" OrgName="Wall" OrgType="2">
            <Org ID="3" OrgID="1" OrgName="Left" OrgType="0"/>
        </Org>
    </Org>
</OrgInfo>
<DeviceInfo>
    <Device ID="10" bIp="0" MAC="" DevName="Cam A" Adress="10.0.0.1" Port="8000" UserName="admin" PassWord="x" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="1" DevType="2" OrgID="1"/>
    <Device ID="11" bIp="0" MAC="" DevName="Cam B" Adress="10.0.0.3" Port="8000" UserName="admin" PassWord="x" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="1" DevType="2" OrgID="3"/>
</DeviceInfo>
)"));
        COrganizationData store(dir.path(), false);
        QCOMPARE(store.LoadAll(), 0);
        CLiveViewEnv env = f.Env();
        env.store = &store;
        COrganizationswnd p(2, nullptr, env);
        QStringList paths = Paths(&p);
        QCOMPARE(paths,
                 (QStringList{"Root", "Root/Wall", "Root/Wall/Left", "Root/Wall/Left/Cam B", "Root/Wall/Cam A"}));
        QCOMPARE(TREE_NODE_INFO::Of(p.Tree()->findItems("Wall", Qt::MatchExactly | Qt::MatchRecursive).first()).kind,
                 4);
    }

    void loginAndDisconnect()
    {
        f.store.SetLogin(12, 0, 0);
        auto p = Panel(2);
        QTreeWidgetItem* dev = Find(p.get(), "10.0.0.2");
        QVERIFY(dev);
        QCOMPARE(dev->childCount(), 0);
        f.store.SetLogin(12, 5, 2);
        Inner_Msg_t note;
        note.code = NOTIFY_LOGIN_STATE;
        note.deviceId = 12;
        p->slot_OnLogicMsgNotify(note);
        QCOMPARE(dev->childCount(), 16);
        QCOMPARE(dev->child(15)->text(0), QStringLiteral("Channel16"));
        f.store.SetLogin(12, 0, 3);
        p->slot_OnLogicMsgNotify(note);
        QCOMPARE(dev->childCount(), 0);
        QCOMPARE(Find(p.get(), "10.0.0.2"), dev);
    }

    // A list added as one change shows once each; its devices' logins reach their items, and an
    // item that went with a rebuilt tree is found no more.
    void addedListAndItsLogins()
    {
        auto p = Panel(2);
        CDeviceRef twelve(f.store.store->GetDevice(12));
        QVERIFY(twelve);
        QVector<DEVICE_INFO> list(2);
        for (int i = 0; i < 2; ++i) {
            qstrncpy(list[i].DevName, QByteArray("Added " + QByteArray::number(i)).constData(), sizeof list[i].DevName);
            qstrncpy(list[i].Adress, QByteArray("10.7.0." + QByteArray::number(i + 1)).constData(),
                     sizeof list[i].Adress);
            list[i].Port = 8000;
            list[i].TotalChannel = 4;
            list[i].OrgID = twelve->OrgID;
        }
        QVector<int> ids;
        QCOMPARE(f.store.store->AddDevices(list, &ids), 0);
        // The store lives on through the other tests: the devices leave it again.
        const auto leave = qScopeGuard([&] {
            for (int id : ids)
                f.store.store->DeleteDevice(id);
        });
        emit COrganizationSignals::GetInstance()->sig_AddDevices(QVector<int>{ids[0], ids[1], ids[0], 999});
        QTreeWidgetItem* added = Find(p.get(), "Added 0");
        QVERIFY(added);
        QVERIFY(Find(p.get(), "Added 1"));
        QCOMPARE(added->parent(), Find(p.get(), "10.0.0.2")->parent());

        f.store.SetLogin(ids[0], 7, 2);
        Inner_Msg_t note;
        note.code = NOTIFY_LOGIN_STATE;
        note.deviceId = ids[0];
        p->slot_OnLogicMsgNotify(note);
        QCOMPARE(added->childCount(), 4);

        p->RebuildTree();
        QTreeWidgetItem* again = Find(p.get(), "Added 0");
        QVERIFY(again);
        p->slot_OnLogicMsgNotify(note);
        QCOMPARE(again->childCount(), 4);
    }

    // Names come from the device's table; empty entries get the default, and a device with more
    // channels than the table holds gets defaults past it instead of reading beyond it.
    void channelNames()
    {
        VG_CHANNELNAME_CFG names;
        memset(&names, 0, sizeof names);
        qstrncpy(names.Entries[0].Name, "Door", sizeof names.Entries[0].Name);
        qstrncpy(names.Entries[63].Name, "Last", sizeof names.Entries[63].Name);
        QCOMPARE(f.store.store->SetChannelNames(12, names), 0);
        QCOMPARE(f.store.store->UpdateDevice(12,
                                             [](DEVICE_INFO& d) {
                                                 d.TotalChannel = 66;
                                                 d.RemoteChannel = 1;
                                             }),
                 0);
        auto p = Panel();
        QTreeWidgetItem* dev = Find(p.get(), "10.0.0.2");
        QVERIFY(dev);
        QCOMPARE(dev->childCount(), 67);
        QCOMPARE(dev->child(0)->text(0), QStringLiteral("Door"));
        QCOMPARE(dev->child(1)->text(0), QStringLiteral("Channel2"));
        QCOMPARE(dev->child(63)->text(0), QStringLiteral("Last"));
        QCOMPARE(dev->child(65)->text(0), QStringLiteral("Channel66"));
        QCOMPARE(dev->child(66)->text(0), QStringLiteral("Remote Control"));
        QCOMPARE(dev->child(1)->toolTip(0), dev->child(1)->text(0));
        QCOMPARE(f.store.store->UpdateDevice(12,
                                             [](DEVICE_INFO& d) {
                                                 d.TotalChannel = 16;
                                                 d.RemoteChannel = 0;
                                             }),
                 0);
        f.store.store->SetChannelNames(12, VG_CHANNELNAME_CFG());
    }

    // An alarm output switches through the configuration handle; its state follows the reply.
    void alarmOutput()
    {
        QCOMPARE(f.store.store->UpdateDevice(11, [](DEVICE_INFO& d) { d.AlarmOutChannel = 2; }), 0);
        f.store.SetLogin(11, 9, 2);
        auto p = Panel(0);
        QTreeWidgetItem* cam = Find(p.get(), "Cloud cam");
        QVERIFY(cam);
        QCOMPARE(cam->childCount(), 2); // a camera lists its alarm outputs only
        QTreeWidgetItem* out = cam->child(1);
        QCOMPARE(out->text(0), QStringLiteral("Alarm output #2"));
        p->Tree()->setCurrentItem(out);
        emit p->Tree()->doubleClicked(p->Tree()->currentIndex());
        QCOMPARE(f.Handled(InnerMsgCode::kAlarmOutput).size(), 1);
        QCOMPARE(f.Handled(InnerMsgCode::kAlarmOutput).last().arg1, 1);
        QCOMPARE(f.Handled(InnerMsgCode::kAlarmOutput).last().arg2, 1);
        p->slot_SetChannelImage(11, 1, 0, true, true);
        QCOMPARE(TREE_NODE_INFO::Of(out).outputState, 1);
        emit p->Tree()->doubleClicked(p->Tree()->currentIndex());
        QCOMPARE(f.Handled(InnerMsgCode::kAlarmOutput).last().arg1, 0);
        // An index the device does not list changes nothing.
        p->slot_SetChannelImage(11, 5, 1, true, true);
        QCOMPARE(TREE_NODE_INFO::Of(out).outputState, 1);
        QCOMPARE(f.store.store->UpdateDevice(11, [](DEVICE_INFO& d) { d.AlarmOutChannel = 0; }), 0);
    }

    // Only a logged-in device of SDK 0 offers the restart; choosing it sends the device its
    // restart through the login module (219), once.
    void restartMenu_data()
    {
        QTest::addColumn<int>("sdk");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("offered");
        QTest::newRow("sdk 0") << 0 << true << true;
        QTest::newRow("sdk 1") << 1 << true << false;
        QTest::newRow("sdk 2") << 2 << true << false;
        QTest::newRow("sdk 0, logged out") << 0 << false << false;
    }
    void restartMenu()
    {
        QFETCH(int, sdk);
        QFETCH(bool, loggedIn);
        QFETCH(bool, offered);
        QCOMPARE(f.store.store->UpdateDevice(12, [sdk](DEVICE_INFO& d) { d.DevFac = sdk; }), 0);
        if (!loggedIn)
            f.store.SetLogin(12, 0, 0);
        auto p = Panel(0);
        p->Tree()->setCurrentItem(Find(p.get(), "10.0.0.2"));
        QCOMPARE(p->MenuIds(p->Tree()->currentItem()).contains(COrganizationswnd::kRestart), offered);
        if (offered) {
            p->RunMenuAction(COrganizationswnd::kRestart);
            QCOMPARE(f.Handled(InnerMsgCode::kLogoutByCommand).size(), 1);
            QCOMPARE(f.Handled(InnerMsgCode::kLogoutByCommand).at(0).deviceId, 12);
            QVERIFY(f.Handled(InnerMsgCode::kLogoutDevice).isEmpty());
        }
        f.store.SetLogin(12, 112, 2);
        QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 1; }), 0);
    }

    // Log out and restart of a device end its local recordings, its talk, its remote playbacks and
    // its downloads, and the running tour's windows of it wait for the next login: the operator is
    // asked first, with them named; Cancel keeps the device logged in, recording, talking,
    // playing, downloading and in the tour. Nothing of it running: no question.
    void stoppingDeviceAsksFirst_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("talking");
        QTest::addColumn<bool>("fetching"); // a playback and a download of the device
        QTest::addColumn<bool>("touring");  // the running tour shows one of its channels
        const int logout = COrganizationswnd::kLogout;
        const int restart = COrganizationswnd::kRestart;
        QTest::newRow("log out, nothing runs") << logout << false << false << false << false;
        QTest::newRow("log out, recording") << logout << true << false << false << false;
        QTest::newRow("log out, talking") << logout << false << true << false << false;
        QTest::newRow("log out, playing and downloading") << logout << false << false << true << false;
        QTest::newRow("log out, in the tour") << logout << false << false << false << true;
        QTest::newRow("log out, all of it") << logout << true << true << true << true;
        QTest::newRow("restart, recording") << restart << true << false << false << false;
        QTest::newRow("restart, playing and downloading") << restart << false << false << true << false;
        QTest::newRow("restart, in the tour") << restart << false << false << false << true;
        QTest::newRow("restart, all of it") << restart << true << true << true << true;
    }
    void stoppingDeviceAsksFirst()
    {
        QFETCH(int, action);
        QFETCH(bool, recording);
        QFETCH(bool, talking);
        QFETCH(bool, fetching);
        QFETCH(bool, touring);
        const int sdk = action == COrganizationswnd::kRestart ? 0 : 1;
        QCOMPARE(f.store.store->UpdateDevice(12, [sdk](DEVICE_INFO& d) { d.DevFac = sdk; }), 0);
        CPlayWndInfo* playback = f.ctx->GetPlaybackWndInfo(4);
        QVERIFY(playback);
        const auto restore = qScopeGuard([this, playback] {
            f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 1; });
            f.ctx->nTalkDevId = 0;
            playback->Reset();
        });
        // Another device's recording and playback are not this device's to name.
        f.store.store->SetChannelRecording(CLiveViewRules::ChannelKey(10, 0), true);
        CPlayWndInfo* otherPlayback = f.ctx->GetPlaybackWndInfo(5);
        otherPlayback->nDevId = 10;
        otherPlayback->nState = 2;
        const auto restoreOther = qScopeGuard([otherPlayback] { otherPlayback->Reset(); });
        if (recording) {
            f.store.store->SetChannelRecording(CLiveViewRules::ChannelKey(12, 3), true);
            f.store.store->SetChannelRecording(CLiveViewRules::ChannelKey(12, 5), true);
        }
        if (talking)
            f.ctx->nTalkDevId = 12;
        // The running tour shows another device in window 0 (not this device's to name) and, when
        // touring, this device's channel 4 in window 1.
        f.ctx->nTourRunning = 1;
        f.ctx->strTourPlanName = QStringLiteral("Round");
        f.Play(0, 0, 10, 1)->nPlayType = PLAY_TYPE_TOUR;
        CPlayWndInfo* tourWindow = touring ? f.Play(0, 1, 12, 4) : nullptr;
        if (tourWindow)
            tourWindow->nPlayType = PLAY_TYPE_TOUR;
        const QString download = QStringLiteral("10.0.0.2-Channel8, 2024-01-04 10:00:00");
        if (fetching) {
            playback->nDevId = 12;
            playback->nChannel = 7;
            playback->nState = 2;
        }
        CLiveViewEnv env = f.Env();
        env.deviceDownloads = [&](int id) { return id == 12 && fetching ? QStringList{download} : QStringList(); };
        auto p = std::make_unique<COrganizationswnd>(0, nullptr, env);
        p->show();
        p->Tree()->setCurrentItem(Find(p.get(), "10.0.0.2"));
        QVERIFY(p->MenuIds(p->Tree()->currentItem()).contains(action));
        const int stopCode = action == COrganizationswnd::kLogout ? InnerMsgCode::kLogoutDevice
                                                                  : InnerMsgCode::kLogoutByCommand;
        const auto tr = [](const char* key) {
            return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
        };

        // With the tour's window open the windows are closed first and the device goes after.
        const int sentFirst = touring ? InnerMsgCode::kCloseDevice : stopCode;
        f.answer = false;
        p->RunMenuAction(action);
        if (!recording && !talking && !fetching && !touring) {
            QVERIFY(f.questions.isEmpty());
            QCOMPARE(f.Handled(stopCode).size(), 1);
            return;
        }
        QCOMPARE(f.questions.size(), 1);
        const QString question = f.questions.first();
        const char* lead = action == COrganizationswnd::kLogout ? "LiveView.Log out %1?" : "LiveView.Restart %1?";
        QVERIFY2(question.startsWith(tr(lead).arg(QStringLiteral("10.0.0.2"))), qPrintable(question));
        QCOMPARE(question.contains(tr("Main.These local recordings stop:")), recording);
        QCOMPARE(question.contains(f.store.store->GetChannelTitle(12, 3)), recording);
        QCOMPARE(question.contains(f.store.store->GetChannelTitle(12, 5)), recording);
        QVERIFY2(!question.contains(f.store.store->GetChannelTitle(10, 0)), qPrintable(question));
        QCOMPARE(question.contains(tr("Main.This voice talk ends:") + QStringLiteral("\n  10.0.0.2")), talking);
        QCOMPARE(question.contains(tr("Main.These playbacks stop:")), fetching);
        QCOMPARE(question.contains(f.store.store->GetChannelTitle(12, 7)), fetching);
        // Logged out, the device's downloads start again after its next login.
        QCOMPARE(question.contains(tr("Main.These downloads break off until the device is logged in again:")
                                   + QStringLiteral("\n  ") + download),
                 fetching);
        QVERIFY(!question.contains(tr("Main.These downloads stop:")));
        // The tour's window plays again after the next login.
        const QString tourHeading =
            tr("Main.The running tour %1 shows these channels again once the device is logged in:")
                .arg(QStringLiteral("\u201cRound\u201d"));
        QCOMPARE(question.contains(tourHeading + QStringLiteral("\n  ") + f.store.store->GetChannelTitle(12, 4)),
                 touring);
        QVERIFY2(!question.contains(f.store.store->GetChannelTitle(10, 1)), qPrintable(question));
        // Cancel: still logged in, recording, talking, playing, in the tour.
        QVERIFY(f.Handled(sentFirst).isEmpty());
        if (tourWindow) {
            QCOMPARE(tourWindow->nDevId, 12);
            QVERIFY(!tourWindow->bReconnect);
        }
        QVERIFY(f.Handled(InnerMsgCode::kStopTalk).isEmpty());
        QCOMPARE(f.store.store->GetDeviceState(12), 2);
        QCOMPARE(f.store.store->IsChannelRecording(CLiveViewRules::ChannelKey(12, 3)), recording);
        QCOMPARE(f.ctx->nTalkDevId, talking ? 12 : 0);
        QCOMPARE(playback->nDevId, fetching ? 12 : 0);

        // OK: the device goes, and its talk with it.
        f.answer = true;
        p->RunMenuAction(action);
        QCOMPARE(f.questions.size(), 2);
        QCOMPARE(f.Handled(sentFirst).size(), 1);
        QCOMPARE(f.Handled(sentFirst).first().deviceId, 12);
        QCOMPARE(f.Handled(InnerMsgCode::kStopTalk).size(), 1);
        QCOMPARE(f.ctx->nTalkDevId.load(), 0);
        // The tour's window keeps its channel and waits for the login.
        if (tourWindow) {
            QCOMPARE(tourWindow->nDevId, 12);
            QCOMPARE(tourWindow->nChannel, 4);
            QVERIFY(tourWindow->bReconnect);
        }
    }

    // Deleting a group deletes its devices: the question names what runs on them, and Cancel
    // keeps the group.
    void groupDeleteNamesItsDevicesWork()
    {
        CPlayWndInfo* playback = f.ctx->GetPlaybackWndInfo(1);
        const auto restore = qScopeGuard([this, playback] {
            playback->Reset();
            f.store.store->SetChannelRecording(CLiveViewRules::ChannelKey(10, 1), false);
        });
        f.store.store->SetChannelRecording(CLiveViewRules::ChannelKey(10, 1), true);
        playback->nDevId = 10;
        playback->nChannel = 2;
        playback->nState = 2;
        CLiveViewEnv env = f.Env();
        env.deviceDownloads = [](int id) {
            return id == 10 ? QStringList{QStringLiteral("Cam A-Channel4")} : QStringList();
        };
        auto p = std::make_unique<COrganizationswnd>(0, nullptr, env);
        p->show();
        p->Tree()->setCurrentItem(Find(p.get(), "Site A"));
        f.answer = false;
        p->slot_DelGroup_click();
        QCOMPARE(f.questions.size(), 1);
        const QString question = f.questions.first();
        const auto tr = [](const char* key) {
            return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
        };
        QVERIFY2(question.startsWith(tr("LiveView.Are you sure to delete the groud?")), qPrintable(question));
        for (const QString& line : {f.store.store->GetChannelTitle(10, 1), f.store.store->GetChannelTitle(10, 2),
                                    QStringLiteral("Cam A-Channel4")})
            QVERIFY2(question.contains(QStringLiteral("\n  ") + line), qPrintable(question));
        ORG_INFO org;
        QCOMPARE(f.store.store->GetOrganization(1, &org), 0);
        QVERIFY(Find(p.get(), "Cam A"));
    }

    // The names are read again on request and the items renamed when they arrive.
    void refreshNames()
    {
        QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 2; }), 0);
        auto p = Panel(1);
        p->Tree()->setCurrentItem(Find(p.get(), "10.0.0.2"));
        QVERIFY(p->MenuIds(p->Tree()->currentItem()).contains(COrganizationswnd::kRefreshNames));
        p->RunMenuAction(COrganizationswnd::kRefreshNames);
        QCOMPARE(f.Handled(InnerMsgCode::kReadChannelNames).size(), 1);
        VG_CHANNELNAME_CFG names;
        memset(&names, 0, sizeof names);
        qstrncpy(names.Entries[2].Name, "Yard", sizeof names.Entries[2].Name);
        f.store.store->SetChannelNames(12, names);
        emit f.configure->sig_RefreshChannelName(12);
        QVERIFY(Find(p.get(), "Yard"));
        QVERIFY(Find(p.get(), "Channel2"));
        f.store.store->SetChannelNames(12, VG_CHANNELNAME_CFG());
        QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 1; }), 0);
    }

    // A double click opens the channel in the active window and moves on; a drop opens it in
    // the window it fell on; a channel already shown is closed instead.
    void doubleClickAndDrop()
    {
        auto p = Panel(1);
        f.ctx->nActiveLiveWnd[1] = 2;
        QTreeWidgetItem* ch = Find(p.get(), "Channel3");
        QVERIFY(ch);
        p->Tree()->setCurrentItem(ch);
        const QModelIndex index = p->Tree()->currentIndex();
        QVERIFY(index.isValid());
        emit p->Tree()->doubleClicked(index);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 1);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).first().wndCode, 1002);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).first().arg1, 2);
        QCOMPARE(f.activeMoves, QList<int>{1003});

        p->slot_DragEvent(Find(p.get(), "Channel5"), 3);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 2);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).last().wndCode, 1003);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).last().arg1, 4);
        // Window 3 is the last of four shown: the next active window is the first.
        QCOMPARE(f.activeMoves.last(), 1000);

        // Shown now (as the live module reports it): a double click closes it everywhere.
        CHANNEL_LIVE_STATE live;
        live.State = 1;
        live.StreamType = 2;
        f.store.store->SetChannelState(CLiveViewRules::ChannelKey(12, 2), live);
        f.store.store->SetChannelRecording(CLiveViewRules::ChannelKey(12, 2), true);
        f.answer = false;
        emit p->Tree()->doubleClicked(index);
        QCOMPARE(f.questions.size(), 1);
        QVERIFY(f.Handled(InnerMsgCode::kCloseWindow).isEmpty());
        f.answer = true;
        emit p->Tree()->doubleClicked(index);
        QCOMPARE(f.Handled(InnerMsgCode::kCloseWindow).size(), 1);
        QCOMPARE(f.Handled(InnerMsgCode::kCloseWindow).first().arg2, 1002);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 2);
    }

    // On the second grid page of a 2x2 split (windows 4..7) a double click never opens into a
    // window off screen, and the next active window wraps within the page.
    void doubleClickOnSecondGridPage()
    {
        auto p = Panel(1);
        p->SetFirstShownWindow([] { return 4; });
        f.ctx->nLiveWndCount = 4;
        f.ctx->nActiveLiveWnd[1] = 1; // chosen before the operator paged on
        p->Tree()->setCurrentItem(Find(p.get(), "Channel3"));
        emit p->Tree()->doubleClicked(p->Tree()->currentIndex());
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 1);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).first().wndCode, 1004);
        QCOMPARE(f.activeMoves, QList<int>{1005});

        f.ctx->nActiveLiveWnd[1] = 7;
        p->Tree()->setCurrentItem(Find(p.get(), "Channel5"));
        emit p->Tree()->doubleClicked(p->Tree()->currentIndex());
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 2);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).last().wndCode, 1007);
        QCOMPARE(f.activeMoves.last(), 1004);
    }

    // A window the running tour opened asks first; Cancel leaves it alone.
    void pollingWindowAsks()
    {
        auto p = Panel(0);
        f.ctx->nTourRunning = 1;
        f.Play(0, 1, 10, 0)->nPlayType = PLAY_TYPE_TOUR;
        f.store.store->SetChannelState(CLiveViewRules::ChannelKey(10, 0), CHANNEL_LIVE_STATE());
        f.answer = false;
        p->slot_DragEvent(Find(p.get(), "Channel1"), 1);
        QCOMPARE(f.questions.size(), 1);
        QVERIFY(f.Handled(InnerMsgCode::kOpenChannel).isEmpty());
        f.ctx->nTourRunning = 0;
    }

    // Open all: the permitted channels fill the shown windows from the active one, wrapping to
    // the first and stopping before the active one again, so no shown window stays empty while
    // channels are left; the page is asked for enough windows first, and channels that still do
    // not fit are named to the operator.
    void openAll_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("grantedWindows"); // what the page gives when asked for more
        QTest::addColumn<QList<int>>("windows");
        QTest::addColumn<QList<int>>("active");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("firstShown"); // first window of the grid page on screen
        QTest::addColumn<int>("activeWnd");
        QTest::newRow("all, 9 into 9 from window 2")
            << int(COrganizationswnd::kOpenAll) << 9 << 9 << QList<int>{2, 3, 4, 5, 6, 7, 8, 0, 1} << QList<int>{2} << 0
            << 0 << 2;
        QTest::newRow("all, 4 into 4 from window 2")
            << int(COrganizationswnd::kOpenAll) << 4 << 4 << QList<int>{2, 3, 0, 1} << QList<int>{2} << 0 << 0 << 2;
        QTest::newRow("main, 4 into 4") << int(COrganizationswnd::kOpenAllMain) << 4 << 4 << QList<int>{2, 3, 0, 1}
                                        << QList<int>{2} << 0 << 0 << 2;
        QTest::newRow("sub, 3 into 4") << int(COrganizationswnd::kOpenAllSub) << 3 << 4 << QList<int>{2, 3, 0}
                                       << QList<int>{} << 0 << 0 << 2;
        QTest::newRow("all, 9 but only 4 windows")
            << int(COrganizationswnd::kOpenAll) << 9 << 4 << QList<int>{2, 3, 0, 1} << QList<int>{2} << 5 << 0 << 2;
        QTest::newRow("all, second page, from window 5")
            << int(COrganizationswnd::kOpenAll) << 4 << 4 << QList<int>{5, 6, 7, 4} << QList<int>{5} << 0 << 4 << 5;
        QTest::newRow("all, active window on a page not shown")
            << int(COrganizationswnd::kOpenAll) << 3 << 4 << QList<int>{8, 9, 10} << QList<int>{11} << 0 << 8 << 1;
    }
    void openAll()
    {
        QFETCH(int, action);
        QFETCH(int, channels);
        QFETCH(int, grantedWindows);
        QFETCH(QList<int>, windows);
        QFETCH(QList<int>, active);
        QFETCH(int, left);
        QFETCH(int, firstShown);
        QFETCH(int, activeWnd);
        // A recorder whose SDK offers every open-all entry.
        QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 2; }), 0);
        auto p = Panel(0);
        p->SetFirstShownWindow([firstShown] { return firstShown; });
        QList<int> asked;
        connect(p.get(), &COrganizationswnd::sig_ChangeWndNum, this, [&](int n) {
            asked << n;
            f.ctx->nLiveWndCount = grantedWindows;
        });
        User("op", {});
        for (int c = 0; c < channels; ++c)
            f.ctx->mapChannelRight.insert(QStringLiteral("12:%1").arg(c), "1");
        f.ctx->BuildDeviceRights();
        f.ctx->nLiveWndCount = 4;
        p->Tree()->setCurrentItem(Find(p.get(), "10.0.0.2"));
        f.ctx->nActiveLiveWnd[0] = activeWnd;
        QVERIFY(p->MenuIds(p->Tree()->currentItem()).contains(action));
        p->RunMenuAction(action);
        QCOMPARE(asked, channels > 4 ? QList<int>{channels} : QList<int>{});
        QList<int> opened;
        QList<int> openedChannels;
        for (const Inner_Msg_t& m : f.Handled(InnerMsgCode::kOpenChannel)) {
            opened << m.wndCode;
            openedChannels << m.arg1;
            if (action == COrganizationswnd::kOpenAllMain)
                QCOMPARE(m.arg2, 1);
            if (action == COrganizationswnd::kOpenAllSub)
                QCOMPARE(m.arg2, 2);
        }
        QCOMPARE(opened, windows);
        QList<int> expectedChannels;
        for (int c = 0; c < windows.size(); ++c)
            expectedChannels << c;
        QCOMPARE(openedChannels, expectedChannels);
        QCOMPARE(f.activeMoves, active);
        if (left == 0)
            QVERIFY(f.questions.isEmpty());
        else
            QCOMPARE(
                f.questions,
                QStringList{QStringLiteral("%1 of %2 channels did not fit into the windows shown and were not opened.")
                                .arg(left)
                                .arg(channels)});
        QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 1; }), 0);
    }

    // A running talk is seen on its device's row in every live page's tree (a badge on the icon
    // and a tool tip that says how to stop it), also in a tree built while it runs; a rename
    // keeps it; however the talk ends, the rows look as before.
    void talkShownOnTheDeviceRow_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("stopped from the menu") << "menu";
        QTest::newRow("device logged out") << "logout";
        QTest::newRow("device lost") << "lost";
        QTest::newRow("start refused") << "refused";
        QTest::newRow("device deleted") << "deleted";
    }
    void talkShownOnTheDeviceRow()
    {
        QFETCH(QString, end);
        const auto talkable = f.TalkCapable();
        const QString tip = CInitLanguage::GetInstance()->Translate(
            QStringLiteral("LiveView.Talk running: right-click to stop"));
        QVERIFY(!tip.startsWith(QStringLiteral("LiveView.")));
        const QIcon plainIcon = CSkinIcons::GetInstance()->GetTreeImage(1, 0);
        auto looksPlain = [&](QTreeWidgetItem* row) {
            return row->toolTip(0) == row->text(0)
                && row->icon(0).pixmap(16, 16).toImage() == plainIcon.pixmap(16, 16).toImage();
        };
        auto showsTalk = [&](QTreeWidgetItem* row) {
            return row->toolTip(0) == row->text(0) + QLatin1Char('\n') + tip
                && row->icon(0).pixmap(16, 16).toImage() != plainIcon.pixmap(16, 16).toImage();
        };
        auto first = Panel(0);
        auto second = Panel(2);
        QTreeWidgetItem* talker = Find(first.get(), "10.0.0.2");
        QTreeWidgetItem* elsewhere = Find(second.get(), "10.0.0.2");
        QTreeWidgetItem* other = Find(first.get(), "Cam A");
        QVERIFY(talker && elsewhere && other);
        QVERIFY(looksPlain(talker));
        QVERIFY(looksPlain(elsewhere));

        first->Tree()->setCurrentItem(talker);
        first->RunMenuAction(COrganizationswnd::kTalk);
        QCOMPARE(f.Handled(InnerMsgCode::kStartTalk).size(), 1);
        QVERIFY(showsTalk(talker));
        QVERIFY(showsTalk(elsewhere));
        QCOMPARE(other->toolTip(0), other->text(0));
        // A tree built while the talk runs shows it too; a rename keeps the line.
        auto later = Panel(3);
        QTreeWidgetItem* third = Find(later.get(), "10.0.0.2");
        QVERIFY(third && showsTalk(third));
        QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "Gate", sizeof d.DevName); }),
                 0);
        emit COrganizationSignals::GetInstance()->sig_UpdateDevice(12);
        QCOMPARE(elsewhere->text(0), QStringLiteral("Gate"));
        QVERIFY(showsTalk(elsewhere));

        if (end == "menu") {
            first->RunMenuAction(COrganizationswnd::kTalk);
            QCOMPARE(f.Handled(InnerMsgCode::kStopTalk).size(), 1);
        } else if (end == "logout") {
            f.handle->LogoutDevice(12);
        } else if (end == "lost") {
            f.store.SetLogin(12, 0, 3);
            f.handle->OnLogicMsgNotify(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, 12, 112}));
        } else if (end == "refused") {
            Inner_Msg_t reply = f.Handled(InnerMsgCode::kStartTalk).first();
            reply.kind = MSG_KIND_REPLY;
            reply.result = -3;
            f.handle->OnLogicMsgAck(f.Handled(InnerMsgCode::kStartTalk).first(), reply);
        } else {
            f.handle->CloseDeviceAndLogout(12, 112, 2);
            QCOMPARE(f.Handled(InnerMsgCode::kStopTalk).size(), 1);
        }
        QCOMPARE(f.ctx->nTalkDevId.load(), 0);
        for (QTreeWidgetItem* row : {talker, elsewhere, third})
            QVERIFY(looksPlain(row));
    }

    // Devices and groups move inside the tree; nothing moves onto a cloud group or into its own
    // sub-group, and the root group takes drops while no cloud group exists.
    void movesInsideTree()
    {
        auto p = Panel(0);
        QTreeWidgetItem* cam = Find(p.get(), "Cam A");
        QTreeWidgetItem* root = Find(p.get(), "Root");
        QTreeWidgetItem* siteA = Find(p.get(), "Site A");
        QTreeWidgetItem* floor = Find(p.get(), "Floor & 1");
        QTreeWidgetItem* nuvola = Find(p.get(), "nuvola");
        QVERIFY(cam && root && siteA && floor && nuvola);

        f.store.store->SetNuvolaGroupId(4);
        p->slot_drag(cam, nuvola);
        QCOMPARE(cam->parent(), siteA);
        p->slot_drag(cam, root);
        QCOMPARE(cam->parent(), root);
        {
            CDeviceRef dev(f.store.store->GetDevice(10));
            QCOMPARE(dev->OrgID, 0);
        }
        p->slot_drag(siteA, floor);
        QCOMPARE(siteA->parent(), root);
        p->slot_drag(cam, siteA);
        QCOMPARE(cam->parent(), siteA);
        f.store.store->SetNuvolaGroupId(0);
        QVERIFY(p->MenuIds(root).contains(COrganizationswnd::kEditGroup));
    }
};

QTEST_MAIN(TestOrganizationswnd)
#include "test_organizationswnd.moc"
