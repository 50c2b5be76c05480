#pragma once

#include <QToolButton>

// A numbered button that reports press (sig_btnClick(id, 0)) and release (sig_btnClick(id, 1));
// its caption is bold while pressed or checked. Without an id it emits nothing.
class CPushButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CPushButton(QWidget* parent = nullptr);

    void SetButtonId(int id);
    int ButtonId() const { return m_nId; }
    void EmitChecked(bool checked);

signals:
    void sig_btnClick(int id, int released);
    void sig_btnChecked(bool bcheck);

public slots:
    void setChecked(bool bcheck);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetBold(bool bold);

    bool m_bHasId = false;
    int m_nId = 0;
};
