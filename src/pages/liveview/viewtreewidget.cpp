/*
 * Shows the saved views under their groups and opens one on the grid of its page. slot_updatetree
 * builds the tree from XMLViewInfo, at construction and whenever the environment reports
 * viewsChanged; each item carries its id and kind in data roles, which the menus and slots read
 * back. Menu actions work on the current item, either through CVideoGroupAddDialog or by deleting
 * directly, and then call m_env.UpdateView. A double click loads the view, and OpenView fills the
 * window records in CAppContext that the reconnect timer is then started for.
 */
#include "pages/liveview/viewtreewidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"
#include "data/viewrecord.h"
#include "data/xmlviewinfo.h"
#include "handles/devicehandle.h"
#include "logic/deviceref.h"
#include "pages/liveview/liveviewrules.h"
#include "pages/liveview/videogroupadddialog.h"
#include "widgets/devicetreewidget.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// A whole decimal number, as the view document stores them; false for anything else.
bool Decimal(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok, 10);
    return ok;
}

} // namespace

// The page is clamped to 0..kPages - 1, so a page of -1 becomes 0 and m_nPage can index the live
// window records.
CViewTreeWidget::CViewTreeWidget(int page, QWidget* parent, CLiveViewEnv env)
    : QWidget(parent), m_nPage(qBound(0, page, CLiveViewRules::kPages - 1)), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CViewTreeWidget"));
    setWindowTitle(QStringLiteral("CViewTreeWidget"));
    resize(225, 345);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    labError = new QLabel(this);
    labError->setObjectName(QStringLiteral("labViewError"));
    labError->setWordWrap(true);
    labError->hide();
    treeWidget = new CDeviceTreeWidget(this);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->SetDragAllowed(false);
    treeWidget->DisableDrop();
    treeWidget->setHeaderHidden(true);
    treeWidget->m_strTreeTag = QStringLiteral("1");
    layout->addWidget(labError);
    layout->addWidget(treeWidget, 1);

    slot_updatetree();
    connect(treeWidget, &CDeviceTreeWidget::sig_RclickAddGroup, this, &CViewTreeWidget::slot_RClickAddGroup);
    connect(treeWidget, &CDeviceTreeWidget::rightClicked, this, &CViewTreeWidget::slot_rightClicked);
    connect(treeWidget, &QTreeWidget::doubleClicked, this, &CViewTreeWidget::OnNMDblclkTree);
    CLiveViewEnv::WindowListener listener;
    listener.viewsChanged = [this] { slot_updatetree(); };
    m_env.ListenWindow(this, listener);
}

void CViewTreeWidget::slot_updatetree()
{
    // Deletes every item, so no item pointer may be kept across a call, and the current item is
    // lost.
    treeWidget->clear();
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    const QIcon groupIcon(folder + QStringLiteral("/TreeIcon/Group.png"));
    const QIcon viewIcon(folder + QStringLiteral("/Common/view.png"));
    QMap<QString, QString> groups;
    QMap<QString, QMap<QString, QString>> viewsByGroup;
    // A document that exists but cannot be read is kept as it is (and copied aside by the store);
    // the panel says so instead of showing an empty list that would invite new views.
    const bool unreadable = XMLViewInfo::GetGroupsAndViews(groups, viewsByGroup) != 0
        && QFile::exists(XMLViewInfo::FilePath());
    // clang-format off
    labError->setText(unreadable ? Tr(LANG_KEY("LiveView.The saved views cannot be read; the file was kept and copied aside.")) : QString());
    // clang-format on
    labError->setVisible(unreadable);
    // Built apart and handed to the tree at once: one insertion, not one per item.
    QList<QTreeWidgetItem*> items;
    items.reserve(groups.size());
    // Only ids found in groups are walked, so views filed under some other group id do not appear.
    // Ids are text keys, hence "10" sorts before "2".
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        // Has no parent yet; the tree takes ownership in addTopLevelItems below. The views belong
        // to their group item and go with it.
        auto* group = new QTreeWidgetItem(QStringList(g.value()));
        group->setIcon(0, groupIcon);
        group->setData(0, RoleId, g.key());
        group->setData(0, RoleKind, int(KindGroup));
        const QMap<QString, QString> views = viewsByGroup.value(g.key());
        for (auto v = views.cbegin(); v != views.cend(); ++v) {
            auto* view = new QTreeWidgetItem(group, QStringList(v.value()));
            view->setIcon(0, viewIcon);
            view->setData(0, RoleId, v.key());
            view->setData(0, RoleKind, int(KindView));
        }
        items.append(group);
    }
    treeWidget->addTopLevelItems(items);
    // Has to follow the insertion, because items outside a tree cannot be expanded.
    treeWidget->expandAll();
}

// The menu has no parent, so the caller must dispose of it. Each action carries its id as data,
// which Onmenutriggered uses to pick the slot. A kind that is neither group nor view gets the New
// Group entry.
QMenu* CViewTreeWidget::BuildMenu(int kind)
{
    auto* menu = new QMenu();
    auto add = [menu](const char* key, int id) { menu->addAction(Tr(key))->setData(id); };
    if (kind == KindGroup) {
        add(LANG_KEY("LiveView.Delete Group"), ActionDelGroup);
        add(LANG_KEY("LiveView.Edit Group"), ActionEditGroup);
    } else if (kind == KindView) {
        add(LANG_KEY("LiveView.Delete View"), ActionDelView);
        add(LANG_KEY("LiveView.Edit View"), ActionEditView);
    } else {
        add(LANG_KEY("LiveView.New Group"), ActionNewGroup);
    }
    connect(menu, &QMenu::triggered, this, &CViewTreeWidget::Onmenutriggered);
    return menu;
}

void CViewTreeWidget::RunMenu(int kind)
{
    QMenu* menu = BuildMenu(kind);
    // Blocks until the menu closes. The chosen action's slot, including any dialog it opens, runs
    // inside this call, so the menu has to outlive it.
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

void CViewTreeWidget::slot_RClickAddGroup()
{
    // 0 stands for no item; KindGroup and KindView must both differ from it, or their menu would
    // come up here.
    RunMenu(0);
}

void CViewTreeWidget::slot_rightClicked(QModelIndex index)
{
    // The index decides only which menu appears; the action slots use the tree's current item. An
    // index without a kind reads as 0.
    const int kind = index.data(RoleKind).toInt();
    if (kind == KindGroup || kind == KindView)
        RunMenu(kind);
}

void CViewTreeWidget::Onmenutriggered(QAction* action)
{
    if (!action)
        return;
    switch (action->data().toInt()) {
    case ActionNewGroup: slot_NewGroup_click(); break;
    case ActionDelGroup: slot_DelGroup_click(); break;
    case ActionEditGroup: slot_EditGroup_click(); break;
    case ActionDelView: slot_DelView_click(); break;
    case ActionEditView: slot_EditView_click(); break;
    default: break;
    }
}

// Returns an empty string when there is no current item or it is of another kind, and callers stop
// on that. This keeps a group action from running with a view's id, as the two are told apart only
// by RoleKind.
QString CViewTreeWidget::CurrentId(int kind) const
{
    const QTreeWidgetItem* item = treeWidget->currentItem();
    if (!item || item->data(0, RoleKind).toInt() != kind)
        return QString();
    return QString::number(item->data(0, RoleId).toLongLong());
}

void CViewTreeWidget::RunGroupDialog(int kind, bool rename)
{
    CVideoGroupAddDialog dialog(nullptr);
    dialog.SetMode(kind);
    if (rename) {
        // The dialog and the tree number their kinds in separate enums, so the dialog's kind is
        // mapped to the item's before comparing.
        const int itemKind = kind == CVideoGroupAddDialog::KindViewGroup ? int(KindGroup) : int(KindView);
        const QString id = CurrentId(itemKind);
        if (id.isEmpty())
            return;
        dialog.SetRenameMode();
        dialog.SetId(id.toInt());
        // Id and name are copied into the dialog before it runs, so a rebuild of the tree while it
        // is open cannot leave it pointing at a deleted item.
        dialog.SetName(treeWidget->currentItem()->text(0));
    }
    connect(&dialog, &CVideoGroupAddDialog::sig_updateView, this, [this] { m_env.UpdateView(); });
    dialog.resize(320, 120);
    // m_runDialog, when set, takes the place of exec. It must finish with the dialog before
    // returning, since the dialog lives on this stack frame.
    if (m_runDialog)
        m_runDialog(dialog);
    else
        dialog.exec();
}

void CViewTreeWidget::slot_NewGroup_click()
{
    RunGroupDialog(CVideoGroupAddDialog::KindViewGroup, false);
}

void CViewTreeWidget::slot_EditGroup_click()
{
    RunGroupDialog(CVideoGroupAddDialog::KindViewGroup, true);
}

void CViewTreeWidget::slot_EditView_click()
{
    RunGroupDialog(CVideoGroupAddDialog::KindView, true);
}

void CViewTreeWidget::slot_DelGroup_click()
{
    // Read before the question is asked, so the answer applies to the group that was current then,
    // even if the tree changes meanwhile.
    const QString id = CurrentId(KindGroup);
    // A group goes with its views: views left without a group could be neither seen nor deleted.
    if (id.isEmpty() || !m_env.Ask(QStringLiteral(LANG_KEY("LiveView.Delete this group and all the views in it?"))))
        return;
    if (XMLViewInfo::DeleteGroup(id) != 0)
        m_env.Inform(QStringLiteral(LANG_KEY("LiveView.The views could not be saved.")));
    // Called after a failed delete as well, so what is shown follows the stored document rather
    // than the attempt.
    m_env.UpdateView();
}

void CViewTreeWidget::slot_DelView_click()
{
    const QString id = CurrentId(KindView);
    if (id.isEmpty() || !m_env.Ask(QStringLiteral(LANG_KEY("LiveView.Are you sure to delete the view?"))))
        return;
    if (XMLViewInfo::DeleteView(id) != 0)
        m_env.Inform(QStringLiteral(LANG_KEY("LiveView.The views could not be saved.")));
    m_env.UpdateView();
}

void CViewTreeWidget::OnNMDblclkTree(QModelIndex)
{
    // Emitted ahead of loading, so directly connected receivers have finished before OpenView
    // marks any window.
    emit sig_closeAllWnd();
    const QTreeWidgetItem* item = treeWidget->currentItem();
    if (!item || item->data(0, RoleKind).toInt() != KindView)
        return;
    CViewRecord view;
    if (XMLViewInfo::LoadView(view, QString::number(item->data(0, RoleId).toLongLong())) != 0)
        return;
    OpenView(view);
}

// Takes a key "device:channel": "12:3" splits at position 2 into device 12 and channel 3. A key
// that does not split into two numbers, such as ":3", is granted to administrators only;
// OpenView's own checks still drop such a window.
bool CViewTreeWidget::HasPreviewRight(const QString& key)
{
    const CAppContext* ctx = CAppContext::GetInstance();
    const int colon = key.indexOf(QLatin1Char(':'));
    qint64 device = 0, channel = 0;
    if (colon < 0 || !Decimal(key.left(colon), &device) || !Decimal(key.mid(colon + 1), &channel))
        return ctx->bAdministrator;
    return CDeviceHandle::HasChannelRight(ctx, int(device), int(channel), CHANNEL_RIGHT_PREVIEW);
}

// Marks the view's windows for opening and returns how many were marked. It starts no stream
// itself: it fills the records and leaves the rest to the reconnect timer. A window that fails a
// check is skipped without stopping the others.
int CViewTreeWidget::OpenView(const CViewRecord& view)
{
    // A missing, non-numeric or non-positive count leaves the current split alone; a larger one
    // than the grid has windows is cut to kWindows.
    qint64 screens = 0;
    if (Decimal(view.ScreenNumber, &screens) && screens > 0)
        emit sig_setPageNum(int(qMin<qint64>(screens, CLiveViewRules::kWindows)));
    CAppContext* ctx = CAppContext::GetInstance();
    COrganizationData* store = m_env.Store();
    int marked = 0;
    for (const CViewWndRecord& w : view.windows) {
        // A channel the user may not preview is left out; the others still open.
        if (!HasPreviewRight(w.DevID + QLatin1Char(':') + w.ChannelNo))
            continue;
        // These five fields are required, and only windows saved with play status "1" are
        // reopened. NerverFocus may be empty and then counts as 0.
        if (w.PlayStatus.isEmpty() || w.WndNo.isEmpty() || w.DevID.isEmpty() || w.ChannelNo.isEmpty()
            || w.RealPlayType.isEmpty() || w.PlayStatus != QLatin1String("1"))
            continue;
        // The document is outside input: a window number that is no window of the grid is skipped.
        qint64 window = 0, device = 0, channel = 0, stream = 0, neverFocus = 0;
        if (!Decimal(w.WndNo, &window) || window < 0 || window >= CLiveViewRules::kWindows || !Decimal(w.DevID, &device)
            || !Decimal(w.ChannelNo, &channel) || !Decimal(w.RealPlayType, &stream)
            || (!w.NerverFocus.isEmpty() && !Decimal(w.NerverFocus, &neverFocus)))
            continue;
        // A view can outlive its devices; a window whose device the store no longer has is
        // skipped.
        CDeviceRef dev(store->GetDevice(int(device)));
        if (!dev)
            continue;
        CPlayWndInfo* r = ctx->GetLiveWndInfo(m_nPage, int(window));
        if (!r)
            continue;
        const QString title = store->GetChannelTitle(int(device), int(channel));
        // Without a handle no login is requested, yet the window is still marked below.
        if (CDeviceHandle* h = m_env.Handle())
            h->AutoLoginDevice(int(device));
        m_env.SetWndTitle(CLiveViewRules::Address(m_nPage, int(window)), 0, title);
        r->nDevId = int(device);
        r->nChannel = int(channel);
        r->nPlayType = PLAY_TYPE_TREE;
        r->nStreamType = int(stream);
        r->nState = 1;
        r->nPlayStatus = 1;
        r->bReconnect = true;
        r->nNerverFocus = int(neverFocus);
        ++marked;
    }
    // Started once after the loop, when all records are complete, and not at all if no window was
    // marked.
    if (marked > 0)
        m_env.StartReconnectTimer();
    return marked;
}
