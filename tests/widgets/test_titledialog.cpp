#include "widgetfixture.h"

#include "widgets/information.h"
#include "widgets/titledialog.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {
// For a move, button is the button held down.
void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& local, const QPoint& global)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(local), QPointF(global), changed, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}
} // namespace

class TestTitleDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
    }

    void frameHasTheNamedPartsAndStyle()
    {
        CTitleDialog dialog;
        QCOMPARE(dialog.objectName(), QString("CTitleDialog"));
        QVERIFY(dialog.findChild<QFrame*>("titlebar"));
        QVERIFY(dialog.findChild<QLabel*>("labtitle"));
        QVERIFY(dialog.findChild<QToolButton*>("close"));
        QVERIFY(dialog.findChild<QFrame*>("background"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        // The skin's dialog sheet is applied with the resource folder put in.
        QVERIFY(dialog.styleSheet().contains("#titlebar"));
        QVERIFY(!dialog.styleSheet().contains(".*?"));
        dialog.SetCloseButtonVisible(false);
        QVERIFY(dialog.findChild<QToolButton*>("close")->isHidden());
    }

    void placeInsideMovesOnlyAsFarAsNeeded_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("expected");
        // The area is 100,100 400x300 (right edge 499, bottom 399).
        QTest::newRow("inside stays") << QRect(150, 150, 200, 100) << QPoint(150, 150);
        QTest::newRow("past the right edge") << QRect(420, 150, 200, 100) << QPoint(300, 150);
        QTest::newRow("past the bottom") << QRect(150, 380, 200, 100) << QPoint(150, 300);
        QTest::newRow("past both far edges") << QRect(900, 900, 200, 100) << QPoint(300, 300);
        QTest::newRow("left and above") << QRect(-50, 20, 200, 100) << QPoint(100, 100);
        QTest::newRow("wider than the area") << QRect(300, 150, 600, 100) << QPoint(100, 150);
        QTest::newRow("touching the edges") << QRect(300, 300, 200, 100) << QPoint(300, 300);
    }

    void placeInsideMovesOnlyAsFarAsNeeded()
    {
        QFETCH(QRect, window);
        QFETCH(QPoint, expected);
        QCOMPARE(CTitleDialog::PlaceInside(window, QRect(100, 100, 400, 300)), expected);
    }

    // The login dialog (754x478) and a small box in the middle of the screens a site has; a window
    // larger than the area keeps its top left corner in it.
    void centreIn_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("login, 1280x800") << QSize(754, 478) << QRect(0, 0, 1280, 800) << QPoint(263, 161);
        QTest::newRow("login, 1920x1080") << QSize(754, 478) << QRect(0, 0, 1920, 1080) << QPoint(583, 301);
        QTest::newRow("box on a second screen") << QSize(325, 169) << QRect(1920, 0, 1280, 800) << QPoint(2397, 315);
        QTest::newRow("larger than the area") << QSize(900, 700) << QRect(0, 0, 800, 600) << QPoint(0, 0);
    }

    void centreIn()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, area);
        QFETCH(QPoint, expected);
        QCOMPARE(CTitleDialog::CentreIn(window, area), expected);
    }

    // Shown before any main window and not placed by its caller (the first-run wizard, the
    // password reset), a dialog opens in the middle of the screen; one placed by its caller stays.
    void opensInTheMiddleOfTheScreenBeforeTheMainWindow()
    {
        CTitleDialog dialog;
        dialog.resize(568, 376);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect area = dialog.screen()->availableGeometry();
        QCOMPARE(dialog.frameGeometry().center() - area.center(), QPoint(0, 0));
        dialog.hide();

        CTitleDialog placed;
        placed.resize(300, 200);
        placed.move(area.topLeft() + QPoint(20, 30));
        placed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&placed));
        QCOMPARE(placed.frameGeometry().topLeft(), area.topLeft() + QPoint(20, 30));
    }

    // A dialog asked to open partly beyond its owner's window opens on it.
    void opensOnItsOwnersWindow()
    {
        QWidget owner;
        owner.setGeometry(40, 40, 500, 400);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        CTitleDialog dialog(&owner);
        dialog.resize(300, 200);
        dialog.move(owner.frameGeometry().right() - 100, owner.frameGeometry().top() + 50);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY2(owner.frameGeometry().contains(dialog.frameGeometry()),
                     qPrintable(QStringLiteral("dialog at %1,%2 %3x%4")
                                    .arg(dialog.x())
                                    .arg(dialog.y())
                                    .arg(dialog.width())
                                    .arg(dialog.height())));
        // Placed inside already: left where it was asked to be.
        dialog.hide();
        const QPoint asked = owner.frameGeometry().topLeft() + QPoint(30, 30);
        dialog.move(asked);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.frameGeometry().topLeft(), asked);

        // Without a parent it opens on the largest plain window shown, not on a smaller one.
        QWidget small;
        small.setGeometry(600, 450, 150, 100);
        small.show();
        QVERIFY(QTest::qWaitForWindowExposed(&small));
        CTitleDialog loose;
        loose.resize(200, 150);
        loose.move(owner.frameGeometry().left() - 120, owner.frameGeometry().bottom() - 60);
        loose.show();
        QVERIFY(QTest::qWaitForWindowExposed(&loose));
        QTRY_VERIFY(owner.frameGeometry().contains(loose.frameGeometry()));
    }

    // Esc typed into a control of the content form ends the whole dialog as Cancel; the form never
    // hides alone inside a frame that stays open.
    void escapeInTheContentEndsTheDialogAsCancel()
    {
        CTitleDialog dialog;
        QWidget* central = dialog.AddContentForm("EscForm", QSize(200, 100), "layout");
        auto* edit = new QLineEdit(central);
        auto* form = dialog.findChild<QDialog*>("EscForm");
        QVERIFY(form);
        int result = -1;
        bool formShownAtEnd = false;
        QTimer::singleShot(0, &dialog, [&] {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Escape);
        });
        QTimer::singleShot(5000, &dialog, [&] { dialog.done(42); }); // only when Esc did not end it
        connect(&dialog, &QDialog::finished, this, [&] { formShownAtEnd = form->isVisibleTo(&dialog); });
        result = dialog.exec();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(formShownAtEnd);
        QVERIFY(!form->isHidden());
    }

    void dragStartsOnlyInTopBand_data()
    {
        QTest::addColumn<int>("pressY");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("title bar") << 5 << int(Qt::LeftButton) << true;
        QTest::newRow("y 49, just below the bar") << 49 << int(Qt::LeftButton) << true;
        QTest::newRow("y 50") << 50 << int(Qt::LeftButton) << false;
        QTest::newRow("right button in the bar") << 5 << int(Qt::RightButton) << false;
    }

    void dragStartsOnlyInTopBand()
    {
        QFETCH(int, pressY);
        QFETCH(int, button);
        QFETCH(bool, moves);
        CTitleDialog dialog;
        dialog.resize(300, 200);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        const QPoint local(40, pressY);
        const QPoint global = start + local;
        const auto b = Qt::MouseButton(button);
        SendMouse(&dialog, QEvent::MouseButtonPress, b, local, global);
        // Far outside the dialog: an armed drag follows the pointer anyway.
        SendMouse(&dialog, QEvent::MouseMove, b, local + QPoint(400, 300), global + QPoint(400, 300));
        QCOMPARE(dialog.pos(), moves ? start + QPoint(400, 300) : start);
        SendMouse(&dialog, QEvent::MouseButtonRelease, b, local, global + QPoint(400, 300));
        // After the release moving the pointer (even with the button held) moves nothing.
        const QPoint after = dialog.pos();
        SendMouse(&dialog, QEvent::MouseMove, b, local + QPoint(10, 10), global + QPoint(500, 500));
        QCOMPARE(dialog.pos(), after);
    }

    void informationReturnsOneOnlyForOk_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "ok" << 1;
        QTest::newRow("Cancel") << "cancel" << 0;
        QTest::newRow("Discard") << "discard" << 2;
        QTest::newRow("Esc") << "esc" << 0;
        QTest::newRow("title bar close") << "close" << 0;
    }

    void informationReturnsOneOnlyForOk()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        CInformation box;
        box.SetText("Delete the device?");
        box.ShowCancelButton();
        box.ShowDiscardButton();
        bool acted = false;
        QTimer::singleShot(0, &box, [&] {
            QTRY_VERIFY(box.isVisible());
            if (action == "ok")
                QTest::mouseClick(box.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
            else if (action == "cancel")
                QTest::mouseClick(box.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
            else if (action == "discard")
                QTest::mouseClick(box.findChild<QPushButton*>("btnDiscard"), Qt::LeftButton);
            else if (action == "esc")
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                box.findChild<QToolButton*>("close")->click();
            acted = true;
        });
        QCOMPARE(box.exec(), result);
        QVERIFY(acted);
        QVERIFY(!box.isVisible());
    }

    void informationShowsTranslatedTextsAndOkAlone()
    {
        CInformation box;
        const QString longText = QString("A very long message that must wrap inside the text label. ").repeated(3);
        box.SetText(longText);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The default kind is a warning, and its caption says so.
        QCOMPARE(box.Title(), QString("Warning"));
        auto* ok = box.findChild<QPushButton*>("btnOk");
        auto* cancel = box.findChild<QPushButton*>("btnCancel");
        QCOMPARE(ok->text(), QString("OK"));
        QCOMPARE(cancel->text(), QString("Cancel"));
        QVERIFY(cancel->isHidden());
        // OK alone sits at the right end of its row.
        const QWidget* row = ok->parentWidget();
        QVERIFY(ok->geometry().right() >= row->width() - 12);
        auto* text = box.findChild<QLabel*>("labtext");
        QVERIFY(text->wordWrap());
        QCOMPARE(QRect(text->mapTo(&box, QPoint(0, 0)), text->size()),
                 QRect(box.findChild<QWidget*>("CInformasionClass")->mapTo(&box, QPoint(60, 20)), QSize(231, 81)));
        QCOMPARE(box.size(), QSize(325, 169));
        QVERIFY(!box.findChild<QLabel*>("labpix")->pixmap().isNull());
    }

    // The box grows to its text: nothing cut, the text never under the buttons, everything
    // inside the box; a short text keeps the designed size.
    void informationFitsItsText_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("designedSize");
        const QString folders = "Save the restored settings? Their folders are:\n"
                                "Picture Path: /home/operator/Lumora/Pictures/Front entrance cameras\n"
                                "Manual Recording Path: /home/operator/Lumora/Recordings/Manual\n"
                                "Device Recording Path: /home/operator/Lumora/Recordings/Downloaded/From devices\n"
                                "Time/Alarm record Path: /home/operator/Lumora/Recordings/Scheduled";
        for (int skin : {1, 2}) {
            const QByteArray s = skin == 1 ? "dark " : "white ";
            QTest::newRow(s + "short") << skin << QString("Delete the device?") << true;
            QTest::newRow(s + "folder list") << skin << folders << false;
            QTest::newRow(s + "one long path") << skin
                                               << QString("The file cannot be written: "
                                                          "/srv/lumora/exports/2026/december/device-list-backup.xml")
                                               << false;
            QTest::newRow(s + "many lines") << skin << QString("Line of a long report.\n").repeated(14) << false;
            // Taller than the box may grow: the text scrolls, every line of it reachable.
            QTest::newRow(s + "more lines than the box holds")
                << skin << QString("Line of a very long report.\n").repeated(60) << false;
        }
    }

    // The entries of a list ("  " before each) and a line naming a folder are not broken in two:
    // the box takes its wide column for them.
    void informationKeepsEntriesAndPathsWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("list") << QString("Closing this page stops these downloads:\n"
                                         "  NVR-64 CH3 2026-12-15 08:00:00 - 09:00:00\n"
                                         "  NVR-64 CH4 2026-12-15 08:00:00 - 09:00:00");
        QTest::newRow("folder in a sentence")
            << QString("What they wrote so far stays in /home/operator/Lumora/Download. Close the page?");
    }
    void informationKeepsEntriesAndPathsWhole()
    {
        QFETCH(QString, text);
        CInformation box;
        box.SetText(text);
        box.ShowCancelButton();
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* label = box.findChild<QLabel*>("labtext");
        const int width = label->contentsRect().width();
        for (const QString& line : text.split('\n'))
            if (line.startsWith("  ") || line.contains('/'))
                QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= width,
                         qPrintable(QString("'%1' wraps in %2 px").arg(line).arg(width)));
    }

    void informationFitsItsText()
    {
        QFETCH(int, skin);
        QFETCH(QString, text);
        QFETCH(bool, designedSize);
        widgetfixture::SelectSkin(skin);
        CInformation box;
        box.SetText(text);
        box.ShowCancelButton();
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* label = box.findChild<QLabel*>("labtext");
        const QRect need = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                             Qt::TextWordWrap | Qt::AlignLeft, text);
        QVERIFY2(need.width() <= label->contentsRect().width() + 1 && need.height() <= label->contentsRect().height(),
                 qPrintable(QString("text needs %1x%2, has %3x%4")
                                .arg(need.width())
                                .arg(need.height())
                                .arg(label->contentsRect().width())
                                .arg(label->contentsRect().height())));
        // What of the text shows: beyond the box's greatest height it scrolls, and the scroll bar
        // reaches its last line.
        const QRect shown = label->visibleRegion().boundingRect();
        const QRect textRect(label->mapTo(&box, shown.topLeft()), shown.size());
        if (shown.height() < label->height()) {
            auto* area = box.findChild<QScrollArea*>();
            QVERIFY(area);
            auto* bar = area->verticalScrollBar();
            QVERIFY(bar->isVisible());
            QCOMPARE(bar->maximum(), label->height() - shown.height());
            QVERIFY(label->mapTo(&box, QPoint(0, label->height())).y() > box.height());
        }
        QVERIFY(box.height() <= 169 + CInformation::kMaxTextHeight - CInformation::kTextHeight);
        for (const char* name : {"btnOk", "btnCancel", "labpix"}) {
            auto* w = box.findChild<QWidget*>(name);
            const QRect r(w->mapTo(&box, QPoint(0, 0)), w->size());
            QVERIFY2(box.rect().contains(r), name);
            if (qstrcmp(name, "labpix") != 0)
                QVERIFY2(r.top() >= textRect.bottom(), name);
        }
        if (designedSize)
            QCOMPARE(box.size(), QSize(325, 169));
        widgetfixture::SelectSkin(1);
    }

    // Shown through the modal forms the pages use; the picture must be the skin's file for
    // that kind, in both skins.
    // The caption says what kind of message the box holds: warnings and errors by their kind
    // (asking or not), a question to confirm as a question, the rest as information; whichever
    // of kind and Cancel button is set first.
    void captionFollowsTheKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("caption");
        QTest::newRow("information") << int(CInformation::KindInformation) << false << "Information";
        QTest::newRow("success") << int(CInformation::KindSuccess) << false << "Information";
        QTest::newRow("question") << int(CInformation::KindInformation) << true << "Question";
        QTest::newRow("success question") << int(CInformation::KindSuccess) << true << "Question";
        QTest::newRow("warning") << int(CInformation::KindWarning) << false << "Warning";
        QTest::newRow("warning question") << int(CInformation::KindWarning) << true << "Warning";
        QTest::newRow("error") << int(CInformation::KindError) << false << "Error";
        QTest::newRow("question kind") << int(CInformation::KindQuestion) << true << "Question";
        QTest::newRow("question kind without Cancel") << int(CInformation::KindQuestion) << false << "Question";
    }

    void captionFollowsTheKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, question);
        QFETCH(QString, caption);
        for (bool cancelFirst : {false, true}) {
            CInformation box;
            if (question && cancelFirst)
                box.ShowCancelButton();
            box.SetKind(CInformation::MessageKind(kind));
            if (question && !cancelFirst)
                box.ShowCancelButton();
            QCOMPARE(box.Title(), caption);
        }
    }

    void messageKindPicksItsIcon_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("icon");
        const QString info = "/TabImages/Information.png";
        const QString warning = "/Common/Warning_tip.png";
        for (int skin : {1, 2}) {
            const QByteArray s = skin == 1 ? "dark " : "white ";
            QTest::newRow(s + "information") << skin << int(CInformation::KindInformation) << false << info;
            QTest::newRow(s + "success") << skin << int(CInformation::KindSuccess) << false << info;
            QTest::newRow(s + "success question") << skin << int(CInformation::KindSuccess) << true << info;
            QTest::newRow(s + "warning") << skin << int(CInformation::KindWarning) << false << warning;
            QTest::newRow(s + "warning question") << skin << int(CInformation::KindWarning) << true << warning;
            QTest::newRow(s + "error") << skin << int(CInformation::KindError) << false << warning;
            QTest::newRow(s + "question")
                << skin << int(CInformation::KindQuestion) << true << "/Common/Question_tip.png";
        }
    }

    void messageKindPicksItsIcon()
    {
        QFETCH(int, skin);
        QFETCH(int, kind);
        QFETCH(bool, question);
        QFETCH(QString, icon);
        widgetfixture::SelectSkin(skin);
        // Through a pixmap, as the label holds it (colours may be kept premultiplied).
        const QImage expected = QPixmap(CAppContext::GetInstance()->strResourceFolder + icon).toImage();
        QVERIFY(!expected.isNull());
        QImage shown;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<CInformation*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<CInformation*>(QApplication::activeModalWidget());
            shown = box->findChild<QLabel*>("labpix")->pixmap().toImage();
            seen = true;
            box->findChild<QPushButton*>("btnOk")->click();
        });
        const auto k = CInformation::MessageKind(kind);
        if (question)
            QVERIFY(CInformation::Ask("Done. Open it now?", k));
        else
            CInformation::Tell("Done.", k);
        widgetfixture::SelectSkin(1);
        QVERIFY(seen);
        // A pixmap keeps its colours premultiplied: the file's are compared in that form, since
        // going back from it rounds the edges' half-transparent pixels.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // The confirmations the pages ask ("Leave without saving?", a restore, an import, a delete,
    // the close) are questions: the question mark and the caption "Question", whichever form
    // asks them.
    void confirmationsAskAsQuestions_data()
    {
        QTest::addColumn<bool>("saveDiscard");
        QTest::newRow("OK or Cancel") << false;
        QTest::newRow("Save, Discard or Cancel") << true;
    }

    void confirmationsAskAsQuestions()
    {
        QFETCH(bool, saveDiscard);
        int kind = -1;
        QString caption;
        QImage shown;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<CInformation*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<CInformation*>(QApplication::activeModalWidget());
            kind = box->Kind();
            caption = box->Title();
            shown = box->findChild<QLabel*>("labpix")->pixmap().toImage();
            box->findChild<QPushButton*>("btnCancel")->click();
        });
        if (saveDiscard)
            QCOMPARE(CInformation::AskSaveDiscard("Leave without saving?"), int(CInformation::ChoiceStay));
        else
            QVERIFY(!CInformation::Ask("Delete the plan?"));
        QCOMPARE(kind, int(CInformation::KindQuestion));
        QCOMPARE(caption, QStringLiteral("Question"));
        const QImage expected =
            QPixmap(CAppContext::GetInstance()->strResourceFolder + "/Common/Question_tip.png").toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
};

QTEST_MAIN(TestTitleDialog)
#include "test_titledialog.moc"
