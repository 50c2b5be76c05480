// The looks at a file or folder the operator opens from the playback page, without widgets: which
// paths are picture files the desktop may get, and a look held by a folder that does not answer
// holds neither the caller nor the owner's end past its bound.
#include "pages/playback/playbackfilelooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

class TestPlaybackFileLooks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Write(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1 ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!Write(QStringLiteral("shot.jpg")).isEmpty());
        QVERIFY(!Write(QStringLiteral("SHOT2.PNG")).isEmpty());
        QVERIFY(!Write(QStringLiteral("run.desktop")).isEmpty());
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("run.desktop")), m_dir.filePath(QStringLiteral("link.jpg"))));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("shot.jpg")), m_dir.filePath(QStringLiteral("alias.bmp"))));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.jpg")));
    }

    // Only an existing regular picture file, its links followed, is handed on, by its own path.
    void pictureFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target"); // empty: refused
        QTest::newRow("picture") << "shot.jpg"
                                 << "shot.jpg";
        QTest::newRow("upper case") << "SHOT2.PNG"
                                    << "SHOT2.PNG";
        QTest::newRow("link to a picture") << "alias.bmp"
                                           << "shot.jpg";
        QTest::newRow("launcher") << "run.desktop" << QString();
        QTest::newRow("picture name on a launcher") << "link.jpg" << QString();
        QTest::newRow("folder") << "folder.jpg" << QString();
        QTest::newRow("gone") << "gone.jpg" << QString();
        QTest::newRow("nothing") << QString() << QString();
    }
    void pictureFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        const QString path = name.isEmpty() ? QString() : m_dir.filePath(name);
        const QString expected = target.isEmpty() ? QString() : QFileInfo(m_dir.filePath(target)).canonicalFilePath();
        QCOMPARE(CPlaybackFileLooks::PictureFile(path), expected);
        // The same answer through a look, on the caller's thread.
        CPlaybackFileLooks looks;
        QString answered = QStringLiteral("<none>");
        looks.LookAtPicture(path, [&answered](const QString& picture) { answered = picture; });
        QTRY_COMPARE_WITH_TIMEOUT(looks.Pending(), 0, 10000);
        QCOMPARE(answered, expected);
    }

    // A look held by its folder (released by the test, or by itself after 20 s): the ask returns at
    // once, the looks after it wait their turn, and the owner's end leaves it after its bound; the
    // late answer goes nowhere.
    void heldLookHoldsNeitherTheCallerNorTheEnd()
    {
        std::promise<void> answer;
        const std::shared_future<void> answered = answer.get_future().share();
        std::atomic<int> held{0};
        std::atomic<bool> returned{false};
        auto release = qScopeGuard([&answer] { answer.set_value(); });
        auto looks = std::make_unique<CPlaybackFileLooks>([&, answered](const QString& path) {
            if (!path.endsWith(QLatin1String("shot.jpg")))
                return;
            ++held;
            answered.wait_for(std::chrono::seconds(20));
            returned = true;
        });
        int answers = 0;
        QElapsedTimer clock;
        clock.start();
        looks->LookAtPicture(m_dir.filePath(QStringLiteral("shot.jpg")), [&answers](const QString&) { ++answers; });
        looks->LookAtFolders({m_dir.path()}, [&answers](const QString&) { ++answers; });
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(held.load(), 1, 10000);
        QCOMPARE(looks->Pending(), 2);
        QCOMPARE(answers, 0);
        clock.restart();
        looks.reset();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        release.dismiss();
        answer.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
    }
};

QTEST_GUILESS_MAIN(TestPlaybackFileLooks)
#include "test_playbackfilelooks.moc"
