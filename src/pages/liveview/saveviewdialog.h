#pragma once

#include "widgets/titledialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the name of a new saved view and the view group it goes into.
class CSaveViewDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CSaveViewDialog(QWidget* parent = nullptr);

    QString ViewName() const { return m_strViewName; }
    QString GroupId() const { return m_strGroupId; }
    QString Hint() const;
    bool HintShown() const;

    QLineEdit* lineName = nullptr;
    QComboBox* cmbGroup = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOk_click();
    void btnCancel_click();

private:
    void ShowHint(const QString& key);

    QLabel* labHint = nullptr;
    QString m_strViewName;
    QString m_strGroupId;
};
