// The words a window says while it waits (a local file opening, a refused login with the time of
// its next try) and the search's word of a record disk that is not there, in both skins: each is
// translated, and shows whole where it is drawn, in the smallest grid windows too (the 64-window
// split of the main window at its least size).
#include "widgetfixture.h"

#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "media/videowidget.h"
#include "quadrix/quadrix.h"
#include "widgets/information.h"
#include "widgets/quadrixhost.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace {

QString Translated(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// A translation key shows as "Area.Words" with no space before its first dot.
bool LooksLikeAKey(const QString& text)
{
    const int dot = text.indexOf(QLatin1Char('.'));
    return dot > 0 && !text.left(dot).contains(QLatin1Char(' '));
}

struct Words
{
    QString name;
    QString text;
};

QVector<Words> WindowWords()
{
    const qint64 soon = QDateTime::currentSecsSinceEpoch() + 120;
    const qint64 tomorrow = QDateTime::currentSecsSinceEpoch() + 86400 + 600;
    return {
        {QStringLiteral("opening"), Translated("PlayBack.Opening the file")},
        {QStringLiteral("folder does not answer"),
         Translated("PlayBack.Waiting: the folder %1 does not answer yet; the file plays once it does.")
             .arg(QStringLiteral("/mnt/share/records"))},
        {QStringLiteral("wrong password"), CDeviceWindowNote::Text(CDeviceWindowNote::kRefused, 0)},
        {QStringLiteral("locked, next try today"), CDeviceWindowNote::Text(CDeviceWindowNote::kRefusedLocked, soon)},
        {QStringLiteral("locked, no try named"), CDeviceWindowNote::Text(CDeviceWindowNote::kRefusedLocked, 0)},
        {QStringLiteral("locked, next try tomorrow"),
         CDeviceWindowNote::Text(CDeviceWindowNote::kRefusedLocked, tomorrow)},
        {QStringLiteral("blacklisted, next try today"),
         CDeviceWindowNote::Text(CDeviceWindowNote::kRefusedBlacklisted, soon)},
        {QStringLiteral("blacklisted, next try tomorrow"),
         CDeviceWindowNote::Text(CDeviceWindowNote::kRefusedBlacklisted, tomorrow)},
    };
}

} // namespace

class TestWindowWords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        CQuadrixHost::Install();
    }
    void cleanupTestCase() { widgetfixture::SelectSkin(1); }

    void windowWordsShowWhole_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("split");
        QTest::addColumn<QSize>("size");
        for (int skin : {1, 2}) {
            const char* name = skin == 1 ? "dark" : "light";
            // The live grid of the main window at its least size, and at a 1280x800 screen's.
            QTest::addRow("%s, live 64 of 800x600", name) << skin << int(WND_TYPE_LIVE) << 75 << 64 << QSize(800, 600);
            QTest::addRow("%s, live 64 of 1000x700", name)
                << skin << int(WND_TYPE_LIVE) << 75 << 64 << QSize(1000, 700);
            QTest::addRow("%s, live 36 of 800x600", name) << skin << int(WND_TYPE_LIVE) << 75 << 36 << QSize(800, 600);
            QTest::addRow("%s, live 16 of 800x600", name) << skin << int(WND_TYPE_LIVE) << 75 << 16 << QSize(800, 600);
            QTest::addRow("%s, playback 9 of 640x480", name)
                << skin << int(WND_TYPE_PLAYBACK) << 9 << 9 << QSize(640, 480);
        }
    }
    void windowWordsShowWhole()
    {
        QFETCH(int, skin);
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(int, split);
        QFETCH(QSize, size);
        widgetfixture::SelectSkin(skin);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* grid = new CQuadrix(&window, _WND_TYPE(kind), count);
        layout->addWidget(grid);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        grid->SetShowWndNo(split);
        auto* video = qobject_cast<CVideoWidget*>(grid->GetHWND(split - 1));
        QVERIFY(video);
        QTRY_VERIFY(video->isVisible() && video->width() < size.width() / 2);
        for (const Words& words : WindowWords()) {
            QVERIFY2(!words.text.isEmpty() && !LooksLikeAKey(words.text), qPrintable(words.name + ": " + words.text));
            for (bool videoMode : {false, true}) {
                grid->ResetWnd(split - 1);
                video->SetVideoMode(videoMode);
                grid->SetMessage(split - 1, words.text);
                const QString why = QStringLiteral("%1 (%2) in %3x%4: ")
                                        .arg(words.name, videoMode ? QStringLiteral("video") : QStringLiteral("idle"))
                                        .arg(video->width())
                                        .arg(video->height());
                const QString shown = video->ShownText();
                QCOMPARE(shown, words.text);
                const QFont type = video->MessageFont();
                const QRect room = video->MessageRoom();
                const QRect needed = QFontMetrics(type).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, shown);
                QVERIFY2(room.contains(needed), qPrintable(why + shown));
                QVERIFY(QFontInfo(type).pixelSize() >= CVideoWidget::kLeastMessagePixels);
            }
        }
    }

    // A refused login says what the operator can do, as nothing of the program's own sends it
    // again: his Log in or Modify; sooner than the named time for a locked or blacklisted account.
    void refusalWordsSayWhatTheOperatorCanDo()
    {
        const QString again = Translated("Tip.Log in or Modify to try again.");
        const QString sooner = Translated("Tip.Log in to try now.");
        QVERIFY(!LooksLikeAKey(again) && !LooksLikeAKey(sooner));
        const qint64 soon = QDateTime::currentSecsSinceEpoch() + 120;
        for (int kind : {int(CDeviceWindowNote::kRefused), int(CDeviceWindowNote::kRefusedLocked),
                         int(CDeviceWindowNote::kRefusedBlacklisted)}) {
            QVERIFY2(CDeviceWindowNote::Text(kind, 0).endsWith(QLatin1Char(' ') + again),
                     qPrintable(QString::number(kind)));
            QVERIFY2(CDeviceWindowNote::Text(kind, soon).endsWith(QLatin1Char(' ') + sooner),
                     qPrintable(QString::number(kind)));
        }
        for (int kind : {int(CDeviceWindowNote::kDeleted), int(CDeviceWindowNote::kLoggedOut)})
            QVERIFY(!CDeviceWindowNote::Text(kind, 0).contains(again));
    }

    // The search's word of a record disk that is not there, with a long folder, in its message
    // box: translated, whole and inside the box in both skins.
    void missingDiskWordsShowWhole()
    {
        const QString folder = QStringLiteral("/media/operator/record-disk-two-2026/LumoraRecordings/Cameras");
        const QString text = CInitLanguage::GetInstance()
                                 ->Translate(QStringLiteral(
                                     "PlayBack.The disk of %1 is not there now (not mounted, or another disk in "
                                     "its place): its recordings are not listed, and stay in the index until it "
                                     "is back."))
                                 .arg(folder);
        QVERIFY(!LooksLikeAKey(text));
        QVERIFY(text.contains(folder));
        for (int skin : {1, 2}) {
            widgetfixture::SelectSkin(skin);
            CInformation box;
            box.SetText(text);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            auto* label = box.findChild<QLabel*>(QStringLiteral("labText"));
            if (!label) {
                const QList<QLabel*> labels = box.findChildren<QLabel*>();
                for (QLabel* l : labels)
                    if (l->text() == text)
                        label = l;
            }
            QVERIFY(label);
            QCOMPARE(label->text(), text);
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                                   Qt::TextWordWrap | Qt::AlignLeft, text);
            QVERIFY2(
                needed.width() <= label->contentsRect().width(),
                qPrintable(QStringLiteral("%1 wide in %2").arg(needed.width()).arg(label->contentsRect().width())));
            QVERIFY2(
                needed.height() <= label->contentsRect().height(),
                qPrintable(QStringLiteral("%1 high in %2").arg(needed.height()).arg(label->contentsRect().height())));
            // The label itself is inside the box (or its scroll area), not cut by it.
            QWidget* frame = label->parentWidget();
            while (frame && !qobject_cast<QScrollArea*>(frame) && frame != &box)
                frame = frame->parentWidget();
            if (frame == &box) {
                const QRect inBox(label->mapTo(&box, QPoint(0, 0)), label->size());
                QVERIFY2(box.rect().contains(inBox), "the text lies beyond its box");
            }
        }
    }
};

QTEST_MAIN(TestWindowWords)
#include "test_windowwords.moc"
