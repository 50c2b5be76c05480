/*
 * Checks CPlaySessionMap, which keeps search conditions, merged record lists, play sessions and
 * time requests under integer ids. Callers store a struct and later get a copy filled into their
 * own variable, with 0 for success and -1 for an unknown id. The tests cover that contract, how
 * successive answers merge into one list, and lookup by device and channel. The last one lets a
 * reader thread copy a session while the main thread replaces and removes it.
 */
#include "logic/playsessionmap.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {
// The channel is narrowed to eight bits, so values above 255 would wrap; each entry ends 60 after
// its start.
VG_Record_File_Info Entry(int device, int channel, int start)
{
    VG_Record_File_Info e;
    e.deviceId = device;
    e.channel = quint8(channel);
    e.startTime = start;
    e.endTime = start + 60;
    return e;
}

QVector<VG_Record_File_Info> Entries(int device, int channel, QVector<int> starts)
{
    QVector<VG_Record_File_Info> out;
    for (int s : starts)
        out.append(Entry(device, channel, s));
    return out;
}

QVector<int> Starts(const VG_Record_Result_Info& list)
{
    QVector<int> out;
    for (const auto& e : list.entries)
        out.append(e.startTime);
    return out;
}
} // namespace

class TestPlaySessionMap : public QObject
{
    Q_OBJECT
private slots:
    void queryConditions();
    void mergeAnswers_data();
    void mergeAnswers();
    void listLookUpByDeviceChannel();
    void recordListCopyOutlivesRemoval();
    void sessionsAndRequestsAreCopies();
    void readersSurviveConcurrentRemoval();
};

void TestPlaySessionMap::queryConditions()
{
    CPlaySessionMap map;
    PLAYBACK_QUERY q;
    QCOMPARE(q.fixed320, 320);
    q.queryId = 3;
    q.deviceId = 7;
    q.startTime = 100;
    q.endTime = 200;
    QCOMPARE(map.SetQuery(3, q), 0);

    PLAYBACK_QUERY out;
    QCOMPARE(map.GetQuery(3, out), 0);
    QCOMPARE(out.deviceId, 7);
    // The state value overwrites the stored startTime and leaves endTime alone, even where the
    // start then passes the end, as with 201 and 200 here.
    QCOMPARE(map.SetQueryState(3, 201), 0);
    QCOMPARE(map.GetQuery(3, out), 0);
    QCOMPARE(out.startTime, 201);
    QCOMPARE(out.endTime, 200);

    QCOMPARE(map.SetQueryState(4, 1), -1);
    QCOMPARE(map.RemoveQuery(3), 0);
    // Removing an absent query still returns 0, whereas a second removal of a record list, session
    // or request returns -1.
    QCOMPARE(map.RemoveQuery(3), 0);
    // A marker value: the failed lookup below must leave the caller's struct untouched.
    out.deviceId = -9;
    QCOMPARE(map.GetQuery(3, out), -1);
    QCOMPARE(out.deviceId, -9);

    map.SetStreamType(1);
    QCOMPARE(map.StreamType(), 1);
}

void TestPlaySessionMap::mergeAnswers_data()
{
    // Tells an id that has no list yet from one that already holds entries; without it the first
    // merge is skipped.
    QTest::addColumn<bool>("hadList");
    QTest::addColumn<QVector<int>>("before");
    QTest::addColumn<QVector<int>>("answer");
    QTest::addColumn<QVector<int>>("after");
    QTest::addColumn<int>("added");
    QTest::newRow("first answer with entries")
        << false << QVector<int>{} << QVector<int>{10, 20} << QVector<int>{10, 20} << 2;
    QTest::newRow("first answer without entries") << false << QVector<int>{} << QVector<int>{} << QVector<int>{} << 0;
    QTest::newRow("empty answer keeps the list")
        << true << QVector<int>{10, 20} << QVector<int>{} << QVector<int>{10, 20} << 0;
    QTest::newRow("old entries first") << true << QVector<int>{10, 20} << QVector<int>{30} << QVector<int>{10, 20, 30}
                                       << 1;
}

void TestPlaySessionMap::mergeAnswers()
{
    QFETCH(bool, hadList);
    QFETCH(QVector<int>, before);
    QFETCH(QVector<int>, answer);
    QFETCH(QVector<int>, after);
    QFETCH(int, added);

    CPlaySessionMap map;
    if (hadList)
        map.MergeRecordList(8, Entries(1, 0, before));
    // The return value is the length of the whole merged list, not the number added: 10, 20
    // followed by 30 returns 3, while addedCount is 1.
    QCOMPARE(map.MergeRecordList(8, Entries(1, 0, answer)), after.size());

    VG_Record_Result_Info list;
    // Holds for the row with no entries as well: an empty first answer still creates a list, so a
    // finished search without results differs from an unknown id.
    QCOMPARE(map.GetRecordList(8, list), 0);
    QCOMPARE(Starts(list), after);
    QCOMPARE(list.totalCount, after.size());
    // Counts the latest answer alone, so an empty answer sets it back to 0 although the list keeps
    // its two entries.
    QCOMPARE(list.addedCount, added);
    QCOMPARE(map.RemoveRecordList(8), 0);
    QCOMPARE(map.RemoveRecordList(8), -1);
    QCOMPARE(map.GetRecordList(8, list), -1);
}

void TestPlaySessionMap::listLookUpByDeviceChannel()
{
    CPlaySessionMap map;
    map.MergeRecordList(1, {}); // empty lists are ignored
    map.MergeRecordList(5, Entries(4, 2, {500}));
    // Merged after id 5 but with a lower id, so the lookup below shows that the id decides, not
    // the order of insertion.
    map.MergeRecordList(3, Entries(4, 2, {300}));
    map.MergeRecordList(4, Entries(4, 3, {400}));

    QVERIFY(map.HasRecordList(4, 2));
    QVERIFY(map.HasRecordList(4, 3));
    QVERIFY(!map.HasRecordList(4, 1));
    QVERIFY(!map.HasRecordList(0, 0)); // the empty list matches nothing
    VG_Record_Result_Info out;
    QVERIFY(map.FindRecordList(4, 2, out));
    QCOMPARE(Starts(out), QVector<int>{300}); // lowest query id first
    QVERIFY(!map.FindRecordList(9, 9, out));
}

void TestPlaySessionMap::recordListCopyOutlivesRemoval()
{
    CPlaySessionMap map;
    map.MergeRecordList(2, Entries(1, 1, {1, 2, 3}));
    VG_Record_Result_Info copy;
    QCOMPARE(map.GetRecordList(2, copy), 0);
    // Changes the stored list before removing it, so a copy that followed later merges would show
    // four entries instead of three.
    map.MergeRecordList(2, Entries(1, 1, {4}));
    QCOMPARE(map.RemoveRecordList(2), 0);
    QCOMPARE(Starts(copy), (QVector<int>{1, 2, 3}));
    QCOMPARE(copy.totalCount, 3);
}

void TestPlaySessionMap::sessionsAndRequestsAreCopies()
{
    CPlaySessionMap map;
    Series_Play_Info_t s;
    s.sessionId = 11;
    s.deviceId = 4;
    s.entries = Entries(4, 1, {100, 200});
    s.entryIndex = 1;
    QCOMPARE(map.SetSession(11, s), 0);
    // Changes the stored session, not the local struct; the value comes back below as
    // playSdkNumber.
    QCOMPARE(map.SetSessionOwner(11, 3), 0);
    QCOMPARE(map.SetSessionOwner(12, 3), -1);

    Series_Play_Info_t got;
    QCOMPARE(map.GetSession(11, got), 0);
    QCOMPARE(got.playSdkNumber, 3);
    QCOMPARE(got.entries[got.entryIndex].startTime, 200);
    QCOMPARE(map.RemoveSession(11), 0);
    QCOMPARE(map.RemoveSession(11), -1);
    QCOMPARE(got.entries.size(), 2); // the copy stays usable
    QCOMPARE(map.GetSession(11, got), -1);

    Time_Play_Info_t r;
    r.requestId = 21;
    r.playFrom = 1234;
    QCOMPARE(map.SetRequest(21, r), 0);
    Time_Play_Info_t rgot;
    QCOMPARE(map.GetRequest(21, rgot), 0);
    QCOMPARE(rgot.playFrom, 1234);
    QCOMPARE(map.RemoveRequest(21), 0);
    QCOMPARE(map.GetRequest(21, rgot), -1);
    QCOMPARE(map.RemoveRequest(21), -1);
}

// The writer keeps one invariant, that a session has exactly entryIndex + 1 entries. A copy mixing
// two stored states would usually break it, and the reader counts such copies.
void TestPlaySessionMap::readersSurviveConcurrentRemoval()
{
    // The GUI stores and removes play records while the playback module reads them.
    CPlaySessionMap map;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        Series_Play_Info_t got;
        while (!done) {
            // The size is compared only after a successful lookup, since the id is absent at times
            // and got then holds nothing new.
            if (map.GetSession(1, got) == 0 && got.entries.size() != got.entryIndex + 1)
                ++torn;
        }
    });
    for (int i = 0; i < 5000; ++i) {
        Series_Play_Info_t s;
        // Builds i % 7 + 1 entries that all start at i: for i = 9 that is three entries with
        // entryIndex 2. The changing size makes a mixed copy show.
        s.entries = Entries(1, 1, QVector<int>(i % 7 + 1, i));
        s.entryIndex = i % 7;
        map.SetSession(1, s);
        // Every third round removes the session, so the reader also meets a missing id and a
        // removal during its copy.
        if (i % 3 == 0)
            map.RemoveSession(1);
    }
    // Must come before the join, as the reader loops until it sees this flag.
    done = true;
    reader.join();
    QCOMPARE(torn.load(), 0);
}

QTEST_GUILESS_MAIN(TestPlaySessionMap)
#include "test_playsessionmap.moc"
