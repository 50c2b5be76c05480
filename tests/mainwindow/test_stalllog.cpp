// The walks' stall log: a window thread held past the bound is logged with how long it was held;
// the bound comes from the environment, 50 ms when it is not a number.
#include "app/stalllog.h"

#include <QtTest>
#include <QRegularExpression>
#include <QThread>

namespace {
QStringList g_lines;

void Keep(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_lines << text;
}

QStringList Matching(const QString& pattern)
{
    return g_lines.filter(QRegularExpression(pattern));
}
} // namespace

class TestStallLog : public QObject
{
    Q_OBJECT
private slots:
    void init() { g_lines.clear(); }
    void cleanup()
    {
        qDeleteAll(QCoreApplication::instance()->findChildren<CStallLog*>(QString(), Qt::FindDirectChildrenOnly));
        qunsetenv("LUMORA_STALL_LOG");
        qInstallMessageHandler(nullptr);
    }

    void notInstalledUnlessAsked()
    {
        qunsetenv("LUMORA_STALL_LOG");
        CStallLog::InstallIfAsked();
        QVERIFY(QCoreApplication::instance()->findChildren<CStallLog*>().isEmpty());
    }

    void boundFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("bound");
        QTest::newRow("number") << QByteArray("30") << 30;
        QTest::newRow("words") << QByteArray("soon") << 50;
        QTest::newRow("zero") << QByteArray("0") << 50;
        QTest::newRow("negative") << QByteArray("-20") << 50;
    }

    void boundFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, bound);
        qputenv("LUMORA_STALL_LOG", value);
        qInstallMessageHandler(Keep);
        CStallLog::InstallIfAsked();
        QCOMPARE(Matching(QStringLiteral("^stall log: event-loop gaps over %1 ms are logged$").arg(bound)).size(), 1);
    }

    // The thread is held on purpose: the held time is what the log must report.
    void heldThreadIsLogged()
    {
        qputenv("LUMORA_STALL_LOG", "40");
        qInstallMessageHandler(Keep);
        CStallLog::InstallIfAsked();
        QThread::msleep(300);
        QTRY_VERIFY_WITH_TIMEOUT(!Matching(QStringLiteral("^stall: ")).isEmpty(), 10000);
        const QRegularExpression line(QStringLiteral("^stall: (\\d+) ms, ended at \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
        int longest = 0;
        for (const QString& text : Matching(QStringLiteral("^stall: "))) {
            const QRegularExpressionMatch m = line.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            longest = std::max(longest, m.captured(1).toInt());
        }
        QVERIFY2(longest >= 280, qPrintable(QString::number(longest)));
    }
};

QTEST_GUILESS_MAIN(TestStallLog)
#include "test_stalllog.moc"
