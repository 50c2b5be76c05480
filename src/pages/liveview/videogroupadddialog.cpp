/*
 * Takes one name and creates a group, or renames a group or a view, depending on the kind and on
 * whether SetRenameMode was called. Organisation groups go to the main window operations as an
 * ORG_INFO; view groups and views are written through XMLViewInfo, and the result passes through
 * Stored, which emits sig_updateView. For a rename the caller sets kind, id, rename mode and
 * starting name before running the dialog. AddGroup and Rename return true when the dialog may
 * close: slot_btnAdd acts on that, while slot_btnSave ignores it and stays open.
 */
#include "pages/liveview/videogroupadddialog.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "data/xmlviewinfo.h"
#include "logic/mainwindowops.h"
#include "widgets/messageseam.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}
} // namespace

bool CVideoGroupAddDialog::Stored(int result)
{
    // The list is made anew either way, so it shows what the file holds; on failure the dialog
    // stays open with the name typed.
    emit sig_updateView();
    if (result == 0)
        return true;
    // Lets slot_btnSave tell a failed write from a refused name, since AddGroup returns false for
    // both.
    m_notSaved = true;
    CMessageSeam::Show(Tr(LANG_KEY("LiveView.The views could not be saved.")));
    return false;
}

// A null store is replaced here at once, but a null ops is kept and looked up with
// CMainWindowOps::Registered at the moment it is needed.
CVideoGroupAddDialog::CVideoGroupAddDialog(QWidget* parent, CMainWindowOps* ops, COrganizationData* store)
    : CTitleDialog(parent, true), m_ops(ops), m_store(store ? store : COrganizationData::GetInstance())
{
    SetTitle(Tr(LANG_KEY("LiveView.Add Group")));
    QWidget* form = AddContentForm(QStringLiteral("CVideoGroupAddDialog"), QSize(320, 90),
                                   QStringLiteral("verticalLayout"));
    auto* grid = new QGridLayout(form);
    auto* label = new QLabel(Tr(LANG_KEY("LiveView.Groud Name:")), form);
    label->setObjectName(QStringLiteral("labGroudName"));
    lineGroudName = new QLineEdit(form);
    lineGroudName->setObjectName(QStringLiteral("lineGroudName"));
    labHint = new QLabel(form);
    labHint->setObjectName(QStringLiteral("labHint"));
    labHint->setAlignment(Qt::AlignCenter);
    labHint->setStyleSheet(QStringLiteral("color:red;"));
    labHint->hide();
    btnSaveContinue = new QPushButton(Tr(LANG_KEY("LiveView.Save Add Cantinue")), form);
    btnSaveContinue->setObjectName(QStringLiteral("btnSaveContinue"));
    // No fixed minimum width: the button keeps room for its whole text under the skin's padding.
    btnSaveContinue->setMinimumHeight(23);
    btnOk = new QPushButton(Tr(LANG_KEY("LiveView.Add")), form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumSize(75, 23);
    btnCancel = new QPushButton(Tr(LANG_KEY("LiveView.Cancel")), form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(75, 23);
    grid->addWidget(label, 0, 0);
    grid->addWidget(lineGroudName, 0, 1);
    grid->addWidget(labHint, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSaveContinue);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(btnOk, &QPushButton::clicked, this, &CVideoGroupAddDialog::slot_btnAdd);
    connect(btnSaveContinue, &QPushButton::clicked, this, &CVideoGroupAddDialog::slot_btnSave);
    connect(btnCancel, &QPushButton::clicked, this, &CVideoGroupAddDialog::slot_btnCancel);
}

// The save-and-continue button has to go, because slot_btnSave calls AddGroup whatever the mode
// and would create a group during a rename.
void CVideoGroupAddDialog::SetRenameMode()
{
    m_bAdd = false;
    SetTitle(Tr(LANG_KEY("LiveView.Rename")));
    btnOk->setText(Tr(LANG_KEY("LiveView.Rename")));
    btnSaveContinue->hide();
}

void CVideoGroupAddDialog::SetName(const QString& name)
{
    lineGroudName->setText(name);
    // With the old name selected, the first key typed replaces it.
    lineGroudName->selectAll();
}

QString CVideoGroupAddDialog::Hint() const
{
    return labHint->text();
}

bool CVideoGroupAddDialog::HintShown() const
{
    return !labHint->isHidden();
}

void CVideoGroupAddDialog::ShowHint(const QString& key)
{
    labHint->setText(CInitLanguage::GetInstance()->Translate(key));
    labHint->show();
}

// Counts UTF-8 bytes, not characters, and leaves the last of the 64 bytes for the terminating
// zero. A name of 21 three-byte characters takes 63 bytes and fits; 22 of them take 66 and are
// refused with a hint.
bool CVideoGroupAddDialog::OrgNameFits(const QByteArray& utf8)
{
    // Cutting the name would store another name than the operator typed.
    if (utf8.size() <= kMaxOrgNameBytes)
        return true;
    ShowHint(QStringLiteral(LANG_KEY("LiveView.The group name is too long.")));
    return false;
}

bool CVideoGroupAddDialog::AddGroup()
{
    const QString name = lineGroudName->text();
    if (name.isEmpty()) {
        ShowHint(QStringLiteral(LANG_KEY("LiveView.Place input a Groud Name.")));
        return false;
    }
    // Only this kind goes to the main window; every other kind in add mode creates a view group.
    if (m_nKind == KindOrganization) {
        const QByteArray utf8 = name.toUtf8();
        if (!OrgNameFits(utf8))
            return false;
        ORG_INFO org;
        std::memcpy(org.OrgName, utf8.constData(), size_t(utf8.size()));
        CMainWindowOps* ops = m_ops ? m_ops : CMainWindowOps::Registered();
        if (ops)
            ops->AddGroupOrg(&org);
        return true;
    }
    if (XMLViewInfo::GroupNameExists(name)) {
        ShowHint(QStringLiteral(LANG_KEY("LiveView.Groud name existed.")));
        return false;
    }
    return Stored(XMLViewInfo::AddGroup(name));
}

bool CVideoGroupAddDialog::Rename()
{
    const QString name = lineGroudName->text();
    if (name.isEmpty()) {
        ShowHint(QStringLiteral(LANG_KEY("LiveView.Place input a Groud Name.")));
        return false;
    }
    switch (m_nKind) {
    case KindOrganization: {
        // The stored record is loaded first so that only the name changes and its other fields go
        // back as they were. If it cannot be read, the dialog stays open without a hint.
        ORG_INFO org;
        if (m_store->GetOrganization(m_nId, &org) != 0)
            return false;
        const QByteArray utf8 = name.toUtf8();
        if (!OrgNameFits(utf8))
            return false;
        // The old name must be wiped, since the copy below writes no terminator: "Warehouse"
        // renamed to "Yard" would otherwise read "Yardhouse".
        std::memset(org.OrgName, 0, sizeof org.OrgName);
        std::memcpy(org.OrgName, utf8.constData(), size_t(utf8.size()));
        CMainWindowOps* ops = m_ops ? m_ops : CMainWindowOps::Registered();
        if (ops)
            ops->EditGroupOrg(org);
        return true;
    }
    case KindViewGroup: return Stored(XMLViewInfo::RenameGroup(QString::number(m_nId), name));
    default: return Stored(XMLViewInfo::RenameView(QString::number(m_nId), name));
    }
}

void CVideoGroupAddDialog::slot_btnAdd()
{
    if (m_bAdd ? AddGroup() : Rename())
        close();
}

void CVideoGroupAddDialog::slot_btnSave()
{
    // Cleared for each attempt; a flag left from an earlier failed write would keep the name in
    // the field after a successful save.
    m_notSaved = false;
    AddGroup();
    // A name refused is cleared for the next; one that could not be written stays for another try.
    if (!m_notSaved)
        lineGroudName->clear();
}

void CVideoGroupAddDialog::slot_btnCancel()
{
    close();
}
