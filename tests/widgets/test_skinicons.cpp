/*
 * Checks the loading, cutting and captioning of skin pictures against files generated in a
 * temporary folder. The init slot lays out a small program tree there and points the application
 * context at it, so the icon table is filled from these files. The tree icon test has to be the
 * first to load the shared icon object, because it checks that the object starts out empty. The
 * sprite and thumbnail tests write their own pictures and pass the full paths to static functions.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "core/appcontext.h"
#include "widgets/skinicons.h"

#include <QImage>
#include <QPixmap>

namespace {

// QImage::save creates no folders, so the parent path is made first. A failing QVERIFY here leaves
// only this helper: the test is marked as failed, but the caller carries on.
void WritePng(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path, "PNG"));
}

} // namespace

// The skin's pictures: tree icons and title images read from the resource folder, sprites cut
// into parts, tab thumbnails with their caption.
class TestSkinIcons : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;

    QString Path(const QString& rel) const { return m_root.path() + "/" + rel; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath("bin"));
        QDir().mkpath(Path("Organization"));
        QFile config(Path("Organization/Config.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[style]\nstyle=1\n");
        config.close();
        // Only these six pictures exist. The tests below rely on the others being absent, such as
        // DVROffline and the second tab image.
        for (const char* name : {"TreeIcon/Group.png", "TreeIcon/DVROnline.png", "TreeIcon/CameraMonitor.png",
                                 "TreeIcon/AlarmOut.png", "TabImages/addtab.png", "TabImages/alarm_warning.png"})
            WritePng(Path(QStringLiteral("ResourcesBlank/") + QString::fromLatin1(name)));
        // Set only after the files are written and closed. The resource folder is expected beside
        // "bin", not inside it.
        CAppContext::SetProgramFolder(Path("bin"));
        QCOMPARE(CAppContext::GetInstance()->strResourceFolder, QDir(Path("ResourcesBlank")).absolutePath());
    }

    void treeIconsAndImages()
    {
        CSkinIcons* icons = CSkinIcons::GetInstance();
        QVERIFY(icons->GetTreeImage(0, 0).isNull()); // nothing before loading
        QCOMPARE(CSkinIcons::TreeIconPath("Group"),
                 CAppContext::GetInstance()->strResourceFolder + "/TreeIcon/Group.png");
        icons->LoadTreeAndTabImages();
        // One entry per picture in the table, found or not: four tree icon files exist, yet the
        // list holds 14.
        QCOMPARE(icons->listTreeIcons.size(), 14);
        QVERIFY(!icons->GetTreeImage(0, 0).isNull());
        QVERIFY(icons->GetTreeImage(1, 1).isNull()); // DVROffline missing: empty icon in its place
        QCOMPARE(icons->nTreeIconIndex[2][0], 3);    // indexes still advance
        QVERIFY(!icons->GetTreeImage(2, 0).isNull());
        // In this row the second column comes before the first, 11 then 12. Both columns of row 5
        // share 13, the last of the 14 entries.
        QCOMPARE(icons->nTreeIconIndex[4][1], 11);
        QCOMPARE(icons->nTreeIconIndex[4][0], 12);
        QCOMPARE(icons->nTreeIconIndex[5][0], 13);
        QCOMPARE(icons->nTreeIconIndex[5][1], 13);
        QVERIFY(!icons->GetTreeImage(5, 1).isNull());
        QVERIFY(icons->GetTreeImage(0, 3).isNull()); // never set
        // Indexes outside the table, negative ones included, must give an empty pixmap.
        QVERIFY(icons->GetTreeImage(9, 9).isNull());
        QVERIFY(icons->GetTreeImage(-1, 0).isNull());
        QVERIFY(!icons->tabImages[0].isNull());
        QVERIFY(icons->tabImages[1].isNull());
        QVERIFY(!icons->tabImages[22].isNull());
        QCOMPARE(QString(CSkinIcons::TabImageNames()[22]), QString("/TabImages/alarm_warning.png"));
        // A second load gives the same table, not a longer list.
        icons->LoadTreeAndTabImages();
        QCOMPARE(icons->listTreeIcons.size(), 14);
    }

    void spriteParts()
    {
        QImage image(90, 40, QImage::Format_RGB32);
        // Red holds x and green holds y, so a pixel's colour tells where in the sprite it was cut
        // from.
        for (int x = 0; x < 90; ++x)
            for (int y = 0; y < 40; ++y)
                image.setPixel(x, y, qRgb(x, y, 0));
        const QString path = m_root.path() + "/sprite.png";
        QVERIFY(image.save(path));
        // 90 / 4 gives 22 px per column, so column 3 starts at 3 * 22 = 66 and the last two pixels
        // are dropped.
        const QImage col = CSkinIcons::GetSpriteColumn(path, 4, 3).toImage();
        QCOMPARE(col.size(), QSize(22, 40));
        QCOMPARE(qRed(col.pixel(0, 0)), 66);
        // 40 / 4 gives rows of 10 px, so row 1 starts at y = 10.
        const QImage row = CSkinIcons::GetSpriteRow(path, 4, 1).toImage();
        QCOMPARE(row.size(), QSize(90, 10));
        QCOMPARE(qGreen(row.pixel(0, 0)), 10);
        QVERIFY(CSkinIcons::GetSpriteColumn(path, 0, 0).isNull());
        QVERIFY(CSkinIcons::GetSpriteColumn(QString(), 4, 0).isNull());
        // Parts count from 0, so 3 is the last of four.
        QVERIFY(CSkinIcons::GetSpriteColumn(path, 4, 4).isNull());
        QVERIFY(CSkinIcons::GetSpriteRow(path + ".missing", 4, 0).isNull());
    }

    void tabThumbnailFitsAndHasCaption()
    {
        QImage image(200, 128, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString path = m_root.path() + "/tab.png";
        QVERIFY(image.save(path));
        // The same tile without a caption is the baseline for finding which rows the text changes.
        const QPixmap plain = CSkinIcons::MakeTabThumbnail(path, QString());
        const QPixmap thumb = CSkinIcons::MakeTabThumbnail(path, "Live View");
        QCOMPARE(thumb.size(), QSize(100, 64));
        // The caption lands in the bottom band only.
        const QImage a = plain.toImage(), b = thumb.toImage();
        QCOMPARE(a.copy(0, 0, 100, 44), b.copy(0, 0, 100, 44));
        QVERIFY(a.copy(0, 44, 100, 20) != b.copy(0, 44, 100, 20));
        const QPixmap wide = CSkinIcons::MakeTabThumbnail(path.chopped(4) + "-missing.png", "x");
        QVERIFY(wide.isNull());
        // No language file is listed here, so the first language's font is used.
        QCOMPARE(CSkinIcons::TabCaptionFont().family(), QString::fromUtf8("宋体"));
        QCOMPARE(CSkinIcons::TabCaptionFont().pointSize(), 10);
    }

    // A caption never touches the tile's edges: the longest page names stay 4 px or more inside.
    void tabCaptionKeepsClearOfTheEdges_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("short") << "Users";
        QTest::newRow("device setup") << "Device Setup";
        QTest::newRow("event configuration") << "Event Configuration";
        QTest::newRow("very long") << "A page name far too long for any tile";
    }
    void tabCaptionKeepsClearOfTheEdges()
    {
        QFETCH(QString, caption);
        QImage image(200, 128, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString path = m_root.path() + "/edge.png";
        QVERIFY(image.save(path));
        const QImage thumb = CSkinIcons::MakeTabThumbnail(path, caption).toImage();
        // Both start outside the tile, so the first dark pixel replaces them, and right stays -1
        // if nothing was drawn.
        int left = 100, right = -1;
        // Scans the caption band, rows 44 to 63. On the white tile, a grey value under 200 counts
        // as text, so fainter edge smoothing is ignored.
        for (int y = 44; y < 64; ++y)
            for (int x = 0; x < 100; ++x)
                if (qGray(thumb.pixel(x, y)) < 200) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        QVERIFY2(right >= 0, "no caption drawn");
        QVERIFY2(left >= 4 && right <= 95, qPrintable(QStringLiteral("caption from x %1 to %2").arg(left).arg(right)));
    }
};

QTEST_MAIN(TestSkinIcons)
#include "test_skinicons.moc"
