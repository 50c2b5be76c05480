#include "handles/streamowner.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {
// An owner that notes when it is asked and may act on the others meanwhile.
struct Owner : CStreamOwner
{
    Owner(QStringList* log, QString name, std::function<void()> onEnd = {})
        : m_log(log), m_name(std::move(name)), m_onEnd(std::move(onEnd))
    {
    }
    void EndStreams() override
    {
        *m_log << m_name;
        if (m_onEnd)
            m_onEnd();
    }
    QStringList* m_log;
    QString m_name;
    std::function<void()> m_onEnd;
};
} // namespace

// The shut-down's list of windows that run streams: every owner alive is asked once, oldest
// first, also when asking one deletes or makes another.
class TestStreamOwner : public QObject
{
    Q_OBJECT
private slots:
    void everyLiveOwnerIsAskedOnceOldestFirst()
    {
        QStringList log;
        auto a = std::make_unique<Owner>(&log, QStringLiteral("a"));
        std::unique_ptr<Owner> c;
        std::unique_ptr<Owner> made;
        // b deletes c (a dialog of its own) and makes d: c is not asked, d is.
        auto b = std::make_unique<Owner>(&log, QStringLiteral("b"), [&] {
            c.reset();
            made = std::make_unique<Owner>(&log, QStringLiteral("d"));
        });
        c = std::make_unique<Owner>(&log, QStringLiteral("c"));
        QCOMPARE(CStreamOwner::Count(), 3);
        QVERIFY(!a->StreamsEnded());

        CStreamOwner::EndAllStreams();
        QCOMPARE(log, QStringList({"a", "b", "d"}));
        QVERIFY(a->StreamsEnded() && b->StreamsEnded() && made->StreamsEnded());

        // Ended owners are not asked again; one made afterwards is.
        Owner late(&log, QStringLiteral("e"));
        CStreamOwner::EndAllStreams();
        QCOMPARE(log, QStringList({"a", "b", "d", "e"}));

        a.reset();
        b.reset();
        made.reset();
        QCOMPARE(CStreamOwner::Count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStreamOwner)
#include "test_streamowner.moc"
