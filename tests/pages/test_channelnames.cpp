// The channel names dialog against the device simulator, through the configuration handle and
// module: pages and their edits, names read, changed and written to the device, a failed write
// that leaves the store as it was, a failed read that offers no OK, and a read that never answers.
#include "logicsimenv.h"
#include "widgetfixture.h"

#include "handles/configurehandle.h"
#include "handles/handlewindow.h"
#include "logic/configuremdl.h"
#include "pages/devices/channelnamewidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstring>

namespace {

// Runs the channel names dialog in two ways: over stub functions, to check paging and the end of
// an unanswered wait, and over the real configuration module with simulated devices. In the second
// way a request passes through CConfigureHandle and CRouterWindow into the router; the reply
// returns through OnUi(), is matched by its sequence number and reaches the dialog by the signals
// joined in Wire(). Simulator, router, handle and store are shared by the tests, so a test that
// logs a device out logs it in again at its end, and names written to device 1 stay changed.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="4" sdk="0" address="@ADDR1@" port="@PORT1@" mac="MAC-D1" channels="20">
    <User name="admin" password="Adm1n-pass"/>
    <Channel index="0" name="Entrance"/>
    <Channel index="16" name="Yard"/>
  </Device>
  <Device id="D2" type="4" sdk="0" address="@ADDR2@" port="@PORT2@" mac="MAC-D2" channels="4">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
</Roster>)";

QString NameOf(const VG_CHANNELNAME_CFG& t, int c)
{
    // A name that fills its array may have no terminating null, so the length is bounded by the
    // array's size.
    return QString::fromUtf8(t.Entries[c].Name, int(qstrnlen(t.Entries[c].Name, sizeof t.Entries[c].Name)));
}

} // namespace

// The main window's part: posts into the router and hands replies to the handle on the GUI thread.
class CRouterWindow : public CHandleWindow
{
public:
    CLogicMdl* router = nullptr;
    QMap<int, Inner_Msg_t> requests;
    int seq = 0;
    int PostInnerMessage(Inner_Msg_t* msg) override
    {
        // The number is set before posting because the reply carries it back. A copy of the
        // request is kept, as OnLogicMsgAck() wants it beside the reply, when the caller's own
        // message may be gone.
        msg->seqId = ++seq;
        requests.insert(msg->seqId, *msg);
        router->PostFromUi(msg);
        return msg->seqId;
    }
};

class TestChannelNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesAndEditsFollowTheChannelCount_data();
    void pagesAndEditsFollowTheChannelCount();
    void namesReadChangedAndWritten();
    void failedWriteLeavesTheStore();
    void failedReadOffersNoOk();
    void unansweredReadEnds();

private:
    static int OnUi(const Inner_Msg_t* msg, void* user);
    // Connects the handle's signals to the dialog as the organisation tree does.
    void Wire(CChannelNameWidget& dialog);
    QString DeviceNames(const QString& device);

    CLogicSimEnv m_sim;
    std::unique_ptr<CLogicMdl> m_router;
    CRouterWindow m_window;
    std::unique_ptr<CConfigureHandle> m_handle;
    // A list rather than the last value, so that no answer yet (empty) differs from a result of 0.
    QList<int> m_setResults;
};

// The router's notify callback; user is the test object. The message is copied because the queued
// call runs after this function has returned, and messages other than replies are dropped.
int TestChannelNames::OnUi(const Inner_Msg_t* msg, void* user)
{
    auto* self = static_cast<TestChannelNames*>(user);
    const Inner_Msg_t m = *msg;
    if (m.kind != MSG_KIND_REPLY)
        return 0;
    QMetaObject::invokeMethod(
        self->m_handle.get(),
        [self, m] {
            // take() removes the request, so a second reply with the same number, or one with an
            // unknown number, is ignored.
            if (self->m_window.requests.contains(m.seqId))
                self->m_handle->OnLogicMsgAck(self->m_window.requests.take(m.seqId), m);
        },
        Qt::QueuedConnection);
    return 0;
}

void TestChannelNames::initTestCase()
{
    widgetfixture::Setup();
    widgetfixture::SelectSkin(1);
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 20}, {2, 2, 0, 4}}), qPrintable(m_sim.Error()));
    QVERIFY(m_sim.Login(1) != 0);
    QVERIFY(m_sim.Login(2) != 0);
    CLogicMdl::FactoryMap factories;
    COrganizationData* store = m_sim.Store();
    CSdkManager* sdks = m_sim.Sdks();
    factories.insert(MODULE_CONFIGURE, [store, sdks](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CConfigureMdl>(router, store, sdks));
    });
    m_router = std::make_unique<CLogicMdl>(factories);
    m_router->SetNotifyCallback(&TestChannelNames::OnUi, this);
    m_window.router = m_router.get();
    m_handle = std::make_unique<CConfigureHandle>(&m_window, store);
    QCOMPARE(CConfigureHandle::GetInstance(), m_handle.get());
    connect(m_handle.get(), &CConfigureHandle::sig_SetChannelResult, this,
            [this](long, int result) { m_setResults << result; });
}

void TestChannelNames::cleanupTestCase()
{
    // The router goes before the handle because its callback OnUi() uses m_handle. Calls still
    // queued for the handle are discarded by Qt when the handle is destroyed.
    m_router.reset();
    m_handle.reset();
    m_sim.Logout(1);
    m_sim.Logout(2);
}

void TestChannelNames::Wire(CChannelNameWidget& dialog)
{
    COrganizationData* store = m_sim.Store();
    // The signal carries only the device id, so the names are fetched from the store. A refresh
    // that arrives while the dialog is not waiting is ignored and cannot overwrite edits in
    // progress. With the dialog as context object, the connection ends when the test's local
    // dialog does.
    connect(m_handle.get(), &CConfigureHandle::sig_RefreshChannelName, &dialog, [&dialog, store](long id) {
        VG_CHANNELNAME_CFG table{};
        if (dialog.Waiting() && dialog.DeviceId() == id && store->GetChannelNames(int(id), &table) == 0)
            dialog.onGetChannelName(table, 0);
    });
    connect(m_handle.get(), &CConfigureHandle::sig_GetChannelNameResult, &dialog, [&dialog](long id, int result) {
        if (dialog.DeviceId() == id)
            dialog.onGetChannelName(VG_CHANNELNAME_CFG{}, result);
    });
}

QString TestChannelNames::DeviceNames(const QString& device)
{
    return m_sim.Sim().Control(QStringLiteral("status %1").arg(device));
}

void TestChannelNames::pagesAndEditsFollowTheChannelCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("arrows");
    QTest::addColumn<int>("enabledFirst");  // enabled edits on the first page
    QTest::addColumn<int>("enabledSecond"); // and on the second
    QTest::newRow("none") << 0 << false << 0 << 0;
    QTest::newRow("sixteen") << 16 << false << 16 << 0;
    // Seventeen is the smallest count that needs a second page: channels 1 to 16 fill the first,
    // and channel 17 alone is enabled on the second.
    QTest::newRow("seventeen") << 17 << true << 16 << 1;
    QTest::newRow("forty") << 40 << true << 16 << 16;
}

void TestChannelNames::pagesAndEditsFollowTheChannelCount()
{
    QFETCH(int, count);
    QFETCH(bool, arrows);
    QFETCH(int, enabledFirst);
    QFETCH(int, enabledSecond);
    VG_CHANNELNAME_CFG table{};
    // All 64 entries are filled whatever the count, with numbers that differ from the index, so
    // that an entry lost, moved or renumbered on the way to the write shows up.
    for (int c = 0; c < 64; ++c) {
        table.Entries[c].ChannelNo = 100 + c;
        std::snprintf(table.Entries[c].Name, sizeof table.Entries[c].Name, "name %d", c + 1);
    }
    VG_CHANNELNAME_CFG written{};
    int writes = 0;
    CChannelNameWidget::Service service;
    service.read = [](int) {};
    service.write = [&](int, const VG_CHANNELNAME_CFG& t) {
        written = t;
        ++writes;
    };
    CChannelNameWidget d(nullptr, service);
    // RequestChannelNames() waits for the answer before it returns and the stub read gives none,
    // so a short limit keeps the rows quick. The table is then handed over directly.
    d.waitMs = 50;
    d.show();
    d.RequestChannelNames(7, count);
    QVERIFY(!d.m_btnOK->isEnabled());
    d.onGetChannelName(table, 0);
    auto enabled = [&] {
        int n = 0;
        for (QLineEdit* e : d.edits)
            n += e->isEnabled() ? 1 : 0;
        return n;
    };
    QCOMPARE(d.m_btnNext->isVisible(), arrows);
    QCOMPARE(enabled(), enabledFirst);
    QCOMPARE(d.labels[0]->text(), QStringLiteral("1"));
    if (count > 0) {
        QCOMPARE(d.edits[0]->text(), QStringLiteral("name 1"));
        d.edits[0]->setText(QStringLiteral("first"));
    }
    if (arrows) {
        QVERIFY(!d.m_btnPre->isEnabled());
        d.m_btnNext->click();
        QCOMPARE(d.labels[0]->text(), QStringLiteral("17"));
        // The labels count on to 32 even when the device has 17 channels; only the edits beyond
        // the count are disabled.
        QCOMPARE(d.labels[15]->text(), QStringLiteral("32"));
        QCOMPARE(enabled(), enabledSecond);
        d.edits[0]->setText(QStringLiteral("seventeenth"));
        d.m_btnPre->click();
        QCOMPARE(d.edits[0]->text(), QStringLiteral("first"));
        d.m_btnNext->click();
        QCOMPARE(d.edits[0]->text(), QStringLiteral("seventeenth"));
    }
    // With arrows the second page is showing now, so the write has to gather the edit of the first
    // page as well as the one on display.
    d.m_btnOK->click();
    QCOMPARE(writes, 1);
    // Entries beyond the count must come back untouched: with 17 channels, entry 20 is still
    // number 120 and "name 21", while entries 0 and 16 carry the new texts.
    for (int c = 0; c < 64; ++c) {
        QCOMPARE(written.Entries[c].ChannelNo, 100 + c);
        QString want = QStringLiteral("name %1").arg(c + 1);
        if (c == 0 && count > 0)
            want = QStringLiteral("first");
        if (c == 16 && arrows)
            want = QStringLiteral("seventeenth");
        QCOMPARE(NameOf(written, c), want);
    }
}

void TestChannelNames::namesReadChangedAndWritten()
{
    CChannelNameWidget d;
    Wire(d);
    d.show();
    d.RequestChannelNames(1, 20);
    // No further wait is needed: the reply queued by OnUi() was handled while
    // RequestChannelNames() was waiting.
    QVERIFY(!d.Waiting());
    QVERIFY(d.m_btnOK->isEnabled());
    QCOMPARE(d.edits[0]->text(), QStringLiteral("Entrance"));
    d.m_btnNext->click();
    QCOMPARE(d.edits[0]->text(), QStringLiteral("Yard"));
    d.edits[0]->setText(QStringLiteral("Back yard \xc3\xa9"));
    d.m_btnPre->click();
    d.edits[1]->setText(QStringLiteral("Hall"));
    // A long name made shorter is stored exactly shorter.
    d.edits[0]->setText(QStringLiteral("Gate"));
    m_setResults.clear();
    d.m_btnOK->click();
    // The write is answered later by a queued call, so the check has to keep the event loop
    // running until the result arrives.
    QTRY_COMPARE_WITH_TIMEOUT(m_setResults, QList<int>{0}, 15000);
    VG_CHANNELNAME_CFG stored{};
    QCOMPARE(m_sim.Store()->GetChannelNames(1, &stored), 0);
    QCOMPARE(NameOf(stored, 0), QStringLiteral("Gate"));
    QCOMPARE(NameOf(stored, 1), QStringLiteral("Hall"));
    QCOMPARE(NameOf(stored, 16), QStringLiteral("Back yard \xc3\xa9"));

    // Read back from the device by a second use: the device holds what was written.
    m_sim.Store()->SetChannelNames(1, VG_CHANNELNAME_CFG{});
    d.show();
    // The store's copy was just emptied, so it cannot supply the names written before; they have
    // to be read from the device again.
    d.RequestChannelNames(1, 20);
    QCOMPARE(d.CurrentPage(), 0);
    QCOMPARE(d.edits[0]->text(), QStringLiteral("Gate"));
    QCOMPARE(d.edits[1]->text(), QStringLiteral("Hall"));
    d.m_btnNext->click();
    QCOMPARE(d.edits[0]->text(), QStringLiteral("Back yard \xc3\xa9"));
}

void TestChannelNames::failedWriteLeavesTheStore()
{
    CChannelNameWidget d;
    Wire(d);
    d.show();
    d.RequestChannelNames(2, 4);
    QVERIFY(d.m_btnOK->isEnabled());
    VG_CHANNELNAME_CFG before{};
    QCOMPARE(m_sim.Store()->GetChannelNames(2, &before), 0);
    d.edits[0]->setText(QStringLiteral("Never stored"));
    // The device session is gone before OK: the write fails.
    m_sim.Logout(2);
    m_setResults.clear();
    d.m_btnOK->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_setResults, QList<int>{-1}, 15000);
    VG_CHANNELNAME_CFG after{};
    QCOMPARE(m_sim.Store()->GetChannelNames(2, &after), 0);
    // Compares the whole table, channel numbers and bytes behind the names included. Both tables
    // start zeroed, so bytes that GetChannelNames() might leave alone are equal too.
    QCOMPARE(std::memcmp(&before, &after, sizeof before), 0);
    // The next test logs device 2 out itself and needs a session to start from.
    QVERIFY(m_sim.Login(2) != 0);
}

void TestChannelNames::failedReadOffersNoOk()
{
    CChannelNameWidget d;
    Wire(d);
    d.show();
    d.RequestChannelNames(1, 20);
    QVERIFY(d.m_btnOK->isEnabled());
    const QString shown = d.edits[0]->text();
    // Device 2 cannot be read now: the dialog keeps what it showed, but OK is not offered, so
    // device 1's names can never be written to device 2.
    m_sim.Logout(2);
    d.RequestChannelNames(2, 4);
    QVERIFY(!d.Waiting());
    QCOMPARE(d.edits[0]->text(), shown);
    QVERIFY(!d.m_btnOK->isEnabled());
    const int posted = m_window.seq;
    // Called directly because click() does nothing on a disabled button: the slot itself has to
    // refuse. The dialog stays open and the unchanged sequence number shows that no request was
    // posted.
    d.slot_onOkClick();
    QVERIFY(d.isVisible());
    QCOMPARE(m_window.seq, posted);
    QVERIFY(m_sim.Login(2) != 0);
}

void TestChannelNames::unansweredReadEnds()
{
    CChannelNameWidget::Service service;
    int reads = 0;
    service.read = [&](int) { ++reads; };
    // QFAIL() returns only from this lambda, but the running test is marked as failed all the
    // same.
    service.write = [](int, const VG_CHANNELNAME_CFG&) { QFAIL("nothing may be written"); };
    CChannelNameWidget d(nullptr, service);
    d.waitMs = 300;
    d.show();
    QElapsedTimer t;
    t.start();
    d.RequestChannelNames(1, 4);
    QCOMPARE(reads, 1);
    QVERIFY(!d.Waiting());
    // The wait is set to 300 ms; the far wider bound leaves room for a slow machine and still
    // tells an ended wait from one that hangs on.
    QVERIFY(t.elapsed() < 10000);
    QVERIFY(!d.m_btnOK->isEnabled());
}

QTEST_MAIN(TestChannelNames)
#include "test_channelnames.moc"
