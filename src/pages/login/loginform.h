#pragma once

#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// Pieces of the forms of the wizard and the password reset, built the same way in both.
namespace LoginForm {

QLabel* Label(QWidget* parent, const QString& name, const QString& text = QString());
// A message under a field: red, wrapped, hidden until it has something to say. Its room (that
// many lines) stays taken while it is hidden, so a message never moves the fields below it.
QLabel* Message(QWidget* parent, const QString& name, int lines);
// A 75 x 23 push button.
QPushButton* Button(QWidget* parent, const char* name, const QString& text);
// Information icon (when picture is set) and title at the top of a page.
QHBoxLayout* Heading(QWidget* parent, const char* iconName, const char* titleName, const QString& title, bool picture);
// The stacked pages filling the content form of a framed dialog.
QStackedWidget* AddStack(QWidget* central);
// A page and its column of rows, with the margins both dialogs use. The page is made inside its
// stack, so that its controls take the dialog's style sheet from the start (a control styled
// before it reached the dialog keeps the plain look, such as the toolkit's own check box).
QWidget* NewPage(QStackedWidget* stack, const char* name, QVBoxLayout*& column);
// The buttons of a page, right-aligned.
void AddButtonRow(QVBoxLayout* column, QPushButton* first, QPushButton* second = nullptr);

} // namespace LoginForm
