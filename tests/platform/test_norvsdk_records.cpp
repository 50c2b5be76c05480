// Record search through the device SDK against the simulator's synthetic record index.
#include "simfixture.h"

#include <QDateTime>
#include <QtTest>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace {
// One-minute segments with a 10 s gap, three days back; yesterday holds nothing.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="DVR-REC" type="1" address="@ADDR1@" port="@PORT1@" channels="4">
    <User name="admin" password="Rec-pass1"/>
    <Records segment="60" gap="10" days="3" emptyDays="1"/>
  </Device>
</Roster>)";

// Collects one asynchronous answer. OnAnswer is passed as the callback and the object's address as
// user data; the callback fills the fields under the mutex and the test reads them after Wait. The
// object usually sits on the caller's stack, so it has to outlive the callback.
struct Answer
{
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    int count = -2;
    QVector<VG_Record_File_Info> files;
    Qt::HANDLE thread = nullptr;

    static void OnAnswer(VG_Record_File_Info* files, int count, void* user)
    {
        auto* a = static_cast<Answer*>(user);
        std::lock_guard<std::mutex> l(a->mutex);
        a->count = count;
        // A zero or negative count copies nothing, while the count itself is kept for the caller
        // to compare. Entries are copied, so the test does not rely on the array after the
        // callback returns.
        for (int i = 0; i < count; ++i)
            a->files.append(files[i]);
        a->thread = QThread::currentThreadId();
        a->done = true;
        // Notifying with the lock held keeps the waiter from returning, and so from destroying
        // this object, before the notification is finished.
        a->cond.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> l(mutex);
        // The predicate covers an answer that arrives before the wait starts, as well as spurious
        // wake-ups. Ten seconds without an answer give false.
        return cond.wait_for(l, std::chrono::seconds(10), [this] { return done; });
    }
};

// Local midnight, daysBack days before today, in epoch seconds. DayStart(2) + 3600 is 01:00 two
// days back when the clocks do not change that night.
qint64 DayStart(int daysBack)
{
    return QDateTime(QDate::currentDate().addDays(-daysBack), QTime(0, 0)).toSecsSinceEpoch();
}
} // namespace

// The tests share one simulator, one loaded library and the login m_h, all set up in initTestCase.
// Make builds a valid query that a test may then bend, and Query turns the callback into a plain
// result.
class TestNorvsdkRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void queryByRangeAndType_data();
    void queryByRangeAndType();
    void typedQueriesSplitTheFullList();
    void pagingContinuesAfterTheLastEntry();
    void recordsCoverNow();
    void badQueriesFail_data();
    void badQueriesFail();

private:
    int Query(PLAYBACK_QUERY q, QVector<VG_Record_File_Info>& out);
    PLAYBACK_QUERY Make(qint64 from, qint64 to, int type = NORV_REC_ALL, int max = 320, int channel = 1);
    CSimFixture m_sim;
    NorvLib m_lib;
    decltype(&::Norv_QueryRecrodFile) m_query = nullptr;
    int m_h = 0;
};

void TestNorvsdkRecords::initTestCase()
{
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), 1000), qPrintable(m_sim.ErrorText()));
    QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
    // The look-up needs the handle that Load has just opened and the name exactly as exported.
    // decltype takes the signature from the header's declaration.
    m_query = reinterpret_cast<decltype(m_query)>(dlsym(m_lib.handle, "Norv_QueryRecrodFile"));
    QVERIFY(m_query);
    m_lib.Norv_InitSDK(0);
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    m_h = m_lib.Norv_LoginDevice(m_sim.Address(1).toLatin1().constData(), m_sim.Port(1), "admin", "Rec-pass1", &info,
                                 &err, 0);
    QVERIFY(m_h > 0);
}

void TestNorvsdkRecords::cleanupTestCase()
{
    // Logout comes while the library is still initialised, and both calls come before Stop, so the
    // device is still there to log out from.
    m_lib.Norv_Logout(m_h);
    m_lib.Norv_UnInitSDK();
    QCOMPARE(m_sim.Stop(), 0);
}

// Channels count from zero: the default 1 yields paths under "ch02/", and with four channels 3 is
// the last valid one. deviceId 42 is an arbitrary marker that queryByRangeAndType expects back in
// the entries.
PLAYBACK_QUERY TestNorvsdkRecords::Make(qint64 from, qint64 to, int type, int max, int channel)
{
    PLAYBACK_QUERY q{};
    q.queryId = 7;
    q.loginHandle = m_h;
    q.deviceId = 42;
    q.channel = channel;
    q.start = int32_t(from);
    q.end = int32_t(to);
    q.recordType = type;
    q.maxCount = max;
    return q;
}

// Returns the library's own code if the query is refused, 1 on a timeout, 2 for an answer on the
// calling thread and 3 when count and list disagree. A count of -1, for example, leaves the list
// empty, and -1 against 0 gives 3.
int TestNorvsdkRecords::Query(PLAYBACK_QUERY q, QVector<VG_Record_File_Info>& out)
{
    Answer a;
    const int r = m_query(&q, &Answer::OnAnswer, &a);
    if (r != 0)
        return r;
    if (!a.Wait())
        return 1;
    if (a.thread == QThread::currentThreadId())
        return 2; // the answer must come on the library's thread
    out = a.files;
    return a.count == out.size() ? 0 : 3;
}

void TestNorvsdkRecords::queryByRangeAndType_data()
{
    QTest::addColumn<int>("fromDay");    // days back of the range start
    QTest::addColumn<int>("fromSecond"); // seconds into that day
    QTest::addColumn<int>("length");     // seconds
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("minCount");
    QTest::addColumn<int>("maxCount");
    // Two hours of one-minute segments: 121 slots touch the range, about one in eight left out.
    QTest::newRow("two hours, all") << 2 << 3600 << 7200 << 0 << 320 << 80 << 121;
    // A day has 1440 one-minute slots. With about one in eight left out some 1260 remain, so the
    // limit alone decides the count.
    QTest::newRow("whole day, limit 320") << 2 << 0 << 86399 << 0 << 320 << 320 << 320;
    QTest::newRow("whole day, limit 50") << 2 << 0 << 86399 << 0 << 50 << 50 << 50;
    QTest::newRow("no limit given means 320") << 2 << 0 << 86399 << 0 << 0 << 320 << 320;
    QTest::newRow("empty day") << 1 << 0 << 86399 << 0 << 320 << 0 << 0;
    QTest::newRow("before the first day") << 5 << 0 << 86399 << 0 << 320 << 0 << 0;
    // The slot at 3600 records through 3649 and the next one starts at 3660, so 3651 to 3659
    // touches neither.
    QTest::newRow("inside one gap") << 2 << 3651 << 8 << 0 << 320 << 0 << 0;
    // Length 0 makes start equal end, which is still a valid range. Zero entries are allowed
    // because the slot may be a left-out one.
    QTest::newRow("one second of a record") << 2 << 3600 << 0 << 0 << 320 << 0 << 1;
    QTest::newRow("regular, two hours") << 2 << 3600 << 7200 << 3 << 320 << 1 << 121;
    // Types 5 and 10 are accepted and answered with an empty list, unlike type 7, which
    // badQueriesFail expects to be refused.
    QTest::newRow("intelligent finds none") << 2 << 3600 << 7200 << 5 << 320 << 0 << 0;
    QTest::newRow("pictures find none") << 2 << 3600 << 7200 << 10 << 320 << 0 << 0;
}

void TestNorvsdkRecords::queryByRangeAndType()
{
    QFETCH(int, fromDay);
    QFETCH(int, fromSecond);
    QFETCH(int, length);
    QFETCH(int, type);
    QFETCH(int, max);
    QFETCH(int, minCount);
    QFETCH(int, maxCount);
    const qint64 from = DayStart(fromDay) + fromSecond;
    const qint64 to = from + length;
    QVector<VG_Record_File_Info> files;
    QCOMPARE(Query(Make(from, to, type, max), files), 0);
    QVERIFY2(files.size() >= minCount && files.size() <= maxCount, qPrintable(QString::number(files.size())));
    qint64 lastEnd = 0;
    for (const VG_Record_File_Info& f : files) {
        QCOMPARE(f.deviceId, 42);
        QCOMPARE(int(f.channel), 1);
        QCOMPARE(int(f.source), 0);
        QCOMPARE(int(f.picture), 0);
        // Touching the range is enough; an entry may begin before it or end after it.
        QVERIFY(f.end >= from && f.start <= to);
        QVERIFY(f.start <= f.end);
        QVERIFY2(f.start > lastEnd, "entries ascend without overlap");
        // Zero marks the first entry, which has no predecessor. End is inclusive, so a record
        // ending at 3649 and the next starting at 3660 differ by 11; a left-out slot widens that.
        if (lastEnd)
            QVERIFY2(f.start - lastEnd >= 11, "records are separated by the gap");
        lastEnd = f.end;
        QVERIFY(f.recordType >= 1 && f.recordType <= 4);
        if (type != 0)
            QCOMPARE(int(f.recordType), type);
        // Both ends count, hence the + 1: a 50-second record has 50 * 32768 = 1638400 bytes.
        QCOMPARE(qint64(f.size), qint64(f.end - f.start + 1) * 32768);
        QVERIFY(QByteArray(f.path).startsWith("ch02/"));
    }
}

void TestNorvsdkRecords::typedQueriesSplitTheFullList()
{
    // Three hours touch at most 181 slots, below the limit of 320, so the full list is not cut and
    // can be compared with the typed ones.
    const qint64 from = DayStart(2) + 40000, to = from + 3 * 3600;
    QVector<VG_Record_File_Info> all;
    QCOMPARE(Query(Make(from, to), all), 0);
    QVERIFY(!all.isEmpty());
    int total = 0;
    QSet<int> seenTypes;
    for (int type = 1; type <= 4; ++type) {
        QVector<VG_Record_File_Info> part;
        QCOMPARE(Query(Make(from, to, type), part), 0);
        int expected = 0;
        for (const VG_Record_File_Info& f : all)
            expected += f.recordType == type;
        QCOMPARE(part.size(), expected);
        total += int(part.size());
        if (!part.isEmpty())
            seenTypes.insert(type);
    }
    // Catches an entry of a type outside 1 to 4, which none of the typed queries would have
    // counted.
    QCOMPARE(total, all.size());
    QVERIFY2(seenTypes.size() >= 3, "three hours hold several kinds of records");
    // The same query on another channel gives another pattern.
    QVector<VG_Record_File_Info> other;
    QCOMPARE(Query(Make(from, to, 0, 320, 2), other), 0);
    // Comparing sizes first keeps other[i] in range, since the loop is skipped when they differ.
    bool differs = other.size() != all.size();
    for (int i = 0; !differs && i < all.size(); ++i)
        differs = other[i].start != all[i].start || other[i].recordType != all[i].recordType;
    QVERIFY(differs);
}

void TestNorvsdkRecords::pagingContinuesAfterTheLastEntry()
{
    const qint64 from = DayStart(2) + 7200, to = from + 3 * 3600;
    QVector<VG_Record_File_Info> whole;
    QCOMPARE(Query(Make(from, to), whole), 0);
    // More than 100 entries force at least three pages of 50; fewer than 320 show that the
    // reference list was not cut by its limit.
    QVERIFY(whole.size() > 100 && whole.size() < 320);
    QVector<VG_Record_File_Info> paged;
    PLAYBACK_QUERY q = Make(from, to, 0, 50);
    for (int page = 0; page < 10; ++page) {
        QVector<VG_Record_File_Info> part;
        QCOMPARE(Query(q, part), 0);
        paged += part;
        if (part.size() < 50)
            break;
        // End is inclusive and touching the range is enough to match, so starting at the last end
        // itself would return that record twice.
        q.start = part.last().end + 1;
    }
    QCOMPARE(paged.size(), whole.size());
    for (int i = 0; i < whole.size(); ++i)
        QVERIFY(std::memcmp(&paged[i], &whole[i], sizeof(VG_Record_File_Info)) == 0);
}

void TestNorvsdkRecords::recordsCoverNow()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVector<VG_Record_File_Info> files;
    // The range runs an hour into the future, so a last entry ending near now also shows that
    // nothing is reported ahead of time.
    QCOMPARE(Query(Make(now - 120, now + 3600, 0, 50), files), 0);
    QVERIFY(!files.isEmpty());
    QVERIFY2(files.last().end >= now - 2 && files.last().end <= now + 2, "the current record is still being written");
}

void TestNorvsdkRecords::badQueriesFail_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<int>("expected");
    QTest::newRow("reversed range") << 0 << int(NORV_ERR_PARAMETER);
    QTest::newRow("channel out of range") << 1 << int(NORV_ERR_OPEN_CHANNEL);
    QTest::newRow("negative channel") << 2 << int(NORV_ERR_OPEN_CHANNEL);
    QTest::newRow("unknown type") << 3 << int(NORV_ERR_PARAMETER);
    QTest::newRow("unknown login") << 4 << int(NORV_ERR_NOT_LOGGED_IN);
}

void TestNorvsdkRecords::badQueriesFail()
{
    QFETCH(int, what);
    QFETCH(int, expected);
    const qint64 from = DayStart(0);
    PLAYBACK_QUERY q = Make(from, from + 3600);
    switch (what) {
    case 0: std::swap(q.start, q.end); break;
    case 1: q.channel = 4; break;
    case 2: q.channel = -1; break;
    case 3: q.recordType = 7; break;
    case 4: q.loginHandle = 999999; break;
    }
    Answer a;
    // The refusal is the immediate return value; the callback plays no part in it.
    QCOMPARE(m_query(&q, &Answer::OnAnswer, &a), expected);
    // Answers run in order on one thread: an answer to the refused query would come before this one.
    PLAYBACK_QUERY good = Make(from, from + 3600);
    Answer marker;
    QCOMPARE(m_query(&good, &Answer::OnAnswer, &marker), 0);
    QVERIFY(marker.Wait());
    std::lock_guard<std::mutex> l(a.mutex);
    QVERIFY2(!a.done, "a refused query gets no answer");
    QCOMPARE(m_query(nullptr, &Answer::OnAnswer, &a), int(NORV_ERR_PARAMETER));
}

QTEST_GUILESS_MAIN(TestNorvsdkRecords)
#include "test_norvsdk_records.moc"
