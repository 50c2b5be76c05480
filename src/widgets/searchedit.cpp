/*
 * Filters a tree by the text of a line edit. Typing and the button both end in Filter, which walks
 * the tree depth first through FilterWalk, sets the hidden flags and expands the tree only when
 * m_mayBeFolded is set. Signals connected in SetTree raise that flag, as do nodes shown again;
 * Filter clears it after expandAll. Until SetTree attaches a tree, a search does nothing.
 */
#include "widgets/searchedit.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/startup.h"

#include <QPushButton>
#include <QTreeWidget>

CSearchEdit::CSearchEdit(QWidget* parent) : QLineEdit(parent)
{
    // The button floats over the edit's right end, so it belongs to the edit's parent.
    m_button = new QPushButton(parent ? parent : this);
    m_button->setObjectName(QStringLiteral("btnSearch"));
    m_button->setStyleSheet(SubstituteResourceFolder(
        QStringLiteral(
            "QPushButton{border-width: 0;border-image: url(.*?/User/Search.png) 0 54 0 0;}"
            "QPushButton:hover{border-image: url(.*?/User/Search.png) 0 36 0 18;background-color: transparent;}"
            "QPushButton:pressed{border-image: url(.*?/User/Search.png) 0 18 0 36;background-color: transparent;}"
            "QPushButton:disabled{border-image: url(.*?/User/Search.png) 0 0 0 54;background-color: transparent;}"),
        CAppContext::GetInstance()->strResourceFolder));
    setStyleSheet(QStringLiteral("border-radius:11px;padding-left:10px;"));
    setPlaceholderText(CInitLanguage::GetInstance()->Translate(QStringLiteral("MyCtrl.Input Search Criteria")));
    connect(m_button, &QPushButton::clicked, this, &CSearchEdit::button_click);
    connect(this, &QLineEdit::textChanged, this, &CSearchEdit::slo_lineSearchChange);
}

void CSearchEdit::SetTree(QTreeWidget* tree)
{
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    m_tree = tree;
    // A newly attached tree may hold folded nodes, so its first filtering expands it.
    m_mayBeFolded = true;
    if (!m_tree)
        return;
    auto folded = [this] { m_mayBeFolded = true; };
    connect(m_tree, &QTreeView::collapsed, this, folded);
    connect(m_tree->model(), &QAbstractItemModel::rowsInserted, this, folded);
    connect(m_tree->model(), &QAbstractItemModel::modelReset, this, folded);
    connect(m_tree->model(), &QAbstractItemModel::layoutChanged, this, folded);
}

void CSearchEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const bool floating = m_button->parentWidget() != this;
    // Geometry counts in the coordinates of the button's parent, so the edit's position is added
    // only when the button is its sibling. An edit at (100, 20) sized 200 x 22 puts the button at
    // (278, 22).
    const QPoint origin = floating ? pos() : QPoint(0, 0);
    m_button->setGeometry(origin.x() + width() - height(), origin.y() + 2, 18, 18);
    m_button->raise();
    setTextMargins(0, 0, m_button->width(), 0);
}

void CSearchEdit::button_click()
{
    const QString key = text();
    // Nothing to look up; clearing the field has already shown the whole tree through
    // slo_lineSearchChange.
    if (key.isEmpty())
        return;
    Filter(key, true);
}

void CSearchEdit::slo_lineSearchChange(const QString&)
{
    Filter(text(), false);
}

namespace {

struct FilterWalk
{
    QString key;
    bool exact = false;

    bool Matches(const QTreeWidgetItem* item) const
    {
        // An empty key matches each item, which is how clearing the field undoes the filter.
        if (key.isEmpty())
            return true;
        const QString t = item->text(0);
        return exact ? t == key : t.contains(key, Qt::CaseSensitive);
    }

    // Returns whether the item stays shown. Only changed flags are written: hiding is costly
    // on large trees. An item shown again may be folded (expanding skips hidden items).
    bool Visit(QTreeWidgetItem* item, bool underMatch, bool* unhidden) const
    {
        const bool matched = underMatch || Matches(item);
        bool shown = matched;
        // Visit has to stand left of ||: on the right, the first shown child would stop the walk
        // and leave its later siblings with old flags.
        for (int i = 0, n = item->childCount(); i < n; ++i)
            shown = Visit(item->child(i), matched, unhidden) || shown;
        // Equal values mean the flag is wrong. With key "Cam", a node "Site" holding "Cam1" and
        // "Door" stays shown for Cam1's sake, while Door gets hidden.
        if (item->isHidden() == shown) {
            item->setHidden(!shown);
            *unhidden = *unhidden || shown;
        }
        return shown;
    }
};

} // namespace

void CSearchEdit::Filter(const QString& key, bool exact)
{
    if (!m_tree)
        return;
    const FilterWalk walk{key, exact};
    // Holds back repaints until all flags and the expansion are done.
    m_tree->setUpdatesEnabled(false);
    bool unhidden = false;
    for (int i = 0, n = m_tree->topLevelItemCount(); i < n; ++i)
        walk.Visit(m_tree->topLevelItem(i), false, &unhidden);
    m_mayBeFolded = m_mayBeFolded || unhidden;
    if (m_mayBeFolded) {
        m_tree->expandAll();
        m_mayBeFolded = false;
    }
    m_tree->setUpdatesEnabled(true);
}
