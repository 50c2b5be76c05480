// The time clip of a playback window and the names of snapshots and clips: the range on the
// played day, the dialog's refusal of an empty or reversed range, the one download task a clip
// gives, and the file-name forms with hostile device names.
#include "handlefixture.h"
#include "widgetfixture.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "logic/playsessionmap.h"
#include "pages/playback/capturenames.h"
#include "pages/playback/downloaddialog.h"
#include "pages/playback/playbackwidget.h"
#include "pages/playback/timeclipdialog.h"
#include "widgets/porttable.h"
#include "widgets/skinicons.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

// Checks clip ranges and capture names through tables, and drives a time clip dialog and a
// playback page with a real download queue. The setup slot loads the shared store and sets the
// login and context before the other slots run, and the page test hands these on to the page. What
// the page tells the user comes back through callbacks into one shared list, so a slot can compare
// both the resulting task and the wording.
class TestPlaybackTimeClip : public QObject
{
    Q_OBJECT

    handlefixture::Store store;
    CAppContext* ctx = nullptr;
    CPlaySessionMap sessions;
    // Filled by the two callbacks in clipGivesOneTask. Hints get the prefix "hint " there, so one
    // list keeps them apart from plain notices.
    QStringList messages;

    // Expected texts go through the same key lookup as the program's texts, so the comparisons do
    // not depend on the language that is loaded.
    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)); }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(2);
        ctx = CAppContext::GetInstance();
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        // A failure here makes Qt Test skip the test slots, so none of them runs against a store
        // that did not load.
        QVERIFY(store.Load());
        handlefixture::ResetContext(ctx);
        store.SetLogin(10, 110, 2);
    }

    void clipRange_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("end");
        QTest::addColumn<bool>("valid");
        QTest::newRow("whole day") << QTime(0, 0, 0) << QTime(23, 59, 59) << true;
        QTest::newRow("equal") << QTime(10, 0, 0) << QTime(10, 0, 0) << false;
        // Both times fall on the same day, so 01:00 lies 22 hours before 23:00 and the range
        // counts as reversed; it does not run on into the next day.
        QTest::newRow("across midnight") << QTime(23, 0, 0) << QTime(1, 0, 0) << false;
        QTest::newRow("one second") << QTime(9, 5, 3) << QTime(9, 5, 4) << true;
    }
    void clipRange()
    {
        QFETCH(QTime, start);
        QFETCH(QTime, end);
        QFETCH(bool, valid);
        // The seeded time of day is replaced; only its day counts.
        const QDate day(2024, 3, 1);
        // No row uses 17:42:11, so a time of day left over from the seed would show up in from or
        // to. Seed and expected values are both built in local time, which keeps the rows
        // independent of the time zone.
        const qint64 seeded = QDateTime(day, QTime(17, 42, 11)).toSecsSinceEpoch();
        qint64 from = 0;
        qint64 to = 0;
        // Both ends are compared for refused rows too: ClipRange fills them in before it returns
        // false. The "equal" row, for example, gives 10:00:00 in both, and a value left at 0 would
        // fail.
        QCOMPARE(CTimeClipDialog::ClipRange(seeded, start, end, &from, &to), valid);
        QCOMPARE(from, QDateTime(day, start).toSecsSinceEpoch());
        QCOMPARE(to, QDateTime(day, end).toSecsSinceEpoch());
    }

    // An empty range keeps the dialog open with the hint; a valid one returns it in the entry.
    void dialogRefusesEmptyRange()
    {
        CTimeClipDialog dlg;
        const QDate day(2024, 3, 1);
        dlg.entry.deviceId = 10;
        // The entry brings in the day as midnight of 1 March; the two edits supply the times, and
        // both returned ends must lie on that day.
        dlg.entry.startTime = qint32(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch());
        dlg.show();
        dlg.StartEdit()->setTime(QTime(12, 0, 0));
        dlg.EndEdit()->setTime(QTime(12, 0, 0));
        QTest::mouseClick(dlg.DownloadButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.Hint()->text(), Tr("PlayBack.Start time is greater than or equal to the end time!"));
        // Only the end moves, by ten seconds, and the same dialog is clicked again: an earlier
        // refusal must not block a later valid range.
        dlg.EndEdit()->setTime(QTime(12, 0, 10));
        QTest::mouseClick(dlg.DownloadButton(), Qt::LeftButton);
        // 1 is QDialog::Accepted, so the dialog closed through acceptance and not by being
        // dismissed.
        QCOMPARE(dlg.result(), 1);
        QCOMPARE(dlg.entry.startTime, qint32(QDateTime(day, QTime(12, 0, 0)).toSecsSinceEpoch()));
        QCOMPARE(dlg.entry.endTime, qint32(QDateTime(day, QTime(12, 0, 10)).toSecsSinceEpoch()));
        QCOMPARE(dlg.entry.deviceId, 10);
    }

    // A clip becomes one time-range task with the clip's range, and the list is shown.
    void clipGivesOneTask()
    {
        CPlaybackEnv env;
        // The page gets plain pointers to the store and the session map. The test object keeps
        // ownership and outlives the page, which is local to this slot.
        env.store = store.store.get();
        env.sessions = &sessions;
        env.context = ctx;
        env.followWindow = false;
        env.inform = [this](const QString& t) { messages.append(t); };
        env.hint = [this](const QString& t, int) { messages.append(QStringLiteral("hint ") + t); };
        CPlayBackWidget page(nullptr, env);
        // The spy records only what is emitted after its construction, so it has to exist before
        // AddTimeClip is called.
        QSignalSpy shown(&page, &CPlayBackWidget::sig_btnDownload_click);
        VG_Record_File_Info clip;
        clip.deviceId = 10;
        clip.channel = 1;
        clip.startTime = qint32(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 3)).toSecsSinceEpoch());
        clip.endTime = qint32(QDateTime(QDate(2024, 3, 1), QTime(9, 35, 0)).toSecsSinceEpoch());
        QVERIFY(page.AddTimeClip(clip));
        QCOMPARE(shown.size(), 1);
        // Comparing the whole list also proves that no plain notice was given. It relies on the
        // list being empty on entry, so a slot added earlier that fills it has to clear it.
        QCOMPARE(messages, QStringList{QStringLiteral("hint ") + Tr("PlayBack.Insert to the download list!")});
        CDownloadQueue& queue = page.DownloadList()->Queue();
        QCOMPARE(queue.Exporting().size(), 1);
        // The size check above leaves the slot when it fails, so first() is not reached with an
        // empty list.
        const DOWNLOAD_TASK* task = queue.FindTask(queue.Exporting().first());
        QCOMPARE(task->kind, int(DOWNLOAD_TASK::kByTime));
        QCOMPARE(task->startTime, clip.startTime);
        QCOMPARE(task->endTime, clip.endTime);
        QCOMPARE(task->channel, 1);
        // Channels are stored from 0 and shown from 1: the clip's channel 1 reads as 2 in the
        // list.
        QCOMPARE(page.DownloadList()->Exporting()->item(0, 0)->text(),
                 QStringLiteral("Cam A:") + Tr("Channel") + QStringLiteral("2"));

        // A device that is gone is refused and said so.
        clip.deviceId = 99;
        messages.clear();
        QVERIFY(!page.AddTimeClip(clip));
        // The queue and spy counts are totals since the page was built, so a 1 here means the
        // refused clip added no task and did not bring up the list again.
        QCOMPARE(queue.Exporting().size(), 1);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(shown.size(), 1);
    }

    // The format number is read per kind: for snapshots (kind 1) 0 is jpg and 1 is bmp, while for
    // clips (kind 2) 0 is h264, 1 is avi and 2 is mp4.
    void captureNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("session");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("snapshot") << 1 << false << false << "Gate" << 0 << "Gate_3_2CapTime_20240301_140509.jpg";
        QTest::newRow("snapshot bmp") << 1 << false << false << "Gate" << 1 << "Gate_3_2CapTime_20240301_140509.bmp";
        QTest::newRow("snapshot local") << 1 << true << false << "Gate" << 0 << "WndNo_2CapTime_20240301_140509.jpg";
        QTest::newRow("clip by time") << 2 << false << false << "Gate" << 2
                                      << "Net_Gate_3_2_StartTime_20240301_140509.mp4";
        QTest::newRow("clip of a file") << 2 << false << true << "Gate" << 1
                                        << "7_Net_Gate_3_2_StartTime_20240301_140509.avi";
        QTest::newRow("clip local") << 2 << true << true << "Gate" << 0
                                    << "7_Local_WndNo_2_StartTime_20240301_140509.h264";
        // The session number 7 is set in this row as well, but it leads the name only when the
        // session is known; compare the row above.
        QTest::newRow("clip local no session")
            << 2 << true << false << "Gate" << 0 << "Local_WndNo_2_StartTime_20240301_140509.h264";
        // The three characters before the x leave two underscores and the two after it leave two
        // more, so no path separator, dot pair or percent sign reaches the file name. A surviving
        // %1 could also be replaced by a later QString::arg call.
        QTest::newRow("hostile") << 1 << false << false << "../x/%1" << 0 << "__x__1_3_2CapTime_20240301_140509.jpg";
        // A kind that is neither snapshot nor clip gives an empty name, not a fallback one.
        QTest::newRow("unknown kind") << 5 << false << false << "Gate" << 0 << "";
    }
    void captureNames()
    {
        QFETCH(int, kind);
        QFETCH(bool, local);
        QFETCH(bool, session);
        QFETCH(QString, device);
        QFETCH(int, format);
        QFETCH(QString, expected);
        CCaptureNames::Window w;
        w.local = local;
        w.sessionKnown = session;
        w.sdkNumber = 7;
        w.device = device;
        // Channel and window are both 2, so in "Gate_3_2" just one of them is raised by one. The
        // local forms print a plain 2 and leave out the device name.
        w.channel = 2;
        w.window = 2;
        // The time is passed in and not read from the clock, so names can be compared exactly;
        // 14:05:09 also shows the zero padding, as 140509.
        QCOMPARE(CCaptureNames::Name(kind, w, QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9)), format), expected);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the program does not link.
QTEST_MAIN(TestPlaybackTimeClip)
#include "test_playbacktimeclip.moc"
