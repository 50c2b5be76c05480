// The event list at a site's size, on screen (offscreen platform): 10,000 rows, then each action
// the operator has, timed with the repaint it causes: an alarm added on top (the oldest row going
// past the cap), a tick, a row handled by its button, a row deleted from the middle (a handled
// row going past the cap), tick-all from the header, handle-all, the next and the last page.
// Bound: 50 ms each. Reference, same run: a fresh plain table of items with the same rows and
// cells, every row ticked and handled the way the list did it before (one item change at a
// time), and the same after one row inserted on top (which is what the list met at every alarm).
#include "listscale.h"

#include "core/alarmcount.h"
#include "core/appcontext.h"
#include "pages/event/eventwidget.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/turepagewidget.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 10000;
constexpr double kBoundMs = 50;

void Settle(qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The action and the repaint it causes, in ms, with the row buttons it moved placed again (a
// slice per pass of the event loop, each pass within the GUI backlog's budget).
double Time(CEventWidget* list, const std::function<void()>& action)
{
    QElapsedTimer t;
    t.start();
    action();
    for (int pass = 0; pass < 10000 && list->PlacingButtons(); ++pass)
        QCoreApplication::sendPostedEvents();
    list->Table()->viewport()->repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

// The same for the reference table.
double Time(QAbstractItemView* view, const std::function<void()>& action)
{
    QElapsedTimer t;
    t.start();
    action();
    view->viewport()->repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

long Listed(int device, int i)
{
    LOG_SLOT* slot = CAppContext::GetInstance()->NewLogSlot();
    if (!slot)
        return 0;
    slot->devId = device;
    slot->channel = quint8(i % 4);
    slot->alarmType = 1;
    slot->time = QDateTime::currentSecsSinceEpoch() - kRows + i;
    return slot->id;
}

// A plain table of items with the list's cells: its tick-all and handle-all, one item change at
// a time; first fresh, then after one row inserted on top.
void Reference(double* tickAll, double* handleAll, double* tickAllAfterInsert, double* handleAllAfterInsert)
{
    QTableWidget table(kRows, 9);
    table.resize(1000, 600);
    const auto fill = [&table](int r) {
        auto* check = new QTableWidgetItem;
        check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        table.setItem(r, 0, check);
        for (int c = 1; c < 9; ++c)
            table.setItem(r, c, new QTableWidgetItem(QStringLiteral("cell %1").arg(r)));
    };
    for (int r = 0; r < kRows; ++r)
        fill(r);
    table.show();
    Settle(200);
    const auto tick = [&table](Qt::CheckState state) {
        for (int r = 0; r < table.rowCount(); ++r)
            table.item(r, 0)->setCheckState(state);
    };
    const auto handle = [&table] {
        for (int r = 0; r < table.rowCount(); ++r) {
            table.item(r, 1)->setData(Qt::UserRole, true);
            table.item(r, 5)->setText(QStringLiteral("admin"));
            table.item(r, 6)->setText(QStringLiteral("now"));
        }
    };
    *tickAll = Time(&table, [&] { tick(Qt::Checked); });
    *handleAll = Time(&table, handle);
    tick(Qt::Unchecked);
    table.insertRow(0);
    fill(0);
    *tickAllAfterInsert = Time(&table, [&] { tick(Qt::Checked); });
    *handleAllAfterInsert = Time(&table, handle);
}

} // namespace

int RunListScale(COrganizationData* store, int device)
{
    double refTick = 0, refHandle = 0, oldTick = 0, oldHandle = 0;
    Reference(&refTick, &refHandle, &oldTick, &oldHandle);

    CAlarmCount::Instance().Set(0, 0, 0);
    std::function<void(long)> deliver;
    CEventEnv env;
    env.store = store;
    env.userName = [] { return QStringLiteral("admin"); };
    env.connectAlarms = [&deliver](QObject*, std::function<void(long)> slot) { deliver = std::move(slot); };
    CEventWidget events(nullptr, env);
    events.SetMaxRows(kRows);
    events.resize(1000, 600);
    events.show();
    QTableView* view = events.Table();
    QAbstractItemModel* model = view->model();
    for (int i = 0; i < kRows; ++i)
        deliver(Listed(device, i));
    QElapsedTimer filling;
    filling.start();
    while (model->rowCount() < kRows && filling.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (model->rowCount() < kRows) {
        std::fprintf(stderr, "the event list took only %d of %d rows\n", model->rowCount(), kRows);
        return 1;
    }
    // Past the burst: the next alarm is added at once.
    Settle(CEventWidget::kBurstWindowMs + 300);
    auto* header = qobject_cast<CCheckBoxHeaderView*>(view->horizontalHeader());
    auto* paging = events.findChild<CTurePageWidget*>(QStringLiteral("widget"));
    auto* handleAll = events.findChild<QPushButton*>(QStringLiteral("btnHandel"));
    const auto done = [&](int row) {
        QWidget* cell = view->indexWidget(model->index(row, CEventWidget::kColStatus));
        return cell ? cell->findChild<QPushButton*>(QStringLiteral("btndone")) : nullptr;
    };

    struct Figure
    {
        const char* what;
        double ms;
    };
    std::vector<Figure> figures;
    figures.push_back({"an alarm added on top (the oldest row past the cap)",
                       Time(&events, [&] { deliver(Listed(device, kRows)); })});
    figures.push_back({"a row ticked", Time(&events, [&] {
                           model->setData(model->index(kRows / 2, CEventWidget::kColCheck), Qt::Checked,
                                          Qt::CheckStateRole);
                       })});
    QPushButton* top = done(0);
    figures.push_back({"a row handled by its button", Time(&events, [&] {
                           if (top)
                               top->click();
                       })});
    // A handled row in the middle goes first past the cap: handle one there, then add an alarm.
    events.Model()->Handle(kRows / 2, QStringLiteral("admin"), QStringLiteral("now"));
    CAlarmCount::Instance().Handle(1);
    Settle(CEventWidget::kBurstWindowMs + 300);
    figures.push_back({"a row deleted from the middle (a handled row past the cap)",
                       Time(&events, [&] { deliver(Listed(device, kRows + 1)); })});
    figures.push_back({"tick-all from the header", Time(&events, [&] { emit header->sig_HeardCheck(true); })});
    figures.push_back({"handle-all", Time(&events, [&] { handleAll->click(); })});
    figures.push_back({"the next page", Time(&events, [&] { paging->slot_btnNextclick(); })});
    figures.push_back({"the last page", Time(&events, [&] { paging->slot_btnLastclick(); })});
    figures.push_back({"the first page", Time(&events, [&] { paging->slot_btnFirstclick(); })});
    figures.push_back({"untick-all from the header", Time(&events, [&] { emit header->sig_HeardCheck(false); })});
    const bool allHandled = CAlarmCount::Instance().Unhandled() == 0 && model->rowCount() == kRows;

    std::printf("event list at %d rows, on screen: each action with its repaint (bound %.0f ms)\n", kRows, kBoundMs);
    bool ok = allHandled;
    double worst = 0;
    for (const Figure& f : figures) {
        std::printf("  %-60s %7.2f ms\n", f.what, f.ms);
        ok = ok && f.ms < kBoundMs;
        worst = qMax(worst, f.ms);
    }
    std::printf("  reference, a fresh plain table of items, same rows: tick-all %.2f ms, handle-all %.2f ms;\n"
                "    the same after one row inserted on top: tick-all %.2f ms, handle-all %.2f ms\n",
                refTick, refHandle, oldTick, oldHandle);
    std::printf("  slowest action %.2f ms; ratio to the fresh table's handle-all %.2f; every row handled: %s\n", worst,
                refHandle > 0 ? worst / refHandle : 0.0, allHandled ? "yes" : "NO");
    std::printf("  %s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
