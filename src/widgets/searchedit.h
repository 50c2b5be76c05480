#pragma once

#include <QLineEdit>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A rounded search field with a search button at its right end. It filters the attached tree:
// by exact text when the button is pressed, by substring while the operator types. Matching
// nodes stay shown with their ancestors and descendants; everything is expanded.
class CSearchEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CSearchEdit(QWidget* parent = nullptr);

    void SetTree(QTreeWidget* tree);
    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* SearchButton() const { return m_button; }

public slots:
    void button_click();
    void slo_lineSearchChange(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the nodes whose column-0 text matches (exactly or as a substring), with their
    // ancestors and descendants, hides the rest and expands the tree.
    void Filter(const QString& text, bool exact);

    QPushButton* m_button = nullptr;
    QTreeWidget* m_tree = nullptr;
    // Whether a node may be folded: one was folded or added since the last expandAll. Expanding
    // a whole tree of thousands of nodes again costs more than the filtering itself.
    bool m_mayBeFolded = true;
};
