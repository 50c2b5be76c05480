/*
 * Times how long the thread is held when the search results dialog is cleared and filled, and sets
 * it against a plain table that gets a widget with buttons on every row. Both sides take the same
 * made-up entries and count the events that the fill leaves behind, so deferred deletion and
 * layout are part of the figure. This is done once for device rows and once for local rows. The
 * result is non-zero when the dialog's table ends with a wrong number of rows; the timings are
 * only printed.
 */
#include "resultsfill.h"

#include "bestms.h"
#include "core/appcontext.h"
#include "core/playbackrecords.h"
#include "pages/playback/playbackenv.h"
#include "pages/playback/playbackicons.h"
#include "pages/playback/seachresultsdialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>

namespace resultsfill {
namespace {

constexpr int kRuns = 5;
constexpr qint32 kDayStart = 1704326400; // 2024-01-04 00:00 UTC

// Consecutive recordings of 240 s with inclusive ends: row 0 covers seconds 0 to 239, row 1 starts
// at 240. Up to 360 rows fit into one day.
QVector<VG_Record_File_Info> Rows(int rows, int source)
{
    QVector<VG_Record_File_Info> out(rows);
    for (int i = 0; i < rows; ++i) {
        VG_Record_File_Info& e = out[i];
        e.deviceId = 10;
        e.channel = 1;
        e.sourceKind = quint8(source);
        e.startTime = kDayStart + i * 240;
        e.endTime = e.startTime + 239;
        e.fileSize = 4096;
    }
    return out;
}

// The window's thread until the fill's events are through (the old rows' widgets deleted, the
// new ones laid out).
void Settle()
{
    QCoreApplication::processEvents();
    // processEvents alone may leave deleteLater requests pending, so they are sent explicitly; the
    // second processEvents then handles what the deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The reference: a table of the same shape filled as the list was before, a widget with its
// buttons on every row.
void ReferenceFill(QTableWidget* table, const QVector<VG_Record_File_Info>& entries, bool download)
{
    // Keeps the table's own signals quiet during the fill; the blocker restores them when the
    // function returns.
    const QSignalBlocker block(table);
    while (table->rowCount() > 0)
        table->removeRow(0);
    const int style = CAppContext::GetInstance()->nStyle;
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    for (int i = 0; i < entries.size(); ++i) {
        table->insertRow(i);
        table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 1, new QTableWidgetItem(QStringLiteral("00:00:00 - 00:03:59")));
        table->setItem(i, 2, new QTableWidgetItem(QStringLiteral("4.00 KB")));
        auto* cell = new QWidget(table);
        auto* h = new QHBoxLayout(cell);
        h->setSpacing(10);
        h->setContentsMargins(0, 0, 0, 0);
        auto* play = new QPushButton(cell);
        play->setFixedSize(18, 18);
        play->setToolTip(QStringLiteral("Play"));
        play->setIcon(CPlaybackIcons::Play(style));
        h->addWidget(play);
        if (download) {
            auto* down = new QPushButton(cell);
            down->setFixedSize(18, 18);
            down->setToolTip(QStringLiteral("Download"));
            down->setIcon(CPlaybackIcons::Skin(folder, QStringLiteral("download")));
            h->addWidget(down);
        }
        h->addStretch();
        table->setCellWidget(i, 3, cell);
    }
}

} // namespace

int Run(int rows)
{
    std::printf("\nresults list fill, %d rows\n%8s %14s %14s %8s %10s\n", rows, "source", "held ms", "reference ms",
                "ratio", "widgets");
    int failed = 0;
    // Source 0 is printed as device and gives the reference rows a Download button as well; source
    // 1 is printed as local and has Play only.
    for (int source : {0, 1}) {
        const QVector<VG_Record_File_Info> entries = Rows(rows, source);
        VG_Record_Result_Info info;
        info.entries = entries;
        CSeachResultsDialog dlg(nullptr, CPlaybackEnv());
        dlg.resize(600, 400);
        dlg.show();
        Settle();
        // Clearing is timed too, because from the second run on it has a full list to take down.
        // Settling after each step charges that step's late events to the measurement.
        const double held = BestMs(kRuns, [&] {
            dlg.slot_ClearResult();
            Settle();
            dlg.slot_InsertRecords(info);
            Settle();
        });
        QTableWidget* table = dlg.Table();
        // Counts the rows that hold a real widget in the button column, which shows how the
        // dialog's list differs from the reference; it is printed and not checked.
        int widgets = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            widgets += table->cellWidget(r, 3) ? 1 : 0;
        failed |= table->rowCount() == rows ? 0 : 1;

        QWidget window;
        window.resize(600, 400);
        auto* reference = new QTableWidget(0, 4, &window);
        reference->resize(580, 300);
        reference->verticalHeader()->hide();
        reference->verticalHeader()->setDefaultSectionSize(40);
        reference->horizontalHeader()->setStretchLastSection(true);
        reference->setSelectionBehavior(QAbstractItemView::SelectRows);
        window.show();
        Settle();
        const double took = BestMs(kRuns, [&] {
            // Emptied and settled inside the timing, to match the dialog's clear.
            reference->setRowCount(0);
            Settle();
            ReferenceFill(reference, entries, source == 0);
            Settle();
        });
        std::printf("%8s %14.2f %14.2f %8.3f %10d\n", source == 0 ? "device" : "local", held, took, held / took,
                    widgets);
    }
    return failed;
}

} // namespace resultsfill
