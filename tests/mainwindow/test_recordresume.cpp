// The rule that decides what becomes of a local recording whose file closed: started again in a
// new file when its window plays again, ended quietly, or ended with the operator told.
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "handles/devicehandle.h"
#include "handles/recordresume.h"

#include <QTest>

// The expected outcome travels through the data table as an AtClose value. QtTest keeps table
// values by meta-type, so addColumn and QFETCH need this declaration, at namespace scope and ahead
// of the class that uses them.
Q_DECLARE_METATYPE(CRecordResume::AtClose)

class TestRecordResume : public QObject
{
    Q_OBJECT

private slots:
    // The first row is the case that resumes, and the rows after it change one or two of its
    // inputs. A row that fails therefore points at the input whose handling changed.
    void whenClosed_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("playType");
        QTest::addColumn<bool>("records");
        QTest::addColumn<int>("playStatus");
        QTest::addColumn<int>("loggedOutLogin");
        QTest::addColumn<CRecordResume::AtClose>("next");
        using A = CRecordResume::AtClose;
        // The column is an int and QtTest checks the exact type of each streamed value, so
        // constants are first copied to an int or cast with int() in the row.
        const int lost = InnerMsgCodec::kRecordCloseStreamLost;
        const int tree = PLAY_TYPE_TREE;
        QTest::newRow("lost, tree window") << lost << true << tree << true << 1 << 0 << A::Resume;
        QTest::newRow("lost, tour window") << lost << true << int(PLAY_TYPE_TOUR) << true << 1 << 0 << A::Resume;
        QTest::newRow("lost, a window that closes with it")
            << lost << true << int(PLAY_TYPE_ALARM) << true << 1 << 0 << A::Ended;
        // Only the last input differs from the first row: 42 in place of 0 is enough to turn
        // Resume into End.
        QTest::newRow("lost, logged out by the operator") << lost << true << tree << true << 1 << 42 << A::End;
        QTest::newRow("lost, the window records nothing") << lost << true << tree << false << 1 << 0 << A::End;
        QTest::newRow("lost, the window closed") << lost << true << tree << true << 0 << 0 << A::End;
        QTest::newRow("lost, no window") << lost << false << tree << true << 1 << 0 << A::End;
        QTest::newRow("asked") << int(InnerMsgCodec::kRecordCloseAsked) << true << tree << true << 1 << 0 << A::End;
        QTest::newRow("rotation") << int(InnerMsgCodec::kRecordCloseRotation) << true << tree << true << 1 << 0
                                  << A::End;
        QTest::newRow("disk full") << int(InnerMsgCodec::kRecordCloseDiskFull) << true << tree << true << 1 << 0
                                   << A::End;
        const int noNext = InnerMsgCodec::kRecordCloseNoNextFile;
        // With this reason the missing window makes no difference: both rows expect Stopped,
        // whereas a lost stream without a window ends as End.
        QTest::newRow("no next file") << noNext << true << tree << true << 1 << 0 << A::Stopped;
        QTest::newRow("no next file, no window") << noNext << false << tree << true << 1 << 0 << A::Stopped;
        const int away = InnerMsgCodec::kRecordCloseDiskAway;
        QTest::newRow("disk away") << away << true << tree << true << 1 << 0 << A::WaitsForDisk;
        QTest::newRow("disk away, tour window")
            << away << true << int(PLAY_TYPE_TOUR) << true << 1 << 0 << A::WaitsForDisk;
        // Waiting for the disk depends on the window as resuming does. The tree and tour types
        // wait, while the alarm type or no window at all gives Stopped.
        QTest::newRow("disk away, a window that closes with it")
            << away << true << int(PLAY_TYPE_ALARM) << true << 1 << 0 << A::Stopped;
        QTest::newRow("disk away, no window") << away << false << tree << true << 1 << 0 << A::Stopped;
    }
    void whenClosed()
    {
        QFETCH(int, reason);
        QFETCH(bool, window);
        QFETCH(int, playType);
        QFETCH(bool, records);
        QFETCH(int, playStatus);
        QFETCH(int, loggedOutLogin);
        QFETCH(CRecordResume::AtClose, next);
        CPlayWndInfo w(3);
        w.nPlayType = playType;
        w.bLocalRecord = records;
        w.nPlayStatus = playStatus;
        w.nLoggedOutLogin = loggedOutLogin;
        // Without a window the rule gets a null pointer, so the values set in w must not count:
        // "lost, no window" fills in a playing, recording tree window and still expects End.
        QCOMPARE(CRecordResume::WhenClosed(reason, window ? &w : nullptr), next);
    }

    // Every refusal names its own reason.
    void refusalsSayWhy()
    {
        // The set drops duplicates, so its size counts distinct keys: if -2 and -3 shared a key,
        // it would hold 4 entries instead of 5.
        QSet<QString> keys;
        for (int result : {-1, -2, -3, int(CLocalRecordFiles::kDiskAway), int(CRecordResume::kModuleRefused)})
            keys.insert(QString::fromLatin1(CRecordResume::RefusalKey(result)));
        QCOMPARE(keys.size(), 5);
    }
};

QTEST_GUILESS_MAIN(TestRecordResume)
#include "test_recordresume.moc"
