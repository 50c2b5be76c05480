/*
 * Puts a row of paging controls together and ties it to the vertical scroll bar of one table view.
 * No page number is stored: each request takes a fresh snapshot of the table (Figures), CPageMath
 * turns it into a page or a scroll position, and MoveTo hands a position to the bar. The bar's
 * valueChanged signal and the table's resize and show events lead back to the labels. Until
 * SetTable has given it a table, the page getters return -1 and the moves return false.
 */
#include "widgets/turepagewidget.h"

#include "core/initlanguage.h"
#include "widgets/messageseam.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTableView>

CTurePageWidget::CTurePageWidget(QWidget* parent) : QWidget(parent)
{
    // Has to come first: the label, button and edit pointers used below are null until BuildForm
    // has made them.
    BuildForm();
    const CInitLanguage* lang = CInitLanguage::GetInstance();
    labPageshow->setText(lang->Translate(QStringLiteral("MyCtrl.Every page shows:")));
    labPageRowCount->setText(QStringLiteral("1"));
    labJump->setText(lang->Translate(QStringLiteral("MyCtrl.Jump to")));
    labpageto->setText(lang->Translate(QStringLiteral("MyCtrl.Page")));
    btnJump->setText(lang->Translate(QStringLiteral("MyCtrl.Jump")));
    // Digits only, no leading zero; a single digit stays an intermediate input that the jump reads.
    lineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]+$")), lineEdit));

    connect(btnFirst, &QPushButton::clicked, this, &CTurePageWidget::slot_btnFirstclick);
    connect(btnLast, &QPushButton::clicked, this, &CTurePageWidget::slot_btnLastclick);
    connect(btnPre, &QPushButton::clicked, this, &CTurePageWidget::slot_btnPreclick);
    connect(btnNext, &QPushButton::clicked, this, &CTurePageWidget::slot_btnNextclick);
    connect(btnJump, &QPushButton::clicked, this, &CTurePageWidget::slot_btnJumpclick);
}

void CTurePageWidget::BuildForm()
{
    setObjectName(QStringLiteral("CTurePageWidget"));
    resize(674, 46);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);

    // Both helpers append to the layout, so the order of the calls below is the order of the
    // controls from left to right.
    auto label = [this, layout](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        layout->addWidget(l);
        return l;
    };
    auto button = [this, layout](const char* name, QSize size) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(size);
        layout->addWidget(b);
        return b;
    };
    labPageshow = label("labPageshow");
    labPageshow->setMinimumHeight(23);
    labPageRowCount = label("labPageRowCount");
    // The spacer takes up the spare width, which keeps the rows-per-page labels at the left edge
    // and the page controls at the right.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnFirst = button("btnFirst", QSize(12, 12));
    btnPre = button("btnPre", QSize(12, 12));
    labPage = label("labPage");
    labPage->setText(QStringLiteral("1/1"));
    btnNext = button("btnNext", QSize(12, 12));
    btnLast = button("btnLast", QSize(12, 12));
    labJump = label("labJump");
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setFixedSize(50, 23);
    layout->addWidget(lineEdit);
    labpageto = label("labpageto");
    btnJump = button("btnJump", QSize(75, 23));
}

// Detaches from the previous table before taking the new one, so an old scroll bar can no longer
// change the labels; null just detaches. The table is not owned and has to stay alive while it is
// set here. The labels are not rewritten by this call.
void CTurePageWidget::SetTable(QTableView* table)
{
    if (m_table) {
        disconnect(m_table->verticalScrollBar(), nullptr, this, nullptr);
        m_table->removeEventFilter(this);
    }
    m_table = table;
    if (m_table) {
        connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &CTurePageWidget::slot_valueChanged);
        // Rows counted while the table was hidden or small would otherwise stay on the labels.
        m_table->installEventFilter(this);
    }
}

// Only listens: QWidget's version returns false, so the table still handles the event itself.
bool CTurePageWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        UpdatePageLabels();
    return QWidget::eventFilter(watched, event);
}

// Needs m_table to be set, which the callers test first. A view without a model counts as zero
// rows, the first row's height stands for all rows, and the height is the whole view's, with
// nothing taken off for its header.
CPageMath::Table CTurePageWidget::Figures() const
{
    CPageMath::Table t;
    QAbstractItemModel* model = m_table->model();
    t.rows = model ? model->rowCount() : 0;
    t.height = m_table->height();
    // An empty table still says how many rows a page holds: rows get the header's default height.
    t.rowHeight = t.rows > 0 ? m_table->rowHeight(0) : m_table->verticalHeader()->defaultSectionSize();
    t.maximum = m_table->verticalScrollBar()->maximum();
    t.value = m_table->verticalScrollBar()->value();
    return t;
}

int CTurePageWidget::RowsPerPage() const
{
    return m_table ? CPageMath::RowsPerPage(Figures()) : -1;
}

int CTurePageWidget::PageCount() const
{
    return m_table ? CPageMath::PageCount(Figures()) : -1;
}

int CTurePageWidget::CurrentPage() const
{
    return m_table ? CPageMath::CurrentPage(Figures()) : -1;
}

// True means that a position was handed to the bar, false that CPageMath found no move to make.
// With slider tracking on, Qt's default, the bar's value follows at once, so slot_valueChanged has
// run before this returns.
bool CTurePageWidget::MoveTo(int position)
{
    if (position == CPageMath::NoMove)
        return false;
    m_table->verticalScrollBar()->setSliderPosition(position);
    return true;
}

bool CTurePageWidget::GoToPage(int page)
{
    // The test on m_table comes first, so neither Figures nor the scroll bar is reached without a
    // table; the other moves rely on the same order.
    return m_table && MoveTo(CPageMath::GoToPage(Figures(), page));
}

bool CTurePageWidget::PreviousPage()
{
    return m_table && MoveTo(CPageMath::PreviousPage(Figures()));
}

bool CTurePageWidget::NextPage()
{
    return m_table && MoveTo(CPageMath::NextPage(Figures()));
}

bool CTurePageWidget::FirstPage()
{
    return m_table && MoveTo(CPageMath::FirstPage(Figures()));
}

bool CTurePageWidget::LastPage()
{
    return m_table && MoveTo(CPageMath::LastPage(Figures()));
}

void CTurePageWidget::UpdateCurrentPageLabel()
{
    labPage->setText(QStringLiteral("%1/%2").arg(CurrentPage()).arg(PageCount()));
}

// Scrolling goes to UpdateCurrentPageLabel alone and leaves the rows-per-page figure as it is; a
// change of size or content needs this fuller call.
void CTurePageWidget::UpdatePageLabels()
{
    labPageRowCount->setText(QString::number(RowsPerPage()));
    UpdateCurrentPageLabel();
}

void CTurePageWidget::slot_btnFirstclick()
{
    FirstPage(); // the label follows through slot_valueChanged
}

void CTurePageWidget::slot_btnLastclick()
{
    LastPage();
    // Covers the case where the bar stays where it is and sends no valueChanged.
    UpdateCurrentPageLabel();
}

void CTurePageWidget::slot_btnPreclick()
{
    PreviousPage();
    UpdateCurrentPageLabel();
}

void CTurePageWidget::slot_btnNextclick()
{
    NextPage();
    UpdateCurrentPageLabel();
}

void CTurePageWidget::slot_btnJumpclick()
{
    // Without a table PageCount is -1, and even page 1 would be reported as out of range.
    if (!m_table)
        return;
    bool ok = false;
    int page = lineEdit->text().toInt(&ok, 10);
    // Empty text, or a number too large for an int, becomes page 0, which passes the range test
    // below and is left to CPageMath.
    if (!ok)
        page = 0;
    // With 5 pages, 6 brings the message and leaves the table where it is, while 5 goes on to the
    // jump.
    if (page > PageCount()) {
        CMessageSeam::Show(CInitLanguage::GetInstance()->Translate(QStringLiteral("MyCtrl.Page out of range!")));
        return;
    }
    GoToPage(page);
    UpdateCurrentPageLabel();
}

void CTurePageWidget::slot_valueChanged(int)
{
    UpdateCurrentPageLabel();
}
