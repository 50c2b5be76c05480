/*
 * Exercises the table cell delegates without a real editing session: a one-cell model holds the
 * value, EditorFor() makes and fills the editor, and the test then changes it and calls
 * setModelData() to see what lands in the model. Validation and commit are checked separately,
 * because a text the validator calls incomplete can still be in the field when editing ends. The
 * delegate with the edit button gets no editor here; it is fed mouse events and painted in a live
 * view.
 */
#include "widgetfixture.h"

#include "widgets/cmbstreamdelegate.h"
#include "widgets/comboboxdelegate.h"
#include "widgets/editdelegate.h"
#include "widgets/linedelegate.h"
#include "widgets/timedelegate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

namespace {
// One table cell and a parent widget for its editor. The index points into model, so it must not
// be used after the Cell is gone.
struct Cell
{
    QStandardItemModel model{1, 1};
    QModelIndex index;
    QWidget host;
    Cell(const QVariant& value)
    {
        model.setData(model.index(0, 0), value, Qt::EditRole);
        index = model.index(0, 0);
    }
};

// The editor a delegate makes for a cell holding value, filled from the cell.
template <class Editor>
Editor* EditorFor(QStyledItemDelegate& delegate, Cell& cell)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 24);
    auto* editor = qobject_cast<Editor*>(delegate.createEditor(&cell.host, option, cell.index));
    // The cast gives null when the delegate makes another kind of editor or none, and that null
    // goes back to the caller.
    if (editor)
        delegate.setEditorData(editor, cell.index);
    return editor;
}
} // namespace

class TestDelegates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
    }

    // The accepted range is 5 to 43200 without leading zeros. 4 and 1 are too small but can grow
    // into 40 or 10, so they are Intermediate and typing may go on; more digits only make 43201
    // larger, so it is Invalid at once.
    void stayTimeValidator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        const int ok = QValidator::Acceptable, partial = QValidator::Intermediate, bad = QValidator::Invalid;
        QTest::newRow("5") << "5" << ok;
        QTest::newRow("9") << "9" << ok;
        QTest::newRow("10") << "10" << ok;
        QTest::newRow("9999") << "9999" << ok;
        QTest::newRow("39999") << "39999" << ok;
        QTest::newRow("42999") << "42999" << ok;
        QTest::newRow("43199") << "43199" << ok;
        QTest::newRow("43200") << "43200" << ok;
        QTest::newRow("4 only as a beginning") << "4" << partial;
        QTest::newRow("1 as a beginning") << "1" << partial;
        QTest::newRow("0") << "0" << bad;
        QTest::newRow("05") << "05" << bad;
        QTest::newRow("43201") << "43201" << bad;
        QTest::newRow("50000") << "50000" << bad;
        QTest::newRow("123456") << "123456" << bad;
        QTest::newRow("letters") << "1a" << bad;
        QTest::newRow("minus") << "-5" << bad;
    }

    void stayTimeValidator()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        TimeDelegate delegate;
        Cell cell(QString("30"));
        auto* edit = EditorFor<QLineEdit>(delegate, cell);
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("30"));
        int pos = 0;
        // validate() takes both arguments by non-const reference and may change them, hence the
        // copy.
        QString probe = text;
        QCOMPARE(int(edit->validator()->validate(probe, pos)), state);
    }

    void stayTimeCommit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("in range") << "120"
                                  << "120";
        QTest::newRow("empty becomes 5") << ""
                                         << "5";
        QTest::newRow("beginning 4 becomes 5") << "4"
                                               << "5";
        QTest::newRow("43200") << "43200"
                               << "43200";
    }

    void stayTimeCommit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TimeDelegate delegate;
        Cell cell(QString("30"));
        auto* edit = EditorFor<QLineEdit>(delegate, cell);
        // setText() is not held back by the validator, so an empty or unfinished entry reaches
        // setModelData(), which has to raise it to the minimum of 5.
        edit->setText(typed);
        delegate.setModelData(edit, &cell.model, cell.index);
        QCOMPARE(cell.index.data(Qt::EditRole).toString(), stored);
    }

    // The limit is 16 characters. An empty name passes the validator, yet committing it leaves the
    // stored name alone.
    void nameEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("acceptable");
        QTest::addColumn<QString>("stored");
        QTest::newRow("short") << "Gate" << true << "Gate";
        QTest::newRow("16 characters") << "abcdefghijklmnop" << true << "abcdefghijklmnop";
        QTest::newRow("17 characters") << "abcdefghijklmnopq" << false << "Old name";
        QTest::newRow("empty keeps the old name") << "" << true << "Old name";
    }

    void nameEditor()
    {
        QFETCH(QString, typed);
        QFETCH(bool, acceptable);
        QFETCH(QString, stored);
        CLineDelegate delegate;
        Cell cell(QString("Old name"));
        auto* edit = EditorFor<QLineEdit>(delegate, cell);
        int pos = 0;
        QString probe = typed;
        QCOMPARE(edit->validator()->validate(probe, pos) == QValidator::Acceptable, acceptable);
        if (acceptable)
            edit->setText(typed);
        else
            edit->clear(); // a refused text never reaches the editor
        delegate.setModelData(edit, &cell.model, cell.index);
        QCOMPARE(cell.index.data(Qt::EditRole).toString(), stored);

        QStyleOptionViewItem option;
        option.rect = QRect(10, 20, 200, 24);
        delegate.updateEditorGeometry(edit, option, cell.index);
        // The left edge moves in by 30, from 10 to 40, and the width shrinks by the same 30, so
        // the right edge stays at 210.
        QCOMPARE(edit->geometry(), QRect(40, 20, 170, 24));
    }

    void presetList_data()
    {
        QTest::addColumn<bool>("none");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::newRow("presets only") << false << 128 << "1";
        QTest::newRow("with none") << true << 129 << "None";
    }

    void presetList()
    {
        QFETCH(bool, none);
        QFETCH(int, count);
        QFETCH(QString, first);
        ComboboxDelegate delegate;
        // Has to be set before EditorFor(), since that call builds the list.
        delegate.hasNoneItem = none;
        Cell cell(QString("7"));
        auto* box = EditorFor<QComboBox>(delegate, cell);
        QCOMPARE(box->count(), count);
        QCOMPARE(box->itemText(0), first);
        // The extra None entry shifts the presets by one, so the last is at index 127 or 128 but
        // reads 128 in both rows.
        QCOMPARE(box->itemText(count - 1), QString("128"));
        QCOMPARE(box->currentText(), QString("7"));
        QCOMPARE(box->iconSize(), QSize(1, 24));
        box->setCurrentIndex(count - 1);
        delegate.setModelData(box, &cell.model, cell.index);
        QCOMPARE(cell.index.data(Qt::EditRole).toString(), QString("128"));
        QVERIFY(!cell.index.data(Qt::UserRole).isValid()); // only the text
    }

    void streamDelegateWritesTextAndNumber()
    {
        CmbStreamDelegate delegate;
        Cell cell(QString("no such stream"));
        auto* box = EditorFor<QComboBox>(delegate, cell);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentIndex(), -1); // no match: nothing current
        box->setCurrentIndex(1);
        delegate.setModelData(box, &cell.model, cell.index);
        QCOMPARE(cell.index.data(Qt::EditRole).toString(), QString("Sub stream"));
        // The number is not the index: the entry at index 1 is stored as 2 in the user role,
        // beside its text in the edit role.
        QCOMPARE(cell.index.data(Qt::UserRole).toInt(), 2);
        delegate.setEditorData(box, cell.index);
        QCOMPARE(box->currentIndex(), 1);
    }

    void editButtonOrCell_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("edits");
        QTest::addColumn<int>("clicks");
        // Only a release inside the cell counts, and it gives exactly one signal: edit on the
        // button, click elsewhere. An x of 250 lies beyond the cell's width of 200.
        const int release = QEvent::MouseButtonRelease;
        QTest::newRow("release on the button") << release << QPoint(190, 12) << 1 << 0;
        QTest::newRow("release in the cell") << release << QPoint(50, 12) << 0 << 1;
        QTest::newRow("press on the button") << int(QEvent::MouseButtonPress) << QPoint(190, 12) << 0 << 0;
        QTest::newRow("release outside the cell") << release << QPoint(250, 12) << 0 << 0;
    }

    void editButtonOrCell()
    {
        QFETCH(int, type);
        QFETCH(QPoint, pos);
        QFETCH(int, edits);
        QFETCH(int, clicks);
        CEditDelegate delegate;
        QSignalSpy edit(&delegate, &CEditDelegate::edit);
        QSignalSpy click(&delegate, &CEditDelegate::click);
        Cell cell(QString("operator"));
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 24);
        // A 16 by 16 square at the right edge, centred in height: 200 - 16 = 184 and (24 - 16) / 2
        // = 4.
        QCOMPARE(delegate.ButtonRect(option.rect), QRect(184, 4, 16, 16));
        const QPointF at(pos);
        const auto eventType = QEvent::Type(type);
        // On a press the button already counts among those held down; on a release it no longer
        // does, as in Qt's own events.
        QMouseEvent event(eventType, at, at, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // False in every row: the delegate emits its signal without consuming the event.
        QVERIFY(!delegate.editorEvent(&event, &cell.model, option, cell.index));
        QCOMPARE(edit.count(), edits);
        QCOMPARE(click.count(), clicks);
    }

    void editDelegatePaintsInAView()
    {
        QStandardItemModel model(3, 1);
        for (int r = 0; r < 3; ++r)
            model.setData(model.index(r, 0), QString("user %1").arg(r));
        QTableView view;
        CEditDelegate delegate;
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.resize(300, 150);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // grab() renders the view at once and so runs the delegate's painting for the rows; the
        // check is that an image results, not what its pixels show.
        QVERIFY(!view.grab().isNull());
    }
};

QTEST_MAIN(TestDelegates)
#include "test_delegates.moc"
