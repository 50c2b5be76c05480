// One name per page: the home tile, the page's tab, the role's menu right and the README's page
// list all call a page what its home tile calls it.
#include <QtTest>

#include "widgetfixture.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/tabtype.h"
#include "mainwindow/newtab.h"
#include "mainwindow/pagetitles.h"
#include "pages/users/rightsmodel.h"
#include "widgets/picturetoolbutton.h"

#include <QFile>

// Takes the caption of each home page tile as the reference and checks three other places against
// it. Qt Test runs initTestCase first; it sets up the widget fixture and reads the README once
// into m_readme, which every row then searches. samePageName_data ties a tile key to its tab type,
// right bit and README group, and samePageName runs once per such row, so a new page needs only a
// new row.
class TestPageNames : public QObject
{
    Q_OBJECT
    QString m_readme;

    // Walks the label list for the bit and translates that label's key. A bit without a label
    // gives a null string, which fails the comparison in samePageName because the name there is
    // already known to be non-empty.
    static QString RightText(int bit)
    {
        for (const CRightsModel::MenuRightLabel& l : CRightsModel::MenuRightLabels())
            if (l.bit == bit)
                return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(l.key));
        return QString();
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        QFile readme(QStringLiteral(LUMORA_ROOT "/README.md"));
        // A failure here makes Qt Test skip the rows, so a missing README is reported once, with
        // its path.
        QVERIFY2(readme.open(QIODevice::ReadOnly), qPrintable(readme.fileName()));
        m_readme = QString::fromUtf8(readme.readAll());
    }

    void samePageName_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("group"); // the home page's row, as the README names it
        QTest::newRow("live view") << "LiveView" << int(TAB_LIVE) << int(MENU_RIGHT_LIVE_VIEW) << "Operation";
        QTest::newRow("events") << "Event" << int(TAB_EVENT) << int(MENU_RIGHT_EVENT) << "Operation";
        QTest::newRow("playback") << "Playback" << int(TAB_PLAYBACK) << int(MENU_RIGHT_PLAYBACK) << "Search";
        QTest::newRow("e-map") << "E_Map" << int(TAB_EMAP) << int(MENU_RIGHT_EMAP) << "Search";
        QTest::newRow("log") << "Log" << int(TAB_LOG) << int(MENU_RIGHT_LOG) << "Search";
        QTest::newRow("device setup") << "DevideCFG" << int(TAB_DEVICE_CFG) << int(MENU_RIGHT_DEVICES_CFG)
                                      << "Configuration";
        QTest::newRow("users") << "User" << int(TAB_USERS) << int(MENU_RIGHT_USER) << "Configuration";
        QTest::newRow("devices") << "Device" << int(TAB_DEVICES) << int(MENU_RIGHT_DEVICES) << "Configuration";
        QTest::newRow("tour") << "TourTask" << int(TAB_TOUR) << int(MENU_RIGHT_TOUR_TASK) << "Configuration";
        QTest::newRow("event setup") << "EventConfig" << int(TAB_EVENT_CFG) << int(MENU_RIGHT_EVENT_CONFIG)
                                     << "Configuration";
        QTest::newRow("record plan") << "RecordPlan" << int(TAB_RECORD_PLAN) << int(MENU_RIGHT_RECORD_PLAN)
                                     << "Configuration";
    }
    void samePageName()
    {
        QFETCH(QString, tile);
        QFETCH(int, type);
        QFETCH(int, right);
        QFETCH(QString, group);
        CAppContext::GetInstance()->nMenuRight = 0xFFFF;
        CNewtab home;
        CPictureToolButton* button = home.Tile(tile);
        QVERIFY(button);
        const QString name = button->Caption();
        QVERIFY(!name.isEmpty());
        // Live view tabs carry their screen's number after the name.
        const QString title = CPageTitles::Title(type, 0);
        // For a caption "Live view" and a title "Live view 1", left(9) leaves "Live view". Other
        // titles must match in full.
        QCOMPARE(type == TAB_LIVE ? title.left(name.size()) : title, name);
        QCOMPARE(RightText(right), name);
        // For a caption "Log" in group "Search" this gives: - Log (Search, "Log". The bracket
        // stays open so that the README's description may follow.
        const QString bullet = QStringLiteral("- %1 (%2, \"%1\"").arg(name, group);
        QVERIFY2(m_readme.contains(bullet), qPrintable(QStringLiteral("README has no \"%1\"").arg(bullet)));
    }
};

QTEST_MAIN(TestPageNames)
#include "test_pagenames.moc"
