#include "tableactions.h"

#include "benchpage.h"

#include "bestms.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "pages/devices/devicesenv.h"
#include "pages/devices/devicessignals.h"
#include "pages/devices/deviceswidget.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/porttable.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace tableactions {
namespace {

constexpr int kRuns = 3;

struct Action
{
    const char* name;
    std::function<void()> prepare; // before each timed run, not timed: makes the run a real change
    std::function<bool()> work;    // true when the table shows what it should afterwards
    double fresh = 0;
    double worked = 0;
    bool ok = true;
};

} // namespace

int Run(int rows)
{
    COrganizationData* store = benchpage::MakeStore(rows);
    if (!store)
        return 1;
    QVector<int> ids;
    {
        COrganizationData::DeviceWalk walk(store);
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
            ids.append(d->ID);
    }
    CDevicesSignals relay;
    CDevicesEnv env;
    env.store = store;
    env.signalSource = &relay;
    env.login = [](long) {};
    env.logout = [](long) {};
    auto page = std::make_unique<CDevicesWidget>(nullptr, env);
    page->resize(1200, 700);
    page->show();
    QCoreApplication::processEvents();
    CPortTable* table = page->tableAll;
    // The log-in button of each row in view, as the operator reaches them.
    auto rowButtons = [&] {
        int clicked = 0;
        const int top = std::max(0, table->rowAt(0));
        int bottom = table->rowAt(table->viewport()->height() - 1);
        bottom = bottom < 0 ? table->rowCount() - 1 : bottom;
        for (int r = top; r <= bottom; ++r) {
            QWidget* cell = table->cellWidget(r, CDevicesWidget::kOperationColumn);
            if (auto* login = cell ? cell->findChild<QPushButton*>(QStringLiteral("btnLogin")) : nullptr) {
                login->click();
                ++clicked;
            }
        }
        return clicked > 0;
    };
    int middle = int(ids.size()) / 2;
    bool ascending = false;
    int renames = 0;
    auto emitAll = [&](void (CDevicesSignals::*signal)(long)) {
        for (int id : ids)
            (relay.*signal)(id);
    };
    auto emitLogouts = [&] {
        for (int id : ids)
            emit relay.sig_LogoutDevice(id, 0);
    };
    auto lastRowShows = [&](int column, const QString& text) {
        return table->item(table->rowCount() - 1, column)->text() == text;
    };
    const QString online = CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.Online"));
    const QString offline = CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.Offline"));
    std::vector<Action> actions = {
        {"find every device's row",
         {},
         [&] {
             int found = 0;
             for (int id : ids)
                 found += page->FindLocalRow(id) >= 0 ? 1 : 0;
             return found == table->rowCount();
         }},
        {"show every device renamed",
         [&] {
             ++renames;
             for (int id : ids)
                 store->UpdateDevice(
                     id, [&](DEVICE_INFO& d) { std::snprintf(d.DevName, sizeof d.DevName, "Unit %d.%d", id, renames); },
                     false);
         },
         [&] {
             emitAll(&CDevicesSignals::sig_UpdateDevice);
             return table->item(0, 1)->text().endsWith(QStringLiteral(".%1").arg(renames));
         }},
        {"show every login", emitLogouts,
         [&] {
             emitAll(&CDevicesSignals::sig_LoginDevice);
             return lastRowShows(8, online);
         }},
        {"show every logout", [&] { emitAll(&CDevicesSignals::sig_LoginDevice); },
         [&] {
             emitLogouts();
             return lastRowShows(8, offline);
         }},
        {"tick all (header box)", [&] { emit page->m_pHeader->sig_HeardCheck(false); },
         [&] {
             emit page->m_pHeader->sig_HeardCheck(true);
             return table->item(table->rowCount() - 1, 0)->checkState() == Qt::Checked;
         }},
        {"untick all (header box)", [&] { emit page->m_pHeader->sig_HeardCheck(true); },
         [&] {
             emit page->m_pHeader->sig_HeardCheck(false);
             return table->item(table->rowCount() - 1, 0)->checkState() == Qt::Unchecked;
         }},
        {"row buttons in view find their rows", {}, rowButtons},
    };
    auto runAll = [&](bool fresh) {
        for (Action& a : actions) {
            double best = 1e300;
            for (int run = 0; run < kRuns; ++run) {
                if (a.prepare)
                    a.prepare();
                bool ok = false;
                best = std::min(best, BestMs(1, [&] { ok = a.work(); }));
                a.ok = a.ok && ok;
            }
            (fresh ? a.fresh : a.worked) = best;
        }
    };
    auto sortOnce = [&] {
        ascending = !ascending;
        // As a click on the header does: the order its indicator shows, the rows in view given
        // their buttons.
        page->m_pHeader->setSortIndicator(1, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return BestMs(1, [&] { emit page->m_pHeader->sectionClicked(1); });
    };
    auto deleteMiddle = [&] {
        const int id = ids[middle];
        ids.removeAt(middle);
        // The page hears of it while the store still holds the device, as from the main window.
        const double ms = BestMs(1, [&] { emit relay.sig_DelDevice(id, 0); });
        store->DeleteDevice(id);
        return ms;
    };

    // The reference for the sort: a plain table of the same cells' texts, shown, sorted by Qt by
    // the same column, the first time and again (after the page's first sort, which thus meets a
    // process that has sorted nothing yet).
    QTableWidget plain(table->rowCount(), table->columnCount());
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (const QTableWidgetItem* item = table->item(r, c))
                plain.setItem(r, c, new QTableWidgetItem(item->text()));
    plain.resize(1200, 700);
    plain.show();
    QCoreApplication::processEvents();

    runAll(true);
    const double freshSort = sortOnce();
    const double referenceFirst = BestMs(1, [&] { plain.sortByColumn(1, Qt::AscendingOrder); });
    const double referenceAgain = BestMs(1, [&] { plain.sortByColumn(1, Qt::DescendingOrder); });
    plain.hide();
    const double freshDelete = deleteMiddle();
    // Sorted and thinned: every item's cached cell would be stale now.
    runAll(false);
    const double workedSort = sortOnce();
    const double workedDelete = deleteMiddle();

    std::printf("device table of %d rows: each action fresh, then after a header sort and a delete in the middle "
                "(target: each within 50 ms)\n",
                rows);
    bool ok = table->rowCount() == ids.size();
    double worst = 0;
    for (const Action& a : actions) {
        std::printf("  %-38s fresh %7.1f ms   sorted and thinned %7.1f ms   ratio %5.2f%s\n", a.name, a.fresh, a.worked,
                    a.worked / std::max(a.fresh, 0.01), a.ok ? "" : "   WRONG RESULT");
        worst = std::max(worst, a.worked);
        ok = ok && a.ok;
    }
    // The sort and the delete change nothing to compare on their first run but the table's age.
    std::printf("  %-38s first   %7.1f ms   again              %7.1f ms   ratio %5.2f\n", "sort by name (header click)",
                freshSort, workedSort, workedSort / std::max(freshSort, 0.01));
    std::printf("  %-38s first   %7.1f ms   again              %7.1f ms   (the page's first sort against it: "
                "ratio %.2f)\n",
                "  reference: plain table, Qt's sort", referenceFirst, referenceAgain,
                freshSort / std::max(referenceFirst, 0.01));
    std::printf("  %-38s first   %7.1f ms   again              %7.1f ms   ratio %5.2f\n", "delete a row in the middle",
                freshDelete, workedDelete, workedDelete / std::max(freshDelete, 0.01));
    worst = std::max({worst, workedSort, workedDelete});
    std::printf("  slowest action on the sorted, thinned table: %.1f ms (target within 50 ms)%s\n", worst,
                ok ? "" : "   (WRONG RESULTS)");
    // A fresh page's first sort pays what no later one does; it answers to the same bound.
    std::printf("  first sort of a fresh page: %.1f ms (target within 50 ms)%s\n", freshSort,
                freshSort <= 50 ? "" : "   OVER");
    page.reset();
    return ok ? 0 : 1;
}

} // namespace tableactions
