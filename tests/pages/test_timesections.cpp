// The section algebra of the schedule editors without widgets: the day bar's gestures on an
// arming day as one table, then the kinds a record plan adds (merge and erase of one kind out of
// several, the six-slot limit of an erase).
#include <QtTest>

#include "pages/alarmconfig/defenceday.h"
#include "pages/alarmconfig/defencedaygesture.h"
#include "pages/alarmconfig/timesections.h"

namespace {

// The bar is 394 pixels wide: a left margin of 10, then 96 cells of 4 pixels. A cell stands for
// 900 seconds, and 96 * 900 = 86400 makes one day. X() turns cells into pixels with the same
// margin and unit, so these values must change together.
constexpr int kMargin = 10;
constexpr int kUnit = 4;
const CSectionBarGeometry kBar(kMargin + 96 * kUnit, 96, 900);

// The seconds may be left out, as value(2) then gives an empty string that converts to 0. "24:00"
// becomes 86400, one past the last second of the day.
int Seconds(const QString& hhmmss)
{
    const QStringList p = hhmmss.split(QLatin1Char(':'));
    return p.value(0).toInt() * 3600 + p.value(1).toInt() * 60 + p.value(2).toInt();
}

// "08:00-12:00 13:00-14:00:30" into a day; the rest stays empty.
void Fill(DEFENCE_SECTION day[6], const QString& text)
{
    // Callers pass an uninitialised array, so all six slots are reset before any is filled.
    for (int i = 0; i < 6; ++i)
        day[i] = DEFENCE_SECTION();
    int i = 0;
    for (const QString& span : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList ends = span.split(QLatin1Char('-'));
        // There is no check on the index, so the text may hold at most six spans.
        day[i++] = CDefenceDay::Section(Seconds(ends.value(0)), Seconds(ends.value(1)));
    }
}

// Prints the parts as given, so hour 24 comes out as 24:00:00, a time that QTime cannot hold.
QString Hms(int h, int m, int s)
{
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

// The used sections in slot order; an empty section before a used one shows as "hole".
QString Text(const DEFENCE_SECTION day[6])
{
    QStringList out;
    // This is never set back, so each used section after the first empty slot gets its own "hole".
    // No expected text contains that word, so a gap left between sections fails the comparison.
    bool emptySeen = false;
    for (int i = 0; i < 6; ++i) {
        const DEFENCE_SECTION& s = day[i];
        if (s.IsEmpty()) {
            emptySeen = true;
            continue;
        }
        if (emptySeen)
            out << QStringLiteral("hole");
        out << Hms(s.BeginHour, s.BeginMin, s.BeginSec) + QLatin1Char('-') + Hms(s.EndHour, s.EndMin, s.EndSec);
    }
    return out.join(QLatin1Char(' '));
}

// Middle of a cell; cell 96 is a point right of the bar.
int X(int cell)
{
    // Cell 32 gives 10 + 128 + 2 = 140. Negative cells run on to the left by the same formula:
    // cell -5 gives -8.
    return cell >= 96 ? kMargin + 96 * kUnit + 50 : kMargin + cell * kUnit + kUnit / 2;
}

// Gives the used slots in slot order as "begin-end/type", with times in seconds. Type 0 marks an
// empty slot and is skipped without a trace, so gaps do not show here as they do in Text().
QString TypedText(const DaySections& s)
{
    QStringList out;
    for (const TimeSection& t : s)
        if (t.type)
            out << QStringLiteral("%1-%2/%3").arg(t.begin).arg(t.end).arg(t.type);
    return out.join(QLatin1Char(' '));
}

DaySections Typed(const QList<TimeSection>& list)
{
    // The braces zero all slots, so those the list does not reach have type 0 and count as empty.
    // The list must not be longer than the day.
    DaySections s{};
    for (int i = 0; i < list.size(); ++i)
        s[i] = list[i];
    return s;
}

} // namespace

// Test columns carry their values by metatype, so both types are declared at global scope, ahead
// of the addColumn and QFETCH calls that use them.
Q_DECLARE_METATYPE(DaySections)
Q_DECLARE_METATYPE(TimeSection)

class TestTimeSections : public QObject
{
    Q_OBJECT

private slots:
    // Strokes "a>b": press in cell a, move through every cell to b, release in b.
    void gestures_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("strokes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("refusals");
        const QString six = QStringLiteral("08:00-12:00 13:00-14:00 15:00-16:00 17:00-18:00 19:00-20:00 21:00-22:00");
        // Cell 32 begins at 32 * 900 = 28800 seconds, 08:00, and a click covers its full 15
        // minutes.
        QTest::newRow("click draws one cell") << ""
                                              << "32>32"
                                              << "08:00:00-08:15:00" << 0;
        // The pressed cell decides the stroke: on a free cell it draws, on a covered one it
        // erases.
        QTest::newRow("second click clears it") << ""
                                                << "32>32 32>32"
                                                << "" << 0;
        QTest::newRow("drag right ends where the pointer's cell begins") << ""
                                                                         << "32>40"
                                                                         << "08:00:00-10:00:00" << 0;
        // Cell 40 begins at 10:00, exactly where the first drag ended. It must count as free
        // there, or the second stroke would erase instead of drawing on to 12:00.
        QTest::newRow("touching drags join") << ""
                                             << "32>40 40>48"
                                             << "08:00:00-12:00:00" << 0;
        // Leftwards the end is that of the pressed cell, 41 * 900 = 36900 or 10:15, while the
        // start follows the pointer down to cell 32.
        QTest::newRow("drag left keeps the pressed cell") << ""
                                                          << "40>32"
                                                          << "08:00:00-10:15:00" << 0;
        QTest::newRow("drag off the right end gives 24:00:00") << ""
                                                               << "92>96"
                                                               << "23:00:00-24:00:00" << 0;
        QTest::newRow("drag off the left end starts at midnight") << ""
                                                                  << "3>-5"
                                                                  << "00:00:00-01:00:00" << 0;
        QTest::newRow("drawing across a section covers it") << "09:00-09:30"
                                                            << "32>44"
                                                            << "08:00:00-11:00:00" << 0;
        QTest::newRow("a bridge joins two sections") << "08:00-09:00 10:00-11:00"
                                                     << "36>40"
                                                     << "08:00:00-11:00:00" << 0;
        QTest::newRow("erasing the middle splits") << "08:00-12:00"
                                                   << "36>40"
                                                   << "08:00:00-09:00:00 10:00:00-12:00:00" << 0;
        // 33>30 erases from 07:30 to the end of cell 33 at 08:30. 46>50 erases from 11:30 to
        // 12:30. Both reach past the section, and only the part inside it changes.
        QTest::newRow("erasing a head and a tail") << "08:00-12:00"
                                                   << "33>30 46>50"
                                                   << "08:30:00-11:30:00" << 0;
        QTest::newRow("erasing over two sections removes both") << "08:00-09:00 10:00-11:00 13:00-14:00"
                                                                << "32>46"
                                                                << "13:00:00-14:00:00" << 0;
        const QString sixText = QStringLiteral(
            "08:00:00-12:00:00 13:00:00-14:00:00 15:00:00-16:00:00 17:00:00-18:00:00 "
            "19:00:00-20:00:00 21:00:00-22:00:00");
        // Cutting 09:00 to 10:00 out of the first section would need a seventh slot, so the day
        // must stay exactly as it was.
        QTest::newRow("six used: a split is refused") << six << "36>40" << sixText << 1;
        // Cell 48 begins at 12:00, where the first section ends, so that section grows to 12:15
        // and no slot is needed.
        QTest::newRow("six used: drawing that touches merges")
            << six << "48>48"
            << "08:00:00-12:15:00 13:00:00-14:00:00 15:00:00-16:00:00 "
               "17:00:00-18:00:00 19:00:00-20:00:00 21:00:00-22:00:00"
            << 0;
        QTest::newRow("six used: drawing apart is refused") << six << "90>90" << sixText << 1;
        // 52>56 removes 13:00-14:00 whole. The click in cell 89 then finds room for 22:15-22:30,
        // with the remaining sections moved up.
        QTest::newRow("six used: erasing a whole section frees a slot")
            << six << "52>56 89>89"
            << "08:00:00-12:00:00 15:00:00-16:00:00 17:00:00-18:00:00 "
               "19:00:00-20:00:00 21:00:00-22:00:00 22:15:00-22:30:00"
            << 0;
        // The default day ends at 23:59:59, one second short of the end of cell 95. That cell
        // therefore counts as not covered, and the click draws it rather than erasing it.
        QTest::newRow("the whole default day: last cell extends to 24:00:00") << "00:00-23:59:59"
                                                                              << "95>95"
                                                                              << "00:00:00-24:00:00" << 0;
    }

    void gestures()
    {
        QFETCH(QString, start);
        QFETCH(QString, strokes);
        QFETCH(QString, expected);
        QFETCH(int, refusals);
        DEFENCE_SECTION day[6];
        Fill(day, start);
        int refused = 0;
        CDefenceDayGesture gesture;
        // Every press, move and release is counted, so an expected 1 also checks that a refusal is
        // reported once per stroke and not again on later calls.
        auto count = [&](CDefenceDay::EditResult r) { refused += r == CDefenceDay::EditRefused ? 1 : 0; };
        for (const QString& stroke : strokes.split(QLatin1Char(' '))) {
            const int a = stroke.section(QLatin1Char('>'), 0, 0).toInt();
            const int b = stroke.section(QLatin1Char('>'), 1, 1).toInt();
            count(gesture.Press(day, kBar, X(a)));
            // The first move is in the pressed cell itself and cell b is left to the release. A
            // click has no moves. The loop also ends early if the gesture gives up its press.
            for (int c = a; c != b && gesture.IsPressed(); c += (b > a ? 1 : -1))
                count(gesture.Move(day, kBar, X(c)));
            // Pixel 4 is left of the cells but still inside the widget, unlike X(-5), which is -8.
            const int releaseX = b < 0 ? kMargin - 6 : X(b);
            count(gesture.Release(day, kBar, releaseX));
            QVERIFY(!gesture.IsPressed());
        }
        QCOMPARE(Text(day), expected);
        QCOMPARE(refused, refusals);
    }

    // The day's arming test and the whole-day default.
    void armedBounds()
    {
        DEFENCE_SECTION day[6];
        Fill(day, QStringLiteral("00:00-23:59:59"));
        QVERIFY(CDefenceDay::IsArmed(day, 0));
        QVERIFY(CDefenceDay::IsArmed(day, 86399));
        Fill(day, QStringLiteral("08:00-09:00"));
        QVERIFY(CDefenceDay::IsArmed(day, 8 * 3600));
        // The end second itself still counts as armed; the next one does not.
        QVERIFY(CDefenceDay::IsArmed(day, 9 * 3600));
        QVERIFY(!CDefenceDay::IsArmed(day, 9 * 3600 + 1));
        QVERIFY(!CDefenceDay::IsArmed(day, 8 * 3600 - 1));
        // A section after an empty one does not count.
        day[2] = CDefenceDay::Section(10 * 3600, 11 * 3600);
        QVERIFY(!CDefenceDay::IsArmed(day, 10 * 3600 + 5));
    }

    // Normalising packs used sections to the front and joins those that touch or overlap.
    void normalize_data()
    {
        QTest::addColumn<QList<int>>("spans"); // begin, end pairs by slot; 0 0 empty
        QTest::addColumn<QString>("expected");
        // Slots with begin and end both 0 count as empty, so the used ones move from slots 1 and 3
        // to 0 and 1.
        QTest::newRow("holes close") << QList<int>{0, 0, 3600, 7200, 0, 0, 9000, 9900}
                                     << "01:00:00-02:00:00 02:30:00-02:45:00";
        QTest::newRow("touching join") << QList<int>{3600, 7200, 7200, 9000} << "01:00:00-02:30:00";
        QTest::newRow("overlap joins, inside vanishes")
            << QList<int>{3600, 7200, 5000, 9000, 6000, 6500} << "01:00:00-02:30:00";
        // 3900-5100 joins the first section, giving 3600-5100, which now overlaps 5000-6000. That
        // pair is not compared again, so a normalised day may still hold overlapping sections.
        QTest::newRow("one pass: a later bridge leaves two")
            << QList<int>{3600, 4000, 5000, 6000, 3900, 5100} << "01:00:00-01:25:00 01:23:20-01:40:00";
        QTest::newRow("seconds are kept") << QList<int>{8 * 3600, 12 * 3600 + 15 * 60 + 30} << "08:00:00-12:15:30";
    }

    void normalize()
    {
        QFETCH(QList<int>, spans);
        QFETCH(QString, expected);
        DEFENCE_SECTION day[6];
        Fill(day, QString());
        for (int i = 0; i + 1 < spans.size(); i += 2)
            day[i / 2] = CDefenceDay::Section(spans[i], spans[i + 1]);
        CDefenceDay::Normalize(day);
        QCOMPARE(Text(day), expected);
    }

    // Kinds as a record plan uses them: 4 regular, 2 motion, 1 alarm.
    void kinds_data()
    {
        QTest::addColumn<DaySections>("start");
        QTest::addColumn<bool>("erase");
        QTest::addColumn<TimeSection>("edit");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("done");
        // The type is a set of bits, 6 being 4 + 2. Only the motion part grows to 46800, so the
        // one slot becomes two. The slot order is part of the expected text.
        QTest::newRow("motion widened out of regular+motion")
            << Typed({{36000, 43200, 6}}) << false << TimeSection{39600, 46800, 2} << "36000-46800/2 36000-43200/4"
            << true;
        QTest::newRow("regular+motion over a regular span")
            << Typed({{36000, 43200, 4}}) << false << TimeSection{30000, 40000, 6} << "30000-43200/4 30000-40000/2"
            << true;
        // Equal times do not combine the kinds into one slot of type 5.
        QTest::newRow("other kinds stay apart") << Typed({{36000, 43200, 4}}) << false << TimeSection{36000, 43200, 1}
                                                << "36000-43200/4 36000-43200/1" << true;
        // One slot becomes three: motion before the cut, motion after it, and regular at full
        // length.
        QTest::newRow("erasing motion from regular+motion")
            << Typed({{36000, 43200, 6}}) << true << TimeSection{37800, 39600, 2}
            << "36000-37800/2 36000-43200/4 39600-43200/2" << true;
        QTest::newRow("erasing one kind leaves the others")
            << Typed({{36000, 43200, 6}}) << true << TimeSection{36000, 43200, 4} << "36000-43200/2" << true;
        // Regular would keep 1800-3600 and motion 0-3600, two slots in place of one with all six
        // in use. The refusal must leave the type 6 span whole, not split by kind.
        QTest::newRow("an erase that needs a seventh slot is refused")
            << Typed({{0, 3600, 6},
                      {7200, 9000, 4},
                      {10000, 11000, 4},
                      {12000, 13000, 4},
                      {14000, 15000, 4},
                      {16000, 17000, 4}})
            << true << TimeSection{0, 1800, 4}
            << "0-3600/6 7200-9000/4 10000-11000/4 12000-13000/4 14000-15000/4 16000-17000/4" << false;
    }

    void kinds()
    {
        QFETCH(DaySections, start);
        QFETCH(bool, erase);
        QFETCH(TimeSection, edit);
        QFETCH(QString, expected);
        QFETCH(bool, done);
        DaySections s = start;
        // An empty slot here has type 0 but the times of a whole day, so emptiness must be read
        // from the type and not from the times.
        const TimeSection empty{0, 86399, 0};
        for (TimeSection& t : s)
            if (t.type == 0)
                t = empty;
        // The merge branch gives no result to check, so merge rows must expect true.
        bool ok = true;
        if (erase)
            ok = CTimeSections::Erase(s, edit.begin, edit.end, edit.type, empty);
        else
            CTimeSections::Merge(s, edit);
        QCOMPARE(ok, done);
        QCOMPARE(TypedText(s), expected);
    }

    // The six-slot limit for several kinds: with two free slots, a split of a span of two kinds
    // needs three.
    void limitWithKinds()
    {
        DaySections s = Typed({{0, 3600, 6}, {7200, 9000, 4}, {10000, 11000, 4}, {12000, 13000, 4}});
        // The flag is true for an erase and false for drawing.
        QVERIFY(CTimeSections::NeedsMoreSlots(s, true, 1000, 2000, 2));
        QVERIFY(!CTimeSections::NeedsMoreSlots(s, true, 0, 2000, 2)); // a head cut needs one
        // From here all six slots are in use, so drawing fits only where it touches a span of its
        // own kind. 17000 is the end of the last regular span; 20000 touches none.
        s[4] = TimeSection{14000, 15000, 4};
        s[5] = TimeSection{16000, 17000, 4};
        QVERIFY(CTimeSections::NeedsMoreSlots(s, false, 20000, 21000, 4));
        QVERIFY(!CTimeSections::NeedsMoreSlots(s, false, 17000, 18000, 4));
        QVERIFY(CTimeSections::NeedsMoreSlots(s, false, 17000, 18000, 1)); // no alarm span to touch
    }

    // Narrow bars have no cells: nothing divides by zero and no edit happens.
    void narrowBar()
    {
        // Widths up to 10 leave nothing beyond the margin, and 105 leaves 95 pixels for 96 cells.
        // 106 is the first width with a full pixel for each cell.
        for (int width : {0, 5, 10, 105}) {
            const CSectionBarGeometry bar(width, 96, 900);
            QVERIFY(!bar.IsUsable());
            DEFENCE_SECTION day[6];
            Fill(day, QStringLiteral("08:00-09:00"));
            CDefenceDayGesture g;
            QCOMPARE(g.Press(day, bar, width / 2), CDefenceDay::EditNothing);
            QCOMPARE(g.Move(day, bar, width), CDefenceDay::EditNothing);
            QCOMPARE(g.Release(day, bar, width), CDefenceDay::EditNothing);
            QVERIFY(!CDefenceDay::IsCellCovered(day, bar, width / 2));
            QCOMPARE(Text(day), QStringLiteral("08:00:00-09:00:00"));
        }
        QVERIFY(CSectionBarGeometry(106, 96, 900).IsUsable());
    }
};

// No application object is created, so the tested classes must work without widgets or an event
// loop. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestTimeSections)
#include "test_timesections.moc"
