// Outside text written one item a line: nothing in it breaks the line, and it reads back whole.
#include "core/lineescape.h"

#include <QtTest>

// Runs each table row through Escape, compares the result with the exact expected line, then feeds
// that line to Unescape, which must return the original text.
class TestLineEscape : public QObject
{
    Q_OBJECT

private slots:
    void oneLineReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("/rec/00_Gate 3_1_20240305_090000.mp4")
                               << QStringLiteral("/rec/00_Gate 3_1_20240305_090000.mp4");
        QTest::newRow("line feed") << QStringLiteral("a\nFORGED: b\n") << QStringLiteral("a\\nFORGED: b\\n");
        QTest::newRow("return and tab") << QStringLiteral("a\rb\tc") << QStringLiteral("a\\rb\\tc");
        // The text holds a backslash and the letter n, not a line feed. Doubling the backslash
        // keeps it distinct from an escaped line feed, which is also written as backslash and n.
        QTest::newRow("backslash before n") << QStringLiteral("a\\nb") << QStringLiteral("a\\\\nb");
        QTest::newRow("other controls") << QString(QChar(0x01)) + QChar(0x7F) + QChar(0x85)
                                        << QStringLiteral("\\x01\\x7f\\x85");
        QTest::newRow("line separator") << QString(QChar(0x2028)) + QStringLiteral("x") << QStringLiteral("\\u2028x");
        QTest::newRow("other letters stay") << QStringLiteral("Tür 東門") << QStringLiteral("Tür 東門");
    }
    void oneLineReadBack()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const QString line = CLineEscape::Escape(text);
        QCOMPARE(line, written);
        // Checks the output by itself, so a raw control below 0x20 mistakenly put in the expected
        // column fails too.
        for (const QChar c : line)
            QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7F && c.unicode() != 0x2028 && c.unicode() != 0x2029);
        QCOMPARE(CLineEscape::Unescape(line), text);
    }
};

QTEST_GUILESS_MAIN(TestLineEscape)
#include "test_lineescape.moc"
