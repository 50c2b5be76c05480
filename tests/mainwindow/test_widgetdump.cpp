// The screen tests' widget dump: which texts it calls cut, which buttons blank, what it lists.
#include "app/widgetdump.h"

#include "core/appcontext.h"
#include "core/startup.h"
#include "quadrix/quadrixtimebar.h"
#include "widgets/information.h"
#include "widgets/rowboxbutton.h"
#include "widgets/tablefit.h"

#include <QtTest>
#include <QCheckBox>
#include <QJsonDocument>
#include <QMutex>
#include <QSemaphore>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// Builds small widgets with chosen sizes, texts and style sheets, shows them, and compares single
// keys of the JSON from CWidgetDump with what the case expects. A slot ending in _data supplies
// the rows for the slot of the same name, which runs once per row, so column names and types must
// match its QFETCH calls. Tests that change shared state, such as the application's style sheet,
// the context's resource folder or an environment variable, put it back so that later tests start
// clean. The skin tests take their files from the folder named by LUMORA_DIST. The last test
// covers the other way in: a request file in a watched folder, answered from another thread.
class TestWidgetDump : public QObject
{
    Q_OBJECT
private slots:
    // A message box names the icon it shows, in both skins: the skin's file for its kind, whose
    // half-transparent edge pixels a pixmap keeps premultiplied.
    void messageBoxIcon_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("icon");
        // Skin 1 stands for ResourcesBlank and skin 2 for ResourcesWhite, as the test maps them.
        // Five kinds share three pictures: success expects the information icon and error the
        // warning icon, so the icon alone does not tell the kind.
        for (int skin : {1, 2}) {
            const QByteArray s = skin == 1 ? "dark " : "light ";
            QTest::newRow(s + "information") << skin << int(CInformation::KindInformation) << "information";
            QTest::newRow(s + "success") << skin << int(CInformation::KindSuccess) << "information";
            QTest::newRow(s + "warning") << skin << int(CInformation::KindWarning) << "warning";
            QTest::newRow(s + "error") << skin << int(CInformation::KindError) << "warning";
            QTest::newRow(s + "question") << skin << int(CInformation::KindQuestion) << "question";
        }
    }
    // The resource folder is switched before the box is built and stays switched until the box is
    // gone, so the picture comes from the chosen skin whenever the box loads it.
    void messageBoxIcon()
    {
        QFETCH(int, skin);
        QFETCH(int, kind);
        QFETCH(QString, icon);
        CAppContext* context = CAppContext::GetInstance();
        const QString before = context->strResourceFolder;
        context->strResourceFolder = QString::fromLocal8Bit(qgetenv("LUMORA_DIST"))
            + (skin == 1 ? QStringLiteral("/ResourcesBlank") : QStringLiteral("/ResourcesWhite"));
        // Stays empty when no window in the dump has a messageKind. As the expected names are
        // never empty, a box that is not recognised fails the compare instead of passing
        // unnoticed.
        QString shown;
        {
            CInformation box;
            box.SetKind(CInformation::MessageKind(kind));
            box.show();
            for (const QJsonValue& w : CWidgetDump::Dump().value("windows").toArray())
                if (w.toObject().contains("messageKind"))
                    shown = w.toObject().value("icon").toString();
        }
        // Put back before the compare, because a failing QCOMPARE returns from the slot at once
        // and would leave the other tests on this skin's folder.
        context->strResourceFolder = before;
        QCOMPARE(shown, icon);
    }

    void cutTexts_data()
    {
        QTest::addColumn<std::function<QWidget*()>>("make");
        QTest::addColumn<bool>("cut");
        // The helpers return a factory, not a widget, so nothing is created while the table is
        // filled; the test makes the widget for its own row. The captures are copies, and the text
        // pointer stays valid because string literals live as long as the program.
        auto label = [](const char* text, int w, int h, bool wrap) {
            return std::function<QWidget*()>([=] {
                auto* l = new QLabel(QString::fromLatin1(text));
                l->setWordWrap(wrap);
                l->setFixedSize(w, h);
                return l;
            });
        };
        auto button = [](const char* text, int w, const char* sheet) {
            return std::function<QWidget*()>([=] {
                auto* b = new QPushButton(QString::fromLatin1(text));
                b->setStyleSheet(QString::fromLatin1(sheet));
                b->setFixedSize(w, 23);
                return b;
            });
        };
        auto check = [](const char* text, int w) {
            return std::function<QWidget*()>([=] {
                auto* c = new QCheckBox(QString::fromLatin1(text));
                c->setFixedSize(w, 24);
                return c;
            });
        };
        auto combo = [](const char* text, int w) {
            return std::function<QWidget*()>([=] {
                auto* c = new QComboBox;
                c->addItem(QString::fromLatin1(text));
                c->setFixedSize(w, 24);
                return c;
            });
        };
        QTest::newRow("label too narrow") << label("Device Configuration", 40, 20, false) << true;
        QTest::newRow("label wide enough") << label("Device Configuration", 400, 20, false) << false;
        // Either line is far narrower than 400 px, so only the height can make this one cut: 14 px
        // cannot hold two lines of text. A check of the width alone would miss it, and the same
        // goes for the wrapped label 16 px high.
        QTest::newRow("two lines in one line's height") << label("first line\nsecond line", 400, 14, false) << true;
        QTest::newRow("wrapped label too low")
            << label("a long sentence that needs several lines to be read", 80, 16, true) << true;
        QTest::newRow("wrapped label with room")
            << label("a long sentence that needs several lines", 200, 200, true) << false;
        // The sheet takes 12 px on the left and on the right, so at most 130 - 24 = 106 px remain
        // for the text here and 260 - 24 = 236 px in the next row. The text has to be measured
        // against that remainder, not against the button's full width.
        QTest::newRow("button under its padding")
            << button("Save and add another", 130, "QPushButton{padding: 4px 12px;}") << true;
        QTest::newRow("button with room")
            << button("Save and add another", 260, "QPushButton{padding: 4px 12px;}") << false;
        QTest::newRow("check box too narrow") << check("Remember password", 60) << true;
        QTest::newRow("check box with room") << check("Remember password", 300) << false;
        QTest::newRow("combo box too narrow") << combo("When is your father's birthday?", 60) << true;
        QTest::newRow("combo box with room") << combo("Original", 200) << false;
    }
    void cutTexts()
    {
        QFETCH(std::function<QWidget*()>, make);
        QFETCH(bool, cut);
        // The widget has no parent, so this pointer is its only owner and deletes it at the end of
        // the row, also when a check fails.
        std::unique_ptr<QWidget> widget(make());
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        const QJsonObject o = CWidgetDump::DescribeWidget(widget.get(), 0, -1);
        // toBool gives false for a missing key too, so a row expecting false would also pass for a
        // widget the dump knows nothing about. The check that the text is not empty closes that
        // gap: the dump must have read the text it calls uncut.
        QCOMPARE(o.value("cut").toBool(), cut);
        QVERIFY(!o.value("text").toString().isEmpty());
    }

    void blankButtonsAndShownTexts()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* blank = new QToolButton(&window);
        blank->setObjectName("blank");
        // With no text, no icon, no border and a flat grey fill, the button shows nothing that
        // tells what it does. The pictured button beside it has no text either, so its icon is
        // what keeps it from being blank.
        blank->setStyleSheet("QToolButton{border:0; background:#808080;}");
        auto* pictured = new QToolButton(&window);
        pictured->setObjectName("pictured");
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        pictured->setIcon(QIcon(picture));
        // In a button's text Qt reads "&&" as one literal ampersand, so the screen shows "Tour &
        // Task". The dump has to give the text as shown, not as it was set.
        auto* mnemonic = new QPushButton("Tour && Task", &window);
        auto* hidden = new QLabel("not shown", &window);
        hidden->setObjectName("hidden");
        // Hidden explicitly, as showing the window would otherwise show this child with it. It is
        // left out of the layout, since it only has to be missing from the dump.
        hidden->hide();
        for (QWidget* w :
             {static_cast<QWidget*>(blank), static_cast<QWidget*>(pictured), static_cast<QWidget*>(mnemonic)})
            column->addWidget(w);
        window.setObjectName("dumpWindow");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(CWidgetDump::DescribeWidget(blank, 0, -1).value("blank").toBool(), true);
        // Asks for the key itself: a button that is not blank must have no "blank" entry at all,
        // not one set to false.
        QVERIFY(!CWidgetDump::DescribeWidget(pictured, 0, -1).contains("blank"));
        QCOMPARE(CWidgetDump::DescribeWidget(pictured, 0, -1).value("icon").toBool(), true);
        QCOMPARE(CWidgetDump::DescribeWidget(mnemonic, 0, -1).value("text").toString(), QString("Tour & Task"));

        // The whole dump: the window with its shown widgets only, each with its parent.
        const QJsonArray windows = CWidgetDump::Dump().value("windows").toArray();
        // Stays empty if no window called dumpWindow is listed, and then the checks for "blank"
        // and "pictured" below fail.
        QJsonArray widgets;
        for (const QJsonValue& w : windows)
            if (w.toObject().value("name").toString() == "dumpWindow")
                widgets = w.toObject().value("widgets").toArray();
        QStringList names;
        // The parent is compared only when the entry for "blank" turns up, so this loop alone
        // proves nothing about a missing button. The check on the collected names afterwards does
        // that.
        for (const QJsonValue& w : widgets) {
            names << w.toObject().value("name").toString();
            if (w.toObject().value("name").toString() == "blank")
                QCOMPARE(w.toObject().value("parent").toInt(), 0);
        }
        QVERIFY(names.contains("blank"));
        QVERIFY(names.contains("pictured"));
        QVERIFY(!names.contains("hidden"));
    }

    // A tab title is measured against the room its close button leaves it.
    void tabTitlesBesideTheirCloseButton_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("closable");
        QTest::addColumn<QString>("closeButton");
        QTest::addColumn<bool>("cut");
        // The rows change one thing at a time. The first two differ only in the close button,
        // which shows that the button's room is what cuts the title; the third keeps a button but
        // makes both it and the font smaller, so the same title fits again.
        QTest::newRow("beside a wide close button") << 12 << true << QString() << true;
        QTest::newRow("without a close button") << 12 << false << QString() << false;
        QTest::newRow("smaller, beside a narrow close button")
            << 11 << true << "QTabBar CloseButton{max-width:14px;}" << false;
    }

    void tabTitlesBesideTheirCloseButton()
    {
        QFETCH(int, pixels);
        QFETCH(bool, closable);
        QFETCH(QString, closeButton);
        QFETCH(bool, cut);
        QTabBar bar;
        QFont font = bar.font();
        font.setPixelSize(pixels);
        bar.setFont(font);
        // The sheet fixes the tab's width, so a tab does not grow with its title as it would by
        // default. Without that the title would get the room it needs and no row could show a cut
        // one.
        bar.setStyleSheet(
            "QTabBar::tab{width:95px; height:30px; padding:0px 0px 0px 4px; border-right:1px solid #1b1d21;}"
            + closeButton);
        bar.setTabsClosable(closable);
        bar.addTab("Device Setup");
        bar.addTab("Log");
        // Wide enough for both tabs at 95 px plus their padding and border, so the bar has no need
        // to scroll or shrink them.
        bar.resize(300, 30);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QJsonArray tabs = CWidgetDump::DescribeWidget(&bar, 0, -1).value("tabs").toArray();
        QCOMPARE(tabs.size(), 2);
        QCOMPARE(tabs[0].toObject().value("cut").toBool(), cut);
        // The short title fits in every row, also beside the wide close button, which shows that
        // each tab is judged by its own text.
        QCOMPARE(tabs[1].toObject().value("cut").toBool(), false);
    }

    // A spin box whose style frames it but gives its step buttons no arrows shows two blank
    // buttons; drawn arrows, no buttons at all and a calendar's drop-down are not blank.
    void spinArrowsBlank_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("blank");
        const QString frame = "QAbstractSpinBox{border:1px solid #4a5059; background:#1b1d21; padding:2px 4px;}";
        // The %1 is a place for the arrow picture's path. The test fills it in, since the
        // temporary folder holding the picture does not exist while the rows are built.
        const QString arrows =
            "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button{subcontrol-origin:padding; width:16px;"
            " background:#2b2f35;} QAbstractSpinBox::up-button{subcontrol-position:top right;}"
            " QAbstractSpinBox::down-button{subcontrol-position:bottom right;}"
            " QAbstractSpinBox::up-arrow, QAbstractSpinBox::down-arrow{image:url(%1); width:9px; height:5px;}";
        QTest::newRow("framed, no arrow pictures") << "spin" << frame << true;
        QTest::newRow("time field, no arrow pictures") << "time" << frame << true;
        QTest::newRow("framed with arrow pictures") << "spin" << frame + arrows << false;
        QTest::newRow("plain style") << "spin" << QString() << false;
        QTest::newRow("no buttons") << "nobuttons" << frame << false;
        QTest::newRow("calendar drop-down") << "calendar" << frame << false;
    }

    void spinArrowsBlank()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sheet);
        QFETCH(bool, blank);
        QTemporaryDir dir;
        QImage arrow(9, 5, QImage::Format_ARGB32);
        arrow.fill(Qt::white);
        QVERIFY(arrow.save(dir.filePath("arrow.png")));
        std::unique_ptr<QAbstractSpinBox> box;
        if (kind == "time" || kind == "calendar") {
            auto* date = new QDateTimeEdit(QDateTime(QDate(2024, 5, 6), QTime(12, 30)));
            // With the calendar popup on, the field shows one drop-down button in place of the two
            // step buttons. That is the only difference between the "time" and "calendar" kinds.
            date->setCalendarPopup(kind == "calendar");
            box.reset(date);
        } else {
            auto* spin = new QSpinBox;
            spin->setRange(0, 100);
            spin->setValue(50);
            if (kind == "nobuttons")
                spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
            box.reset(spin);
        }
        // The path is filled in only where the sheet has a place for it, as QString::arg prints a
        // warning when no marker is left to replace.
        box->setStyleSheet(sheet.contains("%1") ? sheet.arg(dir.filePath("arrow.png")) : sheet);
        box->resize(160, 24);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QJsonObject o = CWidgetDump::DescribeWidget(box.get(), 0, -1);
        // A date and time field is reported with the same kind as a number field. Checking the
        // kind also makes sure that a false arrowsBlank belongs to a box the dump did recognise,
        // as a missing key reads as false too.
        QCOMPARE(o.value("kind").toString(), QString("spin"));
        QCOMPARE(o.value("arrowsBlank").toBool(), blank);
    }

    // A placeholder is cut when it does not fit where the field draws text, or when a control lying
    // on the field (an eye) covers that place; typed text hides the placeholder.
    void placeholdersCut_data()
    {
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<int>("rightMargin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << "Password" << 30 << QString() << false;
        // Same placeholder and margin as the last row, where a typed "x" is the only difference
        // and turns the result from cut to not cut.
        QTest::newRow("under the eye") << "Remembered password" << 0 << QString() << true;
        QTest::newRow("ends before the eye") << "Remembered" << 30 << QString() << false;
        QTest::newRow("too long for the field")
            << "A placeholder much too long for this narrow field" << 30 << QString() << true;
        QTest::newRow("typed over it") << "Remembered password" << 0 << "x" << false;
    }

    void placeholdersCut()
    {
        QFETCH(QString, placeholder);
        QFETCH(int, rightMargin);
        QFETCH(QString, typed);
        QFETCH(bool, cut);
        QWidget holder;
        holder.resize(260, 60);
        auto* edit = new QLineEdit(&holder);
        edit->setGeometry(10, 10, 220, 30);
        edit->setPlaceholderText(placeholder);
        edit->setText(typed);
        // The field spans x 10 to 230 in the holder, and the button below starts at 10 + 220 - 26
        // = 204. A right margin of 30 ends the text area at 200 or before, clear of the button; a
        // margin of 0 lets it run underneath.
        edit->setTextMargins(0, 0, rightMargin, 0);
        // Made after the field and with the same parent, so it is stacked above it and really
        // covers that part of it.
        auto* eye = new QPushButton(&holder);
        eye->setGeometry(10 + 220 - 26, 15, 20, 20);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QCOMPARE(CWidgetDump::DescribeWidget(edit, 1, 0).value("cut").toBool(), cut);
    }

    // The dump tells a field's fill.
    void fills()
    {
        QWidget holder;
        // Holder, enabled field and disabled field have three different colours. Reporting the
        // parent's fill, or the enabled fill for a disabled field, would therefore fail a compare
        // below.
        holder.setStyleSheet(QStringLiteral("QWidget{background:#2b2f35;} QLineEdit{background:#1b1d21;}"
                                            " QLineEdit:disabled{background:#40454d;}"));
        auto* layout = new QVBoxLayout(&holder);
        auto* on = new QLineEdit(QStringLiteral("NVR"), &holder);
        auto* off = new QLineEdit(QStringLiteral("NVR"), &holder);
        off->setEnabled(false);
        layout->addWidget(on);
        layout->addWidget(off);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QCOMPARE(CWidgetDump::DescribeWidget(on, 1, 0).value("fill").toString(), QStringLiteral("#1b1d21"));
        QCOMPARE(CWidgetDump::DescribeWidget(off, 2, 0).value("fill").toString(), QStringLiteral("#40454d"));
    }

    // How far a check box's or radio button's indicator stands out from the window around it, in
    // both states whichever is shown: the weaker state and its contrast.
    void indicatorEdges_data()
    {
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("shownTicked");
        QTest::addColumn<QString>("unticked");
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("weaker");
        for (bool radio : {false, true}) {
            const QByteArray kind = radio ? "radio button, " : "check box, ";
            // Both states have the same faint edge here, and the state expected as the weaker one
            // is the unticked one, so a tie is reported as "unticked".
            QTest::newRow(kind + "faint edge") << radio << false << "#2e3238"
                                               << "#2e3238" << false << false << "unticked";
            // By the WCAG contrast formula, #9aa2ad on the window's #2b2f35 gives about 5.2, while
            // the two dark edge colours used here stay below 1.1. Both are far from the limit of
            // 3, so small drawing differences do not change a row's result.
            QTest::newRow(kind + "clear edge") << radio << false << "#9aa2ad"
                                               << "#9aa2ad" << false << true << "unticked";
            // The state on screen has the clear edge and the other one the faint edge. Measuring
            // only what is shown would call this button clear; the next row is the same case the
            // other way round.
            QTest::newRow(kind + "faint when ticked, shown unticked") << radio << false << "#9aa2ad"
                                                                      << "#30343a" << false << false << "ticked";
            QTest::newRow(kind + "faint when unticked, shown ticked") << radio << true << "#30343a"
                                                                      << "#9aa2ad" << false << false << "unticked";
            // A white tick on a faint box tells the ticked state plainly.
            QTest::newRow(kind + "faint box with a clear tick") << radio << false << "#9aa2ad"
                                                                << "#30343a" << true << true << "";
        }
    }

    void indicatorEdges()
    {
        QFETCH(bool, radio);
        QFETCH(bool, shownTicked);
        QFETCH(QString, unticked);
        QFETCH(QString, ticked);
        QFETCH(bool, clear);
        QFETCH(QString, weaker);
        QFETCH(bool, tick);
        const QString type = radio ? QStringLiteral("QRadioButton") : QStringLiteral("QCheckBox");
        // Only the rows with a tick need the picture from the skin folder. In the others the
        // ticked state differs from the unticked one by its border colour alone.
        const QString image = tick ? QStringLiteral("image:url(%1/ResourcesBlank/TabImages/check.png);")
                                         .arg(qEnvironmentVariable("LUMORA_DIST"))
                                   : QString();
        QWidget holder;
        // The four values go in with a single arg call, which replaces all markers in one pass. In
        // a chain of calls, a percent sign followed by a digit in the picture's path could be
        // taken for a marker.
        holder.setStyleSheet(
            QStringLiteral("QWidget{background:#2b2f35;} %1::indicator{width:14px;height:14px;background:#2b2f35;"
                           "border:1px solid %2;} %1::indicator:checked{border:1px solid %3;%4}")
                .arg(type, unticked, ticked, image));
        auto* layout = new QVBoxLayout(&holder);
        // The cast is needed because the two branches have unrelated pointer types; once one is a
        // QAbstractButton pointer the other converts to it. The layout then hands the button to
        // the holder, which deletes it.
        QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(QStringLiteral("Record")))
                                        : new QCheckBox(QStringLiteral("Log in automatically"));
        layout->addWidget(button);
        button->setChecked(shownTicked);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        const QJsonObject o = CWidgetDump::DescribeWidget(button, 1, 0);
        // A missing key would read as a contrast of 0 and satisfy the rows that expect a faint
        // edge, so its presence is checked first.
        QVERIFY(o.contains("indicatorContrast"));
        const double contrast = o.value("indicatorContrast").toDouble();
        QVERIFY2((contrast >= 3.0) == clear, qPrintable(QString::number(contrast)));
        QCOMPARE(o.value("radio").toBool(), radio);
        // The state is compared only when the edge is too faint. In the clear rows the expected
        // name is therefore not used, whether it says "unticked" or is empty.
        if (!clear)
            QCOMPARE(o.value("indicatorState").toString(), weaker);
        // Telling the states apart never ticks or unticks the button.
        QCOMPARE(button->isChecked(), shownTicked);
        // A disabled one is greyed on purpose: not judged.
        button->setEnabled(false);
        QVERIFY(!CWidgetDump::DescribeWidget(button, 1, 0).contains("indicatorContrast"));
    }

    // The skins' own radio buttons and check boxes stand out 3:1 on a page and in a dialog, ticked
    // and unticked, as the screen checks measure them.
    void skinIndicatorsStandOut_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("dialog");
        for (const char* folder : {"ResourcesBlank", "ResourcesWhite"})
            for (bool radio : {false, true})
                for (bool dialog : {false, true})
                    QTest::newRow(QByteArray(folder) + (radio ? " radio button" : " check box")
                                  + (dialog ? " in a dialog" : " on a page"))
                        << QString::fromLatin1(folder) << radio << dialog;
    }

    void skinIndicatorsStandOut()
    {
        QFETCH(QString, folder);
        QFETCH(bool, radio);
        QFETCH(bool, dialog);
        const QString skin = qEnvironmentVariable("LUMORA_DIST") + QLatin1Char('/') + folder;
        const QString before = qApp->styleSheet();
        qApp->setStyleSheet(LoadStyleSheet(skin + QStringLiteral("/Qss"), skin));
        // The dialog rows exist because style sheet rules can match a QDialog and what lies in it
        // differently from a plain window, so the same button may look different there.
        std::unique_ptr<QWidget> holder(dialog ? new QDialog : new QWidget);
        auto* layout = new QVBoxLayout(holder.get());
        QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(QStringLiteral("Record")))
                                        : new QCheckBox(QStringLiteral("Full screen"));
        layout->addWidget(button);
        holder->show();
        QVERIFY(QTest::qWaitForWindowExposed(holder.get()));
        // One reading covers both states, since the dump measures ticked and unticked and gives
        // the weaker contrast. The button itself stays unticked here.
        const QJsonObject o = CWidgetDump::DescribeWidget(button, 1, 0);
        // The values are already copied into the JSON object, so the window can go before the old
        // sheet returns. Both steps come before the check, as a failing check returns at once and
        // would leave the skin's sheet on the whole application.
        holder.reset();
        qApp->setStyleSheet(before);
        QVERIFY2(o.value("indicatorContrast").toDouble() >= 3.0,
                 qPrintable(QStringLiteral("%1 %2")
                                .arg(o.value("indicatorState").toString())
                                .arg(o.value("indicatorContrast").toDouble())));
    }

    // The boxes a table's rows show in a cell widget (the event list's handle box), in both skins:
    // one drawn as the rows' own box is as large as they are and stands out 3:1 or more, waiting
    // or greyed once handled; a thin picture box as the event list drew it is found two pixels
    // short and faint.
    void cellBoxesAsTheRowsShow_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("handled");
        for (const char* folder : {"ResourcesBlank", "ResourcesWhite"}) {
            QTest::newRow(QByteArray(folder) + ", row box, waiting") << QString::fromLatin1(folder) << false << false;
            QTest::newRow(QByteArray(folder) + ", row box, handled") << QString::fromLatin1(folder) << false << true;
            QTest::newRow(QByteArray(folder) + ", thin picture box") << QString::fromLatin1(folder) << true << false;
        }
    }

    void cellBoxesAsTheRowsShow()
    {
        QFETCH(QString, folder);
        QFETCH(bool, picture);
        QFETCH(bool, handled);
        const QString skin = qEnvironmentVariable("LUMORA_DIST") + QLatin1Char('/') + folder;
        const bool dark = folder == QLatin1String("ResourcesBlank");
        QTemporaryDir dir;
        const QString thin = dir.filePath(QStringLiteral("thin.png"));
        {
            // A 10 px box with a 1.2 px accent edge off the pixel grid.
            QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The pen reaches 0.6 px to each side of the outline, so the left edge covers x 2.4 to
            // 3.6 and the right one 12.4 to 13.6. No pixel column is fully covered, which makes
            // the edge faint, and the drawing touches columns 2 to 13, the 12 px expected below.
            p.setPen(QPen(dark ? QColor(0x5a, 0x9a, 0xe6) : QColor(0x00, 0x78, 0xd7), 1.2));
            p.drawRoundedRect(QRectF(3, 3, 10, 10), 2, 2);
            p.end();
            QVERIFY(image.save(thin));
        }
        const QString before = qApp->styleSheet();
        // The extra rule names the button's object name, which outranks rules for the plain button
        // type, so the skin's own frame and padding do not show around the picture. The path is
        // put into this literal only, so percent signs in the skin's sheet are left alone.
        qApp->setStyleSheet(
            LoadStyleSheet(skin + QStringLiteral("/Qss"), skin)
            + QStringLiteral(" QPushButton#picture { border: 0px; background: transparent; padding: 0px;"
                             " image: url(%1); }")
                  .arg(thin));
        QTableWidget table(3, 2);
        table.resize(400, 200);
        // These items give the table boxes of its own to compare with. The check state is what
        // makes a box appear; the flag only lets the user change it.
        for (int r = 0; r < 3; ++r) {
            auto* item = new QTableWidgetItem(QString::number(r + 1));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            table.setItem(r, 0, item);
        }
        // The stretches on both sides keep the button at its own size in the middle of the cell.
        // The table takes over the cell widget and deletes it together with the button in it.
        auto* cell = new QWidget;
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        QPushButton* box = nullptr;
        if (picture) {
            box = new QPushButton(cell);
            box->setObjectName(QStringLiteral("picture"));
        } else {
            auto* rowBox = new CRowBoxButton(cell);
            rowBox->setObjectName(QStringLiteral("btndone"));
            // A handled row's box is both ticked and disabled, so the two settings always change
            // together here.
            rowBox->SetTicked(handled);
            rowBox->setEnabled(!handled);
            box = rowBox;
        }
        // The button is 16 px square while the box drawn in it is expected to be 14 or 12 px wide.
        // The dump therefore has to measure what is painted; taking the widget's size would fail
        // in every row.
        box->setFixedSize(16, 16);
        row->addStretch();
        row->addWidget(box);
        row->addStretch();
        table.setCellWidget(1, 1, cell);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QJsonObject o = CWidgetDump::DescribeWidget(&table, 1, 0).value("cellBoxes").toObject();
        qApp->setStyleSheet(before);
        const QJsonObject rowBox = o.value("rowBox").toObject();
        const QJsonArray boxes = o.value("boxes").toArray();
        // The row box is checked against a fixed size first. Comparing only the two boxes with
        // each other would also pass if neither had been found and both sizes read as 0.
        QCOMPARE(rowBox.value("w").toInt(), 14);
        QCOMPARE(rowBox.value("h").toInt(), 14);
        QCOMPARE(boxes.size(), 1);
        const QJsonObject found = boxes.at(0).toObject();
        const double contrast = found.value("contrast").toDouble();
        const QString said =
            QStringLiteral("%1x%2, %3").arg(found.value("w").toInt()).arg(found.value("h").toInt()).arg(contrast);
        QCOMPARE(found.value("enabled").toBool(), !handled);
        if (picture) {
            QVERIFY2(found.value("w").toInt() == 12 && contrast < 3.0, qPrintable(said));
        } else {
            QVERIFY2(found.value("w") == rowBox.value("w") && found.value("h") == rowBox.value("h"), qPrintable(said));
            // A handled box is greyed, so only its size and its enabled state are checked, not its
            // contrast.
            if (!handled)
                QVERIFY2(contrast >= 3.0, qPrintable(said));
        }
    }

    // A masked widget lists the part it covers, in screen places; an unmasked one lists none.
    void maskedWidgetsListTheirMask()
    {
        QWidget window;
        window.setGeometry(50, 60, 200, 100);
        auto* sector = new QToolButton(&window);
        sector->setGeometry(10, 10, 100, 80);
        // The mask is a single rectangle, the left 40 px of a button 100 px wide, so exactly one
        // entry is expected, with the mask's width and not the button's.
        sector->setMask(QRegion(0, 0, 40, 80));
        auto* plain = new QToolButton(&window);
        plain->setGeometry(120, 10, 40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QJsonArray mask = CWidgetDump::DescribeWidget(sector, 0, -1).value("mask").toArray();
        QCOMPARE(mask.size(), 1);
        const QJsonObject r = mask.at(0).toObject();
        // Read from the shown widget and not worked out from the geometry set above, as the window
        // system may place the window elsewhere. The mask starts at the widget's own corner, so
        // this point is also the mask's place on the screen.
        const QPoint origin = sector->mapToGlobal(QPoint(0, 0));
        QCOMPARE(r.value("x").toInt(), origin.x());
        QCOMPARE(r.value("y").toInt(), origin.y());
        QCOMPARE(r.value("w").toInt(), 40);
        QCOMPARE(r.value("h").toInt(), 80);
        QVERIFY(!CWidgetDump::DescribeWidget(plain, 0, -1).contains("mask"));
    }

    // A row's check box takes room from its text: a name that fits a plain row is cut beside a box.
    void treeRowsCutWithTheirCheckBox_data()
    {
        QTest::addColumn<int>("spare");
        QTest::addColumn<bool>("plainCut");
        QTest::addColumn<bool>("checkedCut");
        // The spare pixels are added to the width of the name itself. With 12 the text and its
        // margins fit but a box does not, 60 leaves room for both, and -20 makes the tree narrower
        // than the bare text.
        QTest::newRow("room for the text only") << 12 << false << true;
        QTest::newRow("room for the box too") << 60 << false << false;
        QTest::newRow("room for neither") << -20 << true << true;
    }
    void treeRowsCutWithTheirCheckBox()
    {
        QFETCH(int, spare);
        QFETCH(bool, plainCut);
        QFETCH(bool, checkedCut);
        const QString name = QStringLiteral("NVR-Main CH10");
        QTreeWidget tree;
        tree.setHeaderHidden(true);
        // Indentation, frame and scroll bars are all switched off because each would take width
        // from the row. What remains is the text's width plus the spare pixels, so only the check
        // box makes the two rows differ.
        tree.setRootIsDecorated(false);
        tree.setFrameShape(QFrame::NoFrame);
        tree.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Measured with the tree's own font, so the rows keep their meaning on a system with
        // another default font.
        tree.setFixedSize(tree.fontMetrics().horizontalAdvance(name) + spare, 120);
        new QTreeWidgetItem(&tree, {name});
        auto* checked = new QTreeWidgetItem(&tree, {name});
        // Giving the item a check state is what makes its box appear; the first item has none and
        // stays a plain row.
        checked->setCheckState(0, Qt::Unchecked);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const QJsonArray entries = CWidgetDump::DescribeWidget(&tree, 0, -1).value("entries").toArray();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).toObject().value("cut").toBool(), plainCut);
        QCOMPARE(entries.at(1).toObject().value("cut").toBool(), checkedCut);
    }

    void menuEntriesWithPlaces()
    {
        QMenu menu;
        menu.addAction("Lock screen");
        menu.addSeparator();
        menu.addAction("&About");
        // popup returns at once, whereas exec would wait here until the menu is closed and the
        // checks would not run.
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QJsonObject o = CWidgetDump::DescribeWidget(&menu, 0, -1);
        QCOMPARE(o.value("kind").toString(), QString("menu"));
        const QJsonArray entries = o.value("entries").toArray();
        // The menu holds three actions, but the separator is not listed, so "About" is entry 1 and
        // not 2. Its mnemonic ampersand is gone from the text as well.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(1).toObject().value("text").toString(), QString("About"));
        const QJsonObject first = entries.at(0).toObject().value("rect").toObject();
        const QJsonObject second = entries.at(1).toObject().value("rect").toObject();
        QVERIFY(first.value("h").toInt() > 0);
        QVERIFY(second.value("y").toInt() > first.value("y").toInt());
        menu.close();
    }

    // A heading is cut when it is wider than its section's label room; the dump says whether the
    // header cuts it short with "..." and what the section's tool tip holds.
    void headingsCut_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("elide");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("cut");
        QTest::newRow("room to spare") << 200 << false << "" << false;
        QTest::newRow("clipped at both ends") << 40 << false << "" << true;
        QTest::newRow("cut short with its tool tip") << 40 << true << "Device name" << true;
    }

    void headingsCut()
    {
        QFETCH(int, width);
        QFETCH(bool, elide);
        QFETCH(QString, tip);
        QFETCH(bool, cut);
        QTableWidget table(1, 2);
        table.resize(400, 120);
        // Setting the labels creates the header items. It has to come before the tool tip, since
        // horizontalHeaderItem returns null for a column without one.
        table.setHorizontalHeaderLabels({QStringLiteral("Window"), QStringLiteral("Device name")});
        table.horizontalHeaderItem(1)->setToolTip(tip);
        table.horizontalHeader()->setTextElideMode(elide ? Qt::ElideRight : Qt::ElideNone);
        table.setColumnWidth(1, width);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QJsonObject o = CWidgetDump::DescribeWidget(table.horizontalHeader(), 1, 0);
        QCOMPARE(o.value("kind").toString(), QStringLiteral("header"));
        const QJsonArray sections = o.value("sections").toArray();
        QCOMPARE(sections.size(), 2);
        const QJsonObject second = sections.at(1).toObject();
        QCOMPARE(second.value("text").toString(), QStringLiteral("Device name"));
        QCOMPARE(second.value("cut").toBool(), cut);
        // "cut" and "elided" are separate answers: a heading can be cut without being shortened by
        // "...", as in the row clipped at both ends, where the elide mode is off.
        QCOMPARE(second.value("elided").toBool(), elide);
        QCOMPARE(second.value("tip").toString(), tip);
        QCOMPARE(second.value("rect").toObject().value("w").toInt(), width);
        QVERIFY(!sections.at(0).toObject().value("cut").toBool());
    }

    // A cell beyond the first column whose text does not fit is listed, with whether its whole
    // text can be read in a tool tip: its own, or the one a fitted table shows.
    void cellsCut_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("fitted");
        QTest::addColumn<bool>("elide");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("readable");
        const QString text = QStringLiteral("NVR-Main car park level two");
        QTest::newRow("fits") << 300 << "" << false << true << 0 << false;
        QTest::newRow("cut, no tool tip") << 60 << "" << false << true << 1 << false;
        QTest::newRow("cut, its own tool tip") << 60 << text << false << true << 1 << true;
        // A tool tip counts only if it holds the cell's text. One that says something else leaves
        // the cut text unreadable, just like no tool tip at all.
        QTest::newRow("cut, another tool tip") << 60 << "Camera" << false << true << 1 << false;
        QTest::newRow("cut in a fitted table") << 60 << "" << true << true << 1 << true;
        // The cell has its full text as a tool tip and is still expected as not readable: without
        // "..." nothing on the screen shows that text is missing.
        QTest::newRow("clipped, not cut short") << 60 << text << false << false << 1 << false;
    }

    void cellsCut()
    {
        QFETCH(int, width);
        QFETCH(QString, tip);
        QFETCH(bool, fitted);
        QFETCH(bool, elide);
        QFETCH(int, listed);
        QFETCH(bool, readable);
        QTableWidget table(1, 3);
        table.resize(500, 120);
        table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
        // Must stay the same text as in the data rows, where it also serves as the cell's own tool
        // tip; otherwise the row with that tool tip would no longer match.
        auto* item = new QTableWidgetItem(QStringLiteral("NVR-Main car park level two"));
        item->setToolTip(tip);
        table.setItem(0, 1, item);
        table.setColumnWidth(1, width);
        table.setTextElideMode(elide ? Qt::ElideRight : Qt::ElideNone);
        if (fitted) {
            CTableFit::Install(&table)->Fit();
            // Set once more after fitting, so that the cell has the row's width whatever Fit did
            // to the columns.
            table.setColumnWidth(1, width);
        }
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QJsonArray cells = CWidgetDump::DescribeWidget(&table, 1, 0).value("cutCells").toArray();
        QCOMPARE(cells.size(), listed);
        // With nothing listed there is no cell to read, so the "readable" value of the row that
        // fits is not used.
        if (listed) {
            const QJsonObject cell = cells.at(0).toObject();
            QCOMPARE(cell.value("column").toInt(), 1);
            QCOMPARE(cell.value("tip").toBool(), readable);
        }
    }

    // A tool tip on the screen is listed with the window of the widget it tells about.
    void toolTipsWithTheirWindow()
    {
        QWidget first;
        first.setGeometry(20, 20, 200, 100);
        QWidget second;
        second.setGeometry(300, 20, 200, 100);
        auto* button = new QPushButton(QStringLiteral("User"), &second);
        first.show();
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        // The button is passed as the widget the tip belongs to. It lies in the second window, so
        // the owner to be found is that window and not the first one.
        QToolTip::showText(second.mapToGlobal(QPoint(10, 10)), QStringLiteral("User menu"), button);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        const QJsonObject dump = CWidgetDump::Dump();
        const QJsonArray windows = dump.value("windows").toArray();
        int secondIndex = -1;
        // Both windows are made 200 px wide, so the x position tells them apart. The index is
        // looked up in the same dump the tips come from, because the owner is a position in
        // exactly that list.
        for (int i = 0; i < windows.size(); ++i) {
            // The tip itself is no window of the list.
            QVERIFY(windows.at(i).toObject().value("class").toString() != QStringLiteral("QTipLabel"));
            if (windows.at(i).toObject().value("w").toInt() == second.frameGeometry().width()
                && windows.at(i).toObject().value("x").toInt() == second.frameGeometry().x())
                secondIndex = i;
        }
        QVERIFY(secondIndex >= 0);
        const QJsonArray tips = dump.value("tooltips").toArray();
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).toObject().value("text").toString(), QStringLiteral("User menu"));
        QCOMPARE(tips.at(0).toObject().value("owner").toInt(), secondIndex);
        // Hidden at the end so that the tip does not linger on the screen into the next test.
        QToolTip::hideText();
    }

    // The playback time bar is dragged like a slider: a control a notice must not cover.
    void timeBarIsAControl()
    {
        CQuadrixTimeBar bar;
        bar.resize(400, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(CWidgetDump::DescribeWidget(&bar, 0, -1).value("kind").toString(), QStringLiteral("slider"));
    }

    // The answer to a request is written off the window's thread: while a write waits on the disk
    // the window's events go on, the answer is not there in part, and a request made meanwhile
    // is taken at once and answered after it. Requests come as the scenario helpers make them
    // (written beside, then renamed); every answer is whole.
    void answersWrittenOffTheWindowThread()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("LUMORA_WIDGET_DUMP", dir.path().toUtf8());
        // Clears the variable on each way out of the slot, including the early return of a failed
        // check, so that no later code in the process finds the folder still named.
        const auto unset = qScopeGuard([] { qunsetenv("LUMORA_WIDGET_DUMP"); });
        std::unique_ptr<CWidgetDump> dumper(CWidgetDump::InstallIfAsked());
        QVERIFY(dumper);

        QMutex mutex;
        QList<QThread*> writers;
        QStringList written;
        QSemaphore release;
        // Called on the thread that writes an answer, with the path being written. The lock covers
        // only the two lists and is given up before the wait, otherwise seen() would block the
        // window's thread for as long as the write is held.
        dumper->SetWriteSeen([&](const QString& path) {
            {
                QMutexLocker lock(&mutex);
                writers << QThread::currentThread();
                written << QFileInfo(path).fileName();
            }
            // Bounded: a write on the window's thread would fail here instead of hanging.
            release.tryAcquire(1, 20000);
        });
        // The request file holds the wanted name, and the answer comes as that name with ".json"
        // added. QFile::rename does not replace an existing file, so a new request can be made
        // only after the previous one has been taken.
        const auto ask = [&](const QString& name) {
            QFile tmp(dir.filePath(QStringLiteral("request.tmp")));
            QVERIFY(tmp.open(QIODevice::WriteOnly));
            tmp.write(name.toUtf8() + '\n');
            tmp.close();
            QVERIFY(QFile::rename(tmp.fileName(), dir.filePath(QStringLiteral("request"))));
        };
        // Returns a copy made under the lock, since the writing thread may append to the list at
        // the same moment.
        const auto seen = [&] {
            QMutexLocker lock(&mutex);
            return written;
        };

        QLabel shown(QStringLiteral("Shown while dumped"));
        shown.setObjectName(QStringLiteral("shownLabel"));
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        int ticks = 0;
        // The timer lives on the window's thread and counts only while that thread's event loop
        // turns, so a growing count shows that the window is not blocked.
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start();

        ask(QStringLiteral("first"));
        // The name is noted before the semaphore is waited for, so once it shows up here the first
        // write has begun and is being held.
        QTRY_COMPARE_WITH_TIMEOUT(seen(), QStringList{QStringLiteral("first.json")}, 20000);
        // The write is held: the window turns, the request is taken, nothing of the answer is there.
        const int before = ticks;
        // Ten more ticks at 5 ms are about 50 ms of running events, all while the write is still
        // waiting.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= before + 10, 20000);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("request"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("first.json"))));
        ask(QStringLiteral("second"));
        // The first write is still held at this point, so the second request can disappear only if
        // taking a request does not wait for the answer before it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir.filePath(QStringLiteral("request"))), 20000);
        // One permit for each of the two writes. With a single one the second write would sit out
        // its full 20 seconds.
        release.release(2);

        for (const QString& name : {QStringLiteral("first.json"), QStringLiteral("second.json")}) {
            const QString path = dir.filePath(name);
            // Only the file's existence is waited for, and it is parsed right afterwards without a
            // second try. The answer must therefore be complete the moment its name appears.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 20000);
            QFile answer(path);
            QVERIFY(answer.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(answer.readAll(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
            QVERIFY(doc.object().contains(QStringLiteral("windows")));
            QVERIFY2(doc.toJson().contains("shownLabel"), qPrintable(name));
        }
        // Shows the order and the number at once: the answers are written in the order of the
        // requests, and each just once.
        QCOMPARE(seen(), (QStringList{QStringLiteral("first.json"), QStringLiteral("second.json")}));
        // The list belongs to the writing side as well, so it is read under the lock. The thread
        // pointers are only compared and never followed, so it does not matter whether those
        // threads still run.
        QMutexLocker lock(&mutex);
        for (QThread* writer : writers)
            QVERIFY(writer != QThread::currentThread());
        // Only the answers stay: no part of a write beside them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("first.json"), QStringLiteral("second.json")}));
    }
};

// Creates the application object that widgets need before any of them can be built, then runs the
// private slots one after another.
QTEST_MAIN(TestWidgetDump)
#include "test_widgetdump.moc"
