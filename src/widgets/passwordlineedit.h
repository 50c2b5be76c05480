#pragma once

#include <QLineEdit>

// A line edit that reports getting the focus (sig_focusIn() before the edit handles it).
class CPasswordlineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CPasswordlineEdit(QWidget* parent = nullptr);

signals:
    void sig_focusIn();

protected:
    void focusInEvent(QFocusEvent* event) override;
};
