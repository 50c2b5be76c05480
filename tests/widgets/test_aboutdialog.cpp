/*
 * Checks that the about dialog shows a row only for a value the application context holds. Each
 * test fills the shared CAppContext first and then builds the dialog, so the widgets can be
 * compared with the values just set. Rows are found by object names built from one table, which
 * also gives their order from top to bottom.
 */
#include "widgetfixture.h"

#include "mainwindow/aboutdialog.h"

#include <QLabel>

namespace {
// The order matches the indices in SetAbout, and the spellings are parts of widget object names,
// so they must stay exactly as they are.
const char* const kRows[] = {"Name", "Version", "RealseData", "Email", "Home", "Contact"};

// Writes all six fields, because the context is one shared instance that outlives a test.
// QStringList::value gives an empty string past the end, so {"Lumora"} sets the name and clears
// the other five.
void SetAbout(const QStringList& values)
{
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->strName = values.value(0);
    ctx->strVersion = values.value(1);
    ctx->strRealseData = values.value(2);
    ctx->strEmail = values.value(3);
    ctx->strHome = values.value(4);
    ctx->strContact = values.value(5);
}
} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
    }

    void rowsShownOnlyWithAValue_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("only the version") << QStringList{"", "2.1.0"};
        QTest::newRow("all") << QStringList{
            "Lumora", "2.1.0", "2026-12-01", "help@example.org", "https://example.org", "+1 555 0100"};
        QTest::newRow("name and contact") << QStringList{"Lumora", "", "", "", "", "+1 555 0100"};
    }

    void rowsShownOnlyWithAValue()
    {
        QFETCH(QStringList, values);
        SetAbout(values);
        CAboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.Title(), QString("About"));
        // Below zero, so that a first visible row at y 0 still passes the order check.
        int lastY = -1;
        for (int i = 0; i < 6; ++i) {
            const QString name = QString::fromLatin1(kRows[i]);
            auto* row = dialog.findChild<QWidget*>(name + "Wnd");
            QVERIFY(row);
            const QString value = values.value(i);
            QCOMPARE(row->isVisible(), !value.isEmpty());
            if (value.isEmpty())
                continue;
            // Verbatim values, in the fixed order.
            QCOMPARE(dialog.findChild<QLabel*>("lab" + name + "_d")->text(), value);
            QVERIFY(row->y() > lastY);
            lastY = row->y();
        }
        QCOMPARE(dialog.findChild<QLabel*>("labVersion")->text(), QString("Version:"));
        QCOMPARE(dialog.findChild<QLabel*>("labName")->text(), QString("Name:"));
        QVERIFY(!dialog.findChild<QLabel*>("labIcon")->pixmap().isNull());
        QCOMPARE(dialog.findChild<QLabel*>("labIcon")->pixmap().size(), QSize(96, 96));
    }

    void missingIconStillOpens()
    {
        SetAbout({"Lumora"});
        CAppContext* ctx = CAppContext::GetInstance();
        const QString saved = ctx->strResourceFolder;
        ctx->strResourceFolder = "/nonexistent";
        CAboutDialog dialog;
        // Put back before the checks, since a failed QVERIFY returns at once and would leave the
        // bad path to later tests.
        ctx->strResourceFolder = saved;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.findChild<QLabel*>("labIcon")->pixmap().isNull());
        QVERIFY(dialog.findChild<QWidget*>("NameWnd")->isVisible());
    }
};

QTEST_MAIN(TestAboutDialog)
#include "test_aboutdialog.moc"
