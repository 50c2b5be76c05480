#pragma once

#include <QComboBox>

// A combo box whose items carry a check mark (their checked flag under Qt::UserRole). A press
// on the icon toggles the current item instead of opening the list; in the open list a click
// on the icon toggles that row and keeps the list open.
class CMultiComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CMultiComboBox(QWidget* parent = nullptr);

    void AddCheckItem(const QString& text, bool checked);
    void ToggleItem(int index);
    bool IsItemChecked(int index) const;

    void hidePopup() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QIcon CheckIcon(bool checked) const;
    int IconWidth() const;
};
