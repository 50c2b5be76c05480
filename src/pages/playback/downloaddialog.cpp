/*
 * Shows a download queue as two tables, unfinished tasks and finished ones, and turns clicks into
 * calls to the queue. The queue holds the tasks and reaches the devices, the store and the
 * settings through functions the constructor gives it; its signals come back to slots that redraw
 * the matching row. A row is tied to its task by the id kept in its name cell, so row numbers may
 * shift while the ids stay. Progress reports enter through a queued signal, and a timer ticks the
 * queue once a second.
 */
#include "pages/playback/downloaddialog.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "core/timetext.h"
#include "data/organizationdata.h"
#include "data/runtimetypes.h"
#include "logic/deviceref.h"
#include "pages/playback/downloadnames.h"
#include "pages/playback/playbackicons.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/iconbutton.h"
#include "widgets/organizationsignals.h"
#include "widgets/porttable.h"
#include "widgets/tablefit.h"

#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Times travel as seconds in a signed int. Going through quint32 first keeps a time past
// 2147483647 positive: -1 is read as 4294967295, not as a moment before the epoch.
QString TimeText(int t)
{
    return CTimeText::DateTime(qint64(quint32(t)));
}

// The row's text as its label shows it: a long name (a part file, a folder) may break after its
// separators, as a row is often narrower than the name; the words of a sentence stay whole.
QString Breakable(const QString& text)
{
    constexpr int kLongWord = 16;
    QString out;
    out.reserve(text.size() + 16);
    int wordLength = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out += c;
        // Counts the characters of the current word up to and including c; white space starts the
        // count over.
        wordLength = c.isSpace() ? 0 : wordLength + 1;
        const bool separator = c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('\\');
        if (separator && i + 1 < text.size() && !text.at(i + 1).isSpace()) {
            // Only inside a word that is long in all.
            int end = i + 1;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            // The count so far plus what follows the separator is the length of the whole word. In
            // abc_defghijklmnop the separator is at i = 3, wordLength is 4 and end is 17, so 4 +
            // 13 = 17 reaches 16 and a break goes in; part-2, with 6 characters, stays whole.
            if (wordLength + (end - i - 1) >= kLongWord)
                out += QChar(0x200B); // a break that shows nothing
        }
    }
    return out;
}

// The window state that the queue's playing check takes as a channel being played back.
constexpr int kPlayStateRemote = 2;
// Where the first heading starts: past the check box the header draws at 16 to 31.
constexpr int kFirstHeadingIndent = 36;
// Row buttons: 18 wide, 10 apart.
constexpr int kRowButton = 18;
// ColumnNeeds works out the operation column's width from these two, while the row layouts set the
// same 18 and 10 as plain numbers, so a change has to be made in both places.
constexpr int kRowButtonGap = 10;

} // namespace

// The order matters: the tables come first, as the queue's slots write to them; then the queue
// gets its services and its signals are connected; then Restore runs, whose answer needs both; the
// timer that ticks the queue starts last.
CDownloadDialog::CDownloadDialog(QWidget* parent, const CPlaybackEnv& env) : CTitleDialog(parent), m_env(env)
{
    setObjectName(QStringLiteral("CDownloadDialog"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetTitle(Tr("PlayBack.Download list"));
    QWidget* central = AddContentForm(QStringLiteral("CDownloadDialogClass"), QSize(600, 400),
                                      QStringLiteral("verticalLayout"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("Expordetab"));
    layout->addWidget(m_tabs);

    // The page is made without a parent; addTab() below puts it into the tab widget, which owns it
    // from then on.
    auto* exporting = new QWidget;
    exporting->setObjectName(QStringLiteral("Exportingpage"));
    auto* v1 = new QVBoxLayout(exporting);
    auto* row1 = new QHBoxLayout;
    CIconButton* pause = MakeToolButton(exporting, "btnPause_1", LANG_KEY("PlayBack.Pause"),
                                        "/Playback/ToolbarDownloadPause.png");
    CIconButton* start = MakeToolButton(exporting, "btnStart_1", LANG_KEY("PlayBack.Start"),
                                        "/Playback/ToolbarDownLoad.png");
    CIconButton* del1 = MakeToolButton(exporting, "btndelete_1", LANG_KEY("PlayBack.Delete"),
                                       "/Playback/ListDelete.png");
    row1->addWidget(pause);
    row1->addWidget(start);
    row1->addWidget(del1);
    row1->addStretch();
    v1->addLayout(row1);
    m_tableExporting = MakeTable(exporting, "tablefile_1");
    v1->addWidget(m_tableExporting);
    m_tabs->addTab(exporting, Tr("PlayBack.Exporting"));

    auto* exported = new QWidget;
    exported->setObjectName(QStringLiteral("tab_2"));
    auto* v2 = new QVBoxLayout(exported);
    auto* row2 = new QHBoxLayout;
    CIconButton* del2 = MakeToolButton(exported, "btndelete_2", LANG_KEY("PlayBack.Delete"),
                                       "/Playback/ListDelete.png");
    row2->addWidget(del2);
    row2->addStretch();
    v2->addLayout(row2);
    m_tableExported = MakeTable(exported, "tablefile_2");
    v2->addWidget(m_tableExported);
    m_tabs->addTab(exported, Tr("PlayBack.Exported"));
    // The exporting page is index 0 because it was added first. The delete slots choose their
    // table by this index, so the tabs must keep their order.
    m_tabs->setCurrentIndex(0);

    connect(pause, &QPushButton::clicked, this, &CDownloadDialog::btnPause1_click);
    connect(start, &QPushButton::clicked, this, &CDownloadDialog::btnStart1_click);
    connect(del1, &QPushButton::clicked, this, &CDownloadDialog::btnDelete1_click);
    // Both tool bar delete buttons share one slot, which takes its table from the tab in front.
    connect(del2, &QPushButton::clicked, this, &CDownloadDialog::btnDelete1_click);
    // Queued, so that a report reaches the queue from this dialog's event loop and not inside the
    // reporter's own call, whichever thread that runs on.
    connect(this, &CDownloadDialog::sig_downLoadPose, this, &CDownloadDialog::slot_DownLoadPose, Qt::QueuedConnection);
    // Direct, so that the bar and the label are switched before OnWaiting goes on to RefreshRow,
    // which has the last word on them.
    connect(this, &CDownloadDialog::sig_playing, this, &CDownloadDialog::slot_playing, Qt::DirectConnection);

    CDownloadQueue::Services s;
    s.device = [this](int id, CDownloadQueue::DeviceFacts* out) {
        CDeviceRef dev(m_env.Store()->GetDevice(id));
        // False, with out left untouched, tells the queue that the store gave no device for this
        // id.
        if (!dev)
            return false;
        *out = CDownloadQueue::DeviceFacts::Of(*dev.get());
        // Logged out on purpose (Log out, Restart): the login module lets it be, unlike a device
        // that dropped (which it logs in again) or one whose logins fail (which say how).
        out->loggedOut = !out->loggedIn && dev->OnlineState == ONLINE_STATE_OFFLINE
            && m_env.Store()->GetDeviceState(id) == DEVICE_STATE_LOGGED_OUT;
        return true;
    };
    s.backupRight = [this](int device, int channel) { return m_env.HasChannelRight(device, channel, 0x4); };
    s.playing = [this](int device, int channel) {
        const CPlayWndInfo* w = m_env.Context()->FindPlaybackWndInfo(device, channel);
        // The optional m_playbackWaits callback can also hold a channel as playing; when it is not
        // set, the window's state alone decides.
        return (w && w->nState == kPlayStateRemote) || (m_playbackWaits && m_playbackWaits(device, channel));
    };
    s.downloadFile = [this](Series_Play_Info_t* info, const QString& path) { return m_env.DownloadFile(info, path); };
    s.downloadByTime = [this](Time_Play_Info_t* r, const QString& path) { return m_env.DownloadByTime(r, path); };
    s.stopFile = [this](int session) { m_env.StopFile(session); };
    s.stopByTime = [this](int session) { m_env.StopByTime(session); };
    s.pause = [this](int session, int kind, bool pause) { m_env.PauseDownload(session, kind, pause); };
    s.nowMs = [this] { return m_env.Now().toMSecsSinceEpoch(); };
    // The folder and the record setting are read when the queue asks, so a changed setting counts
    // without setting the services again.
    s.folder = [this] { return m_env.Context()->strRemoteRecordPath; };
    s.recordSetting = [this] { return m_env.Context()->nRecord; };
    m_queue.SetServices(s);
    connect(&m_queue, &CDownloadQueue::sig_waiting, this, &CDownloadDialog::OnWaiting);
    connect(&m_queue, &CDownloadQueue::sig_progress, this, &CDownloadDialog::OnProgress);
    connect(&m_queue, &CDownloadQueue::sig_finished, this, &CDownloadDialog::OnFinished);
    connect(&m_queue, &CDownloadQueue::sig_failed, this, &CDownloadDialog::OnFailed);
    connect(&m_queue, &CDownloadQueue::sig_started, this, &CDownloadDialog::OnStarted);
    connect(&m_queue, &CDownloadQueue::sig_changed, this, &CDownloadDialog::RefreshRow);
    connect(&m_queue, &CDownloadQueue::sig_recordProblem, this, &CDownloadDialog::OnRecordProblem);
    connect(&m_queue, &CDownloadQueue::sig_downloadedAgain, this, &CDownloadDialog::OnDownloadedAgain);
    // A deleted device's downloads stop at once: a mass delete is announced while the store still
    // holds the devices, so the next tick alone would not see them gone.
    if (COrganizationSignals* w = m_env.WindowSignals()) {
        connect(w, &COrganizationSignals::sig_DelDevice, this,
                [this](long deviceId, long) { m_queue.EndDeviceTasks(int(deviceId)); });
        connect(w, &COrganizationSignals::sig_DelDevices, this, [this](const QVector<int>& ids) {
            for (int id : ids)
                m_queue.EndDeviceTasks(id);
        });
    }
    // The rows come back once the download folder was looked at (off this thread).
    connect(&m_queue, &CDownloadQueue::sig_restored, this, &CDownloadDialog::RestoreCut);
    m_queue.Restore(m_env.DownloadRecord());
    // One tick a second is also the pace that the text in OnRecordProblem promises the user, so
    // the two belong together.
    m_timerId = startTimer(1000);
}

// Puts the tasks the queue restored into the exporting table as paused rows, then sends one hint
// with up to two lists: tasks whose id is in written go on from what they wrote, the others have
// nothing in the folder to go on from. The problem text comes last, and when there is nothing to
// say no hint is sent. The ids must name tasks the queue holds.
void CDownloadDialog::RestoreCut(const QList<int>& ids, const QList<int>& written, const QString& problem)
{
    QStringList lines, anew;
    for (int id : ids) {
        const DOWNLOAD_TASK* t = m_queue.FindTask(id);
        // If the store no longer has the device, dev keeps its default facts and the device text
        // is made from those.
        CDownloadQueue::DeviceFacts dev;
        m_queue.GetServices().device(t->deviceId, &dev);
        AddTaskRow(id, *t, dev.Text());
        const int row = m_tableExporting->rowCount() - 1;
        // setChecked() does not emit clicked, so the button shows the pause without btnPause_click
        // passing it to the queue again.
        if (QPushButton* pause = RowPause(row))
            pause->setChecked(true);
        // The bar stands where its part file's pictures end.
        const qint64 span = qint64(quint32(t->endTime)) - qint64(quint32(t->startTime));
        if (QProgressBar* bar = RowBar(row); bar && t->reachedMs > 0 && span > 0) {
            // Milliseconds divided by a span in seconds give thousandths, the unit of the bar:
            // 90000 ms reached in a recording of 600 s is 150, shown as 15.0%.
            const int value = int(qBound(qint64(0), t->reachedMs / span, qint64(1000)));
            bar->setValue(value);
            bar->setFormat(QStringLiteral("%1%").arg(QString::number(value / 10.0, 'f', 1)));
            bar->setToolTip(bar->format());
        }
        RefreshRow(id);
        (written.contains(id) ? lines : anew) << ExportingLine(row);
    }
    QStringList sections;
    if (!lines.isEmpty())
        sections << Tr(LANG_KEY("PlayBack.Downloads the program did not finish are in the download list, paused; "
                                "Start goes on with each from what it wrote:"))
                + QStringLiteral("\n  ") + lines.join(QStringLiteral("\n  "));
    if (!anew.isEmpty())
        sections << Tr(LANG_KEY("PlayBack.Downloads the program did not finish are in the download list, paused, "
                                "with nothing of theirs in the download folder (a part file is gone or was never "
                                "written, or its disk is not there); Start downloads each from the beginning, or "
                                "from what it wrote once its disk is back:"))
                + QStringLiteral("\n  ") + anew.join(QStringLiteral("\n  "));
    QString text = sections.join(QLatin1Char('\n'));
    if (!problem.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + problem;
    if (!text.isEmpty())
        m_env.Hint(text, 0);
}

// An empty problem means the list could be written again, which goes to the log without a hint. A
// real problem is logged and also shown, with the note that tasks not started yet are held until
// the list can be written.
void CDownloadDialog::OnRecordProblem(const QString& problem)
{
    const QString text = problem.isEmpty()
        ? Tr(LANG_KEY("PlayBack.The list of unfinished downloads %1 is written again."))
              .arg(QDir::toNativeSeparators(m_env.DownloadRecord()))
        : problem + QLatin1Char(' ')
            + Tr(LANG_KEY("PlayBack.Downloads not started yet wait until it can be written; it is tried again "
                          "every second."));
    m_env.WriteLog(text);
    if (!problem.isEmpty())
        m_env.Hint(text, 0);
}

CDownloadDialog::~CDownloadDialog()
{
    killTimer(m_timerId);
}

CIconButton* CDownloadDialog::MakeToolButton(QWidget* parent, const char* name, const char* key, const char* strip)
{
    auto* b = new CIconButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(75, 23);
    b->setText(Tr(key));
    // The icon strip is set under style 1 alone; under another style the button is left with its
    // text.
    if (m_env.Context()->nStyle == 1)
        b->SetIconPath(m_env.Context()->strResourceFolder + QString::fromLatin1(strip));
    return b;
}

CPortTable* CDownloadDialog::MakeTable(QWidget* parent, const char* name)
{
    auto* t = new CPortTable(parent);
    t->setObjectName(QString::fromLatin1(name));
    auto* header = new CCheckBoxHeaderView(0, Qt::Horizontal, t);
    t->setHorizontalHeader(header);
    t->setColumnCount(6);
    // The first column names the channel of each file; sizes carry their own unit.
    t->setHorizontalHeaderLabels({Tr("PlayBack.Channel Name"), Tr("PlayBack.Start Time"), Tr("PlayBack.Finsh Time"),
                                  Tr("PlayBack.Size"), Tr("PlayBack.Status"), Tr("PlayBack.Operation")});
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setColumnWidth(0, 25);
    // Room for the progress bar between its cell margins.
    t->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Headings stand where their values start; the first one after the header's check box.
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStyleSheet(
        QStringLiteral("QHeaderView::section:first { padding-left: %1px; }").arg(kFirstHeadingIndent));
    CTableFit::Install(t);
    // The check box in the header and those in the rows drive each other: a click on the header
    // ticks or clears the rows, and a changed cell has the header's state counted anew.
    // cellChanged comes for other cells too, which is why code that fills or drops cells blocks
    // the table's signals around it.
    connect(header, &CCheckBoxHeaderView::sig_HeardCheck, t, &CPortTable::slot_setAllChecked);
    connect(t, &QTableWidget::cellChanged, this, &CDownloadDialog::slot_setHeardCheck);
    return t;
}

// True also for a task that was in the list before, since Add answers Added for that as well.
bool CDownloadDialog::AddTask(const DOWNLOAD_TASK& task)
{
    return Add(task) == DownloadAdd::Added;
}

// Hands the task to the queue and shows its row. A task the queue lists already gets no second
// row: the one it has is resumed if it was paused, and brought into view. An id of 0 without
// kListed is a refusal and leaves the tables as they were.
DownloadAdd CDownloadDialog::Add(const DOWNLOAD_TASK& task)
{
    CDownloadQueue::Refusal why = CDownloadQueue::kAccepted;
    int id = m_queue.AddTask(task, &why);
    if (why == CDownloadQueue::kListed) {
        // Asked again: the download in the list goes on, from what it wrote, into its one name.
        const int row = RowOfTask(m_tableExporting, id);
        // A disabled pause button marks a task whose device was deleted (see OnFailed), and such a
        // task is not resumed. With no row found, RowPause gives null and the step is skipped.
        if (QPushButton* pause = RowPause(row); pause && pause->isChecked() && pause->isEnabled()) {
            pause->setChecked(false);
            m_queue.SetTaskPaused(id, false);
        }
        m_tabs->setCurrentIndex(0);
        if (row >= 0)
            m_tableExporting->scrollToItem(m_tableExporting->item(row, kColName));
        return DownloadAdd::Added;
    }
    if (id == 0)
        return DownloadAdd::Refused;
    const DOWNLOAD_TASK* t = m_queue.FindTask(id);
    CDownloadQueue::DeviceFacts dev;
    m_queue.GetServices().device(t->deviceId, &dev);
    AddTaskRow(id, *t, dev.Text());
    // The new row shows: its tab comes to the front, scrolled to it.
    m_tabs->setCurrentIndex(0);
    m_tableExporting->scrollToItem(m_tableExporting->item(m_tableExporting->rowCount() - 1, kColName));
    return DownloadAdd::Added;
}

// Collects pairs of task id and file, as far as both lists reach, until the question is put.
// Several reports may arrive before the zero timer fires; m_askQueued makes one timer do for them
// together.
void CDownloadDialog::OnDownloadedAgain(const QList<int>& ids, const QStringList& files)
{
    for (int i = 0; i < ids.size() && i < files.size(); ++i)
        m_toAsk.append({ids.at(i), files.at(i)});
    // Asked once the queue's answer is done, never inside it.
    if (!m_askQueued) {
        m_askQueued = true;
        QTimer::singleShot(0, this, &CDownloadDialog::AskDownloadedAgain);
    }
}

// Puts one question for the records collected and gives the queue the answer. Two flags keep this
// in order: m_askQueued stands for a timer that is set, m_asking for a question that is up. A call
// that comes while the question is up returns early and leaves its records in m_toAsk for the end
// of the first call.
void CDownloadDialog::AskDownloadedAgain()
{
    m_askQueued = false;
    if (m_asking)
        return; // the question up now asks the rest once answered
    QList<int> ids;
    QStringList files;
    // exchange() empties m_toAsk before the question goes up, so what is appended meanwhile
    // belongs to the next one.
    for (const auto& [id, file] : std::exchange(m_toAsk, {}))
        if (m_queue.Asking(id)) { // a row deleted meanwhile is not asked about
            ids << id;
            files << QDir::toNativeSeparators(file);
        }
    if (ids.isEmpty())
        return;
    // A whole file of each record is there: it is never written over, and a second one is made
    // only on the operator's word; one question for all the records of one add.
    constexpr int kMostNamed = 10;
    QString text;
    if (ids.size() == 1) {
        text = Tr(LANG_KEY("PlayBack.This record was downloaded already:")) + QLatin1Char('\n') + files.first()
            + QLatin1Char('\n') + Tr(LANG_KEY("PlayBack.Download it again into a new file?"));
    } else {
        text = Tr(LANG_KEY("PlayBack.These records were downloaded already:")) + QLatin1Char('\n')
            + files.mid(0, kMostNamed).join(QLatin1Char('\n'));
        // With 13 files the first 10 are named and the last line gives the other 3 as a number.
        if (files.size() > kMostNamed)
            text += QLatin1Char('\n') + Tr(LANG_KEY("PlayBack.and %1 more")).arg(files.size() - kMostNamed);
        text += QLatin1Char('\n') + Tr(LANG_KEY("PlayBack.Download them again into new files?"));
    }
    // The dialog can be destroyed while the question is up; the guarded pointer then turns null,
    // and the code below must not touch a member.
    const QPointer<CDownloadDialog> alive(this);
    m_asking = true;
    const bool again = m_env.AskText(text);
    if (!alive)
        return;
    m_asking = false;
    // Filtered a second time: a row may have been deleted while the question was up, and its id
    // must not be answered for.
    QList<int> asked;
    for (int id : ids)
        if (m_queue.Asking(id))
            asked << id;
    m_queue.AnswerDownloaded(asked, again);
    // After a no, the rows go whose tasks the queue has dropped; a task still found keeps its row.
    // This works only after AnswerDownloaded, as FindTask tells here what became of the task.
    if (!again) {
        const QSignalBlocker block(m_tableExporting);
        for (int id : asked)
            if (const int row = RowOfTask(m_tableExporting, id); row >= 0 && !m_queue.FindTask(id))
                m_tableExporting->removeRow(row);
    }
    // Records reported while the question was up get a question of their own, again from the event
    // loop and not from inside this call.
    if (!m_toAsk.isEmpty() && !m_askQueued) {
        m_askQueued = true;
        QTimer::singleShot(0, this, &CDownloadDialog::AskDownloadedAgain);
    }
}

// Appends a row with its text cells, a status cell holding bar and label, and an operation cell
// holding the buttons. RowBar, RowStatus and RowPause find these widgets again by type or object
// name, so the names given here must match the ones they look for. Signals are blocked so that
// filling the cells does not recount the header's state time after time.
void CDownloadDialog::AddTaskRow(int id, const DOWNLOAD_TASK& task, const QString& deviceText)
{
    CPortTable* t = m_tableExporting;
    const QSignalBlocker block(t);
    const int row = t->rowCount();
    t->insertRow(row);
    // The channel is named by its title, as its windows name it.
    COrganizationData* store = m_env.Store();
    QString title = store ? store->GetChannelTitle(task.deviceId, task.channel) : QString();
    // Without a title the row is named by its device and the channel counted from 1: channel 0 of
    // a device shown as Gate becomes Gate:1.
    if (title.isEmpty())
        title = QStringLiteral("%1:%2").arg(deviceText).arg(task.channel + 1);
    auto* name = new QTableWidgetItem(title);
    name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
    name->setCheckState(Qt::Unchecked);
    // This id ties the row to its task. RowOfTask searches for it, and clone() takes it along when
    // the row moves to the exported table.
    name->setData(kTaskRole, id);
    t->setItem(row, kColName, name);
    t->setItem(row, kColStart, new QTableWidgetItem(TimeText(task.startTime)));
    t->setItem(row, kColEnd, new QTableWidgetItem(TimeText(task.endTime)));
    t->setItem(row, kColSize, new QTableWidgetItem(CDownloadNames::SizeText(task.size)));

    // The bar, and below it what the row waits for or why it failed.
    auto* barCell = new QWidget(t);
    auto* barLayout = new QVBoxLayout(barCell);
    barLayout->setContentsMargins(0, 2, 10, 2);
    barLayout->setSpacing(1);
    auto* bar = new QProgressBar(barCell);
    bar->setObjectName(QStringLiteral("progressBar"));
    // The bar counts in thousandths, the unit in which progress is reported, so one step is a
    // tenth of a percent.
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setToolTip(QStringLiteral("0%"));
    bar->setMaximumHeight(18);
    barLayout->addWidget(bar);
    auto* status = new QLabel(barCell);
    status->setObjectName(QStringLiteral("lblStatus"));
    status->setWordWrap(true);
    // Hidden until there is a text to show, so that an empty label takes no height under the bar.
    status->hide();
    barLayout->addWidget(status);
    t->setCellWidget(row, kColStatus, barCell);

    auto* ops = new QWidget(t);
    auto* h = new QHBoxLayout(ops);
    h->setSpacing(10);
    h->setContentsMargins(0, 0, 0, 0);
    auto* pause = new QPushButton(ops);
    pause->setObjectName(QStringLiteral("btnPause"));
    pause->setCheckable(true);
    pause->setFixedSize(18, 18);
    pause->setToolTip(Tr("PlayBack.Pause"));
    pause->setIcon(CPlaybackIcons::Skin(m_env.Context()->strResourceFolder, QStringLiteral("pause")));
    auto* del = new QPushButton(ops);
    del->setObjectName(QStringLiteral("btnDelete"));
    del->setFixedSize(18, 18);
    del->setToolTip(Tr("PlayBack.Delete"));
    del->setIcon(CPlaybackIcons::Skin(m_env.Context()->strResourceFolder, QStringLiteral("close")));
    h->addWidget(pause);
    h->addWidget(del);
    h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    t->setCellWidget(row, kColOperation, ops);
    connect(pause, &QPushButton::clicked, this, &CDownloadDialog::btnPause_click);
    connect(del, &QPushButton::clicked, this, &CDownloadDialog::btnDelete_click);
    // Widths first, then the new layout, which places the row's widgets by them.
    FitColumns(t);
    Relayout(t);
}

void CDownloadDialog::Relayout(CPortTable* table)
{
    // Adding and dropping a row makes the table lay its cell widgets out at once.
    const QSignalBlocker block(table);
    // The passing row is put at the end, so the numbers of the other rows do not change.
    table->insertRow(table->rowCount());
    table->removeRow(table->rowCount() - 1);
}

// Searches the name cells for the id and gives -1 when no row has it. Callers may pass that -1
// straight on: the table answers null for such a row, and RowBar, RowStatus and RowPause then
// return null too.
int CDownloadDialog::RowOfTask(CPortTable* table, int id) const
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (QTableWidgetItem* cell = table->item(r, kColName); cell && cell->data(kTaskRole).toInt() == id)
            return r;
    return -1;
}

QProgressBar* CDownloadDialog::RowBar(int row) const
{
    QWidget* cell = m_tableExporting->cellWidget(row, kColStatus);
    return cell ? cell->findChild<QProgressBar*>() : nullptr;
}

QLabel* CDownloadDialog::RowStatus(int row) const
{
    QWidget* cell = m_tableExporting->cellWidget(row, kColStatus);
    return cell ? cell->findChild<QLabel*>(QStringLiteral("lblStatus")) : nullptr;
}

// Brings the row's label, bar, height and error mark in line with the task's present state. It
// takes nothing from the signal but the id and asks the queue for the rest, so calling it once too
// often does no harm. When the row or the task is gone it does nothing.
void CDownloadDialog::RefreshRow(int id)
{
    const int row = RowOfTask(m_tableExporting, id);
    QProgressBar* bar = RowBar(row);
    QLabel* status = RowStatus(row);
    const DOWNLOAD_TASK* task = m_queue.FindTask(id);
    if (!bar || !status || !task)
        return;
    const QString text = m_queue.StatusText(id);
    status->setText(Breakable(text));
    // For a task with an error the tool tip also gives the full path of its file, on a line below
    // the text.
    status->setToolTip(task->lastError.isEmpty() ? text : text + QLatin1Char('\n') + task->fullPath);
    status->setVisible(!text.isEmpty());
    // A channel being played back, or a failure, shows its text alone; otherwise the bar stays.
    const bool textOnly = task->state == DOWNLOAD_TASK::kFailed
        || (task->state == DOWNLOAD_TASK::kQueued && task->wait == CDownloadQueue::kWaitPlaying);
    bar->setVisible(!textOnly);
    // Measured after the text and the visibility are set, since a hidden widget takes no room in
    // the layout.
    FitRow(row);
    if (task->state != DOWNLOAD_TASK::kFailed) {
        // The error mark of a failure goes once the task is under way again.
        const QSignalBlocker block(m_tableExporting);
        // takeItem() hands the item over to the caller, who has to delete it; without a mark it
        // gives null, and deleting that does nothing.
        delete m_tableExporting->takeItem(row, kColStatus);
    }
}

// Sets the row's height from what its status cell needs at the column's present width, and back to
// kRowHeight when the text gets short again. The result depends on that width, so it has to run
// again after the columns change, as resizeEvent does.
void CDownloadDialog::FitRow(int row)
{
    // The row grows to show its whole text (a wrapped retry countdown is three lines at times).
    QWidget* cell = m_tableExporting->cellWidget(row, kColStatus);
    if (!cell || !cell->layout())
        return;
    // Makes the layout take in the latest text and visibility; without it the height could still
    // be that of the earlier text.
    cell->layout()->activate();
    const int width = qMax(40, m_tableExporting->columnWidth(kColStatus));
    const int needed = cell->layout()->hasHeightForWidth() ? cell->layout()->totalHeightForWidth(width)
                                                           : cell->sizeHint().height();
    const int grid = m_tableExporting->showGrid() ? 1 : 0; // the cell is a grid line short of its row
    // With the grid shown, a cell that needs 60 gets a row of 61, provided kRowHeight is not
    // larger.
    const int height = qMax(kRowHeight, needed + grid);
    if (m_tableExporting->rowHeight(row) != height)
        m_tableExporting->setRowHeight(row, height);
}

// 0 stands for no task. Add treats an id of 0 as a refusal, so a row without a name cell cannot be
// taken for a real download.
int CDownloadDialog::ExportingTask(int row) const
{
    const QTableWidgetItem* name = m_tableExporting->item(row, kColName);
    return name ? name->data(kTaskRole).toInt() : 0;
}

// Describes a row in one line: title, start time and, once something was written, the name of the
// part file in brackets. Title and time come from the cells, so the line can be made even when the
// queue no longer has the task.
QString CDownloadDialog::ExportingLine(int row) const
{
    const QTableWidgetItem* name = m_tableExporting->item(row, kColName);
    const QTableWidgetItem* start = m_tableExporting->item(row, kColStart);
    if (!name)
        return QString();
    QString line = name->text();
    if (start)
        line += QStringLiteral(", ") + start->text().simplified();
    const DOWNLOAD_TASK* task = m_queue.FindTask(name->data(kTaskRole).toInt());
    // part stays empty when there is no task, so the test below can read the task's fields without
    // checking the pointer again.
    const QString part = task && !task->fullPath.isEmpty() ? CDownloadNames::PartPath(task->fullPath) : QString();
    // Named once it holds something, as last heard or measured (the folder is not asked here).
    if (!part.isEmpty() && (task->partWritten || task->partStamp.first > 0))
        line += QStringLiteral(" (") + QFileInfo(part).fileName() + QLatin1Char(')');
    return line;
}

// Takes the rows whatever their state, paused and failed ones too; RunningDownloads narrows the
// list to those the queue says are running.
QStringList CDownloadDialog::UnfinishedDownloads() const
{
    QStringList lines;
    for (int r = 0; r < m_tableExporting->rowCount(); ++r)
        if (ExportingTask(r) != 0)
            lines << ExportingLine(r);
    return lines;
}

QStringList CDownloadDialog::RunningDownloads() const
{
    QStringList lines;
    for (int r = 0; r < m_tableExporting->rowCount(); ++r)
        if (m_queue.Runs(ExportingTask(r)))
            lines << ExportingLine(r);
    return lines;
}

// With deleted set, the lines are for the tasks the queue names as ended by the device's deletion,
// otherwise for those running on it. A task without a row in the exporting table is passed over.
QStringList CDownloadDialog::DeviceDownloads(int deviceId, bool deleted) const
{
    QStringList lines;
    for (int id : deleted ? m_queue.TasksEndedByDelete(deviceId) : m_queue.RunningTasksOf(deviceId))
        if (const int row = RowOfTask(m_tableExporting, id); row >= 0)
            lines << ExportingLine(row);
    return lines;
}

void CDownloadDialog::StopRunningDownloads()
{
    const QSignalBlocker block(m_tableExporting);
    // From the last row up, because removing a row shifts the numbers of those below it.
    for (int r = m_tableExporting->rowCount() - 1; r >= 0; --r) {
        const int id = ExportingTask(r);
        if (!m_queue.Runs(id))
            continue;
        // Stopped, not the operator's delete: the next start lists it again.
        m_queue.RemoveTask(id, false);
        m_tableExporting->removeRow(r);
    }
}

void CDownloadDialog::OnStarted(int id)
{
    // A start (not a resume) writes the file from its beginning.
    if (QProgressBar* bar = RowBar(RowOfTask(m_tableExporting, id))) {
        bar->setValue(0);
        bar->setToolTip(QStringLiteral("0%"));
    }
    RefreshRow(id);
}

QPushButton* CDownloadDialog::RowPause(int row) const
{
    QWidget* cell = m_tableExporting->cellWidget(row, kColOperation);
    return cell ? cell->findChild<QPushButton*>(QStringLiteral("btnPause")) : nullptr;
}

// Touches neither the queue nor a widget itself; the numbers reach the queue through
// slot_DownLoadPose.
void CDownloadDialog::ReportProgress(ulong lPlayID, int nPose, ulong Total)
{
    emit sig_downLoadPose(lPlayID, nPose, Total);
}

void CDownloadDialog::slot_DownLoadPose(ulong lPlayID, int nPose, ulong Total)
{
    m_queue.ReportProgress(int(lPlayID), nPose, qint64(Total));
}

// Unlike ReportProgress, this goes to the queue at once, inside the caller's own call.
void CDownloadDialog::SetDownloadStatus(ulong lPlayID, int nType, const QString& strinfo)
{
    m_queue.SetDownloadStatus(int(lPlayID), nType, strinfo);
}

// Switches the row between bar and text by the reason it waits. A row without its bar gets it back
// when the device is offline or logged out, and a row with a bar loses it when the channel is
// being played. isHidden() reports an explicit hide, so the test also holds while the other tab is
// in front, when isVisible() would say false for both cases.
void CDownloadDialog::OnWaiting(int id, int reason)
{
    const int row = RowOfTask(m_tableExporting, id);
    QProgressBar* bar = RowBar(row);
    if (row < 0 || !bar)
        return;
    if ((reason == CDownloadQueue::kWaitOffline || reason == CDownloadQueue::kWaitLoggedOut) && bar->isHidden())
        emit sig_playing(row, false);
    else if (reason == CDownloadQueue::kWaitPlaying && !bar->isHidden())
        emit sig_playing(row, true);
    RefreshRow(id);
}

void CDownloadDialog::slot_playing(int row, bool playing)
{
    QProgressBar* bar = RowBar(row);
    QLabel* status = RowStatus(row);
    if (!bar || !status)
        return;
    // The text sits in the cell's own label: a table item under the cell widget is hidden by it.
    if (playing) {
        status->setText(Tr("Playback.It is playing and cannot be downloaded"));
        status->show();
        bar->hide();
    } else {
        // The label keeps its text here; the RefreshRow that OnWaiting calls next replaces or
        // hides it.
        const QSignalBlocker block(m_tableExporting);
        delete m_tableExporting->takeItem(row, kColStatus);
        bar->show();
    }
}

void CDownloadDialog::OnProgress(int id, int pose, qint64 total)
{
    const int row = RowOfTask(m_tableExporting, id);
    QProgressBar* bar = RowBar(row);
    if (!bar)
        return;
    // The pose counts in thousandths and is held to the bar's range: 755 reads 75.5%, and 1000
    // reads 100% in the tool tip and 100.0% in the bar.
    const int value = qBound(0, pose, 1000);
    bar->setValue(value);
    bar->setToolTip(QString::number(pose / 10.0, 'g', 6) + QLatin1Char('%'));
    bar->setFormat(QStringLiteral("%1%").arg(QString::number(100.0 * value / 1000.0, 'f', 1)));
    {
        const QSignalBlocker block(m_tableExporting);
        delete m_tableExporting->takeItem(row, kColStatus);
        bar->show();
        const QString size = CDownloadNames::SizeText(total);
        // A total of 0 leaves the size in the cell as it is, and the same text is not written
        // twice.
        if (total != 0 && m_tableExporting->item(row, kColSize)->text() != size)
            m_tableExporting->item(row, kColSize)->setText(size);
    }
    // Comes after bar->show(), because a state that shows its text alone has to hide the bar
    // again.
    RefreshRow(id);
    Relayout(m_tableExporting);
}

// Moves a finished row to the exported table: the text cells are cloned, the status becomes plain
// text and the row gets three buttons of its own. The task has to stay in the queue after this,
// since btnPlay_click and btnOpen_click look up its path by the cloned id.
void CDownloadDialog::OnFinished(int id)
{
    const int row = RowOfTask(m_tableExporting, id);
    const DOWNLOAD_TASK* task = m_queue.FindTask(id);
    if (row < 0 || !task)
        return;
    CPortTable* to = m_tableExported;
    {
        const QSignalBlocker block(to);
        const int r = to->rowCount();
        to->insertRow(r);
        // Stops at the size column: status and operation look different for a finished row and are
        // made anew below.
        for (int c = kColName; c <= kColSize; ++c)
            if (QTableWidgetItem* cell = m_tableExporting->item(row, c))
                to->setItem(r, c, cell->clone());
        to->setItem(r, kColStatus, new QTableWidgetItem(Tr("PlayBack.Completed")));
        auto* ops = new QWidget(to);
        auto* h = new QHBoxLayout(ops);
        h->setSpacing(10);
        h->setContentsMargins(0, 0, 0, 0);
        // Ties a button's name, tip and icon to the slot it calls. A null icon name stands for the
        // play icon, which is picked by style and not loaded by name from the resource folder.
        const struct
        {
            const char* name;
            const char* tip;
            const char* icon;
            void (CDownloadDialog::*slot)();
        } buttons[] = {{"btnPlay", LANG_KEY("PlayBack.Play"), nullptr, &CDownloadDialog::btnPlay_click},
                       {"btnOpen", LANG_KEY("PlayBack.Open File"), "openfile", &CDownloadDialog::btnOpen_click},
                       {"btnDelete", LANG_KEY("PlayBack.Delete"), "close", &CDownloadDialog::btnDelete_click}};
        for (const auto& b : buttons) {
            auto* button = new QPushButton(ops);
            button->setObjectName(QString::fromLatin1(b.name));
            button->setFixedSize(18, 18);
            button->setToolTip(Tr(b.tip));
            button->setIcon(b.icon
                                ? CPlaybackIcons::Skin(m_env.Context()->strResourceFolder, QString::fromLatin1(b.icon))
                                : CPlaybackIcons::Play(m_env.Context()->nStyle));
            connect(button, &QPushButton::clicked, this, b.slot);
            h->addWidget(button);
        }
        h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        to->setCellWidget(r, kColOperation, ops);
    }
    FitColumns(to);
    m_env.Hint(task->fullPath, 1);
    {
        const QSignalBlocker block(m_tableExporting);
        m_tableExporting->removeRow(row);
    }
    Relayout(to);
}

// Leaves the row in the exporting table with its pause button down, so that the button or the tool
// bar's Start can ask the queue to go on. The error mark stays for as long as RefreshRow finds the
// task failed.
void CDownloadDialog::OnFailed(int id)
{
    const int row = RowOfTask(m_tableExporting, id);
    if (row < 0)
        return;
    if (QPushButton* pause = RowPause(row)) {
        pause->setChecked(true);
        // A deleted device's download never starts again: its button would promise a resume.
        const DOWNLOAD_TASK* task = m_queue.FindTask(id);
        pause->setEnabled(!(task && task->deviceDeleted));
    }
    const QSignalBlocker block(m_tableExporting);
    auto* mark = new QTableWidgetItem;
    mark->setIcon(QIcon(m_env.Context()->strResourceFolder + QStringLiteral("/Playback/MentionIconError.png")));
    mark->setToolTip(Tr("PlayBack.Download failed"));
    // The table takes ownership of the mark and deletes one left from an earlier failure.
    m_tableExporting->setItem(row, kColStatus, mark);
    RefreshRow(id);
    Relayout(m_tableExporting);
}

void CDownloadDialog::SetTaskPaused(int row, bool paused)
{
    QTableWidgetItem* cell = m_tableExporting->item(row, kColName);
    if (!cell)
        return;
    m_queue.SetTaskPaused(cell->data(kTaskRole).toInt(), paused);
}

// Drops a task and its row from the table that the flag names. A no to the question leaves both in
// place.
void CDownloadDialog::DeleteTaskRow(int row, bool inExporting)
{
    CPortTable* t = inExporting ? m_tableExporting : m_tableExported;
    QTableWidgetItem* cell = t->item(row, kColName);
    if (!cell)
        return;
    const int id = cell->data(kTaskRole).toInt();
    // A download open at the device, running or held by a pause, is stopped: ask first.
    if (m_queue.IsOpen(id) && !m_env.Ask(QStringLiteral("Playback.This item is loading now,are you sure to stop it?")))
        return;
    // Called without the second argument, this counts as the operator's own delete, unlike the
    // false that StopRunningDownloads passes.
    m_queue.RemoveTask(id);
    const QSignalBlocker block(t);
    t->removeRow(row);
}

// Finds the row of a clicked button by comparing its parent with the widget in the operation cell,
// so the buttons must stay direct children of that widget. A null button, or one from another
// table, gives -1.
int CDownloadDialog::RowOfWidget(CPortTable* table, QObject* button) const
{
    for (int r = 0; button && r < table->rowCount(); ++r)
        if (table->cellWidget(r, kColOperation) == button->parent())
            return r;
    return -1;
}

void CDownloadDialog::btnPause_click()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    const int row = RowOfWidget(m_tableExporting, button);
    if (row < 0)
        return;
    m_tableExporting->selectRow(row);
    // The button is checkable and has changed over by the time clicked arrives, so checked means
    // that a pause is wanted now.
    SetTaskPaused(row, button->isChecked());
}

// Pauses the ticked rows whose pause button is still up; the others are passed over, so the queue
// is not told twice. The button is set by code, which emits no clicked, hence the call to
// SetTaskPaused.
void CDownloadDialog::btnPause1_click()
{
    for (int r = 0; r < m_tableExporting->rowCount(); ++r) {
        QTableWidgetItem* cell = m_tableExporting->item(r, kColName);
        QPushButton* pause = RowPause(r);
        if (cell && pause && cell->checkState() == Qt::Checked && !pause->isChecked()) {
            pause->setChecked(true);
            SetTaskPaused(r, true);
        }
    }
}

// The reverse of btnPause1_click: ticked rows whose pause button is down are released and go on in
// the queue.
void CDownloadDialog::btnStart1_click()
{
    for (int r = 0; r < m_tableExporting->rowCount(); ++r) {
        QTableWidgetItem* cell = m_tableExporting->item(r, kColName);
        QPushButton* pause = RowPause(r);
        if (cell && pause && cell->checkState() == Qt::Checked && pause->isChecked()) {
            pause->setChecked(false);
            SetTaskPaused(r, false);
        }
    }
}

// Serves the row buttons of both tables. The click comes from the tab in front, so the tab's index
// tells which table to search.
void CDownloadDialog::btnDelete_click()
{
    const bool exporting = m_tabs->currentIndex() == 0;
    CPortTable* t = exporting ? m_tableExporting : m_tableExported;
    const int row = RowOfWidget(t, sender());
    if (row < 0)
        return;
    t->selectRow(row);
    DeleteTaskRow(row, exporting);
}

void CDownloadDialog::btnDelete1_click()
{
    const bool exporting = m_tabs->currentIndex() == 0;
    CPortTable* t = exporting ? m_tableExporting : m_tableExported;
    // From the last row up, so that a removed row does not shift those still to be visited.
    // DeleteTaskRow asks separately for a download that is open; a no keeps that row and the loop
    // goes on with the next.
    for (int r = t->rowCount() - 1; r >= 0; --r)
        if (QTableWidgetItem* cell = t->item(r, kColName); cell && cell->checkState() == Qt::Checked)
            DeleteTaskRow(r, exporting);
}

void CDownloadDialog::btnPlay_click()
{
    const int row = RowOfWidget(m_tableExported, sender());
    // When the sender has no row, the -1 gives a null cell, so the check below covers that case
    // too.
    QTableWidgetItem* cell = m_tableExported->item(row, kColName);
    if (!cell)
        return;
    m_tableExported->selectRow(row);
    const DOWNLOAD_TASK* task = m_queue.FindTask(cell->data(kTaskRole).toInt());
    if (!task)
        return;
    // The folder is asked off this thread; the file plays once it answered.
    m_queue.PlayedFile(task->fullPath, [this](const QString& path) { emit sig_OpenDownFile(path); });
}

// Opens the folder that holds the file, not the file itself: for D:/Rec/a.mp4 that is D:/Rec.
void CDownloadDialog::btnOpen_click()
{
    const int row = RowOfWidget(m_tableExported, sender());
    QTableWidgetItem* cell = m_tableExported->item(row, kColName);
    if (!cell)
        return;
    m_tableExported->selectRow(row);
    const DOWNLOAD_TASK* task = m_queue.FindTask(cell->data(kTaskRole).toInt());
    if (!task)
        return;
    // The folder of the file as a local URL (an absolute path would give four slashes).
    m_env.OpenUrl(QUrl::fromLocalFile(QFileInfo(task->fullPath).absolutePath()));
}

// Works out the header's check box from the ticks in the rows: of 3 rows, none ticked gives
// unchecked, 2 partly checked and 3 checked. The table is taken from sender(), which lets one slot
// serve both tables but means that it has to be reached through a signal; a plain call finds no
// table and returns.
void CDownloadDialog::slot_setHeardCheck(int, int column)
{
    auto* t = qobject_cast<CPortTable*>(sender());
    if (!t || column != 0)
        return;
    int checked = 0;
    for (int r = 0; r < t->rowCount(); ++r)
        if (QTableWidgetItem* cell = t->item(r, 0); cell && cell->checkState() == Qt::Checked)
            ++checked;
    int state = CCheckBoxHeaderView::PartlyChecked;
    // The empty table is tested first, as 0 ticked out of 0 rows would otherwise count as checked.
    if (t->rowCount() == 0 || checked == 0)
        state = CCheckBoxHeaderView::Unchecked;
    else if (checked == t->rowCount())
        state = CCheckBoxHeaderView::Checked;
    if (auto* header = qobject_cast<CCheckBoxHeaderView*>(t->horizontalHeader()))
        header->SetCheckState(state);
}

void CDownloadDialog::timerEvent(QTimerEvent* event)
{
    // Events of other timers go on to the base class, so that a timer of its own keeps working.
    if (event->timerId() == m_timerId)
        m_queue.Tick();
    else
        CTitleDialog::timerEvent(event);
}

void CDownloadDialog::resizeEvent(QResizeEvent* event)
{
    CTitleDialog::resizeEvent(event);
    // The views take their new width with the layout; the columns follow it.
    for (CPortTable* t : {m_tableExporting, m_tableExported}) {
        // Applies the pending layout now, so that FitColumns reads the viewport's new width and
        // not the old one.
        if (t->parentWidget() && t->parentWidget()->layout())
            t->parentWidget()->layout()->activate();
        FitColumns(t);
    }
    // Heights come after the widths, since a narrower status column wraps its text into more
    // lines.
    for (int r = 0; r < m_tableExporting->rowCount(); ++r)
        FitRow(r);
}

// Gives the width in pixels that the columns need before spare room is shared out, indexed by the
// column constants. FitColumns and UsableWidth both build on it, so the width the dialog reports
// and the widths the columns get rest on the same numbers.
QVector<int> CDownloadDialog::ColumnNeeds(CPortTable* table) const
{
    QVector<int> need(kColOperation + 1, 0);
    const QFontMetrics fm(table->font());
    // Times are written in one form: every row needs as much as any moment does.
    const int moment = fm.horizontalAdvance(CTimeText::DateTime(QDateTime(QDate(2000, 12, 28), QTime(20, 58, 58))));
    // Capped, so that one long channel title does not take the room of the other columns.
    need[kColName] = qMin(kMaxNameWidth, CTableFit::NeededWidth(table, kColName));
    need[kColStart] = qMax(CTableFit::NeededWidth(table, kColStart), moment + 12);
    need[kColEnd] = qMax(CTableFit::NeededWidth(table, kColEnd), moment + 12);
    need[kColSize] = CTableFit::NeededWidth(table, kColSize);
    // The bar and, under it, a waiting row's reason on one line (longer ones wrap, the row grows).
    int status = kLeastBarWidth;
    if (table == m_tableExporting) {
        // Measured on the translated texts, so the column's width follows the language in use.
        for (const char* key : {LANG_KEY("PlayBack.Waiting: the device is offline"),
                                LANG_KEY("PlayBack.Waiting: the device is logged out"),
                                LANG_KEY("Playback.It is playing and cannot be downloaded"),
                                LANG_KEY("PlayBack.Waiting: another download runs"), LANG_KEY("PlayBack.Paused")})
            status = qMax(status, fm.horizontalAdvance(Tr(key)));
        status += 10 + 4; // the cell's right margin and the label's own
    }
    need[kColStatus] = qMax(CTableFit::NeededWidth(table, kColStatus), status);
    // An exporting row has pause and delete, an exported row play, open and delete. Two buttons
    // need 2 * 18 + 10 + 8 = 54, three need 3 * 18 + 20 + 8 = 82, unless the heading asks for
    // more.
    const int buttons = table == m_tableExporting ? 2 : 3;
    need[kColOperation] = qMax(table->horizontalHeader()->sectionSizeHint(kColOperation),
                               buttons * kRowButton + (buttons - 1) * kRowButtonGap + 8);
    return need;
}

// Gives the columns what they need and adds the rest of the viewport to the status column. Needs
// of 700 in a viewport of 800 leave it 100 more; when the needs are larger than the viewport, the
// rest is 0 and the columns keep their widths and run past the edge.
void CDownloadDialog::FitColumns(CPortTable* table)
{
    const QVector<int> need = ColumnNeeds(table);
    int sum = 0;
    for (int n : need)
        sum += n;
    const int room = qMax(0, table->viewport()->width() - sum);
    for (int c = kColName; c <= kColOperation; ++c)
        table->setColumnWidth(c, need[c] + (c == kColStatus ? room : 0));
}

// The dialog width at which both tables show their columns in full: the larger of the two sums
// plus what lies around the columns. That surrounding is measured on the exporting table for both,
// as MakeTable builds them alike.
int CDownloadDialog::UsableWidth()
{
    int widest = 0;
    for (CPortTable* t : {m_tableExporting, m_tableExported}) {
        int sum = 0;
        for (int n : ColumnNeeds(t))
            sum += n;
        widest = qMax(widest, sum);
    }
    return widest + CTableFit::AroundColumns(this, m_tableExporting);
}
