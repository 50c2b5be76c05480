/*
 * Draws an edit button into each cell and turns mouse releases into edit() or click(). The button
 * is painted, not a child widget of the view: editorEvent records the last mouse position and a
 * hover state in members shared by all cells, and paint compares them with the cell it draws. Both
 * take the button's place from ButtonRect, so the area that reacts is the area drawn.
 */
#include "widgets/editdelegate.h"

#include "core/appcontext.h"
#include "core/startup.h"
#include "widgets/skinstyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

CEditDelegate::CEditDelegate(QObject* parent) : QStyledItemDelegate(parent), m_pStyleButton(new QPushButton())
{
    m_nWidth = 16;
    m_nHeight = 16;
    const QString style = QStringLiteral(
        "QPushButton {border-width: 0;background-color: transparent;} \t\t\t\t  "
        "QPushButton:hover {border-image: url(.*?/User/Edit.png) 0 54 0 0;} \t\t\t\t  "
        "QPushButton:pressed {border-image: url(.*?/User/Edit.png) 0 18 0 36;}\t\t\t\t  "
        "QPushButton::disabled{border-image: url(.*?/User/Edit.png) 0 0 0 54;}");
    m_pStyleButton->setStyleSheet(SubstituteResourceFolder(style, CAppContext::GetInstance()->strResourceFolder));
}

CEditDelegate::~CEditDelegate()
{
    // The button was made without a parent that would delete it, so the delegate does.
    delete m_pStyleButton;
}

QRect CEditDelegate::ButtonRect(const QRect& cell) const
{
    // A 100 by 30 cell at (0, 0) gives x = 0 + 100 - 16 = 84 and y = (30 - 16) / 2 = 7.
    return QRect(cell.left() + cell.width() - m_nWidth, cell.top() + (cell.height() - m_nHeight) / 2, m_nWidth,
                 m_nHeight);
}

void CEditDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect button = ButtonRect(option.rect);
    QStyleOptionButton opt;
    opt.rect = button;
    opt.state = QStyle::State_Enabled;
    const QRect inner(option.rect.left() + 1, option.rect.top() + 1, option.rect.width() - 2, option.rect.height() - 2);
    if ((inner.contains(m_lastPos) && m_nHover == 2) || (option.state & QStyle::State_Selected)
        || (button.contains(m_lastPos) && m_nHover == 0))
        opt.state |= QStyle::State_MouseOver;
    if (button.contains(m_lastPos) && m_nHover == 1)
        opt.state |= QStyle::State_Sunken;
    // Passing the button along lets its style sheet decide the look; opt carries only the place
    // and the state.
    m_pStyleButton->style()->drawControl(QStyle::CE_PushButton, &opt, painter, m_pStyleButton);
}

bool CEditDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    // Cleared before the type is looked at, so an event of another kind ends a hover or press too.
    m_nHover = -1;
    m_nClick = -1;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove
        && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    m_lastPos = mouse->position().toPoint();

    const QRect button = ButtonRect(option.rect);
    const QRect inner(option.rect.left() + 2, option.rect.top() + 2, option.rect.width() - 5, option.rect.height() - 5);
    if (inner.contains(m_lastPos)) {
        if (type == QEvent::MouseButtonPress)
            m_nHover = 3;
        else if (type == QEvent::MouseButtonRelease)
            m_nClick = 1;
        else if (type == QEvent::MouseMove)
            m_nHover = 2;
    }
    // Tested after the inner area, which overlaps the button, so the button wins: a release at
    // (90, 15) in a 100 by 30 cell at (0, 0) sets m_nClick to 1, then to 2, and edit() is emitted.
    if (button.contains(m_lastPos)) {
        if (type == QEvent::MouseButtonPress) {
            m_nHover = 1;
        } else if (type == QEvent::MouseButtonRelease) {
            m_nClick = 2;
        } else if (type == QEvent::MouseMove) {
            m_nHover = 0;
            QToolTip::showText(mouse->globalPosition().toPoint(), Translate("MyCtrl.Edit"));
        }
    }
    if (m_nClick == 1)
        emit click();
    else if (m_nClick == 2)
        emit edit();
    return false;
}
