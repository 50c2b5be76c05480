/*
 * Shows roles and their users as a two-level tree, with a read-only view of the selected item and
 * a form that adds or edits one. FillRoleTree rebuilds the tree and its delegate, whose signals
 * open either view. m_editMode, set as the form opens, tells save() which record to check and
 * write; a stored save rebuilds the tree. Menu rights travel as a bit mask read from checkboxes,
 * channel rights as a map gathered from one tree per right kind. The role limits what its users
 * can be given, and m_filling mutes handlers while code changes the widgets.
 */
#include "pages/users/userswidget.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/initlanguage.h"
#include "core/startup.h"
#include "core/toolfunction.h"
#include "pages/login/passwordrules.h"
#include "pages/users/userdevicetree.h"
#include "widgets/editdelegate.h"
#include "widgets/flowlayout.h"
#include "widgets/passwordlineedit.h"
#include "widgets/searchedit.h"
#include "widgets/skinstyle.h"
#include "widgets/usertreewidget.h"
#include "widgets/skinicons.h"
#include "widgets/treenametips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

namespace {
// Indexed [view][kind]: view 0 is the read-only view, 1 the form. The columns must follow the
// order of the channel kinds, because the same k picks the button, the tree and the page in the
// stack.
const char* const kKindButtonNames[2][CHANNEL_KIND_COUNT] = {
    {"btnPreview_1", "btnPlayback_1", "btnBackup_1", "btnPTZ_1", "btnEfocus_1"},
    {"btnPreview_2", "btnPlayback_2", "btnBackup_2", "btnPTZ_2", "btnEfocus_2"},
};
const char* const kTreeNames[2][CHANNEL_KIND_COUNT] = {
    {"Preview_1", "Playback_1", "Backup_1", "PTZ_1", "Efocus_1"},
    {"Preview_2", "Playback_2", "Backup_2", "PTZ_2", "Efocus_2"},
};
// The built-in user and the built-in role share this name, so code that compares with it must
// already know which of the two it holds.
const QString kAdmin = QStringLiteral("admin");

template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

CUsersWidget::CUsersWidget(QWidget* parent, CUsersEnv env) : QWidget(parent), m_env(std::move(env))
{
    // Must come first: the rest of the constructor works on the widgets it creates. The two
    // channel maps below must in turn be ready before FillRoleTree, which shows the first item and
    // may hand them to the trees.
    BuildForm();
    m_allChannels = CRightsModel::AllChannels();
    m_noChannels = CRightsModel::NoChannels();
    ApplyStyle();
    m_checkAll->setTristate(true);
    for (CPasswordlineEdit* field : {m_password2, m_confirm2}) {
        field->setValidator(CPasswordRules::NewValidator(field));
        field->setMaxLength(CRightsModel::kMaxPasswordBytes);
    }
    // The field limits the number of characters typed; saving still asks NameFits about the
    // cleaned name.
    m_name2->setMaxLength(CRightsModel::kMaxNameBytes);
    ApplyTexts();
    // Only the buttons are hidden. The trees of these kinds are still filled and still collected,
    // so rights of these kinds already stored survive an edit that can't show them.
    for (int v = 0; v < 2; ++v)
        for (int k = CHANNEL_KIND_BACKUP; k < CHANNEL_KIND_COUNT; ++k)
            m_kindButtons[v][k]->hide();

    // Connected after the form is built and set up, so none of the setup above runs these
    // handlers.
    connect(m_checkAll, &QCheckBox::stateChanged, this, &CUsersWidget::onStateChanged);
    connect(m_password2, &QLineEdit::textChanged, this, &CUsersWidget::GradeChanged);
    connect(m_password2, &CPasswordlineEdit::sig_focusIn, this, &CUsersWidget::clearPassword);
    connect(m_confirm2, &CPasswordlineEdit::sig_focusIn, this, &CUsersWidget::clearPassword);
    connect(m_btnAddRole, &QPushButton::clicked, this, &CUsersWidget::addRole);
    connect(m_btnAddUser, &QPushButton::clicked, this, &CUsersWidget::addUser);
    connect(m_btnDel, &QPushButton::clicked, this, &CUsersWidget::deleteRoleOrUser);
    connect(m_btnSave, &QPushButton::clicked, this, &CUsersWidget::save);
    connect(m_btnCancel, &QPushButton::clicked, this, &CUsersWidget::quit);
    for (auto& row : m_kindButtons)
        for (QPushButton* b : row)
            connect(b, &QPushButton::clicked, this, &CUsersWidget::btnclick);
    connect(m_tree, &CUsertreewidget::sig_drop, this, &CUsersWidget::slo_drop);
    connect(m_role2, &QComboBox::currentIndexChanged, this, &CUsersWidget::OnRoleChosen);
    // Comes last because it ends by filling the read-only view, which needs the texts, the maps
    // and the trees.
    FillRoleTree();
}

CUsersWidget::~CUsersWidget() = default;

QString CUsersWidget::Tr(const char* key) const
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

void CUsersWidget::BuildForm()
{
    setObjectName(QStringLiteral("CUserClass"));
    resize(965, 662);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = Named(new QWidget(this), "UserWidget");
    outer->addWidget(page);
    auto* grid = Named(new QGridLayout(page), "gridLayout_3");
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(10, 10, 10, 10);

    // ---- left half
    m_left = Named(new QWidget(page), "wndLeftContainer");
    m_left->setMaximumWidth(200);
    auto* leftBox = new QVBoxLayout(m_left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    m_title = Named(new QLabel(m_left), "labTitle");
    m_title->setMinimumHeight(40);
    leftBox->addWidget(m_title);
    auto* buttons = Named(new QHBoxLayout, "hlayBtn");
    buttons->setSpacing(8);
    buttons->setContentsMargins(8, 8, 8, 8);
    m_btnAddRole = Named(new QPushButton(m_left), "btnAddRole");
    m_btnAddUser = Named(new QPushButton(m_left), "btnAddUser");
    m_btnDel = Named(new QPushButton(m_left), "btnDel");
    for (QPushButton* b : {m_btnAddRole, m_btnAddUser, m_btnDel}) {
        b->setFixedSize(18, 18);
        buttons->addWidget(b);
    }
    m_search = Named(new CSearchEdit(m_left), "lineSearch");
    m_search->setMinimumHeight(23);
    buttons->addWidget(m_search);
    leftBox->addLayout(buttons);
    m_tree = Named(new CUsertreewidget(m_left), "userstree");
    m_tree->header()->hide();
    m_tree->setMouseTracking(true);
    CTreeNameTips::Install(m_tree);
    m_search->SetTree(m_tree);
    leftBox->addWidget(m_tree);
    grid->addWidget(m_left, 0, 0);

    // ---- right half
    auto* right = Named(new QWidget(page), "wndRightContainer");
    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    m_rightTitle = Named(new QLabel(right), "labTitle_2");
    m_rightTitle->setMinimumHeight(40);
    rightBox->addWidget(m_rightTitle);
    m_stackedRight = Named(new QStackedWidget(right), "stackedRight");
    rightBox->addWidget(m_stackedRight);
    grid->addWidget(right, 0, 1);

    // Builds the kind buttons and the stack of trees for one view. Here view counts from 0 and
    // indexes the arrays directly, while ChannelTree and SetChannelTrees take 1 or 2 and subtract
    // one.
    auto channelFrame = [this](QWidget* owner, int view, const char* frameName, const char* stackName, int minWidth) {
        auto* frame = Named(new QFrame(owner), frameName);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        if (view == 0)
            frame->setMaximumWidth(500);
        auto* box = new QHBoxLayout(frame);
        auto* kinds = new QVBoxLayout;
        for (int k = 0; k < CHANNEL_KIND_COUNT; ++k) {
            auto* b = Named(new QPushButton(frame), kKindButtonNames[view][k]);
            b->setMinimumSize(minWidth, 40);
            kinds->addWidget(b);
            m_kindButtons[view][k] = b;
        }
        kinds->addStretch();
        box->addLayout(kinds);
        m_channelStacks[view] = Named(new QStackedWidget(frame), stackName);
        m_channelStacks[view]->setMinimumHeight(40);
        // Pages are added in kind order, so the page index equals the kind. SelectRightKind relies
        // on this when it calls setCurrentIndex(kind).
        for (int k = 0; k < CHANNEL_KIND_COUNT; ++k) {
            // The tree gets the raw member, where null stands for the process-wide store, and it
            // gets it once: a store set in m_env afterwards would not reach it.
            auto* tree = new CUserDeviceTree(m_channelStacks[view], m_env.store);
            tree->setObjectName(QString::fromLatin1(kTreeNames[view][k]));
            m_channelStacks[view]->addWidget(tree);
            m_trees[view][k] = tree;
        }
        box->addWidget(m_channelStacks[view], 1);
        return frame;
    };

    // info view
    auto* info = Named(new QWidget, "page");
    auto* g1 = Named(new QGridLayout(info), "gridLayout");
    g1->setContentsMargins(50, 0, 20, 0);
    m_labName1 = Named(new QLabel(info), "labName_1");
    m_name1 = Named(new QLabel(info), "linename_1");
    m_labRole1 = Named(new QLabel(info), "labRole_1");
    m_labRole1->setMinimumWidth(100);
    m_role1 = Named(new QLabel(info), "lineRole_1");
    m_role1->setMinimumSize(100, 25);
    m_labRemark1 = Named(new QLabel(info), "labRemake_1");
    m_remark1 = Named(new QLabel(info), "lineRemark_1");
    m_remark1->setMinimumHeight(25);
    m_labMenu1 = Named(new QLabel(info), "labMenuRight_1");
    m_labMenu1->setMinimumHeight(23);
    m_wndRight1 = Named(new QWidget(info), "wndRight_1");
    m_labChannel1 = Named(new QLabel(info), "labChannel_1");
    g1->addWidget(m_labName1, 0, 0);
    g1->addWidget(m_name1, 0, 1);
    g1->addWidget(m_labRole1, 1, 0);
    g1->addWidget(m_role1, 1, 1);
    g1->addWidget(m_labRemark1, 2, 0);
    g1->addWidget(m_remark1, 2, 1);
    g1->addWidget(m_labMenu1, 3, 0, Qt::AlignTop);
    g1->addWidget(m_wndRight1, 3, 1);
    g1->addWidget(m_labChannel1, 4, 0, Qt::AlignTop);
    g1->addWidget(channelFrame(info, 0, "frame_1", "stackedChannel_1", 40), 4, 1);
    g1->setColumnStretch(1, 1);
    g1->setRowStretch(4, 1);
    // Added first, so this is page 0; the form added below is page 1. The rest of the code
    // switches views by these numbers. The stack also takes ownership of the page, which was
    // created without a parent.
    m_stackedRight->addWidget(info);

    // edit view
    auto* edit = Named(new QWidget, "page_2");
    auto* g2 = Named(new QGridLayout(edit), "gridLayout_4");
    g2->setContentsMargins(50, 0, 20, 0);
    m_labName2 = Named(new QLabel(edit), "labName_2");
    m_name2 = Named(new QLineEdit(edit), "lineName_2");
    m_name2->setFixedWidth(150);
    m_labRole2 = Named(new QLabel(edit), "labRole_2");
    m_role2 = Named(new QComboBox(edit), "comRole_2");
    m_role2->setFixedWidth(150);
    m_labPassword2 = Named(new QLabel(edit), "labPassword_2");
    m_password2 = Named(new CPasswordlineEdit(edit), "linePassword_2");
    m_password2->setEchoMode(QLineEdit::Password);
    m_password2->setFixedWidth(150);
    auto* bars = new QHBoxLayout;
    const char* barNames[3] = {"labGrade1_2", "labGrade2_2", "labGrade3_2"};
    for (int i = 0; i < 3; ++i) {
        m_grade[i] = Named(new QLabel(edit), barNames[i]);
        m_grade[i]->setFixedSize(50, 10);
        bars->addWidget(m_grade[i]);
    }
    bars->addStretch();
    m_labConfirm2 = Named(new QLabel(edit), "labConfirm_2");
    m_confirm2 = Named(new CPasswordlineEdit(edit), "lineConfirm_2");
    m_confirm2->setEchoMode(QLineEdit::Password);
    m_confirm2->setFixedWidth(150);
    m_labRemark2 = Named(new QLabel(edit), "labRemark_2");
    m_remark2 = Named(new QTextEdit(edit), "lineRemark_2");
    m_remark2->setMaximumHeight(60);
    // Remarks are stored as plain text, so pasted formatting is refused; with the next setting,
    // Tab moves on to the next field instead of being typed into the remark.
    m_remark2->setAcceptRichText(false);
    m_remark2->setTabChangesFocus(true);
    m_labMenu2 = Named(new QLabel(edit), "labMenuRight_2");
    m_labMenu2->setMinimumHeight(23);
    m_checkAll = Named(new QCheckBox(edit), "checkRightAll_2");
    m_wndRight2 = Named(new QWidget(edit), "wndRight_2");
    m_labChannel2 = Named(new QLabel(edit), "labChannel_2");
    m_btnSave = Named(new QPushButton(edit), "btnSave");
    m_btnCancel = Named(new QPushButton(edit), "btnCancel");
    for (QPushButton* b : {m_btnSave, m_btnCancel})
        b->setFixedSize(70, 24);
    auto* menuHead = new QVBoxLayout;
    menuHead->addWidget(m_labMenu2);
    menuHead->addWidget(m_checkAll);
    menuHead->addStretch();
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(m_btnSave);
    saveRow->addWidget(m_btnCancel);
    // row moves on with the last widget of each row. That gives name 0, role 1, password 2, bars
    // 3, confirm 4, remark 5, menu rights 6, channels 7 and the buttons 8. Insert a row by keeping
    // the ++ on its last widget only.
    int row = 0;
    g2->addWidget(m_labName2, row, 0);
    g2->addWidget(m_name2, row++, 1);
    g2->addWidget(m_labRole2, row, 0);
    g2->addWidget(m_role2, row++, 1);
    g2->addWidget(m_labPassword2, row, 0);
    g2->addWidget(m_password2, row++, 1);
    g2->addLayout(bars, row++, 1);
    g2->addWidget(m_labConfirm2, row, 0);
    g2->addWidget(m_confirm2, row++, 1);
    g2->addWidget(m_labRemark2, row, 0, Qt::AlignTop);
    g2->addWidget(m_remark2, row++, 1);
    g2->addLayout(menuHead, row, 0);
    g2->addWidget(m_wndRight2, row++, 1);
    g2->addWidget(m_labChannel2, row, 0, Qt::AlignTop);
    g2->addWidget(channelFrame(edit, 1, "frame_2", "stackedChannel_2", 109), row, 1);
    // The channel row takes the spare height; the increment here moves on to the button row.
    g2->setRowStretch(row++, 1);
    g2->addLayout(saveRow, row, 0, 1, 2);
    g2->setColumnStretch(1, 1);
    m_stackedRight->addWidget(edit);

    // Each layout is given the widget it arranges, so labels and boxes added later must be
    // children of m_wndRight1 and m_wndRight2.
    m_infoLayout = new FlowLayout(m_wndRight1, 0);
    m_infoLayout->SetItemSize(120, 23);
    m_editLayout = new FlowLayout(m_wndRight2, 0);
    m_editLayout->SetItemSize(120, 23);
}

// Sets the texts that stay the same in every mode. The right-hand title and the name captions are
// missing here because they differ between user and role; Updatewidget and ShowEditPage set them.
void CUsersWidget::ApplyTexts()
{
    m_title->setText(QStringLiteral("    ") + Tr(LANG_KEY("User.User And Rule")));
    m_btnAddRole->setToolTip(Tr(LANG_KEY("User.Add Rule")));
    m_btnAddUser->setToolTip(Tr(LANG_KEY("User.Add User")));
    m_btnDel->setToolTip(Tr(LANG_KEY("User.Delete Curren User or Rule")));
    m_labRole1->setText(Tr(LANG_KEY("User.Role:")));
    m_labRemark1->setText(Tr(LANG_KEY("User.Remake:")));
    m_labMenu1->setText(Tr(LANG_KEY("User.Menu Rights:")));
    m_labChannel1->setText(Tr(LANG_KEY("User.Channel Rights:")));
    m_labRole2->setText(Tr(LANG_KEY("User.Role:")));
    m_labPassword2->setText(Tr(LANG_KEY("User.Password:")));
    m_labConfirm2->setText(Tr(LANG_KEY("User.Confirm:")));
    m_labRemark2->setText(Tr(LANG_KEY("User.Remake:")));
    m_labMenu2->setText(Tr(LANG_KEY("User.MenuRights:")));
    m_checkAll->setText(Tr(LANG_KEY("User.Check All")));
    m_labChannel2->setText(Tr(LANG_KEY("User.Channel Rights:")));
    m_btnSave->setText(Tr(LANG_KEY("User.Save")));
    m_btnCancel->setText(Tr(LANG_KEY("User.Cancel")));
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < CHANNEL_KIND_COUNT; ++k)
            m_kindButtons[v][k]->setText(Tr(CRightsModel::ChannelKindKey(k)));
}

void CUsersWidget::ApplyStyle()
{
    const CAppContext* ctx = CAppContext::GetInstance();
    QFile file(ctx->strQssFolder + QStringLiteral("/usersheet.qss"));
    // Without a readable sheet the page simply keeps the style it inherits.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    setStyleSheet(SubstituteResourceFolder(stream.readAll(), ctx->strResourceFolder));
}

// ---------------------------------------------------------------- the tree

void CUsersWidget::FillRoleTree()
{
    // While this is set, Updatewidget returns at once, so a call arriving during the rebuild can't
    // read a half-built tree. It has to be cleared again before the explicit Updatewidget below,
    // or the view would stay as it was.
    m_filling = true;
    m_tree->clear();
    const CAppContext* ctx = CAppContext::GetInstance();
    const int column = ctx->nStyle == 1 ? 0 : 2;
    const QIcon roleIcon(
        CSkinIcons::GetSpriteColumn(ctx->strResourceFolder + QStringLiteral("/User/TreeRole.png"), 3, column));
    const QIcon userIcon(
        CSkinIcons::GetSpriteColumn(ctx->strResourceFolder + QStringLiteral("/User/TreeUser.png"), 3, column));
    // setFlags replaces an item's default flags, and these leave out Qt's own drag and drop flags.
    // Moving a user relies on the sig_drop signal of the tree widget, handled in slo_drop.
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    QMap<QString, QString> roles;
    // The key identifies the role when its users are asked for, and the value is the name shown.
    // Keys are strings, so they come in text order: a key "10" is listed before "2".
    XMLRoleInfo::GetRoleNames(roles);
    for (auto r = roles.cbegin(); r != roles.cend(); ++r) {
        auto* roleItem = new QTreeWidgetItem(m_tree);
        roleItem->setText(0, r.value());
        roleItem->setToolTip(0, r.value());
        roleItem->setIcon(0, roleIcon);
        roleItem->setFlags(flags);
        QMap<QString, QString> users;
        XMLUserInfo::GetUserNamesOfRole(users, r.key());
        for (auto u = users.cbegin(); u != users.cend(); ++u) {
            auto* userItem = new QTreeWidgetItem(roleItem);
            userItem->setText(0, u.value());
            userItem->setToolTip(0, u.value());
            userItem->setIcon(0, userIcon);
            userItem->setFlags(flags);
        }
    }
    // The delegate is replaced at each fill. Deleting the old one also drops its connections, so
    // however often the tree is filled, one edit or click runs its handler once.
    delete m_delegate;
    m_delegate = new CEditDelegate(m_tree);
    m_tree->setItemDelegateForColumn(0, m_delegate);
    // After a refill the selection is back on the first role, not on the item shown before. With
    // no roles this passes null, and Updatewidget then shows an empty view.
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    m_tree->expandAll();
    m_filling = false;
    Updatewidget();
    connect(m_delegate, &CEditDelegate::edit, this, &CUsersWidget::Updatewidgetedit);
    connect(m_delegate, &CEditDelegate::click, this, &CUsersWidget::Updatewidget);
}

// The flag is needed because a role and a user may have the same name, as "admin" does. Returns
// null when there is no such item on the level asked for.
QTreeWidgetItem* CUsersWidget::FindItem(const QString& name, bool user) const
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* role = m_tree->topLevelItem(i);
        if (!user && role->text(0) == name)
            return role;
        if (user)
            for (int j = 0; j < role->childCount(); ++j)
                if (role->child(j)->text(0) == name)
                    return role->child(j);
    }
    return nullptr;
}

// Switches the read-only view and the form together, so a kind picked in one is also the one shown
// when the other opens.
void CUsersWidget::SelectRightKind(int kind)
{
    const bool dark = CAppContext::GetInstance()->nStyle == 1;
    const QString normal =
        QStringLiteral("QPushButton{background-color: transparent;color:#%1;}").arg(dark ? "b1b1b1" : "787878");
    const QString chosen = QStringLiteral("QPushButton{background-color: #%1;color:#%2;}")
                               .arg(dark ? "2A2E33" : "c4cbd5", dark ? "ffffff" : "000000");
    for (int v = 0; v < 2; ++v) {
        for (int k = 0; k < CHANNEL_KIND_COUNT; ++k)
            m_kindButtons[v][k]->setStyleSheet(k == kind ? chosen : normal);
        m_channelStacks[v]->setCurrentIndex(kind);
    }
}

// One slot serves the buttons of both views and finds the kind by comparing sender(). Called
// directly rather than by a signal, it matches no button and changes nothing.
void CUsersWidget::btnclick()
{
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < CHANNEL_KIND_COUNT; ++k)
            if (sender() == m_kindButtons[v][k])
                SelectRightKind(k);
}

// view is 1 for the read-only view and 2 for the form; a view or kind out of range gives null, so
// callers must check.
CUserDeviceTree* CUsersWidget::ChannelTree(int view, int kind) const
{
    if (view < 1 || view > 2 || kind < 0 || kind >= CHANNEL_KIND_COUNT)
        return nullptr;
    return m_trees[view - 1][kind];
}

// Gives the trees of one view the same two maps; each tree takes the bit of its own kind from
// them. shown limits which channels are listed, ticked sets the starting ticks. view must be 1 or
// 2 and isn't checked here, unlike in ChannelTree.
void CUsersWidget::SetChannelTrees(int view, int editable, const ChannelRight& shown, const ChannelRight& ticked)
{
    for (int k = 0; k < CHANNEL_KIND_COUNT; ++k)
        m_trees[view - 1][k]->SetRights(k, editable, shown, ticked);
}

// ---------------------------------------------------------------- info view

void CUsersWidget::Updatewidget()
{
    if (m_filling)
        return;
    // Showing an item starts again at the preview kind, whichever kind was open before.
    SelectRightKind(CHANNEL_KIND_PREVIEW);
    m_stackedRight->setCurrentIndex(0);
    QTreeWidgetItem* item = m_tree->currentItem();
    // The labels belong to the item shown before. The list must be emptied along with them, or the
    // next call would delete them twice.
    qDeleteAll(m_infoLabels);
    m_infoLabels.clear();
    if (!item) {
        m_rightTitle->clear();
        m_name1->clear();
        m_remark1->clear();
        SetChannelTrees(1, 0, m_noChannels, m_noChannels);
        return;
    }
    const QString name = item->text(0);
    int mask = 0;
    ChannelRight map;
    // The tree has two levels, so an item with a parent is a user and one without is a role. The
    // same test decides in the form, in deletion and in dragging.
    if (item->parent()) {
        m_rightTitle->setText(QStringLiteral("     ") + Tr(LANG_KEY("User.User Info")));
        m_labName1->setText(Tr(LANG_KEY("User.User Name:")));
        m_labRole1->show();
        m_role1->show();
        m_role1->setText(XMLRoleInfo::GetRoleNameById(XMLUserInfo::GetUserRoleId(name)));
        m_remark1->setText(XMLUserInfo::GetUserDesc(name));
        // Encoding and decoding both take the owner's name, so the text must be decoded with the
        // name it was encoded for.
        mask = CRightsModel::DecodeMenuRight(XMLUserInfo::GetUserRight(name), name);
        XMLUserInfo::GetUserChannelRights(map, name);
    } else {
        m_rightTitle->setText(QStringLiteral("     ") + Tr(LANG_KEY("User.Rule Info")));
        m_labName1->setText(Tr(LANG_KEY("User.Rule Name:")));
        m_labRole1->hide();
        m_role1->hide();
        m_remark1->setText(XMLRoleInfo::GetRoleDesc(name));
        mask = CRightsModel::DecodeMenuRight(XMLRoleInfo::GetRoleRight(name), name);
        XMLRoleInfo::GetRoleChannelRights(map, name);
    }
    m_name1->setText(name);
    // Shows a label for each offered right whose bit is in the mask: with mask 5, that is the
    // rights with bits 1 and 4. Rights that aren't offered are skipped even if the mask holds
    // them.
    for (const CRightsModel::MenuRightLabel& l : CRightsModel::MenuRightLabels()) {
        if (!l.offered || !(mask & l.bit))
            continue;
        auto* label = new QLabel(Tr(l.key), m_wndRight1);
        label->setProperty(kBitProperty, l.bit);
        m_infoLayout->AddFixedSizeWidget(label);
        // The view may already be on screen, and a child added to a visible widget stays hidden
        // until it is shown.
        label->show();
        m_infoLabels.append(label);
    }
    // For the admin user and the admin role the stored channel map is passed over and all channels
    // are shown as granted.
    SetChannelTrees(1, 0, name == kAdmin ? m_allChannels : map, name == kAdmin ? m_allChannels : map);
}

// ---------------------------------------------------------------- edit view

void CUsersWidget::ShowEditPage(const char* titleKey, const char* captionKey, bool userControls)
{
    m_stackedRight->setCurrentIndex(1);
    // The tree is locked while the form is open, because Updatelistcheck, SaveRole and SaveUser
    // take the current item as the one being edited. Another selection would send the changes to
    // the wrong record. quit and AfterStore unlock it.
    m_left->setEnabled(false);
    m_rightTitle->setText(QStringLiteral("     ") + Tr(titleKey));
    m_labName2->setText(Tr(captionKey));
    // Role, password and confirmation exist for users only; the form for roles hides them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_labRole2, m_role2, m_labPassword2, m_password2, m_grade[0],
                                                      m_grade[1], m_grade[2], m_labConfirm2, m_confirm2})
        w->setVisible(userControls);
}

// The password fields and the save button are left alone, so the admin user, whose other fields
// are locked, can still get a new password. The channel trees are locked separately, through the
// editable argument of SetChannelTrees.
void CUsersWidget::SetEditEnabled(bool enabled, bool roleChoice)
{
    m_name2->setEnabled(enabled);
    m_remark2->setEnabled(enabled);
    m_wndRight2->setEnabled(enabled);
    m_checkAll->setEnabled(enabled);
    m_role2->setEnabled(enabled && roleChoice);
}

// bits decides which boxes exist, tickedMask which of them start ticked. With bits 1, 2 and 4 and
// tickedMask 10 (8 + 2), three boxes appear and only 2 is ticked. The 8 has no box, so CheckedMask
// won't return it and a save drops it.
void CUsersWidget::MakeEditBoxes(const QVector<int>& bits, int tickedMask)
{
    qDeleteAll(m_editBoxes);
    m_editBoxes.clear();
    for (const CRightsModel::MenuRightLabel& l : CRightsModel::MenuRightLabels()) {
        if (!bits.contains(l.bit))
            continue;
        // "&" in a label would turn into a shortcut mark.
        auto* box = new QCheckBox(Tr(l.key).replace(QLatin1Char('&'), QStringLiteral("&&")), m_wndRight2);
        // The bit travels with the box; its text is only a label.
        box->setProperty(kBitProperty, l.bit);
        box->setChecked(tickedMask & l.bit);
        // clicked comes from the operator only, not from setChecked. When onStateChanged sets the
        // boxes in turn, stateCheckAll is therefore not run for each of them.
        connect(box, &QCheckBox::clicked, this, &CUsersWidget::stateCheckAll);
        m_editLayout->AddFixedSizeWidget(box);
        box->show(); // the view may be on screen already
        m_editBoxes.append(box);
    }
    // Brings the "check all" box in line with the new set of boxes, since setChecked above didn't.
    stateCheckAll();
}

void CUsersWidget::RefillRoles(const QString& wanted)
{
    // Clearing and filling the combo box emits currentIndexChanged, which OnRoleChosen ignores
    // while m_filling is set. The old value is put back rather than false, so a caller that had
    // set it keeps it. Callers must run Updatelistcheck themselves afterwards.
    const bool was = m_filling;
    m_filling = true;
    m_role2->clear();
    m_role2->setIconSize(QSize(1, 24));
    // A transparent icon one pixel wide and 24 high gives the rows their height without showing
    // anything.
    QPixmap spacer(1, 24);
    spacer.fill(Qt::transparent);
    const QIcon icon(spacer);
    QMap<QString, QString> roles;
    XMLRoleInfo::GetRoleNames(roles);
    for (auto r = roles.cbegin(); r != roles.cend(); ++r) {
        // Each role goes in at the top, so the list runs in reverse key order. Once the wanted
        // role is selected, later inserts push it down and the selection moves with it.
        m_role2->insertItem(0, icon, r.value());
        if (r.value() == wanted)
            m_role2->setCurrentIndex(0);
    }
    // Kept so that OnRoleChosen can go back to this role when the operator declines the change.
    m_comboRole = m_role2->currentText();
    m_filling = was;
}

void CUsersWidget::Updatewidgetedit()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const QString name = item->text(0);
    m_name2->setText(name);
    if (item->parent()) {
        // Set before Updatelistcheck runs below, which reads the mode to decide whether to tick
        // the user's own rights or all of the role's.
        m_editMode = USER_EDIT_USER;
        ShowEditPage(LANG_KEY("User.User Edit"), LANG_KEY("User.User Name:"), true);
        const QString roleName = XMLRoleInfo::GetRoleNameById(XMLUserInfo::GetUserRoleId(name));
        m_remark2->setPlainText(XMLUserInfo::GetUserDesc(name));
        // The stored password never goes into a field: empty fields keep it.
        m_password2->clear();
        m_confirm2->clear();
        m_passwordKept = true;
        for (CPasswordlineEdit* field : {m_password2, m_confirm2})
            field->setPlaceholderText(Tr(LANG_KEY("User.Unchanged")));
        // Clearing a typed password above runs GradeChanged, which may colour the bars, so they
        // are reset after it.
        for (QLabel* bar : m_grade)
            bar->setStyleSheet(QStringLiteral("background-color:transparent;"));
        RefillRoles(roleName);
        // Makes the menu boxes for the role, but also empties the ticks in the channel trees. The
        // user's own channels must therefore be set after this call, as is done below.
        Updatelistcheck(m_role2->currentIndex());
        const bool admin = name == kAdmin;
        SetEditEnabled(!admin, true);
        ChannelRight own;
        XMLUserInfo::GetUserChannelRights(own, name);
        ChannelRight roleMap;
        XMLRoleInfo::GetRoleChannelRights(roleMap, roleName);
        // The trees list what the role grants and tick what the user has, so a user can't be given
        // a channel beyond the role. The admin user sees everything, locked; a user in the admin
        // role chooses from all channels, because that role's stored map isn't the limit.
        if (admin)
            SetChannelTrees(2, 0, m_allChannels, m_allChannels);
        else if (roleName == kAdmin)
            SetChannelTrees(2, 1, m_allChannels, own);
        else
            SetChannelTrees(2, 1, roleMap, own);
    } else {
        m_editMode = USER_EDIT_ROLE;
        ShowEditPage(LANG_KEY("User.Rule Edit"), LANG_KEY("User.Rule Name:"), false);
        m_remark2->setPlainText(XMLRoleInfo::GetRoleDesc(name));
        const int mask = CRightsModel::DecodeMenuRight(XMLRoleInfo::GetRoleRight(name), name);
        MakeEditBoxes(CRightsModel::OfferedBits(name), mask);
        const bool admin = name == kAdmin;
        SetEditEnabled(!admin, false);
        ChannelRight roleMap;
        XMLRoleInfo::GetRoleChannelRights(roleMap, name);
        // A role has nothing above it to limit it, so its trees list all channels and tick those
        // it grants.
        if (admin)
            SetChannelTrees(2, 0, m_allChannels, m_allChannels);
        else
            SetChannelTrees(2, 1, m_allChannels, roleMap);
    }
}

void CUsersWidget::addRole()
{
    m_editMode = USER_ADD_ROLE;
    ShowEditPage(LANG_KEY("User.Rule Add"), LANG_KEY("User.Rule Name:"), false);
    m_name2->clear();
    m_remark2->clear();
    const QVector<int> bits = CRightsModel::OfferedBits(QString());
    MakeEditBoxes(bits, CRightsModel::OfferedMask(QString()));
    SetEditEnabled(true, false);
    // A new role lists all channels and starts with none ticked.
    SetChannelTrees(2, 1, m_allChannels, m_noChannels);
}

void CUsersWidget::addUser()
{
    for (QLabel* bar : m_grade)
        bar->setStyleSheet(QStringLiteral("background-color:transparent;"));
    m_editMode = USER_ADD_USER;
    m_classCount = 0;
    // There is no stored password to keep here, so GradeChanged grades an emptied field as well,
    // and SaveUser asks for a password.
    m_passwordKept = false;
    ShowEditPage(LANG_KEY("User.User Add"), LANG_KEY("User.User Name:"), true);
    QString preset;
    // The new user is offered the role selected in the tree, or the role of the selected user:
    // with a user under "Viewers" selected, the form opens with "Viewers". RefillRoles looks the
    // name up.
    if (QTreeWidgetItem* item = m_tree->currentItem())
        preset = item->parent() ? item->parent()->text(0) : item->text(0);
    m_name2->clear();
    m_remark2->clear();
    m_password2->clear();
    m_confirm2->clear();
    for (CPasswordlineEdit* field : {m_password2, m_confirm2})
        field->setPlaceholderText(QString());
    RefillRoles(preset);
    // Has to be called directly, since the combo box was filled with its handler muted. In this
    // mode it ticks all the role's menu rights and no channels.
    Updatelistcheck(m_role2->currentIndex());
    SetEditEnabled(true, true);
}

// Resets menu boxes and channel trees to suit the role in the combo box; the index passed in is
// not used. Channel ticks are dropped, so a caller that wants some must set them afterwards.
void CUsersWidget::Updatelistcheck(int)
{
    const QString role = m_role2->currentText();
    const int roleMask = CRightsModel::DecodeMenuRight(XMLRoleInfo::GetRoleRight(role), role);
    QVector<int> bits;
    // A box appears only for a right that is both offered and held by the role. With 1, 2 and 4
    // offered and a role mask of 5, the boxes are 1 and 4; a user mask of 6 then ticks only 4.
    for (int bit : CRightsModel::OfferedBits(role))
        if (roleMask & bit)
            bits.append(bit);
    int ticked = roleMask;
    // For an existing user the ticks are read from the store again, so changing the role also
    // discards menu ticks not saved yet.
    if (m_editMode == USER_EDIT_USER) {
        const QTreeWidgetItem* item = m_tree->currentItem();
        const QString user = item ? item->text(0) : QString();
        ticked = CRightsModel::DecodeMenuRight(XMLUserInfo::GetUserRight(user), user);
    }
    MakeEditBoxes(bits, ticked);
    if (role == kAdmin) {
        SetChannelTrees(2, 1, m_allChannels, m_noChannels);
    } else {
        ChannelRight roleMap;
        XMLRoleInfo::GetRoleChannelRights(roleMap, role);
        SetChannelTrees(2, 1, roleMap, m_noChannels);
    }
}

// Looks at the form's trees only, through all kinds, including those whose buttons are hidden.
// Stops at the first tree with a tick.
bool CUsersWidget::AnyChannelTicked() const
{
    for (CUserDeviceTree* tree : m_trees[1]) {
        ChannelRight ticked;
        tree->CollectChecked(ticked);
        if (!ticked.isEmpty())
            return true;
    }
    return false;
}

void CUsersWidget::OnRoleChosen(int index)
{
    // An index below 0 means the combo box has no selection, so there is no role to apply.
    if (m_filling || index < 0)
        return;
    if (AnyChannelTicked()
        && !m_env.Ask(Tr(LANG_KEY("User.Choosing another role clears the channel rights ticked here. Go on?")))) {
        // Going back to the old role changes the index and would run this handler again. The ticks
        // are still there, so without the flag the question would come up a second time.
        m_filling = true;
        m_role2->setCurrentIndex(m_role2->findText(m_comboRole));
        m_filling = false;
        return;
    }
    // From here on this is the role to return to if the next change is declined.
    m_comboRole = m_role2->currentText();
    Updatelistcheck(index);
}

void CUsersWidget::stateCheckAll()
{
    int ticked = 0;
    for (QCheckBox* box : m_editBoxes)
        ticked += box->isChecked() ? 1 : 0;
    // This box only mirrors the others here. Unblocked, its change would run onStateChanged, which
    // writes to the very boxes just counted.
    const QSignalBlocker block(m_checkAll);
    // Tested first so that with no boxes at all, where 0 also equals the size, the box shows
    // unchecked. With 2 of 5 ticked it shows the partial state.
    if (ticked == 0)
        m_checkAll->setCheckState(Qt::Unchecked);
    else if (ticked == m_editBoxes.size())
        m_checkAll->setCheckState(Qt::Checked);
    else
        m_checkAll->setCheckState(Qt::PartiallyChecked);
}

void CUsersWidget::onStateChanged(int state)
{
    // The partial state stands for a mixture, so there is no single value to pass on and the boxes
    // stay as they are.
    if (state == Qt::PartiallyChecked)
        return;
    for (QCheckBox* box : m_editBoxes)
        box->setChecked(state == Qt::Checked);
}

void CUsersWidget::GradeChanged(const QString& text)
{
    // An empty field on an existing user means "keep the password", so there is nothing to grade
    // and the bars stay transparent. The first character typed clears the flag; emptying the field
    // afterwards is then graded, but SaveUser still keeps the password, because it looks at the
    // fields and not at this flag.
    if (m_passwordKept && text.isEmpty())
        return;
    m_passwordKept = false;
    m_classCount = CPasswordRules::Grade(text);
    // The wizard's colours: a password it calls strong shows three green bars here too.
    const QStringList styles = CPasswordRules::BarStyles(text, IsDarkSkin());
    // BarStyles must return at least three entries, one for each bar.
    for (int i = 0; i < 3; ++i)
        m_grade[i]->setStyleSheet(styles.at(i));
}

void CUsersWidget::clearPassword()
{
    // The fields never hold the stored password: focusing one only drops the "Unchanged" hint,
    // and whatever was typed stays. Leaving both fields empty keeps the stored password.
    if (m_passwordKept)
        for (CPasswordlineEdit* field : {m_password2, m_confirm2})
            field->setPlaceholderText(QString());
}

void CUsersWidget::quit()
{
    // Asked before anything changes, so a refusal leaves the form exactly as it was.
    if (!m_env.Ask(Tr(LANG_KEY("User.Exit without save?"))))
        return;
    // With no mode set, save() does nothing. The typed values stay in the hidden form until it is
    // next opened and refilled.
    m_editMode = USER_EDIT_NONE;
    m_stackedRight->setCurrentIndex(0);
    m_left->setEnabled(true);
    Updatewidget();
}

// ---------------------------------------------------------------- save

int CUsersWidget::CheckedMask() const
{
    // Joins the bits of the ticked boxes: 2 and 8 give 10. Rights without a box don't count, so
    // the result stays within what MakeEditBoxes was given.
    int mask = 0;
    for (const QCheckBox* box : m_editBoxes)
        if (box->isChecked())
            mask |= box->property(kBitProperty).toInt();
    return mask;
}

// owner must be the name the record will have after the save. On a rename that is the new name,
// since later reads decode with it.
QString CUsersWidget::MenuRightText(const QString& owner) const
{
    return CRightsModel::EncodeMenuRight(CheckedMask(), owner);
}

// Builds the channel map to store from the form's trees, plus what must be carried over from old,
// the map stored so far. For a new record old is empty and only the ticks count.
ChannelRight CUsersWidget::CollectChannelRights(const ChannelRight& old) const
{
    ChannelRight result;
    m_trees[1][CHANNEL_KIND_PREVIEW]->CollectChecked(result);
    for (int k = CHANNEL_KIND_PLAYBACK; k < CHANNEL_KIND_COUNT; ++k) {
        // Each kind is collected into a map of its own and then merged. CollectChecked replaces
        // existing keys, so collecting straight into result would lose the preview bit of a
        // channel that also has playback.
        ChannelRight kind;
        m_trees[1][k]->CollectChecked(kind);
        CRightsModel::MergeChannelRights(result, kind);
    }
    // Rights on channels the trees could not list (a device not in the store, or beyond its
    // channel count) survive the save, within what the tree's shown map allows.
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        const QString& key = it.key();
        // These two keys are left out of the carrying over, whatever their value.
        if (key == QLatin1String("admin") || key == QLatin1String("add"))
            continue;
        int carried = 0;
        for (int k = 0; k < CHANNEL_KIND_COUNT; ++k) {
            const CUserDeviceTree* tree = m_trees[1][k];
            const int bit = CRightsModel::ChannelKindBit(k);
            // A bit is carried only if the tree can be edited, its shown map grants the channel,
            // the tree has no item for it, and the old map held the bit. A channel that is listed
            // but not ticked was taken away by the operator and must not come back here.
            if (tree->IsEditable() && tree->HasChannelRight(key, 1) && !tree->ListsChannel(key)
                && CRightsModel::HasChannelRight(ChannelRight{{key, it.value()}}, key, bit))
                carried |= bit;
        }
        // The map holds the bits as decimal text, hence the conversion. Merging adds them to a key
        // that may already be in the result.
        if (carried)
            CRightsModel::MergeChannelRights(result, ChannelRight{{key, QString::number(carried)}});
    }
    return result;
}

// The store's calls return 0 on success; any other value gives the operator the same message. The
// result is handed back so that callers can stop before steps that need a stored record.
bool CUsersWidget::Stored(int result)
{
    if (result == 0)
        return true;
    m_env.Inform(Tr(LANG_KEY("User.The users and roles could not be saved.")));
    return false;
}

void CUsersWidget::AfterStore()
{
    m_editMode = USER_EDIT_NONE;
    m_stackedRight->setCurrentIndex(0);
    m_left->setEnabled(true);
    // Names and roles may have changed, so the tree is read again from the store.
    FillRoleTree();
    Updatewidget();
}

// Call this after the store has been written: the default refresh reads the rights from there. An
// empty name, with nobody logged in, matches nothing.
void CUsersWidget::RefreshIfLoggedIn(const QString& user)
{
    if (!user.isEmpty() && user == m_env.LoggedInUser())
        m_env.RefreshRights(user);
}

// A change to a role also changes what its users may do. The comparison is by id, so it still
// holds when the save has just renamed the role.
void CUsersWidget::RefreshIfLoggedInRole(const QString& roleId)
{
    const QString user = m_env.LoggedInUser();
    if (!user.isEmpty() && !roleId.isEmpty() && XMLUserInfo::GetUserRoleId(user) == roleId)
        m_env.RefreshRights(user);
}

// Sets name only when it returns true. The cleaned name may still be empty or too long; SaveRole
// and SaveUser check that.
bool CUsersWidget::TypedName(QString& name)
{
    const QString typed = m_name2->text();
    // "ad\u200Bmin" would list, log and log in as a second "admin": said, not quietly dropped.
    if (HasInvisibleChars(typed)) {
        m_env.Inform(Tr(LANG_KEY("User.The name holds characters that show as nothing (%1), so it could pass for "
                                 "another name. Please type it without them."))
                         .arg(ShowHiddenChars(typed)));
        return false;
    }
    // Blanks and line breaks are stored as the name shows them, as device names are.
    name = CleanDisplayName(typed);
    return true;
}

bool CUsersWidget::SaveRole(bool add)
{
    QString name;
    if (!TypedName(name))
        return false;
    const QTreeWidgetItem* item = m_tree->currentItem();
    // The name the role is stored under, or empty for a new one. It is needed beside the typed
    // name because the id and the old rights must be looked up by it.
    const QString current = item && !add ? item->text(0) : QString();
    // Letter case aside, as for users: "Viewers" beside "viewers" would pass for the same role.
    if ((add || name != current) && XMLRoleInfo::NameTaken(name, current)) {
        m_env.Inform(Tr(LANG_KEY("User.Role name existed.")));
        return false;
    }
    if (name.isEmpty()) {
        m_env.Inform(Tr(LANG_KEY("User.Role name should not be empty!")));
        return false;
    }
    if (!CRightsModel::NameFits(name)) {
        m_env.Inform(Tr(LANG_KEY("User.The name is too long.")));
        return false;
    }
    const QString right = MenuRightText(name);
    const QString desc = m_remark2->toPlainText();
    if (add) {
        CRoleRecord record;
        record.name = name;
        record.right = right;
        record.desc = desc;
        record.chnlRights = CollectChannelRights(ChannelRight());
        return Stored(XMLRoleInfo::AddRole(record));
    }
    // Id and old rights are read before ModifyRole, while the store still knows the role by its
    // current name.
    const QString id = XMLRoleInfo::GetRoleIdByName(current);
    ChannelRight old;
    XMLRoleInfo::GetRoleChannelRights(old, current);
    const ChannelRight map = CollectChannelRights(old);
    if (!Stored(XMLRoleInfo::ModifyRole(id, name, desc, right, &map)))
        return false;
    // Reached only after a successful write, so the session doesn't reload rights for a change
    // that failed.
    RefreshIfLoggedInRole(id);
    return true;
}

// Checks both password fields and tells the operator what the first failure was. failedCheck is
// the index into the list: 4 gives the message about differing passwords.
bool CUsersWidget::CheckNewPassword()
{
    static const char* const kKeys[] = {
        "",
        LANG_KEY("User.Password should not be empty!"),
        LANG_KEY("User.Password should not be less than 8 characters!"),
        LANG_KEY("User.Please confirm password!"),
        LANG_KEY("User.Password is noy same!"),
        LANG_KEY("User.Please enter a min of two different types of character!"),
    };
    const CPasswordRules::Result r = CPasswordRules::Check(m_password2->text(), m_confirm2->text());
    if (r.Passed())
        return true;
    // Keeps the index within the five messages: 0 would become 1, and 7 would become 5.
    m_env.Inform(Tr(kKeys[qBound(1, r.failedCheck, 5)]));
    return false;
}

bool CUsersWidget::SaveUser(bool add)
{
    QString name;
    if (!TypedName(name))
        return false;
    const QTreeWidgetItem* item = m_tree->currentItem();
    const QString current = item && !add ? item->text(0) : QString();
    // Letter case aside: the record database names a user's log tables without it, so "guard"
    // beside "Guard" would share that user's log.
    if ((add || name != current) && XMLUserInfo::NameTaken(name, current)) {
        m_env.Inform(Tr(LANG_KEY("User.User name existed.")));
        return false;
    }
    if (name.isEmpty()) {
        m_env.Inform(Tr(LANG_KEY("User.User name should not be empty!")));
        return false;
    }
    if (!CRightsModel::NameFits(name)) {
        m_env.Inform(Tr(LANG_KEY("User.The name is too long.")));
        return false;
    }
    // The session's record tables and rights are named by the logged-in user.
    if (!add && name != current && current == m_env.LoggedInUser()) {
        m_env.Inform(Tr(LANG_KEY("User.The user logged in now can not be renamed.")));
        return false;
    }
    const QString roleName = m_role2->currentText();
    const QString roleIdText = XMLRoleInfo::GetRoleIdByName(roleName);
    // A role without an id may have gone from the store since the list was filled. toInt on the
    // empty text would give 0 and tie the user to that number, so the save stops here.
    if (roleIdText.isEmpty()) {
        m_env.Inform(Tr(LANG_KEY("User.The users and roles could not be saved.")));
        return false;
    }
    const int roleId = roleIdText.toInt();
    const QString right = MenuRightText(name);
    const QString desc = m_remark2->toPlainText();
    // Both fields must be empty. If only one is filled, the operator has begun a new password and
    // it has to pass CheckNewPassword.
    const bool keep = !add && m_password2->text().isEmpty() && m_confirm2->text().isEmpty();
    // Stays empty when the password is left alone, which later selects ModifyUser. It is filled in
    // the other cases: a new user, a newly typed password, or a rename.
    QString pwd;
    if (keep && name != current) {
        // The stored password is enciphered with the name: a rename enciphers it anew.
        QString plain;
        // Deciphers with the old name and enciphers with the new one. If either step fails,
        // nothing has been written yet and the operator is asked to type a password instead.
        if (!DecryptPasswordFromHex(XMLUserInfo::GetUserPassword(current), plain, current)
            || !EncryptPasswordToHex(plain, pwd, name)) {
            m_env.Inform(Tr(LANG_KEY("User.Please enter a new password to rename this user.")));
            return false;
        }
    } else if (!keep) {
        if (!CheckNewPassword())
            return false;
        // Enciphered with the name being saved, not with the current one, for the same reason as
        // in a rename.
        if (!EncryptPasswordToHex(m_password2->text(), pwd, name)) {
            m_env.Inform(Tr(LANG_KEY("User.The name is too long.")));
            return false;
        }
    }
    if (add) {
        CUserRecord record;
        record.name = name;
        record.pwd = pwd;
        record.roleID = roleId;
        record.right = right;
        record.desc = desc;
        record.chnlRights = CollectChannelRights(ChannelRight());
        return Stored(XMLUserInfo::AddUser(record));
    }
    // Looked up by the current name, because the store doesn't know the new one until the write
    // below.
    const QString id = XMLUserInfo::GetUserId(current);
    ChannelRight old;
    XMLUserInfo::GetUserChannelRights(old, current);
    const ChannelRight map = CollectChannelRights(old);
    const int result = pwd.isEmpty() ? XMLUserInfo::ModifyUser(id, name, roleId, desc, right, &map)
                                     : XMLUserInfo::ModifyUserWithPassword(id, name, roleId, pwd, desc, right, &map);
    if (!Stored(result))
        return false;
    // A rename of the logged-in user was refused above, so for that user the name here is
    // unchanged and the comparison holds.
    RefreshIfLoggedIn(name);
    return true;
}

void CUsersWidget::save()
{
    bool stored = false;
    switch (m_editMode) {
    case USER_EDIT_ROLE: stored = SaveRole(false); break;
    case USER_ADD_ROLE: stored = SaveRole(true); break;
    case USER_EDIT_USER: stored = SaveUser(false); break;
    case USER_ADD_USER: stored = SaveUser(true); break;
    default: return;
    }
    // When a check or the write fails, the form stays open with what was typed, so the operator
    // can correct it and save again.
    if (stored)
        AfterStore();
}

// ---------------------------------------------------------------- delete and drag

void CUsersWidget::deleteRoleOrUser()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const QString name = item->text(0);
    // The refusals below come before the question, so the operator isn't asked to confirm
    // something that won't be done.
    const QString loggedIn = m_env.LoggedInUser();
    if (item->parent()) {
        if (name == kAdmin) {
            m_env.Inform(Tr(LANG_KEY("User.Admin user can not be deleted.")));
            return;
        }
        if (name == loggedIn) {
            m_env.Inform(Tr(LANG_KEY("User.The user logged in now can not be deleted.")));
            return;
        }
        if (!m_env.Ask(Tr(LANG_KEY("User.Delete User ")) + name + QStringLiteral("?")))
            return;
        Stored(XMLUserInfo::DeleteUser(name));
    } else {
        if (name == kAdmin) {
            m_env.Inform(Tr(LANG_KEY("User.Admin role can not be deleted.")));
            return;
        }
        const QString id = XMLRoleInfo::GetRoleIdByName(name);
        // Deleting a role takes its users with it, so the role of the logged-in user is refused
        // just as that user is.
        if (!loggedIn.isEmpty() && !id.isEmpty() && XMLUserInfo::GetUserRoleId(loggedIn) == id) {
            m_env.Inform(Tr(LANG_KEY("User.The user logged in now can not be deleted.")));
            return;
        }
        if (!m_env.Ask(Tr(LANG_KEY("User.Delete")) + name + Tr(LANG_KEY("User.role and all users under this role?"))))
            return;
        Stored(XMLRoleInfo::DeleteRole(name));
    }
    // Runs whether or not the deletion was stored, so the tree shows what the store holds in both
    // cases.
    FillRoleTree();
}

// Moves a user to another role by drag. Ignored unless a user item is dropped on a role item other
// than its own; a role can't be moved, nor can the admin user.
void CUsersWidget::slo_drop(QTreeWidgetItem* childpnode, QTreeWidgetItem* fatherpnode)
{
    if (!childpnode || !fatherpnode || !childpnode->parent() || fatherpnode->parent()
        || childpnode->parent() == fatherpnode)
        return;
    const QString user = childpnode->text(0);
    const QString role = fatherpnode->text(0);
    if (user == kAdmin)
        return;
    // The item must leave its old parent first: addChild ignores an item that still has one.
    childpnode->parent()->removeChild(childpnode);
    fatherpnode->addChild(childpnode);
    // The user keeps only the rights the new role also has, so a move doesn't add any: user mask 6
    // and role mask 5 leave 4.
    const int mask = CRightsModel::DecodeMenuRight(XMLUserInfo::GetUserRight(user), user)
        & CRightsModel::DecodeMenuRight(XMLRoleInfo::GetRoleRight(role), role);
    ChannelRight roleMap, userMap;
    XMLRoleInfo::GetRoleChannelRights(roleMap, role);
    XMLUserInfo::GetUserChannelRights(userMap, user);
    // The channels are cut down to the role's in the same way. The admin role stands for all
    // channels, so its stored map isn't used as a limit and the user's map stays whole.
    if (role != kAdmin)
        CRightsModel::RestrictChannelRights(userMap, roleMap);
    // Name and remark are passed back as stored, and this call takes no password. Only the role
    // and the two kinds of rights are new.
    const int result = XMLUserInfo::ModifyUser(
        XMLUserInfo::GetUserId(user), user, XMLRoleInfo::GetRoleIdByName(role).toInt(), XMLUserInfo::GetUserDesc(user),
        CRightsModel::EncodeMenuRight(mask, user), &userMap);
    if (!Stored(result)) {
        FillRoleTree(); // show what the store holds
        return;
    }
    // The move may have reduced the rights of the user logged in now, so they are read again.
    RefreshIfLoggedIn(user);
}
