#include "data/datahelpers.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"

#include <QtTest>

#include <cstring>

// The run-time maps: search merge rules, presets and cruises, channel keys, talk and names.
class TestRuntimeMaps : public QObject
{
    Q_OBJECT

private slots:
    void searchMerge_data();
    void searchMerge();
    void searchNetworkUpdates();
    void presets();
    void cruises();
    void channelStatesByDevice();
    void talkAndNames();
    void channelTitles_data();
    void channelTitles();
    void flagsAndWalks();
};

static SEARCH_DEVICE_RESULT Answer(int sdk, const char* address, const char* name)
{
    SEARCH_DEVICE_RESULT r;
    memset(&r, 0, sizeof(r));
    r.SdkNo = sdk;
    r.Port = 8000;
    DataHelpers::CopyText(r.Address, address);
    DataHelpers::CopyText(r.DevName, name);
    return r;
}

// Each answer is "sdk:name"; all carry the same address. Expected: "sdk:name" kept, in group order.
void TestRuntimeMaps::searchMerge_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("SDK 3 keeps the later") << QStringList{"3:a", "3:b"} << QStringList{"3:b"};
    QTest::newRow("SDK 0 keeps the earlier") << QStringList{"0:a", "0:b"} << QStringList{"0:a"};
    QTest::newRow("SDK 1 gives way to any") << QStringList{"5:a", "1:b"} << QStringList{"5:a"};
    QTest::newRow("SDK 1 first") << QStringList{"1:a", "5:b"} << QStringList{"1:a", "5:b"};
    QTest::newRow("SDK 3 gives way to 11") << QStringList{"11:a", "3:b"} << QStringList{"11:a"};
    QTest::newRow("11 does not remove 3") << QStringList{"3:a", "11:b"} << QStringList{"3:a", "11:b"};
    QTest::newRow("other SDK replaces") << QStringList{"7:a", "7:b"} << QStringList{"7:b"};
}

void TestRuntimeMaps::searchMerge()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, kept);
    COrganizationData store(QString(), false);
    for (const QString& a : answers) {
        const QStringList parts = a.split(':');
        store.AddSearchResult(Answer(parts[0].toInt(), "192.0.2.7", parts[1].toUtf8().constData()));
    }
    QStringList found;
    for (int sdk : {0, 1, 3, 5, 7, 11}) {
        for (const SEARCH_DEVICE_RESULT& r : store.SearchResults(sdk))
            found << QStringLiteral("%1:%2").arg(sdk).arg(QString::fromUtf8(r.DevName));
    }
    QCOMPARE(found, kept);
}

void TestRuntimeMaps::searchNetworkUpdates()
{
    COrganizationData store(QString(), false);
    store.AddSearchResult(Answer(2, "192.0.2.1", "first"));
    store.AddSearchResult(Answer(2, "192.0.2.2", "second"));
    QCOMPARE(store.UpdateSearchResultNet("192.0.2.9", "192.0.2.10", 81), -1);
    QCOMPARE(store.UpdateSearchResultNet("192.0.2.2", "10.1.2.3", 9000), 0);
    SEARCH_DEVICE_RESULT r = Answer(0, "10.1.2.3", "");
    QCOMPARE(store.FindSearchResultByIp(&r), 0);
    QCOMPARE(QByteArray(r.DevName), QByteArray("second"));
    QCOMPARE(r.Port, 9000);
    const unsigned char expectIp[4] = {10, 1, 2, 3};
    QCOMPARE(memcmp(r.NetConfig + kNetBlockIpOffset, expectIp, 4), 0);
    int32_t blockPort = 0;
    memcpy(&blockPort, r.NetConfig + kNetBlockPortOffset, 4);
    QCOMPARE(blockPort, 9000);

    unsigned char block[kNetConfigBlockSize] = {};
    block[kNetBlockIpOffset] = 172;
    block[kNetBlockIpOffset + 1] = 16;
    block[kNetBlockIpOffset + 2] = 0;
    block[kNetBlockIpOffset + 3] = 9;
    QCOMPARE(store.UpdateSearchResultOverNet("192.0.2.1", block), 0);
    DEVICE_INFO dev;
    DataHelpers::CopyText(dev.Adress, "172.16.0.9");
    QCOMPARE(store.FindSearchResult(&dev), 0);
    QCOMPARE(QByteArray(dev.DevName), QByteArray("first"));
    QCOMPARE(dev.DevFac, 2);
    QCOMPARE(dev.Port, 8000);
    store.ClearSearchResults();
    QCOMPARE(store.FindSearchResult(&dev), -1);
}

static PRESET_POINT Preset(int number, const char* name, int speed = 1)
{
    PRESET_POINT p;
    memset(&p, 0, sizeof(p));
    p.PresetNo = uint8_t(number);
    p.Speed = uint8_t(speed);
    DataHelpers::CopyText(p.Name, name);
    return p;
}

void TestRuntimeMaps::presets()
{
    COrganizationData store(QString(), false);
    const QByteArray key = "12:3";
    QVERIFY(!store.HasPresets(key));
    for (int n = 1; n <= 3; ++n)
        store.SetPreset(key, Preset(n, "old"));
    PRESET_LIST_BUFFER list;
    memset(&list, 0, sizeof(list));
    list.Count = 2;
    list.Items[0] = Preset(3, "three");
    list.Items[1] = Preset(5, "five");
    store.SetPresetList(key, list);
    PRESET_LIST_BUFFER out;
    memset(&out, 0, sizeof(out));
    out.Reserved = 0x55;
    QVERIFY(store.GetPresetList(key, &out));
    QCOMPARE(out.Reserved, 0x55);
    QCOMPARE(out.Count, 4);
    QCOMPARE(QByteArray(out.Items[2].Name), QByteArray("three"));
    QCOMPARE(int(out.Items[3].PresetNo), 5);

    PRESET_POINT asked = Preset(5, "");
    QVERIFY(store.GetPreset(key, &asked));
    QCOMPARE(QByteArray(asked.Name), QByteArray("five"));
    store.UpdatePresetValues(key, Preset(5, "ignored", 9));
    QVERIFY(store.GetPreset(key, &asked));
    QCOMPARE(int(asked.Speed), 9);
    QCOMPARE(QByteArray(asked.Name), QByteArray("five"));
    store.RemovePreset(key, Preset(5, ""));
    QVERIFY(!store.GetPreset(key, &asked));

    list.Count = 0;
    store.SetPresetList(key, list);
    QVERIFY(store.GetPresetList(key, &out));
    QCOMPARE(out.Count, 0);
}

void TestRuntimeMaps::cruises()
{
    COrganizationData store(QString(), false);
    const QByteArray key = "1:0";
    CRUISE_POINT_KEY point;
    memset(&point, 0, sizeof(point));
    point.CruiseNo = 2;
    for (int n : {4, 6, 4}) {
        point.Point = Preset(n, "p");
        store.AddCruisePoint(key, point);
    }
    std::vector<PRESET_POINT> points;
    QCOMPARE(store.GetCruisePoints(key, 2, &points), 3);
    store.RemoveCruisePoint(key, point, 5); // outside the track: nothing
    QCOMPARE(store.GetCruisePoints(key, 2, nullptr), 3);
    store.RemoveCruisePoint(key, point, 1); // the 6
    store.RemovePresetFromCruises(key, Preset(4, ""));
    QCOMPARE(store.GetCruisePoints(key, 2, nullptr), 0);

    CRUISE_LIST_BUFFER list;
    memset(&list, 0, sizeof(list));
    list.TrackCount = 2;
    list.Tracks[0].CruiseNo = 1;
    list.Tracks[0].PointCount = 2;
    list.Tracks[0].Points[0] = Preset(1, "a");
    list.Tracks[0].Points[1] = Preset(2, "b");
    list.Tracks[1].CruiseNo = 3;
    list.Tracks[1].PointCount = 200; // more than a track holds: bounded
    store.SetCruises(key, list);
    QCOMPARE(store.GetCruisePoints(key, 1, nullptr), 2);
    QCOMPARE(store.GetCruisePoints(key, 2, nullptr), 0);
    QCOMPARE(store.GetCruisePoints(key, 3, nullptr), 64);
    CRUISE_TRACK_BUFFER track;
    QCOMPARE(store.GetCruiseTrack(key, 1, &track), 0);
    QCOMPARE(int(track.PointCount), 2);
    QCOMPARE(QByteArray(track.Points[1].Name), QByteArray("b"));

    list.TrackCount = 0;
    store.SetCruises(key, list);
    QVERIFY(store.HasCruises(key));
    QCOMPARE(store.GetCruisePoints(key, 1, nullptr), 0);
    store.ClearCruises(key);
    QVERIFY(!store.HasCruises(key));
}

void TestRuntimeMaps::channelStatesByDevice()
{
    COrganizationData store(QString(), false);
    CHANNEL_LIVE_STATE open;
    open.State = 1;
    open.StreamType = 2;
    for (const char* key : {"1:0", "1:1", "12:0", "11:0"})
        store.SetChannelState(key, open);
    store.UpdateDeviceChannelStates(1, [](CHANNEL_LIVE_STATE& s) { s.State = 0; });
    CHANNEL_LIVE_STATE s;
    QVERIFY(store.GetChannelState("1:1", &s));
    QCOMPARE(s.State, 0);
    QCOMPARE(s.StreamType, 2);
    QVERIFY(store.GetChannelState("12:0", &s));
    QCOMPARE(s.State, 1);
    QVERIFY(!store.GetChannelState("1:2", &s)); // nothing created

    store.SetDeviceState(1, DEVICE_STATE_LOGGED_IN);
    store.ClearDeviceRuntimeData(1);
    QCOMPARE(store.GetDeviceState(1), 0);
    QVERIFY(!store.GetChannelState("1:0", &s));
    QVERIFY(store.GetChannelState("11:0", &s));
}

void TestRuntimeMaps::talkAndNames()
{
    COrganizationData store(QString(), false);
    TALK_PARAM param;
    QCOMPARE(store.GetTalkParam(3, 1, &param), -1);
    TALK_ABILITY ability;
    memset(&ability, 0, sizeof(ability));
    ability.Count = 2;
    ability.Params[0] = {7, 16, 8000, 0};
    ability.Params[1] = {9, 8, 16000, 0};
    store.SetTalkAbility(3, ability);
    QCOMPARE(store.GetTalkParam(3, 9, &param), 0);
    QCOMPARE(param.SampleRate, 16000);
    QCOMPARE(store.GetTalkParam(3, 42, &param), 0); // unknown type: the first entry
    QCOMPARE(param.AudioType, 7);

    const QString channel = CInitLanguage::GetInstance()->Translate("Channel");
    QCOMPARE(store.GetChannelName(3, 0), channel + "1");
    VG_CHANNELNAME_CFG names;
    memset(&names, 0, sizeof(names));
    DataHelpers::CopyText(names.Entries[1].Name, "Gate");
    memset(names.Entries[2].Name, 'x', sizeof(names.Entries[2].Name)); // no terminator from the device
    store.SetChannelNames(3, names);
    QCOMPARE(store.GetChannelName(3, 1), QStringLiteral("Gate"));
    QCOMPARE(store.GetChannelName(3, 2), QString(128, 'x'));
    QCOMPARE(store.GetChannelName(3, 4), channel + "5");
    QCOMPARE(store.GetChannelName(3, 64), channel + "65");
    QCOMPARE(store.GetChannelTitle(3, 1), QString()); // no such device
}

// A window title names the device once: a channel named after its device stands alone.
void TestRuntimeMaps::channelTitles_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain channel") << "NVR-Main"
                                   << "Channel1"
                                   << "NVR-Main:Channel1";
    QTest::newRow("channel named after the device") << "NVR-Main"
                                                    << "NVR-Main CH1"
                                                    << "NVR-Main CH1";
    QTest::newRow("channel is the device's name") << "Gate"
                                                  << "Gate"
                                                  << "Gate";
    QTest::newRow("only a shared beginning") << "Gate"
                                             << "Gateway 2"
                                             << "Gate:Gateway 2";
    QTest::newRow("address as the device") << "127.0.10.1"
                                           << "Lobby"
                                           << "127.0.10.1:Lobby";
    QTest::newRow("no device name") << ""
                                    << "CH1"
                                    << ":CH1";
}

void TestRuntimeMaps::channelTitles()
{
    QFETCH(QString, device);
    QFETCH(QString, channel);
    QFETCH(QString, title);
    QCOMPARE(COrganizationData::ChannelTitleText(device, channel), title);
}

void TestRuntimeMaps::flagsAndWalks()
{
    COrganizationData store(QString(), false);
    store.SetInstantPlayback("2:0", true, 1005);
    store.SetInstantPlayback("2:0", false, 0);
    QVERIFY(!store.IsInstantPlayback("2:0"));
    QCOMPARE(store.GetInstantPlaybackValue("2:0"), 1005);

    store.SetChannelRecording("2:1", true);
    store.SetChannelRecording("10:0", false);
    store.SetChannelRecording("2:0", true);
    QStringList walk;
    for (const auto& entry : store.RecordingEntries())
        walk << QString::fromUtf8(entry.first) + (entry.second ? "+" : "-");
    QCOMPARE(walk, (QStringList{"10:0-", "2:0+", "2:1+"})); // byte order of the keys

    PTZ_STATE ptz;
    QCOMPARE(store.GetPtzState("2:0", &ptz), -1);
    store.SetPtzState("2:0", {PTZ_CRUISE, 2});
    QCOMPARE(store.GetPtzState("2:0", &ptz), 0);
    QCOMPARE(ptz.Function, int(PTZ_CRUISE));

    for (int sdk : {5, 1, 3}) {
        SDK_INFO info;
        memset(&info, 0, sizeof(info));
        info.Valid = true;
        info.SdkNo = sdk;
        store.AddSdkInfo(sdk, info);
    }
    QList<int> sdks;
    SDK_INFO info;
    for (int r = store.GetFirstSdkInfo(&info); r == 0; r = store.GetNextSdkInfo(&info))
        sdks << info.SdkNo;
    QCOMPARE(sdks, (QList<int>{1, 3, 5}));

    store.SetVideoWallLink(2, 4);
    QCOMPARE(store.GetVideoWallState(2), 0); // not logged in
    store.SetDeviceState(2, DEVICE_STATE_LOGGED_IN);
    QCOMPARE(store.GetVideoWallState(2), 4);
}

QTEST_GUILESS_MAIN(TestRuntimeMaps)
#include "test_runtimemaps.moc"
