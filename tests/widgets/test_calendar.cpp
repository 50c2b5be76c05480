/*
 * Checks the date and time field and its pop-up calendar, both alone and together. Day, page and
 * time are chosen in the calendar, and OK is what carries them into the field; the field in turn
 * hands its own day and time to a calendar it builds only on first use. Mouse tests need the field
 * on screen at a known size, so they go through ShowAtStart and work out click points from the
 * font, the field's size or the style. Expected values are full dates and times, so a change in
 * the wrong section shows up too.
 */
#include "widgetfixture.h"

#include "widgets/defdatetimeedit.h"
#include "widgets/definecalendar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTimeEdit>

namespace {
QDateTime Start()
{
    return QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0));
}

// A query field on screen at its page size, holding Start().
bool ShowAtStart(DefDateTimeEdit& edit)
{
    edit.resize(220, 23);
    edit.show();
    edit.setDateTime(Start());
    return QTest::qWaitForWindowExposed(&edit);
}

// The field's drop-down arrow, which opens the calendar.
QRect Arrow(DefDateTimeEdit& edit)
{
    // A date edit with a calendar pop-up is laid out like an editable combo box, so the style is
    // asked for a combo box arrow, in the field's own coordinates.
    QStyleOptionComboBox opt;
    opt.initFrom(&edit);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    return edit.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, &edit);
}
} // namespace

class TestCalendar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
    }

    // The range runs from 2000-01-01 to 2050-01-01: 51 years, with an index of year minus 2000,
    // but only one day in 2050. For a date outside it the checks only bound the result; they do
    // not fix which day is then selected.
    void yearBoxHoldsTheRange()
    {
        DefineCalendar cal;
        QCOMPARE(cal.YearBox()->count(), 51);
        QCOMPARE(cal.YearBox()->itemText(0), QString("2000"));
        QCOMPARE(cal.YearBox()->itemText(50), QString("2050"));
        QCOMPARE(cal.MonthBox()->count(), 12);
        QCOMPARE(cal.MonthBox()->itemText(0), QString("January"));
        cal.setSelectedDate(QDate(2050, 1, 2));
        QVERIFY(cal.selectedDate() <= QDate(2050, 1, 1));
        cal.setSelectedDate(QDate(1999, 12, 31));
        QVERIFY(cal.selectedDate() >= QDate(2000, 1, 1));
    }

    // The arrows stop at their ends instead of wrapping: month back from January 2020 stays there
    // rather than going to December 2019, and the year arrows hold at 2000 and 2050.
    void arrows_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::newRow("year back") << QDate(2020, 6, 1) << "yearBack" << 2019 << 6;
        QTest::newRow("year forward") << QDate(2020, 6, 1) << "yearForward" << 2021 << 6;
        QTest::newRow("year back at 2000") << QDate(2000, 3, 1) << "yearBack" << 2000 << 3;
        QTest::newRow("year forward at 2050") << QDate(2050, 1, 1) << "yearForward" << 2050 << 1;
        QTest::newRow("month back") << QDate(2020, 6, 1) << "monthBack" << 2020 << 5;
        QTest::newRow("month back in January") << QDate(2020, 1, 1) << "monthBack" << 2020 << 1;
        QTest::newRow("month forward in December") << QDate(2020, 12, 1) << "monthForward" << 2020 << 12;
        QTest::newRow("month forward") << QDate(2020, 11, 1) << "monthForward" << 2020 << 12;
    }

    void arrows()
    {
        QFETCH(QDate, start);
        QFETCH(QString, arrow);
        QFETCH(int, year);
        QFETCH(int, month);
        DefineCalendar cal;
        cal.setSelectedDate(start);
        cal.setCurrentPage(start.year(), start.month());
        QCOMPARE(cal.YearBox()->currentText(), QString::number(start.year()));
        QPushButton* button = arrow == "yearBack" ? cal.YearBack()
            : arrow == "yearForward"              ? cal.YearForward()
            : arrow == "monthBack"                ? cal.MonthBack()
                                                  : cal.MonthForward();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(cal.yearShown(), year);
        QCOMPARE(cal.monthShown(), month);
        QCOMPARE(cal.YearBox()->currentText(), QString::number(year));
        QCOMPARE(cal.MonthBox()->currentIndex(), month - 1);
    }

    // The link works both ways: moving the page updates the boxes, and choosing in a box turns the
    // page. Box indices count from zero, so March is 2, index 7 is August and year index 10 is
    // 2010.
    void boxesFollowThePage()
    {
        DefineCalendar cal;
        cal.setSelectedDate(QDate(2031, 3, 15));
        QCOMPARE(cal.YearBox()->currentText(), QString("2031"));
        QCOMPARE(cal.MonthBox()->currentIndex(), 2);
        cal.MonthBox()->setCurrentIndex(7);
        QCOMPARE(cal.monthShown(), 8);
        cal.YearBox()->setCurrentIndex(10);
        QCOMPARE(cal.yearShown(), 2010);
    }

    void okCarriesTheTimeIntoTheEdit()
    {
        DefDateTimeEdit edit;
        DefineCalendar* cal = edit.Calendar();
        // In spite of its name getDateTime takes a value and makes the field hold it, as the next
        // check shows.
        edit.getDateTime(QDateTime(QDate(2024, 2, 10), QTime(8, 0, 0)));
        QCOMPARE(edit.dateTime(), QDateTime(QDate(2024, 2, 10), QTime(8, 0, 0)));
        QCOMPARE(edit.displayFormat(), QString("yyyy-MM-dd HH:mm:ss"));

        QSignalSpy finished(cal, &DefineCalendar::setFinished);
        cal->setSelectedDate(QDate(2024, 5, 20));
        cal->TimeEdit()->setTime(QTime(13, 45, 30));
        // Selecting a day alone does not carry the time field's time.
        QCOMPARE(edit.time(), QTime(8, 0, 0));
        QCOMPARE(finished.count(), 0);
        // OK carries the day and the time over together and sends setFinished once. Until then the
        // field keeps 08:00:00 although the calendar's time field reads 13:45:30.
        QTest::mouseClick(cal->OkButton(), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(edit.dateTime(), QDateTime(QDate(2024, 5, 20), QTime(13, 45, 30)));
        QCOMPARE(edit.minimumDate(), QDate(2000, 1, 1));
        QCOMPARE(edit.maximumDate(), QDate(2050, 1, 1));
    }

    // Picking a day in the pop-up keeps the time the field holds: the one the operator set, the
    // start of the day in a field never set, the end of the day where the page set that.
    void pickingADayKeepsTheTime_data()
    {
        QTest::addColumn<QTime>("set");
        QTest::addColumn<QTime>("expected");
        QTest::newRow("operator's time") << QTime(8, 15, 0) << QTime(8, 15, 0);
        QTest::newRow("never set") << QTime() << QTime(0, 0, 0);
        QTest::newRow("end of the day") << QTime(23, 59, 59) << QTime(23, 59, 59);
    }

    void pickingADayKeepsTheTime()
    {
        QFETCH(QTime, set);
        DefDateTimeEdit edit;
        if (set.isValid())
            edit.getDateTime(QDateTime(QDate(2024, 2, 10), set));
        DefineCalendar* cal = edit.Calendar();
        cal->setSelectedDate(QDate(2024, 2, 9));
        // OK writes the calendar's time field into the edit, so the time survives only if that
        // field was first filled from the edit. Left at 00:00:00, it would turn 08:15:00 into
        // midnight.
        QTest::mouseClick(cal->OkButton(), Qt::LeftButton);
        QCOMPARE(edit.date(), QDate(2024, 2, 9));
        QTEST(edit.time(), "expected");
    }

    // A click on a section of the text and a typed number set that section: the click takes the
    // whole section, so the digits replace it instead of being put beside the old ones.
    void typingAfterAClick_data()
    {
        QTest::addColumn<QString>("before"); // the text before the clicked section
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2026, 12, 14);
        // Each row starts from 2026-12-14 14:05:09. Here 7 replaces the whole 14 and gives
        // 07:05:09; the unchanged minute and second show that the click chose the right section.
        QTest::newRow("hour") << "2026-12-14 "
                              << "7" << QDateTime(day, QTime(7, 5, 9));
        QTest::newRow("two-digit hour") << "2026-12-14 "
                                        << "21" << QDateTime(day, QTime(21, 5, 9));
        QTest::newRow("minute") << "2026-12-14 14:"
                                << "42" << QDateTime(day, QTime(14, 42, 9));
        QTest::newRow("day") << "2026-12-"
                             << "9" << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 9));
    }

    void typingAfterAClick()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        DefDateTimeEdit edit;
        QVERIFY(ShowAtStart(edit));
        edit.setDateTime(QDateTime(QDate(2026, 12, 14), QTime(14, 5, 9)));
        QCOMPARE(edit.text(), QStringLiteral("2026-12-14 14:05:09"));
        // Inside the section's first digit, measured from where the text starts.
        QLineEdit* line = edit.findChild<QLineEdit*>();
        QVERIFY(line);
        const QFontMetrics fm = line->fontMetrics();
        // (a line edit keeps 2 pixels before its text)
        const int startX = line->geometry().left() + line->textMargins().left() + 2;
        // The width of the text before the section leads to its first digit, and half a digit more
        // lands inside it. For the minute row that is the width of "2026-12-14 14:" plus half of a
        // "1".
        const int x = startX + fm.horizontalAdvance(before) + fm.horizontalAdvance(QStringLiteral("1")) / 2;
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(x, edit.height() / 2));
        QTest::keyClicks(&edit, typed);
        // A single typed digit may still be waiting for a second one, so Tab leaves the section
        // and settles a lone 7 or 9 as the whole number.
        QTest::keyClick(&edit, Qt::Key_Tab);
        QTEST(edit.dateTime(), "expected");
    }

    // A click on the field's border or padding must not change the date (Qt takes the combo frame
    // of a pop-up field for the spin box's up button); a click on the text picks a section, and
    // the drop-down arrow still opens the calendar.
    void clickOnTheFrameChangesNothing_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("left edge") << QStringLiteral("left");
        QTest::newRow("top edge") << QStringLiteral("top");
        QTest::newRow("bottom edge") << QStringLiteral("bottom");
    }

    void clickOnTheFrameChangesNothing()
    {
        QFETCH(QString, where);
        DefDateTimeEdit edit;
        QVERIFY(ShowAtStart(edit));
        const QDateTime start = Start();
        // At 220 by 23 these points are (2, 11), (55, 1) and (55, 21), all well away from the
        // drop-down arrow.
        const QPoint at = where == QLatin1String("left") ? QPoint(2, edit.height() / 2)
            : where == QLatin1String("top")              ? QPoint(edit.width() / 4, 1)
                                                         : QPoint(edit.width() / 4, edit.height() - 2);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(edit.dateTime(), start);
        QVERIFY(!edit.Calendar()->isVisible());
    }

    void clickOnTheTextPicksASection()
    {
        DefDateTimeEdit edit;
        QVERIFY(ShowAtStart(edit));
        const QDateTime start = Start();
        // The year is first: a click at the start of the text, then Down, is a year back.
        const int textLeft = edit.fontMetrics().horizontalAdvance(QStringLiteral("2")) + 6;
        // The click may only choose the section, not change the value. Down then acts on the year
        // and turns 2026-12-14 into 2025-12-14.
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(textLeft, edit.height() / 2));
        QCOMPARE(edit.dateTime(), start);
        QTest::keyClick(&edit, Qt::Key_Down);
        QCOMPARE(edit.dateTime(), start.addYears(-1));

        const QRect arrow = Arrow(edit);
        QVERIFY(!arrow.isEmpty());
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, arrow.center());
        QTRY_VERIFY_WITH_TIMEOUT(edit.Calendar()->isVisible(), 5000);
        QCOMPARE(edit.dateTime(), start.addYears(-1));
    }

    // The field comes without its calendar (a few dozen widgets a field, two a query page); the
    // first open builds ours, never Qt's plain one, and a day picked in it reaches the field.
    void calendarBuiltWhenItFirstOpens_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("arrow") << QStringLiteral("arrow");
        QTest::newRow("asked for") << QStringLiteral("asked");
    }
    void calendarBuiltWhenItFirstOpens()
    {
        QFETCH(QString, how);
        // Read before the field is made, and the current date is read again in the check, so a run
        // across midnight passes with either day.
        const QDate today = QDate::currentDate();
        DefDateTimeEdit edit;
        // A new field holds today at the start of the day, its calendar unbuilt.
        QVERIFY(edit.date() == today || edit.date() == QDate::currentDate());
        QCOMPARE(edit.time(), QTime(0, 0, 0));
        QVERIFY(ShowAtStart(edit));
        edit.setTime(QTime(9, 30, 0));
        // CalendarBuilt only looks, while Calendar() builds on demand, so nothing may call
        // Calendar() before these checks.
        QVERIFY(!edit.CalendarBuilt());
        QVERIFY(edit.findChildren<QCalendarWidget*>().isEmpty());
        const qsizetype widgets = edit.findChildren<QWidget*>().size();
        QVERIFY2(widgets < 10, qPrintable(QString::number(widgets)));

        // One row opens the pop-up with the mouse; the other makes no click and relies on the
        // Calendar() call below to build it.
        if (how == QLatin1String("arrow")) {
            QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, Arrow(edit).center());
            QVERIFY(edit.CalendarBuilt());
            QTRY_VERIFY_WITH_TIMEOUT(edit.Calendar()->isVisible(), 5000);
        }
        DefineCalendar* cal = edit.Calendar();
        const QList<QCalendarWidget*> calendars = edit.findChildren<QCalendarWidget*>();
        // A single calendar that is the very object Calendar() returns shows that no plain Qt one
        // was made beside it.
        QCOMPARE(calendars.size(), 1);
        QCOMPARE(calendars.first(), cal);
        // A calendar built late has to pick up what the field already holds: the day from Start()
        // and the 09:30:00 set before the calendar existed.
        QCOMPARE(cal->selectedDate(), Start().date());
        QCOMPARE(cal->TimeEdit()->time(), QTime(9, 30, 0));
        QCOMPARE(cal->minimumDate(), DefineCalendar::FirstDate());
        QCOMPARE(cal->maximumDate(), DefineCalendar::LastDate());
        cal->setSelectedDate(QDate(2026, 11, 3));
        QTest::mouseClick(cal->OkButton(), Qt::LeftButton);
        QCOMPARE(edit.dateTime(), QDateTime(QDate(2026, 11, 3), QTime(9, 30, 0)));
        // After the arrow this waits for OK to close the pop-up; in the other row it was never
        // opened, so the check passes at once.
        QTRY_VERIFY_WITH_TIMEOUT(!cal->isVisible(), 5000);
        QCOMPARE(edit.findChildren<QCalendarWidget*>().size(), 1);
    }

    void clearAndToday()
    {
        DefineCalendar cal;
        QSignalSpy finished(&cal, &DefineCalendar::setFinished);
        cal.setSelectedDate(QDate(2010, 4, 4));
        cal.TimeEdit()->setTime(QTime(9, 9, 9));
        // Clear resets only the time and leaves the selected day. Neither it nor Today sends
        // setFinished, so the choice stays open until OK.
        QTest::mouseClick(cal.ClearButton(), Qt::LeftButton);
        QCOMPARE(cal.TimeEdit()->time(), QTime(0, 0, 0));
        QCOMPARE(cal.selectedDate(), QDate(2010, 4, 4));

        const QDateTime before = QDateTime::currentDateTime();
        QTest::mouseClick(cal.TodayButton(), Qt::LeftButton);
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(cal.selectedDate() == before.date() || cal.selectedDate() == after.date());
        QCOMPARE(cal.monthShown(), cal.selectedDate().month());
        QCOMPARE(cal.YearBox()->currentText(), QString::number(cal.selectedDate().year()));
        const QTime t = cal.TimeEdit()->time();
        // A time held in whole seconds can lie just before the first stamp: a click at
        // 10:00:05.700 may read 10:00:05. One second of slack covers that, and a change of date
        // during the click makes the comparison meaningless, so it is let through.
        QVERIFY(t >= before.time().addSecs(-1) || before.date() != after.date());
        QCOMPARE(finished.count(), 0);
    }

    void selectedDayIsPaintedInTheSkinColour_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("dark") << 1 << QColor(198, 1, 35);
        QTest::newRow("light") << 2 << QColor(0, 120, 215);
    }

    void selectedDayIsPaintedInTheSkinColour()
    {
        QFETCH(int, skin);
        QFETCH(QColor, fill);
        // Selected before the calendar is built and painted, so the fill is the one of this skin
        // from the first paint on.
        widgetfixture::SelectSkin(skin);
        DefineCalendar cal;
        cal.setSelectedDate(QDate(2024, 5, 15));
        cal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cal));
        const QImage image = cal.grab().toImage();
        bool found = false;
        // The place of the day's cell need not be known: the scan stops at the first pixel of
        // exactly the expected colour.
        for (int y = 0; y < image.height() && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x)
                found = image.pixelColor(x, y) == fill;
        QVERIFY(found);
        widgetfixture::SelectSkin(1);
    }
};

QTEST_MAIN(TestCalendar)
#include "test_calendar.moc"
