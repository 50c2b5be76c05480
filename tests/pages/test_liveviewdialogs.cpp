/*
 * Drives three live-view dialogs through their own widgets and checks the hints they show, the
 * signals they send and the requests they pass on. The view dialogs work on the file at
 * XMLViewInfo::FilePath(), which is removed before each test, so a test that needs groups writes
 * kViews before it builds its dialog. Requests about organisation groups end in FakeOps as text,
 * and picture messages are read back through the fixture.
 */
#include "pagesfixture.h"

#include "data/xmlviewinfo.h"
#include "logic/mainwindowops.h"
#include "pages/liveview/imageadjustdialog.h"
#include "pages/liveview/saveviewdialog.h"
#include "pages/liveview/videogroupadddialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

namespace {

// The main window's organisation services, recording what the group dialog asks.
struct FakeOps : CMainWindowOps
{
    // Names as added, and edits as "id name": renaming group 1 to West leaves "1 West".
    QStringList added, edited;
    int AddDevice(DEVICE_INFO, const QString&) override { return 0; }
    int DeleteDevice(DEVICE_INFO) override { return 0; }
    int UpdateDevice(DEVICE_INFO, std::function<void(int)>) override { return 0; }
    void DropDevice(long, long) override {}
    int MoveDevice(long, long) override { return 0; }
    int AddGroupOrg(ORG_INFO* org) override
    {
        // Decoding the name as UTF-8 lets the test compare "Nörd" whole.
        added << QString::fromUtf8(org->OrgName);
        return 0;
    }
    int AddCloudGroup(COrganizationData::CloudGroup, const QByteArray&) override { return 0; }
    int DeleteGroupOrg(ORG_INFO) override { return 0; }
    int EditGroupOrg(ORG_INFO org) override
    {
        edited << QStringLiteral("%1 %2").arg(org.ID).arg(QString::fromUtf8(org.OrgName));
        return 0;
    }
    void DropGroup(long, long) override {}
    void RecordOperation(const QString&) override {}
};

// The ids 2 and 10 sort differently as text and as numbers, which the order check in saveViewNames
// relies on. The one view, Lobby, supplies the taken view name.
const QByteArray kViews = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ViewInfo><MaxID value=\"11\" /><ViewGroud>"
                          "<Groud id=\"2\" Name=\"Two\" /><Groud id=\"10\" Name=\"Ten\" /></ViewGroud><View>"
                          "<monitor id=\"3\" Groudid=\"2\" ScreenNumber=\"4\" Name=\"Lobby\" /></View></ViewInfo>\n";

} // namespace

// The save-view and group dialogs refuse empty, duplicate and group-less names; the image
// adjust dialog posts the picture values of the page's active window.
class TestLiveViewDialogs : public QObject
{
    Q_OBJECT
    PagesFixture f;
    FakeOps ops;

    // The file closes when this returns, so the text is on disk before a dialog reads it. A failed
    // QVERIFY here leaves only the helper; the calling test is marked failed but runs on.
    void WriteViews(const QByteArray& text)
    {
        QFile file(XMLViewInfo::FilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.Setup());
        QVERIFY(!XMLViewInfo::FilePath().isEmpty());
    }
    // Runs before each data row too, so no row sees groups or recorded requests of the row before
    // it. The missing file is also the starting state saveViewWithoutGroup needs.
    void init()
    {
        f.Reset();
        ops.added.clear();
        ops.edited.clear();
        QFile::remove(XMLViewInfo::FilePath());
    }

    void saveViewWithoutGroup()
    {
        CSaveViewDialog dialog;
        QVERIFY(dialog.HintShown());
        QCOMPARE(dialog.Hint(), QStringLiteral("Please create a view group first."));
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        // The name is tested before the group: an empty name replaces the group hint, and once a
        // name is there the group hint returns.
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(dialog.Hint(), QStringLiteral("Please enter a view name."));
        dialog.lineName->setText("Hall");
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(dialog.Hint(), QStringLiteral("Please create a view group first."));
        QCOMPARE(accepted.count(), 0);
    }

    void saveViewNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint"); // empty: accepted
        QTest::newRow("empty") << ""
                               << "Please enter a view name.";
        QTest::newRow("taken in another group") << "Lobby"
                                                << "A view of this name exists already.";
        QTest::newRow("differs in case") << "lobby"
                                         << "";
        // Two blanks count as a name and come back from ViewName() untrimmed.
        QTest::newRow("blanks") << "  "
                                << "";
        QTest::newRow("same as a group") << "Two"
                                         << "";
    }
    void saveViewNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        WriteViews(kViews);
        CSaveViewDialog dialog;
        QVERIFY(!dialog.HintShown());
        QCOMPARE(dialog.cmbGroup->count(), 2);
        // Ids compare as text: 10 before 2.
        QCOMPARE(dialog.cmbGroup->itemText(0), QStringLiteral("Ten"));
        QCOMPARE(dialog.cmbGroup->itemData(1).toInt(), 2);
        // Index 1 is the group with id 2, so GroupId() must give "2"; left on index 0 it would
        // belong to Ten.
        dialog.cmbGroup->setCurrentIndex(1);
        dialog.lineName->setText(name);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(accepted.count(), hint.isEmpty() ? 1 : 0);
        if (hint.isEmpty()) {
            QCOMPARE(dialog.ViewName(), name);
            QCOMPARE(dialog.GroupId(), QStringLiteral("2"));
        } else {
            QCOMPARE(dialog.Hint(), hint);
        }
    }

    // At the size its callers give it, the group dialog's buttons keep their whole text.
    void groupDialogButtonsShowTheirWholeText()
    {
        CVideoGroupAddDialog dialog(nullptr, &ops, f.store.store.get());
        dialog.resize(320, 120);
        dialog.show();
        // The layout gives the buttons their real widths only once the dialog is shown, so the
        // widths are read after this.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (QPushButton* b : {dialog.btnSaveContinue, dialog.btnOk, dialog.btnCancel})
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
    }

    void viewGroups()
    {
        WriteViews(kViews);
        CVideoGroupAddDialog dialog(nullptr, &ops, f.store.store.get());
        // In this mode names go to the view file and not to the organisation services, hence
        // ops.added stays empty at the end.
        dialog.SetMode(CVideoGroupAddDialog::KindViewGroup);
        QSignalSpy updated(&dialog, &CVideoGroupAddDialog::sig_updateView);
        QVERIFY(!dialog.AddGroup());
        QCOMPARE(dialog.Hint(), QStringLiteral("Please enter a group name."));
        dialog.lineGroudName->setText("Two");
        QVERIFY(!dialog.AddGroup());
        QCOMPARE(dialog.Hint(), QStringLiteral("A group of this name exists already."));
        // Save and continue empties the field even when it refused the name.
        QTest::mouseClick(dialog.btnSaveContinue, Qt::LeftButton);
        QVERIFY(dialog.lineGroudName->text().isEmpty());
        dialog.lineGroudName->setText("Lobby"); // a view's name is free for a group
        QTest::mouseClick(dialog.btnSaveContinue, Qt::LeftButton);
        QVERIFY(XMLViewInfo::GroupNameExists("Lobby"));
        // Of four attempts (an empty name, "Two" twice, then "Lobby") only the last is stored, so
        // the signal comes once.
        QCOMPARE(updated.count(), 1);
        QVERIFY(ops.added.isEmpty());

        // Renaming does not test the name against the others.
        CVideoGroupAddDialog rename(nullptr, &ops, f.store.store.get());
        rename.SetMode(CVideoGroupAddDialog::KindViewGroup);
        rename.SetRenameMode();
        // isHidden() tells of the button itself; isVisible() would be false for any child here, as
        // the dialog is never shown.
        QVERIFY(rename.btnSaveContinue->isHidden());
        rename.SetId(10);
        rename.lineGroudName->setText("Two");
        QVERIFY(rename.Rename());
        QMap<QString, QString> groups;
        XMLViewInfo::GetGroups(groups);
        QCOMPARE(groups.value("10"), QStringLiteral("Two"));
    }

    // Without SetMode the dialog works on organisation groups, so accepted names reach ops.
    void organisationGroups()
    {
        CVideoGroupAddDialog dialog(nullptr, &ops, f.store.store.get());
        dialog.lineGroudName->setText(QString(64, QChar('x')));
        QVERIFY(!dialog.AddGroup());
        QCOMPARE(dialog.Hint(), QStringLiteral("The group name is too long."));
        dialog.lineGroudName->setText(QString::fromUtf8("Nörd"));
        QVERIFY(dialog.AddGroup());
        // One entry only: the name of 64 characters was refused before it reached ops.
        QCOMPARE(ops.added, QStringList{QString::fromUtf8("Nörd")});

        CVideoGroupAddDialog rename(nullptr, &ops, f.store.store.get());
        rename.SetRenameMode();
        rename.SetId(999); // a group that is gone
        rename.lineGroudName->setText("West");
        QVERIFY(!rename.Rename());
        QVERIFY(ops.edited.isEmpty());
        // The refused rename left "West" in the field, so a valid id is all the second try needs.
        rename.SetId(1);
        QVERIFY(rename.Rename());
        QCOMPARE(ops.edited, QStringList{"1 West"});
    }

    void imageAdjust()
    {
        f.ctx->nActiveLiveScreen = 0;
        f.ctx->nActiveLiveWnd[0] = 1;
        CImageAdjustDialog dialog(0, nullptr, f.handle.get());
        auto effects = [&] { return f.Handled(InnerMsgCode::kSetColor); };
        // An empty active window: nothing is posted.
        dialog.sldContrast->setValue(30);
        QVERIFY(effects().isEmpty());
        dialog.LoadWindow(1);
        // Loading an empty window puts every slider at 64, contrast too, which was just set to 30.
        for (QSlider* s : {dialog.sldBrightness, dialog.sldContrast, dialog.sldSaturation, dialog.sldhue})
            QCOMPARE(s->value(), 64);
        f.Play(0, 1, 12, 0);
        dialog.LoadWindow(1);
        // One read for two loads: loading the window while it was empty asked for nothing.
        QCOMPARE(f.Handled(InnerMsgCode::kReadColor).size(), 1);
        // Reset on sliders already at 64 posts once.
        QTest::mouseClick(dialog.btnReset, Qt::LeftButton);
        // A slider set to the value it already has sends no valueChanged, so this message cannot
        // come from the sliders moving. The count also shows that loading the window posted no
        // values.
        QCOMPARE(effects().size(), 1);
        // Reported values outside the range are clamped, and the clamped values are posted.
        dialog.slot_SetColorPose(500, -3, 64, 64);
        const Inner_Msg_t last = effects().last();
        // 500 comes down to 128 and -3 goes up to 1, the two ends of the range.
        QCOMPARE(last.arg2, 128);
        QCOMPARE(last.arg3, 1);
    }
};

// The dialogs are widgets and need the QApplication this macro creates; a guiless main would not
// do.
QTEST_MAIN(TestLiveViewDialogs)
#include "test_liveviewdialogs.moc"
