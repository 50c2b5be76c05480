/*
 * Drives the cruise list dialog with simulated clicks and direct calls, then compares what the
 * shared fixture recorded: posted messages, notices and the contents of its store. The fixture
 * lives as long as the test object, so it is reset before each test, and a test sets the playing
 * window and its channel itself before it expects messages. Two numberings meet here: SelectTour,
 * the combo and the signals count tracks from 0, while TourTable, RowButton and the messages count
 * them from 1. The last test needs no fixture data and works on the stay time delegate alone.
 */
#include "ptzfixture.h"

#include "pages/ptz/cruisestaydelegate.h"
#include "pages/ptz/toollistdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QtTest>

#include <cstring>

using RowList = QVector<QPair<int, int>>;

// The cruise list dialog: OK rewrites the chosen track with every row of its table, the rows
// and buttons, the requests for what the store lacks and the reload on the tracks' reply.
class TestToollistDialog : public QObject
{
    Q_OBJECT
    PtzFixture f;

    std::unique_ptr<CToollistdialog> Dialog(int page = 1)
    {
        auto d = std::make_unique<CToollistdialog>(page, nullptr, f.PtzEnv());
        d->show();
        return d;
    }
    // Fills a table directly, bypassing the row buttons, so a test can set values that new rows
    // would not have. The table owns the items it is given.
    static void SetRows(QTableWidget* t, const QVector<QPair<int, int>>& rows)
    {
        t->setRowCount(0);
        for (const auto& r : rows) {
            const int row = t->rowCount();
            t->insertRow(row);
            t->setItem(row, 0, new QTableWidgetItem(QString::number(r.first)));
            t->setItem(row, 1, new QTableWidgetItem(QString::number(r.second)));
        }
    }
    // Reads the rows back as number pairs; both columns of each row must hold an item.
    static QVector<QPair<int, int>> Shown(QTableWidget* t)
    {
        QVector<QPair<int, int>> out;
        for (int r = 0; r < t->rowCount(); ++r)
            out.append({t->item(r, 0)->text().toInt(), t->item(r, 1)->text().toInt()});
        return out;
    }

private slots:
    // A failed check here makes Qt Test skip the test functions, so none runs on a half-built
    // fixture.
    void initTestCase() { QVERIFY(f.Setup()); }
    // Runs before each data row too, so message and notice counts start afresh.
    void init() { f.ResetPtz(); }

    void okSendsEveryRow_data()
    {
        QTest::addColumn<RowList>("rows");
        QTest::newRow("two rows") << RowList{{5, 20}, {7, 30}};
        QTest::newRow("one row") << RowList{{3, 15}};
        QTest::newRow("five rows") << RowList{{1, 5}, {2, 6}, {3, 7}, {4, 8}, {128, 255}};
    }
    void okSendsEveryRow()
    {
        // The alias is needed here: the commas in the full template type would split the macro's
        // arguments.
        QFETCH(RowList, rows);
        auto d = Dialog(1);
        f.Play(1, 6, 10, 2);
        // Must name the window given to Play above, since the messages are expected to carry that
        // window.
        f.ctx->nActiveLiveWnd[1] = 6;
        f.ctx->nPtzSpeed[1] = 4;
        QSignalSpy names(d.get(), &CToollistdialog::sig_upTourname);
        d->SelectTour(3);
        d->SetTourName(QStringLiteral("Night"));
        // Index 3 selected above is track 4, so its table is number 4.
        SetRows(d->TourTable(4), rows);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        QCOMPARE(names.count(), 1);
        QCOMPARE(names[0][0].toInt(), 3);
        QCOMPARE(names[0][1].toString(), QStringLiteral("Night"));
        // One clear message comes first, then one message per row: five rows give six messages.
        QCOMPARE(f.posted.size(), rows.size() + 1);
        QCOMPARE(f.posted[0].code, InnerMsgCode::kClearCruise);
        QCOMPARE(f.posted[0].IntAt(20), 4);
        // The clear message carries the 10 and 2 that were given to Play, and further on window 6.
        QCOMPARE(f.posted[0].IntAt(40), 10);
        QCOMPARE(f.posted[0].IntAt(16), 2);
        QCOMPARE(f.posted[0].IntAt(828), 6);
        for (int i = 0; i < rows.size(); ++i) {
            const Inner_Msg_t& m = f.posted[i + 1];
            QCOMPARE(m.code, InnerMsgCode::kAddCruisePoint);
            QCOMPARE(m.IntAt(20), 4);
            QCOMPARE(m.IntAt(24), rows[i].first);
            QCOMPARE(m.IntAt(44), rows[i].second);
            QCOMPARE(m.IntAt(48), 4);
            // Points are numbered from 1 in table order, so row 0 travels as point 1.
            QCOMPARE(m.IntAt(52), i + 1);
            QCOMPARE(m.IntAt(828), 6);
        }
        // Other tracks' tables are not sent.
        QCOMPARE(d->Rows(1).size(), 1);
    }

    void okWithoutPlayingWindowSendsNothing()
    {
        auto d = Dialog(0);
        f.ctx->nActiveLiveWnd[0] = 2;
        QSignalSpy names(d.get(), &CToollistdialog::sig_upTourname);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        // The name signal goes out even though no window plays; only the messages are held back.
        QCOMPARE(names.count(), 1);
        QVERIFY(f.posted.isEmpty());
        // Nor for a user without the PTZ right.
        f.Play(0, 2, 10, 1);
        f.WithoutPtzRight(10, 1);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        QVERIFY(f.posted.isEmpty());
        // One notice over both clicks together.
        QCOMPARE(f.notices.size(), 1);
    }

    void rowButtons()
    {
        auto d = Dialog(0);
        d->SelectTour(1);
        QTableWidget* t = d->TourTable(2);
        QCOMPARE(Shown(t), (QVector<QPair<int, int>>{{1, 10}}));
        // The only row cannot go.
        QTest::mouseClick(d->RowButton(2, 0, false), Qt::LeftButton);
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(f.notices.size(), 1);
        // Add on the first row appends at the end.
        t->item(0, 0)->setText(QStringLiteral("9"));
        QTest::mouseClick(d->RowButton(2, 0, true), Qt::LeftButton);
        QTest::mouseClick(d->RowButton(2, 0, true), Qt::LeftButton);
        // Added rows take the defaults 1 and 10 rather than copying the pressed row, which holds 9
        // by now.
        QCOMPARE(Shown(t), (QVector<QPair<int, int>>{{9, 10}, {1, 10}, {1, 10}}));
        t->item(1, 0)->setText(QStringLiteral("4"));
        QTest::mouseClick(d->RowButton(2, 1, false), Qt::LeftButton);
        QCOMPARE(Shown(t), (QVector<QPair<int, int>>{{9, 10}, {1, 10}}));
        // A track holds 64 points: the 65th row is refused.
        for (int i = 0; i < 70; ++i)
            QTest::mouseClick(d->RowButton(2, 0, true), Qt::LeftButton);
        QCOMPARE(t->rowCount(), CPtzRules::kMaxCruisePoints);
        // Two rows exist before the loop, so with a limit of 64 the first 62 clicks add a row and
        // the other 8 are refused. With the notice from the refused deletion that makes 1 + 70 -
        // 62 = 9.
        QCOMPARE(f.notices.size(), 1 + 70 - (CPtzRules::kMaxCruisePoints - 2));
        // Other tracks keep their own tables; the combo switches them.
        QSignalSpy chosen(d.get(), &CToollistdialog::sig_comTourIDChanged);
        d->TourIdBox()->setCurrentIndex(3);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen[0][0].toInt(), 3);
        QCOMPARE(d->TourTable(4)->rowCount(), 1);
        // Number 0 lies below the first track and yields the first track's table.
        QCOMPARE(d->TourTable(0), d->TourTable(1));
    }

    // Asks only for what the store lacks; the tracks' reply for the active window reloads the tables.
    void channelDataAndReload()
    {
        auto d = Dialog(2);
        f.Play(2, 1, 10, 3);
        f.ctx->nActiveLiveWnd[2] = 1;
        const QByteArray key = CLiveViewRules::ChannelKey(10, 3);
        d->SetChannel(1, 10, 3);
        QCOMPARE(f.posted.size(), 2);
        QCOMPARE(f.posted[0].code, InnerMsgCode::kReadPresets);
        QCOMPARE(f.posted[1].code, InnerMsgCode::kReadCruises);
        QCOMPARE(f.posted[1].IntAt(828), 1);

        auto list = std::make_unique<CRUISE_LIST_BUFFER>();
        // Zeroing leaves the other tracks without points, which the check on track 1 below relies
        // on.
        std::memset(list.get(), 0, sizeof(CRUISE_LIST_BUFFER));
        list->TrackCount = 1;
        list->Tracks[0].CruiseNo = 2;
        list->Tracks[0].PointCount = 3;
        const int points[3][2] = {{4, 12}, {9, 30}, {2, 200}};
        for (int i = 0; i < 3; ++i) {
            list->Tracks[0].Points[i].CruiseIndex = uint8_t(i + 1);
            list->Tracks[0].Points[i].PresetNo = uint8_t(points[i][0]);
            list->Tracks[0].Points[i].DwellSeconds = uint8_t(points[i][1]);
        }
        // The store is filled before the reply is delivered, because the reply is a mere copy of
        // the request and the dialog takes the rows from the store.
        f.store.store->SetCruises(key, *list);
        // Even an empty preset list counts as known, so the last SetChannel asks for no presets.
        f.store.store->SetPresetList(key, PRESET_LIST_BUFFER{});

        Inner_Msg_t request = f.posted[1];
        Inner_Msg_t reply = request;
        reply.kind = MSG_KIND_REPLY;
        // A failed reply, or one for another window, changes nothing.
        reply.result = -1;
        d->OnPtzReply(request, reply);
        QCOMPARE(d->TourTable(2)->rowCount(), 1);
        reply.result = 0;
        Inner_Msg_t other = request;
        other.contextId = 5;
        d->OnPtzReply(other, reply);
        QCOMPARE(d->TourTable(2)->rowCount(), 1);
        d->OnPtzReply(request, reply);
        QCOMPARE(Shown(d->TourTable(2)), (QVector<QPair<int, int>>{{4, 12}, {9, 30}, {2, 200}}));
        // Track 1 has no points in the store and shows the single default row.
        QCOMPARE(Shown(d->TourTable(1)), (QVector<QPair<int, int>>{{1, 10}}));
        // Loaded rows work like new ones.
        QTest::mouseClick(d->RowButton(1, 0, true), Qt::LeftButton);
        d->SelectTour(1);
        QTest::mouseClick(d->RowButton(2, 1, false), Qt::LeftButton);
        // Deleting row 1 removes 9 and 30; the row added to track 1 just before has not touched
        // this table.
        QCOMPARE(Shown(d->TourTable(2)), (QVector<QPair<int, int>>{{4, 12}, {2, 200}}));

        // The store knows the channel now: a later run asks for nothing.
        f.posted.clear();
        d->SetChannel(1, 10, 3);
        QVERIFY(f.posted.isEmpty());
    }

    void stayEditorKeepsWhatThePointHolds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("inside") << "30"
                                << "30";
        // Stay times below 5 are raised to 5 on saving, and empty text ends up there too.
        QTest::newRow("short") << "2"
                               << "5";
        QTest::newRow("empty") << ""
                               << "5";
        // 255 is the most that the one-byte dwell field of a cruise point can hold.
        QTest::newRow("above a byte") << "999"
                                      << "255";
    }
    void stayEditorKeepsWhatThePointHolds()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        CCruiseStayDelegate delegate;
        QStandardItemModel model(1, 1);
        // Owns the editor created below and, declared last, is destroyed before the model and the
        // delegate.
        QWidget parent;
        QWidget* editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0));
        auto* edit = qobject_cast<QLineEdit*>(editor);
        QVERIFY(edit);
        // Typed key by key, so the editor's own input limits apply, which setText could bypass.
        QTest::keyClicks(edit, typed);
        QVERIFY(edit->text().size() <= 3);
        delegate.setModelData(editor, &model, model.index(0, 0));
        QCOMPARE(model.index(0, 0).data().toString(), stored);
    }
};

QTEST_MAIN(TestToollistDialog)
#include "test_toollistdialog.moc"
