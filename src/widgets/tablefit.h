#pragma once

#include <QObject>
#include <QVector>

class QTableView;

// Keeps a table's columns inside its view: no horizontal scroll bar, the last column takes what
// is left, and when the view is narrower than the columns were made, every other column shrinks
// in proportion (never below its heading's width while the headings fit, else never below a least
// width) and grows back when there is room again. Texts too long for their cell, and headings too
// long for their section, are cut at the end, and the tool tip then shows the whole text.
// Widths set later by the page or dragged by the operator become the new measure.
class CTableFit : public QObject
{
    Q_OBJECT
public:
    // Installs the behaviour on the table (owned by it); returns the installed object.
    static CTableFit* Install(QTableView* table);
    static constexpr int kLeastWidth = 40;
    static constexpr int kLeastLastWidth = 60;
    // What the last column keeps at least: the larger of kLeastLastWidth, the header's default and
    // the width its heading needs.
    static int LeastLastWidth(const QTableView* table);
    // The width a column's section needs to show its heading whole.
    static int HeadingWidth(const QTableView* table, int column);

    // What a column needs to show its header and the text of every item whole.
    static int NeededWidth(const QTableView* table, int column);
    // What a window around the table takes besides the table's columns: frames, margins, row
    // numbers and room for a vertical scroll bar (also while it is hidden).
    static int AroundColumns(QWidget* window, const QTableView* table);

    // Fits the columns now (done by itself on every resize of the view).
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CTableFit(QTableView* table);
    bool ShowElidedTip(QEvent* event);
    bool ShowHeadingTip(QEvent* event);
    // The widths of the shrinking columns for the room, none below its floor where that can be.
    QVector<int> Shares(int room, const QVector<int>& floors, int last) const;
    void FitLater();

    QTableView* m_table;
    QVector<int> m_designed; // each column's width as made, the measure of its share
    QVector<int> m_set;      // each column's width as last set here
    bool m_fitting = false;
    bool m_pending = false;
};
