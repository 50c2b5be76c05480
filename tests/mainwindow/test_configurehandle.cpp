/*
 * Calls each request method of the handle against a recording window and checks the single message
 * it posts, then feeds made-up replies back and checks the signals, the stored decoder mode and
 * the window calls that follow. The store is loaded once and shared by all tests, while the
 * window's recordings are emptied before each test and each data row. Requests and replies are
 * tested apart: no posted message is answered here, replies are built from encoded requests and
 * handed straight to the handle.
 */
#include "handlefixture.h"

#include "core/innermsgcodecs.h"
#include "data/runtimetypes.h"
#include "logic/configurerecords.h"
#include "logic/objectregistry.h"
#include "handles/configurehandle.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <functional>

using namespace handlefixture;

class TestConfigureHandle : public QObject
{
    Q_OBJECT

    Store m_store;
    FakeWindow m_window;

private slots:
    void initTestCase() { QVERIFY(m_store.Load()); }
    // QTest runs this before every data row too, so index 0 of posted is the row's own message.
    void init()
    {
        m_window.posted.clear();
        m_window.calls.clear();
    }

    void payloads_data()
    {
        // Selects the case of the switch in payloads(), so a row and its case must keep the same
        // number.
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("code");
        // Flat pairs of byte offset and expected int: 40, 12 means the int at offset 40 is 12.
        QTest::addColumn<QList<int>>("fields");
        QTest::newRow("get config") << 0 << 262 << QList<int>{40, 12, 20, 3, 44, 1020, 36, 77, 32, 78, 16, 5};
        QTest::newRow("set config") << 1 << 263 << QList<int>{40, 12, 20, 3, 44, 1021, 32, 79, 16, 6};
        QTest::newRow("get names") << 2 << 264 << QList<int>{40, 12};
        QTest::newRow("set names") << 3 << 265 << QList<int>{40, 12};
        QTest::newRow("get tour") << 4 << 267 << QList<int>{40, 12, 44, 2, 32, 9};
        QTest::newRow("set tour") << 5 << 268 << QList<int>{40, 12, 44, 2, 32, 9};
        // The arguments are not laid out in call order: LinkVideoWall(12, 5, 14, 3) puts 14 at
        // offset 40, 3 at 44, 12 at 48 and 5 at 52.
        QTest::newRow("video wall") << 6 << 269 << QList<int>{40, 14, 44, 3, 48, 12, 52, 5};
        QTest::newRow("get screen div") << 7 << 270 << QList<int>{40, 12};
        QTest::newRow("set screen div") << 8 << 271 << QList<int>{40, 12, 16, 1, 20, 7};
        QTest::newRow("output off") << 9 << 273 << QList<int>{40, 12, 20, 2, 44, 1, 16, 0};
        // No pairs, so every compared int must keep its default; the content is checked in the two
        // blocks instead.
        QTest::newRow("network") << 10 << 274 << QList<int>{};
        QTest::newRow("network over net") << 11 << 275 << QList<int>{};
    }
    void payloads()
    {
        QFETCH(int, op);
        QFETCH(int, code);
        QFETCH(QList<int>, fields);
        CConfigureHandle h(&m_window, m_store.store.get());
        VG_CHANNELNAME_CFG names{};
        VG_NET_CONFIGURE net{};
        // A non-zero fill lets the check below see where the copied bytes end.
        std::memset(net.Bytes, 0x5a, sizeof net.Bytes);
        VG_CONFIG_NET_COMMON common{};
        std::memset(common.Bytes, 0x6b, sizeof common.Bytes);
        LOGININFO login{};
        login.Port = 8000;
        std::strcpy(login.UserName, "admin");
        switch (op) {
        case 0: h.GetDeviceConfig(12, 3, 1020, 77, 78, 5); break;
        case 1: h.SetDeviceConfig(12, 3, 1021, 79, 6); break;
        case 2: h.GetChannelName(12); break;
        case 3:
            std::strcpy(names.Entries[0].Name, "Gate");
            h.SetChannelName(12, names);
            break;
        case 4: h.GetDigitalChannelTour(12, 2, 9); break;
        case 5: h.SetDigitalChannelTour(12, 2, 9); break;
        case 6: h.LinkVideoWall(12, 5, 14, 3); break;
        case 7: h.GetDecoderScreenDiv(12); break;
        case 8: h.SetDecoderScreenDiv(12, 1, 7); break;
        case 9: h.SetAlarmOutput(12, 2, 1, false); break;
        case 10: h.ChangeDevInfo(net, login); break;
        case 11: h.ChangeOverNetDevInfo(common, login); break;
        }
        QCOMPARE(m_window.posted.size(), 1);
        const Inner_Msg_t& m = m_window.posted.at(0);
        QCOMPARE(m.code, code);
        QCOMPARE(m.kind, int(MSG_KIND_REQUEST));
        Inner_Msg_t expected;
        for (int i = 0; i + 1 < fields.size(); i += 2)
            expected.SetIntAt(fields.at(i), fields.at(i + 1));
        // Offsets the row does not list are compared with a default message, so a value written to
        // a wrong place fails as well. The sum puts the offset into the failure output: 12 at
        // offset 40 shows as 12040. For the names request offset 32 is left out, as its value is
        // not known beforehand.
        for (int pos = 12; pos < 60; pos += 4)
            if (op != 3 || pos != 32)
                QCOMPARE(m.IntAt(pos) * 1000 + pos, expected.IntAt(pos) * 1000 + pos);
        if (op == 3) {
            // The names travel as a registry buffer; the store takes them only after the device did.
            auto table = CObjectRegistry::GetInstance()->Find<QByteArray>(m.arg5);
            QVERIFY(table);
            QCOMPARE(table->size(), int(sizeof(VG_CHANNELNAME_CFG)));
            // The first name starts 4 bytes into the buffer; the zeroed struct ends the string
            // after "Gate".
            QCOMPARE(QByteArray(table->constData() + 4), QByteArray("Gate"));
            QVERIFY(m_store.store->GetChannelName(12, 0) != QStringLiteral("Gate"));
            // The registry is a singleton, so an entry left in it would outlast this row.
            CObjectRegistry::GetInstance()->Remove(m.arg5);
        }
        if (op == 10 || op == 11) {
            const int netSize = op == 10 ? 112 : 144;
            QCOMPARE(QByteArray(m.block1, netSize), QByteArray(netSize, op == 10 ? 0x5a : 0x6b));
            // The byte after the copy must still be zero: index 112 for the first form, 144 for
            // the second.
            QCOMPARE(m.block1[netSize], '\0');
            QCOMPARE(std::memcmp(m.block2, &login, sizeof login), 0);
        }
    }

    void sequenceNumbersGrow()
    {
        CConfigureHandle h(&m_window, m_store.store.get());
        const int a = h.GetDeviceConfig(12, 0, 1, 0, 1, 0);
        // The same request again must get a new number, and the set call that follows continues
        // the same rising order.
        const int b = h.GetDeviceConfig(12, 0, 1, 0, 1, 0);
        const int c = h.SetDeviceConfig(12, 0, 1, 1, 0);
        QVERIFY(a > 0 && b > a && c > b);
        QCOMPARE(m_window.posted.at(1).seqId, b);
    }

    void replies()
    {
        CConfigureHandle h(&m_window, m_store.store.get());
        QSignalSpy refresh(&h, &CConfigureHandle::sig_RefreshChannelName);
        QSignalSpy failed(&h, &CConfigureHandle::sig_GetChannelNameResult);
        QSignalSpy tour(&h, &CConfigureHandle::updateDigiChTourCfg);
        QSignalSpy tourSet(&h, &CConfigureHandle::digiChTourSeted);
        QSignalSpy div(&h, &CConfigureHandle::refreshDecodeScreenDiv);
        using namespace InnerMsgCodec;
        using namespace InnerMsgCode;
        // The module's reply carries the request back; answer() writes what the reply adds.
        auto reply = [&](const Inner_Msg_t& rq, int result, const std::function<void(Inner_Msg_t*)>& answer = {}) {
            Inner_Msg_t rp = rq;
            rp.kind = MSG_KIND_REPLY;
            rp.result = result;
            if (answer)
                answer(&rp);
            // Called directly, so the spies can be read right after each reply.
            h.OnLogicMsgAck(rq, rp);
        };
        auto table = [](int code, int device) { return Encode(TableRequest{code, device}); };
        auto display = [](int code, int device, int count) {
            return [=](Inner_Msg_t* rp) { Encode(DisplayAnswer{code, device, count}, rp); };
        };
        QSignalSpy written(&h, &CConfigureHandle::sig_SetChannelResult);
        reply(table(kReadChannelNames, 12), 0);
        // A failed read emits the failure signal with -1 as its second argument, not the 5 of the
        // reply.
        reply(table(kReadChannelNames, 12), 5);
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(failed.size(), 1);
        // A failed write still reports its result but refreshes nothing; the successful one after
        // it does both.
        reply(table(kWriteChannelNames, 12), -1);
        QCOMPARE(refresh.size(), 1);
        reply(table(kWriteChannelNames, 12), 0);
        QCOMPARE(refresh.size(), 2);
        QCOMPARE(written.size(), 2);
        QCOMPARE(written.at(0).at(1).toInt(), -1);
        QCOMPARE(written.at(1).at(1).toInt(), 0);
        refresh.clear();
        QCOMPARE(failed.at(0).at(1).toInt(), -1);
        reply(table(kReadDecoderOutputs, 12), 0);
        // The flag is true on failure: result 3 gives true here, result 0 gave false for the read
        // above.
        reply(table(kWriteDecoderOutput, 12), 3);
        QCOMPARE(tour.at(0).at(0).toBool(), false);
        QCOMPARE(tourSet.at(0).at(0).toBool(), true);
        // The decoder mode lives in the store, which tells it for a logged-in device only.
        m_store.SetLogin(14, 9, 2);
        reply(Encode(VideoWallLink{14}), 0, display(kLinkVideoWall, 14, 0));
        QCOMPARE(h.DecoderMode(14), 1);
        QCOMPARE(m_store.store->GetVideoWallState(14), 1);
        // A count of 16 gives mode 4, where the link answer with count 0 gave mode 1.
        reply(table(kReadDisplayBlock, 14), 0, display(kReadDisplayBlock, 14, 16));
        QCOMPARE(h.DecoderMode(14), 4);
        QCOMPARE(m_store.store->GetVideoWallState(14), 4);
        // With the login values zeroed the store answers 0, although it told 4 just before.
        m_store.SetLogin(14, 0, 0);
        QCOMPARE(m_store.store->GetVideoWallState(14), 0);
        QCOMPARE(div.size(), 2);
        QCOMPARE(div.at(1).at(0).toULongLong(), 14ull);
        // Switching an output that was on: success sets the icon of an output that is off.
        const auto switchOff = [](int device) { return Encode(AlarmOutputRequest{device, 0, 2}); };
        reply(switchOff(12), 0);
        reply(switchOff(12), -1);
        reply(switchOff(999), 0);
        // The whole list is compared, so neither the failed reply for device 12 nor the successful
        // one for device 999 may reach the window.
        QCOMPARE(m_window.calls, QStringList{QStringLiteral("chimage 12 2 1 0 1")});
    }
};

QTEST_GUILESS_MAIN(TestConfigureHandle)
#include "test_configurehandle.moc"
