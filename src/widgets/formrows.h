#pragma once

#include <QList>
#include <QString>

class QGridLayout;
class QLabel;
class QWidget;

// The rows of a dialog's form at one even pitch: a caption, its field and, under them, the room of
// a one-line message that stays taken while the message is hidden. Every row is as tall as the
// next whether its field can be refused or not, all fields are as tall as the tallest, and a
// message never moves a field.
class CFormRows
{
public:
    // Rows go into grid (columns 0 caption, 1 field) from its first row on.
    explicit CFormRows(QGridLayout* grid);

    // A red message under a field, hidden until it has something to say.
    static QLabel* Message(QWidget* parent, const QString& name);

    // A row; message, when given, is shown under caption and field (spanning both).
    void AddRow(QLabel* caption, QWidget* field, QLabel* message = nullptr);
    // Gives every field the height of the tallest and every message room the same height; call once
    // all rows are in.
    void Finish();
    // Shows or hides a row whole: a hidden row (a field a choice makes pointless) takes no room.
    void SetRowVisible(QWidget* field, bool visible);

    int Pitch() const { return m_fieldHeight + m_messageHeight; }

private:
    QGridLayout* m_grid;
    QList<QLabel*> m_captions;
    QList<QWidget*> m_fields;
    QList<QLabel*> m_rowMessages; // per row, null for a row without message
    QList<QLabel*> m_messages;
    int m_rows = 0;
    int m_fieldHeight = 0;
    int m_messageHeight = 0;
};
