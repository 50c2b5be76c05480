// The arming schedule widgets offscreen: the mouse on a day bar of fixed width, painting that
// leaves the day alone, the week's set buttons and the section dialog.
#include <QtTest>

#include "widgetfixture.h"

#include "pages/alarmconfig/defencetimewidget.h"
#include "pages/alarmconfig/deftimeset.h"
#include "pages/alarmconfig/timewidget.h"
#include "widgets/messageseam.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace {

constexpr int kUnit = 4;
constexpr int kWidth = CTimeWidget::kMargin + 96 * kUnit;

int CellX(int cell)
{
    return CTimeWidget::kMargin + cell * kUnit + kUnit / 2;
}

QString Hms(int h, int m, int s)
{
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString Text(const DEFENCE_SECTION* day)
{
    QStringList out;
    for (int i = 0; i < 6; ++i)
        if (!day[i].IsEmpty())
            out << Hms(day[i].BeginHour, day[i].BeginMin, day[i].BeginSec) + QLatin1Char('-')
                    + Hms(day[i].EndHour, day[i].EndMin, day[i].EndSec);
    return out.join(QLatin1Char(' '));
}

DEFENCE_SECTION Sec(int bh, int bm, int bs, int eh, int em, int es)
{
    DEFENCE_SECTION s;
    s.BeginHour = bh;
    s.BeginMin = bm;
    s.BeginSec = bs;
    s.EndHour = eh;
    s.EndMin = em;
    s.EndSec = es;
    return s;
}

void Drag(QWidget* w, int fromCell, int toCell)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(fromCell), 10));
    for (int c = fromCell; c != toCell; c += toCell > fromCell ? 1 : -1)
        QTest::mouseMove(w, QPoint(CellX(c), 10));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(toCell), 10));
}

bool Green(const QColor& c)
{
    return c.green() > 120 && c.green() > c.red() + 40 && c.green() > c.blue() + 40;
}

} // namespace

class TestDefenceTimeWidget : public QObject
{
    Q_OBJECT
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        CMessageSeam::Install([this](const QString& t) { m_messages << t; });
    }

    void init() { m_messages.clear(); }

    // Press, moves and release on a bar of fixed width edit the day it points at.
    void mouseOnBar()
    {
        DEFENCE_SECTION day[6];
        CTimeWidget bar;
        bar.resize(kWidth, 30);
        bar.SetDay(day);
        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(32), 10));
        QCOMPARE(Text(day), QStringLiteral("08:00:00-08:15:00"));
        QVERIFY(bar.IsCellCovered(CellX(32)));
        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(32), 10));
        QCOMPARE(Text(day), QString());

        Drag(&bar, 32, 40);
        QCOMPARE(Text(day), QStringLiteral("08:00:00-10:00:00"));
        Drag(&bar, 52, 44); // right to left keeps the pressed cell
        QCOMPARE(Text(day), QStringLiteral("08:00:00-10:00:00 11:00:00-13:15:00"));
        Drag(&bar, 36, 38); // erase from an armed cell; the split's rest takes the next free slot
        QCOMPARE(Text(day), QStringLiteral("08:00:00-09:00:00 11:00:00-13:15:00 09:30:00-10:00:00"));
        // A drag past the right end reaches 24:00:00.
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(92), 10));
        QTest::mouseMove(&bar, QPoint(CellX(94), 10));
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(kWidth + 40, 10));
        QCOMPARE(Text(day), QStringLiteral("08:00:00-09:00:00 11:00:00-13:15:00 09:30:00-10:00:00 23:00:00-24:00:00"));
        // The right button does nothing.
        QTest::mouseClick(&bar, Qt::RightButton, Qt::NoModifier, QPoint(CellX(60), 10));
        QCOMPARE(Text(day), QStringLiteral("08:00:00-09:00:00 11:00:00-13:15:00 09:30:00-10:00:00 23:00:00-24:00:00"));
        QVERIFY(m_messages.isEmpty());
    }

    // A seventh section is refused with the message; the drag ends and the day stays.
    void refusal()
    {
        DEFENCE_SECTION day[6] = {Sec(8, 0, 0, 12, 0, 0),  Sec(13, 0, 0, 14, 0, 0), Sec(15, 0, 0, 16, 0, 0),
                                  Sec(17, 0, 0, 18, 0, 0), Sec(19, 0, 0, 20, 0, 0), Sec(21, 0, 0, 22, 0, 0)};
        const QString before = Text(day);
        CTimeWidget bar;
        bar.resize(kWidth, 30);
        bar.SetDay(day);
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(36), 10));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first(),
                 CInitLanguage::GetInstance()->Translate(
                     QStringLiteral("RecordPlan.The Period amount shall not be more than 6!")));
        QTest::mouseMove(&bar, QPoint(CellX(40), 10));
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(40), 10));
        QCOMPARE(Text(day), before);
        QCOMPARE(m_messages.size(), 1);
        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(90), 10));
        QCOMPARE(m_messages.size(), 2);
        QCOMPARE(Text(day), before);
    }

    // Bars too narrow for a pixel per cell, and bars without a day, take no edits.
    void narrowAndEmptyBars()
    {
        DEFENCE_SECTION day[6] = {Sec(8, 0, 0, 9, 0, 0)};
        CTimeWidget bar;
        bar.resize(60, 30);
        bar.SetDay(day);
        Drag(&bar, 0, 10);
        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        QCOMPARE(Text(day), QStringLiteral("08:00:00-09:00:00"));
        QVERIFY(!bar.grab().isNull());
        CTimeWidget none;
        none.resize(kWidth, 30);
        QTest::mouseClick(&none, Qt::LeftButton, Qt::NoModifier, QPoint(CellX(3), 10));
        QVERIFY(!none.grab().isNull());
        QVERIFY(m_messages.isEmpty());
    }

    // Painting draws a short section one pixel wide and leaves it as it is; 23:59:59 reaches the
    // end of the bar.
    void paintingReadsOnly()
    {
        DEFENCE_SECTION day[6] = {Sec(10, 30, 10, 10, 30, 40), Sec(20, 0, 0, 23, 59, 59)};
        CTimeWidget bar;
        const int width = CTimeWidget::kMargin + 96; // one pixel per cell
        bar.resize(width, 30);
        bar.SetDay(day);
        const QImage image = bar.grab().toImage();
        QCOMPARE(Text(day), QStringLiteral("10:30:10-10:30:40 20:00:00-23:59:59"));
        QVERIFY(Green(image.pixelColor(CTimeWidget::kMargin + 42, 15)));
        QVERIFY(!Green(image.pixelColor(CTimeWidget::kMargin + 43, 15)));
        QVERIFY(Green(image.pixelColor(CTimeWidget::kMargin + 95, 15)));
        QVERIFY(!Green(image.pixelColor(CTimeWidget::kMargin + 70, 15)));
    }

    // The week: Sunday's bar carries the scale; SetTimes packs each day; a set button opens the
    // dialog for its day and copies the accepted result to the days ticked.
    void week()
    {
        CDefenceTimeWidget week;
        week.resize(586, 400);
        DefenceTime times;
        times.Day[2][1] = Sec(9, 0, 0, 10, 0, 0); // after an empty section
        times.Day[2][3] = Sec(10, 0, 0, 11, 0, 0);
        week.SetTimes(&times);
        QCOMPARE(Text(times.Day[2]), QStringLiteral("09:00:00-11:00:00"));
        QVERIFY(!times.Day[2][0].IsEmpty());
        QVERIFY(week.Bar(0)->HasHourScale());
        QVERIFY(!week.Bar(3)->HasHourScale());
        QCOMPARE(week.Bar(4)->Day(), times.Day[4]);

        int runs = 0;
        week.SetDialogRunner([&](CDefTimeSet* dialog) {
            ++runs;
            [&] {
                QCOMPARE(dialog->CurrentDay(), 2);
                QVERIFY(!dialog->DayBox(2)->isEnabled());
                QCOMPARE(dialog->BeginEdit(0)->time(), QTime(9, 0, 0));
                QCOMPARE(dialog->EndEdit(0)->time(), QTime(11, 0, 0));
                dialog->EndEdit(0)->setTime(QTime(12, 0, 0));
                dialog->DayBox(5)->click();
            }();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
            return dialog->result();
        });
        week.SetButton(2)->click();
        QCOMPARE(runs, 1);
        QCOMPARE(Text(times.Day[2]), QStringLiteral("09:00:00-12:00:00"));
        QCOMPARE(Text(times.Day[5]), QStringLiteral("09:00:00-12:00:00"));
        QCOMPARE(Text(times.Day[1]), QString());

        // Cancel changes nothing.
        week.SetDialogRunner([&](CDefTimeSet* dialog) {
            dialog->EndEdit(0)->setTime(QTime(13, 0, 0));
            dialog->CopyAllBox()->click();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
            return dialog->result();
        });
        week.SetButton(2)->click();
        QCOMPARE(Text(times.Day[2]), QStringLiteral("09:00:00-12:00:00"));
        QCOMPARE(Text(times.Day[0]), QString());
    }

    // Each day's name sits beside its own bar, Sunday's too (its hour scale above it, beside the
    // "Week plan" caption, which no bar reaches), in a window as high as the page gives and in
    // a taller one.
    void weekRows_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("fixed") << 400;
        QTest::newRow("taller") << 600;
    }
    void weekRows()
    {
        QFETCH(int, height);
        QWidget holder;
        holder.resize(700, height);
        auto* week = new CDefenceTimeWidget(&holder);
        week->setGeometry(0, 0, 600, height);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        const char* labels[] = {"labSun", "labMon", "labTues", "labWed", "labThurs", "labFri", "labSatur"};
        const QLabel* caption = week->findChild<QLabel*>(QStringLiteral("labweek"));
        QVERIFY(caption);
        int lastBottom = -1;
        for (int d = 0; d < 7; ++d) {
            const QLabel* label = week->findChild<QLabel*>(QString::fromLatin1(labels[d]));
            QVERIFY(label);
            const CTimeWidget* bar = week->Bar(d);
            const int top = bar->geometry().top() + bar->BarTop();
            const int bottom = top + bar->BarHeight();
            const QRect text = label->geometry();
            const int middle = text.center().y();
            QVERIFY2(middle >= top && middle < bottom,
                     qPrintable(QStringLiteral("day %1: label %2-%3, bar %4-%5")
                                    .arg(d)
                                    .arg(text.top())
                                    .arg(text.bottom())
                                    .arg(top)
                                    .arg(bottom)));
            QVERIFY2(top >= lastBottom, qPrintable(QStringLiteral("day %1 bar above the one before").arg(d)));
            lastBottom = bottom;
            QVERIFY2(top > caption->geometry().bottom(),
                     qPrintable(QStringLiteral("day %1 bar on the caption's row").arg(d)));
        }
    }

    // The dialog's accept rule: rows in, sections out (or the message).
    void dialogRows_data()
    {
        QTest::addColumn<QStringList>("rows"); // "begin-end" per row, rows not given stay 00:00:00-00:00:00
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("seconds kept") << QStringList{"08:00:00-12:15:30"} << "08:00:00-12:15:30" << true;
        QTest::newRow("23:59:10 ends the day") << QStringList{"20:00:00-23:59:10"} << "20:00:00-24:00:00" << true;
        QTest::newRow("23:58:59 stays") << QStringList{"20:00:00-23:58:59"} << "20:00:00-23:58:59" << true;
        QTest::newRow("touching rows join")
            << QStringList{"08:00:00-10:00:00", "10:00:00-12:00:00"} << "08:00:00-12:00:00" << true;
        QTest::newRow("an empty row before a used one")
            << QStringList{"07:00:00-07:00:00", "08:00:00-09:00:00"} << "08:00:00-09:00:00" << true;
        QTest::newRow("begin after end is refused")
            << QStringList{"08:00:00-09:00:00", "12:00:00-11:00:00"} << "" << false;
    }

    void dialogRows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        QFETCH(bool, accepted);
        CDefTimeSet dialog;
        DEFENCE_SECTION day[6];
        dialog.SetSections(day);
        dialog.SetCurrentDay(3);
        for (int r = 0; r < rows.size(); ++r) {
            dialog.BeginEdit(r)->setTime(QTime::fromString(rows[r].section('-', 0, 0), QStringLiteral("HH:mm:ss")));
            dialog.EndEdit(r)->setTime(QTime::fromString(rows[r].section('-', 1, 1), QStringLiteral("HH:mm:ss")));
        }
        dialog.slot_onBtnOk();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(m_messages.size(), accepted ? 0 : 1);
        if (accepted) {
            QCOMPARE(Text(dialog.Sections()), expected);
            bool emptySeen = false;
            for (int i = 0; i < 6; ++i) {
                QVERIFY(!(emptySeen && !dialog.Sections()[i].IsEmpty()));
                emptySeen = emptySeen || dialog.Sections()[i].IsEmpty();
            }
        } else {
            QCOMPARE(m_messages.first(),
                     CInitLanguage::GetInstance()->Translate(
                         QStringLiteral("RecordPlan.The begin time should smaller than the end time")));
        }
    }

    // 24:00:00 shows as 23:59:59 and comes back as 24:00:00; a day opened and accepted unchanged
    // stays the same.
    void dialogRoundTrip()
    {
        CDefTimeSet dialog;
        DEFENCE_SECTION day[6] = {Sec(8, 0, 0, 10, 0, 0), Sec(22, 0, 0, 24, 0, 0)};
        dialog.SetSections(day);
        dialog.SetCurrentDay(0);
        QCOMPARE(dialog.EndEdit(1)->time(), QTime(23, 59, 59));
        QCOMPARE(dialog.BeginEdit(2)->time(), QTime(0, 0, 0));
        QCOMPARE(dialog.EndEdit(2)->time(), QTime(0, 0, 0));
        dialog.slot_onBtnOk();
        QCOMPARE(Text(dialog.Sections()), Text(day));
    }

    // The copy boxes: all other days ticked one by one tick "copy all"; unticking one unticks it;
    // unticking "copy all" leaves the current day ticked and disabled.
    void copyBoxes()
    {
        CDefTimeSet dialog;
        dialog.SetCurrentDay(4);
        QVERIFY(dialog.DayBox(4)->isChecked());
        QVERIFY(!dialog.DayBox(4)->isEnabled());
        QVERIFY(dialog.CopyFlag(4));
        for (int d : {0, 1, 2, 3, 5}) {
            dialog.DayBox(d)->click();
            QVERIFY(!dialog.CopyAllBox()->isChecked());
        }
        dialog.DayBox(6)->click();
        QVERIFY(dialog.CopyAllBox()->isChecked());
        dialog.DayBox(1)->click();
        QVERIFY(!dialog.CopyAllBox()->isChecked());
        QVERIFY(!dialog.CopyFlag(1));
        dialog.CopyAllBox()->click();
        for (int d = 0; d < 7; ++d)
            QVERIFY(dialog.CopyFlag(d) && dialog.DayBox(d)->isChecked());
        dialog.CopyAllBox()->click();
        for (int d = 0; d < 7; ++d) {
            QCOMPARE(dialog.CopyFlag(d), d == 4);
            QCOMPARE(dialog.DayBox(d)->isChecked(), d == 4);
            QCOMPARE(dialog.DayBox(d)->isEnabled(), d != 4);
        }
    }
};

QTEST_MAIN(TestDefenceTimeWidget)
#include "test_defencetimewidget.moc"
