#pragma once

#include "pages/liveview/liveviewenv.h"

#include <QModelIndex>
#include <QWidget>

#include <functional>

class CDeviceTreeWidget;
class CVideoGroupAddDialog;
class CViewRecord;
class QAction;
class QLabel;
class QMenu;
class QTreeWidgetItem;

// The saved views of viewinfo.xml beside a live page: view groups with their views under them.
// Groups and views are added, renamed and deleted from a context menu; a double click on a view
// closes the page's windows, sets the view's split and marks its windows, which the page's
// reconnect step then opens as their devices come online.
class CViewTreeWidget : public QWidget
{
    Q_OBJECT
public:
    // Item data: role 33 the id as text, role 34 the kind.
    static constexpr int RoleId = Qt::UserRole + 1;
    static constexpr int RoleKind = Qt::UserRole + 2;
    enum ItemKind {
        KindGroup = 1,
        KindView = 2
    };
    enum MenuAction {
        ActionDelGroup = 322,
        ActionNewGroup = 323,
        ActionEditGroup = 324,
        ActionDelView = 325,
        ActionEditView = 326
    };

    CViewTreeWidget(int page, QWidget* parent = nullptr, CLiveViewEnv env = {});

    CDeviceTreeWidget* Tree() const { return treeWidget; }
    // Shown instead of the list when viewinfo.xml exists but cannot be read.
    QLabel* ErrorLabel() const { return labError; }
    int PageIndex() const { return m_nPage; }

    // Marks the windows of the stored view on this page; the number of windows marked.
    int OpenView(const CViewRecord& view);
    // The context menu for an item kind (0: empty area), not yet shown; the caller owns it.
    QMenu* BuildMenu(int kind);
    static bool HasPreviewRight(const QString& key);

    // Test seam: runs the group dialog (modal by default).
    using DialogRunner = std::function<void(CVideoGroupAddDialog& dialog)>;
    void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

signals:
    void sig_closeAllWnd();
    void sig_setPageNum(int n);

public slots:
    void slot_updatetree();
    void slot_RClickAddGroup();
    void slot_NewGroup_click();
    void slot_rightClicked(QModelIndex index);
    void OnNMDblclkTree(QModelIndex index);
    void slot_DelGroup_click();
    void slot_EditGroup_click();
    void slot_DelView_click();
    void slot_EditView_click();
    void Onmenutriggered(QAction* action);

private:
    void RunMenu(int kind);
    void RunGroupDialog(int kind, bool rename);
    QString CurrentId(int kind) const;

    int m_nPage;
    CLiveViewEnv m_env;
    CDeviceTreeWidget* treeWidget = nullptr;
    QLabel* labError = nullptr;
    DialogRunner m_runDialog;
};
