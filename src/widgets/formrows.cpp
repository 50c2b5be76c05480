/*
 * Builds a form in which row r takes two grid rows: 2r for caption and field, 2r + 1 for the
 * message. AddRow fills parallel lists that share the index r, Finish measures the widgets and
 * fixes the heights, and SetRowVisible switches a row's two minimum heights between 0 and the
 * measured values.
 */
#include "widgets/formrows.h"

#include <QGridLayout>
#include <QLabel>

namespace {
// The room under a row: a line of the message's text and a few pixels to the next row.
constexpr int kGapBelowMessage = 4;
} // namespace

CFormRows::CFormRows(QGridLayout* grid) : m_grid(grid)
{
    m_grid->setVerticalSpacing(0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setColumnStretch(1, 1);
}

QLabel* CFormRows::Message(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color:red;"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    // Hidden explicitly, so that showing the dialog does not show it along with the other
    // children.
    label->hide();
    return label;
}

void CFormRows::AddRow(QLabel* caption, QWidget* field, QLabel* message)
{
    // The third row finds m_rows at 2 and goes into grid rows 4 and 5.
    const int row = 2 * m_rows++;
    m_grid->addWidget(caption, row, 0, Qt::AlignVCenter);
    m_grid->addWidget(field, row, 1);
    m_captions.append(caption);
    m_fields.append(field);
    m_rowMessages.append(message);
    if (message) {
        m_grid->addWidget(message, row + 1, 0, 1, 2, Qt::AlignTop);
        m_messages.append(message);
    }
}

void CFormRows::Finish()
{
    m_fieldHeight = 0;
    for (QWidget* field : std::as_const(m_fields)) {
        field->ensurePolished();
        m_fieldHeight = qMax(m_fieldHeight, field->sizeHint().height());
    }
    for (QWidget* field : std::as_const(m_fields))
        field->setFixedHeight(m_fieldHeight);
    int line = m_fields.isEmpty() ? 0 : m_fields.first()->fontMetrics().height();
    for (QLabel* message : std::as_const(m_messages)) {
        message->ensurePolished();
        line = qMax(line, message->fontMetrics().height());
    }
    // With fields 24 high and a text line of 16 this gives 20, and a pitch of 44.
    m_messageHeight = line + kGapBelowMessage;
    for (QLabel* message : std::as_const(m_messages))
        message->setFixedHeight(line);
    for (int r = 0; r < m_rows; ++r) {
        // isHidden rather than isVisible: before the dialog is shown no field is visible, yet only
        // those hidden on purpose may lose their room.
        const bool shown = !m_fields.at(r)->isHidden();
        m_grid->setRowMinimumHeight(2 * r, shown ? m_fieldHeight : 0);
        m_grid->setRowMinimumHeight(2 * r + 1, shown ? m_messageHeight : 0);
    }
}

void CFormRows::SetRowVisible(QWidget* field, bool visible)
{
    const int r = int(m_fields.indexOf(field));
    if (r < 0)
        return;
    m_captions.at(r)->setVisible(visible);
    field->setVisible(visible);
    if (QLabel* message = m_rowMessages.at(r)) {
        // Hidden with its row; shown again only when it has something to say.
        QSizePolicy policy = message->sizePolicy();
        // A hidden message that kept its size would hold the row open.
        policy.setRetainSizeWhenHidden(visible);
        message->setSizePolicy(policy);
        if (!visible)
            message->hide();
    }
    m_grid->setRowMinimumHeight(2 * r, visible ? m_fieldHeight : 0);
    m_grid->setRowMinimumHeight(2 * r + 1, visible ? m_messageHeight : 0);
}
