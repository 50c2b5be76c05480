// A client killed right after a device change: data.xml and the operation log agree. Every device
// data.xml gained has its "added" record, every device it lost its "deleted" record, and a change
// that never reached data.xml has none.
#include "changelogfixture.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace clf = changelogfixture;

class TestChangeCrash : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
        CAppContext::SetProgramFolder(m_dir.path() + QStringLiteral("/bin"));
    }
    void cleanupTestCase() { COrganizationData::DestroyInstance(); }

    void killedAfterTheChange_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("deleted");
        QTest::newRow("device added") << "add" << 1 << 0;
        QTest::newRow("thousands deleted") << "delete" << 0 << 3000;
        QTest::newRow("delete not written") << "delete-unsaved" << 0 << 0;
        QTest::newRow("first slice of a delete, not written yet") << "first-slice" << 0 << 0;
    }
    void killedAfterTheChange()
    {
        QFETCH(QString, action);
        QFETCH(int, added);
        QFETCH(int, deleted);
        constexpr int kDevices = 3000;
        const QString folder = m_dir.path() + QStringLiteral("/") + action;
        COrganizationData::DestroyInstance();
        QVERIFY(clf::Prepare(folder, kDevices));
        const QList<QByteArray> before = clf::FileAddresses(folder);
        QCOMPARE(before.size(), kDevices);

        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start(QStringLiteral(CHANGE_CRASH_HELPER), {folder, action});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const QList<QByteArray> after = clf::FileAddresses(folder);
        const QSet<QByteArray> was(before.begin(), before.end());
        const QSet<QByteArray> is(after.begin(), after.end());
        COrganizationData* store = clf::Load(folder);
        QVERIFY(store);
        const QStringList records = clf::Records(store, kDevices + 10);
        QStringList expected;
        for (const QByteArray& a : before)
            if (!is.contains(a))
                expected << QStringLiteral("Device.Del device,Ip:") + QString::fromLatin1(a);
        for (const QByteArray& a : after)
            if (!was.contains(a))
                expected << QStringLiteral("Device.Add device,Ip:") + QString::fromLatin1(a);
        QCOMPARE(int((is - was).size()), added);
        QCOMPARE(int((was - is).size()), deleted);
        QCOMPARE(records.size(), expected.size());
        QCOMPARE(records, expected);
        COrganizationData::DestroyInstance();
    }
};

QTEST_MAIN(TestChangeCrash)
#include "test_changecrash.moc"
