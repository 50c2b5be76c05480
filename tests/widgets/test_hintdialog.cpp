#include "widgetfixture.h"

#include "widgets/hintdialog.h"
#include "widgets/cpuandram.h"
#include "widgets/waitingdialog.h"

#include <QEnterEvent>
#include <QPointer>
#include <QPushButton>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

namespace {
using widgetfixture::Enter;
using widgetfixture::Leave;
} // namespace

class TestHintDialog : public QObject
{
    Q_OBJECT
    widgetfixture::FakeClock m_clock;

    // A notice on the fake clock, shown at the clock's current time.
    CHintDialog* ShowNotice(int kind = 0, const QString& text = "Saved.")
    {
        auto* hint = new CHintDialog();
        hint->SetClock(m_clock.Fn());
        hint->AddHint(text, kind);
        hint->ShowHint();
        return hint;
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(2);
    }

    void folderOfPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::newRow("slashes") << "D:/rec/a.mp4"
                                 << "D:/rec";
        QTest::newRow("last separator a slash") << "E:\\x\\y/z.avi"
                                                << "E:\\x\\y";
        QTest::newRow("last separator a backslash") << "E:/x/y\\z.avi"
                                                    << "E:/x/y";
        QTest::newRow("no separator") << "Download finished"
                                      << "Download finished";
        QTest::newRow("unix path") << "/home/op/rec/ch1.mp4"
                                   << "/home/op/rec";
    }

    void folderOfPath()
    {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QCOMPARE(CHintDialog::FolderOfPath(text), folder);
    }

    // A long notice grows downwards, never wider than its lines may be: broken at spaces, a path
    // after its separators, a name with neither where it must; nothing is lost or added.
    void wrapText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << "The settings were saved." << 1;
        QTest::newRow("sentence")
            << "The local recording of IPC-Front CH1 could not go on after its stream came back: the record "
               "folder's disk is full or cannot be read."
            << 2;
        QTest::newRow("path") << "Recording stopped: /home/operator/Lumora/Record/IPC-Front/"
                                 "CH1_20261216_101500_and_a_long_name_of_its_own.mp4 could not be written on."
                              << 2;
        QTest::newRow("name without separators") << QString(120, QLatin1Char('x')) << 2;
        QTest::newRow("lines of its own") << "First line\nSecond line" << 2;
    }
    void wrapText()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        const QFontMetrics metrics(QApplication::font());
        const int width = CHintDialog::kMaxTextWidth;
        const QString wrapped = CHintDialog::WrapText(metrics, text, width);
        const QStringList shown = wrapped.split(QLatin1Char('\n'));
        QVERIFY2(shown.size() >= lines, qPrintable(wrapped));
        for (const QString& line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        QCOMPARE(QString(wrapped).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                 QString(text).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));
        // Shown whole, its tool tip holding the text as it was given.
        auto* hint = new CHintDialog();
        hint->SetClock(m_clock.Fn());
        hint->AddHint(text, 0);
        auto* button = hint->findChild<QPushButton*>("hinttext");
        QCOMPARE(button->toolTip(), text);
        QVERIFY(button->sizeHint().width() <= width + 60);
        delete hint;
    }

    void slidesIntoTheCornerThenFadesAndDeletesItself()
    {
        m_clock.now = 1000000;
        QPointer<CHintDialog> hint = ShowNotice();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(hint->SlideStart().y(), area.bottom());
        QCOMPARE(hint->SlideEnd().y(), area.bottom() - hint->height());
        QCOMPARE(hint->SlideEnd().x(), area.right() - hint->width());
        QCOMPARE(hint->geometry().y(), area.bottom());

        m_clock.now += 500;
        hint->Tick();
        const int halfway = (hint->SlideStart().y() + hint->SlideEnd().y()) / 2;
        QVERIFY(qAbs(hint->geometry().y() - halfway) <= 1);
        m_clock.now += 500;
        hint->Tick();
        QCOMPARE(hint->geometry().topLeft(), hint->SlideEnd().topLeft());
        QCOMPARE(hint->windowOpacity(), 1.0);

        m_clock.now += 4500; // 5.5 s: half faded
        hint->Tick();
        QVERIFY(qAbs(hint->windowOpacity() - 0.5) < 0.02);
        QVERIFY(hint->isVisible());

        m_clock.now += 500; // 6 s: closed and deleted
        hint->Tick();
        QTRY_VERIFY(hint.isNull());
    }

    // Given a corner of a widget (the part of a page it may cover), the notice stands wholly
    // inside the widget in that corner at once: no slide across what lies below it.
    void aNoticeGivenACornerStaysInIt_data()
    {
        QTest::addColumn<int>("corner");
        QTest::newRow("bottom right") << int(Qt::BottomRightCorner);
        QTest::newRow("top right") << int(Qt::TopRightCorner);
        QTest::newRow("top left") << int(Qt::TopLeftCorner);
        QTest::newRow("bottom left") << int(Qt::BottomLeftCorner);
    }
    void aNoticeGivenACornerStaysInIt()
    {
        QFETCH(int, corner);
        m_clock.now = 1500000;
        QWidget page;
        page.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        auto* within = new QWidget(&page);
        within->setGeometry(20, 10, page.width() - 40, page.height() - 80);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QPointer<CHintDialog> hint = new CHintDialog(&page);
        hint->SetClock(m_clock.Fn());
        hint->AddHint("Saved.", 0);
        hint->SetCorner(within, Qt::Corner(corner));
        hint->ShowHint();
        const QRect inside(within->mapToGlobal(QPoint(0, 0)), within->size());
        QCOMPARE(hint->SlideStart(), hint->SlideEnd());
        QCOMPARE(hint->geometry(), hint->SlideEnd());
        const QRect shown = hint->frameGeometry();
        QVERIFY(inside.contains(shown));
        const QPoint expected = corner == Qt::BottomRightCorner ? inside.bottomRight()
            : corner == Qt::TopRightCorner                      ? inside.topRight()
            : corner == Qt::TopLeftCorner                       ? inside.topLeft()
                                                                : inside.bottomLeft();
        const QPoint at = corner == Qt::BottomRightCorner ? shown.bottomRight()
            : corner == Qt::TopRightCorner                ? shown.topRight()
            : corner == Qt::TopLeftCorner                 ? shown.topLeft()
                                                          : shown.bottomLeft();
        QCOMPARE(at, expected);
        m_clock.now += 6000;
        hint->Tick();
        QTRY_VERIFY(hint.isNull());
    }

    // A notice asked for over controls rises in its column just above them; one clear of them,
    // or with no clear place below the area's top, stays where it was asked for.
    void clearOfControls_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QList<QRect>>("controls");
        QTest::addColumn<QRect>("expected");
        const QRect corner(880, 700, 400, 100);
        QTest::newRow("nothing below") << corner << QList<QRect>{} << corner;
        QTest::newRow("controls beside it") << corner << QList<QRect>{QRect(500, 760, 300, 24)} << corner;
        QTest::newRow("over a tool bar") << corner << QList<QRect>{QRect(380, 760, 24, 22), QRect(1100, 760, 24, 22)}
                                         << QRect(880, 656, 400, 100);
        QTest::newRow("over a tool bar and the bar above it")
            << corner << QList<QRect>{QRect(1100, 760, 24, 22), QRect(375, 708, 790, 46)} << QRect(880, 604, 400, 100);
        QTest::newRow("no clear place up to the top") << corner << QList<QRect>{QRect(0, 0, 1280, 800)} << corner;
    }

    void clearOfControls()
    {
        QFETCH(QRect, place);
        QFETCH(QList<QRect>, controls);
        QFETCH(QRect, expected);
        QCOMPARE(CHintDialog::ClearOf(place, controls, QRect(0, 0, 1280, 800)), expected);
    }

    // Over a window whose buttons lie in the screen's corner the notice comes to rest above them,
    // over the window's picture; it is as tall as its row, without an empty part below it.
    void noticeRestsClearOfTheControlsBelowIt()
    {
        m_clock.now = 1400000;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget page;
        page.setGeometry(area.adjusted(area.width() / 4, area.height() / 4, 0, 0));
        auto* picture = new QFrame(&page);
        picture->setGeometry(0, 0, page.width(), page.height() - 40);
        auto* button = new QPushButton(QStringLiteral("Full screen"), &page);
        button->setGeometry(page.width() - 120, page.height() - 32, 110, 24);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QPointer<CHintDialog> hint = ShowNotice(0, "Added to the download list.");
        m_clock.now += 1500;
        hint->Tick();
        const QRect shown = hint->geometry();
        const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(!shown.intersects(buttonRect), "the notice lies over the page's button");
        QCOMPARE(shown.right(), area.right() - 1);
        QVERIFY(shown.bottom() < buttonRect.top());
        QVERIFY(shown.bottom() >= buttonRect.top() - 1 - 2 * CHintDialog::kControlGap);
        auto* text = hint->findChild<QPushButton*>("hinttext");
        const int below = hint->height() - (text->mapTo(hint, QPoint(0, 0)).y() + text->height());
        QVERIFY2(below <= 20, qPrintable(QStringLiteral("%1 pixels empty below the row").arg(below)));
        delete hint;
    }

    // Notices shown at once (a snapshot's path while the processor is busy) stack upwards
    // without covering each other; when the lower one ends, the upper one moves into the corner.
    void noticesStackWithoutCovering()
    {
        m_clock.now = 1500000;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QPointer<CHintDialog> busy = ShowNotice(2, "The processor is very busy.");
        QPointer<CHintDialog> saved = ShowNotice(1, "/home/op/Pictures/ch1.jpg");
        QPointer<CHintDialog> added = ShowNotice(0, "Device added.");
        const QList<QPointer<CHintDialog>> notices{busy, saved, added};
        // Through the slide and after it, no two cover each other.
        for (int step = 0; step < 3; ++step) {
            for (const QPointer<CHintDialog>& n : notices)
                n->Tick();
            for (int i = 0; i < notices.size(); ++i)
                for (int j = i + 1; j < notices.size(); ++j)
                    QVERIFY2(
                        !notices[i]->geometry().intersects(notices[j]->geometry()),
                        qPrintable(QStringLiteral("notices %1 and %2 overlap at step %3").arg(i).arg(j).arg(step)));
            m_clock.now += 500;
        }
        QCOMPARE(busy->geometry().bottom(), area.bottom() - 1);
        QVERIFY(saved->geometry().bottom() < busy->geometry().top());
        QVERIFY(added->geometry().bottom() < saved->geometry().top());
        // The lowest ends: the others move down, still apart.
        busy->close();
        QTRY_VERIFY(busy.isNull());
        saved->Tick();
        added->Tick();
        QCOMPARE(saved->geometry().bottom(), area.bottom() - 1);
        QVERIFY(added->geometry().bottom() < saved->geometry().top());
        delete saved;
        delete added;
    }

    // More notices at once than the screen's height holds: the oldest end early, so the stack
    // never reaches above the screen's top edge, and the newest always shows.
    void aStackTallerThanTheScreenDropsItsOldest()
    {
        m_clock.now = 1700000;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QList<QPointer<CHintDialog>> notices;
        for (int i = 0; i < 60; ++i) {
            notices << ShowNotice(0, QStringLiteral("Device %1 added.").arg(i));
            QVERIFY(notices.last()->isVisible());
        }
        m_clock.now += 1500; // the slides are over
        int shown = 0;
        bool endedBefore = true; // the ended ones are the oldest: none shows before one ended
        for (const QPointer<CHintDialog>& n : notices) {
            const bool visible = n && n->isVisible();
            QVERIFY2(visible || endedBefore, "a notice ended while an older one still shows");
            endedBefore = endedBefore && !visible;
            if (!visible)
                continue;
            n->Tick();
            ++shown;
            QVERIFY2(area.contains(n->geometry()),
                     qPrintable(
                         QStringLiteral("%1 outside the screen").arg(n->findChild<QPushButton*>("hinttext")->text())));
        }
        QVERIFY(shown >= 2);
        QVERIFY(shown < notices.size());
        for (const QPointer<CHintDialog>& n : notices)
            delete n.data();
    }

    void hoverHoldsItAndLeavingRestartsTheCountdown()
    {
        m_clock.now = 2000000;
        QPointer<CHintDialog> hint = ShowNotice();
        m_clock.now += 5500; // mid-fade
        hint->Tick();
        QVERIFY(hint->windowOpacity() < 0.9);
        Enter(hint);
        QCOMPARE(hint->windowOpacity(), 1.0);
        m_clock.now += 60000; // resting on it for a minute
        hint->Tick();
        QVERIFY(!hint.isNull());
        QCOMPARE(hint->windowOpacity(), 1.0);

        Leave(hint);
        m_clock.now += 5000;
        hint->Tick();
        QCOMPARE(hint->windowOpacity(), 1.0);
        m_clock.now += 999;
        hint->Tick();
        QVERIFY(!hint.isNull());
        m_clock.now += 1;
        hint->Tick();
        QTRY_VERIFY(hint.isNull());
    }

    void noLongerRemindSignalsAndEndsEvenWhileHovered()
    {
        m_clock.now = 3000000;
        QPointer<CHintDialog> hint = ShowNotice(2, "CPU load is high.");
        QSignalSpy spy(hint.data(), &CHintDialog::sig_hintbutton_click);
        Enter(hint); // the countdown is stopped: only the button can end it
        auto* remind = hint->findChild<QPushButton*>("hintremind");
        QVERIFY(remind);
        QCOMPARE(remind->text(), QString("Don't remind me again"));
        QTest::mouseClick(remind, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QTRY_VERIFY(hint.isNull());
    }

    void aNoticeNeverShownStillEnds()
    {
        QPointer<CHintDialog> hint = new CHintDialog();
        hint->SetClock(m_clock.Fn());
        hint->AddHint("Never shown", 0);
        // The countdown counts from creation, on the clock of that moment.
        m_clock.now = QDateTime::currentMSecsSinceEpoch() + CHintTimeline::kCloseMs - 1000;
        hint->Tick();
        QVERIFY(!hint.isNull());
        m_clock.now += 2000;
        hint->Tick();
        QTRY_VERIFY(hint.isNull());
    }

    void closeButtonEndsItToo()
    {
        QPointer<CHintDialog> hint = ShowNotice();
        hint->findChild<QToolButton*>("close")->click();
        QTRY_VERIFY(hint.isNull());
    }

    void folderButtonOpensTheNamedFolder()
    {
        auto* hint = new CHintDialog();
        hint->SetClock(m_clock.Fn());
        QString opened;
        hint->SetFolderOpener([&](const QString& folder) { opened = folder; });
        hint->AddHint("/tmp/downloads/ch1.mp4", 1);
        hint->ShowHint();
        auto* folder = hint->findChild<QPushButton*>("hintfolder");
        QVERIFY(folder);
        QTest::mouseClick(folder, Qt::LeftButton);
        QCOMPARE(opened, QDir::toNativeSeparators("/tmp/downloads"));
        hint->close();
    }

    void rowsStackWithASpacerEach()
    {
        auto* hint = new CHintDialog();
        hint->SetClock(m_clock.Fn());
        hint->AddHint("First", 0);
        hint->AddHint("Second", 0);
        auto* frame = hint->findChild<QFrame*>("Hintframe");
        QCOMPARE(frame->layout()->count(), 4);
        QVERIFY(frame->layout()->itemAt(1)->spacerItem());
        QVERIFY(frame->layout()->itemAt(3)->spacerItem());
        hint->ShowHint();
        const auto texts = hint->findChildren<QPushButton*>("hinttext");
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts[0]->mapTo(hint, QPoint()).y() < texts[1]->mapTo(hint, QPoint()).y());
        QCOMPARE(hint->Title(), QString("Notice"));
        hint->close();
    }

    // Under load the program opens a notice and the CPU meter by itself: neither may take the
    // keyboard from what the operator types, nor close the menu the operator has open. Runs on
    // a real X display (test_hintdialog_x11): the offscreen platform activates every window it
    // shows, whatever the window asks.
    void arrivingNoticeAndMeterLeaveTypingAndMenuAlone()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a window system that honours show-without-activating");
        QWidget main;
        auto* edit = new QLineEdit(&main);
        main.resize(300, 200);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        m_clock.now = 3000000;
        QPointer<CHintDialog> first = ShowNotice(2, "The processor is very busy.");
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &main);
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(QApplication::focusWidget(), "ab");
        QCOMPARE(edit->text(), QStringLiteral("ab"));

        QMenu menu(&main);
        menu.addAction(QStringLiteral("New group"));
        menu.popup(main.mapToGlobal(QPoint(20, 20)));
        QTRY_VERIFY(menu.isVisible());
        QPointer<CHintDialog> second = ShowNotice(2, "The memory is nearly full.");
        QVERIFY(QTest::qWaitForWindowExposed(second));
        CPUandRAM meter;
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        QCoreApplication::processEvents();
        QVERIFY(menu.isVisible());
        QCOMPARE(QApplication::activePopupWidget(), &menu);
        menu.close();
        QCOMPARE(QApplication::focusWidget(), edit);
        delete first;
        delete second;
    }

    void waitingGeometry_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("width");
        // side 32: outer 15, inner 6 -> length 9, 9 * 0.35 = 3
        QTest::newRow("32 uses 0.35") << 32 << 9 << 3;
        // side 35: outer 17, inner 6 -> length 11, 11 * 0.3 = 3
        QTest::newRow("35 uses 0.3") << 35 << 11 << 3;
        // side 100: outer 49, inner 19 -> length 30, 9
        QTest::newRow("100") << 100 << 30 << 9;
    }

    void waitingGeometry()
    {
        QFETCH(int, side);
        QFETCH(int, length);
        QFETCH(int, width);
        const auto g = CWaitingDialog::BarGeometry(side);
        QCOMPARE(g.length, length);
        QCOMPARE(g.width, width);
        QCOMPARE(g.radius, width / 2);
    }

    void waitingSpinsStepsAndStops()
    {
        QWidget host;
        host.resize(120, 120);
        auto* spinner = new CWaitingDialog(&host);
        spinner->setGeometry(10, 10, 80, 80);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        spinner->SetStepDelay(80); // stopped: starts nothing
        QVERIFY(!spinner->IsSpinning());
        spinner->StartSpin();
        spinner->StartSpin();
        QVERIFY(spinner->IsSpinning());
        QTRY_VERIFY(spinner->Angle() != 0);
        spinner->StopSpin();
        QVERIFY(!spinner->IsSpinning());
        const int stoppedAt = spinner->Angle();
        // Two of its steps pass on the same event loop: a timer left running would have turned it.
        QTimer steps;
        QSignalSpy stepped(&steps, &QTimer::timeout);
        steps.start(80);
        QTRY_VERIFY(stepped.count() >= 2);
        QCOMPARE(spinner->Angle(), stoppedAt);
        // Stopped and not shown when stopped: blank.
        const QImage blank = spinner->grab().toImage();
        spinner->SetShowWhenStopped(true);
        const QImage bars = spinner->grab().toImage();
        QVERIFY(blank != bars);
    }
};

QTEST_MAIN(TestHintDialog)
#include "test_hintdialog.moc"
