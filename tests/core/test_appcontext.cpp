#include <QtTest>
#include <QTemporaryDir>

#include "appcontext.h"

class TestAppContext : public QObject
{
    Q_OBJECT
private slots:
    void foldersResolveRelativeToProgramFolder()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath("bin"));
        QVERIFY(QDir(root.path()).mkpath("Organization"));
        CAppContext::SetProgramFolder(root.path() + "/bin");
        CAppContext* ctx = CAppContext::GetInstance();
        QCOMPARE(ctx->strDataFolder, QDir(root.path() + "/Organization").absolutePath());
    }
};

QTEST_GUILESS_MAIN(TestAppContext)
#include "test_appcontext.moc"
