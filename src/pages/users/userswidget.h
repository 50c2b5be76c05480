#pragma once

#include "pages/users/rightsmodel.h"
#include "pages/users/usersenv.h"

#include <QList>
#include <QWidget>

class CEditDelegate;
class CPasswordlineEdit;
class CSearchEdit;
class CUserDeviceTree;
class CUsertreewidget;
class FlowLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTreeWidgetItem;

enum UserEditMode {
    USER_EDIT_NONE = 0,
    USER_EDIT_ROLE = 1,
    USER_EDIT_USER = 2,
    USER_ADD_ROLE = 3,
    USER_ADD_USER = 4
};

// The users and roles page: a tree of roles with their users on the left; on the right an info
// view of the selected role or user, or an edit view in which one is added or changed, each with
// its menu rights and a channel-right tree per kind.
class CUsersWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CUsersWidget(QWidget* parent = nullptr, CUsersEnv env = CUsersEnv());
    ~CUsersWidget() override;

    // The check-box property that holds a menu-right box's bit.
    static constexpr const char* kBitProperty = "menuRightBit";

    int EditMode() const { return m_editMode; }
    bool PasswordKept() const { return m_passwordKept; }
    // The channel trees of a view (1 info, 2 edit) for a kind.
    CUserDeviceTree* ChannelTree(int view, int kind) const;
    const QList<QCheckBox*>& EditBoxes() const { return m_editBoxes; }
    const QList<QLabel*>& InfoLabels() const { return m_infoLabels; }
    // Mask of the ticked edit boxes, from the bits the boxes hold.
    int CheckedMask() const;
    // The enciphered menu-right text of the ticked boxes for an owner.
    QString MenuRightText(const QString& owner) const;
    // The ticked channels of the five edit trees, merged; old: the map being replaced, whose rights
    // on channels the trees cannot show are kept.
    ChannelRight CollectChannelRights(const ChannelRight& old) const;
    void FillRoleTree();
    void SelectRightKind(int kind);
    QTreeWidgetItem* FindItem(const QString& name, bool user) const;

public slots:
    void Updatewidgetedit();
    void Updatewidget();
    void Updatelistcheck(int index);
    void stateCheckAll();
    void onStateChanged(int state);
    void GradeChanged(const QString& text);
    void clearPassword();
    void addRole();
    void addUser();
    void deleteRoleOrUser();
    void quit();
    void save();
    void slo_drop(QTreeWidgetItem* childpnode, QTreeWidgetItem* fatherpnode);
    void btnclick();

private:
    void BuildForm();
    void ApplyTexts();
    void ApplyStyle();
    QString Tr(const char* key) const;
    void ShowEditPage(const char* titleKey, const char* captionKey, bool userControls);
    void RefillRoles(const QString& wanted);
    void MakeEditBoxes(const QVector<int>& bits, int tickedMask);
    void SetChannelTrees(int view, int editable, const ChannelRight& shown, const ChannelRight& ticked);
    void SetEditEnabled(bool enabled, bool roleChoice);
    bool AnyChannelTicked() const;
    void OnRoleChosen(int index);
    // Save steps; false when a check refused (its message shown).
    // The name field as stored: false (the operator told) when it holds characters that show as
    // nothing (HasInvisibleChars); otherwise blanks and controls cleaned (CleanDisplayName).
    bool TypedName(QString& name);
    bool SaveRole(bool add);
    bool SaveUser(bool add);
    bool CheckNewPassword();
    bool Stored(int result);
    void AfterStore();
    // Refreshes the rights in force when the logged-in user is concerned.
    void RefreshIfLoggedIn(const QString& user);
    void RefreshIfLoggedInRole(const QString& roleId);

    CUsersEnv m_env;
    QWidget* m_left = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_btnAddRole = nullptr;
    QPushButton* m_btnAddUser = nullptr;
    QPushButton* m_btnDel = nullptr;
    CSearchEdit* m_search = nullptr;
    CUsertreewidget* m_tree = nullptr;
    CEditDelegate* m_delegate = nullptr;
    QLabel* m_rightTitle = nullptr;
    QStackedWidget* m_stackedRight = nullptr;
    // info view
    QLabel* m_labName1 = nullptr;
    QLabel* m_name1 = nullptr;
    QLabel* m_labRole1 = nullptr;
    QLabel* m_role1 = nullptr;
    QLabel* m_labRemark1 = nullptr;
    QLabel* m_remark1 = nullptr;
    QLabel* m_labMenu1 = nullptr;
    QWidget* m_wndRight1 = nullptr;
    QLabel* m_labChannel1 = nullptr;
    // edit view
    QLabel* m_labName2 = nullptr;
    QLineEdit* m_name2 = nullptr;
    QLabel* m_labRole2 = nullptr;
    QComboBox* m_role2 = nullptr;
    QLabel* m_labPassword2 = nullptr;
    CPasswordlineEdit* m_password2 = nullptr;
    QLabel* m_grade[3] = {nullptr, nullptr, nullptr};
    QLabel* m_labConfirm2 = nullptr;
    CPasswordlineEdit* m_confirm2 = nullptr;
    QLabel* m_labRemark2 = nullptr;
    QTextEdit* m_remark2 = nullptr;
    QLabel* m_labMenu2 = nullptr;
    QCheckBox* m_checkAll = nullptr;
    QWidget* m_wndRight2 = nullptr;
    QLabel* m_labChannel2 = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_kindButtons[2][CHANNEL_KIND_COUNT] = {};
    QStackedWidget* m_channelStacks[2] = {nullptr, nullptr};
    CUserDeviceTree* m_trees[2][CHANNEL_KIND_COUNT] = {};

    QList<QLabel*> m_infoLabels;
    QList<QCheckBox*> m_editBoxes;
    FlowLayout* m_infoLayout = nullptr;
    FlowLayout* m_editLayout = nullptr;
    ChannelRight m_allChannels;
    ChannelRight m_noChannels;
    bool m_passwordKept = false;
    int m_editMode = USER_EDIT_NONE;
    int m_classCount = 0;
    QString m_comboRole; // role shown in the combo before the last change
    bool m_filling = false;
};
