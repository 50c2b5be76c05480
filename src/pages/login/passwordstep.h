#pragma once

#include <QObject>

class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

// The password rows that the first-run wizard and the password reset share: the two filtered
// fields, their message labels and the three strength bars, laid out in a grid from a row on
// (password, its strength, its message's room, confirmation, its message's room).
// The dialogs own the widgets through their parent; this object only drives them. A message
// under a field goes as soon as either field is edited; a character the filter refuses is said.
class CPasswordStep : public QObject
{
    Q_OBJECT
public:
    CPasswordStep(QWidget* parent, QGridLayout* grid, int firstRow);

    // Recomputes the grade from the text and recolours the bars; returns the grade.
    int UpdateGrade(const QString& text);
    int Grade() const { return m_grade; }
    // Runs the ordered checks and shows the refusal under its field; true when all pass.
    bool RunCheck();

    QLineEdit* linePassword = nullptr;
    QLineEdit* lineConfirm = nullptr;
    QLabel* labPassword = nullptr;
    QLabel* labError1 = nullptr;
    QLabel* labSrtength = nullptr;
    QLabel* labGrade[3] = {nullptr, nullptr, nullptr};
    QLabel* labGradeText = nullptr;
    QLabel* labConfirm = nullptr;
    QLabel* labError2 = nullptr;

private:
    void ClearMessages();
    void SayRefused(QLineEdit* edit, QLabel* message);

    int m_grade = 0;
};
