#pragma once

#include "widgets/pagemath.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Paging controls under a table that already holds all its rows: rows per page, current/total
// pages, first, previous, next and last, and a jump to a typed page. Turning a page scrolls the
// table; the bar follows the table's scrolling and size by itself.
class CTurePageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CTurePageWidget(QWidget* parent = nullptr);

    // Called once, by the page that owns the table.
    void SetTable(QTableView* table);
    // Rewrites rows per page and current/total; the owner calls it after every fill.
    void UpdatePageLabels();

    // -1 without a table.
    int RowsPerPage() const;
    int PageCount() const;
    int CurrentPage() const;
    // Each returns whether it moved the scroll bar.
    bool GoToPage(int page);
    bool PreviousPage();
    bool NextPage();
    bool FirstPage();
    bool LastPage();

public slots:
    void slot_btnFirstclick();
    void slot_btnLastclick();
    void slot_btnPreclick();
    void slot_btnNextclick();
    void slot_btnJumpclick();
    void slot_valueChanged(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    CPageMath::Table Figures() const;
    bool MoveTo(int position);
    void UpdateCurrentPageLabel();

    QLabel* labPageshow = nullptr;
    QLabel* labPageRowCount = nullptr;
    QPushButton* btnFirst = nullptr;
    QPushButton* btnPre = nullptr;
    QLabel* labPage = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnLast = nullptr;
    QLabel* labJump = nullptr;
    QLineEdit* lineEdit = nullptr;
    QLabel* labpageto = nullptr;
    QPushButton* btnJump = nullptr;

    QTableView* m_table = nullptr;
};
