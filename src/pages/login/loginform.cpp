/*
 * Builds the common widgets and layouts of the login forms, so that two dialogs get the same
 * sizes, names and margins. Widgets are owned by the parent passed in, while the row from Heading
 * has no owner until the caller adds it to a layout. AddStack comes first, NewPage then hands back
 * a page with its column, and AddButtonRow closes that column once the other rows are in it.
 */
#include "pages/login/loginform.h"

#include "widgets/skinstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace LoginForm {

QLabel* Label(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLabel* Message(QWidget* parent, const QString& name, int lines)
{
    QLabel* label = Label(parent, name);
    label->setStyleSheet(QStringLiteral("color:red;"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    // The style sheet may change the font, so it is applied before measuring. With two lines and a
    // line spacing of 16 the label keeps 2 * 16 + 2 = 34 pixels.
    label->ensurePolished();
    label->setMinimumHeight(lines * label->fontMetrics().lineSpacing() + 2);
    label->hide();
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(75, 23);
    return button;
}

QHBoxLayout* Heading(QWidget* parent, const char* iconName, const char* titleName, const QString& title, bool picture)
{
    auto* row = new QHBoxLayout();
    QLabel* icon = Label(parent, QString::fromLatin1(iconName));
    icon->setFixedSize(23, 23);
    icon->setScaledContents(true);
    if (picture)
        icon->setPixmap(QPixmap(SkinPath(QStringLiteral("/TabImages/Information.png"))));
    else
        icon->hide(); // an empty place would push the heading off the rows below
    row->addWidget(icon);
    QLabel* text = Label(parent, QString::fromLatin1(titleName), title);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return row;
}

QStackedWidget* AddStack(QWidget* central)
{
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new QStackedWidget(central);
    stack->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(stack);
    return stack;
}

// The page is only made a child of the stack here; the caller still has to pass it to the stack's
// addWidget before it can be shown as a page.
QWidget* NewPage(QStackedWidget* stack, const char* name, QVBoxLayout*& column)
{
    auto* page = new QWidget(stack);
    page->setObjectName(QString::fromLatin1(name));
    column = new QVBoxLayout(page);
    column->setContentsMargins(20, 10, 20, 12);
    return page;
}

void AddButtonRow(QVBoxLayout* column, QPushButton* first, QPushButton* second)
{
    // The stretch takes the spare height and pushes the buttons to the bottom edge, so rows added
    // after this call would land below them.
    column->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(first);
    if (second)
        buttons->addWidget(second);
    column->addLayout(buttons);
}

} // namespace LoginForm
