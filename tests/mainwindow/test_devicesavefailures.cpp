// Device changes data.xml cannot take, through the real main window, its organisation service and
// the Devices and Live View pages; a folder stands where data.xml belongs, which stops root too.
// The warning is a modal box with its own event loop, as the program's is: it opens once, after
// the work that failed has ended, and its loop runs no more of that work. What the screen shows
// is what the file holds once it can be written, or what the warning said waits; what the
// operator cancelled never reaches the file.
#include "mainwindowfixture.h"
#include "savefailurefixture.h"

#include "core/initlanguage.h"
#include "data/datahelpers.h"
#include "logic/deviceref.h"
#include "logic/mainwindowops.h"
#include "pages/devices/deviceadddialog.h"
#include "pages/devices/devicelogindialog.h"
#include "pages/devices/devicesearchdialog.h"
#include "pages/devices/devicessignals.h"
#include "pages/liveview/organizationswnd.h"
#include "widgets/devicetreewidget.h"
#include "widgets/iconbutton.h"
#include "widgets/treenodeinfo.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <thread>

using namespace mwfixture;

namespace {

// The main window's message box as the program shows it: modal, its own event loop running while
// the operator reads it. Counts the boxes and those opened while another was open.
struct ModalBoxes
{
    static constexpr int kOpenMs = 300;
    QStringList texts;
    int nested = 0;
    int depth = 0;
    std::function<void()> whileOpen; // looks at the screen behind the first box

    void Show(const QString& text)
    {
        texts << text;
        if (depth > 0) {
            ++nested;
            return;
        }
        ++depth;
        if (whileOpen)
            whileOpen();
        QEventLoop loop;
        QTimer::singleShot(kOpenMs, &loop, &QEventLoop::quit);
        loop.exec();
        --depth;
    }
};

QString DataFile()
{
    return DataFolder() + QStringLiteral("/data.xml");
}

QByteArray FileText()
{
    QFile f(DataFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A start after this one: the store read again from data.xml.
std::unique_ptr<COrganizationData> Restarted()
{
    auto store = std::make_unique<COrganizationData>(DataFolder(), false);
    return store->LoadAll() == 0 ? std::move(store) : nullptr;
}

DEVICE_INFO Record(COrganizationData* store, int id)
{
    DEVICE_INFO copy;
    if (CDeviceRef d{store->GetDevice(id)})
        copy.Assign(*d.get());
    return copy;
}

int IdAt(COrganizationData* store, const QString& address, int port)
{
    CDeviceRef d(store->GetDeviceByAddress(QStringLiteral("%1:%2").arg(address).arg(port).toUtf8().constData()));
    return d ? d->ID : 0;
}

// The autosave's next write, asked for now: its thread writes on its next tick.
XMLDeviceInfo& AskAutosave()
{
    XMLDeviceInfo& doc = COrganizationData::GetInstance()->DeviceDocument();
    doc.RequestSave();
    return doc;
}

QTreeWidgetItem* TreeItem(COrganizationswnd* panel, int kind, int id)
{
    for (QTreeWidgetItemIterator it(panel->Tree()); *it; ++it) {
        const TREE_NODE_INFO info = TREE_NODE_INFO::Of(*it);
        if (info.kind == kind && info.id == id)
            return *it;
    }
    return nullptr;
}

enum class Batch {
    TickedDelete, // the Devices page's ticked rows, a timer slice at a time
    LanAdd,       // the LAN search dialog's ticked rows, one add each
    CloudTakeOver // the login module's thread adding a cloud account's devices
};

enum class Change {
    Add,        // the add dialog
    DeviceMove, // a device dragged onto another group of the live view's tree
    GroupMove   // a group dragged there
};

const QString kLanAddresses[] = {QStringLiteral("10.8.0.1"), QStringLiteral("10.8.0.2"), QStringLiteral("10.8.0.3")};
constexpr int kCloudDevices = 20;

} // namespace

Q_DECLARE_METATYPE(Batch)
Q_DECLARE_METATYPE(Change)

class TestDeviceSaveFailures : public QObject
{
    Q_OBJECT

    QString Warning() const
    {
        return Tr("Main.The change could not be written to data.xml. It stays for this session and is written again "
                  "on its own:");
    }

private slots:
    void initTestCase() { Setup(); }
    void init() { FreshStart(); }

    // A batch of device changes whose write fails: one warning naming data.xml, opened once the
    // batch ended, nothing of the batch run again inside it; then the file holds what the screen
    // showed, and a restart reads it back.
    void batchTellsOnceAfterItsWork_data()
    {
        QTest::addColumn<Batch>("batch");
        QTest::newRow("ticked delete") << Batch::TickedDelete;
        QTest::newRow("LAN add") << Batch::LanAdd;
        QTest::newRow("cloud take-over") << Batch::CloudTakeOver;
    }

    void batchTellsOnceAfterItsWork()
    {
        QFETCH(Batch, batch);
        COrganizationData* store = COrganizationData::GetInstance();
        ModalBoxes boxes;
        auto w = SaveFailureWindow([&boxes](const QString& text) { boxes.Show(text); });
        QStringList pageTold;
        auto page = SaveFailureDevicesPage([&pageTold](const QString& text) { pageTold << text; });
        CDevicesSignals relay;
        QStringList notices;
        std::unique_ptr<CDeviceSearchDialog> search;
        QVector<int> ticked;
        for (int row = 0; row < page->tableAll->rowCount(); ++row)
            ticked << int(page->tableAll->item(row, 1)->data(CDevicesWidget::kIdRole).toLongLong());
        QVERIFY(ticked.size() >= 3);

        BlockedFile blocked(DataFile());
        QVERIFY(blocked.IsBlocked());
        // What the screen shows behind the box: the batch has ended.
        bool endedBeforeBox = false;
        switch (batch) {
        case Batch::TickedDelete:
            boxes.whileOpen = [&] {
                endedBeforeBox = page->deleteProgress->isHidden() && page->btnDelete->isEnabled()
                    && std::none_of(ticked.begin(), ticked.end(), Held);
            };
            for (int row = 0; row < page->tableAll->rowCount(); ++row)
                page->tableAll->item(row, 0)->setCheckState(Qt::Checked);
            page->btnDelete->click();
            break;
        case Batch::LanAdd: {
            CDevicesEnv env;
            env.signalSource = &relay;
            env.ask = [](const QString&) { return true; };
            env.tell = [&pageTold](const QString& text) { pageTold << text; };
            env.notice = [&notices](const QString& text) { notices << text; };
            env.post = [](Inner_Msg_t*) { return 1; };
            env.run = [](QDialog* dialog) {
                auto* login = qobject_cast<CDeviceLogindialog*>(dialog);
                if (!login)
                    return 0;
                login->lineUserName->setText(QStringLiteral("operator"));
                login->btnOk_click();
                return login->result();
            };
            search = std::make_unique<CDeviceSearchDialog>(nullptr, env, page.get());
            search->show();
            search->StartFirstSearch();
            for (const QString& address : kLanAddresses) {
                SEARCH_DEVICE_RESULT found{};
                DataHelpers::CopyText(found.Address, address.toLatin1().constData());
                found.Port = 8000;
                found.DevType = 2;
                store->AddSearchResult(found);
            }
            search->slot_searchResult(0, 0, 0);
            QCOMPARE(search->tableAuto->rowCount(), 3);
            for (int row = 0; row < 3; ++row)
                search->tableAuto->item(row, 0)->setCheckState(Qt::Checked);
            boxes.whileOpen = [&] { endedBeforeBox = search->tableAuto->rowCount() == 0; };
            search->btnAdd_click();
            break;
        }
        case Batch::CloudTakeOver: {
            std::thread module([] {
                for (int i = 0; i < kCloudDevices; ++i) {
                    DEVICE_INFO d;
                    DataHelpers::CopyText(d.Adress, QByteArray("cloud-" + QByteArray::number(i)).constData());
                    d.bIp = ADD_METHOD_P2P_V3;
                    CMainWindowOps::Registered()->AddDevice(d, QStringLiteral("Device.Add device,CloudID:"));
                }
            });
            module.join();
            endedBeforeBox = true; // the thread is done: nothing of it can run under the box
            break;
        }
        }

        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty() && boxes.depth == 0, 20000);
        // Whatever the box's loop had to run has run: no second box came after it either.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.nested, 0);
        QVERIFY2(boxes.texts.first().startsWith(Warning()) && boxes.texts.first().contains("data.xml"),
                 qPrintable(boxes.texts.first()));
        QVERIFY(endedBeforeBox);
        QVERIFY2(pageTold.isEmpty(), qPrintable(pageTold.join('\n')));
        // Added, but not yet in the file: no word of success.
        QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));

        // What the screen shows, held for the session; then written once the file can take it.
        QVector<int> shown;
        QVector<int> gone;
        switch (batch) {
        case Batch::TickedDelete:
            gone = ticked;
            QTRY_VERIFY_WITH_TIMEOUT(page->tableAll->rowCount() == 0, 10000);
            break;
        case Batch::LanAdd:
            for (const QString& address : kLanAddresses)
                shown << IdAt(store, address, 8000);
            break;
        case Batch::CloudTakeOver:
            for (int i = 0; i < kCloudDevices; ++i)
                shown << IdAt(store, QStringLiteral("cloud-%1").arg(i), 0);
            break;
        }
        for (int id : shown) {
            QVERIFY(id > 0);
            QTRY_VERIFY_WITH_TIMEOUT(RowOf(page->tableAll, id) >= 0, 10000);
        }
        blocked.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!AskAutosave().IsDirty(), 20000);
        auto next = Restarted();
        QVERIFY(next);
        for (int id : shown)
            QVERIFY2(CDeviceRef(next->GetDevice(id)), qPrintable(QString::number(id)));
        for (int id : gone)
            QVERIFY2(!CDeviceRef(next->GetDevice(id)), qPrintable(QString::number(id)));
        QCOMPARE(boxes.texts.size(), 1);
    }

    // A device added in the dialog, or a device or a group dragged onto another group of the live
    // view's tree, while data.xml cannot be written: the operator is told it waits, the screen
    // shows the change the store holds, and the autosave's next write after the disk frees puts
    // it in the file, which a restart reads back.
    void addAndMovesAreToldAndWritten_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("add in the dialog") << Change::Add;
        QTest::newRow("device dragged onto a group") << Change::DeviceMove;
        QTest::newRow("group dragged onto a group") << Change::GroupMove;
    }

    void addAndMovesAreToldAndWritten()
    {
        QFETCH(Change, change);
        COrganizationData* store = COrganizationData::GetInstance();
        ModalBoxes boxes;
        auto w = SaveFailureWindow([&boxes](const QString& text) { boxes.Show(text); });
        QStringList pageTold;
        auto page = SaveFailureDevicesPage([&pageTold](const QString& text) { pageTold << text; });
        CLiveViewEnv liveEnv;
        liveEnv.ask = [](const QString&) { return true; };
        COrganizationswnd panel(0, nullptr, liveEnv);
        panel.show();
        QStringList notices;
        const QByteArray before = FileText();

        BlockedFile blocked(DataFile());
        QVERIFY(blocked.IsBlocked());
        int id = change == Change::GroupMove ? 3 : 10;
        const int kind = change == Change::GroupMove ? 0 : 1;
        if (change == Change::Add) {
            CDevicesEnv env;
            env.notice = [&notices](const QString& text) { notices << text; };
            env.tell = [&pageTold](const QString& text) { pageTold << text; };
            CDeviceAddDialog dialog(nullptr, env);
            dialog.SetDeviceInfo(0, nullptr);
            dialog.lineDeviceName->setText(QStringLiteral("Gate"));
            dialog.lineIPDomain->setText(QStringLiteral("10.0.0.77"));
            dialog.linePort->setText(QStringLiteral("8000"));
            dialog.lineUserName->setText(QStringLiteral("admin"));
            dialog.btnadd->click();
            id = IdAt(store, QStringLiteral("10.0.0.77"), 8000);
            QVERIFY(id > 0);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        } else {
            QTreeWidgetItem* dragged = TreeItem(&panel, kind, id);
            QTreeWidgetItem* root = TreeItem(&panel, 0, 0);
            QVERIFY(dragged && root && dragged->parent() != root);
            panel.slot_drag(dragged, root);
        }

        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
        QVERIFY2(boxes.texts.first().startsWith(Warning()), qPrintable(boxes.texts.first()));
        QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));
        QVERIFY2(pageTold.isEmpty(), qPrintable(pageTold.join('\n')));
        // The screen shows the change the store holds.
        QTreeWidgetItem* item = TreeItem(&panel, kind, id);
        QVERIFY(item);
        const int row = RowOf(page->tableAll, change == Change::GroupMove ? 11 : id);
        QVERIFY(row >= 0);
        ORG_INFO group;
        switch (change) {
        case Change::Add: QCOMPARE(QByteArray(Record(store, id).DevName), QByteArray("Gate")); break;
        case Change::DeviceMove:
            QCOMPARE(Record(store, id).OrgID, 0);
            QCOMPARE(item->parent(), TreeItem(&panel, 0, 0));
            QCOMPARE(page->tableAll->item(row, 7)->text(), QStringLiteral("Root"));
            break;
        case Change::GroupMove:
            QCOMPARE(store->GetOrganization(id, &group), 0);
            QCOMPARE(group.OrgID, 0);
            QCOMPARE(item->parent(), TreeItem(&panel, 0, 0));
            QCOMPARE(TreeItem(&panel, 1, 11)->parent(), item); // its device goes with it
            break;
        }

        blocked.Release();
        QCOMPARE(FileText(), before);
        QTRY_VERIFY_WITH_TIMEOUT(!AskAutosave().IsDirty(), 20000);
        auto next = Restarted();
        QVERIFY(next);
        switch (change) {
        case Change::Add: QCOMPARE(QByteArray(Record(next.get(), id).DevName), QByteArray("Gate")); break;
        case Change::DeviceMove: QCOMPARE(Record(next.get(), id).OrgID, 0); break;
        case Change::GroupMove:
            QCOMPARE(next->GetOrganization(id, &group), 0);
            QCOMPARE(group.OrgID, 0);
            QCOMPARE(next->GetOrganization(1, &group), 0);
            QVERIFY(group.Children.empty());
            break;
        }
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.nested, 0);
    }

    // An edit the dialog said could not be saved, then cancelled: the store, the list and the file
    // keep the former name, through the autosave's write once the disk frees and a restart. Saved
    // again with room, the edit goes through.
    void cancelledRefusedEditNeverReachesTheFile()
    {
        COrganizationData* store = COrganizationData::GetInstance();
        ModalBoxes boxes;
        auto w = SaveFailureWindow([&boxes](const QString& text) { boxes.Show(text); });
        QStringList pageTold;
        auto page = SaveFailureDevicesPage([&pageTold](const QString& text) { pageTold << text; });
        const int row = RowOf(page->tableAll, 10);
        QVERIFY(row >= 0);
        QCOMPARE(page->tableAll->item(row, 1)->text(), QStringLiteral("Cam A"));

        auto edit = [&](const QString& name) {
            auto dialog = std::make_unique<CDeviceAddDialog>(nullptr, CDevicesEnv{});
            dialog->SetDeviceInfo(0, CDeviceRef(store->GetDevice(10)).get());
            dialog->lineDeviceName->setText(name);
            dialog->btnadd->click();
            return dialog;
        };
        {
            BlockedFile blocked(DataFile());
            QVERIFY(blocked.IsBlocked());
            auto dialog = edit(QStringLiteral("Renamed"));
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QVERIFY(!dialog->labHintDName->isHidden());
            QCOMPARE(dialog->labHintDName->text(), Tr("Device.The change could not be saved to the device list."));
            dialog->btnCancel->click();
            QCOMPARE(QByteArray(Record(store, 10).DevName), QByteArray("Cam A"));
            QCOMPARE(page->tableAll->item(row, 1)->text(), QStringLiteral("Cam A"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!AskAutosave().IsDirty(), 20000);
        QVERIFY(FileText().contains("DevName=\"Cam A\""));
        QVERIFY(!FileText().contains("Renamed"));
        auto next = Restarted();
        QVERIFY(next);
        QCOMPARE(QByteArray(Record(next.get(), 10).DevName), QByteArray("Cam A"));
        // The dialog said so itself; nothing waits, so the main window has nothing to add.
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));

        auto dialog = edit(QStringLiteral("Renamed"));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QTRY_COMPARE_WITH_TIMEOUT(page->tableAll->item(row, 1)->text(), QStringLiteral("Renamed"), 10000);
        QVERIFY(FileText().contains("DevName=\"Renamed\""));
        QVERIFY2(pageTold.isEmpty(), qPrintable(pageTold.join('\n')));
    }
};

QTEST_MAIN(TestDeviceSaveFailures)
#include "test_devicesavefailures.moc"
