/*
 * Checks a splitter that remembers the width of its first pane in Config.ini under a key given at
 * construction. Shown builds such a splitter, Drag moves its handle with mouse events, and the
 * tests compare the pane sizes on screen with the value in the file. The file is shared by the
 * tests, so each one sets or removes its own keys before it builds a splitter.
 */
#include "widgetfixture.h"

#include "widgets/keptsplitter.h"

#include <QSettings>
#include <QSplitterHandle>

namespace {
QString ConfigFile()
{
    return CAppContext::GetInstance()->strDataFolder + QStringLiteral("/Config.ini");
}

// A left-button drag of the handle by dx pixels, in two moves, as the screen sees it.
void Drag(QWidget* handle, int dx)
{
    // The grip is held in screen coordinates because the handle itself moves while it is dragged.
    // Each event converts the screen point back to the handle's current local position; a fixed
    // local point would drift along with the handle.
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    const QPoint start = handle->mapToGlobal(grip);
    auto send = [&](QEvent::Type type, int by) {
        // Qt reports the buttons still held apart from the one that changed: a release holds none,
        // and a move changes none while the left one stays down.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                                         : Qt::MouseButtons(Qt::LeftButton);
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const QPoint global = start + QPoint(by, 0);
        QMouseEvent event(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), changed, held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, 0);
    send(QEvent::MouseMove, dx / 2);
    send(QEvent::MouseMove, dx);
    send(QEvent::MouseButtonRelease, dx);
}

// Two panes in a shown splitter of that key, 1000 pixels wide.
std::unique_ptr<CKeptSplitter> Shown(const QString& key)
{
    // With these numbers the width is 210 when nothing is kept, and a kept width is held between
    // 210 and 420.
    auto splitter = std::make_unique<CKeptSplitter>(key, 210, 210, 420);
    // The splitter takes ownership of the panes, so they go when it is destroyed.
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    splitter->Restore();
    splitter->resize(1000, 300);
    splitter->show();
    return splitter;
}
} // namespace

class TestKeptSplitter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        QVERIFY(!CAppContext::GetInstance()->strDataFolder.isEmpty());
    }

    void keptWidthWithinBounds_data()
    {
        QTest::addColumn<QVariant>("kept");
        QTest::addColumn<int>("width");
        QTest::newRow("nothing kept") << QVariant() << 210;
        QTest::newRow("kept wider") << QVariant(300) << 300;
        QTest::newRow("below the least") << QVariant(90) << 210;
        QTest::newRow("beyond the most") << QVariant(900) << 420;
        // Text that does not convert to a number gives the same 210 as no entry at all.
        QTest::newRow("not a number") << QVariant(QStringLiteral("wide")) << 210;
    }
    void keptWidthWithinBounds()
    {
        QFETCH(QVariant, kept);
        QFETCH(int, width);
        {
            // The settings object lives in its own block so that its destructor has written the
            // file before the splitter is built.
            QSettings settings(ConfigFile(), QSettings::IniFormat);
            // An invalid QVariant stands for "no entry", so any value left by an earlier row has
            // to be removed.
            if (kept.isValid())
                settings.setValue(QStringLiteral("Page/TreeWidth"), kept);
            else
                settings.remove(QStringLiteral("Page/TreeWidth"));
        }
        auto splitter = Shown(QStringLiteral("Page/TreeWidth"));
        QVERIFY(QTest::qWaitForWindowExposed(splitter.get()));
        QCOMPARE(splitter->KeptWidth(), width);
        QTRY_COMPARE(splitter->sizes().value(0), width);
        // The second pane gets what is left: for a kept 300 that is 700 less the handle's width.
        QCOMPARE(splitter->sizes().value(1), 1000 - width - splitter->handleWidth());
    }

    // Dragging the handle keeps the new width for the next splitter of that key only.
    void dragKeepsTheWidthForItsKey()
    {
        {
            QSettings settings(ConfigFile(), QSettings::IniFormat);
            settings.remove(QStringLiteral("Drag/TreeWidth"));
            settings.remove(QStringLiteral("Other/TreeWidth"));
        }
        auto splitter = Shown(QStringLiteral("Drag/TreeWidth"));
        QVERIFY(QTest::qWaitForWindowExposed(splitter.get()));
        QTRY_COMPARE(splitter->sizes().value(0), 210);
        // Qt numbers a handle by the pane to its right, so handle 1 lies between the two panes;
        // handle 0 is hidden.
        QSplitterHandle* handle = splitter->handle(1);
        QVERIFY(handle);
        Drag(handle, 80);
        QCOMPARE(splitter->sizes().value(0), 290);
        // The write follows the drag with a delay, so the file is read anew on each retry until
        // 210 + 80 = 290 appears.
        QTRY_COMPARE(QSettings(ConfigFile(), QSettings::IniFormat).value(QStringLiteral("Drag/TreeWidth")).toInt(),
                     290);

        auto again = Shown(QStringLiteral("Drag/TreeWidth"));
        QVERIFY(QTest::qWaitForWindowExposed(again.get()));
        QTRY_COMPARE(again->sizes().value(0), 290);
        auto other = Shown(QStringLiteral("Other/TreeWidth"));
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
        QTRY_COMPARE(other->sizes().value(0), 210);

        // Dragged beyond the most, the width kept is the most.
        Drag(handle, 500);
        // 290 + 500 would be 790, so the pane stops at 420.
        QCOMPARE(splitter->sizes().value(0), 420);
        QTRY_COMPARE(QSettings(ConfigFile(), QSettings::IniFormat).value(QStringLiteral("Drag/TreeWidth")).toInt(),
                     420);

        // Written once the handle rests; a splitter closed before that writes it as it goes.
        Drag(handle, -100);
        // The drag starts from the handle's present place: 420 - 100 = 320.
        QCOMPARE(splitter->sizes().value(0), 320);
        splitter.reset();
        // This is compared once, without retries: the destructor must have written the pending
        // width by the time it returns.
        QCOMPARE(QSettings(ConfigFile(), QSettings::IniFormat).value(QStringLiteral("Drag/TreeWidth")).toInt(), 320);
    }
};

QTEST_MAIN(TestKeptSplitter)
#include "test_keptsplitter.moc"
