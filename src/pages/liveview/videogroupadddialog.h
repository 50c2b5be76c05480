#pragma once

#include "widgets/titledialog.h"

class CMainWindowOps;
class COrganizationData;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds or renames an organisation group (kind 0), a view group (1) or a view (2).
class CVideoGroupAddDialog : public CTitleDialog
{
    Q_OBJECT
public:
    enum Kind {
        KindOrganization = 0,
        KindViewGroup = 1,
        KindView = 2
    };
    // An organisation group name is stored in a 64-byte field.
    static constexpr int kMaxOrgNameBytes = 63;

    // ops and store default to the main window and the process-wide store.
    explicit CVideoGroupAddDialog(QWidget* parent = nullptr, CMainWindowOps* ops = nullptr,
                                  COrganizationData* store = nullptr);

    void SetMode(int kind) { m_nKind = kind; }
    void SetRenameMode();
    void SetId(int id) { m_nId = id; }
    // The name a rename starts from.
    void SetName(const QString& name);
    bool IsAddMode() const { return m_bAdd; }

    bool AddGroup();
    bool Rename();

    QString Hint() const;
    bool HintShown() const;

    QLineEdit* lineGroudName = nullptr;
    QPushButton* btnSaveContinue = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    void sig_updateView();

public slots:
    void slot_btnAdd();
    void slot_btnSave();
    void slot_btnCancel();

private:
    void ShowHint(const QString& key);
    // True for a result of 0; otherwise tells that the views could not be saved.
    bool Stored(int result);
    bool OrgNameFits(const QByteArray& utf8);
    bool m_notSaved = false; // the last save could not be written

    CMainWindowOps* m_ops;
    COrganizationData* m_store;
    QLabel* labHint = nullptr;
    int m_nKind = KindOrganization;
    bool m_bAdd = true;
    int m_nId = 0;
};
