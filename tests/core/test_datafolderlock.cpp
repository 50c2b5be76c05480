// The data folder and what the program creates in it are the user's alone.
#include <QtTest>

#include "core/datafolderlock.h"

namespace {
QFileDevice::Permissions ModeOf(const QString& path)
{
    return QFile(path).permissions() & QFileDevice::Permissions::fromInt(0x7077); // owner, group, other
}
} // namespace

class TestDataFolderLock : public QObject
{
    Q_OBJECT
private slots:
    void lockFileIsPrivateAndExclusive()
    {
        QTemporaryDir dir;
        CDataFolderLock first;
        QVERIFY(first.TryLock(dir.path()));
        const QString path = CDataFolderLock::LockFilePath(dir.path());
        QCOMPARE(ModeOf(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        CDataFolderLock second;
        QVERIFY(!second.TryLock(dir.path()));
    }

    // The run-time tree the build lays out has its data folder closed to others.
    void builtDataFolderIsPrivate()
    {
        const QString dist = qEnvironmentVariable("LUMORA_DIST");
        if (dist.isEmpty())
            QSKIP("not run from the build's test list");
        QCOMPARE(ModeOf(dist + "/Organization"),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestDataFolderLock)
#include "test_datafolderlock.moc"
