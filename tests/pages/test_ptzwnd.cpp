#include "ptzfixture.h"

#include "core/innermsgcodecs.h"
#include "pages/ptz/ptzwnd.h"
#include "pages/ptz/toollistdialog.h"
#include "widgets/ptzbuttons.h"
#include "widgets/pushbutton.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>

#include <cstring>

// The PTZ panel of a live page: what the pad, the lens buttons and the function pages send for
// the page's active window, what the preset requests carry, how the toggles follow the stored
// function state after a reply, and what a user without the PTZ right gets.
class TestPtzWnd : public QObject
{
    Q_OBJECT
    PtzFixture f;

    std::unique_ptr<CPTZwnd> Panel(int page = 0)
    {
        auto p = std::make_unique<CPTZwnd>(page, nullptr, f.PtzEnv());
        p->show();
        return p;
    }
    // Device 10 channel 1 plays in the active window 0 of the page.
    CPlayWndInfo* PlayActive(CPTZwnd* p, int device = 10, int channel = 1)
    {
        CPlayWndInfo* r = f.Play(p->PageIndex(), 0, device, channel);
        f.ctx->nActiveLiveWnd[p->PageIndex()] = 0;
        p->RefreshForWindow(0);
        // Activation may fetch the channel's preset names (checked on its own below); the
        // tests start from what they send themselves.
        for (const Inner_Msg_t& m : std::as_const(f.posted))
            if (m.code != InnerMsgCode::kReadPresets)
                qWarning("activation posted request %d", m.code);
        f.posted.clear();
        return r;
    }
    static void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    static void OpenFunction(CPTZwnd* p, int index)
    {
        if (!p->btnicon->isChecked())
            Click(p->btnMoreFunctions);
        p->comFunlist->setCurrentIndex(index);
    }
    static Inner_Msg_t Preset(int code, int device, int channel)
    {
        return InnerMsgCodec::Encode(InnerMsgCodec::PresetRequest{code, device, channel});
    }
    static Inner_Msg_t Function(int device, int channel, int command)
    {
        return InnerMsgCodec::Encode(InnerMsgCodec::PtzCommand{InnerMsgCode::kPtzFunction, device, channel, command});
    }

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init() { f.ResetPtz(); }

    void padPressAndReleaseCarryTheSpeed_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("code");
        QTest::newRow("up") << QPoint(63, 10) << 0;
        QTest::newRow("down") << QPoint(63, 116) << 1;
        QTest::newRow("left") << QPoint(10, 63) << 2;
        QTest::newRow("right") << QPoint(116, 63) << 3;
        QTest::newRow("up-left") << QPoint(24, 24) << 32;
        QTest::newRow("up-right") << QPoint(102, 24) << 33;
        QTest::newRow("down-left") << QPoint(24, 102) << 34;
        QTest::newRow("down-right") << QPoint(102, 102) << 35;
        QTest::newRow("centre") << QPoint(63, 63) << 67;
    }
    void padPressAndReleaseCarryTheSpeed()
    {
        QFETCH(QPoint, point);
        QFETCH(int, code);
        auto p = Panel(0);
        PlayActive(p.get());
        CPushButton* b = p->btnptz->ButtonAt(point);
        QVERIFY(b);
        QTest::mousePress(b, Qt::LeftButton, {}, point);
        QTest::mouseRelease(b, Qt::LeftButton, {}, point);
        const QVector<Inner_Msg_t> sent = f.Ptz();
        QCOMPARE(sent.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(sent[i].code, InnerMsgCode::kPtzMove);
            QCOMPARE(sent[i].IntAt(16), 1); // channel
            QCOMPARE(sent[i].IntAt(20), code);
            QCOMPARE(sent[i].IntAt(24), 8);  // the speed the slider shows
            QCOMPARE(sent[i].IntAt(40), 10); // device
            QCOMPARE(sent[i].IntAt(48), i);  // start, then stop
        }
        QCOMPARE(p->StepSlider->value(), 8);
    }

    // The slider's speed goes into the requests of its own page only.
    void speedIsPerPage()
    {
        auto p0 = Panel(0);
        auto p1 = Panel(1);
        PlayActive(p0.get());
        PlayActive(p1.get(), 10, 2);
        p0->StepSlider->setValue(3);
        QCOMPARE(p0->StepSlider->toolTip(), QStringLiteral("3"));
        for (CPTZwnd* p : {p0.get(), p1.get()}) {
            QTest::mousePress(p->btnptz->m_pLeft, Qt::LeftButton, {}, QPoint(10, 63));
            QTest::mouseRelease(p->btnptz->m_pLeft, Qt::LeftButton, {}, QPoint(10, 63));
        }
        const QVector<Inner_Msg_t> sent = f.Ptz();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[0].IntAt(24), 3);
        QCOMPARE(sent[1].IntAt(24), 3);
        QCOMPARE(sent[2].IntAt(24), 8);
        QCOMPARE(sent[2].IntAt(16), 2);
    }

    void lensButtonsRunFromPressToRelease_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("code");
        for (const auto& row : {std::pair<const char*, int>{"btnZoomInc", 4},
                                {"btnZoomDec", 5},
                                {"btnFocusInc", 6},
                                {"btnFocusDec", 7},
                                {"btnApertureInc", 8},
                                {"btnApertureDec", 9}})
            QTest::newRow(row.first) << QString::fromLatin1(row.first) << row.second;
    }
    void lensButtonsRunFromPressToRelease()
    {
        QFETCH(QString, button);
        QFETCH(int, code);
        auto p = Panel(0);
        auto* b = p->findChild<QPushButton*>(button);
        QVERIFY(b);
        // Nothing plays yet: nothing is sent.
        f.ctx->nActiveLiveWnd[0] = 0;
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
        QVERIFY(f.Ptz().isEmpty());
        PlayActive(p.get());
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
        const QVector<Inner_Msg_t> sent = f.Ptz();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].code, InnerMsgCode::kPtzLens);
        QCOMPARE(sent[0].IntAt(20), code);
        QCOMPARE(sent[0].IntAt(48), 0);
        QCOMPARE(sent[1].IntAt(48), 1);
        QVERIFY(f.notices.isEmpty());
    }

    void controlsFollowTheWindow()
    {
        auto p = Panel(0);
        f.ctx->nActiveLiveWnd[0] = 3;
        p->RefreshForWindow(3); // idle window
        QVERIFY(!p->btnptz->isEnabled());
        QVERIFY(!p->btnZoomInc->isEnabled());
        QVERIFY(!p->FunWidget->isEnabled());
        PlayActive(p.get());
        QVERIFY(p->btnptz->isEnabled());
        QVERIFY(p->FunWidget->isEnabled());
        // SDK number 1: pad and lens, but no function pages.
        f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 1; });
        f.Play(0, 0, 12, 3);
        p->RefreshForWindow(0);
        QVERIFY(p->btnptz->isEnabled());
        QVERIFY(!p->FunWidget->isEnabled());
        // Mouse PTZ of the window shows on the toggle.
        f.ctx->GetLiveWndInfo(0, 0)->nFunctionMode = 1;
        p->RefreshForWindow(0);
        QVERIFY(p->btnMouse->isChecked());
    }

    void presetRequestsCarryBoundedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("item");
        QTest::newRow("plain") << "Gate" << QByteArray("Gate") << "5 Gate";
        QTest::newRow("empty") << "" << QByteArray("5") << "5 ";
        QTest::newRow("format signs") << "%1 %2 %n" << QByteArray("%1 %2 %n") << "5 %1 %2 %n";
        const QString longAscii(300, QLatin1Char('x'));
        QTest::newRow("long") << longAscii << QByteArray(31, 'x')
                              << QStringLiteral("5 ") + QString(31, QLatin1Char('x'));
        // 15 two-byte letters fill 30 bytes; the 16th would cross the 31-byte edge.
        const QString accents(40, QChar(0x00E9));
        QTest::newRow("two-byte letters")
            << accents << QString(15, QChar(0x00E9)).toUtf8() << QStringLiteral("5 ") + QString(15, QChar(0x00E9));
        const QString emoji = QStringLiteral("abc") + QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(10);
        QTest::newRow("four-byte signs")
            << emoji << (QStringLiteral("abc") + QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(7)).toUtf8()
            << QStringLiteral("5 abc") + QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(7);
    }
    void presetRequestsCarryBoundedNames()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, sent);
        QFETCH(QString, item);
        auto p = Panel(0);
        PlayActive(p.get());
        p->StepSlider->setValue(6);
        OpenFunction(p.get(), 0);
        Click(p->btnPrewsetSet);
        QVERIFY(p->linePrewset->isVisible());
        p->comPrewset2->setCurrentIndex(4);
        p->linePrewset->setText(name);
        Click(p->btnPrewsetSave);
        QVERIFY(!p->linePrewset->isVisible());
        QCOMPARE(f.posted.size(), 1);
        const Inner_Msg_t& m = f.posted[0];
        QCOMPARE(m.code, InnerMsgCode::kSavePreset);
        QCOMPARE(m.kind, 0);
        QCOMPARE(m.IntAt(16), 1);
        QCOMPARE(m.IntAt(20), 6);
        QCOMPARE(m.IntAt(24), 10);
        QCOMPARE(m.IntAt(40), 10);
        QCOMPARE(m.IntAt(44), 5);
        QCOMPARE(m.IntAt(828), 0);
        const QByteArray raw(reinterpret_cast<const char*>(&m), sizeof m);
        QCOMPARE(raw.mid(60, sent.size()), sent);
        // Terminated, and nothing beyond the name's 32 bytes up to the window context.
        QCOMPARE(raw.mid(60 + sent.size(), 828 - 60 - sent.size()), QByteArray(828 - 60 - sent.size(), '\0'));
        QCOMPARE(p->comPrewset->itemText(4), item);
        QCOMPARE(f.ctx->nPresetNo, 5);

        // Delete: the item goes back to the bare number at once.
        f.posted.clear();
        Click(p->btnPrewsetSet);
        QCOMPARE(p->linePrewset->text(), CPTZwnd::ItemName(item));
        Click(p->btnPrewsetDelete);
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.posted[0].code, InnerMsgCode::kDeletePreset);
        QCOMPARE(f.posted[0].IntAt(44), 5);
        QCOMPARE(f.posted[0].IntAt(20), 0);
        QCOMPARE(f.posted[0].IntAt(24), 0);
        QCOMPARE(p->comPrewset->itemText(4), QStringLiteral("5"));

        // Going to the preset uses the number chosen in the list.
        Click(p->btnPrewsetLocate);
        const QVector<Inner_Msg_t> go = f.Ptz();
        QCOMPARE(go.size(), 1);
        QCOMPARE(go[0].code, InnerMsgCode::kPtzFunction);
        QCOMPARE(go[0].IntAt(20), 11);
        QCOMPARE(go[0].IntAt(24), 5);
    }

    // Deleting a preset asks first; without a yes neither the list nor the camera changes.
    void presetDeleteAsksFirst_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("answer");
        QTest::newRow("playing, yes") << true << true;
        QTest::newRow("playing, no") << true << false;
        QTest::newRow("no window, yes") << false << true;
        QTest::newRow("no window, no") << false << false;
    }
    void presetDeleteAsksFirst()
    {
        QFETCH(bool, playing);
        QFETCH(bool, answer);
        auto p = Panel(0);
        if (playing)
            PlayActive(p.get());
        OpenFunction(p.get(), 0);
        p->comPrewset->setItemText(2, QStringLiteral("3 Gate"));
        Click(p->btnPrewsetSet);
        p->comPrewset2->setCurrentIndex(2);
        f.answer = answer;
        Click(p->btnPrewsetDelete);
        QCOMPARE(f.questions, QStringList{QStringLiteral("Delete this preset?")});
        QCOMPARE(p->comPrewset->itemText(2), answer ? QStringLiteral("3") : QStringLiteral("3 Gate"));
        QCOMPARE(f.posted.size(), playing && answer ? 1 : 0);
        if (!f.posted.isEmpty()) {
            QCOMPARE(f.posted[0].code, InnerMsgCode::kDeletePreset);
            QCOMPARE(f.posted[0].IntAt(44), 3);
        }
        // A no leaves the edit open for another choice; a yes closes it.
        QCOMPARE(p->linePrewset->isVisible(), !answer);
    }

    // Without a playing window the list text changes but nothing goes out.
    void presetSaveWithoutWindow()
    {
        auto p = Panel(0);
        OpenFunction(p.get(), 0);
        Click(p->btnPrewsetSet);
        p->comPrewset2->setCurrentIndex(2);
        p->linePrewset->setText(QStringLiteral("Hall"));
        Click(p->btnPrewsetSave);
        QVERIFY(f.posted.isEmpty());
        QCOMPARE(p->comPrewset->itemText(2), QStringLiteral("3 Hall"));
    }

    // A window made active shows its camera's preset names: known ones at once, else they are
    // fetched once and shown when the answer comes. Devices of another SDK and users without
    // the PTZ right fetch nothing.
    void presetNamesOnActivation_data()
    {
        // Each row on a channel of its own: the store keeps preset lists from row to row.
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("sdk");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("fetches");
        QTest::newRow("fetched") << 4 << false << 2 << true << 1;
        QTest::newRow("known") << 5 << true << 2 << true << 0;
        QTest::newRow("other sdk") << 6 << false << 1 << true << 0;
        QTest::newRow("no ptz right") << 7 << false << 2 << false << 0;
    }
    void presetNamesOnActivation()
    {
        QFETCH(int, channel);
        QFETCH(bool, stored);
        QFETCH(int, sdk);
        QFETCH(bool, right);
        QFETCH(int, fetches);
        f.store.store->UpdateDevice(10, [sdk](DEVICE_INFO& d) { d.DevFac = sdk; });
        PRESET_LIST_BUFFER list{};
        list.Count = 1;
        list.Items[0].PresetNo = 4;
        std::strcpy(list.Items[0].Name, "Gate");
        if (stored)
            f.store.store->SetPresetList(CLiveViewRules::ChannelKey(10, channel), list);
        if (!right)
            f.WithoutPtzRight(10, channel);
        auto p = Panel(0);
        f.Play(0, 0, 10, channel);
        f.ctx->nActiveLiveWnd[0] = 0;
        p->RefreshForWindow(0);
        int asked = 0;
        for (const Inner_Msg_t& m : std::as_const(f.posted)) {
            QCOMPARE(m.code, InnerMsgCode::kReadPresets);
            const InnerMsgCodec::PresetRequest r = InnerMsgCodec::DecodePresetRequest(m);
            QCOMPARE(r.deviceId, 10);
            QCOMPARE(r.channel, channel);
            ++asked;
        }
        QCOMPARE(asked, fetches);
        if (fetches) {
            QCOMPARE(p->comPrewset->itemText(3), QStringLiteral("4"));
            // The configuration module stores the camera's list, then answers.
            f.store.store->SetPresetList(CLiveViewRules::ChannelKey(10, channel), list);
            p->OnPtzReply(f.posted[0], Inner_Msg_t());
        }
        QCOMPARE(p->comPrewset->itemText(3), QString::fromLatin1(sdk == 2 && (stored || fetches) ? "4 Gate" : "4"));
        QCOMPARE(p->comPrewset->itemText(0), QStringLiteral("1"));
        // Activating the window again fetches nothing more.
        f.posted.clear();
        p->RefreshForWindow(0);
        QCOMPARE(f.posted.size(), 0);
    }

    // The preset list of an SDK-2 device follows the store after a preset reply for the active window.
    void presetReplyRefreshesTheList()
    {
        auto p = Panel(0);
        PlayActive(p.get());
        PRESET_LIST_BUFFER list{};
        list.Count = 2;
        list.Items[0].PresetNo = 3;
        std::strcpy(list.Items[0].Name, "Dock");
        list.Items[1].PresetNo = 200; // outside the list: changes nothing
        std::strcpy(list.Items[1].Name, "Far");
        f.store.store->SetPresetList(CLiveViewRules::ChannelKey(10, 1), list);
        p->OnPtzReply(Preset(InnerMsgCode::kSavePreset, 10, 1), Inner_Msg_t());
        QCOMPARE(p->comPrewset->itemText(2), QStringLiteral("3 Dock"));
        QCOMPARE(p->comPrewset->itemText(127), QStringLiteral("128"));
        // A reply for a channel no window of this page shows changes nothing.
        f.store.store->SetPresetList(CLiveViewRules::ChannelKey(10, 1), PRESET_LIST_BUFFER{});
        p->OnPtzReply(Preset(InnerMsgCode::kSavePreset, 10, 3), Inner_Msg_t());
        QCOMPARE(p->comPrewset->itemText(2), QStringLiteral("3 Dock"));
        p->OnPtzReply(Preset(InnerMsgCode::kReadPresets, 10, 1), Inner_Msg_t());
        QCOMPARE(p->comPrewset->itemText(2), QStringLiteral("3"));
    }

    void togglesFollowTheFunctionState_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("checked");
        QTest::newRow("cruise running") << 14 << 3 << "btnTourstart";
        QTest::newRow("scan running") << 44 << 1 << "btnScanstart";
        QTest::newRow("pattern running") << 48 << 2 << "btnPattenstart";
        QTest::newRow("pan running") << 40 << 4 << "btnPanstart";
        QTest::newRow("stopped") << 45 << 0 << "";
    }
    void togglesFollowTheFunctionState()
    {
        QFETCH(int, command);
        QFETCH(int, mode);
        QFETCH(QString, checked);
        auto p = Panel(0);
        PlayActive(p.get(), 10, 2);
        // Every toggle starts out checked, as if the operator had clicked them all.
        const QStringList toggles = {"btnTourstart", "btnScanstart", "btnPattenstart", "btnPanstart", "btnOpenAux"};
        for (const QString& t : toggles)
            p->findChild<QPushButton*>(t)->setChecked(true);
        p->comFunlist->setEnabled(false);
        PTZ_STATE state;
        state.Function = mode;
        state.DeviceId = 10;
        f.store.store->SetPtzState(CLiveViewRules::ChannelKey(10, 2), state);
        // A reply about another channel leaves them.
        p->OnPtzReply(Function(10, 3, command), Inner_Msg_t());
        for (const QString& t : toggles)
            QVERIFY(p->findChild<QPushButton*>(t)->isChecked());
        p->OnPtzReply(Function(10, 2, command), Inner_Msg_t());
        for (const QString& t : toggles)
            QCOMPARE(p->findChild<QPushButton*>(t)->isChecked(), t == checked);
        QCOMPARE(p->comFunlist->isEnabled(), checked.isEmpty());
        // The same state shows when the window becomes active again.
        for (const QString& t : toggles)
            p->findChild<QPushButton*>(t)->setChecked(false);
        p->RefreshForWindow(0);
        for (const QString& t : toggles)
            QCOMPARE(p->findChild<QPushButton*>(t)->isChecked(), t == checked);
    }

    // A channel without a stored state shows nothing running.
    void togglesWithoutState()
    {
        auto p = Panel(0);
        PlayActive(p.get(), 14, 1);
        p->btnScanstart->setChecked(true);
        p->OnPtzReply(Function(14, 1, 45), Inner_Msg_t());
        QVERIFY(!p->btnScanstart->isChecked());
    }

    void functionPagesSend()
    {
        auto p = Panel(0);
        PlayActive(p.get(), 10, 3);
        OpenFunction(p.get(), 1);
        p->comTour->setCurrentIndex(2);
        Click(p->btnTourstart);
        QVERIFY(!p->comTour->isEnabled());
        Click(p->btnTourstart);
        OpenFunction(p.get(), 3);
        Click(p->btnScanright); // no left limit yet: refused
        QVERIFY(!p->btnScanright->isChecked());
        Click(p->btnScanleft);
        Click(p->btnScanright);
        Click(p->btnScanleft); // stays while the right limit is set
        QVERIFY(p->btnScanleft->isChecked());
        p->comFunlist->setCurrentIndex(6);
        Click(p->btnAutoFous);
        const QVector<Inner_Msg_t> sent = f.Ptz();
        QCOMPARE(sent.size(), 5);
        const int expected[][4] = {{261, 14, 3, 0}, {261, 14, 3, 1}, {261, 42, 1, 0}, {261, 43, 1, 0}, {259, 68, 8, 0}};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(sent[i].code, expected[i][0]);
            QCOMPARE(sent[i].IntAt(20), expected[i][1]);
            QCOMPARE(sent[i].IntAt(24), expected[i][2]);
            QCOMPARE(sent[i].IntAt(48), expected[i][3]);
        }
    }

    // An empty aux number is refused and the toggle stays as the device has it, so the next
    // click with a number switches the output on.
    void auxNeedsANumber()
    {
        auto p = Panel(0);
        PlayActive(p.get());
        OpenFunction(p.get(), 5);
        Click(p->btnOpenAux);
        QCOMPARE(f.notices.size(), 1);
        QVERIFY(!p->btnOpenAux->isChecked());
        QVERIFY(f.Ptz().isEmpty());
        QTest::keyClicks(p->lineAuxOrder, QStringLiteral("7"));
        Click(p->btnOpenAux);
        QVERIFY(p->btnOpenAux->isChecked());
        QVERIFY(!p->lineAuxOrder->isEnabled());
        const QVector<Inner_Msg_t> sent = f.Ptz();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].IntAt(20), 53);
        QCOMPARE(sent[0].IntAt(24), 7);
    }

    // A user without the PTZ right on the channel gets a notice and the device gets nothing.
    void withoutPtzRightNothingGoesOut()
    {
        auto p = Panel(0);
        PlayActive(p.get());
        f.WithoutPtzRight(10, 1);
        QTest::mousePress(p->btnptz->m_pUp, Qt::LeftButton, {}, QPoint(63, 10));
        QTest::mouseRelease(p->btnptz->m_pUp, Qt::LeftButton, {}, QPoint(63, 10));
        QTest::mousePress(p->btnZoomInc, Qt::LeftButton);
        QTest::mouseRelease(p->btnZoomInc, Qt::LeftButton);
        QCOMPARE(f.notices.size(), 2); // once per press, none for the releases
        QCOMPARE(f.notices.first(), QStringLiteral("You have no PTZ right for this channel."));
        OpenFunction(p.get(), 0);
        Click(p->btnPrewsetSet);
        p->linePrewset->setText(QStringLiteral("Gate"));
        Click(p->btnPrewsetSave);
        QCOMPARE(p->comPrewset->itemText(0), QStringLiteral("1")); // nothing changed
        p->comFunlist->setCurrentIndex(1);
        Click(p->btnTourstart);
        QVERIFY(!p->btnTourstart->isChecked());
        Click(p->btnTourCruise);
        QCOMPARE(f.dialogRuns, 0);
        p->comFunlist->setCurrentIndex(2);
        Click(p->btnPanstart);
        QVERIFY(!p->btnPanstart->isChecked());
        QVERIFY(f.Ptz().isEmpty());
        QVERIFY(f.posted.isEmpty());
        QCOMPARE(f.notices.size(), 6);
        // The same user on a channel with the right steers it.
        f.ctx->mapChannelRight.insert(QStringLiteral("10:1"),
                                      QString::number(CHANNEL_RIGHT_PREVIEW | CHANNEL_RIGHT_PTZ));
        Click(p->btnPanstart);
        QCOMPARE(f.Ptz().size(), 1);
    }

    // The cruise list opens for the playing channel, asks for what the store lacks, and its
    // saved name shows in the cruise list.
    void cruiseListOpens()
    {
        auto p = Panel(2);
        PlayActive(p.get(), 10, 0);
        OpenFunction(p.get(), 1);
        p->comTour->setCurrentIndex(2);
        QCOMPARE(f.ctx->nCruiseNo, 3);
        Click(p->btnTourCruise);
        QCOMPARE(f.dialogRuns, 1);
        QCOMPARE(p->TourDialog()->CurrentTour(), 3);
        QList<int> codes;
        for (const Inner_Msg_t& m : f.posted)
            codes << m.code;
        QCOMPARE(codes, (QList<int>{252, 255}));
        QCOMPARE(f.posted[1].IntAt(828), 0);
        p->TourDialog()->show();
        p->TourDialog()->TourNameEdit()->setText(QStringLiteral("Night"));
        Click(p->TourDialog()->OkButton());
        QCOMPARE(p->comTour->itemText(2), QStringLiteral("3 Night"));
        emit p->TourDialog()->sig_comTourIDChanged(2);
        QCOMPARE(p->TourDialog()->TourNameEdit()->text(), QStringLiteral("Night"));
        // Nothing plays: the list does not open.
        f.ctx->GetLiveWndInfo(2, 0)->Reset();
        Click(p->btnTourCruise);
        QCOMPARE(f.dialogRuns, 1);
    }

    // In both skins every button shows a drawn glyph or a text, and no text is a bare key.
    void everyControlShowsItself_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }
    void everyControlShowsItself()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        auto p = Panel(0);
        PlayActive(p.get());
        auto rawKey = [](const QString& text) {
            return text.startsWith(QLatin1String("LiveView.")) || text.startsWith(QLatin1String("Tip."));
        };
        QWidget* dialog = p->TourDialog();
        for (QWidget* root : {static_cast<QWidget*>(p.get()), dialog}) {
            for (QPushButton* b : root->findChildren<QPushButton*>()) {
                QVERIFY2(!rawKey(b->toolTip()) && !rawKey(b->text()), qPrintable(b->objectName()));
                if (!b->text().isEmpty())
                    continue;
                QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
                // The glyph is drawn: the button's picture holds more than its frame and face.
                const QImage img = b->icon().pixmap(14, 14).toImage();
                int inked = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        inked += qAlpha(img.pixel(x, y)) > 128 ? 1 : 0;
                QVERIFY2(inked >= 6, qPrintable(b->objectName()));
            }
            for (QLabel* l : root->findChildren<QLabel*>())
                QVERIFY2(!rawKey(l->text()), qPrintable(l->text()));
            for (QComboBox* c : root->findChildren<QComboBox*>())
                for (int i = 0; i < c->count(); ++i)
                    QVERIFY2(!rawKey(c->itemText(i)), qPrintable(c->itemText(i)));
        }
        for (QTableWidget* t : dialog->findChildren<QTableWidget*>())
            for (int c = 0; c < t->columnCount(); ++c)
                QVERIFY(!rawKey(t->horizontalHeaderItem(c)->text()));
        QVERIFY(!rawKey(p->linePrewset->placeholderText()));
        widgetfixture::SelectSkin(1);
    }

    void moreFunctionsShowsThePages()
    {
        auto p = Panel(0);
        QSignalSpy more(p.get(), &CPTZwnd::sig_MoreFunctions);
        QVERIFY(!p->FunWidget->isVisible());
        Click(p->btnMoreFunctions);
        QVERIFY(p->btnicon->isChecked());
        QVERIFY(p->FunWidget->isVisible());
        Click(p->btnicon);
        QVERIFY(!p->FunWidget->isVisible());
        QCOMPARE(more.count(), 2);
        p->comFunlist->setCurrentIndex(4);
        QCOMPARE(p->FunWidget->currentIndex(), 4);
        QSignalSpy mouse(p.get(), &CPTZwnd::sig_btnMouse);
        Click(p->btnMouse);
        QCOMPARE(mouse.count(), 1);
        p->ToggleMouseButton();
        QCOMPARE(mouse.count(), 1);
        QVERIFY(!p->btnMouse->isChecked());
    }
};

QTEST_MAIN(TestPtzWnd)
#include "test_ptzwnd.moc"
