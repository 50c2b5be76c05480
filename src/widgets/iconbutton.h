#pragma once

#include <QPushButton>

// A button whose icon comes from a strip of four equal columns: 0 normal (dark skin),
// 1 hover and checked, 2 pressed, 3 normal (light skin).
class CIconButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CIconButton(QWidget* parent = nullptr);

    void SetIconPath(const QString& path);
    // The column shown last, -1 before any.
    int ShownColumn() const { return m_nShown; }
    int NormalColumn() const { return m_nNormal; }

public slots:
    void btnclick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ShowColumn(int column);
    bool Active() const { return isEnabled() && m_bPathSet; }

    QString m_strPath;
    bool m_bHover = false;
    bool m_bPathSet = false;
    int m_nNormal = 0;
    int m_nShown = -1;
};
