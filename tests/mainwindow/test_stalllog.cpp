// The walks' stall log: a window thread held past the bound is logged with how long it was held
// and what held it (the longest delivery: its event, its receiver's class, name and parent's
// class); the bound comes from the environment, 50 ms when it is not a number.
#include "app/stalllog.h"
#include "app/watchedapplication.h"

#include <QtTest>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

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

// What holds the thread: a posted event, its timer, or a nested event loop begun after the hold.
class CHolder : public QObject
{
    Q_OBJECT
public:
    enum Hold {
        Posted,
        ByTimer,
        ThenNestedLoop
    };
    explicit CHolder(Hold hold) : m_hold(hold) { setObjectName(QStringLiteral("holder")); }

    void Start()
    {
        if (m_hold == ByTimer) {
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [] { QThread::msleep(300); });
            timer->start(0);
        } else {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
    }
    bool done = false;

protected:
    void customEvent(QEvent*) override
    {
        QThread::msleep(300);
        if (m_hold == ThenNestedLoop) {
            QEventLoop loop;
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
        }
        done = true;
    }

private:
    Hold m_hold;
};

// The longest held time of the logged stalls, the lines that name a delivery and the longest
// time said to be outside any delivery.
int Longest(QStringList* named, int* outside = nullptr)
{
    const QRegularExpression line(QStringLiteral("^stall: (\\d+) ms, ended at \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"
                                                 "(; longest: \\d+ ms, [^;]+)?(; (\\d+) ms outside any delivery)?$"));
    int longest = 0;
    for (const QString& text : Matching(QStringLiteral("^stall: "))) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            return -1;
        longest = std::max(longest, m.captured(1).toInt());
        if (!m.captured(2).isEmpty())
            *named << text;
        if (outside)
            *outside = std::max(*outside, m.captured(4).toInt());
    }
    return longest;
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
        QStringList named;
        int outside = 0;
        const int longest = Longest(&named, &outside);
        QVERIFY2(longest >= 280, qPrintable(g_lines.join(QLatin1Char('\n'))));
        // The hold ran in no delivery (as main()'s own code between event loops does).
        QVERIFY2(outside >= 250, qPrintable(g_lines.join(QLatin1Char('\n'))));
    }

    // A stall names the delivery that held the thread, also when a nested event loop runs on.
    void holderIsNamed_data()
    {
        QTest::addColumn<int>("hold");
        QTest::addColumn<QString>("names");
        QTest::newRow("posted event") << int(CHolder::Posted) << QStringLiteral(", User to CHolder 'holder'$");
        QTest::newRow("timer") << int(CHolder::ByTimer) << QStringLiteral(", Timer to QTimer \\(in CHolder\\)$");
        QTest::newRow("nested loop") << int(CHolder::ThenNestedLoop) << QStringLiteral(", User to CHolder 'holder'$");
    }
    void holderIsNamed()
    {
        QFETCH(int, hold);
        QFETCH(QString, names);
        qputenv("LUMORA_STALL_LOG", "100");
        qInstallMessageHandler(Keep);
        CStallLog::InstallIfAsked();
        QVERIFY(CStallLog::Watching());
        CHolder holder{CHolder::Hold(hold)};
        holder.Start();
        // Waits for the hold's own line: a shorter stall before it (the start's) may come first.
        QStringList named;
        QTRY_VERIFY_WITH_TIMEOUT((named.clear(), Longest(&named) >= 280), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(hold != CHolder::ThenNestedLoop || holder.done, 10000);
        named.clear();
        QVERIFY2(Longest(&named) >= 280, qPrintable(g_lines.join(QLatin1Char('\n'))));
        // The holder's line ends with its name: its time is not said to be outside any delivery.
        const QStringList holders = named.filter(QRegularExpression(QStringLiteral("; longest: (\\d+) ms") + names));
        QVERIFY2(!holders.isEmpty(), qPrintable(g_lines.join(QLatin1Char('\n'))));
        const int held =
            QRegularExpression(QStringLiteral("longest: (\\d+) ms")).match(holders.first()).captured(1).toInt();
        QVERIFY2(held >= 280, qPrintable(holders.first()));
    }

    void notWatchingOnceRemoved()
    {
        qputenv("LUMORA_STALL_LOG", "30");
        CStallLog::InstallIfAsked();
        QVERIFY(CStallLog::Watching());
        qDeleteAll(QCoreApplication::instance()->findChildren<CStallLog*>(QString(), Qt::FindDirectChildrenOnly));
        QVERIFY(!CStallLog::Watching());
    }
};

int main(int argc, char** argv)
{
    CWatchedApplication app(argc, argv);
    TestStallLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_stalllog.moc"
