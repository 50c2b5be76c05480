/*
 * Calls the static functions of CPtzRules with table rows and reads the results back, with no
 * panel, store or device involved. Requests are checked field by field through IntAt offsets, so
 * these tests fix the message layout as well as the rules. An offset that moves in the codec has
 * to move here too.
 */
#include "core/innermsgcodecs.h"
#include "pages/ptz/ptzrules.h"

#include <QtTest>

// The PTZ panel's rules without widgets: preset names as the device keeps them, list texts, and
// the requests that rewrite a cruise track.
class TestPtzRules : public QObject
{
    Q_OBJECT

private slots:
    // The limit is 31 bytes of UTF-8, not 31 letters, and a character that does not fit whole is
    // dropped.
    void boundNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bounded");
        QTest::newRow("short") << "Gate" << QByteArray("Gate");
        QTest::newRow("exactly 31") << QString(31, QLatin1Char('a')) << QByteArray(31, 'a');
        QTest::newRow("32 cut to 31") << QString(32, QLatin1Char('a')) << QByteArray(31, 'a');
        // 30 bytes, then a two-byte letter that would end at byte 32.
        QTest::newRow("letter across the edge") << QString(30, QLatin1Char('a')) + QChar(0x00E9) << QByteArray(30, 'a');
        // 29 bytes plus the sign's three make 32, one too many. The whole sign goes, which leaves
        // 29 bytes although two more would fit.
        QTest::newRow("three-byte sign across the edge")
            << QString(29, QLatin1Char('a')) + QChar(0x20AC) << QByteArray(29, 'a');
        QTest::newRow("cut at NUL") << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd") << QByteArray("ab");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void boundNames()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bounded);
        const QByteArray out = CPtzRules::BoundName(name);
        QCOMPARE(out, bounded);
        QVERIFY(out.size() <= CPtzRules::kNameBytes);
        // Always whole characters: decoding and encoding again gives the same bytes.
        QCOMPARE(QString::fromUtf8(out).toUtf8(), out);
    }

    // An item is a number, a blank and a name. Only the first blank separates, so later blanks
    // belong to the name.
    void itemTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("bare") << "5"
                              << "";
        QTest::newRow("named") << "5 Gate"
                               << "Gate";
        QTest::newRow("trailing blank") << "5 "
                                        << "";
        QTest::newRow("blanks in the name") << "12 North gate 2"
                                            << "North gate 2";
    }
    void itemTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(CPtzRules::ItemName(text), name);
        const int number = text.section(QLatin1Char(' '), 0, 0).toInt();
        // The round trip compares names, not texts: "5 " and "5" both have an empty name, and
        // ItemText writes the form without the blank, so comparing texts would fail for "5 ".
        QCOMPARE(CPtzRules::ItemName(CPtzRules::ItemText(number, name)), name);
        QCOMPARE(CPtzRules::ItemText(number, QString()), QString::number(number));
    }

    void deleteCarriesNoSpeedOrStay()
    {
        const Inner_Msg_t m = CPtzRules::DeletePreset(10, 2, 128, QString(), 74);
        QCOMPARE(m.code, InnerMsgCode::kDeletePreset);
        QCOMPARE(m.IntAt(16), 2);
        // Offset 20 is where a save request carries the slider's speed; a delete has to leave it
        // and the next field at zero.
        QCOMPARE(m.IntAt(20), 0);
        QCOMPARE(m.IntAt(24), 0);
        QCOMPARE(m.IntAt(44), 128);
        // The preset number travels twice, as an integer at 44 and as text in the block, where it
        // stands in for the empty name passed above.
        QCOMPARE(Inner_Msg_t::BlockText(m.block1), QByteArray("128"));
        QCOMPARE(m.IntAt(828), 74);
    }

    // Every row becomes a point, one row too; rows beyond what a track holds, and presets outside
    // the list, are left out; stays are held to what the point keeps.
    void rewriteCruise_data()
    {
        QTest::addColumn<QVector<int>>("presets");
        QTest::addColumn<QVector<int>>("stays");
        QTest::addColumn<QVector<int>>("sentPresets");
        QTest::addColumn<QVector<int>>("sentStays");
        QTest::newRow("two rows") << QVector<int>{5, 7} << QVector<int>{20, 30} << QVector<int>{5, 7}
                                  << QVector<int>{20, 30};
        QTest::newRow("one row") << QVector<int>{9} << QVector<int>{10} << QVector<int>{9} << QVector<int>{10};
        // Stays are clamped to 5 to 255 and the row is kept: 0 becomes 5, while 300 and 43200 both
        // become 255.
        QTest::newRow("stays held") << QVector<int>{1, 2, 3} << QVector<int>{0, 300, 43200} << QVector<int>{1, 2, 3}
                                    << QVector<int>{5, 255, 255};
        // Valid presets run from 1 to 128, so 0 and 129 go. The remaining 4 keeps its own stay of
        // 11, which shows that a dropped row takes its stay with it.
        QTest::newRow("bad presets left out")
            << QVector<int>{0, 4, 129} << QVector<int>{10, 11, 12} << QVector<int>{4} << QVector<int>{11};
        // The 70 presets run from 1 to 70 and each stay is 6, all within their limits, so only the
        // track's capacity of 64 can shorten the list.
        QVector<int> many(70), manyStays(70, 6);
        for (int i = 0; i < 70; ++i)
            many[i] = i % 128 + 1;
        QTest::newRow("more rows than a track holds") << many << manyStays << many.mid(0, 64) << manyStays.mid(0, 64);
    }
    void rewriteCruise()
    {
        QFETCH(QVector<int>, presets);
        QFETCH(QVector<int>, stays);
        QFETCH(QVector<int>, sentPresets);
        QFETCH(QVector<int>, sentStays);
        QVector<CPtzRules::CruiseRow> rows;
        for (int i = 0; i < presets.size(); ++i)
            rows.append({presets[i], stays[i]});
        const QVector<Inner_Msg_t> out = CPtzRules::RewriteCruise(10, 1, 4, rows, 6, 3);
        // One request more than the points, because the clear goes first; sent after them, it
        // would wipe the new points. This check also guards the indexing below.
        QCOMPARE(out.size(), sentPresets.size() + 1);
        QCOMPARE(out[0].code, InnerMsgCode::kClearCruise);
        QCOMPARE(out[0].IntAt(20), 4);
        QCOMPARE(out[0].IntAt(828), 3);
        for (int i = 0; i < sentPresets.size(); ++i) {
            const Inner_Msg_t& m = out[i + 1];
            QCOMPARE(m.code, InnerMsgCode::kAddCruisePoint);
            QCOMPARE(m.kind, 0);
            QCOMPARE(m.IntAt(16), 1);
            QCOMPARE(m.IntAt(20), 4);
            QCOMPARE(m.IntAt(24), sentPresets[i]);
            QCOMPARE(m.IntAt(40), 10);
            QCOMPARE(m.IntAt(44), sentStays[i]);
            QCOMPARE(m.IntAt(48), 6);
            // Points are numbered from 1 by what is sent, not by row: in "bad presets left out"
            // the second row goes out as point 1, so dropped rows leave no gap.
            QCOMPARE(m.IntAt(52), i + 1);
            QCOMPARE(m.IntAt(828), 3);
        }
        // A track number out of range yields no requests at all, not even the clear, although the
        // rows themselves may be valid.
        QVERIFY(CPtzRules::RewriteCruise(10, 1, 9, rows, 6, 3).isEmpty());
    }

    void togglesOfModes()
    {
        // Modes 1 to 4 each light one toggle. 0 means nothing is running, and values outside the
        // known modes, such as 5 and -1, are treated the same way.
        const int modes[][2] = {{0, CPtzRules::kToggleNone},    {1, CPtzRules::kToggleScan},
                                {2, CPtzRules::kTogglePattern}, {3, CPtzRules::kToggleCruise},
                                {4, CPtzRules::kTogglePan},     {5, CPtzRules::kToggleNone},
                                {-1, CPtzRules::kToggleNone}};
        for (const auto& m : modes)
            QCOMPARE(int(CPtzRules::ToggleOfMode(m[0])), m[1]);
        using InnerMsgCodec::PtzCommand;
        // These commands start or stop a running function, for instance 14 for a cruise, so the
        // toggles have to be read again after the reply.
        for (int command : {14, 40, 41, 44, 45, 48, 49})
            QVERIFY(CPtzRules::RefreshesToggles(Encode(PtzCommand{InnerMsgCode::kPtzFunction, 0, 0, command})));
        // These leave the toggles alone: 11, for example, goes to a preset, and 42 and 43 set the
        // scan limits.
        for (int command : {11, 42, 43, 46, 47, 53, 54})
            QVERIFY(!CPtzRules::RefreshesToggles(Encode(PtzCommand{InnerMsgCode::kPtzFunction, 0, 0, command})));
        // 14 refreshes the toggles as a function command but not as a move, so the request code
        // has to match as well as the number.
        QVERIFY(!CPtzRules::RefreshesToggles(Encode(PtzCommand{InnerMsgCode::kPtzMove, 0, 0, 14})));
    }
};

QTEST_MAIN(TestPtzRules)
#include "test_ptzrules.moc"
